// Game maps at the capacities: 1024 sectors, 8192 walls, 4096 sprites, with
// every extension record slot in use, read from and written to memory (no
// file system).  Reports maps per second: read and write together, each on
// its own, and the check value over one map image alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "src/db.h"
#include "src/lib/crc32.h"
#include "src/lib/error.h"

namespace {

// Fills the global map tables to capacity and turns them into one image in memory, which the
// benchmarks then load, rebuild or checksum. The tables stay filled afterwards, and the write
// benchmark depends on that. Building the image comes before each timed loop, so its cost is not
// counted.
std::vector<uint8_t> FullMap() {
  dbResetWorld();
  numsectors = kMaxSectors;
  numwalls = kMaxWalls;
  for (int s = 0; s < kMaxSectors; s++) {
    // Rooms stand 32 to a row and 2048 apart, so s = 33 is at (2048, 2048). Each is 1024 wide and
    // touches no other.
    int32_t x0 = (s % 32) * 2048, y0 = (s / 32) * 2048;
    sector[s] = SectorRec{};
    // Eight walls for each of 1024 sectors use up the 8192 walls exactly; the last start, 8184,
    // still fits in 16 bits.
    sector[s].firstwall = int16_t(s * 8);
    sector[s].wallcount = 8;
    sector[s].floorheight = 8192;
    // A square's four corners with the middle of each side between them, in order around the
    // outline.
    static const int kDx[8] = {0, 512, 1024, 1024, 1024, 512, 0, 0};
    static const int kDy[8] = {0, 0, 0, 512, 1024, 1024, 1024, 512};
    for (int k = 0; k < 8; k++) {
      WallRec& w = wall[s * 8 + k];
      w = WallRec{};
      w.x = x0 + kDx[k];
      w.y = y0 + kDy[k];
      // The last wall closes the loop: in sector 2, walls 16 to 22 point to the next one and 23
      // points back to 16.
      w.nextpoint = int16_t(s * 8 + (k + 1) % 8);
      w.nextwall = w.othersector = -1;
    }
    if (s > 0 && s < kMaxXSectors) dbAllocXSector(s);
  }
  // Starts at 1, as do the sector and sprite records, so one record fewer than the limit is asked
  // for.
  for (int w = 1; w < kMaxXWalls; w++) dbAllocXWall(w);
  for (int i = 0; i < kMaxSprites; i++) {
    // Status 10 holds markers, which the reader binds or removes.
    int n = dbCreateSprite(i % kMaxSectors, i % 8);
    sprite[n].x = i;
    if (i > 0 && i < kMaxXSprites) dbAllocXSprite(n);
  }
  gMapRevision = 1;
  // The size is asked for only once the tables are full, and the buffer is made to fit.
  std::vector<uint8_t> image(size_t(dbMapImageSize(true)));
  dbBuildMapImage(image.data(), int32_t(image.size()), true, true, 0, 0, 0, 0, 0);
  return image;
}

void BM_MapReadWrite(benchmark::State& state) {
  std::vector<uint8_t> image = FullMap();
  // One buffer serves every iteration; it is large enough because the map written is the one just
  // loaded.
  std::vector<uint8_t> out(image.size());
  for (auto _ : state) {
    int32_t x, y, z;
    int16_t angle, sect;
    uint32_t crc;
    // Any result but 0x0700 counts as a refusal and marks the run as failed, so a broken load
    // cannot pass for a fast one.
    if (dbLoadMapImage(image.data(), int32_t(image.size()), "BENCH", &x, &y, &z, &angle, &sect, &crc) != 0x0700)
      state.SkipWithError("map refused");
    dbBuildMapImage(out.data(), int32_t(out.size()), true, true, x, y, z, angle, sect);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  // An iteration counts the image once, though it is both read and written.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  state.counters["maps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapReadWrite)->Unit(benchmark::kMillisecond);

void BM_MapRead(benchmark::State& state) {
  std::vector<uint8_t> image = FullMap();
  for (auto _ : state) {
    int32_t x, y, z;
    int16_t angle, sect;
    uint32_t crc;
    if (dbLoadMapImage(image.data(), int32_t(image.size()), "BENCH", &x, &y, &z, &angle, &sect, &crc) != 0x0700)
      state.SkipWithError("map refused");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  state.counters["maps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapRead)->Unit(benchmark::kMillisecond);

void BM_MapWrite(benchmark::State& state) {
  // Only the image's size is used here; what gets written is the world that FullMap left in the
  // global tables.
  std::vector<uint8_t> image = FullMap();
  std::vector<uint8_t> out(image.size());
  for (auto _ : state) {
    dbBuildMapImage(out.data(), int32_t(out.size()), true, true, 0, 0, 0, 0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
  state.counters["maps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapWrite)->Unit(benchmark::kMillisecond);

// The CRC-32 of one map image: read and write each compute it once.
void BM_MapCheckValue(benchmark::State& state) {
  std::vector<uint8_t> image = FullMap();
  // The result goes to DoNotOptimize, or the compiler could drop the computation as unused.
  for (auto _ : state) benchmark::DoNotOptimize(ComputeCRC32(image.data(), image.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_MapCheckValue)->Unit(benchmark::kMicrosecond);

}  // namespace
