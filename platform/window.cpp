#include "platform/window.h"

namespace plt {

void PointerHold::Ask(bool wanted) {
  asked_ = wanted;
  if (wanted) return;
  wanted_ = false;
  Update();
}

void PointerHold::FrameShown() {
  wanted_ = asked_;
  asked_ = false;
  Update();
}

void PointerHold::SetFocused(bool focused) {
  focused_ = focused;
  Update();
}

void PointerHold::SetOpen(bool open) {
  open_ = open;
  Update();
}

void PointerHold::Update() {
  bool hold = wanted_ && focused_ && open_;
  if (hold == held_) return;
  // A refused hold is asked again at the next change or frame; a release
  // always counts.
  if (set_(hold) || !hold) held_ = hold;
}

}  // namespace plt

#ifndef DREKO_HAVE_SDL2
namespace plt {

namespace {
bool gAsked = false;
}  // namespace

Window& Window::Get() {
  static Window window;
  return window;
}
bool Window::Supported() { return false; }
bool Window::Open(const char*, int32_t, int32_t) { return false; }
void Window::Close() {}
bool Window::IsOpen() const { return false; }
void Window::Present(const uint16_t*, int32_t, int32_t) {}
void Window::PumpEvents() {}
Window::EventHook Window::SetEventHook(EventHook, void*) { return nullptr; }
bool Window::quitRequested() const { return false; }
int32_t Window::scale() const { return 1; }
void Window::SetMouseCapture(bool wanted) { gAsked = wanted; }
bool Window::mouseCaptureAsked() const { return gAsked; }
bool Window::mouseHeld() const { return false; }
void Window::HandleWindowEvent(const void*) {}

}  // namespace plt
#endif
