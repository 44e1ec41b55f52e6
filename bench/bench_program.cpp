// The game program on the sample level, headless with the virtual clock:
// logic ticks per second without drawing, main-loop passes per second
// with the view drawn and presented, and saving and loading the level.  Later work must keep these from
// falling.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <unistd.h>

#include "src/dreko.h"
#include "src/gametick.h"
#include "src/loadsave.h"
#include "src/shell.h"
#include "tests/support/build_paths.h"

namespace {

// Started once: the program's state is global.
bool StartGame() {
  // The lambda runs on the first call only and its result is kept, so after a failed start each
  // later benchmark skips with an error instead of trying again.
  static bool started = [] {
    // The process id keeps runs at the same time apart, and working on a copy keeps the rewrite of
    // DREKO.CFG out of the content directory.
    std::string dir = std::filesystem::temp_directory_path() / ("bench_program_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const auto& e : std::filesystem::directory_iterator(DREKO_CONTENT_DIR))
      if (e.is_regular_file())
        std::filesystem::copy_file(e.path(), std::filesystem::path(dir) / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    // From here on relative names such as DREKO.CFG resolve inside the copy, so this must come
    // before the file is opened.
    if (chdir(dir.c_str()) != 0) return false;
    // Drawn at 640 x 480, as the view's own benchmark draws.
    {
      std::ifstream in("DREKO.CFG");
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Only the first exact match of each setting is replaced; one that is not found leaves the
      // text as it was.
      for (auto [from, to] : {std::pair{"ScreenMode = 2", "ScreenMode = 1"}, {"ScreenWidth = 320", "ScreenWidth = 640"},
                              {"ScreenHeight = 200", "ScreenHeight = 480"}})
        if (size_t at = text.find(from); at != std::string::npos) text.replace(at, std::strlen(from), to);
      // Opening for output truncates the file, which is why the whole text was read into memory
      // first.
      std::ofstream("DREKO.CFG", std::ios::binary) << text;
    }
    setenv("DREKO_VIDEO", "none", 1);
    setenv("DREKO_CLOCK", "virtual", 1);
    // Writable static arrays, because argv takes char* and string literals are const; being
    // static, they also outlive this call.
    static char arg0[] = "dreko", arg1[] = "-map", arg2[] = "E1M1", arg3[] = "-nocd";
    static char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    dreStartUp(4, argv);
    dreMainLoopPass();  // starts the level
    return gGameStarted != 0;
  }();
  return started;
}

void BM_TicksNoDrawing(benchmark::State& state) {
  if (!StartGame()) {
    state.SkipWithError("the sample level did not start");
    return;
  }
  for (auto _ : state) {
    // One iteration is one logic tick, so the iteration count divided by the measured time gives
    // ticks per second.
    timerAdvance(4);
    netPollInput();
    RunGameTick();
  }
  state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TicksNoDrawing);

void BM_PassesWithDrawing(benchmark::State& state) {
  if (!StartGame()) {
    state.SkipWithError("the sample level did not start");
    return;
  }
  for (auto _ : state) dreMainLoopPass();
  state.counters["passes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PassesWithDrawing)->Unit(benchmark::kMillisecond);

void BM_SaveGame(benchmark::State& state) {
  if (!StartGame()) {
    state.SkipWithError("the sample level did not start");
    return;
  }
  // Each iteration writes the same file name, and the state saved is whatever the benchmarks run
  // before this one have left.
  for (auto _ : state)
    if (!SaveGame("GAME0000.SAV")) state.SkipWithError(LoadSaveError());
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state) {
  // Makes its own save before the timed loop, so it also works when BM_SaveGame is filtered out.
  if (!StartGame() || !SaveGame("GAME0001.SAV")) {
    state.SkipWithError("the sample level did not start or save");
    return;
  }
  for (auto _ : state)
    if (!LoadGame("GAME0001.SAV")) state.SkipWithError(LoadSaveError());
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

}  // namespace
