// Development tool: renders every sample map from its start as the player
// sees it, the presented frame of the 3-D accelerator at 640 x 480, into
// image files, and shows each in the window when one is available, until a
// key is pressed or the window is closed; Ctrl+C in the terminal ends it.
// --no-window writes the files only, for scripts that must not wait, as
// does a display that does not answer (with a line saying why).
//   render_maps [--no-window] CONTENT_DIR OUT_DIR [MAP...]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/keyboard.h"
#include "platform/sdl_input.h"
#include "platform/window.h"
#include "src/db.h"
#include "src/engine/display.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/engine_hooks.h"
#include "src/lib/keyboard.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/mirrors.h"
#include "src/screen.h"
#include "src/sectorfx.h"
#include "src/tile.h"
#include "src/warp.h"

namespace {
constexpr int kWidth = 640, kHeight = 480;
constexpr int32_t kEyeHeight = 6144;
// The shade tables the maps may name by their lookup.
constexpr const char* kShadeNames[] = {"NORMAL", "SATURATE", "BEAST", "TOMMY", "SPIDER3", "STONE", "LIGHTER",
                                        "P1",     "P2",       "P3",    "P4",    "REDONLY", "GREYSCAL", "BLUEONLY",
                                        "DARKER"};

// The locked table (name, type) in *data, null when the archive has none.
// The renderer reads a table whole without knowing its size: an entry of
// another size than the game takes is refused here, as the game refuses
// it, with a message naming it (false).
bool LockTable(const char* name, const char* type, int32_t bytes, const uint8_t** data) {
  *data = nullptr;
  DictEntry* h = gSysRes.Lookup(name, type);
  if (!h) return true;
  uint32_t size = gSysRes.Size(h);
  if (size != uint32_t(bytes)) {
    std::fprintf(stderr, "render_maps: %s.%s: Incorrect %s size (%u bytes, not %d)\n", name, type, type, unsigned(size),
                 int(bytes));
    return false;
  }
  *data = static_cast<const uint8_t*>(gSysRes.Lock(h));
  return true;
}

// Every map of the archive, in dictionary order.
std::vector<std::string> ArchiveMaps() {
  std::vector<std::string> maps;
  for (int32_t i = 0; i < gSysRes.count; i++) {
    const DictEntry& e = gSysRes.dict[i];
    if (std::strncmp(e.type, "MAP", 3) == 0) maps.emplace_back(e.name, strnlen(e.name, 8));
  }
  return maps;
}

// Waits in the window until a key goes down or the window is asked to
// close; at once when there is no window.  The terminal's Ctrl+C is no key:
// it ends the program here.
void WaitForKeyOrClose() {
  plt::Window& win = plt::Window::Get();
  if (!win.IsOpen()) return;
  std::printf("Press a key or close the window.\n");
  std::fflush(stdout);
  KB_ClearKeysDown();
  KB_LastScan = 0;
  while (!win.quitRequested() && !plt::SdlQuitRequested() && KB_LastScan == 0) {
    plt::KbdPoll(50);
    win.PumpEvents();
    plt::ActOnInterrupt();
  }
}

void OnInterrupt() {
  plt::RunRestoreHooks();
  std::printf("Interrupted (Ctrl+C)\n");
}
}  // namespace

int main(int argc, char** argv) {
  bool window = true;
  if (argc > 1 && std::strcmp(argv[1], "--no-window") == 0) {
    window = false;
    argv++;
    argc--;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: render_maps [--no-window] CONTENT_DIR OUT_DIR [MAP...]\n");
    return 2;
  }
  std::string why;
  if (window && !plt::Window::Get().Start(&why)) {
    std::printf("%s: writing the pictures only\n", why.c_str());
    window = false;
  }
  // The accelerator's own frames, never presented: no window opens.
  static plt::SoftAccel files;
  if (!window) plt::AccelInstall(&files);
  // The keyboard takes the terminal raw, where Ctrl+C comes as a byte:
  // caught, it is acted on between pictures.  Without a window the
  // terminal stays the shell's, and Ctrl+C ends the program at once.
  if (window) {
    plt::CatchInterrupts();
    plt::SetInterruptHandler(OnInterrupt);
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
  // The game's start: the accelerator, the engine with its palettes, the
  // tiles, the display mode; 640 x 480 as asked for.
  glideStartup();
  glideForce512 = 0;
  enginestartup();
  if (tileLoadArtSet(1, nullptr) <= 0) {
    std::fprintf(stderr, "render_maps: no tiles\n");
    return 1;
  }
  const uint8_t* pal;
  if (!LockTable("DREKO", "PAL", kPaletteBytes, &pal)) return 1;
  if (!pal) {
    std::fprintf(stderr, "render_maps: palette missing\n");
    return 1;
  }
  for (int i = 0; i < int(std::size(kShadeNames)); i++) {
    const uint8_t* table;
    if (!LockTable(kShadeNames[i], "PLU", kShadeTableBytes, &table)) return 1;
    shadelookup[i] = const_cast<uint8_t*>(table);
  }
  const uint8_t* trans;
  if (!LockTable("TRANS", "TLU", kTransTableBytes, &trans)) return 1;
  transtable = const_cast<uint8_t*>(trans);
  if (!shadelookup[0]) {
    std::fprintf(stderr, "render_maps: shade table missing\n");
    return 1;
  }
  if (setdisplaymode(1, kWidth, kHeight) != 0) {
    std::fprintf(stderr, "render_maps: no 640 x 480 display\n");
    return 1;
  }
  glideLoadPalette(pal);
  if (window) {
    KB_Startup();
    plt::SdlInstallInputSource();
  }

  std::vector<std::string> maps;
  for (int i = 3; i < argc; i++) maps.emplace_back(argv[i]);
  if (maps.empty()) maps = ArchiveMaps();
  auto* soft = dynamic_cast<plt::SoftAccel*>(&plt::Accel());
  int failures = 0;
  for (const std::string& name : maps) {
    int32_t x, y, z;
    int16_t angle, sect;
    uint32_t crc;
    if (dbReadMapFile(name.c_str(), &x, &y, &z, &angle, &sect, &crc) <= 0 || sect < 0) {
      std::fprintf(stderr, "render_maps: %s did not load\n", name.c_str());
      failures++;
      continue;
    }
    // What the level start prepares for the view: lights, portals, mirrors.
    CollectSectorEffects();
    warpScanLevel();
    mirFindMirrors();
    int32_t eye = floorzatpoint(sect, x, y) - kEyeHeight;
    setviewwindow(0, 0, xdim - 1, ydim - 1);
    // A first frame tells which mirrors are in view; the one shown draws
    // the view behind them first, as the game's frames do.
    std::memset(drawntiles, 0, sizeof drawntiles);
    renderview(x, y, eye, angle, 100, sect);
    rendermaskedlayer();
    mirRenderVisible(x, y, eye, angle, 100);
    renderview(x, y, eye, angle, 100, sect);
    rendermaskedlayer();
    presentframe();
    if (!soft || soft->width() != kWidth || soft->height() != kHeight) {
      std::fprintf(stderr, "render_maps: the accelerator shows no %d x %d frame\n", kWidth, kHeight);
      return 1;
    }
    std::string file = out + "/" + name + ".png";
    std::string error;
    if (!plt::WritePng565(file, soft->buffer(plt::kBufferFront), kWidth, kHeight, &error)) {
      std::fprintf(stderr, "render_maps: cannot write %s: %s\n", file.c_str(), error.c_str());
      failures++;
      continue;
    }
    std::printf("%s\n", file.c_str());
    std::fflush(stdout);
    WaitForKeyOrClose();
    plt::ActOnInterrupt();
    if (plt::Window::Get().quitRequested() || plt::SdlQuitRequested()) break;
  }
  KB_Shutdown();
  return failures ? 1 : 0;
}
