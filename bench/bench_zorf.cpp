// '/' starts a switch on zorf's command line, so the archive is named
// relative to the working directory.
//
// Packs and unpacks a folder of generated files with zorf and with tar, side
// by side.  ZORF_BENCH_FILES (default 5000) and ZORF_BENCH_MB (default 200)
// set the folder's size.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

  Folder() {
    count = EnvNumber("ZORF_BENCH_FILES", 5000);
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

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

double Run(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  auto end = std::chrono::steady_clock::now();
  if (status != 0) std::fprintf(stderr, "command failed (%d): %s\n", status, command.c_str());
  return std::chrono::duration<double>(end - start).count();
}

const std::string kZorf = std::string(DREKO_BINARY_DIR) + "/tools/zorf";

void Report(benchmark::State& state, double zorf, double tar, int n) {
  state.counters["zorf_s"] = zorf / n;
  state.counters["tar_s"] = tar / n;
  state.counters["ratio"] = zorf / tar;
  state.counters["files"] = double(TheFolder().count);
  state.SetBytesProcessed(int64_t(TheFolder().bytes) * n);
}

void BM_PackVsTar(benchmark::State& state) {
  Folder& f = TheFolder();
  std::string arc = (f.root / "pack.rff").string(), tarFile = (f.root / "pack.tar").string();
  double zorf = 0, tar = 0;
  int n = 0;
  for (auto _ : state) {
    fs::remove(arc);
    fs::remove(tarFile);
    double z = Run("cd '" + f.files.string() + "' && '" + kZorf + "' -q ../pack.rff '*.*' > /dev/null");
    double t = Run("tar -cf '" + tarFile + "' -C '" + f.files.string() + "' .");
    state.SetIterationTime(z);
    zorf += z;
    tar += t;
    n++;
  }
  Report(state, zorf, tar, n);
}

void BM_UnpackVsTar(benchmark::State& state) {
  Folder& f = TheFolder();
  std::string arc = (f.root / "pack.rff").string(), tarFile = (f.root / "pack.tar").string();
  if (!fs::exists(arc)) Run("cd '" + f.files.string() + "' && '" + kZorf + "' -q ../pack.rff '*.*' > /dev/null");
  if (!fs::exists(tarFile)) Run("tar -cf '" + tarFile + "' -C '" + f.files.string() + "' .");
  fs::path outZ = f.root / "outz", outT = f.root / "outt";
  double zorf = 0, tar = 0;
  int n = 0;
  for (auto _ : state) {
    fs::remove_all(outZ);
    fs::remove_all(outT);
    fs::create_directories(outZ);
    fs::create_directories(outT);
    double z = Run("cd '" + outZ.string() + "' && '" + kZorf + "' -q ../pack.rff -x > /dev/null");
    double t = Run("tar -xf '" + tarFile + "' -C '" + outT.string() + "'");
    state.SetIterationTime(z);
    zorf += z;
    tar += t;
    n++;
  }
  Report(state, zorf, tar, n);
}

BENCHMARK(BM_PackVsTar)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackVsTar)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
