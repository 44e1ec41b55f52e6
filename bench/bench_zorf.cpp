// '/' starts a switch on zorf's command line, so the archive is named
// relative to the working directory.
//
// Packs and unpacks folders of generated files with zorf and with tar, side
// by side, in the same iteration.  Packing is compared with plain tar and
// with tar followed by sync: zorf flushes its archive to the disk before it
// puts it in place, tar does not.  Unpacking is compared with plain tar xf
// (neither flushes).  The order of the programs alternates between
// iterations, and every run starts after a sync, so that no run pays for
// the data of the one before it.  Each unpack writes into a folder of its
// own and the folders are removed only when the benchmark ends: a file
// system that has just freed many inodes makes the next program to create
// files pay for it.  The argument is the number of files;
// ZORF_BENCH_MB (default 200) sets the folder's total size.
//
// Counters: zorf_s, tar_s, tar_sync_s (seconds per run), ratio (zorf over
// tar) and, for packing, ratio_sync (zorf over tar + sync).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && std::atol(v) > 0 ? std::atol(v) : fallback;
}

struct Folder {
  fs::path root;
  fs::path files;
  long count = 0;
  long long bytes = 0;

  explicit Folder(long n) : count(n) {
    long long target = (long long)EnvNumber("ZORF_BENCH_MB", 200) << 20;
    char tmpl[] = "/tmp/zorfbenchXXXXXX";
    root = ::mkdtemp(tmpl);
    files = root / "files";
    fs::create_directories(files);
    // Mostly small files and a few large ones, scaled to the target total.
    std::vector<double> weights(static_cast<size_t>(count));
    double sum = 0;
    uint32_t x = 12345;
    for (auto& w : weights) {
      x = x * 1103515245u + 12345u;
      double r = double((x >> 8) & 0xFFFF) / 65536.0;
      w = (x & 0x80000000u) && r > 0.8 ? 40 + r * 200 : 1 + r * 8;
      sum += w;
    }
    std::string buffer;
    for (long i = 0; i < count; i++) {
      size_t size = size_t(double(target) * weights[size_t(i)] / sum) + 1;
      buffer.resize(size);
      for (size_t k = 0; k < size; k++) buffer[k] = char((k * 31 + size_t(i)) ^ (k >> 7));
      char name[32];
      std::snprintf(name, sizeof name, "F%07ld.DAT", i);
      std::ofstream(files / name, std::ios::binary).write(buffer.data(), std::streamsize(size));
      bytes += (long long)size;
    }
  }
  ~Folder() { fs::remove_all(root); }
};

Folder& TheFolder(long count) {
  static std::map<long, std::unique_ptr<Folder>> folders;
  auto& f = folders[count];
  if (!f) f = std::make_unique<Folder>(count);
  return *f;
}

double Run(const std::string& command) {
  // Dirty data of earlier runs is written before the clock starts.
  ::sync();
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  auto end = std::chrono::steady_clock::now();
  if (status != 0) std::fprintf(stderr, "command failed (%d): %s\n", status, command.c_str());
  return std::chrono::duration<double>(end - start).count();
}

const std::string kZorf = std::string(DREKO_BIN_DIR) + "/zorf";

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

void BM_PackVsTar(benchmark::State& state) {
  Folder& f = TheFolder(long(state.range(0)));
  fs::path arc = f.root / "pack.rff", tarFile = f.root / "pack.tar";
  std::string zorfCmd = "cd " + Quote(f.files) + " && '" + kZorf + "' -q ../pack.rff '*.*' > /dev/null";
  std::string tarCmd = "tar -cf " + Quote(tarFile) + " -C " + Quote(f.files) + " .";
  double zorf = 0, tar = 0, tarSync = 0;
  int n = 0;
  for (auto _ : state) {
    auto runZorf = [&] {
      fs::remove(arc);
      return Run(zorfCmd);
    };
    auto runTar = [&](bool sync) {
      fs::remove(tarFile);
      return Run(tarCmd + (sync ? " && sync" : ""));
    };
    double z, t, ts;
    if (n % 2 == 0) {
      z = runZorf();
      t = runTar(false);
      ts = runTar(true);
    } else {
      ts = runTar(true);
      t = runTar(false);
      z = runZorf();
    }
    state.SetIterationTime(z);
    zorf += z;
    tar += t;
    tarSync += ts;
    n++;
  }
  state.counters["zorf_s"] = zorf / n;
  state.counters["tar_s"] = tar / n;
  state.counters["tar_sync_s"] = tarSync / n;
  state.counters["ratio"] = zorf / tar;
  state.counters["ratio_sync"] = zorf / tarSync;
  state.counters["files"] = double(f.count);
  state.SetBytesProcessed(int64_t(f.bytes) * n);
}

void BM_UnpackVsTar(benchmark::State& state) {
  Folder& f = TheFolder(long(state.range(0)));
  fs::path arc = f.root / "pack.rff", tarFile = f.root / "pack.tar";
  if (!fs::exists(arc)) Run("cd " + Quote(f.files) + " && '" + kZorf + "' -q ../pack.rff '*.*' > /dev/null");
  if (!fs::exists(tarFile)) Run("tar -cf " + Quote(tarFile) + " -C " + Quote(f.files) + " .");
  double zorf = 0, tar = 0;
  int n = 0;
  std::vector<fs::path> used;
  for (auto _ : state) {
    fs::path outZ = f.root / ("outz" + std::to_string(n)), outT = f.root / ("outt" + std::to_string(n));
    fs::create_directories(outZ);
    fs::create_directories(outT);
    used.push_back(outZ);
    used.push_back(outT);
    auto runZorf = [&] { return Run("cd " + Quote(outZ) + " && '" + kZorf + "' -q ../pack.rff -x > /dev/null"); };
    auto runTar = [&] { return Run("tar -xf " + Quote(tarFile) + " -C " + Quote(outT)); };
    double z, t;
    if (n % 2 == 0) {
      z = runZorf();
      t = runTar();
    } else {
      t = runTar();
      z = runZorf();
    }
    state.SetIterationTime(z);
    zorf += z;
    tar += t;
    n++;
  }
  for (const fs::path& p : used) fs::remove_all(p);
  state.counters["zorf_s"] = zorf / n;
  state.counters["tar_s"] = tar / n;
  state.counters["ratio"] = zorf / tar;
  state.counters["files"] = double(f.count);
  state.SetBytesProcessed(int64_t(f.bytes) * n);
}

BENCHMARK(BM_PackVsTar)->Arg(5000)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackVsTar)->Arg(5000)->Arg(100000)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
