// The window shows frames only where a display answers; elsewhere it stays closed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "platform/keyboard.h"
#include "platform/sdl_input.h"
#include "platform/window.h"

#ifdef DREKO_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

int gEvents;

TEST(Window, PresentsSwappedFramesWhenADisplayExists) {
  plt::SoftAccelConfig config;
  config.present = true;
  plt::SoftAccel acc(config);
  acc.Init();
  ASSERT_TRUE(acc.WinOpen(0, plt::kRes512x384, 0, plt::kColorFormatAbgr, 0, 2, 0));
  acc.BufferClear(0x0000FF00u, 0, 0);
  acc.BufferSwap(1);
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("DREKO_HEADLESS");
  bool expectWindow = plt::Window::Supported() && display && *display && !(headless && *headless);
  // A DISPLAY left from a session that has gone names no display.
  std::string why;
  if (expectWindow && !plt::Window::Get().Start(&why)) GTEST_SKIP() << why;
  EXPECT_EQ(plt::Window::Get().IsOpen(), expectWindow);
  if (!expectWindow) GTEST_SKIP() << "no display";
  EXPECT_GE(plt::Window::Get().scale(), 1);
  gEvents = 0;
  plt::Window::Get().SetEventHook([](const void*, void*) { gEvents++; }, nullptr);
  plt::Window::Get().PumpEvents();
  plt::Window::Get().SetEventHook(nullptr, nullptr);
  plt::Window::Get().Close();
  EXPECT_FALSE(plt::Window::Get().IsOpen());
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
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("DREKO_HEADLESS");
  if (!display || !*display || (headless && *headless)) GTEST_SKIP() << "no display";
  plt::Window& window = plt::Window::Get();
  if (std::string why; !window.Start(&why)) GTEST_SKIP() << why;
  std::vector<uint16_t> frame(64 * 40, 0x07E0);
  window.Present(frame.data(), 64, 40);
  ASSERT_TRUE(window.IsOpen());
  if (std::string(SDL_GetCurrentVideoDriver()) == "dummy") GTEST_SKIP() << "no relative mode without a display";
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
