// Development tool: renders the sample maps from their start positions into
// image files (and shows each in the window when one is available).
//   render_maps CONTENT_DIR OUT_DIR [MAP...]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "platform/file.h"
#include "platform/window.h"
#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/engine/render.h"
#include "src/engine/tables.h"
#include "src/engine_hooks.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/tile.h"

namespace {
constexpr int kWidth = 640, kHeight = 480, kTargetTile = 4090;
constexpr int32_t kEyeHeight = 6144;

const uint8_t* Load(const char* name, const char* type, uint32_t* size) {
  DictEntry* h = gSysRes.Lookup(name, type);
  if (!h) return nullptr;
  if (size) *size = gSysRes.Size(h);
  return static_cast<const uint8_t*>(gSysRes.Lock(h));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: render_maps CONTENT_DIR OUT_DIR [MAP...]\n");
    return 2;
  }
  std::string out = argv[2];
  if (out.empty() || out[0] != '/') out = plt::CurrentDirectory() + "/" + out;
  plt::MakeDirectories(out);
  if (!plt::ChangeCurrentDirectory(argv[1])) {
    std::fprintf(stderr, "render_maps: cannot enter %s\n", argv[1]);
    return 1;
  }
  static QHeap heap(64 << 20);
  Resource::heap = &heap;
  gameConnectEngine();
  gSysRes.Open("DREKO.RFF", "*.map");
  if (gSysRes.handle < 0) {
    std::fprintf(stderr, "render_maps: DREKO.RFF did not open\n");
    return 1;
  }
  readtablesfile();
  if (tileLoadArtSet(1, nullptr) <= 0) {
    std::fprintf(stderr, "render_maps: no tiles\n");
    return 1;
  }
  uint32_t size = 0;
  const uint8_t* pal = Load("DREKO", "PAL", &size);
  const uint8_t* plu = Load("NORMAL", "PLU", &size);
  const uint8_t* trans = Load("TRANS", "TLU", &size);
  if (!pal || !plu) {
    std::fprintf(stderr, "render_maps: palette or shade table missing\n");
    return 1;
  }
  renderreset();
  shadelookup[0] = const_cast<uint8_t*>(plu);
  transtable = const_cast<uint8_t*>(trans);
  std::vector<const char*> maps;
  for (int i = 3; i < argc; i++) maps.push_back(argv[i]);
  if (maps.empty()) maps = {"E1M1", "E1M2", "TWOROOMS", "SLOPE", "SKY", "DOORLIFT", "BOXROOM"};
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
  plt::Window& win = plt::Window::Get();
  bool shown = plt::Window::Supported() && win.Open("render_maps", kWidth, kHeight);
  int failures = 0;
  for (const char* name : maps) {
    int32_t x, y, z;
    int16_t angle, sect;
    uint32_t crc;
    if (dbReadMapFile(name, &x, &y, &z, &angle, &sect, &crc) <= 0 || sect < 0) {
      std::fprintf(stderr, "render_maps: %s did not load\n", name);
      failures++;
      continue;
    }
    int32_t eye = floorzatpoint(sect, x, y) - kEyeHeight;
    std::fill(pixels.begin(), pixels.end(), uint8_t(0));
    tilewidth[kTargetTile] = int16_t(kHeight);
    tileheight[kTargetTile] = int16_t(kWidth);
    waloff[kTargetTile] = pixels.data();
    rendertotile(kTargetTile, kHeight, kWidth);
    renderview(x, y, eye, angle, 100, sect);
    rendermaskedlayer();
    rendertoscreen();
    waloff[kTargetTile] = nullptr;
    tilewidth[kTargetTile] = tileheight[kTargetTile] = 0;
    std::vector<uint16_t> rgb(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++) {
      const uint8_t* c = pal + 3 * pixels[i];
      rgb[i] = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
    }
    std::string file = out + "/" + name + ".png";
    if (!plt::WritePng565(file, rgb.data(), kWidth, kHeight)) {
      std::fprintf(stderr, "render_maps: cannot write %s\n", file.c_str());
      failures++;
      continue;
    }
    std::printf("%s\n", file.c_str());
    if (shown) win.Present(rgb.data(), kWidth, kHeight);
  }
  return failures ? 1 : 0;
}
