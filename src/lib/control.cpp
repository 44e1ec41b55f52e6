/*
 * Turns keys and the buttons and axes of one chosen device into on/off states of numbered game
 * functions and scaled analog motion. CONTROL_Startup picks the device, CONTROL_DefineFlag then
 * enables functions for the keyboard, and CONTROL_PollInput merges the mapped sources into
 * CONTROL_FunctionState. Menus call CONTROL_GetMenuInput instead, which reads fixed keys and the
 * first two axes and buttons. Both polls share the axis and click state, so either one advances
 * it. Defining flags before startup has no lasting effect, since startup clears their used marks;
 * the key, button and axis maps are separate and are not cleared there.
 */
#include "src/lib/control.h"

#include <cstdio>
#include <cstring>

#include "src/lib/control_internal.h"
#include "src/lib/keyboard.h"
#include "src/lib/util_lib.h"
#include "src/lib/vidmsdos.h"
#include "platform/textscreen.h"

// One bit per function: number >> 5 picks the word and number & 31 the bit, so function 37 is bit
// 5 of word 1. The Last pair holds the state as it stood before the latest CONTROL_PollInput.
uint32_t CONTROL_FunctionState[2];
uint32_t CONTROL_FunctionStateLast[2];
ControlFlag CONTROL_Flags[kMaxGameFunctions];
ControlKeyMap CONTROL_KeyMapping[kMaxGameFunctions];
ControlButtonMap CONTROL_ButtonMapping[kMaxControlButtons];
ControlAxisMap CONTROL_AxisMapping[kMaxControlAxes];
// Fixed point with 16 fraction bits: 0x10000 is a factor of 1 and 0x8000 a half.
int32_t CONTROL_AxisScale[kMaxControlAxes];
ControlAxis CONTROL_Axes[kMaxControlAxes];
ControlAxis CONTROL_LastAxes[kMaxControlAxes];
int32_t CONTROL_ButtonDown[kMaxControlButtons];
int32_t CONTROL_ButtonDoubleClicked[kMaxControlButtons];
int32_t CONTROL_ButtonHeld[kMaxControlButtons];
// 0 is idle, 1 means a first press that a second may follow, and 2 means the second press is being
// held. CONTROL_ButtonClickTime is the tick by which that second press must come.
uint8_t CONTROL_ButtonClickState[kMaxControlButtons];
int32_t CONTROL_ButtonClickTime[kMaxControlButtons];
int32_t CONTROL_NumButtons = kMaxControlButtons;
int32_t CONTROL_NumAxes = 0;
bool CONTROL_Started = false;
bool CONTROL_MouseEnabled = false;
bool CONTROL_JoystickEnabled = false;
bool CONTROL_JoystickNeedsCalibration = false;
bool CONTROL_ExternalEnabled = false;
int32_t CONTROL_TicksPerSecond = 0;
int32_t CONTROL_DoubleClickTime = 1;

namespace {

// Keyboard module codes of the menu keys.
enum : uint8_t {
  kKeyEscape = 1,
  kKeyEnter = 28,
  kKeySpace = 57,
  kKeyPad8 = 72,
  kKeyPad4 = 75,
  kKeyPad6 = 77,
  kKeyPad2 = 80,
  kKeyUp = 90,
  kKeyPadEnter = 104,
  kKeyDown = 106,
  kKeyLeft = 107,
  kKeyRight = 108,
};

ControlTimeFunction gTimeFunction = nullptr;
int32_t gInternalTime = 0;
// Tick before which a held axis gives no menu direction; -1 means no pause is running.
int32_t gMenuNextRepeat = -1;
// Set when a menu button press has been consumed; the button then reads as up until it has really
// been released.
int32_t gMenuLatch[2];

// Without a time function the clock advances 5 with each call, so time then depends on how often
// polls run, not on real time.
int32_t Now() {
  if (gTimeFunction) return gTimeFunction();
  gInternalTime += 5;
  return gInternalTime;
}

// 200 milliseconds in ticks: 24 at 120 ticks per second.
int32_t RepeatDelay() { return CONTROL_TicksPerSecond * 200 / 1000; }

// Codes 0 and 127 name no key, and the table has 128 entries.
bool KeyDown(uint8_t key) { return key != 0 && key != kControlNone && key < kNumKeyCodes && KB_KeyDown[key].load(); }

// Null for an axis with no analog function, whose motion is then left out of the result.
int32_t* AnalogField(ControlInput* info, int32_t analog) {
  switch (analog) {
    case analog_turning:
      return &info->turning;
    case analog_strafing:
      return &info->strafing;
    case analog_lookingupanddown:
      return &info->looking;
    case analog_elevation:
      return &info->vertical;
    case analog_rolling:
      return &info->rolling;
    case analog_moving:
      return &info->moving;
    default:
      return nullptr;
  }
}

// Error may return (report-and-return hosts), so callers stop on false.
bool CheckAxis(const char* who, int32_t axis) {
  if (axis >= 0 && axis < kMaxControlAxes) return true;
  Error("%s : axis %d out of valid range for %d axes.", who, int(axis), int(kMaxControlAxes));
  return false;
}

// CONTROL_CheckRange just reports, and since its Error may return, the range is tested again here
// to keep callers from indexing outside the tables.
bool FunctionOk(int32_t which) {
  CONTROL_CheckRange(which);
  return which >= 0 && which < kMaxGameFunctions;
}

// The limit follows the device: after startup with a mouse, buttons from 3 up are refused. The
// second bound protects the tables should the count exceed their size.
bool ButtonOk(const char* who, int32_t button) {
  if (button >= 0 && button < CONTROL_NumButtons && button < kMaxControlButtons) return true;
  Error("%s : button %d out of valid range for %d buttons.", who, int(button), int(CONTROL_NumButtons));
  return false;
}

void SetFunctionBit(uint32_t* words, int32_t which, bool on) {
  uint32_t bit = 1u << (which & 31);
  if (on)
    words[which >> 5] |= bit;
  else
    words[which >> 5] &= ~bit;
}

// Steps 2 and 3 of a poll: device axes with their digital states and
// scaled values (added into info), then the buttons and their clicks.
void PollAxesAndButtons(ControlInput* info) {
  // The old axes must be saved before they are cleared, as the digital state below depends on the
  // last one. Axes beyond the device's count stay zero.
  std::memcpy(CONTROL_LastAxes, CONTROL_Axes, sizeof CONTROL_Axes);
  std::memset(CONTROL_Axes, 0, sizeof CONTROL_Axes);
  // This must come before info is reset, because it is handed what the caller left there.
  if (CONTROL_ExternalEnabled) control::ExchangeExternal(*info);
  *info = ControlInput{};

  // Starts at zero, so an axis that no reader fills counts as centred.
  int32_t values[kMaxControlAxes] = {};
  if (CONTROL_MouseEnabled)
    control::ReadMouseAxes(values);
  else if (CONTROL_JoystickEnabled)
    control::ReadJoystickAxes(values);
  else if (CONTROL_ExternalEnabled)
    control::ReadExternalAxes(values);

  for (int32_t i = 0; i < CONTROL_NumAxes && i < kMaxControlAxes; i++) {
    int32_t v = values[i];
    int32_t last = CONTROL_LastAxes[i].digital;
    int32_t digital = 0;
    // An axis switches on beyond 512 and stays on until it falls to 128 or less, so a stick
    // trembling near the threshold doesn't flicker. A value of 300 is on after 600 but off when
    // coming from rest; the negative side mirrors this.
    if (v > 512 || (v > 128 && last == 1))
      digital = 1;
    else if (v < -512 || (v < -128 && last == -1))
      digital = -1;
    CONTROL_Axes[i].digital = digital;
    // The product needs 64 bits before the shift. A value of 1000 at scale 0x8000 gives 500.
    int64_t scaled = (int64_t(v) * CONTROL_AxisScale[i]) >> 16;
    if (scaled > 32767) scaled = 32767;
    if (scaled < -32767) scaled = -32767;
    CONTROL_Axes[i].analog = int32_t(scaled);
    // Axes mapped to the same analog function add up; the limit above holds for each axis, not for
    // their sum.
    if (int32_t* field = AnalogField(info, CONTROL_AxisMapping[i].analog)) *field += int32_t(scaled);
  }

  int32_t bits = 0;
  if (CONTROL_MouseEnabled) bits = MOUSE_GetButtons();
  if (CONTROL_JoystickEnabled) bits = control::ReadJoystickButtons();
  if (CONTROL_ExternalEnabled) bits = control::ReadExternalButtons();
  int32_t now = Now();
  // The click states in numbers: at 120 ticks per second the double-click time is 68. A press at
  // tick 1000 sets the limit to 1068, so after a release a press at 1050 is a double click, while
  // one at 1068 counts as a new first press.
  for (int32_t b = 0; b < CONTROL_NumButtons && b < kMaxControlButtons; b++) {
    bool down = (uint32_t(bits) >> b) & 1;
    CONTROL_ButtonDown[b] = down;
    CONTROL_ButtonDoubleClicked[b] = 0;
    if (!down) {
      // Releasing ends a double click, but state 1 is kept, since the second press can only come
      // after a release.
      if (CONTROL_ButtonClickState[b] == 2) CONTROL_ButtonClickState[b] = 0;
      CONTROL_ButtonHeld[b] = 0;
    } else if (!CONTROL_ButtonHeld[b]) {
      CONTROL_ButtonHeld[b] = 1;
      if (CONTROL_ButtonClickState[b] != 0 && now < CONTROL_ButtonClickTime[b]) {
        CONTROL_ButtonDoubleClicked[b] = 1;
        CONTROL_ButtonClickTime[b] = 0;
        CONTROL_ButtonClickState[b] = 2;
      } else {
        CONTROL_ButtonClickTime[b] = now + CONTROL_DoubleClickTime;
        CONTROL_ButtonClickState[b] = 1;
      }
    } else if (CONTROL_ButtonClickState[b] == 2) {
      // The double click stays reported for as long as its second press is held, so a function
      // mapped to it can be held down too.
      CONTROL_ButtonDoubleClicked[b] = 1;
    }
  }
}

}  // namespace

// Unbound from the start, so a program that binds before clearing is safe.
static const bool gMapsCleared = (CONTROL_ClearMaps(), true);

void CONTROL_CheckRange(int32_t which) {
  if (which < 0 || which >= kMaxGameFunctions)
    Error("CONTROL_CheckRange : Index %d out of valid range for %d control flags.", int(which),
          int(kMaxGameFunctions));
}

// Does nothing if already started; CONTROL_Shutdown must run before another device can be chosen.
void CONTROL_Startup(int32_t type, ControlTimeFunction timeFunction, int32_t ticksPerSecond) {
  if (CONTROL_Started) return;
  gTimeFunction = timeFunction;
  CONTROL_TicksPerSecond = ticksPerSecond;
  // A bit over half a second. The minimum of 1 keeps a very low tick rate from making the limit
  // zero.
  CONTROL_DoubleClickTime = ticksPerSecond * 57 / 100;
  if (CONTROL_DoubleClickTime < 1) CONTROL_DoubleClickTime = 1;
  CONTROL_FlightStickHat = CONTROL_FlightStickThrottle = CONTROL_ThrustMasterHat = false;
  CONTROL_MouseEnabled = CONTROL_JoystickEnabled = CONTROL_ExternalEnabled = false;
  CONTROL_JoystickNeedsCalibration = false;
  CONTROL_NumAxes = 0;
  // On this port types 4 to 6 start as the plain joystick: the hat and throttle flags stay off and
  // four axes are read.
  if (CONTROL_JoystickPort == 1 && (type == 4 || type == 5 || type == 6)) type = controltype_keyboardandjoystick;

  struct StickKind {
    int32_t type;
    const char* found;
    const char* missing;
    int32_t axes;
  };
  static constexpr StickKind kSticks[] = {
      {controltype_keyboardandjoystick, "CONTROL_Startup: Joystick Present\n", "CONTROL_Startup: Joystick not Found!\n", 4},
      {controltype_keyboardandgamepad, "CONTROL_Startup: GamePad Present\n", "CONTROL_Startup: GamePad not Found!\n", 2},
      {controltype_keyboardandflightstick, "CONTROL_Startup: FlightStick Present\n",
       "CONTROL_Startup: FlighStick not Found!\n", 4},
      {controltype_keyboardandthrustmaster, "CONTROL_Startup: ThrustMaster Present\n",
       "CONTROL_Startup: ThrustMaster not Found!\n", 4},
  };

  switch (type) {
    case controltype_keyboard:
      std::printf("CONTROL_Startup: Keyboard Mode\n");
      break;
    case controltype_keyboardandmouse:
      // Set before the mouse is looked for, so the count is 3 even when none is found; the buttons
      // then read as up.
      CONTROL_NumButtons = 3;
      if (MOUSE_Init()) {
        std::printf("CONTROL_Startup: Mouse Present\n");
        CONTROL_NumAxes = 2;
        CONTROL_MouseEnabled = true;
      } else {
        std::printf("CONTROL_Startup: Mouse not Found!\n");
        std::printf("CONTROL_Startup: Using Keyboard Mode\n");
      }
      break;
    case controltype_keyboardandexternal:
      CONTROL_NumAxes = kMaxControlAxes;
      CONTROL_ExternalEnabled = control::DetectExternal();
      break;
    // A type in neither the cases nor the table matches no row and leaves just the keyboard
    // working, without a message.
    default:
      for (const StickKind& k : kSticks) {
        if (k.type != type) continue;
        if (control::DetectJoystick()) {
          std::printf("%s", k.found);
          if (type == controltype_keyboardandflightstick) CONTROL_FlightStickHat = CONTROL_FlightStickThrottle = true;
          if (type == controltype_keyboardandthrustmaster) CONTROL_ThrustMasterHat = true;
          CONTROL_NumAxes = k.axes;
          CONTROL_JoystickEnabled = true;
          CONTROL_JoystickNeedsCalibration = true;
          CONTROL_NumButtons = 8;
        } else {
          std::printf("%s", k.missing);
          std::printf("CONTROL_Startup: Using Keyboard Mode\n");
        }
      }
      break;
  }

  CONTROL_FunctionState[0] = CONTROL_FunctionState[1] = 0;
  CONTROL_FunctionStateLast[0] = CONTROL_FunctionStateLast[1] = 0;
  gMenuLatch[0] = gMenuLatch[1] = 0;
  // Keys act only on functions marked used, so CONTROL_DefineFlag has to be called after this. The
  // external bindings come later still, so that clearing can't undo them.
  for (ControlFlag& f : CONTROL_Flags) f.used = 0;
  if (CONTROL_ExternalEnabled) control::ApplyExternalBindings();
  CONTROL_Started = true;
}

// The maps, flags and device switches keep their values; the next startup sets the switches
// afresh.
void CONTROL_Shutdown() {
  if (!CONTROL_Started) return;
  MOUSE_Shutdown();
  CONTROL_Started = false;
}

// Defining a function again also switches off a toggle that was on and ends a pending clear.
void CONTROL_DefineFlag(int32_t which, int32_t toggle) {
  if (!FunctionOk(which)) return;
  ControlFlag& f = CONTROL_Flags[which];
  f.used = 1;
  f.toggle = toggle ? 1 : 0;
  f.active = 0;
  f.buttonheld = 0;
  f.cleared = 0;
}

// Binding alone has no effect until CONTROL_DefineFlag marks the function used. Codes aren't
// checked here; KeyDown treats those outside the key table as up.
void CONTROL_MapKey(int32_t which, uint8_t key1, uint8_t key2) {
  if (!FunctionOk(which)) return;
  CONTROL_KeyMapping[which] = {key1, key2};
}

// For a bad index both outputs keep what they held, so set them beforehand.
void CONTROL_GetKeyMap(int32_t which, uint8_t* key1, uint8_t* key2) {
  if (!FunctionOk(which)) return;
  *key1 = CONTROL_KeyMapping[which].key1;
  *key2 = CONTROL_KeyMapping[which].key2;
}

// A button can carry one function of each sort. The single-click one is on whenever the button is
// down, even during a double click, when both are on.
void CONTROL_MapButton(int32_t whichfunction, int32_t whichbutton, int32_t doubleclicked) {
  if (!FunctionOk(whichfunction) || !ButtonOk("CONTROL_MapButton", whichbutton)) return;
  if (doubleclicked)
    CONTROL_ButtonMapping[whichbutton].doubleclicked = uint8_t(whichfunction);
  else
    CONTROL_ButtonMapping[whichbutton].singleclicked = uint8_t(whichfunction);
}

void CONTROL_MapAnalogAxis(int32_t whichaxis, int32_t whichanalog) {
  if (!CheckAxis("CONTROL_MapAnalogAxis", whichaxis)) return;
  if (whichanalog < 0 || whichanalog >= kMaxAnalogFunctions) {
    Error("CONTROL_MapAnalogAxis : analog function %d out of valid range for %d analog functions.", int(whichanalog),
          int(kMaxAnalogFunctions));
    return;
  }
  CONTROL_AxisMapping[whichaxis].analog = uint8_t(whichanalog);
}

// kControlNone is returned for an unmapped axis and for a bad axis number alike.
int32_t CONTROL_GetAnalogAxisMap(int32_t whichaxis) {
  if (!CheckAxis("CONTROL_GetAnalogAxisMap", whichaxis)) return kControlNone;
  return CONTROL_AxisMapping[whichaxis].analog;
}

// A negative scale reverses the analog motion; the digital directions come from the unscaled value
// and don't change.
void CONTROL_SetAnalogAxisScale(int32_t whichaxis, int32_t axisscale) {
  if (!CheckAxis("CONTROL_SetAnalogAxisScale", whichaxis)) return;
  CONTROL_AxisScale[whichaxis] = axisscale;
}

int32_t CONTROL_GetAnalogAxisScale(int32_t whichaxis) {
  if (!CheckAxis("CONTROL_GetAnalogAxisScale", whichaxis)) return 0;
  return CONTROL_AxisScale[whichaxis];
}

// Directions 0 and 3 name the negative side, 1 and 2 the positive one. With another value the
// mapping stays as it is.
void CONTROL_MapDigitalAxis(int32_t whichaxis, int32_t whichfunction, int32_t direction) {
  if (!CheckAxis("CONTROL_MapDigitalAxis", whichaxis) || !FunctionOk(whichfunction)) return;
  if (direction == 0 || direction == 3)
    CONTROL_AxisMapping[whichaxis].digital2 = uint8_t(whichfunction);
  else if (direction == 1 || direction == 2)
    CONTROL_AxisMapping[whichaxis].digital1 = uint8_t(whichfunction);
}

void CONTROL_GetDigitalAxisMap(int32_t whichaxis, int32_t* digital1, int32_t* digital2) {
  if (!CheckAxis("CONTROL_GetDigitalAxisMap", whichaxis)) return;
  *digital1 = CONTROL_AxisMapping[whichaxis].digital1;
  *digital2 = CONTROL_AxisMapping[whichaxis].digital2;
}

// Unbound is kControlNone and not 0, because 0 is a valid function number. The scales return to a
// factor of 1, and the flags are left alone.
void CONTROL_ClearMaps() {
  for (ControlButtonMap& b : CONTROL_ButtonMapping) b = {kControlNone, kControlNone};
  for (ControlKeyMap& k : CONTROL_KeyMapping) k = {kControlNone, kControlNone};
  for (ControlAxisMap& a : CONTROL_AxisMapping) a = {kControlNone, kControlNone, kControlNone};
  std::memset(CONTROL_Axes, 0, sizeof CONTROL_Axes);
  std::memset(CONTROL_LastAxes, 0, sizeof CONTROL_LastAxes);
  for (int32_t& s : CONTROL_AxisScale) s = 0x10000;
}

// The bit drops at once, and the cleared mark holds it down until a poll finds the function
// inactive, so a held key must be let go first. For a toggle that was on, the next press just ends
// the clear and the one after it switches on again.
void CONTROL_ClearFunction(int32_t whichfunction) {
  if (!FunctionOk(whichfunction)) return;
  SetFunctionBit(CONTROL_FunctionState, whichfunction, false);
  CONTROL_Flags[whichfunction].cleared = 1;
}

// Tells the state as of the last CONTROL_PollInput or CONTROL_ClearFunction; no device is read
// here.
bool CONTROL_FunctionOn(int32_t which) {
  if (!FunctionOk(which)) return false;
  return (CONTROL_FunctionState[which >> 5] >> (which & 31)) & 1;
}

void CONTROL_PollInput(ControlInput* info) {
  // The game polls once per input sample from its main loop, which never
  // waits by itself: pump without sleeping.
  plt::PumpEvents(0);
  PollAxesAndButtons(info);

  // One entry per function, set if at least one button or axis mapped to it is active.
  uint8_t input[kMaxGameFunctions] = {};
  auto collect = [&input](uint8_t function, int32_t on) {
    // The bound also drops kControlNone, so unbound mappings need no test of their own.
    if (function < kMaxGameFunctions) input[function] |= uint8_t(on ? 1 : 0);
  };
  for (int32_t b = 0; b < CONTROL_NumButtons && b < kMaxControlButtons; b++) {
    collect(CONTROL_ButtonMapping[b].singleclicked, CONTROL_ButtonDown[b]);
    collect(CONTROL_ButtonMapping[b].doubleclicked, CONTROL_ButtonDoubleClicked[b]);
  }
  for (int32_t a = 0; a < CONTROL_NumAxes && a < kMaxControlAxes; a++) {
    if (CONTROL_Axes[a].digital > 0) collect(CONTROL_AxisMapping[a].digital1, 1);
    if (CONTROL_Axes[a].digital < 0) collect(CONTROL_AxisMapping[a].digital2, 1);
  }

  CONTROL_FunctionStateLast[0] = CONTROL_FunctionState[0];
  CONTROL_FunctionStateLast[1] = CONTROL_FunctionState[1];
  CONTROL_FunctionState[0] = CONTROL_FunctionState[1] = 0;
  for (int32_t i = 0; i < kMaxGameFunctions; i++) {
    ControlFlag& f = CONTROL_Flags[i];
    // The used mark gates the keys alone; buttons and axes reach a function that was never
    // defined.
    bool key = f.used && (KeyDown(CONTROL_KeyMapping[i].key1) || KeyDown(CONTROL_KeyMapping[i].key2));
    bool value = key || input[i];
    if (!f.toggle) {
      f.active = value;
    } else if (!value) {
      // A toggle flips once per press: buttonheld is set at the flip and stops further ones until
      // the input is released.
      f.buttonheld = 0;
    } else if (!f.buttonheld) {
      f.buttonheld = 1;
      f.active = !f.active;
    }
    // All bits were zeroed above, so a cleared function reads as off here, including in the poll
    // that ends the clear.
    if (f.cleared) {
      if (!f.active) f.cleared = 0;
    } else {
      SetFunctionBit(CONTROL_FunctionState, i, f.active);
    }
  }
}

void CONTROL_GetMenuInput(ControlMenuInput* info) {
  // Analog motion isn't used in menus. CONTROL_FunctionState isn't touched either, so game
  // functions keep the state of the last game poll.
  ControlInput discarded = {};
  PollAxesAndButtons(&discarded);
  int32_t now = Now();
  // A pause ends at most one delay ahead, so a later end means the clock was set back, and waiting
  // for it could block the axes for long. With a delay of 24, tick 10 and an end at 500, the pause
  // is dropped.
  if (now + RepeatDelay() < gMenuNextRepeat) gMenuNextRepeat = -1;

  info->dir = dir_None;
  if (now >= gMenuNextRepeat) {
    if (CONTROL_Axes[1].digital == -1)
      info->dir = dir_Up;
    else if (CONTROL_Axes[1].digital == 1)
      info->dir = dir_Down;
    else if (CONTROL_Axes[0].digital == -1)
      info->dir = dir_Left;
    else if (CONTROL_Axes[0].digital == 1)
      info->dir = dir_Right;
  }
  info->button0 = CONTROL_ButtonDown[0];
  info->button1 = CONTROL_ButtonDown[1];

  // Keys override the axes and ignore the repeat pause, as CONTROL_ConsumeMenuInput marks them up
  // instead. Where several are down, up comes before down, left and right.
  if (KeyDown(kKeyUp) || KeyDown(kKeyPad8))
    info->dir = dir_Up;
  else if (KeyDown(kKeyDown) || KeyDown(kKeyPad2))
    info->dir = dir_Down;
  else if (KeyDown(kKeyLeft) || KeyDown(kKeyPad4))
    info->dir = dir_Left;
  else if (KeyDown(kKeyRight) || KeyDown(kKeyPad6))
    info->dir = dir_Right;
  if (KeyDown(kKeySpace) || KeyDown(kKeyEnter) || KeyDown(kKeyPadEnter)) info->button0 = 1;
  if (KeyDown(kKeyEscape)) info->button1 = 1;

  // Runs last so that it covers keys and device buttons together: a consumed press reads 0 while
  // held, and the first poll that finds it released lets the next press through.
  int32_t* buttons[2] = {&info->button0, &info->button1};
  for (int i = 0; i < 2; i++) {
    if (!gMenuLatch[i]) continue;
    if (*buttons[i])
      *buttons[i] = 0;
    else
      gMenuLatch[i] = 0;
  }
}

// Call this after acting on a menu input, or the same press is reported again by the next poll.
void CONTROL_ConsumeMenuInput(ControlMenuInput* info) {
  static constexpr uint8_t kDirKeys[4][2] = {
      {kKeyUp, kKeyPad8}, {kKeyRight, kKeyPad6}, {kKeyDown, kKeyPad2}, {kKeyLeft, kKeyPad4}};
  if (info->dir == dir_Up || info->dir == dir_Right || info->dir == dir_Down || info->dir == dir_Left) {
    gMenuNextRepeat = Now() + RepeatDelay();
    // Half the direction's value picks the row, so the values must halve to 0, 1, 2, 3 in the
    // order up, right, down, left. The keys count as up until the keyboard module marks them down
    // again.
    for (uint8_t key : kDirKeys[info->dir / 2]) KB_KeyDown[key].store(0);
  }
  if (info->button0) gMenuLatch[0] = 1;
  if (info->button1) gMenuLatch[1] = 1;
}

// Sees input the way menus do: a latched button counts as released, and so does an axis within its
// repeat pause. CONTROL_WaitReleaseAll is the one that looks past both.
void CONTROL_WaitRelease() {
  ControlMenuInput record;
  do {
    record = ControlMenuInput{};
    ServiceEvents();
    CONTROL_GetMenuInput(&record);
  } while (record.dir != dir_None || record.button0 || record.button1);
}

void CONTROL_WaitReleaseAll() {
  static constexpr uint8_t kMenuKeys[] = {kKeyUp,    kKeyPad8,  kKeyDown,  kKeyPad2,     kKeyLeft,  kKeyPad4,
                                          kKeyRight, kKeyPad6,  kKeySpace, kKeyEnter, kKeyPadEnter, kKeyEscape};
  for (;;) {
    ControlMenuInput record = {};
    ServiceEvents();
    // The record is ignored; the call is needed because it refreshes the axes and buttons tested
    // below and lets released buttons drop their latches.
    CONTROL_GetMenuInput(&record);
    bool held = CONTROL_ButtonDown[0] || CONTROL_ButtonDown[1] || CONTROL_Axes[0].digital || CONTROL_Axes[1].digital;
    for (uint8_t key : kMenuKeys) held = held || KeyDown(key);
    if (!held) return;
  }
}

void CONTROL_GetButtonMap(int32_t whichbutton, int32_t* singleclicked, int32_t* doubleclicked) {
  if (!ButtonOk("CONTROL_GetButtonMap", whichbutton)) return;
  *singleclicked = CONTROL_ButtonMapping[whichbutton].singleclicked;
  *doubleclicked = CONTROL_ButtonMapping[whichbutton].doubleclicked;
}

bool CONTROL_FlagUsed(int32_t which) {
  if (!FunctionOk(which)) return false;
  return CONTROL_Flags[which].used != 0;
}

// Key bindings stay stored but do nothing until CONTROL_DefineFlag is called again.
void CONTROL_ClearFlags() {
  for (ControlFlag& f : CONTROL_Flags) f.used = 0;
}

// Codes are printed in hexadecimal, so an unbound key shows as 7f.
void CONTROL_PrintKeyMap() {
  for (long i = 0; i < kMaxGameFunctions; i++)
    std::printf("function %2ld key1=%3x key2=%3x\n", i, unsigned(CONTROL_KeyMapping[i].key1),
                unsigned(CONTROL_KeyMapping[i].key2));
}

void CONTROL_PrintControlFlag(int32_t which) {
  if (!FunctionOk(which)) return;
  const ControlFlag& f = CONTROL_Flags[which];
  std::printf("function %2ld active=%ld used=%ld toggle=%ld buttonheld=%ld cleared=%ld\n", long(which),
              long(f.active), long(f.used), long(f.toggle), long(f.buttonheld), long(f.cleared));
}

void CONTROL_PrintAxes() {
  std::printf("numaxes=%ld\n", long(CONTROL_NumAxes));
  for (long i = 0; i < CONTROL_NumAxes && i < kMaxControlAxes; i++)
    std::printf("axis=%ld analog=%ld digital1=%ld digital2=%ld\n", i, long(CONTROL_AxisMapping[i].analog),
                long(CONTROL_AxisMapping[i].digital1), long(CONTROL_AxisMapping[i].digital2));
}

// Returns the module to its state at program start, forgetting the time function, and lets
// CONTROL_Startup run again. Unlike CONTROL_Shutdown it doesn't shut the mouse down. The maps go
// through CONTROL_ClearMaps, as zeroing them would bind everything to function 0.
void CONTROL_ResetState() {
  std::memset(CONTROL_FunctionState, 0, sizeof CONTROL_FunctionState);
  std::memset(CONTROL_FunctionStateLast, 0, sizeof CONTROL_FunctionStateLast);
  std::memset(CONTROL_Flags, 0, sizeof CONTROL_Flags);
  CONTROL_ClearMaps();
  std::memset(CONTROL_ButtonDown, 0, sizeof CONTROL_ButtonDown);
  std::memset(CONTROL_ButtonDoubleClicked, 0, sizeof CONTROL_ButtonDoubleClicked);
  std::memset(CONTROL_ButtonHeld, 0, sizeof CONTROL_ButtonHeld);
  std::memset(CONTROL_ButtonClickState, 0, sizeof CONTROL_ButtonClickState);
  std::memset(CONTROL_ButtonClickTime, 0, sizeof CONTROL_ButtonClickTime);
  CONTROL_NumButtons = kMaxControlButtons;
  CONTROL_NumAxes = 0;
  CONTROL_Started = false;
  CONTROL_MouseEnabled = CONTROL_JoystickEnabled = CONTROL_ExternalEnabled = false;
  CONTROL_JoystickNeedsCalibration = false;
  CONTROL_TicksPerSecond = 0;
  CONTROL_DoubleClickTime = 1;
  gTimeFunction = nullptr;
  gInternalTime = 0;
  gMenuNextRepeat = -1;
  gMenuLatch[0] = gMenuLatch[1] = 0;
  control::ResetDevices();
}
