#include "platform/window.h"

#ifndef DREKO_HAVE_SDL2
namespace plt {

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

}  // namespace plt
#endif
