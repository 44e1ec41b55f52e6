// The window through SDL2.  Compiled only when SDL2 was found.
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/runctl.h"
#include "platform/window.h"

namespace plt {
namespace {

bool SetRelative(bool hold) { return SDL_SetRelativeMouseMode(hold ? SDL_TRUE : SDL_FALSE) == 0; }

struct State {
  bool tried = false;   // the video subsystem was asked once
  bool usable = false;  // and answered
  std::string why;      // when it did not
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t width = 0, height = 0, scale = 1;
  bool quit = false;
  Window::EventHook hook = nullptr;
  void* context = nullptr;
  PointerHold pointer{SetRelative};
};

State& S() {
  static State s;
  return s;
}

// The desktop's drivers, each with the variable that names its display.
// Left to choose, SDL falls back to its off-screen driver where no display
// answers, and the program would run unseen.
struct Driver {
  const char* sdl;
  const char* variable;
};
constexpr Driver kDrivers[] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};

bool StartVideo() {
  State& s = S();
  if (s.tried) return s.usable;
  s.tried = true;
  // Headless asked for: no window, and no driver is tried.
  const char* headless = std::getenv("DREKO_HEADLESS");
  if (headless != nullptr && *headless != 0) {
    s.why = "Cannot open the window: the run is headless (DREKO_HEADLESS is set)";
    return false;
  }
  // SDL's own SIGINT and SIGTERM handlers would turn either signal into a
  // quit event, which no wait outside the game's loop reads: the game's
  // handlers (platform/exit.h), or the default action, stay in charge.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // SDL_VIDEODRIVER, when the user sets it, still overrides the hint.
  for (const Driver& d : kDrivers) {
    const char* display = std::getenv(d.variable);
    if (display == nullptr || *display == 0) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, d.sdl);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      s.usable = true;
      return true;
    }
    s.why += (s.why.empty() ? "Cannot open the window on display " : "; nor on ") + std::string(display) + ": " +
             SDL_GetError();
  }
  if (s.why.empty()) s.why = "Cannot open the window: no display is named (DISPLAY and WAYLAND_DISPLAY are unset)";
  return false;
}

void Destroy() {
  State& s = S();
  s.pointer.SetOpen(false);
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  s.texture = nullptr;
  s.renderer = nullptr;
  s.window = nullptr;
  s.width = s.height = 0;
}

}  // namespace

Window& Window::Get() {
  static Window window;
  return window;
}

bool Window::Supported() { return true; }

bool Window::Start(std::string* why) {
  if (StartVideo()) return true;
  if (why) *why = S().why;
  return false;
}

bool Window::Open(const char* title, int32_t width, int32_t height) {
  State& s = S();
  if (width <= 0 || height <= 0 || !StartVideo()) return false;
  if (s.window && s.width == width && s.height == height) return true;
  Destroy();
  int scale = 1;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    while ((scale + 1) * width <= mode.w * 9 / 10 && (scale + 1) * height <= mode.h * 9 / 10) scale++;
  }
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  // Several players' windows on one display (dreko-net) each take a place
  // of their own, so that none hides another.
  const RunControls& rc = GetRunControls();
  SDL_Rect area;
  if (rc.windowTiles > 1 && SDL_GetDisplayUsableBounds(0, &area) == 0) {
    WindowPlace place =
        TiledWindowPlace(rc.windowTile, rc.windowTiles, area.x, area.y, area.w, area.h, width, height, scale);
    x = place.x;
    y = place.y;
    scale = place.scale;
  }
  s.window = SDL_CreateWindow(title ? title : "", x, y, width * scale, height * scale, 0);
  if (!s.window) return false;
  s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  if (!s.renderer) {
    Destroy();
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
  if (!s.texture) {
    Destroy();
    return false;
  }
  s.width = width;
  s.height = height;
  s.scale = scale;
  // Later focus changes come as events.
  s.pointer.SetFocused((SDL_GetWindowFlags(s.window) & SDL_WINDOW_INPUT_FOCUS) != 0);
  s.pointer.SetOpen(true);
  return true;
}

void Window::Close() { Destroy(); }

void Window::Stop() {
  State& s = S();
  Destroy();
  if (s.usable) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s.tried = s.usable = s.quit = false;
  s.why.clear();
}

bool Window::IsOpen() const { return S().window != nullptr; }

void Window::Present(const uint16_t* rgb565, int32_t width, int32_t height) {
  State& s = S();
  if (!Open("dreko", width, height)) return;
  SDL_UpdateTexture(s.texture, nullptr, rgb565, width * 2);
  SDL_RenderClear(s.renderer);
  SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
  SDL_RenderPresent(s.renderer);
  s.pointer.FrameShown();
  PumpEvents();
}

void Window::PumpEvents() {
  State& s = S();
  if (!s.usable) return;
  if (s.hook == nullptr) {
    // Without a hook the events stay queued for the input source that polls
    // SDL itself; a close request is only looked at.
    SDL_PumpEvents();
    SDL_Event e;
    if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) s.quit = true;
    return;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) s.quit = true;
    HandleWindowEvent(&e);
    s.hook(&e, s.context);
  }
}

Window::EventHook Window::SetEventHook(EventHook hook, void* context) {
  State& s = S();
  EventHook old = s.hook;
  s.hook = hook;
  s.context = context;
  return old;
}

bool Window::quitRequested() const { return S().quit; }

int32_t Window::scale() const { return S().scale; }

void Window::SetMouseCapture(bool wanted) { S().pointer.Ask(wanted); }

bool Window::mouseCaptureAsked() const { return S().pointer.asked(); }

bool Window::mouseHeld() const { return S().pointer.held(); }

void Window::HandleWindowEvent(const void* event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  if (e.type != SDL_WINDOWEVENT) return;
  if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) S().pointer.SetFocused(true);
  if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) S().pointer.SetFocused(false);
}

}  // namespace plt
