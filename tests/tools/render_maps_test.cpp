// The render command over the sample kit: one picture per map of the
// archive, each the accelerator's presented frame at 640 x 480 as the
// player sees it, and a start view of the sky map that shows sky.  Under a
// display, a run by hand shows each picture in the window until a key,
// while the run command's map step writes the files and goes on; Ctrl+C in
// the terminal ends it, and a display that does not answer gets the files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "src/lib/resource.h"
#include "tests/support/build_paths.h"
#include "tests/support/kit_archive.h"
#include "tests/support/pty.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"
#include "tests/support/time_limits.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

const std::string kRenderMaps = std::string(DREKO_BINARY_DIR) + "/content/render_maps";
const std::string kPrompt = "Press a key or close the window.";
const std::string kCtrlC = "\x03";
constexpr int kByCtrlC = 128 + SIGINT;
// Under the sanitizer build, leaks inside the desktop libraries are not ours.
const std::string kLsan = std::string("LSAN_OPTIONS=suppressions=") + DREKO_TEST_DATA_DIR + "/lsan_window.supp";

struct Picture {
  std::vector<uint8_t> rgb;
  int32_t w = 0, h = 0;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

class RenderMaps : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string cmd = "DREKO_HEADLESS=1 '" + std::string(DREKO_BINARY_DIR) + "/content/render_maps' '" +
                      std::string(DREKO_CONTENT_DIR) + "' '" + gDir->path() + "' > /dev/null 2>&1";
    int status = std::system(cmd.c_str());
    gExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static Picture Load(const std::string& map) {
    Picture p;
    std::string error;
    plt::ReadPngRgb(gDir->File(map + ".png"), &p.rgb, &p.w, &p.h, &error);
    return p;
  }
  static inline TempDir* gDir = new TempDir;
  static inline int gExit = -1;
};

TEST_F(RenderMaps, EveryMapOfTheKitAt640By480) {
  EXPECT_EQ(gExit, 0);
  std::vector<std::string> maps = KitArchiveMaps();
  ASSERT_FALSE(maps.empty()) << "the kit's archive";
  for (const char* effects : {"EFFECTS", "FXROOM"})
    EXPECT_NE(std::find(maps.begin(), maps.end(), effects), maps.end()) << effects;
  for (const std::string& map : maps) {
    SCOPED_TRACE(map);
    Picture p = Load(map);
    EXPECT_EQ(p.w, 640);
    EXPECT_EQ(p.h, 480);
  }
}

// The box room from its start: the eye 2048 below the ceiling and 512 from
// the wall it faces.  In the 640 x 480 frame, whose pixels are square, the
// ceiling meets that wall about 76 rows above the middle; a picture
// squashed to the 320 x 200 proportions puts it 10 rows lower.
TEST_F(RenderMaps, PixelsAreSquare) {
  Picture p = Load("BOXROOM");
  ASSERT_EQ(p.h, 480);
  auto same = [&](int y1, int y2) { return std::memcmp(p.At(320, y1), p.At(320, y2), 3) == 0; };
  int edge = -1;
  for (int y = 100; y < 240 && edge < 0; y++)
    if (!same(y, 100) && !same(y + 1, 100) && !same(y + 2, 100)) edge = y;
  EXPECT_GE(edge, 160);
  EXPECT_LE(edge, 167);
}

// The sky map's start view is mostly sky, and the top of the frame shows the
// sky tile's sky, not its hills again (the tile is tall enough).
TEST_F(RenderMaps, TheSkyMapStartsUnderTheSky) {
  Picture p = Load("SKY");
  ASSERT_EQ(p.h, 480);
  int sky = 0, hills = 0;
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 640; x += 4) {
      const uint8_t* c = p.At(x, y);
      bool grey = std::abs(c[0] - c[1]) < 12 && std::abs(c[1] - c[2]) < 12 && c[0] > 100;
      if (c[2] >= c[1] && c[2] > c[0]) sky++;
      else if (grey) sky++;
      else if (c[1] > c[2] && c[1] > c[0]) hills++;
    }
  EXPECT_EQ(hills, 0);
  EXPECT_GT(sky, 60 * 160 * 9 / 10);
}

// The grass of the sky map runs from the eye to walls 4096 away: far from
// the eye it is shaded clearly darker than at its feet.
TEST_F(RenderMaps, DistanceShadingShows) {
  Picture p = Load("SKY");
  ASSERT_EQ(p.h, 480);
  auto brightness = [&](int y1, int y2) {
    double sum = 0;
    for (int y = y1; y < y2; y++)
      for (int x = 0; x < 640; x++) {
        const uint8_t* c = p.At(x, y);
        sum += c[0] + c[1] + c[2];
      }
    return sum / ((y2 - y1) * 640);
  };
  double far = brightness(272, 282), near = brightness(468, 478);
  EXPECT_LT(far, near * 0.7) << far << " against " << near;
}

// A palette, shade table or translucency table of another size than the
// game takes would be read past its end (an empty one from the heap's
// other blocks): the run ends at once with code 1 and a message naming the
// entry, and no picture is written.
TEST(RenderMapsArchive, ATableOfTheWrongSizeEndsTheRun) {
  const std::vector<RffTestEntry> kit = KitArchiveEntries();
  ASSERT_FALSE(kit.empty()) << "the kit's archive";
  const struct {
    const char* name;
    const char* type;
    size_t size;
    const char* message;
  } kCases[] = {
      {"DREKO", "PAL", 0, "DREKO.PAL: Incorrect PAL size (0 bytes, not 768)"},
      {"DREKO", "PAL", 700, "DREKO.PAL: Incorrect PAL size (700 bytes, not 768)"},
      {"DREKO", "PAL", 769, "DREKO.PAL: Incorrect PAL size (769 bytes, not 768)"},
      {"NORMAL", "PLU", 0, "NORMAL.PLU: Incorrect PLU size (0 bytes, not 16384)"},
      {"BEAST", "PLU", 100, "BEAST.PLU: Incorrect PLU size (100 bytes, not 16384)"},
      {"TRANS", "TLU", 65535, "TRANS.TLU: Incorrect TLU size (65535 bytes, not 65536)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "." + c.type + " of " + std::to_string(c.size) + " bytes");
    TempDir dir;
    // The kit as it is, but for the archive.
    fs::create_directory(dir.File("kit"));
    for (const fs::directory_entry& f : fs::directory_iterator(DREKO_CONTENT_DIR))
      if (f.path().filename() != "DREKO.RFF")
        fs::create_symlink(f.path(), dir.File("kit/" + f.path().filename().string()));
    std::vector<RffTestEntry> entries = kit;
    bool found = false;
    for (RffTestEntry& e : entries)
      if (e.name == c.name && e.type == c.type) {
        e.data.resize(c.size, '\x7f');
        found = true;
      }
    ASSERT_TRUE(found) << "the kit has the entry";
    dir.Write("kit/DREKO.RFF", BuildRff(entries));
    std::string cmd = "DREKO_HEADLESS=1 " + TimeoutCommand(60) + "'" + kRenderMaps + "' --no-window '" +
                      dir.File("kit") + "' '" + dir.File("out") + "' BOXROOM > '" + dir.File("said.txt") + "' 2>&1";
    int status = std::system(cmd.c_str());
    std::string said = dir.Read("said.txt");
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find(std::string("render_maps: ") + c.message + "\n"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir.File("out/BOXROOM.png"))) << said;
  }
}

// The run command's map step, as scripts/run.sh has it, on this build: under
// a display it ends by itself with every picture written, no window waiting
// for a key on the way from the build to the game.
TEST(RenderMapsRun, TheRunCommandsMapStepDoesNotWaitUnderADisplay) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  std::ifstream file(std::string(DREKO_TEST_SOURCE_DIR) + "/../scripts/run.sh");
  std::string step;
  for (std::string line; std::getline(file, line);)
    if (line.find("content/render_maps") != std::string::npos && line[0] != '#') step = line;
  ASSERT_FALSE(step.empty()) << "scripts/run.sh renders the maps";
  std::vector<std::string> maps = KitArchiveMaps();
  ASSERT_FALSE(maps.empty()) << "the kit's archive";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  TempDir dir;
  // The script's path to the program leads to this build's.
  fs::create_directories(dir.File("build/default"));
  fs::create_directory_symlink(std::string(DREKO_BINARY_DIR) + "/content", dir.File("build/default/content"));
  dir.Write("step.sh", step + "\n");
  std::string cmd = "cd '" + dir.path() + "' && env DISPLAY=" + display.name() + " " + kLsan + " kit='" +
                    DREKO_CONTENT_DIR + "' out=run " + TimeoutCommand(200) + "bash step.sh > said.txt 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  std::string said = dir.Read("said.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << step << "\n(124: it still waited at the time limit)\n" << said;
  EXPECT_EQ(said.find(kPrompt), std::string::npos) << said;
  for (const std::string& map : maps) EXPECT_TRUE(fs::exists(dir.File("run/shots/" + map + ".png"))) << map;
}

// By hand, under a display, the picture is written and then shown in the
// window, where the tool waits for a key.
TEST(RenderMapsRun, ByHandThePictureWaitsInTheWindowForAKey) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  TempDir dir;
  const std::string said = dir.File("said.txt");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::FILE* out = std::freopen(said.c_str(), "w", stdout);
    if (!out || dup2(fileno(out), 2) < 0) _exit(127);
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("DREKO_HEADLESS");
    putenv(const_cast<char*>(kLsan.c_str()));
    execl(kRenderMaps.c_str(), "render_maps", DREKO_CONTENT_DIR, dir.path().c_str(), "BOXROOM", nullptr);
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  auto prompted = [&] { return dir.Read("said.txt").find(kPrompt) != std::string::npos; };
  bool seen = WaitUntil([&] {
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return ended || prompted();
  }, 120);
  EXPECT_TRUE(seen && prompted()) << dir.Read("said.txt");
  EXPECT_FALSE(ended) << "it ended without a key: " << dir.Read("said.txt");
  EXPECT_TRUE(fs::exists(dir.File("BOXROOM.png")));
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
}

// By hand from a terminal under a display: a key typed there goes on to the
// next map, while Ctrl+C is no key but ends the viewer as it ends the game,
// with the terminal as it was.
TEST(RenderMapsRun, CtrlCInTheTerminalEndsTheViewer) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  std::vector<std::string> maps = KitArchiveMaps();
  ASSERT_GE(maps.size(), 3u) << "the kit's archive";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const struct {
    const char* what;
    std::vector<std::string> typed;  // each at the next prompt
    size_t pictures;
  } kCases[] = {
      {"Ctrl+C at the first map", {kCtrlC}, 1},
      {"a key, then Ctrl+C", {" ", kCtrlC}, 2},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    PtyProgram pty;
    ASSERT_TRUE(pty.Opened()) << c.what;
    pty.SetUsersSettings();
    std::string before = pty.Settings();
    ASSERT_TRUE(pty.Start({kRenderMaps, DREKO_CONTENT_DIR, dir.path()}, dir.path(),
                          {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY=", "DREKO_HEADLESS=", kLsan}))
        << c.what;
    size_t prompts = 0;
    for (const std::string& bytes : c.typed) {
      ASSERT_TRUE(WaitUntil([&] {
        std::string out = pty.Output();
        size_t seen = 0;
        for (size_t at = out.find(kPrompt); at != std::string::npos; at = out.find(kPrompt, at + 1)) seen++;
        return seen > prompts;
      }, 120)) << c.what << "\n" << pty.Output();
      prompts++;
      pty.Type(bytes);
    }
    EXPECT_EQ(pty.Wait(120), kByCtrlC) << c.what << "\n" << pty.Output();
    EXPECT_NE(pty.Output().find("Interrupted (Ctrl+C)"), std::string::npos) << c.what << "\n" << pty.Output();
    size_t written = 0;
    for (const std::string& map : maps) written += fs::exists(dir.File(map + ".png"));
    EXPECT_EQ(written, c.pictures) << c.what << "\n" << pty.Output();
    EXPECT_EQ(pty.Settings(), before) << c.what << ": the terminal's settings changed\n" << pty.Output();
  }
}

// Without a window the terminal stays the shell's: Ctrl+C there ends the
// run at once, as it ends any command, not after the picture in hand.
TEST(RenderMapsRun, CtrlCWithoutAWindowEndsTheRunAtOnce) {
  const std::string dead = VirtualDisplay::Unanswered();
  ASSERT_NE(dead, "") << "no display number is free";
  // The one map many times over: a run long enough to be stopped halfway.
  constexpr int kPictures = 300;
  const struct {
    const char* what;
    bool noWindow;
  } kCases[] = {
      {"--no-window", true},
      {"a display that does not answer", false},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    std::vector<std::string> args = {kRenderMaps};
    if (c.noWindow) args.push_back("--no-window");
    args.insert(args.end(), {DREKO_CONTENT_DIR, dir.path()});
    args.insert(args.end(), kPictures, "BOXROOM");
    PtyProgram pty;
    ASSERT_TRUE(pty.Opened()) << c.what;
    pty.SetUsersSettings();
    ASSERT_TRUE(pty.Start(args, dir.path(), {"DISPLAY=" + dead, "WAYLAND_DISPLAY=", "DREKO_HEADLESS=", kLsan}))
        << c.what;
    const std::string picture = dir.File("BOXROOM.png");
    ASSERT_TRUE(pty.WaitFor(picture, 120)) << c.what << "\n" << pty.Output();
    pty.Type(kCtrlC);
    EXPECT_EQ(pty.Wait(120), kByCtrlC) << c.what << "\n" << pty.Output();
    std::string out = pty.Output();
    EXPECT_EQ(out.find("Interrupted (Ctrl+C)"), std::string::npos) << c.what << "\n" << out;
    size_t shown = 0;
    for (size_t at = out.find(picture); at != std::string::npos; at = out.find(picture, at + 1)) shown++;
    EXPECT_LT(shown, size_t(kPictures)) << c.what;
  }
}

// A display that does not answer (a DISPLAY left from a session that has
// gone): the pictures are written, no window waits, and a line says why.
TEST(RenderMapsRun, ADisplayThatDoesNotAnswerGetsThePicturesOnly) {
  const std::string dead = VirtualDisplay::Unanswered();
  ASSERT_NE(dead, "") << "no display number is free";
  TempDir dir;
  PtyProgram pty;
  ASSERT_TRUE(pty.Opened());
  pty.SetUsersSettings();
  std::string before = pty.Settings();
  ASSERT_TRUE(pty.Start({kRenderMaps, DREKO_CONTENT_DIR, dir.path(), "BOXROOM", "SKY"}, dir.path(),
                        {"DISPLAY=" + dead, "WAYLAND_DISPLAY=", "DREKO_HEADLESS=", kLsan}));
  EXPECT_EQ(pty.Wait(120), 0) << "(-1: it still waited at the time limit)\n" << pty.Output();
  std::string out = pty.Output();
  EXPECT_NE(out.find("Cannot open the window on display " + dead + ": "), std::string::npos) << out;
  EXPECT_NE(out.find(": writing the pictures only"), std::string::npos) << out;
  EXPECT_EQ(out.find(kPrompt), std::string::npos) << out;
  for (const char* map : {"BOXROOM", "SKY"}) EXPECT_TRUE(fs::exists(dir.File(std::string(map) + ".png"))) << map;
  EXPECT_EQ(pty.Settings(), before) << out;
}

}  // namespace
