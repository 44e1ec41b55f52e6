// The window shows frames only where a display answers; elsewhere it stays
// closed.  The tests that need a display start a virtual one of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/accel.h"
#include "platform/keyboard.h"
#include "platform/sdl_input.h"
#include "platform/window.h"
#include "tests/support/time_limits.h"
#include "tests/support/virtual_display.h"

#ifdef DREKO_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// The display named to the window while the object lives (":N", or none
// when empty), in place of what the test program runs with (none).  The
// window connects afresh, and lets the display go at the end, as the
// variables are put back.  SDL draws in software there: the GL driver it
// would load is unloaded as the display goes, and what the driver keeps
// becomes leaks that the sanitizer build's check cannot name (nor pass
// over as the desktop libraries' own, tests/data/lsan_window.supp).
class NamedDisplay {
 public:
  explicit NamedDisplay(const std::string& display) {
    for (const auto& [name, value] : kVariables) {
      const char* old = std::getenv(name);
      saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    plt::Window::Get().Stop();
  }
  ~NamedDisplay() {
    plt::Window::Get().Stop();
    for (size_t i = 0; i < saved_.size(); i++)
      if (saved_[i]) ::setenv(kVariables[i].first, saved_[i]->c_str(), 1);
      else ::unsetenv(kVariables[i].first);
  }
  NamedDisplay(const NamedDisplay&) = delete;
  NamedDisplay& operator=(const NamedDisplay&) = delete;

 private:
  static constexpr std::pair<const char*, const char*> kVariables[] = {
      {"DISPLAY", nullptr},
      {"WAYLAND_DISPLAY", nullptr},
      {"SDL_VIDEODRIVER", nullptr},
      {"DREKO_HEADLESS", nullptr},
      {"SDL_RENDER_DRIVER", "software"},
      {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
  };
  std::vector<std::optional<std::string>> saved_;
};

bool CanReadTheScreen() { return std::system("command -v import >/dev/null 2>&1") == 0; }

// The pixels of the display's whole screen that are of the colour (8-bit
// RGB; a channel within 8 of it: 6 bits of green widen to 8 in more than
// one way), as ImageMagick's import reads them from the X server; -1 when
// the screen could not be read.
long PixelsOfColour(const std::string& display, uint32_t rgb) {
  std::string cmd = TimeoutCommand(120) + "import -display " + display + " -window root -depth 8 rgb:- 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  if (::pclose(p) != 0 || bytes.empty() || bytes.size() % 3 != 0) return -1;
  auto near = [](uint8_t value, uint32_t wanted) { return std::abs(int(value) - int(wanted & 0xFF)) <= 8; };
  long count = 0;
  for (size_t i = 0; i < bytes.size(); i += 3)
    count += near(bytes[i], rgb >> 16) && near(bytes[i + 1], rgb >> 8) && near(bytes[i + 2], rgb);
  return count;
}

// A green frame of 512 x 384 swapped to the front of a window's display.
void SwapAGreenFrame(plt::SoftAccel& acc) {
  acc.Init();
  ASSERT_TRUE(acc.WinOpen(0, plt::kRes512x384, 0, plt::kColorFormatAbgr, 0, 2, 0));
  acc.BufferClear(0x0000FF00u, 0, 0);
  acc.BufferSwap(1);
}

plt::SoftAccelConfig Presenting() {
  plt::SoftAccelConfig config;
  config.present = true;
  return config;
}

// Where no display is named the frames are shown nowhere, and Start says
// why.
TEST(Window, StaysClosedWithoutADisplay) {
  NamedDisplay none("");
  plt::SoftAccel acc(Presenting());
  SwapAGreenFrame(acc);
  EXPECT_FALSE(plt::Window::Get().IsOpen());
  std::string why;
  EXPECT_FALSE(plt::Window::Get().Start(&why));
  EXPECT_EQ(why, plt::Window::Supported()
                     ? "Cannot open the window: no display is named (DISPLAY and WAYLAND_DISPLAY are unset)"
                     : "Cannot open the window: this build has none (SDL2 was not found)");
}

int gEvents;

// A frame swapped to the front opens the window at its size and shows it
// on the screen, whole.
TEST(Window, PresentsSwappedFramesWhenADisplayExists) {
  if (!plt::Window::Supported()) GTEST_SKIP() << "this build has no window";
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  NamedDisplay named(display.name());
  plt::Window& window = plt::Window::Get();
  std::string why;
  ASSERT_TRUE(window.Start(&why)) << why;
  plt::SoftAccel acc(Presenting());
  gEvents = 0;
  window.SetEventHook([](const void*, void*) { gEvents++; }, nullptr);
  SwapAGreenFrame(acc);
  ASSERT_TRUE(window.IsOpen());
  // Twice 512 x 384 would not fit 1024 x 768 with room to spare.
  EXPECT_EQ(window.scale(), 1);
  // The screen shows it once the server has drawn it.
  const long kFrame = 512 * 384;
  const bool readable = CanReadTheScreen();
  auto green = [&] { return PixelsOfColour(display.name(), 0x00FF00); };
  if (readable) {
    long seen = -1;
    WaitUntil([&] { return (seen = green()) == kFrame; }, 120);
    EXPECT_EQ(seen, kFrame) << "the green frame's pixels on the screen";
  }
  // The window's own events (shown, exposed) reach the hook.
  window.PumpEvents();
  EXPECT_GT(gEvents, 0);
  window.SetEventHook(nullptr, nullptr);
  window.Close();
  EXPECT_FALSE(window.IsOpen());
  if (readable) {
    EXPECT_TRUE(WaitUntil([&] { return green() == 0; }, 120)) << "the closed window is still on the screen";
  } else {
    GTEST_SKIP() << "ImageMagick's import is not installed: the screen was not read";
  }
}

// The hold on the pointer: asked for frame by frame, kept only with the
// focus and an open window; the back end's switch ("+" hold, "-" let go,
// "!" a refused hold) is called on changes only, and a refused hold is
// asked again.
std::string gSwitches;
bool gRefuse;
bool RecordSwitch(bool hold) {
  gSwitches += !hold ? "-" : gRefuse ? "!" : "+";
  return !(hold && gRefuse);
}

void AskAndShow(plt::PointerHold& p) {
  p.Ask(true);
  p.FrameShown();
}
void AskOnly(plt::PointerHold& p) { p.Ask(true); }
void AskNot(plt::PointerHold& p) { p.Ask(false); }
void ShowOnly(plt::PointerHold& p) { p.FrameShown(); }
void Open(plt::PointerHold& p) { p.SetOpen(true); }
void Close(plt::PointerHold& p) { p.SetOpen(false); }
void Focus(plt::PointerHold& p) { p.SetFocused(true); }
void Blur(plt::PointerHold& p) { p.SetFocused(false); }

// Several windows on one display: each inside the area, none over another
// (with room for a title bar and borders), at the largest scale that lets
// all fit; past that they step apart from the corner.
TEST(Window, TiledPlacesLieApart) {
  const struct {
    const char* what;
    int32_t count, areaW, areaH, largest, scale;
  } kRows[] = {
      {"two on a full-HD desktop", 2, 1920, 1050, 3, 2},
      {"two where one would take 640 x 400", 2, 1366, 738, 3, 2},
      {"three", 3, 1920, 1050, 3, 2},
      {"eight", 8, 1920, 1050, 3, 1},
      {"eight on 1024 x 768", 8, 1024, 768, 2, 1},
      {"never larger than a lone window", 2, 4000, 3000, 2, 2},
      {"one", 1, 1024, 768, 2, 2},
  };
  for (const auto& r : kRows) {
    std::vector<plt::WindowPlace> places;
    for (int32_t n = 1; n <= r.count; n++)
      places.push_back(plt::TiledWindowPlace(n, r.count, 10, 30, r.areaW, r.areaH, 320, 200, r.largest));
    for (size_t i = 0; i < places.size(); i++) {
      const plt::WindowPlace& a = places[i];
      EXPECT_EQ(a.scale, r.scale) << r.what;
      EXPECT_GE(a.x, 10) << r.what;
      EXPECT_GE(a.y, 30 + 32) << r.what << ": room for the title";
      EXPECT_LE(a.x + 320 * a.scale, 10 + r.areaW) << r.what;
      EXPECT_LE(a.y + 200 * a.scale, 30 + r.areaH) << r.what;
      for (size_t j = i + 1; j < places.size(); j++) {
        const plt::WindowPlace& b = places[j];
        bool apart = a.x + 320 * a.scale + 16 <= b.x || b.x + 320 * b.scale + 16 <= a.x ||
                     a.y + 200 * a.scale + 48 <= b.y || b.y + 200 * b.scale + 48 <= a.y;
        EXPECT_TRUE(apart) << r.what << ": " << i + 1 << " and " << j + 1;
      }
    }
  }
  // Too small for them all: each steps down and right, none on another's corner.
  plt::WindowPlace first = plt::TiledWindowPlace(1, 4, 0, 0, 500, 300, 320, 200, 1);
  plt::WindowPlace second = plt::TiledWindowPlace(2, 4, 0, 0, 500, 300, 320, 200, 1);
  EXPECT_EQ(first.scale, 1);
  EXPECT_GT(second.x, first.x);
  EXPECT_GT(second.y, first.y);
}

TEST(Window, PointerIsHeldWhileAskedFocusedAndOpen) {
  struct Step {
    const char* name;
    void (*act)(plt::PointerHold&);
    bool refuse;
    bool held;
    const char* switches;  // the calls so far
  };
  const Step steps[] = {
      {"asked, closed and unfocused", AskAndShow, false, false, ""},
      {"opened", Open, false, false, ""},
      {"focused", Focus, false, true, "+"},
      {"asked again", AskAndShow, false, true, "+"},
      {"asked, frame not yet shown", AskOnly, false, true, "+"},
      {"focus lost", Blur, false, false, "+-"},
      {"asked while unfocused", AskAndShow, false, false, "+-"},
      {"focus back", Focus, false, true, "+-+"},
      {"a frame without the request", ShowOnly, false, false, "+-+-"},
      {"asked but not shown", AskOnly, false, false, "+-+-"},
      {"shown", ShowOnly, false, true, "+-+-+"},
      {"asked not to hold", AskNot, false, false, "+-+-+-"},
      {"asked once more", AskAndShow, false, true, "+-+-+-+"},
      {"closed", Close, false, false, "+-+-+-+-"},
      {"reopened, the back end refuses", Open, true, false, "+-+-+-+-!"},
      {"next frame, refused", AskAndShow, true, false, "+-+-+-+-!!"},
      {"next frame, granted", AskAndShow, false, true, "+-+-+-+-!!+"},
  };
  gSwitches.clear();
  plt::PointerHold pointer(RecordSwitch);
  for (const Step& step : steps) {
    gRefuse = step.refuse;
    step.act(pointer);
    EXPECT_EQ(pointer.held(), step.held) << step.name;
    EXPECT_EQ(gSwitches, step.switches) << step.name;
  }
}

#ifdef DREKO_HAVE_SDL2
// Under a real display: the window's hold is SDL's relative mode, and focus
// events reach it whether the window's hook or the input source takes them.
void PushFocus(bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

TEST(Window, HoldsThePointerInRelativeModeUnderADisplay) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  NamedDisplay named(display.name());
  plt::Window& window = plt::Window::Get();
  std::string why;
  ASSERT_TRUE(window.Start(&why)) << why;
  std::vector<uint16_t> frame(64 * 40, 0x07E0);
  window.Present(frame.data(), 64, 40);
  ASSERT_TRUE(window.IsOpen());
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  window.SetEventHook([](const void*, void*) {}, nullptr);
  PushFocus(true);
  window.PumpEvents();
  window.SetMouseCapture(true);
  window.Present(frame.data(), 64, 40);
  EXPECT_TRUE(window.mouseHeld());
  EXPECT_TRUE(SDL_GetRelativeMouseMode());

  // Through the window's own pump.
  PushFocus(false);
  window.PumpEvents();
  EXPECT_FALSE(window.mouseHeld());
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  PushFocus(true);
  window.PumpEvents();
  EXPECT_TRUE(SDL_GetRelativeMouseMode());

  // Through the input source, which takes the events when no hook is set.
  window.SetEventHook(nullptr, nullptr);
  plt::KeyPollHook old = plt::KbdSetPollHook(nullptr);
  plt::SdlInstallInputSource();
  PushFocus(false);
  plt::KbdPoll(0);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  PushFocus(true);
  plt::KbdPoll(0);
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  plt::KbdSetPollHook(old);

  // A frame shown without the request, and a request not to hold.
  window.Present(frame.data(), 64, 40);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  window.SetMouseCapture(true);
  window.Present(frame.data(), 64, 40);
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  window.SetMouseCapture(false);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  window.SetMouseCapture(true);
  window.Present(frame.data(), 64, 40);
  window.Close();
  EXPECT_FALSE(window.mouseHeld());
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
}
#endif

}  // namespace
