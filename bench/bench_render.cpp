// The renderer's software path at 640 x 480: a room joined to a second one
// through a portal, with sprites, seen from several places.
#include <benchmark/benchmark.h>

#include "engine/world.h"
#include "../tests/render/scene.h"

namespace {
void BM_RenderTwoRooms(benchmark::State& state) {
  rtest::SetUpRenderWorld();
  rtest::AddSector({{-512, -512}, {512, -512}, {512, -256}, {512, 256}, {512, 512}, {-512, 512}}, 0, -12800);
  rtest::AddSector({{512, -256}, {1536, -256}, {1536, 256}, {512, 256}}, -2048, -9000, rtest::kTileStone);
  rtest::LinkPortals();
  rtest::AddSprite(0, 100, -200, 0, rtest::kTileFace, 0);
  const int kSpots[4][3] = {{-300, 0, 0}, {-400, -300, 128}, {200, 300, 1800}, {0, 0, 1024}};
  int i = 0;
  for (auto _ : state) {
    const int* p = kSpots[i++ & 3];
    auto pic = rtest::RenderPicture(640, 480, p[0], p[1], -6400, p[2], 100, 0);
    benchmark::DoNotOptimize(pic.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderTwoRooms);
}  // namespace
