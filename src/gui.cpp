/*
 * Runs modal dialogs over a saved picture of the screen, with widgets held in a tree of groups. On
 * each pass guiRunModal reads one event, handles Tab, Enter and Escape itself, sends the rest down
 * the tree and repaints. Groups pass mouse events to the child picked by the last press and keys
 * to the focused child; a widget marks an event as used by setting its type to kGuiEventNone. A
 * button closes the dialog by passing a result up its owners to the running one. Font and pointer
 * are shared file state, set only while guiRunModal runs.
 */
#include "src/gui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/dreko.h"
#include "src/engine/render.h"
#include "src/lib/error.h"
#include "src/lib/gfx.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/lib/resource.h"
#include "src/lib/vga.h"
#include "src/screen.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\gui";

// Called at the end of each pass of the modal loop; it may be replaced, and null turns it off.
void (*gGuiIdle)() = timerIdlePoll;

namespace {

// The extended keys lie 128 above their plain codes: keypad Enter is 28 + 128 = 156.
enum : int {
  kKeyEsc = 1,
  kKeyMinus = 12,
  kKeyBackSpace = 14,
  kKeyTab = 15,
  kKeyEnter = 28,
  kKeyLCtrl = 29,
  kKeyLShift = 42,
  kKeyRShift = 54,
  kKeyLAlt = 56,
  kKeyPadEnter = 156,
  kKeyRCtrl = 157,
  kKeyRAlt = 184,
  kKeyHome = 199,
  kKeyLeft = 203,
  kKeyRight = 205,
  kKeyEnd = 207,
  kKeyDelete = 211,
};

constexpr int32_t kDoubleClickTime = 60;
constexpr int32_t kRepeatDelay = 60;
// Taken off the hold time at each repeat, so once past the delay a held button repeats about every
// 6 clock ticks.
constexpr int32_t kRepeatStep = 6;
constexpr int32_t kBlinkPeriod = 100;
constexpr int32_t kBlinkOnBelow = 60;

// Phase of the text cursor's blink, 0 to 99, shared by all text fields; the cursor shows while it
// is below 60.
int32_t gBlink = 0;
// The dialog font and pointer, while a dialog runs.
GfxFont gFont{nullptr, 0};
QBM gCursor{nullptr, 0};

bool Down(int key) { return gKeyState[key].load() != 0; }

uint8_t Colour(int n) { return gStdColor[n & 31]; }

void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int colour) {
  gVgaColor = Colour(colour);
  gfxFillRect(x0, y0, x1, y1);
}

// Top and left edges in one colour, bottom and right in another.
void Bevel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int topLeft, int bottomRight) {
  gVgaColor = Colour(topLeft);
  gfxSpanH(y0, x0, x1 - 1);
  gfxSpanV(x0, y0, y1 - 1);
  gVgaColor = Colour(bottomRight);
  // These two edges start one pixel in, so the top right and bottom left corners keep the first
  // colour.
  gfxSpanH(y1 - 1, x0 + 1, x1 - 1);
  gfxSpanV(x1 - 1, y0 + 1, y1 - 1);
}

void Outline(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int colour) { Bevel(x0, y0, x1, y1, colour, colour); }

void RaisedPanel(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Fill(x0, y0, x1, y1, 20);
  Bevel(x0, y0, x1, y1, 16, 24);
  Bevel(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 18, 22);
}

void PressedPanel(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Fill(x0, y0, x1, y1, 20);
  gVgaColor = Colour(26);
  gfxSpanH(y0, x0, x1 - 1);
  gfxSpanV(x0, y0, y1 - 1);
  gVgaColor = Colour(24);
  gfxSpanH(y0 + 1, x0 + 1, x1 - 1);
  gfxSpanV(x0 + 1, y0 + 1, y1 - 1);
  Bevel(x0 + 2, y0 + 2, x1, y1, 19, 22);
}

bool HaveFont() { return gFont.data != nullptr; }

int32_t FontHeight() {
  // Byte 15 of the font data serves as its height; it is read only when at least 32 bytes are
  // there, and a zero is raised to 1.
  if (!HaveFont() || gFont.size < 32) return 8;
  return std::max<int32_t>(gFont.data[15], 1);
}

void CentredText(int32_t x, int32_t y, const char* text, int colour, bool hotKey) {
  if (!HaveFont()) return;
  int32_t w = hotKey ? gfxMeasureHotKeyText(text, &gFont) : gfxMeasureText(text, &gFont);
  if (hotKey)
    gfxPrintHotKeyText(x - w / 2, y - FontHeight() / 2, Colour(colour), text, &gFont);
  else
    gfxPrintText(x - w / 2, y - FontHeight() / 2, Colour(colour), text, &gFont);
}

uint8_t ShiftedChar(uint8_t key) { return key < kNumKeyCodes ? uint8_t(ShiftNames[key]) : 0; }

// Taking an unsigned byte matters, because toupper is undefined for negative values other than
// EOF.
uint8_t Upper(uint8_t c) { return uint8_t(std::toupper(c)); }

}  // namespace

// Returns the character after the first '&' that is not the last character, in upper case: "Save
// &as" gives 'A'. Zero, also for a null caption, means no hot key.
uint8_t guiHotKey(const char* caption) {
  for (const char* p = caption; p && *p; p++)
    if (p[0] == '&' && p[1]) return Upper(uint8_t(p[1]));
  return 0;
}

void guiBlinkAdvance(int32_t ticks) { gBlink = (gBlink + std::max(ticks, 0)) % kBlinkPeriod; }
bool guiBlinkOn() { return gBlink < kBlinkOnBelow; }
void guiBlinkReset() { gBlink = 0; }

// ---- Controls and groups -------------------------------------------------------

GuiControl::GuiControl(int32_t l, int32_t t, int32_t w, int32_t h) : left(l), top(t), width(w), height(h) {}

// Passes the result up the owners until a running group takes it; without an owner it has no
// effect.
void GuiControl::EndModal(uint8_t result) {
  if (owner) owner->EndModal(result);
}

bool GuiControl::Contains(int32_t x, int32_t y) const {
  return x >= left && x <= left + width - 1 && y >= top && y <= top + height - 1;
}

GuiGroup::GuiGroup(int32_t l, int32_t t, int32_t w, int32_t h) : GuiControl(l, t, w, h) {
  isGroup = true;
  // The list is a ring through head, so an empty group points at itself and linking needs no null
  // tests.
  head.next = head.prev = &head;
}

// A group owns its children and deletes them, so they must come from new. One that does not, such
// as a dialog on the stack, has to be removed first.
GuiGroup::~GuiGroup() {
  while (GuiControl* c = First()) {
    Remove(c);
    delete c;
  }
}

// Appends, which fixes the order of painting, focus and hit tests. The widget must not be in a
// group already, as its old links are simply overwritten.
void GuiGroup::Add(GuiControl* widget) {
  dassert(widget != NULL);
  widget->prev = head.prev;
  widget->next = &head;
  head.prev->next = widget;
  head.prev = widget;
  widget->owner = this;
}

// Hands the widget back to the caller without deleting it. Clearing focus and mouseChild keeps
// later events from reaching it through a stale pointer.
void GuiGroup::Remove(GuiControl* widget) {
  dassert(widget != NULL);
  widget->prev->next = widget->next;
  widget->next->prev = widget->prev;
  widget->prev = widget->next = nullptr;
  widget->owner = nullptr;
  if (focus == widget) focus = nullptr;
  if (mouseChild == widget) mouseChild = nullptr;
}

// x and y are the group's own position on the screen. Later children paint over earlier ones, and
// a child counts as focused only if every group above it is too.
void GuiGroup::Paint(int32_t x, int32_t y, bool focused) {
  for (GuiControl* c = head.next; c != &head; c = c->next) c->Paint(x + c->left, y + c->top, focused && c == focus);
}

void GuiGroup::EndModal(uint8_t code) {
  if (running) {
    running = false;
    result = code;
    return;
  }
  GuiControl::EndModal(code);
}

// Walks the tree depth first. A focused subgroup gets to move within itself first; then the search
// goes on through the siblings, entering a group from its near end because its focus is cleared.
// Past the last candidate it clears the focus and returns false, so a second call starts over from
// the other end.
bool GuiGroup::MoveFocus(int32_t direction) {
  if (focus && focus->isGroup && static_cast<GuiGroup*>(focus)->MoveFocus(direction)) return true;
  GuiControl* c = focus ? focus : &head;
  for (c = direction > 0 ? c->next : c->prev; c != &head; c = direction > 0 ? c->next : c->prev) {
    if (c->isGroup) {
      auto* g = static_cast<GuiGroup*>(c);
      g->focus = nullptr;
      if (g->MoveFocus(direction)) {
        focus = c;
        return true;
      }
    } else if (c->canFocus) {
      focus = c;
      return true;
    }
  }
  focus = nullptr;
  return false;
}

void GuiGroup::HandleEvent(GuiEvent& event) {
  if (event.type & (kGuiButtonDown | kGuiButtonUp | kGuiButtonRepeat | kGuiMouseDrag)) {
    event.x -= left;
    event.y -= top;
    if (event.type == kGuiButtonDown) {
      // A press picks the first child under the pointer, and that child then gets the drags,
      // repeats and release even when the pointer has left it. A press on a child that takes no
      // focus leaves the focus where it was.
      mouseChild = nullptr;
      for (GuiControl* c = head.next; c != &head; c = c->next) {
        if (!c->Contains(event.x, event.y)) continue;
        mouseChild = c;
        if (c->canFocus || c->isGroup) focus = c;
        break;
      }
    }
    if (mouseChild) mouseChild->HandleEvent(event);
    event.x += left;
    event.y += top;
    return;
  }
  if (event.type != kGuiKey) return;
  uint8_t shifted = ShiftedChar(event.key);
  auto hotChild = [&]() -> GuiControl* {
    if (!shifted) return nullptr;
    for (GuiControl* c = head.next; c != &head; c = c->next)
      if (c->hotKey && c->hotKey == Upper(shifted)) return c;
    return nullptr;
  };
  // With Alt held the focused child is passed over, unless the hot key is its own.
  if (event.modifiers & kGuiAlt) {
    if (GuiControl* c = hotChild()) {
      if (c->canFocus) focus = c;
      c->HandleEvent(event);
    }
    return;
  }
  if (focus) focus->HandleEvent(event);
  // Hot keys come second, so a letter typed into a focused text field does not also press a
  // button.
  if (event.type == kGuiEventNone) return;
  if (GuiControl* c = hotChild()) {
    if (c->canFocus) focus = c;
    c->HandleEvent(event);
  }
}

void GuiBevelGroup::Paint(int32_t x, int32_t y, bool focused) {
  RaisedPanel(x, y, x + width, y + height);
  GuiGroup::Paint(x, y, focused);
}

GuiDialog::GuiDialog(int32_t l, int32_t t, int32_t w, int32_t h, const char* title) : GuiBevelGroup(l, t, w, h) {
  caption = new GuiCaption(3, 3, w - 6, 12, title);
  // Leaves a 3 pixel border and the 12 pixel caption: a 168 by 40 dialog has a client area of 162
  // by 22.
  client = new GuiGroup(3, 15, w - 6, h - 18);
  Add(caption);
  Add(client);
}

// ---- Widgets -------------------------------------------------------------------

GuiText::GuiText(int32_t l, int32_t t, const char* s) : GuiControl(l, t, 0, 8) {
  std::snprintf(text, sizeof text, "%s", s ? s : "");
  // Reckoned at 8 pixels a character, the '&' included, since no font is loaded before the dialog
  // runs.
  width = 8 * int32_t(std::strlen(text));
  hotKey = guiHotKey(text);
}

void GuiText::Paint(int32_t x, int32_t y, bool) {
  if (HaveFont()) gfxPrintHotKeyText(x, y, Colour(0), text, &gFont);
}

GuiCaption::GuiCaption(int32_t l, int32_t t, int32_t w, int32_t h, const char* s) : GuiControl(l, t, w, h) {
  std::snprintf(text, sizeof text, "%s", s ? s : "");
  length = int32_t(std::strlen(text));
}

void GuiCaption::Paint(int32_t x, int32_t y, bool) {
  Fill(x, y, x + width, y + height, 1);
  Bevel(x, y, x + width, y + height, 9, 30);
  CentredText(x + width / 2, y + height / 2, text, 15, false);
}

void GuiCaption::HandleEvent(GuiEvent& event) {
  // Drags arrive here only after a press on the caption made it the dialog's mouseChild.
  if (event.type != kGuiMouseDrag || !owner) return;
  // The dialog is the caption's owner.
  owner->left += event.dx;
  owner->top += event.dy;
  event.type = kGuiEventNone;
}

GuiPushButton::GuiPushButton(int32_t l, int32_t t, int32_t w, int32_t h, uint8_t code,
                             void (*pressRoutine)(GuiPushButton*))
    : GuiControl(l, t, w, h), resultCode(code), press(pressRoutine) {
  canFocus = true;
}

// The press routine runs first and must not delete the button, whose result code is read
// afterwards. Code 0 leaves the dialog open.
void GuiPushButton::Activate() {
  if (press) press(this);
  if (resultCode) EndModal(resultCode);
}

void GuiPushButton::Paint(int32_t x, int32_t y, bool) {
  gVgaColor = Colour(0);
  // The four lines stop short of the corners, which leaves the button looking rounded.
  gfxSpanH(y, x + 1, x + width - 2);
  gfxSpanH(y + height - 1, x + 1, x + width - 2);
  gfxSpanV(x, y + 1, y + height - 2);
  gfxSpanV(x + width - 1, y + 1, y + height - 2);
  if (pressed)
    PressedPanel(x + 1, y + 1, x + width - 1, y + height - 1);
  else
    RaisedPanel(x + 1, y + 1, x + width - 1, y + height - 1);
}

void GuiPushButton::HandleEvent(GuiEvent& event) {
  switch (event.type) {
    case kGuiButtonDown:
      pressed = true;
      event.type = kGuiEventNone;
      return;
    case kGuiMouseDrag:
      // The button springs up while the pointer is dragged off it, and a release outside cancels
      // the press.
      pressed = Contains(event.x, event.y);
      event.type = kGuiEventNone;
      return;
    case kGuiButtonUp:
      pressed = false;
      if (Contains(event.x, event.y)) Activate();
      event.type = kGuiEventNone;
      return;
    case kGuiKey: {
      uint8_t shifted = ShiftedChar(event.key);
      // Space counts through ascii, which is 0 while Ctrl or Alt is held; the hot key is matched
      // by key code and so works with them too.
      if (event.ascii == ' ' || (hotKey && shifted && Upper(shifted) == hotKey)) {
        pressed = !pressed;
        event.type = kGuiEventNone;
        Activate();
      }
      return;
    }
    default: return;
  }
}

GuiCommandButton::GuiCommandButton(int32_t l, int32_t t, int32_t w, int32_t h, const char* text, uint8_t code,
                                   void (*pressRoutine)(GuiPushButton*))
    : GuiPushButton(l, t, w, h, code, pressRoutine) {
  std::snprintf(caption, sizeof caption, "%s", text ? text : "");
  hotKey = guiHotKey(caption);
}

void GuiCommandButton::Paint(int32_t x, int32_t y, bool focused) {
  GuiPushButton::Paint(x, y, focused);
  // Drawn one pixel outside the button, so neighbours need to leave that room.
  if (focused) Outline(x - 1, y - 1, x + width + 1, y + height + 1, 15);
  int32_t shift = pressed ? 1 : 0;
  CentredText(x + width / 2 + shift, y + height / 2 + shift, caption, 0, true);
}

GuiTextField::GuiTextField(int32_t l, int32_t t, int32_t w, int32_t h, const char* s)
    : GuiControl(l, t, w, h), maxLength(std::clamp(w / 8 - 1, 0, int32_t(sizeof text) - 1)) {
  canFocus = true;
  SetText(s);
}

void GuiTextField::SetText(const char* s) {
  // The size counts the terminator, so longer text is cut to maxLength characters; a field 154
  // wide holds 154 / 8 - 1 = 18.
  std::snprintf(text, size_t(maxLength + 1), "%s", s ? s : "");
  length = int32_t(std::strlen(text));
  cursor = length;
}

bool GuiTextField::Accepts(char ch) const { return ch >= 32 && ch < 127; }

void GuiTextField::Paint(int32_t x, int32_t y, bool focused) {
  Bevel(x, y, x + width, y + height, 24, 16);
  Outline(x + 1, y + 1, x + width - 1, y + height - 1, 0);
  Fill(x + 2, y + 2, x + width - 2, y + height - 2, focused ? 15 : 20);
  if (!HaveFont()) return;
  int32_t ty = y + (height - FontHeight()) / 2;
  gfxPrintText(x + 3, ty, Colour(0), text, &gFont);
  if (focused && guiBlinkOn()) {
    gVgaColor = Colour(0);
    gfxSpanV(x + 3 + gfxMeasureTextN(text, &gFont, cursor), ty, ty + FontHeight() - 1);
  }
}

void GuiTextField::HandleEvent(GuiEvent& event) {
  if (event.type == kGuiButtonDown || event.type == kGuiMouseDrag) {
    // The 3 is the text's inset in Paint. A click left of the text gives a negative count, which
    // the clamp below turns into 0.
    int32_t at = HaveFont() ? gfxCharsInWidth(text, &gFont, event.x - left - 3) : (event.x - left - 3) / 8;
    cursor = std::clamp(at, 0, length);
    guiBlinkReset();
    event.type = kGuiEventNone;
    return;
  }
  if (event.type != kGuiKey) return;
  bool used = true;
  switch (event.key) {
    case kKeyBackSpace:
      if (cursor > 0) {
        // The count takes in the terminator: with "abc" and the cursor at 2, two bytes move down
        // and leave "ac".
        std::memmove(text + cursor - 1, text + cursor, size_t(length - cursor + 1));
        cursor--;
        length--;
      }
      break;
    case kKeyHome: cursor = 0; break;
    case kKeyLeft: cursor = std::max(cursor - 1, 0); break;
    case kKeyRight: cursor = std::min(cursor + 1, length); break;
    case kKeyEnd: cursor = length; break;
    case kKeyDelete:
      if (cursor < length) {
        std::memmove(text + cursor, text + cursor + 1, size_t(length - cursor));
        length--;
      }
      break;
    default: {
      char ch = char(event.ascii);
      // A key without a character is left unused so that the group can try it as a hot key. A
      // refused character still counts as used, so it cannot set off a neighbour's hot key.
      if (!ch) {
        used = false;
        break;
      }
      if (length < maxLength && Accepts(ch)) {
        std::memmove(text + cursor + 1, text + cursor, size_t(length - cursor + 1));
        text[cursor++] = ch;
        length++;
      }
      break;
    }
  }
  guiBlinkReset();
  Changed();
  if (used) event.type = kGuiEventNone;
}

// The value is set here directly because SetText does not call Changed.
GuiNumberField::GuiNumberField(int32_t l, int32_t t, int32_t w, int32_t h, int32_t v)
    : GuiTextField(l, t, w, h, nullptr), value(v) {
  char s[16];
  std::snprintf(s, sizeof s, "%d", int(v));
  SetText(s);
}

bool GuiNumberField::Accepts(char ch) const {
  if (ch >= '0' && ch <= '9') return true;
  return ch == '-' && cursor == 0 && text[0] != '-';
}

void GuiNumberField::Changed() {
  // Empty text or a lone minus gives 0, and values beyond 32 bits are clamped: 3000000000 becomes
  // 2147483647.
  long long v = std::strtoll(text, nullptr, 10);
  value = int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

GuiScrollBar::GuiScrollBar(int32_t l, int32_t t, int32_t h) : GuiGroup(l, t, 13, h) {
  Add(new GuiPushButton(0, 0, 13, 10, 0));
  Add(new GuiPushButton(0, h - 10, 13, 10, 0));
}

void GuiScrollBar::Paint(int32_t x, int32_t y, bool focused) {
  Fill(x, y, x + width, y + height, 22);
  GuiGroup::Paint(x, y, focused);
  auto arrow = [&](const char* name, int32_t ay) {
    DictEntry* entry = gGuiRes.Lookup(name, "QBM");
    if (!entry) return;
    QBM picture{static_cast<const uint8_t*>(gGuiRes.Load(entry)), int32_t(gGuiRes.Size(entry))};
    gfxBlitQBM(&picture, x + 1, ay);
  };
  arrow("UPARROW", y + 1);
  arrow("DNARROW", y + height - 9);
  RaisedPanel(x, y + knob, x + width, y + knob + 8);
}

void GuiScrollBar::HandleEvent(GuiEvent& event) {
  if (event.type == kGuiMouseDrag && event.y - top > 10 && event.y - top < height - 10) {
    // The knob is 8 high and stays between the two 10 pixel buttons, hence height - 18. The bar
    // must be at least 28 high, as std::clamp needs its lower bound not to exceed the upper.
    knob = std::clamp(knob + event.dy, 10, height - 18);
    event.type = kGuiEventNone;
    return;
  }
  GuiGroup::HandleEvent(event);
}

// ---- Events --------------------------------------------------------------------

void GuiEventReader::Read(GuiEvent* event, int32_t clock, const MouseState& mouse) {
  *event = GuiEvent{};
  event->x = mouse.x;
  event->y = mouse.y;
  event->dx = mouse.dx;
  event->dy = mouse.dy;
  // Each call reports at most one event and a key goes first. The button state is not updated
  // then, so a later call still finds a press or release that lasts.
  if (int code = keyReadTyped()) {
    uint16_t m = 0;
    if (Down(kKeyLShift)) m |= kGuiLShift | kGuiShift;
    if (Down(kKeyRShift)) m |= kGuiRShift | kGuiShift;
    if (Down(kKeyLCtrl)) m |= kGuiLCtrl | kGuiCtrl;
    if (Down(kKeyRCtrl)) m |= kGuiRCtrl | kGuiCtrl;
    if (Down(kKeyLAlt)) m |= kGuiLAlt | kGuiAlt;
    if (Down(kKeyRAlt)) m |= kGuiRAlt | kGuiAlt;
    event->type = kGuiKey;
    event->key = uint8_t(code);
    event->modifiers = m;
    if (!(m & (kGuiCtrl | kGuiAlt)) && code < kNumKeyCodes)
      event->ascii = uint8_t((m & kGuiShift) ? ShiftNames[code] : ASCIINames[code]);
    // Clears the key's state so that code polling it after the dialog closes does not find Escape
    // still down.
    if (code == kKeyEsc) gKeyState[kKeyEsc].store(0);
    return;
  }
  for (int b = 0; b < 3; b++) {
    bool now = (mouse.buttons >> b) & 1;
    bool before = (buttons >> b) & 1;
    event->button = b;
    if (now && !before) {
      buttons |= uint8_t(1 << b);
      event->type = kGuiButtonDown;
      // After a press at 1000, one at 1059 is a double click and one at 1060 is not.
      event->doubleClick = clock < pressTime[b] + kDoubleClickTime;
      pressTime[b] = clock;
      holdTime[b] = 0;
      return;
    }
    if (now && before) {
      if (mouse.dx || mouse.dy) {
        event->type = kGuiMouseDrag;
        return;
      }
      // guiRunModal advances the hold time, not this reader. At 61 a repeat fires and leaves 55,
      // so six more ticks are needed to pass 60 again.
      if (holdTime[b] > kRepeatDelay) {
        holdTime[b] -= kRepeatStep;
        event->type = kGuiButtonRepeat;
        return;
      }
    }
    if (!now && before) {
      buttons &= uint8_t(~(1 << b));
      event->type = kGuiButtonUp;
      return;
    }
  }
  event->button = 0;
}

// ---- The modal loop ------------------------------------------------------------

int32_t guiRunModal(GuiDialog* dialog) {
  auto* root = new GuiGroup(0, 0, xdim, ydim);
  dialog->left = (xdim - dialog->width) / 2;
  dialog->top = (ydim - dialog->height) / 2;
  root->Add(dialog);
  root->MoveFocus(1);

  int32_t size = std::max(xdim * ydim, 1);
  std::vector<uint8_t> copy(size_t(size), 0);
  DictEntry* hMouseCursor = gGuiRes.Lookup("MOUSE1", "QBM");
  dassert(hMouseCursor != NULL);
  DictEntry* hFont = gGuiRes.Lookup("FONT1", "QFN");
  dassert(hFont != NULL);
  gCursor = QBM{static_cast<const uint8_t*>(gGuiRes.Lock(hMouseCursor)), int32_t(gGuiRes.Size(hMouseCursor))};
  gFont = GfxFont{static_cast<const uint8_t*>(gGuiRes.Lock(hFont)), int32_t(gGuiRes.Size(hFont))};
  // Without a usable frame buffer, save and restore do nothing. The copy is packed at xdim bytes a
  // row, while the screen's rows are bytesperrow apart.
  bool haveFrame = framebuffer && bytesperrow >= xdim;
  auto save = [&] {
    for (int32_t y = 0; haveFrame && y < ydim; y++)
      std::memcpy(copy.data() + size_t(y) * size_t(xdim), framebuffer + size_t(y) * size_t(bytesperrow), size_t(xdim));
  };
  auto restore = [&] {
    for (int32_t y = 0; haveFrame && y < ydim; y++)
      std::memcpy(framebuffer + size_t(y) * size_t(bytesperrow), copy.data() + size_t(y) * size_t(xdim), size_t(xdim));
  };
  save();
  mouseSetRange(xdim, ydim);

  GuiEventReader reader;
  // The loop's own clock reading: the logic clock stays the level's.
  int32_t last = gGameClock.load();
  dialog->running = true;
  // When gQuitGame ends the loop, EndModal has not run and dialog->result keeps the value it had.
  while (dialog->running && !gQuitGame) {
    int32_t now = gGameClock.load();
    int32_t elapsed = now - last;
    last = now;
    guiBlinkAdvance(elapsed);
    mouseUpdate(0);
    for (int b = 0; b < 3; b++)
      if ((reader.buttons >> b) & 1) reader.holdTime[b] += elapsed;
    GuiEvent event;
    reader.Read(&event, now, gMouse);
    // When the first move runs off the end it clears the focus and returns false; the second then
    // wraps round to the other end.
    if (event.type == kGuiKey && event.key == kKeyTab)
      root->MoveFocus((event.modifiers & kGuiShift) ? -1 : 1) || root->MoveFocus((event.modifiers & kGuiShift) ? -1 : 1);
    else if (event.type == kGuiKey && (event.key == kKeyEnter || event.key == kKeyPadEnter))
      dialog->EndModal(kGuiAccepted);
    else if (event.type == kGuiKey && event.key == kKeyEsc)
      dialog->EndModal(kGuiCancelled);
    else if (event.type != kGuiEventNone)
      root->HandleEvent(event);
    restore();
    root->Paint(0, 0, true);
    if (gCursor.data) gfxBlitQBM(&gCursor, gMouse.x, gMouse.y);
    scrShowPage();
    // Puts the plain picture back before the idle hook runs, so the dialog is not left in the
    // frame buffer.
    restore();
    if (gGuiIdle) gGuiIdle();
  }
  restore();
  scrShowPage();
  gGuiRes.Unlock(hMouseCursor);
  gGuiRes.Unlock(hFont);
  gCursor = QBM{nullptr, 0};
  gFont = GfxFont{nullptr, 0};
  // The dialog belongs to the caller; left in root, it would be deleted along with it.
  root->Remove(dialog);
  delete root;
  return dialog->result;
}

// The buffer is changed only on acceptance, and then gets the field's text, at most 18 characters,
// cut to size. The dialog lives on the stack, while the field belongs to its client group.
bool guiAskText(const char* title, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return false;
  GuiDialog dialog(0, 0, 168, 40, title);
  auto* field = new GuiTextField(4, 4, 154, 16, buffer);
  dialog.client->Add(field);
  if (guiRunModal(&dialog) != kGuiAccepted) return false;
  std::snprintf(buffer, size_t(size), "%s", field->text);
  return true;
}

// Cancelling returns defaultValue, not the value first shown.
int32_t guiAskNumber(const char* title, int32_t value, int32_t defaultValue) {
  GuiDialog dialog(0, 0, 168, 40, title);
  auto* field = new GuiNumberField(4, 4, 154, 16, value);
  dialog.client->Add(field);
  return guiRunModal(&dialog) == kGuiAccepted ? field->value : defaultValue;
}
