// The program's one window.  It exists only when SDL2 was found at build time
// and a display answers (and DREKO_HEADLESS is unset or empty); everywhere
// else every call does nothing, so the
// programs and the tests run headless.  Pictures arrive as RGB565 frames and
// are shown scaled by a whole factor; input layers read the window's events
// through the event hook, called while events are pumped.
//
// The pointer: the program asks, frame by frame, for the mouse's motion
// (SetMouseCapture(true) before the frame is shown).  While it asks and the
// window has the keyboard focus, the window holds the pointer in relative
// mode: hidden, and motion without an edge.  SetMouseCapture(false), a frame
// shown without the request, a lost focus or a closed window lets it go.
#pragma once

#include <cstdint>
#include <string>

namespace plt {

// The decision behind the window's hold on the pointer, apart from the back
// end: the switch is called on each change only (and again while it refuses
// to hold).
class PointerHold {
 public:
  // Sets relative mode on or off; false when the back end cannot.
  using Switch = bool (*)(bool hold);
  explicit PointerHold(Switch set) : set_(set) {}

  // The program's request for the next frame shown; a request not to hold
  // lets go at once.
  void Ask(bool wanted);
  bool asked() const { return asked_; }
  // A frame was shown: its request holds until the next one, then lapses.
  void FrameShown();
  void SetFocused(bool focused);
  void SetOpen(bool open);
  bool held() const { return held_; }

 private:
  void Update();

  Switch set_;
  bool asked_ = false, wanted_ = false, focused_ = false, open_ = false, held_ = false;
};

// Where window n (1-based) of count goes when the windows of several
// programs share a display: laid apart in rows, a grid centred in the area
// (the desktop less its panels: x, y, w, h), each at the largest whole scale
// at which all fit with room for a title bar and borders (no larger than a
// lone window's scale, at least 1).  When not even scale 1 lets them fit,
// they step down and right from the area's top left corner.  x, y is the
// window's inside.
struct WindowPlace {
  int32_t x, y, scale;
};
WindowPlace TiledWindowPlace(int32_t n, int32_t count, int32_t areaX, int32_t areaY, int32_t areaW, int32_t areaH,
                             int32_t width, int32_t height, int32_t largestScale);

class Window {
 public:
  // Opaque event record of the windowing back end (an SDL_Event).
  using EventHook = void (*)(const void* event, void* context);

  // The single instance.
  static Window& Get();

  // True when this build can show a window at all (SDL2 compiled in).
  static bool Supported();

  // Connects to the display, ahead of the first frame: true when windows
  // can open.  Otherwise false, with why in one line: the display named
  // (DISPLAY, then WAYLAND_DISPLAY) and the reason it did not answer, or
  // that none is named, or that the run is headless.  Asked once, and
  // again only after Stop.
  bool Start(std::string* why);

  // Opens (or resizes) the window for frames of width x height, scaled by the
  // largest whole factor that fits the display (at least 1), centred; or, as
  // window n of N (the run control DREKO_WINDOW_TILE=n/N), in its place
  // apart from the others (TiledWindowPlace).  False when no display
  // answers; later calls then do nothing.
  bool Open(const char* title, int32_t width, int32_t height);
  void Close();
  bool IsOpen() const;
  // Closes the window and lets the display go: the next Start or Open
  // connects afresh, to the display named then.
  void Stop();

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

  // See the file's head: the request for the frame about to be shown, and
  // whether the pointer is held now.
  void SetMouseCapture(bool wanted);
  bool mouseCaptureAsked() const;
  bool mouseHeld() const;
  // A window event (focus) that an input source took from the queue itself.
  void HandleWindowEvent(const void* event);

 private:
  Window() = default;
};

}  // namespace plt
