// The renderer at 640 x 480 on the feature map (E1M2 of the sample kit) from
// several places: whole frames through the accelerator stand-in, the same
// frames with the rasterizer left out (renderer and glue only), the sector
// scan alone, and the software path into a tile.  The rasterizer's share is
// the whole frame less the frame without it; the glue's is that less the
// scan and the drawers' arithmetic (the software-path figure bounds them).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/engine/tables.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/tile.h"

namespace {
struct Spot {
  int32_t x, y, z;
  int16_t angle, sector;
};

struct Fixture {
  std::vector<Spot> spots;
  std::unique_ptr<plt::SoftAccel> soft;
  std::unique_ptr<plt::RecordingAccel> sink;
  bool ok = false;

  Fixture() {
    std::string dir = std::string(DREKO_BINARY_DIR) + "/content/out";
    if (chdir(dir.c_str()) != 0) return;
    static QHeap heap(96 << 20);
    Resource::heap = &heap;
    gSysRes.Open("DREKO.RFF", "*.map");
    if (gSysRes.handle < 0) return;
    readtablesfile();
    if (tileLoadArtSet(1, nullptr) <= 0) return;
    DictEntry* pal = gSysRes.Lookup("DREKO", "PAL");
    DictEntry* plu = gSysRes.Lookup("NORMAL", "PLU");
    DictEntry* tlu = gSysRes.Lookup("TRANS", "TLU");
    if (!pal || !plu) return;
    renderreset();
    shadelookup[0] = static_cast<uint8_t*>(gSysRes.Lock(plu));
    if (tlu) transtable = static_cast<uint8_t*>(gSysRes.Lock(tlu));
    int32_t x, y, z;
    int16_t a, s;
    uint32_t crc;
    if (dbReadMapFile("E1M2", &x, &y, &z, &a, &s, &crc) <= 0 || s < 0) return;
    const int kTurns[4] = {0, 512, 1024, 1536};
    for (int k = 0; k < 4; k++) {
      int16_t sect = s;
      int32_t px = x + (k & 1) * 256, py = y + (k >> 1) * 256;
      findsector(px, py, &sect);
      if (sect < 0) continue;
      spots.push_back({px, py, floorzatpoint(sect, px, py) - 6144, int16_t((a + kTurns[k]) & 2047), sect});
    }
    soft = std::make_unique<plt::SoftAccel>();
    sink = std::make_unique<plt::RecordingAccel>(nullptr);
    plt::AccelInstall(soft.get());
    glideForce512 = 0;
    glideStartup();
    if (glideOpenWindow(640, 480) != 1) return;
    glideLoadPalette(static_cast<const uint8_t*>(gSysRes.Lock(pal)));
    xdim = 640;
    ydim = 480;
    framebuffer = nullptr;
    setviewwindow(0, 0, 639, 479);
    ok = !spots.empty();
  }
  // The glue's own shutdown at exit would come after the accelerators are gone.
  ~Fixture() {
    glideShutdown();
    plt::AccelInstall(nullptr);
  }
};

Fixture& Get() {
  static Fixture f;
  return f;
}

void Frame(const Spot& s) {
  renderview(s.x, s.y, s.z, s.angle, 100, s.sector);
  rendermaskedlayer();
}

void BM_FeatureMapFrame(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("sample content not available");
    return;
  }
  plt::AccelInstall(f.soft.get());
  size_t i = 0;
  for (auto _ : state) {
    glideClear(0);
    Frame(f.spots[i++ % f.spots.size()]);
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeatureMapFrame)->Unit(benchmark::kMillisecond);

void BM_FeatureMapWithoutRasterizer(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("sample content not available");
    return;
  }
  plt::AccelInstall(f.sink.get());
  size_t i = 0;
  for (auto _ : state) {
    f.sink->calls.clear();
    Frame(f.spots[i++ % f.spots.size()]);
  }
  plt::AccelInstall(f.soft.get());
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeatureMapWithoutRasterizer)->Unit(benchmark::kMillisecond);

void BM_FeatureMapScan(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("sample content not available");
    return;
  }
  // The sectors one frame reaches, scanned again on their own.
  std::vector<std::vector<int16_t>> reached;
  plt::AccelInstall(f.sink.get());
  for (const Spot& s : f.spots) {
    Frame(s);
    std::vector<int16_t> list;
    for (int n = 0; n < numsectors; n++)
      if ((drawnsectors[n >> 3] >> (n & 7)) & 1) list.push_back(int16_t(n));
    reached.push_back(list);
  }
  f.sink->calls.clear();
  plt::AccelInstall(f.soft.get());
  size_t i = 0;
  for (auto _ : state) {
    size_t k = i++ % f.spots.size();
    const Spot& s = f.spots[k];
    viewposx = s.x;
    viewposy = s.y;
    for (int16_t n : reached[k]) {
      std::memset(drawnsectors, 0, sizeof drawnsectors);
      scancount = bunchcount = spritesortcnt = 0;
      scansectorwalls(n);
    }
    benchmark::DoNotOptimize(scancount);
  }
}
BENCHMARK(BM_FeatureMapScan)->Unit(benchmark::kMicrosecond);

void BM_FeatureMapIntoTile(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("sample content not available");
    return;
  }
  std::vector<uint8_t> pixels(640 * 480);
  constexpr int kTile = 4090;
  size_t i = 0;
  for (auto _ : state) {
    tilewidth[kTile] = 480;
    tileheight[kTile] = 640;
    waloff[kTile] = pixels.data();
    rendertotile(kTile, 480, 640);
    Frame(f.spots[i++ % f.spots.size()]);
    rendertoscreen();
  }
  waloff[kTile] = nullptr;
  tilewidth[kTile] = tileheight[kTile] = 0;
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeatureMapIntoTile)->Unit(benchmark::kMillisecond);
}  // namespace
