// The GUI toolkit: modal dialogs of mouse-and-keyboard widgets drawn with
// the support library's 2-D drawing into the game's frame buffer, the text
// and number prompts built on them, and the GUI archive gGuiRes (its "MNU"
// pages feed the menus; "FONT1" and "MOUSE1" are the dialogs' font and
// pointer).
//
// Contract:
// - guiRunModal returns 1 when the dialog was accepted (Enter, or a button
//   that ends it with 1) and 2 when it was cancelled (Esc), whatever control
//   has the focus.  The picture under the dialog is put back afterwards.
// - Time is the game clock read into the loop's own variable; the logic
//   clock is never touched, so a dialog during a level shifts no event.
//   Each pass of the loop waits through gGuiIdle (the program's idle poll),
//   so the virtual clock moves and tests can script a dialog.
// - A double click is a second press within 60 clock units; a held button
//   repeats after 60 units, then every 6.
// - guiAskText copies at most size - 1 characters back; a number field
//   reads only digits and a leading minus, clamped to int32.
// - Widgets handle an event by setting its type to kGuiEventNone.
#pragma once

#include <cstdint>

#include "src/lib/mouse.h"

enum GuiEventType : uint16_t {
  kGuiEventNone = 0,
  kGuiButtonDown = 1,
  kGuiButtonUp = 2,
  kGuiButtonRepeat = 4,
  kGuiMouseDrag = 8,
  kGuiKey = 256,
};

enum GuiModifier : uint16_t {
  kGuiShift = 1, kGuiCtrl = 2, kGuiAlt = 4, kGuiLShift = 8, kGuiRShift = 16, kGuiLCtrl = 32, kGuiRCtrl = 64,
  kGuiLAlt = 128, kGuiRAlt = 256,
};

struct GuiEvent {
  uint16_t type;
  uint8_t ascii;
  uint8_t key;
  uint16_t modifiers;
  int32_t button;
  int32_t x, y, dx, dy;
  uint8_t doubleClick;
};

enum GuiResult : uint8_t { kGuiAccepted = 1, kGuiCancelled = 2 };

class GuiGroup;

class GuiControl {
 public:
  GuiControl(int32_t left, int32_t top, int32_t width, int32_t height);
  virtual ~GuiControl() = default;
  GuiControl(const GuiControl&) = delete;
  GuiControl& operator=(const GuiControl&) = delete;

  // x, y: the absolute position.
  virtual void Paint(int32_t x, int32_t y, bool focused) = 0;
  virtual void HandleEvent(GuiEvent& event) { (void)event; }
  // Forwarded to the owning group.
  virtual void EndModal(uint8_t result);
  bool Contains(int32_t x, int32_t y) const;

  int32_t left, top, width, height;
  GuiControl* prev = nullptr;
  GuiControl* next = nullptr;
  GuiGroup* owner = nullptr;
  bool canFocus = false;
  bool isGroup = false;
  uint8_t hotKey = 0;  // upper case, after '&' in a caption
};

class GuiSentinel : public GuiControl {
 public:
  GuiSentinel() : GuiControl(0, 0, 0, 0) {}
  void Paint(int32_t, int32_t, bool) override {}
};

// Owns its children: destroying a group destroys them.
class GuiGroup : public GuiControl {
 public:
  GuiGroup(int32_t left, int32_t top, int32_t width, int32_t height);
  ~GuiGroup() override;
  void Paint(int32_t x, int32_t y, bool focused) override;
  void HandleEvent(GuiEvent& event) override;
  void EndModal(uint8_t result) override;
  // The next (1) or previous (-1) control that takes the focus, entering
  // groups; false past the last, so the enclosing group goes on.
  virtual bool MoveFocus(int32_t direction);
  void Add(GuiControl* widget);
  void Remove(GuiControl* widget);
  GuiControl* First() const { return head.next == &head ? nullptr : head.next; }

  bool running = false;
  uint8_t result = 0;
  GuiSentinel head;
  GuiControl* focus = nullptr;
  GuiControl* mouseChild = nullptr;
};

class GuiBevelGroup : public GuiGroup {
 public:
  using GuiGroup::GuiGroup;
  void Paint(int32_t x, int32_t y, bool focused) override;
};

class GuiCaption;

class GuiDialog : public GuiBevelGroup {
 public:
  GuiDialog(int32_t left, int32_t top, int32_t width, int32_t height, const char* title);
  GuiCaption* caption;
  GuiGroup* client;
};

class GuiText : public GuiControl {
 public:
  GuiText(int32_t left, int32_t top, const char* text);
  void Paint(int32_t x, int32_t y, bool focused) override;
  char text[256];
};

class GuiCaption : public GuiControl {
 public:
  GuiCaption(int32_t left, int32_t top, int32_t width, int32_t height, const char* text);
  void Paint(int32_t x, int32_t y, bool focused) override;
  void HandleEvent(GuiEvent& event) override;
  char text[256];
  int32_t length;
};

class GuiPushButton : public GuiControl {
 public:
  GuiPushButton(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t resultCode,
                void (*press)(GuiPushButton*) = nullptr);
  void Paint(int32_t x, int32_t y, bool focused) override;
  void HandleEvent(GuiEvent& event) override;
  bool pressed = false;
  uint8_t resultCode;
  void (*press)(GuiPushButton*);

 protected:
  void Activate();
};

class GuiCommandButton : public GuiPushButton {
 public:
  GuiCommandButton(int32_t left, int32_t top, int32_t width, int32_t height, const char* caption,
                   uint8_t resultCode, void (*press)(GuiPushButton*) = nullptr);
  void Paint(int32_t x, int32_t y, bool focused) override;
  char caption[64];
};

class GuiTextField : public GuiControl {
 public:
  GuiTextField(int32_t left, int32_t top, int32_t width, int32_t height, const char* text);
  void Paint(int32_t x, int32_t y, bool focused) override;
  void HandleEvent(GuiEvent& event) override;
  void SetText(const char* text);
  char text[256] = {};
  int32_t length = 0;
  int32_t cursor = 0;
  int32_t maxLength;

 protected:
  // Whether ch may go in at the cursor.
  virtual bool Accepts(char ch) const;
  virtual void Changed() {}
};

class GuiNumberField : public GuiTextField {
 public:
  GuiNumberField(int32_t left, int32_t top, int32_t width, int32_t height, int32_t value);
  int32_t value;

 protected:
  bool Accepts(char ch) const override;
  void Changed() override;
};

// Two arrow buttons and a knob kept 10 pixels from either end; no dialog of
// the program uses it.
class GuiScrollBar : public GuiGroup {
 public:
  GuiScrollBar(int32_t left, int32_t top, int32_t height);
  void Paint(int32_t x, int32_t y, bool focused) override;
  void HandleEvent(GuiEvent& event) override;
  int32_t knob = 10;
};

// The event reader: the typed-key ring, then the mouse buttons against the
// clock given.
class GuiEventReader {
 public:
  void Read(GuiEvent* event, int32_t clock, const MouseState& mouse);
  uint8_t buttons = 0;
  int32_t pressTime[3] = {-1000, -1000, -1000};
  int32_t holdTime[3] = {};
};

// Each pass of a modal loop waits here (the program's idle poll).
extern void (*gGuiIdle)();

int32_t guiRunModal(GuiDialog* dialog);
// The text of the field replaces the buffer's on result 1.
bool guiAskText(const char* title, char* buffer, int32_t size);
int32_t guiAskNumber(const char* title, int32_t value, int32_t defaultValue);

// The blink of the text fields' caret: 0..99 on the clock, on below 60.
void guiBlinkAdvance(int32_t ticks);
bool guiBlinkOn();
void guiBlinkReset();

// The hot key of a caption: the upper-case character after '&', or 0.
uint8_t guiHotKey(const char* caption);
