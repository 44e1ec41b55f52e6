// Geometry queries on a 16 x 16 grid of connected rooms (256 sectors) with
// steps, sloped floors and sprites.  Items per second = calls per second; the
// "allocs" counter must stay 0.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "src/engine/geometry.h"
#include "tests/support/world_builder.h"

// Times four geometry queries over one shared world and one shared list of random probes, and
// counts heap allocations while they run. The first benchmark to run builds both; the filled probe
// list marks them as ready for the rest. Each benchmark notes the allocation count after the build
// and reports the difference after its loop, so the build itself does not show.
static uint64_t gAllocations;

// The counting allocator hands malloc's blocks to free; GCC cannot see that
// the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  // The standard array form of new calls this one by default, so arrays are counted too.
  gAllocations++;
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kGrid = 16;
constexpr int32_t kCell = 512;

struct Probe {
  int32_t x, y, z;
  int16_t sect;
  int32_t vx, vy, vz;
  int32_t x2, y2, z2;
  int16_t sect2;
};

std::vector<Probe> gProbes;

void BuildGrid() {
  // The library may call a benchmark function several times while it settles the iteration count;
  // the world must not be built again.
  if (!gProbes.empty()) return;
  InstallTestTables();
  ClearWorld();
  ClearTiles();
  SetTile(10, 32, 32);
  // A fixed seed gives the same probes on each run of a build, so timings can be compared.
  std::mt19937 rng(99);
  for (int j = 0; j < kGrid; j++)
    for (int i = 0; i < kGrid; i++) {
      int s = AddBox(i * kCell, j * kCell, (i + 1) * kCell, (j + 1) * kCell, -int32_t(rng() % 2048),
                     8192 - int32_t(rng() % 400));
      if ((i + j) % 5 == 0) {
        sector[s].floorflags = 2;
        sector[s].floorslope = int16_t(int(rng() % 200) - 100);
      }
      // As 7 % 3 is 1, this picks the rooms where i + j divides by 3, such as i = 1, j = 2. The
      // sprite stands in the middle of its 512-unit room.
      if ((i * 7 + j) % 3 == 0) AddSprite(s, i * kCell + 256, j * kCell + 256, 8192, 10, 0x101);
    }
  LinkWalls();
  // Coordinates run from 1 to 8190 in a grid 8192 wide, which keeps the probes off its outer
  // walls.
  std::uniform_int_distribution<int32_t> coord(1, kGrid * kCell - 2), vel(-3000, 3000);
  // The benchmarks wrap their index with & 4095, so this count must stay a power of two and match
  // that mask.
  while (gProbes.size() < 4096) {
    Probe p{};
    p.x = coord(rng), p.y = coord(rng), p.z = 4000 + int32_t(rng() % 3000);
    p.x2 = coord(rng), p.y2 = coord(rng), p.z2 = 4000 + int32_t(rng() % 3000);
    p.sect = p.sect2 = -1;
    findsector(p.x, p.y, &p.sect);
    findsector(p.x2, p.y2, &p.sect2);
    // A point with no sector is dropped and drawn again, so the queries get a valid sector at both
    // ends.
    if (p.sect < 0 || p.sect2 < 0) continue;
    p.vx = vel(rng) * 16;
    p.vy = vel(rng) * 16;
    p.vz = vel(rng);
    gProbes.push_back(p);
  }
}

void BM_tracehit(benchmark::State& state) {
  BuildGrid();
  size_t i = 0;
  uint64_t before = gAllocations;
  for (auto _ : state) {
    const Probe& p = gProbes[i++ & 4095];
    int16_t hs, hw, hp;
    int32_t hx, hy, hz;
    benchmark::DoNotOptimize(tracehit(p.x, p.y, p.z, p.sect, p.vx, p.vy, p.vz, &hs, &hw, &hp, &hx, &hy, &hz,
                                      0x1000040));
    benchmark::DoNotOptimize(hx);
  }
  // The total for the run, not a mean per call, so even a single allocation shows.
  state.counters["allocs"] = double(gAllocations - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_tracehit);

void BM_lineofsight(benchmark::State& state) {
  BuildGrid();
  size_t i = 0;
  uint64_t before = gAllocations;
  for (auto _ : state) {
    const Probe& p = gProbes[i++ & 4095];
    benchmark::DoNotOptimize(lineofsight(p.x, p.y, p.z, p.sect, p.x2, p.y2, p.z2, p.sect2));
  }
  state.counters["allocs"] = double(gAllocations - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_lineofsight);

void BM_moveclipped(benchmark::State& state) {
  BuildGrid();
  size_t i = 0;
  uint64_t before = gAllocations;
  for (auto _ : state) {
    const Probe& p = gProbes[i++ & 4095];
    // The move writes its result through these pointers; working on copies keeps the probes the
    // same for the next pass over the list.
    int32_t x = p.x, y = p.y, z = p.z;
    int16_t s = p.sect;
    // Up to 375 units per move, a fast mover's step.
    benchmark::DoNotOptimize(moveclipped(&x, &y, &z, &s, p.vx << 7, p.vy << 7, 64, 1024, 1024, 0x10001));
    benchmark::DoNotOptimize(x);
  }
  state.counters["allocs"] = double(gAllocations - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_moveclipped);

void BM_floorceilrange(benchmark::State& state) {
  BuildGrid();
  size_t i = 0;
  uint64_t before = gAllocations;
  for (auto _ : state) {
    const Probe& p = gProbes[i++ & 4095];
    int32_t cz, ch, fz, fh;
    floorceilrange(p.x, p.y, p.z, p.sect, &cz, &ch, &fz, &fh, 64, 0x10001);
    benchmark::DoNotOptimize(fz);
  }
  state.counters["allocs"] = double(gAllocations - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_floorceilrange);

}  // namespace
