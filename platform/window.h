// The program's one window.  It exists only when SDL2 was found at build time
// and a display answers (and DREKO_HEADLESS is unset or empty); everywhere
// else every call does nothing, so the
// programs and the tests run headless.  Pictures arrive as RGB565 frames and
// are shown scaled by a whole factor; input layers read the window's events
// through the event hook, called while events are pumped.
#pragma once

#include <cstdint>

namespace plt {

class Window {
 public:
  // Opaque event record of the windowing back end (an SDL_Event).
  using EventHook = void (*)(const void* event, void* context);

  // The single instance.
  static Window& Get();

  // True when this build can show a window at all (SDL2 compiled in).
  static bool Supported();

  // Opens (or resizes) the window for frames of width x height, scaled by the
  // largest whole factor that fits the display (at least 1).  False when no
  // display answers; later calls then do nothing.
  bool Open(const char* title, int32_t width, int32_t height);
  void Close();
  bool IsOpen() const;

  // Shows one frame; opens the window at the frame's size when needed.
  void Present(const uint16_t* rgb565, int32_t width, int32_t height);

  // Handles pending events.  With a hook installed each event is taken from
  // the queue and handed to it; without one the events stay queued for an
  // input source that reads SDL itself (platform/sdl_input.h).  A close
  // request sets quitRequested() either way.  Present() pumps too.
  void PumpEvents();
  EventHook SetEventHook(EventHook hook, void* context);
  bool quitRequested() const;

  int32_t scale() const;

 private:
  Window() = default;
};

}  // namespace plt
