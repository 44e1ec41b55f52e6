// Replays recorded frames of long, thin triangles at 640 x 480 through the
// software rasterizer: wall and sky columns, floor and ceiling row spans, a
// palette change per shade row and a few masked sprite columns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/accel.h"

using namespace plt;

namespace {

// Records a frame's calls once, then times only their replay, so the cost of making vertices and
// textures stays out of the figures. The recorded list is cut in two: the set-up is replayed once
// into a fresh rasterizer, and the drawing part is replayed again on each iteration against the
// state this left. A second benchmark draws straight to the rasterizer, with no recording. Texture
// coordinates are stored multiplied by oow, so s = 256 at oow 0.5 is held as 128.
AccelVertex V(float x, float y, float s, float t, float oow = 1.0f) {
  AccelVertex v;
  v.x = x;
  v.y = y;
  v.oow = oow;
  v.tmu[0].sow = s * oow;
  v.tmu[0].tow = t * oow;
  v.tmu[0].oow = oow;
  return v;
}

struct Frame {
  std::vector<AccelCall> setup;  // window, textures
  std::vector<AccelCall> frame;  // one frame's drawing and swap
  int64_t triangles = 0;
};

Frame Record(bool perspective) {
  SoftAccel sink;
  RecordingAccel rec(&sink);
  rec.Init();
  rec.WinOpen(0, kRes640x480, 0, kColorFormatAbgr, 0, 2, 0);
  rec.ClipWindow(1, 1, 639, 479);
  rec.TexCombineFunction(0, kTexCombineDecal);
  rec.TexFilterMode(0, kFilterBilinear, kFilterBilinear);
  std::vector<uint16_t> tex(256 * 64);
  // Every 37th texel has a zero high byte and the others 0xFF: i = 37 gives 0x00E1, i = 1 gives
  // 0xFF0D.
  for (size_t i = 0; i < tex.size(); i++) tex[i] = uint16_t((i % 37 == 0 ? 0x0000 : 0xFF00) | (i * 13 & 0xFF));
  AccelTexInfo wall;
  wall.smallLod = wall.largeLod = 0;
  wall.aspect = kAspect4x1;
  wall.data = tex.data();
  rec.TexDownloadMipMap(0, 0, kMipLevelsBoth, wall);
  AccelTexInfo flat = wall;
  flat.aspect = kAspect1x1;
  std::vector<uint16_t> floor(256 * 256);
  for (size_t i = 0; i < floor.size(); i++) floor[i] = uint16_t(0xFF00 | (i * 7 & 0xFF));
  flat.data = floor.data();
  // The wall texture takes 256 * 64 * 2 = 32768 bytes from address 0, so this one starts clear of
  // it. The TexSource calls below must name the same two addresses.
  rec.TexDownloadMipMap(0, 65536, kMipLevelsBoth, flat);
  Frame f;
  // Cut here, so that the downloads are not repeated with every replayed frame.
  f.setup = rec.calls;
  rec.calls.clear();

  uint32_t pal[256];
  auto shade = [&](int k) {
    // The shade k shifts two of the three bytes, so successive tables differ: i = 1, k = 2 gives
    // 0x050301.
    for (int i = 0; i < 256; i++) pal[i] = uint32_t(((i * 3 + k) & 0xFF) << 16 | ((i + k) & 0xFF) << 8 | (i & 0xFF));
    rec.TexDownloadTable(0, kTexTablePalette, pal);
  };
  // Walls: one column per screen column, rows 60..(300..420).
  rec.ColorCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false);
  rec.AlphaBlendFunction(kBlendOne, kBlendZero, kBlendOne, kBlendZero);
  rec.TexSource(0, 0, kMipLevelsBoth, wall);
  for (int x = 1; x < 639; x++) {
    if (x % 16 == 1) shade(x / 16);
    int y1 = 60 + (x * 7) % 40, y2 = 300 + (x * 13) % 120;
    // With perspective, w1 runs from 0.5 to 0.99 by column; without it, oow is 1 at all three
    // corners.
    float w0 = 1.0f, w1 = perspective ? 0.5f + float(x % 50) / 100.0f : 1.0f;
    rec.DrawTriangle(V(x + 0.5f, y1 + 0.5f, 0, float(x), w0), V(x + 1.5f, y1 + 0.5f, 256, float(x), w1),
                     V(x + 0.5f, y2 + 0.5f, 256, float(x), w1));
    f.triangles++;
  }
  // Floor and ceiling: one row span per screen row.
  rec.TexSource(0, 65536, kMipLevelsBoth, flat);
  // The step is chosen from the row just drawn: rows 1 to 61 one by one, then 85, 109 and so on to
  // 277, then 301 to 478. The coarse steps keep y % 8 at 5, so no palette change falls among them.
  for (int y = 1; y < 479; y += (y > 60 && y < 300) ? 24 : 1) {
    if (y % 8 == 1) shade(y);
    rec.DrawTriangle(V(1.5f, y + 0.5f, 0, float(y)), V(638.5f, y + 1.5f, 256, float(y) + 40),
                     V(638.5f, y + 0.5f, 256, float(y) + 40));
    f.triangles++;
  }
  // Masked sprites: columns of several sprites.
  rec.AlphaCombine(kCombineScaleOther, kFactorOne, kLocalConstant, kOtherTexture, false);
  // The walls and flats replaced what was there; these columns blend with it.
  rec.AlphaBlendFunction(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero);
  rec.TexSource(0, 0, kMipLevelsBoth, wall);
  // Each sprite is 90 columns wide and starts 40 after the last, so neighbours overlap by 50
  // columns and are blended over one another.
  for (int sprite = 0; sprite < 12; sprite++)
    for (int x = 40 * sprite + 20; x < 40 * sprite + 110; x++) {
      rec.DrawTriangle(V(x + 0.5f, 150.5f, 0, float(x)), V(x + 1.5f, 150.5f, 256, float(x)),
                       V(x + 0.5f, 380.5f, 256, float(x)));
      f.triangles++;
    }
  rec.BufferSwap(1);
  f.frame = rec.calls;
  return f;
}

void BM_ReplayFrame(benchmark::State& state) {
  Frame f = Record(state.range(0) != 0);
  SoftAccel acc;
  AccelReplay(f.setup, acc);
  for (auto _ : state) AccelReplay(f.frame, acc);
  state.SetItemsProcessed(state.iterations() * f.triangles);
  state.counters["triangles/frame"] = double(f.triangles);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayFrame)->Arg(0)->Arg(1)->ArgName("perspective")->Unit(benchmark::kMillisecond);

// One-pixel-wide columns alone: the set-up and short-span cost.
void BM_ShortColumns(benchmark::State& state) {
  SoftAccel acc;
  acc.Init();
  acc.WinOpen(0, kRes640x480, 0, kColorFormatAbgr, 0, 2, 0);
  acc.ColorCombine(kCombineLocal, kFactorZero, kLocalConstant, kOtherConstant, false);
  acc.ConstantColorValue(0xFF804020u);
  int64_t n = 0;
  for (auto _ : state) {
    // Columns 1 to 638 make the 638 triangles added below; change both together.
    for (int x = 1; x < 639; x++) acc.DrawTriangle(V(x + 0.5f, 100.5f, 0, 0), V(x + 1.5f, 100.5f, 0, 0), V(x + 0.5f, 104.5f, 0, 0));
    n += 638;
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_ShortColumns);

}  // namespace
