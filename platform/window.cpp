/*
 * Decides when the mouse pointer is held, works out where each of several windows goes, and
 * supplies a Window that never opens when SDL2 is absent. The pointer is held only while that is
 * wanted and the window is both focused and open. Changes to these go through Update, which calls
 * set_ only when the outcome differs from the current hold.
 */
#include "platform/window.h"

#include <algorithm>

namespace plt {

void PointerHold::Ask(bool wanted) {
  asked_ = wanted;
  // A request waits for the next shown frame, but a release takes effect at once.
  if (wanted) return;
  wanted_ = false;
  Update();
}

void PointerHold::FrameShown() {
  wanted_ = asked_;
  // Each request lasts one frame. A program that stops asking loses the hold at the second
  // FrameShown after its last request.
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

WindowPlace TiledWindowPlace(int32_t n, int32_t count, int32_t areaX, int32_t areaY, int32_t areaW, int32_t areaH,
                             int32_t width, int32_t height, int32_t largestScale) {
  // Room a desktop takes around a window's inside: borders, and a title bar
  // above it.
  constexpr int32_t kBorder = 8, kTitle = 32, kStep = 40;
  count = std::max(count, 1);
  n = std::clamp(n, 1, count);
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Takes the largest scale at which all windows fit. Four windows of 320x200 in 1920x1080 fail at
  // scale 3, where one cell is 976x648, and fit at scale 2 as two columns and two rows of 656x448.
  for (int32_t scale = std::max(largestScale, 1); scale >= 1; scale--) {
    int32_t cellW = scale * width + 2 * kBorder, cellH = scale * height + 2 * kBorder + kTitle;
    int32_t cols = areaW / cellW, rows = areaH / cellH;
    if (cols < 1 || rows < 1 || int64_t(cols) * rows < count) continue;
    int32_t usedCols = std::min(cols, count), usedRows = (count + usedCols - 1) / usedCols;
    // Centres the used cells as a block. In that example left is 304 and top is 92, so window 3
    // has its inside at 312, 580.
    int32_t left = areaX + (areaW - usedCols * cellW) / 2, top = areaY + (areaH - usedRows * cellH) / 2;
    int32_t col = (n - 1) % usedCols, row = (n - 1) / usedCols;
    return {left + col * cellW + kBorder, top + row * cellH + kBorder + kTitle, scale};
  }
  // No scale fits them all, so the windows overlap, each 40 pixels further right and down.
  return {areaX + kBorder + (n - 1) * kStep, areaY + kBorder + kTitle + (n - 1) * kStep, 1};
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
// Remembers the last request so that mouseCaptureAsked can report it, though the mouse is never
// held here.
bool gAsked = false;
}  // namespace

Window& Window::Get() {
  static Window window;
  return window;
}
bool Window::Supported() { return false; }
bool Window::Start(std::string* why) {
  if (why) *why = "Cannot open the window: this build has none (SDL2 was not found)";
  return false;
}
bool Window::Open(const char*, int32_t, int32_t) { return false; }
void Window::Close() {}
void Window::Stop() {}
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
