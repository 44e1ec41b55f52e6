// The resource manager on an archive of 10,000 entries: opening, lookups by
// name and by id, loading and locking.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "tests/support/rff_writer.h"

namespace {

// Names are built as R and five digits, R00000 to R09999, which with the terminator take 7 of the
// 9 bytes in a name.
constexpr int kEntries = 10000;

struct Fixture {
  std::string path;
  std::unique_ptr<QHeap> heap;
  std::unique_ptr<Resource> res;
  std::vector<std::array<char, 9>> names;

  Fixture() {
    heap = std::make_unique<QHeap>(64 << 20);
    // The heap pointer is a static member shared by every Resource, so it is set before the first
    // Open and also serves the ones made in BM_OpenArchive.
    Resource::heap = heap.get();
    std::vector<RffTestEntry> entries;
    for (int i = 0; i < kEntries; i++) {
      std::array<char, 9> name{};
      std::snprintf(name.data(), name.size(), "R%05d", i);
      names.push_back(name);
      // Sizes cycle from 64 to 575 bytes, and every seventh entry gets kDictCrypt: entry 7 has 64
      // + 7 = 71 bytes and the flag, entry 8 has 72 and no flag.
      entries.push_back({name.data(), "RAW", PatternData(64 + i % 512, uint32_t(i)), uint8_t(kDictId | (i % 7 == 0 ? kDictCrypt : 0)), i});
    }
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char dir[] = "/tmp/bench_resource_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    path = std::string(dir) + "/BENCH.RFF";
    std::string bytes = BuildRff(entries);
    if (!plt::WriteFileAtomic(path, bytes.data(), bytes.size())) std::abort();
    res = std::make_unique<Resource>();
    res->Open(path.c_str(), nullptr);
  }
  ~Fixture() {
    // The archive goes first, while the heap still exists; the heap itself is freed after this
    // body, when the members are destroyed.
    res.reset();
    std::remove(path.c_str());
    // The directory can be removed only once it is empty, so the file goes before it.
    std::remove(path.substr(0, path.rfind('/')).c_str());
    Resource::heap = nullptr;
  }
};

// Built on first use and shared by all the benchmarks here, so entries that one of them loads may
// still be resident in the next.
Fixture& Get() {
  static Fixture f;
  return f;
}

void BM_OpenArchive(benchmark::State& state) {
  Fixture& f = Get();
  for (auto _ : state) {
    // A new Resource each time, so its destruction is timed along with the opening.
    Resource res;
    res.Open(f.path.c_str(), nullptr);
    benchmark::DoNotOptimize(res.count);
  }
  // Each pass counts as 10,000 items, so the rate reads as entries per second.
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMillisecond);

void BM_LookupByName(benchmark::State& state) {
  Fixture& f = Get();
  int i = 0;
  for (auto _ : state) {
    DictEntry* e = f.res->Lookup(f.names[i].data(), "raw");
    benchmark::DoNotOptimize(e);
    // Walks the names in archive order and wraps after entry 9999, so successive lookups ask for
    // different entries.
    if (++i == kEntries) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByName);

void BM_LookupById(benchmark::State& state) {
  Fixture& f = Get();
  int i = 0;
  for (auto _ : state) {
    DictEntry* e = f.res->Lookup(i, "RAW");
    benchmark::DoNotOptimize(e);
    if (++i == kEntries) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupById);

void BM_LookupMissing(benchmark::State& state) {
  Fixture& f = Get();
  // Every stored name starts with R, so this one cannot match.
  for (auto _ : state) benchmark::DoNotOptimize(f.res->Lookup("ABSENT", "RAW"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupMissing);

// Resident data: the cost of the bookkeeping alone.
void BM_LockUnlockResident(benchmark::State& state) {
  Fixture& f = Get();
  DictEntry* e = f.res->Lookup("R00042", "RAW");
  // Loaded ahead of the loop so that the first timed Lock does not include the read from the
  // archive.
  f.res->Load(e);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.res->Lock(e));
    f.res->Unlock(e);
    benchmark::DoNotOptimize(f.res->Load(e));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockUnlockResident);

// Reading from the archive every time (entry 7 has an enciphered head).
void BM_LoadFromArchive(benchmark::State& state) {
  Fixture& f = Get();
  DictEntry* e = f.res->Lookup("R00007", "RAW");
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.res->Lock(e));
    f.res->Evict(e);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(e->size));
}
BENCHMARK(BM_LoadFromArchive);

}  // namespace
