// The game program as a whole: the order of start-up and shut-down in a
// normal run and on fatal errors (in a child process, in a copy of the
// content kit), and runs of the real binary with the run controls.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <array>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/accel.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/joystick.h"
#include "platform/midi.h"
#include "platform/textscreen.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "src/config.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/endgame.h"
#include "src/engine/game_interface.h"
#include "src/gamemenu.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/menu.h"
#include "src/network.h"
#include "src/runcontrol.h"
#include "src/settings.h"
#include "src/shell.h"
#include "tests/dreko/game_world.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/kit_archive.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"
#include "tests/support/time_limits.h"
#include "tests/support/virtual_display.h"

namespace fs = std::filesystem;

namespace {

const std::string kContent = DREKO_CONTENT_DIR;
const std::string kDreko = std::string(DREKO_BIN_DIR) + "/dreko";

// The kit's loose files (the game's working folder), without the archive's
// staging folder.
void CopyKit(const TempDir& dir) {
  for (const auto& e : fs::directory_iterator(kContent))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
}

std::string Joined(const std::vector<std::string>& calls) {
  std::string s;
  for (const std::string& c : calls) s += c + "\n";
  return s;
}

// The calls the child made, from the line after "CALLS" to the end.
std::vector<std::string> CallsOf(const std::string& out) {
  std::vector<std::string> calls;
  size_t at = out.find("CALLS\n");
  if (at == std::string::npos) return calls;
  std::istringstream lines(out.substr(at + 6));
  std::string line;
  while (std::getline(lines, line)) calls.push_back(line);
  return calls;
}

void PrintCallsAndExit(const ErrorInfo& info) {
  std::printf("FATAL %s\nCALLS\n%s", info.text, Joined(mainCalls()).c_str());
  plt::ExitNow(1);
}

// dreMain in a child, in a copy of the kit, headless with the virtual clock.
ChildResult RunGame(const TempDir& dir, std::vector<std::string> args, const char* ticks = "5",
                    const std::function<void()>& before = nullptr, ErrorHandler handler = PrintCallsAndExit) {
  return RunInChild([&] {
    if (chdir(dir.path().c_str()) != 0) return;
    if (before) before();
    setenv("DREKO_VIDEO", "none", 1);
    setenv("DREKO_CLOCK", "virtual", 1);
    setenv("DREKO_TICKS", ticks, 1);
    // A fresh process's option state, whatever earlier tests left.
    settingsResetOptions();
    errSetHandler(handler);
    args.insert(args.begin(), "dreko");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = dreMain(int(args.size()), argv.data());
    std::printf("CALLS\n%s", Joined(mainCalls()).c_str());
    std::fflush(stdout);
    plt::ExitNow(rc);
  });
}

// In a child: the program's start-up in a copy of the kit, headless with the
// virtual clock, up to the main loop of a game of E1M1 (not yet started).
bool StartUpOnE1M1(const TempDir& dir) {
  if (chdir(dir.path().c_str()) != 0) return false;
  setenv("DREKO_VIDEO", "none", 1);
  setenv("DREKO_CLOCK", "virtual", 1);
  settingsResetOptions();
  static char a0[] = "dreko", a1[] = "-map", a2[] = "E1M1", a3[] = "-nocd";
  static char* argv[] = {a0, a1, a2, a3, nullptr};
  dreStartUp(4, argv);
  return true;
}

const std::vector<std::string> kStartUp = {
    "DetectWindows", "FileHandles", "ParseOptions", "levelOpenIni", "ChooseSetupFile", "ReadSetup",
    "MakeCacheDirectory", "QHeap", "glideStartup", "gSysRes.Open", "gGuiRes.Open", "conInit", "keyHookInterrupt",
    "scrLoadGamma", "scrCreateStdColors", "tileLoadArtSet", "playerModuleInit", "LoadCosineTable", "viewInit",
    "fireStartup", "weaponLoadQavs", "errSetHandler", "ScanSaveSlots", "ScanDemos", "ctrlInit",
    "timerInstallClient", "timerStart", "CDAudio", "netInitUsers", "sndStartup", "sfxInit", "ctrlClearKeys",
    "netSendProfile", "netBarrier", "scrSetGameMode", "WeatherField::Setup", "chokeLoad", "levelReadEpisodes",
    "levelReadUserMap", "SetupMenus",
    // Restart point B, then the loop.
    "glideStartup", "scrSetGameMode", "MainLoop",
};

const std::vector<std::string> kShutDown = {
    "glideShutdown", "RestoreVideoMode", "sndShutdown", "timerStop", "ctrlTerm", "tileCloseArt",
    "WriteSetup", "menuFreePreviews", "errSetHandler",
};

const std::vector<std::string> kFatalHook = {
    "FatalShutdownHook", "commitLeave", "sndShutdown", "timerStop", "ctrlTerm", "tileCloseArt", "RestoreVideoMode",
};

TEST(Program, StartUpAndShutDownInOrder) {
  TempDir dir;
  CopyKit(dir);
  ChildResult r = RunGame(dir, {"-map", "E1M1", "-nocd"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::vector<std::string> expect = kStartUp;
  expect.insert(expect.end(), kShutDown.begin(), kShutDown.end());
  EXPECT_EQ(Joined(CallsOf(r.out)), Joined(expect));
  EXPECT_TRUE(fs::is_directory(dir.File("TX3DFX")));
  EXPECT_NE(r.out.find("Loading tiles\n"), std::string::npos);
  EXPECT_NE(r.out.find("CD-ROM drive not initialized.\n"), std::string::npos);
}

// A map whose relative-aligned floor lies far from the eye: its texture
// origin's products run past 64 bits.  Read and played as any user map, it
// draws its frames; the sanitizer build halts the child on an overflow.
TEST(Program, MapWithFarAlignedFloorPlays) {
  TempDir dir;
  CopyKit(dir);
  fs::copy_file(std::string(DREKO_TEST_DATA_DIR) + "/flat-overflow.MAP", dir.File("FLATOVF.MAP"));
  ChildResult r = RunGame(dir, {"-map", "FLATOVF", "-nocd"}, "30");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::vector<std::string> calls = CallsOf(r.out);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "MainLoop"), 1) << r.out;
}

TEST(Program, NamedSetupFileSkipsTheChooser) {
  TempDir dir;
  CopyKit(dir);
  fs::rename(dir.File("DREKO.CFG"), dir.File("MINE.CFG"));
  ChildResult r = RunGame(dir, {"-map", "E1M1", "-setupfile", "MINE.CFG"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::vector<std::string> calls = CallsOf(r.out);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ChooseSetupFile"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "WriteSetup"), 1);
}

// The 8250 warning waits for a key in a network game only; alone the
// option just lowers the sound.
TEST(Program, TheUartWarningIsForNetworkGamesOnly) {
  TempDir dir;
  CopyKit(dir);
  ChildResult r = RunGame(dir, {"-map", "E1M1", "-nocd", "-8250"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("8250 UART detected"), std::string::npos) << r.out;
}

// Before the hook is installed the previous handler sees the error alone;
// after it, the hook shuts down and restores the screen first.  Neither
// writes the configuration.
// The platform's scripted stick: its button goes down and up on alternate
// passes of the event pump, so that each calibration step gets its press.
int gStickPumps = 0;
void StickPump() { plt::JoySetButtons(++gStickPumps % 2); }

// With a joystick kind set up and a stick found, start-up calibrates it
// with the five prompts; without a stick it does not ask.
TEST(Program, AFoundStickIsCalibratedAtStartUp) {
  for (bool stick : {true, false}) {
    TempDir dir;
    CopyKit(dir);
    std::string cfg;
    {
      std::ifstream f(dir.File("DREKO.CFG"), std::ios::binary);
      cfg.assign(std::istreambuf_iterator<char>(f), {});
    }
    size_t at = cfg.find("ControllerType = 1");
    ASSERT_NE(at, std::string::npos);
    cfg[at + 17] = '2';  // keyboard and joystick
    dir.Write("DREKO.CFG", cfg);
    ChildResult r = RunGame(dir, {"-map", "E1M1", "-nocd"}, "5", [stick] {
      if (!stick) return;
      plt::JoySetCounts(300, 300, plt::kJoyAxisAbsent, plt::kJoyAxisAbsent);
      plt::AddPumpHook(StickPump);
    });
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> calls = CallsOf(r.out);
    bool calibrated = std::count(calls.begin(), calls.end(), "CONTROL_CalibrateJoystick") == 1;
    EXPECT_EQ(calibrated, stick) << r.out;
    EXPECT_EQ(r.out.find("Center the joystick and press a button\n") != std::string::npos, stick) << r.out;
    if (stick) {
      EXPECT_NE(r.out.find("Move joystick to lower-right corner and press a button\n"), std::string::npos);
      EXPECT_NE(r.out.find("CONTROL_Startup: Joystick Present"), std::string::npos);
    }
  }
}

TEST(Program, FatalErrorBeforeTheHookLeavesTheVideoAlone) {
  TempDir dir;
  CopyKit(dir);
  for (int i = 0; i < 5; i++) fs::remove(dir.File("TILES00" + std::to_string(i) + ".ART"));
  ChildResult r = RunGame(dir, {"-map", "E1M1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("FATAL TILES###.ART files not found\n"), std::string::npos) << r.out;
  std::vector<std::string> calls = CallsOf(r.out);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "tileLoadArtSet");
  for (const char* never : {"FatalShutdownHook", "RestoreVideoMode", "WriteSetup"})
    EXPECT_EQ(std::count(calls.begin(), calls.end(), never), 0) << never;
}

// Without its archive the game ends as it opens it, naming the archive it
// looked for: the default one, or the one the RFF option names.  Nothing is
// written back.
TEST(Program, AMissingGameArchiveIsNamed) {
  const struct {
    std::vector<std::string> args;
    bool defaultThere;  // DREKO.RFF
    const char* message;
  } kCases[] = {
      {{"-map", "E1M1"}, false, "FATAL Cannot open the game archive DREKO.RFF: No such file or directory\n"},
      {{"-RFF", "OTHER.RFF", "-map", "E1M1"}, true,
       "FATAL Cannot open the game archive OTHER.RFF: No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    CopyKit(dir);
    if (!c.defaultThere) fs::remove(dir.File("DREKO.RFF"));
    std::string before = dir.Read("DREKO.CFG");
    ChildResult r = RunGame(dir, c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".PAL not found"), std::string::npos) << r.out;
    std::vector<std::string> calls = CallsOf(r.out);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "gSysRes.Open");
    EXPECT_EQ(dir.Read("DREKO.CFG"), before);
  }
}

// A line of DREKO.CFG without "=" ends the game as it reads the file, with
// the line and its number named; the file stays as it was.
// A line the file's syntax cannot hold ends the game as it reads the file,
// the line named with its number; nothing is written.
TEST(Program, ALineTheFileCannotHoldIsNamedAndTheFileKept) {
  using namespace std::string_literals;
  const struct {
    std::string kit, changed;  // a line of the kit's file, and what replaces it
    int below;                 // the line named, counted from the kit's line
    std::string fault, shown;
  } kCases[] = {
      // A blank inside a key's name: no "=" after the key.
      {"[KeyDefinitions]\r\n", "[KeyDefinitions]\r\nMove Forward = \"Up\" \"\"\r\n", 1,
       "No entry separator found for KeyDefinitions in DREKO.CFG", "Move Forward = \"Up\" \"\""},
      // Cut at its NUL, the header would open another section.
      {"[Comm Setup]\r\n", "[Comm\0Setup]\r\n"s, 0, "NUL found in section name in file DREKO.CFG",
       "[Comm\\x00Setup]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    CopyKit(dir);
    std::string file = dir.Read("DREKO.CFG");
    size_t at = file.find(c.kit);
    ASSERT_NE(at, std::string::npos);
    file.replace(at, c.kit.size(), c.changed);
    int line = int(std::count(file.begin(), file.begin() + at, '\n')) + 1 + c.below;
    dir.Write("DREKO.CFG", file);
    ChildResult r = RunGame(dir, {"-map", "E1M1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(c.fault + "\nDREKO.CFG line " + std::to_string(line) + ": " + c.shown + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.Read("DREKO.CFG"), file);
  }
}

TEST(Program, FatalErrorAfterTheHookRestoresFirst) {
  TempDir dir;
  CopyKit(dir);
  std::string before;
  {
    std::ifstream f(dir.File("DREKO.CFG"));
    before.assign(std::istreambuf_iterator<char>(f), {});
  }
  // The options file of -auto is missing: fatal at the online-service step.
  ChildResult r = RunGame(dir, {"-auto", "NONE.INI"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("FATAL The network options file NONE.INI does not exist\n"), std::string::npos) << r.out;
  std::vector<std::string> calls = CallsOf(r.out);
  auto hook = std::find(calls.begin(), calls.end(), "FatalShutdownHook");
  ASSERT_NE(hook, calls.end());
  EXPECT_EQ(*(hook - 1), "ReadOnlineService");
  EXPECT_EQ(Joined(std::vector<std::string>(hook, calls.end())), Joined(kFatalHook));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "WriteSetup"), 0);
  std::ifstream f(dir.File("DREKO.CFG"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), before);
}

// The configured video mode is the frame's size; one the adapter lacks
// falls back to the standard 320 x 200.
TEST(Program, TheConfiguredVideoModeIsTheFramesSize) {
  const struct {
    const char *mode, *width, *height;
    int32_t xdim, ydim;
  } kCases[] = {{"2", "320", "200", 320, 200}, {"1", "800", "600", 800, 600}, {"1", "640", "480", 640, 480},
                {"1", "320", "400", 320, 200}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    TempDir dir;
    CopyKit(dir);
    std::string cfg;
    {
      std::ifstream f(dir.File("DREKO.CFG"));
      cfg.assign(std::istreambuf_iterator<char>(f), {});
    }
    for (auto [key, value] : {std::pair{"ScreenMode = 2", c.mode}, {"ScreenWidth = 320", c.width},
                              {"ScreenHeight = 200", c.height}}) {
      size_t at = cfg.find(key);
      ASSERT_NE(at, std::string::npos) << key;
      std::string line = std::string(key).substr(0, std::string(key).find('=') + 2) + value;
      cfg.replace(at, std::string(key).size(), line);
    }
    std::ofstream(dir.File("DREKO.CFG"), std::ios::binary) << cfg;
    ChildResult r = RunInChild([&] {
      if (!StartUpOnE1M1(dir)) return;
      std::printf("SIZE %dx%d\n", int(xdim), int(ydim));
      std::fflush(stdout);
      plt::ExitNow(0);
    });
    EXPECT_NE(r.out.find("SIZE " + std::to_string(c.xdim) + "x" + std::to_string(c.ydim) + "\n"), std::string::npos)
        << r.out;
  }
}

// The name -pname gives is cut to the game's 11 bytes between two UTF-8
// characters, never inside one.
TEST(Program, ThePlayerNameOptionIsCutBetweenCharacters) {
  TempDir dir;
  CopyKit(dir);
  const struct {
    const char *given, *kept;
  } kNames[] = {
      {"ABCDEFGHIJKLM", "ABCDEFGHIJK"},
      {"ABCDEFGHIJ\xc3\xab", "ABCDEFGHIJ"},
      {"ABCDEFGHI\xc3\xab", "ABCDEFGHI\xc3\xab"},
      {"Zo\xc3\xab", "Zo\xc3\xab"},
  };
  for (const auto& name : kNames) {
    ChildResult r = RunInChild([&] {
      if (chdir(dir.path().c_str()) != 0) return;
      setenv("DREKO_VIDEO", "none", 1);
      setenv("DREKO_CLOCK", "virtual", 1);
      settingsResetOptions();
      std::string words[] = {"dreko", "-map", "E1M1", "-nocd", "-pname", name.given};
      char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(),
                      words[4].data(), words[5].data(), nullptr};
      dreStartUp(6, argv);
      std::printf("\nNAME[%s]\n", PlayerName);
    });
    EXPECT_NE(r.out.find("\nNAME[" + std::string(name.kept) + "]\n"), std::string::npos) << r.out;
  }
}

// With one player and the virtual clock every pass samples one input and
// runs one tick; a pending level start or a quit runs none.
TEST(Program, MainLoopRunsOneTickPerPass) {
  TempDir dir;
  CopyKit(dir);
  ChildResult r = RunInChild([&] {
    if (!StartUpOnE1M1(dir)) return;
    if (gGameStarted || !gStartNewGame) std::printf("level before the first pass\n");
    dreMainLoopPass();
    if (!gGameStarted || gStartNewGame) std::printf("no level after the first pass\n");
    dreMainLoopPass();
    dreMainLoopPass();
    int32_t ticks = gLogicTicks, clock = gLogicClock;
    for (int i = 1; i <= 10; i++) {
      dreMainLoopPass();
      if (gLogicTicks != ticks + i) std::printf("pass %d: %d ticks\n", i, int(gLogicTicks - ticks));
    }
    if (gLogicClock != clock + 40) std::printf("logic clock %d\n", int(gLogicClock - clock));
    ticks = gLogicTicks;
    gQuitGame = 1;
    dreMainLoopPass();
    if (gLogicTicks != ticks) std::printf("ticked while quitting\n");
    gQuitGame = 0;
    gStartNewGame = 1;
    dreMainLoopPass();
    if (gLogicTicks != 0 || gStartNewGame) std::printf("level not restarted: %d\n", int(gLogicTicks));
    std::printf("done\n");
  });
  EXPECT_NE(r.out.find("done\n"), std::string::npos) << r.out;
  for (const char* bad : {"level before", "no level", "pass ", "logic clock", "ticked", "not restarted"})
    EXPECT_EQ(r.out.find(bad), std::string::npos) << r.out;
}

// The menus take one typed key a pass and clear the rest, while one pass
// may take many input samples (a slave's clock correction moves its clock
// on by several, a slow machine's passes are long).  Scripted keys still
// reach them one at a time and in order: Escape, Up (to QUIT), Enter and Y
// quit, whether a long pass takes them all or they share one sample.  The
// samples are the program's own from its first level, also when a world of
// the test process has played a level and taken samples before it.
TEST(Program, ScriptedMenuKeysThatShareAPassAreAllTaken) {
  const struct {
    const char* what;
    const char* script;
    uint32_t samplesInOnePass;  // from sample 20 on
  } kCases[] = {
      {"a sample apart, in one long pass", "25 Escape\n26 Up\n27 Enter\n28 Y\n", 12},
      {"a sample apart, in a pass of four samples", "20 Escape\n21 Up\n22 Enter\n23 Y\n", 4},
      {"at one sample", "25 Escape Up Enter Y\n", 1},
  };
  for (bool played : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(played ? "after a world played" : "first");
      if (played) {
        GameWorld world;
        world.StartLevel(0, 0);
        gInputActive = 1;
        for (int i = 0; i < 8; i++) netExchangeInput();
      }
      TempDir dir;
      CopyKit(dir);
      dir.Write("keys.txt", c.script);
      ChildResult r = RunInChild([&] {
        setenv("DREKO_INPUT", "keys.txt", 1);
        if (!StartUpOnE1M1(dir)) return;
        // The level's input samples are its FIFO slots.
        const uint32_t& samples = gNetFifoHead[myconnectindex];
        for (int pass = 0; pass < 100 && samples < 20; pass++) dreMainLoopPass();
        uint32_t first = samples;
        timerAdvance(4 * int32_t(c.samplesInOnePass - 1));
        dreMainLoopPass();
        if (first != 20 || samples - first < c.samplesInOnePass)
          std::printf("samples %u to %u in the long pass\n", unsigned(first), unsigned(samples - 1));
        for (int pass = 0; pass < 30 && !gQuitGame; pass++) dreMainLoopPass();
        std::printf(gQuitGame ? "quit at tick %d\n" : "no quit by tick %d\n", int(gLogicTicks));
      });
      EXPECT_NE(r.out.find("quit at tick "), std::string::npos) << c.what << "\n" << r.out;
      EXPECT_EQ(r.out.find(" in the long pass"), std::string::npos) << c.what << "\n" << r.out;
    }
  }
}

// The window is asked to hold the pointer (relative mouse) for the frames
// in which the player steers: not before the level, nor in a menu, while
// typing a message, paused or on the end screen.
TEST(Program, TheMouseIsHeldOnlyWhileTheViewHasTheInput) {
  TempDir dir;
  CopyKit(dir);
  ChildResult r = RunInChild([&] {
    if (!StartUpOnE1M1(dir)) return;
    struct Step {
      const char* name;
      void (*enter)();
      bool held;
    };
    const Step steps[] = {
        {"level loading", [] {}, false},
        {"level running", [] {}, true},
        {"paused", [] { gPaused = 1; }, false},
        {"unpaused", [] { gPaused = 0; }, true},
        {"menu", [] { menuOpenMain(); }, false},
        {"menu closed", [] { gGameMenuMgr.Close(); }, true},
        {"typing a message", [] { gInputMode = kInputMessage; }, false},
        {"message sent", [] { gInputMode = kInputGame; }, true},
        {"end screen", [] { EndGameStart(); }, false},
    };
    for (const Step& step : steps) {
      step.enter();
      plt::Window::Get().SetMouseCapture(!step.held);
      dreMainLoopPass();
      if (plt::Window::Get().mouseCaptureAsked() != step.held)
        std::printf("pointer %s when %s\n", step.held ? "released" : "held", step.name);
    }
    std::printf("done\n");
  });
  EXPECT_EQ(r.out.find("pointer "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("done\n"), std::string::npos) << r.out;
}

// ---- Timer clients, version, heap size ---------------------------------------

int gClientCalls = 0;
void CountingClient() { gClientCalls++; }

TEST(Timer, ClientsStartStopAndTheVirtualClock) {
  ChildResult r = RunInChild([] {
    plt::SetTimerMode(plt::TimerMode::Manual);
    for (int i = 0; i < 17; i++) timerInstallClient(i == 0 ? ClockTick : CountingClient, 120);
    if (timerClientCount() != 16) std::printf("count %d\n", timerClientCount());
    timerStart();
    timerStart();
    gGameClock.store(0);
    timerAdvance(4);
    if (gGameClock.load() != 4 || engineclock.load() != 4) std::printf("clock %d\n", int(gGameClock.load()));
    // One chip tick per unit at 120 Hz: each of the 15 counters ran 4 times.
    if (gClientCalls != 15 * 4) std::printf("calls %d\n", gClientCalls);
    timerIdlePoll();
    if (gGameClock.load() != 5) std::printf("idle %d\n", int(gGameClock.load()));
    timerStop();
    if (timerStarted() || timerClientCount() != 0) std::printf("still started\n");
    timerAdvance(4);
    if (gGameClock.load() != 5) std::printf("stopped clock moved\n");
    std::printf("done\n");
  });
  EXPECT_EQ(r.out, "done\n");
}

TEST(Version, TextAndBuffer) {
  EXPECT_STREQ(VersionText(), "1.20");
  EXPECT_EQ(VersionText(), VersionText());
  EXPECT_EQ(gProgramVersion, 0x0114);
}

TEST(HeapSize, LimitOrFreeMemoryLessReserve) {
  EXPECT_EQ(mainHeapSize(0x3000001, 0x3000000), 0x3000000);
  EXPECT_EQ(mainHeapSize(0x3000000, 0x3000000), 0x3000000 - 0x20000);
  EXPECT_EQ(mainHeapSize(16 << 20, 0x3000000), (16 << 20) - 0x20000);
  EXPECT_EQ(mainHeapSize(int64_t(1) << 31, int64_t(100) << 20), int64_t(100) << 20);
  // Never negative, never past one int32 arena.
  EXPECT_EQ(mainHeapSize(0x10000, 0x3000000), 0x20000);
  EXPECT_EQ(mainHeapSize(int64_t(1) << 40, int64_t(1) << 35), 0x7FFFF000);
}

// ---- Input scripts -----------------------------------------------------------

TEST(InputScript, EventsBySample) {
  std::vector<RcKeyEvent> events;
  std::string error;
  ASSERT_TRUE(rcParseInputScript("# walk\n5 +Up\n\n9 -Up Space  # jump\n2 Escape\n", "in.txt", &events, &error))
      << error;
  ASSERT_EQ(events.size(), 6u);
  const RcKeyEvent expect[] = {{2, 1, true}, {3, 1, false}, {5, 90, true}, {9, 90, false}, {9, 57, true},
                               {10, 57, false}};
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(events[i].sample, expect[i].sample) << i;
    EXPECT_EQ(events[i].code, expect[i].code) << i;
    EXPECT_EQ(events[i].pressed, expect[i].pressed) << i;
  }
}

TEST(InputScript, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"5 +Up\nx Up\n", "in.txt line 2: expected a sample number, found \"x\""},
      {"5 +Nokey\n", "in.txt line 1: unknown key \"Nokey\""},
      {"-3 Up\n", "in.txt line 1: expected a sample number, found \"-3\""},
      {"\n\n7\n", "in.txt line 3: no key after the sample number"},
  };
  for (const auto& c : kCases) {
    std::vector<RcKeyEvent> events;
    std::string error;
    EXPECT_FALSE(rcParseInputScript(c.text, "in.txt", &events, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// ---- The real program ------------------------------------------------------

struct RunResult {
  int code;
  std::string out;
};

// The game's exit code (-1 when the test's limit ended it) and output.
RunResult RunDreko(const TempDir& dir, const std::string& env, const std::string& args) {
  ChildResult r = RunLimited("cd '" + dir.path() + "' && env " + env + " '" + kDreko + "' " + args + " 2>&1", 300);
  return {r.exitCode, r.out};
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(ProgramRun, HeadlessVirtualRunsGiveTheSameHashLog) {
  TempDir dir;
  CopyKit(dir);
  dir.Write("keys.txt", "10 +Up\n40 -Up\n50 Space\n60 Pause\n90 Pause\n120 +Left\n");
  const std::string env = "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=300 DREKO_INPUT=keys.txt ";
  RunResult a = RunDreko(dir, env + "DREKO_HASHLOG=a.log", "-map E1M1 -nocd");
  ASSERT_EQ(a.code, 0) << a.out;
  RunResult b = RunDreko(dir, env + "DREKO_HASHLOG=b.log", "-map E1M1 -nocd");
  ASSERT_EQ(b.code, 0) << b.out;
  std::string logA = ReadFile(dir.File("a.log"));
  EXPECT_EQ(std::count(logA.begin(), logA.end(), '\n'), 300);
  EXPECT_EQ(logA.rfind("0 ", 0), 0u);
  EXPECT_NE(logA.find("\n299 "), std::string::npos);
  EXPECT_EQ(logA, ReadFile(dir.File("b.log")));
  // The world moves: the hashes are not all one value.
  EXPECT_NE(logA.substr(2, 8), logA.substr(logA.find("\n299 ") + 5, 8));
}

// The actors' sample level: things fall, bounce, slide and sink, effects
// land and call back; two runs log the same world.
TEST(ProgramRun, TheActorsLevelRunsTheSameTwice) {
  TempDir dir;
  CopyKit(dir);
  const std::string env = "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=300 ";
  RunResult a = RunDreko(dir, env + "DREKO_HASHLOG=a.log", "-map ACTORS -nocd");
  ASSERT_EQ(a.code, 0) << a.out;
  RunResult b = RunDreko(dir, env + "DREKO_HASHLOG=b.log", "-map ACTORS -nocd");
  ASSERT_EQ(b.code, 0) << b.out;
  std::string logA = ReadFile(dir.File("a.log"));
  EXPECT_EQ(std::count(logA.begin(), logA.end(), '\n'), 300);
  EXPECT_EQ(logA, ReadFile(dir.File("b.log")));
}

std::vector<std::string> HashesOf(const std::string& log) {
  std::vector<std::string> hashes;
  std::istringstream lines(log);
  std::string tick, hash;
  while (lines >> tick >> hash) hashes.push_back(hash);
  return hashes;
}

// A demo recorded on a user map (with a pause in it) plays back with the same
// hash log in a run without the map option; found as DREKO000.DEM it is the
// demo loop of a run without options, which repeats it.
TEST(ProgramRun, ARecordedDemoPlaysBackTheSameTicks) {
  TempDir dir;
  CopyKit(dir);
  dir.Write("keys.txt", "10 +Up\n40 -Up +Right\n50 Pause\n70 Pause -Right\n90 +Up\n150 -Up Space\n");
  const std::string env = "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=200 ";
  RunResult rec = RunDreko(dir, env + "DREKO_INPUT=keys.txt DREKO_HASHLOG=rec.log", "-map E1M1 -nocd -record RUN.DEM");
  ASSERT_EQ(rec.code, 0) << rec.out;
  EXPECT_EQ(ReadFile(dir.File("RUN.DEM")).size(), 411u + 200u * 22u);
  RunResult play = RunDreko(dir, env + "DREKO_HASHLOG=play.log", "-playback RUN.DEM -nocd");
  ASSERT_EQ(play.code, 0) << play.out;
  std::string log = ReadFile(dir.File("rec.log"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 200);
  EXPECT_EQ(ReadFile(dir.File("play.log")), log);

  ASSERT_EQ(std::rename(dir.File("RUN.DEM").c_str(), dir.File("DREKO000.DEM").c_str()), 0);
  RunResult loop = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=400 DREKO_HASHLOG=loop.log", "-nocd");
  ASSERT_EQ(loop.code, 0) << loop.out;
  EXPECT_NE(loop.out.find("There are 1 demo(s) in the loop"), std::string::npos) << loop.out;
  std::vector<std::string> once = HashesOf(log), looped = HashesOf(ReadFile(dir.File("loop.log")));
  ASSERT_EQ(looped.size(), 400u);
  EXPECT_EQ(std::vector<std::string>(looped.begin(), looped.begin() + 200), once);
  EXPECT_EQ(std::vector<std::string>(looped.begin() + 200, looped.end()), once);
}


// A network start-up never sets a found demo up for playback: the run below
// (-auto with a missing options file) stops with a fatal error after the
// demo scan, and says what it had set up.
void PrintDemoAndExit(const ErrorInfo& info) {
  std::printf("DEMO PLAYING %d\n", gDemo.playing ? 1 : 0);
  PrintCallsAndExit(info);
}

TEST(ProgramRun, ANetworkStartUpSetsUpNoDemo) {
  TempDir dir;
  CopyKit(dir);
  RunResult rec = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=10", "-map E1M1 -nocd -record RUN.DEM");
  ASSERT_EQ(rec.code, 0) << rec.out;
  ASSERT_EQ(std::rename(dir.File("RUN.DEM").c_str(), dir.File("DREKO000.DEM").c_str()), 0);
  ChildResult r = RunGame(dir, {"-auto", "NONE.INI", "-nocd"}, "5", nullptr, PrintDemoAndExit);
  EXPECT_NE(r.out.find("There are 1 demo(s) in the loop"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DEMO PLAYING 0\n"), std::string::npos) << r.out;
}

// A single-player menu holds the world while a demo is recorded, as it does
// without recording, and the playback holds it for the same ticks.
TEST(ProgramRun, AMenuHoldsTheWorldWhileRecordingAndInPlayback) {
  TempDir dir;
  CopyKit(dir);
  dir.Write("keys.txt", "10 +Up\n30 Escape\n60 Escape\n80 -Up\n");
  const std::string env = "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=120 ";
  RunResult rec = RunDreko(dir, env + "DREKO_INPUT=keys.txt DREKO_HASHLOG=rec.log", "-map E1M1 -nocd -record RUN.DEM");
  ASSERT_EQ(rec.code, 0) << rec.out;
  std::vector<std::string> recorded = HashesOf(ReadFile(dir.File("rec.log")));
  ASSERT_EQ(recorded.size(), 120u);
  for (int t = 33; t < 59; t++) EXPECT_EQ(recorded[size_t(t)], recorded[32]) << "tick " << t;
  EXPECT_NE(recorded[20], recorded[32]);
  EXPECT_NE(recorded[75], recorded[32]) << "running again";
  RunResult play = RunDreko(dir, env + "DREKO_HASHLOG=play.log", "-playback RUN.DEM -nocd");
  ASSERT_EQ(play.code, 0) << play.out;
  EXPECT_EQ(HashesOf(ReadFile(dir.File("play.log"))), recorded);
}

// A plain start plays the kit's demo under the main menu.  Its level ends at
// the exit switch and the demo starts again: the menu stays up and takes
// every key, also one typed as the level ends (input sample n comes before
// tick n + 1) and one as it restarts.  Here two Downs there, OPTIONS opened
// and left, four Downs to QUIT, Enter and Y; a key lost anywhere and the run
// goes on to its tick limit.  Key-script keys reach the demo's menu too.
TEST(ProgramRun, APlainStartKeepsItsMenuThroughTheDemosEnd) {
  TempDir dir;
  CopyKit(dir);
  const int records = int((ReadFile(dir.File("DREKO000.DEM")).size() - kDemoHeaderSize) / kPlayerInputSize);
  ASSERT_GT(records, 100);
  const int end = records - 1;  // the tick the level ends in
  std::string script;
  for (int i = 0; const char* keys : {"Down", "Down", "Enter", "Escape", "Down", "Down", "Down", "Down", "Enter", "Y"})
    script += std::to_string(end - 1 + i++) + " " + keys + "\n";
  dir.Write("keys.txt", script);
  const struct {
    const char* what;
    std::string env;
    int ticks;  // at most, up to the quit
  } kCases[] = {
      {"input script", "DREKO_INPUT=keys.txt", end + 12},
      {"key script", "DREKO_KEYS='Up Enter Y'", 5},
  };
  for (const auto& c : kCases) {
    RunResult r = RunDreko(dir,
                           "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_HASHLOG=h.log DREKO_TICKS=" +
                               std::to_string(end + 200) + " " + c.env,
                           "-nocd");
    ASSERT_EQ(r.code, 0) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("There are 1 demo(s) in the loop"), std::string::npos) << r.out;
    std::string log = ReadFile(dir.File("h.log"));
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), c.ticks) << c.what << ": the quit was not taken";
  }
}

// A demo whose map cannot be loaded never stops the game: a plain start
// leaves it out of the loop and shows the menus, and -playback of it ends
// with a message and the menus (whose QUIT ends the run).
TEST(ProgramRun, ADemoWhoseMapCannotBeLoadedIsRefused) {
  TempDir dir;
  CopyKit(dir);
  RunResult rec = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=20", "-map E1M1 -nocd -record GOOD.DEM");
  ASSERT_EQ(rec.code, 0) << rec.out;
  std::string good = ReadFile(dir.File("GOOD.DEM"));
  ASSERT_GT(good.size(), size_t(kDemoHeaderSize));
  dir.Write("FOREIGN.MAP", "not a map of this game at all");
  dir.Write("quit.txt", "5 Up\n6 Enter\n7 Y\n");
  const std::string env = "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_INPUT=quit.txt ";
  for (const char* map : {"NOSUCH", "FOREIGN", "E1\x02M1"}) {
    std::string bad = good;
    DemoFileHeader h;
    DemoHeaderRead(&h, reinterpret_cast<const uint8_t*>(bad.data()));
    std::snprintf(h.settings.mapFile, sizeof h.settings.mapFile, "%s", map);
    DemoHeaderWrite(h, reinterpret_cast<uint8_t*>(bad.data()));
    dir.Write("DREKO000.DEM", bad);
    RunResult plain = RunDreko(dir, env, "-nocd");
    EXPECT_EQ(plain.code, 0) << map << "\n" << plain.out;
    EXPECT_NE(plain.out.find("The demo DREKO000.DEM is left out of the loop: "), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("There are 0 demo(s) in the loop"), std::string::npos) << plain.out;
    ASSERT_EQ(std::rename(dir.File("DREKO000.DEM").c_str(), dir.File("BAD.DEM").c_str()), 0);
    RunResult named = RunDreko(dir, env, "-playback BAD.DEM -nocd");
    EXPECT_EQ(named.code, 0) << map << "\n" << named.out;
    EXPECT_NE(named.out.find("Cannot play the demo BAD.DEM: "), std::string::npos) << named.out;
    EXPECT_EQ(named.out.find("ERROR"), std::string::npos) << named.out;
  }
}

// A user map's demo names a level beyond this machine's episode table; a
// restart request in its input (as a damaged or crafted file may carry)
// starts its map again instead of ending the run, in the start-up loop and
// named with -playback alike.
TEST(ProgramRun, ARestartInAUserMapDemoStartsItsMapAgain) {
  TempDir dir;
  CopyKit(dir);
  dir.Write("keys.txt", "5 +Up\n25 -Up +Right\n");
  const std::string env = "DREKO_VIDEO=none DREKO_CLOCK=virtual ";
  RunResult rec = RunDreko(dir, env + "DREKO_TICKS=40 DREKO_INPUT=keys.txt DREKO_HASHLOG=rec.log",
                           "-map USERMAP -nocd -record RUN.DEM");
  ASSERT_EQ(rec.code, 0) << rec.out;
  std::vector<std::string> recorded = HashesOf(ReadFile(dir.File("rec.log")));
  ASSERT_EQ(recorded.size(), 40u);
  std::string demo = ReadFile(dir.File("RUN.DEM"));
  ASSERT_EQ(demo.size(), size_t(kDemoHeaderSize + 40 * kPlayerInputSize));
  const int kRestartAt = 30;
  uint8_t* record = reinterpret_cast<uint8_t*>(demo.data()) + kDemoHeaderSize + kRestartAt * kPlayerInputSize;
  PlayerInput in;
  PlayerInputRead(&in, record);
  in.actions |= kActionRestart;
  PlayerInputWrite(in, record);
  dir.Write("DREKO000.DEM", demo);
  dir.Write("RESTART.DEM", demo);

  // Up to the restart as recorded, the restart's tick ending before the
  // world moves, then the map from its start again.
  std::vector<std::string> expected(recorded.begin(), recorded.begin() + kRestartAt);
  expected.push_back(recorded[kRestartAt - 1]);
  expected.insert(expected.end(), recorded.begin(), recorded.begin() + 39 - kRestartAt);
  for (const char* args : {"-nocd", "-playback RESTART.DEM -nocd"}) {
    RunResult play = RunDreko(dir, env + "DREKO_TICKS=40 DREKO_HASHLOG=play.log", args);
    ASSERT_EQ(play.code, 0) << args << "\n" << play.out;
    EXPECT_EQ(play.out.find("does not exist"), std::string::npos) << play.out;
    EXPECT_EQ(HashesOf(ReadFile(dir.File("play.log"))), expected) << args;
  }
}

// The Pause key at input 30 stops the world and at 60 starts it again: the
// state (with the generator, whose sync draws stop too) stays as it was;
// F12 holds a screenshot name and the next frame is written under it.
TEST(ProgramRun, ScriptedPauseAndScreenshot) {
  TempDir dir;
  CopyKit(dir);
  dir.Write("keys.txt", "10 +Up\n30 Pause\n60 Pause\n70 F12\n");
  RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=100 DREKO_INPUT=keys.txt "
                              "DREKO_HASHLOG=h.log", "-map E1M1 -nocd");
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<std::string> hashes = HashesOf(ReadFile(dir.File("h.log")));
  ASSERT_EQ(hashes.size(), 100u);
  for (int t = 31; t < 60; t++) EXPECT_EQ(hashes[t], hashes[30]) << "tick " << t;
  EXPECT_NE(hashes[70], hashes[30]) << "running again";

  std::string tga = ReadFile(dir.File("SS000000.TGA"));
  ASSERT_GE(tga.size(), 18u);
  EXPECT_EQ(tga[2], 2) << "uncompressed true colour";
  EXPECT_EQ(tga[16], 24);
  size_t width = uint8_t(tga[12]) | uint8_t(tga[13]) << 8, height = uint8_t(tga[14]) | uint8_t(tga[15]) << 8;
  EXPECT_GT(width * height, 0u);
  EXPECT_EQ(tga.size(), 18 + 3 * width * height);
  EXPECT_FALSE(fs::exists(dir.File("SS010000.TGA")));
}

// Scripted keys travel the real keyboard path: Escape at input sample 20
// ends the game without a tick limit.
// Escape opens the in-game menu; Up wraps to QUIT, Enter asks, Y quits.
TEST(ProgramRun, ScriptedEscapeQuits) {
  TempDir dir;
  CopyKit(dir);
  dir.Write("keys.txt", "20 Escape\n21 Up\n22 Enter\n23 Y\n");
  RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_INPUT=keys.txt DREKO_HASHLOG=h.log",
                         "-map E1M1 -nocd");
  ASSERT_EQ(r.code, 0) << r.out;
  std::string log = ReadFile(dir.File("h.log"));
  int ticks = int(std::count(log.begin(), log.end(), '\n'));
  EXPECT_GE(ticks, 21);
  EXPECT_LE(ticks, 26);
}

// Without a level named (and without the kit's demo) the game waits at its
// main menu; NEW GAME, the first episode and a difficulty start the level.
TEST(ProgramRun, NewGameFromTheMainMenu) {
  TempDir dir;
  CopyKit(dir);
  dir.Write("keys.txt", "5 Enter\n6 Enter\n7 Down\n8 Enter\n");
  RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_INPUT=keys.txt DREKO_HASHLOG=h.log DREKO_TICKS=30",
                         "-nocd -nodemo");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Loading Level: "), std::string::npos) << r.out;
  std::string log = ReadFile(dir.File("h.log"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 30);
}

// The kit's walk-through (the input script its demo is recorded from) plays
// the sample level to its exit switch.  The end screen stops input yet waits
// for a key; a scripted key must reach it as a user's would, from the input
// script (the walk-through's last key) or from DREKO_KEYS (its keys come
// while the level runs, the rest when the end screen shows), and the next
// level starts.  A stuck end screen would never end the run: the timeout
// stops it.
TEST(ProgramRun, ScriptedKeyLeavesTheEndScreen) {
  std::vector<uint8_t> text;
  ASSERT_TRUE(plt::ReadWholeFile(std::string(DREKO_TEST_DATA_DIR) + "/../../content/walkthrough.txt", &text));
  const std::string walk(text.begin(), text.end());
  // Without its last line, the key on the end screen.
  const std::string walkNoKey = walk.substr(0, walk.rfind('\n', walk.size() - 2) + 1);
  std::string fillers;
  for (int n = 0; n < 3000; n++) fillers += "+LShift -LShift ";
  const struct {
    const char* what;
    const std::string& script;
    std::string keys;
  } kCases[] = {
      {"input script", walk, ""},
      {"DREKO_KEYS", walkNoKey, fillers},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    CopyKit(dir);
    dir.Write("keys.txt", c.script);
    RunResult r = RunDreko(dir,
                           "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_INPUT=keys.txt DREKO_HASHLOG=h.log "
                           "DREKO_TICKS=1300 DREKO_KEYS='" + c.keys + "'",
                           "-map E1M1 -nocd");
    ASSERT_EQ(r.code, 0) << c.what << "\n" << r.out;
    size_t first = r.out.find("Loading Level: First Room");
    ASSERT_NE(first, std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("Loading Level: Feature Map", first), std::string::npos) << c.what << "\n" << r.out;
    std::string log = ReadFile(dir.File("h.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1300) << c.what;
  }
}

// Mean brightness of a screenshot (all channels), or -1 when unreadable.
double MeanBrightness(const std::string& path) {
  std::vector<uint8_t> rgb;
  int32_t width = 0, height = 0;
  if (!plt::ReadPngRgb(path, &rgb, &width, &height) || rgb.empty()) return -1;
  double sum = 0;
  for (uint8_t v : rgb) sum += v;
  return sum / double(rgb.size());
}

// The gamma level of DREKO.CFG is the first frame's and is written back at
// exit; a number beyond 32 bits is clamped with a message naming its key.
TEST(ProgramRun, ConfiguredGammaSurvivesStartUpAndExit) {
  double brightness[2] = {-1, -1};
  for (int gamma : {0, 3}) {
    TempDir dir;
    CopyKit(dir);
    std::string cfg = ReadFile(dir.File("DREKO.CFG"));
    size_t at = cfg.find("Gamma = 0");
    ASSERT_NE(at, std::string::npos) << cfg;
    cfg.replace(at, 9, "Gamma = " + std::to_string(gamma));
    cfg += "[Options]\r\nMessageTime = 99999999999\r\n";
    dir.Write("DREKO.CFG", cfg);
    fs::create_directory(dir.File("shots"));
    RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=2 DREKO_SHOTS=0 DREKO_SHOTDIR=shots",
                           "-map E1M1 -nocd");
    ASSERT_EQ(r.code, 0) << r.out;
    brightness[gamma ? 1 : 0] = MeanBrightness(dir.File("shots/tick000000.png"));
    std::string saved = ReadFile(dir.File("DREKO.CFG"));
    EXPECT_NE(saved.find("Gamma = " + std::to_string(gamma) + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(r.out.find("[Options] MessageTime: 99999999999 is beyond 32 bits"), std::string::npos) << r.out;
    EXPECT_NE(saved.find("MessageTime = 2147483647\r\n"), std::string::npos) << saved;
  }
  ASSERT_GT(brightness[0], 0);
  EXPECT_GT(brightness[1], brightness[0] + 2) << "gamma 3 brightens the first frame";
}

// A player name the reader cannot use in DREKO.CFG (a control byte, a
// carriage return or NUL among them, more than 80 characters, a line longer
// than the file's lines): the game starts with its own name and says what is
// wrong; the line is written back as it was.
TEST(ProgramRun, APlayerNameWithAControlByteIsNotUsed) {
  const std::string kLong(81, 'N'), kLongest(200, 'L');
  const struct {
    std::string name, shown, why;
  } kRows[] = {
      {"DI\x1bRED", "DI\\x1bRED\"", "holds the control byte \\x1b"},
      {"DI\rRED", "DI\\x0dRED\"", "holds the control byte \\x0d"},
      {std::string("DI\0RED", 6), "DI\\x00RED\"", "holds the control byte \\x00"},
      {kLong, kLong + "\"", "is longer than 80 characters"},
      {kLongest, kLongest.substr(0, 59) + "...", "is on a line longer than 125 bytes"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.shown);
    TempDir dir;
    CopyKit(dir);
    std::string cfg = ReadFile(dir.File("DREKO.CFG"));
    size_t at = cfg.find("PlayerName = \"DIRED\"");
    ASSERT_NE(at, std::string::npos) << cfg;
    const std::string line = "PlayerName = \"" + row.name + "\"";
    cfg.replace(at, 20, line);
    dir.Write("DREKO.CFG", cfg);
    RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=2", "-map E1M1 -nocd");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[Comm Setup] PlayerName: \"" + row.shown + " " + row.why + "; it is not used\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find_first_of(std::string("\x1b\r\0", 3)), std::string::npos) << r.out;
    std::string saved = ReadFile(dir.File("DREKO.CFG"));
    EXPECT_NE(saved.find(line + "\r\n"), std::string::npos) << saved;
  }
}

// A key binding whose second key opens past the 80th character, after a
// wide gap or a first key of 80 characters, is read as any other: taken
// when both keys name keys, else named and not used; the game plays on.
TEST(ProgramRun, ABindingsSecondKeyMayOpenFarAlongItsLine) {
  const std::string kEighty(80, 'k');
  const struct {
    std::string value, said, saved;
  } kRows[] = {
      {"\"W\"" + std::string(78, ' ') + "\"Kpad8\"", "", "Move_Forward = \"W\" \"KPad8\"\r\n"},
      {"\"" + kEighty + "\" \"Kpad8\"",
       "[KeyDefinitions] Move_Forward: \"" + kEighty + "\" \"Kpad8\" holds \"" + kEighty +
           "\", which names no key; it is not used\n",
       ""},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.value);
    TempDir dir;
    CopyKit(dir);
    std::string cfg = ReadFile(dir.File("DREKO.CFG"));
    const std::string kept = "Move_Forward = \"Up\" \"Kpad8\"";
    size_t at = cfg.find(kept);
    ASSERT_NE(at, std::string::npos) << cfg;
    const std::string line = "Move_Forward = " + row.value;
    cfg.replace(at, kept.size(), line);
    dir.Write("DREKO.CFG", cfg);
    RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=2", "-map E1M1 -nocd");
    ASSERT_EQ(r.code, 0) << r.out;
    if (row.said.empty())
      EXPECT_EQ(r.out.find("Move_Forward"), std::string::npos) << r.out;
    else
      EXPECT_NE(r.out.find(row.said), std::string::npos) << r.out;
    std::string saved = ReadFile(dir.File("DREKO.CFG"));
    EXPECT_NE(saved.find(row.saved.empty() ? line + "\r\n" : row.saved), std::string::npos) << saved;
  }
}

// Input samples count from the start of the run, not of the level: the
// walk-through plays through the first level's end into the next level, and
// a quit typed there at the script's own sample numbers ends the run.
TEST(ProgramRun, InputScriptSamplesCountAcrossLevels) {
  TempDir dir;
  CopyKit(dir);
  std::string script = ReadFile(std::string(DREKO_TEST_DATA_DIR) + "/../../content/walkthrough.txt");
  int last = 0;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') last = std::max(last, std::atoi(line.c_str()));
  ASSERT_GT(last, 0);
  const int quit = last + 100;
  for (int i = 0; const char* key : {"Escape", "Up", "Enter", "Y"})
    script += std::to_string(quit + i++) + " " + key + "\n";
  dir.Write("keys.txt", script);
  RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_INPUT=keys.txt DREKO_HASHLOG=h.log",
                         "-map E1M1 -nocd");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Loading Level: Feature Map"), std::string::npos) << r.out;
  std::string log = ReadFile(dir.File("h.log"));
  // Fewer ticks than samples: the end screen took samples without ticks.
  EXPECT_LT(std::count(log.begin(), log.end(), '\n'), quit) << "the quit came at the run's sample " << quit;
}

TEST(ProgramRun, ScreenshotsAtListedTicks) {
  TempDir dir;
  CopyKit(dir);
  fs::create_directory(dir.File("shots"));
  RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=30 DREKO_SHOTS=0,20 DREKO_SHOTDIR=shots",
                   "-map E1M2 -nocd");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* name : {"shots/tick000000.png", "shots/tick000020.png"}) {
    std::string png = ReadFile(dir.File(name));
    ASSERT_GT(png.size(), 8u) << name;
    EXPECT_EQ(png.substr(1, 3), "PNG");
  }
}

// A listed tick is the first frame shown after it ran: tick 0 is the
// level's first frame (like tick 1, not the backdrop before the level), the
// level start's ticks each get a picture though they run before one frame,
// and a tick the run stops before is not written.
TEST(ProgramRun, EachListedTickIsTheFrameShownAfterIt) {
  TempDir dir;
  CopyKit(dir);
  fs::create_directory(dir.File("shots"));
  RunResult r = RunDreko(dir, "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=12 DREKO_SHOTS=0,1,2,5,10,12 "
                              "DREKO_SHOTDIR=shots", "-map E1M1 -nocd");
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<uint8_t> pictures[5];
  int32_t w = 0, h = 0;
  for (int i = 0; int tick : {0, 1, 2, 5, 10}) {
    char name[32];
    std::snprintf(name, sizeof name, "shots/tick%06d.png", tick);
    EXPECT_TRUE(plt::ReadPngRgb(dir.File(name), &pictures[i++], &w, &h)) << name;
  }
  EXPECT_FALSE(fs::exists(dir.File("shots/tick000012.png"))) << "the run stopped before tick 12";
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  size_t differ = 0;
  for (size_t i = 0; i < pictures[0].size(); i++) differ += pictures[0][i] != pictures[1][i];
  EXPECT_LT(differ, pictures[0].size() / 10) << "tick 0 shows the level as tick 1 does";
}

TEST(ProgramRun, BadRunControlsAndMissingFilesEndWithAMessage) {
  TempDir dir;
  CopyKit(dir);
  dir.Write("LONGNAMEOPTS.INI", "[options]\nOnline=commit\nGameType=9\n");
  const struct {
    std::string env, args, message;
  } kCases[] = {
      {"DREKO_CLOCK=fast", "-map E1M1", "DREKO_CLOCK=fast: expected real or virtual"},
      {"DREKO_VIDEO=tv", "-map E1M1", "DREKO_VIDEO=tv: expected window or none"},
      {"DREKO_AUDIO=loud", "-map E1M1", "DREKO_AUDIO=loud: expected none or device"},
      {"DREKO_AUDIO=None", "-map E1M1", "DREKO_AUDIO=None: expected none or device"},
      {"DREKO_TICKS=ten", "-map E1M1", "DREKO_TICKS=ten: expected a tick count"},
      {"DREKO_SHOTS=1,x", "-map E1M1", "DREKO_SHOTS=1,x: expected ticks separated by commas"},
      {"DREKO_WINDOW_TILE=3/2", "-map E1M1", "DREKO_WINDOW_TILE=3/2: expected n/N"},
      {"DREKO_WINDOW_TILE=0/2", "-map E1M1", "DREKO_WINDOW_TILE=0/2: expected n/N"},
      {"DREKO_WINDOW_TILE=2", "-map E1M1", "DREKO_WINDOW_TILE=2: expected n/N"},
      {"DREKO_INPUT=nothere.txt", "-map E1M1", "nothere.txt"},
      {"DREKO_VIDEO=none", "-zzz", "Invalid argument: -zzz"},
      {"DREKO_VIDEO=none", "-setupfile NONE.CFG", "ReadSetup: NONE.CFG does not exist"},
      {"DREKO_VIDEO=none", "-map NOSUCH", "NOSUCH"},
      {"DREKO_VIDEO=none", "-getopt NONE.INI", "The network options file NONE.INI does not exist"},
      // The whole name, however long: cut to 12 characters it named no file.
      {"DREKO_VIDEO=none", "-getopt LONGNAMEOPTS.INI", "Invalid GameType in LONGNAMEOPTS.INI"},
  };
  for (const auto& c : kCases) {
    RunResult r = RunDreko(dir, "DREKO_CLOCK=virtual DREKO_TICKS=3 " + c.env, c.args);
    EXPECT_NE(r.code, 0) << c.env << " " << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.env << " " << c.args << "\n" << r.out;
  }
}

// A sound font named that is no file, or one that does not load: the level
// plays on without music, and one line on standard error says why.  The
// mix goes to a file, which wants the music as a device does.
TEST(ProgramRun, ASoundFontThatCannotServeIsNamed) {
  TempDir dir;
  CopyKit(dir);
  fs::create_directory(dir.File("fonts"));
  // A SoundFont's header and nothing after it.
  dir.Write("broken.sf2", std::string("RIFF\x04\0\0\0sfbk", 12));
  // Standard error alone: the level's run prints much on standard output.
  auto run = [&](const std::string& font) {
    std::string cmd = "cd '" + dir.path() + "' && env DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=60 "
                      "DREKO_AUDIO= DREKO_AUDIO_OUT=mix.wav DREKO_SOUNDFONT='" + font + "' '" + kDreko +
                      "' -map E1M1 -nocd > out.txt 2> err.txt";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << font << "\n" << ReadFile(dir.File("out.txt"));
    return ReadFile(dir.File("err.txt"));
  };
  const struct {
    std::string font, line;
  } kCases[] = {
      {"nothere.sf2", "Music is off: the sound font nothere.sf2 (DREKO_SOUNDFONT) is not a file\n"},
      {"fonts", "Music is off: the sound font fonts (DREKO_SOUNDFONT) is not a file\n"},
      {"DREKO.INI", "Music is off: the sound font DREKO.INI is not a SoundFont file\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(run(c.font), c.line) << c.font;
  // The synth's second loader says its own word about the broken one first.
  std::string said = run("broken.sf2");
  const std::string broken = "Music is off: the sound font broken.sf2 does not load\n";
  EXPECT_TRUE(said.size() >= broken.size() && said.substr(said.size() - broken.size()) == broken) << said;
  EXPECT_EQ(said.find("Music is off"), said.rfind("Music is off")) << said;
  // A font that loads makes no such line.
  if (plt::MidiSoundFont().empty()) GTEST_SKIP() << "no General MIDI synth or sound font here";
  EXPECT_EQ(run(plt::MidiSoundFont()), "");
}

// A lens table the view cannot use (of another size, an index before -1
// or past the crystal ball's 128 x 128 picture, data past the archive's
// end, or none at all) is named
// on standard error with the archive, and the game plays on without the
// crystal ball's view; the end cells of the picture and -1 are taken.
TEST(ProgramRun, ADamagedLensTableIsNamedAndTheGamePlaysOn) {
  const std::vector<RffTestEntry> kit = KitArchiveEntries();
  const RffTestEntry* found = nullptr;
  for (const RffTestEntry& e : kit)
    if (e.name == "LENS" && e.type == "DAT") found = &e;
  ASSERT_NE(found, nullptr) << "the kit's lens table";
  const std::string lens = found->data;
  ASSERT_EQ(lens.size(), 80u * 80 * 4);
  auto cells = [&](std::vector<std::pair<size_t, int32_t>> set) {
    std::string t = lens;
    for (auto [cell, value] : set) PutLE32(reinterpret_cast<uint8_t*>(t.data()) + 4 * cell, uint32_t(value));
    return t;
  };
  const std::string kNotShown = "; the crystal ball's view is not shown\n";
  const struct {
    const char* what;
    std::string data;  // the table; "-" leaves it out of the archive
    std::string said;  // on standard error
    int64_t offset = -1;  // where the dictionary puts it: -1 where it lies, below -1 from the archive's end
  } kCases[] = {
      {"a cell short", lens.substr(0, lens.size() - 4), "LENS.DAT in DREKO.RFF: 25596 bytes, not 25600" + kNotShown},
      {"a cell over", lens + std::string(4, '\0'), "LENS.DAT in DREKO.RFF: 25604 bytes, not 25600" + kNotShown},
      {"empty", "", "LENS.DAT in DREKO.RFF: 0 bytes, not 25600" + kNotShown},
      {"missing", "-", "LENS.DAT in DREKO.RFF is missing" + kNotShown},
      {"before -1", cells({{0, -2}}),
       "LENS.DAT in DREKO.RFF: cell 0 holds -2, not -1 or a pixel of the 128 x 128 picture" + kNotShown},
      {"the picture's size", cells({{6399, 128 * 128}}),
       "LENS.DAT in DREKO.RFF: cell 6399 holds 16384, not -1 or a pixel of the 128 x 128 picture" + kNotShown},
      {"far below", cells({{3200, INT32_MIN}, {3300, 1 << 20}}),
       "LENS.DAT in DREKO.RFF: cell 3200 holds -2147483648, not -1 or a pixel of the 128 x 128 picture" +
           kNotShown},
      {"the ends of the range", cells({{0, -1}, {1, 0}, {6399, 128 * 128 - 1}}), ""},
      {"at the last offset", lens, "LENS.DAT in DREKO.RFF cannot be read (Error loading resource!)" + kNotShown,
       0xffffffff},
      {"running past the end", lens, "LENS.DAT in DREKO.RFF cannot be read (Error loading resource!)" + kNotShown,
       -100},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CopyKit(dir);
    std::vector<RffTestEntry> entries;
    for (RffTestEntry e : kit) {
      if (e.name == "LENS" && e.type == "DAT") {
        if (c.data == "-") continue;
        e.data = c.data;
        e.offset = c.offset;
      }
      entries.push_back(e);
    }
    // The archive's size does not hang on where its dictionary says.
    if (c.offset < -1)
      for (RffTestEntry& e : entries)
        if (e.name == "LENS" && e.type == "DAT") e.offset = int64_t(BuildRff(entries).size()) + c.offset;
    dir.Write("DREKO.RFF", BuildRff(entries));
    std::string cmd = "cd '" + dir.path() + "' && env DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=5 '" + kDreko +
                      "' -map E1M1 -nocd > out.txt 2> err.txt";
    EXPECT_EQ(RunLimited(cmd, 300).exitCode, 0) << ReadFile(dir.File("out.txt"));
    EXPECT_EQ(ReadFile(dir.File("err.txt")), c.said);
  }
}

// In a window under a virtual X server, with the real clock: starts, runs
// its ticks and quits cleanly.
TEST(ProgramRun, InAWindowUnderXvfb) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  TempDir dir;
  CopyKit(dir);
  // Under the sanitizer build, leaks inside the desktop libraries are not ours.
  std::string lsan = std::string("LSAN_OPTIONS=suppressions=") + DREKO_TEST_DATA_DIR + "/lsan_window.supp ";
  std::string cmd = "cd '" + dir.path() + "' && env DISPLAY=" + display.name() + " " + lsan +
                    "DREKO_VIDEO=window " +
                    "DREKO_CLOCK=real DREKO_TICKS=45 DREKO_SHOTS=30 DREKO_SHOTDIR=. '" + kDreko +
                    "' -map E1M1 -nocd > out.txt 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir.File("out.txt"));
  EXPECT_EQ(ReadFile(dir.File("tick000030.png")).substr(1, 3), "PNG");
}

// Two games' windows on one display, each told its place as dreko-net tells
// its players (DREKO_WINDOW_TILE): side by side, neither over the other.
TEST(ProgramRun, TiledWindowsLieApart) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  TempDir dir;
  CopyKit(dir);
  dir.Write("drive.sh", R"sh(
for n in 1 2; do
  DREKO_WINDOW_TILE=$n/2 "$DREKO" -map E1M1 -nocd > game$n.txt 2>&1 &
done
i=0
while [ "$(xdotool search --onlyvisible --name '^dreko$' 2>/dev/null | wc -l)" -lt 2 ]; do
  i=$((i + 1))
  [ $i -lt "$TRIES" ] || { echo "FAIL: no two windows"; break; }
  sleep 0.2
done
for W in $(xdotool search --onlyvisible --name '^dreko$'); do
  xdotool getwindowgeometry "$W" | tr ',' ' ' | awk '/Position/ { x = $2; y = $3 } /Geometry/ { split($2, s, "x"); print x, y, s[1], s[2] }'
done > windows.txt
wait
)sh");
  std::string lsan = std::string("LSAN_OPTIONS=suppressions=") + DREKO_TEST_DATA_DIR + "/lsan_window.supp ";
  std::string cmd = "cd '" + dir.path() + "' && env DISPLAY=" + display.name() + " " + lsan +
                    "DREKO_VIDEO=window DREKO_CLOCK=real DREKO_TICKS=150 DREKO_AUDIO=none DREKO='" + kDreko +
                    "' TRIES=" + std::to_string(ScaledLimit(300).count() * 5) + " sh drive.sh > out.txt 2>&1";
  int status = std::system(cmd.c_str());
  std::string out = ReadFile(dir.File("out.txt")), windows = ReadFile(dir.File("windows.txt"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out << ReadFile(dir.File("game1.txt"));
  std::istringstream lines(windows);
  std::vector<std::array<int, 4>> rects;
  for (std::array<int, 4> r; lines >> r[0] >> r[1] >> r[2] >> r[3];) rects.push_back(r);
  ASSERT_EQ(rects.size(), 2u) << windows;
  for (const auto& r : rects) {
    EXPECT_GE(r[0], 0) << windows;
    EXPECT_GE(r[1], 0) << windows;
    EXPECT_LE(r[0] + r[2], 1024) << windows;
    EXPECT_LE(r[1] + r[3], 768) << windows;
  }
  const auto &a = rects[0], &b = rects[1];
  EXPECT_TRUE(a[0] + a[2] <= b[0] || b[0] + b[2] <= a[0] || a[1] + a[3] <= b[1] || b[1] + b[3] <= a[1])
      << "the windows overlap:\n" << windows;
}

// In a window under a virtual X server, driven by xdotool: the pointer is
// held inside the window (a move outside it stops at the edge) while the
// level runs, and free in the menu, in a pause and while another window has
// the focus.
TEST(ProgramRun, TheWindowHoldsThePointerOnlyWhileTheLevelRuns) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  TempDir dir;
  CopyKit(dir);
  // The window is 640 x 400 at most in the middle of 1024 x 768, so the
  // corner point lies outside it.
  // The program opens its window afresh when the screen's size changes, so
  // the window is looked up at each look: a slow start can still show the
  // first one when the script begins, and a pointer that cannot be moved
  // over a window gone is no held one.
  dir.Write("drive.sh", R"sh(
game() { xdotool search --onlyvisible --name '^dreko$' 2>/dev/null | tail -1; }
state() {
  W=$(game)
  [ -n "$W" ] || { echo gone; return; }
  [ -z "$focus" ] || xdotool windowfocus "$W" 2>/dev/null
  xdotool mousemove --window "$W" 20 20 mousemove 1010 750 2>/dev/null || { echo gone; return; }
  sleep 0.05
  case "$(xdotool getmouselocation)" in "x:1010 y:750 "*) echo free ;; *) echo held ;; esac
}
# TRIES looks, each about a fifth of a second.  A failure says what the
# looks saw, and where the game stood then.
await() {
  i=0 seen=
  while s=$(state); [ "$s" != "$1" ]; do
    i=$((i + 1))
    case " $seen " in *" $s "*) ;; *) seen="$seen $s" ;; esac
    if [ $i -ge "$TRIES" ]; then
      echo "FAIL: not $1 $2 (seen:$seen)"
      xwininfo -root -children 2>&1 | head -20
      if command -v gdb >/dev/null 2>&1; then
        timeout "$STACKS" gdb -p $pid -batch -ex 'thread apply all bt 12' > stacks.txt 2>&1
      fi
      kill $pid
      exit 1
    fi
    sleep 0.1
  done
  echo "$1 $2"
}
"$DREKO" -map E1M1 -nocd > game.txt 2>&1 &
pid=$!
# Until the level holds the pointer, whatever window is the game's gets the
# focus.
focus=1
await held "in the level"
focus=
xdotool key Escape
await free "in the menu"
xdotool key Escape
await held "after the menu"
xdotool key Pause
await free "in a pause"
xdotool key Pause
await held "after the pause"
if command -v xmessage >/dev/null 2>&1; then
  xmessage -geometry +0+0 other &
  other=$!
  until O=$(xdotool search --name '^xmessage$' 2>/dev/null | head -1) && [ -n "$O" ]; do sleep 0.1; done
  xdotool windowfocus "$O"
  await free "without the focus"
  xdotool windowfocus "$(game)"
  await held "with the focus back"
  kill $other
fi
kill $pid
wait $pid
echo done
)sh");
  std::string lsan = std::string("LSAN_OPTIONS=suppressions=") + DREKO_TEST_DATA_DIR + "/lsan_window.supp ";
  std::string cmd = "cd '" + dir.path() + "' && env DISPLAY=" + display.name() + " " + lsan +
                    "DREKO_VIDEO=window DREKO_CLOCK=real DREKO_AUDIO=none DREKO='" + kDreko +
                    "' TRIES=" + std::to_string(ScaledLimit(300).count() * 5) +
                    " STACKS=" + std::to_string(ScaledLimit(60).count()) + " sh drive.sh > out.txt 2>&1";
  int status = std::system(cmd.c_str());
  std::string out = ReadFile(dir.File("out.txt"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << ReadFile(dir.File("game.txt"));
  EXPECT_EQ(out.find("FAIL"), std::string::npos)
      << out << ReadFile(dir.File("game.txt")) << ReadFile(dir.File("stacks.txt"));
  EXPECT_NE(out.find("done"), std::string::npos) << out;
}

// Fewer than 40 file handles: the program ends before it reads the
// configuration.
TEST(ProgramRun, TooFewFileHandles) {
  TempDir dir;
  CopyKit(dir);
  std::string cmd = "ulimit -n 30 && cd '" + dir.path() + "' && env DREKO_VIDEO=none '" + kDreko +
                    "' -setupfile NONE.CFG > out.txt 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string out = ReadFile(dir.File("out.txt"));
  EXPECT_NE(out.find("Not enough file handles available.\nIncrease FILES=## value in CONFIG.SYS."), std::string::npos)
      << out;
  EXPECT_EQ(out.find("ReadSetup"), std::string::npos);
}

TEST(ProgramRun, UsageBeforeAnySetUp) {
  TempDir dir;
  RunResult r = RunDreko(dir, "DREKO_VIDEO=none", "-?");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("Dreko Command-line Options:", 0), 0u) << r.out;
  EXPECT_FALSE(fs::exists(dir.File("TX3DFX")));
}

}  // namespace
