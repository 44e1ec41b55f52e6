/*
 * Checks how the control layer turns keys, buttons and axes into game functions, analog fields and
 * menu input. A test writes the key table, an emulated device or gExt, then calls
 * CONTROL_PollInput or CONTROL_GetMenuInput, which picks the input up, and reads the result. For
 * gExt that runs through ExternalInterrupt, which swaps values with the layer in a shared record.
 * Time comes from gNow where TestTime is passed in, so click and repeat intervals are exact to the
 * tick. A change of input counts when a poll sees it, so a release needs a poll of its own.
 */
#include "src/lib/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/external_control.h"
#include "platform/joystick.h"
#include "platform/mouse.h"
#include "src/lib/bytes.h"
#include "src/lib/keyboard.h"
#include "tests/support/child.h"
#include "tests/support/command_line.h"

namespace {

// Counted in ticks, 120 to the second as passed at start-up.
int32_t gNow = 0;
int32_t TestTime() { return gNow; }

// An external controller whose axes and buttons the tests set; its
// interrupt routine counts calls and remembers what the game handed over.
struct FakeExternal {
  uint8_t record[plt::kExternalRecordSize];
  int32_t axes[6] = {};
  uint32_t buttons = 0;
  int calls = 0;
  int32_t handed[6] = {};
  uint16_t command = 0;
};
FakeExternal gExt;

// The same slots carry values in both directions, so what was handed over has to be read before
// the answer is written.
void ExternalInterrupt(uint8_t* r) {
  gExt.calls++;
  gExt.command = GetLE16(r + 102);
  for (int i = 0; i < 6; i++) {
    gExt.handed[i] = GetLE32s(r + 4 + i * 4);
    PutLE32(r + 4 + i * 4, uint32_t(gExt.axes[i]));
  }
  PutLE32(r + 28, gExt.buttons);
}

// Filling the record with 127 leaves its bindings as none, so a test sees just the ones it makes
// itself. The axes, button mask and command are then zeroed, as 127 bytes there would read as real
// input.
void ResetExternal(uint16_t id = 0xDEAD) {
  gExt = FakeExternal{};
  std::memset(gExt.record, 127, sizeof gExt.record);
  PutLE16(gExt.record, id);
  PutLE16(gExt.record + 2, 0x66);
  std::memset(gExt.record + 4, 0, 24 + 4);
  PutLE16(gExt.record + 102, 0);
  plt::ExternalRegister("fake", gExt.record, ExternalInterrupt);
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    CONTROL_ResetState();
    KB_ClearKeysDown();
    plt::ResetJoystick();
    plt::MouseSetPresent(false);
    plt::ResetMouse();
    gNow = 0;
    // Registering alone does not select the controller; that takes the command line set in
    // StartExternal.
    ResetExternal();
    SetCommandLine({"dreko"});
  }
  void TearDown() override {
    CONTROL_Shutdown();
    CONTROL_ResetState();
    KB_ClearKeysDown();
    plt::ResetJoystick();
    plt::ResetMouse();
    plt::ExternalUnregister("fake");
    SetCommandLine({"dreko"});
  }
  // Starts the layer on the fake external controller, with every axis raw.
  void StartExternal() {
    SetCommandLine({"dreko", "-control", "fake"});
    testing::internal::CaptureStdout();
    CONTROL_Startup(controltype_keyboardandexternal, TestTime, 120);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(CONTROL_ExternalEnabled);
  }
  static bool On(int f) { return CONTROL_FunctionOn(f); }
  static ControlInput Poll() {
    ControlInput in = {};
    CONTROL_PollInput(&in);
    return in;
  }
  static void Key(int code, bool down) { KB_KeyDown[code].store(down ? 1 : 0); }
};

TEST_F(Controls, ToggleFlipsOncePerPress) {
  CONTROL_Startup(controltype_keyboard, TestTime, 120);
  // The 1 makes the function a toggle; 0, as used further down, makes it last as long as its key.
  // In CONTROL_MapKey 127 stands for no second key.
  CONTROL_DefineFlag(5, 1);
  CONTROL_MapKey(5, 30, 127);
  struct Step {
    bool key;
    bool on;
  };
  // Steps 1 to 3 hold the key and flip the function once. Letting go leaves it on, the press at
  // step 6 turns it off, and the one at step 9 turns it on again.
  const Step timeline[] = {{false, false}, {true, true}, {true, true}, {true, true}, {false, true},
                           {false, true},  {true, false}, {true, false}, {false, false}, {true, true}};
  for (size_t i = 0; i < std::size(timeline); i++) {
    Key(30, timeline[i].key);
    Poll();
    EXPECT_EQ(On(5), timeline[i].on) << "step " << i;
  }
}

TEST_F(Controls, ClearedFunctionWaitsForRelease) {
  CONTROL_Startup(controltype_keyboard, TestTime, 120);
  CONTROL_DefineFlag(3, 0);
  CONTROL_MapKey(3, 127, 17);
  Key(17, true);
  Poll();
  EXPECT_TRUE(On(3));
  // Turns the function off at once, but the key is still down. Later polls must ignore that key
  // until one of them has seen it up, or the function would come straight back.
  CONTROL_ClearFunction(3);
  EXPECT_FALSE(On(3));
  Poll();
  Poll();
  EXPECT_FALSE(On(3));
  Key(17, false);
  Poll();
  EXPECT_FALSE(On(3));
  Key(17, true);
  Poll();
  EXPECT_TRUE(On(3));
  // The last-state word still holds the poll before this press, so a caller can tell a fresh press
  // from a held key. Word 0 has function 3 at bit 3.
  EXPECT_EQ(CONTROL_FunctionStateLast[0] & (1u << 3), 0u);
}

TEST_F(Controls, KeysOnlyForDefinedFunctionsAndNeverCodeZero) {
  CONTROL_Startup(controltype_keyboard, TestTime, 120);
  for (int f = 0; f < 10; f++) CONTROL_DefineFlag(f, 0);
  CONTROL_MapKey(1, 0, 0);      // what an empty key name gives
  CONTROL_MapKey(2, 127, 127);  // none
  CONTROL_MapKey(40, 20, 127);  // a function never defined
  CONTROL_MapKey(4, 200, 20);   // a code beyond the table counts as none
  // Codes 0 and 127 are held down as well, so a binding that took them for real keys would turn
  // function 1 or 2 on. Key 20 serves both function 40, which is undefined and stays off, and
  // function 4.
  Key(0, true);
  Key(127, true);
  Key(20, true);
  Poll();
  EXPECT_FALSE(On(1));
  EXPECT_FALSE(On(2));
  EXPECT_FALSE(On(40));
  EXPECT_TRUE(On(4));
  Key(0, false);
  Key(127, false);
}

TEST_F(Controls, DoubleClicksOverATimeLine) {
  plt::MouseSetPresent(true);
  testing::internal::CaptureStdout();
  CONTROL_Startup(controltype_keyboardandmouse, TestTime, 120);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CONTROL_Startup: Mouse Present\n");
  EXPECT_EQ(CONTROL_DoubleClickTime, 68);
  CONTROL_MapButton(10, 0, 0);
  CONTROL_MapButton(11, 0, 1);
  CONTROL_MapButton(12, 1, 1);
  struct Step {
    int32_t time;
    int buttons;
    bool single, twice;
  };
  // The interval runs from press to press. The press at 370 comes 60 ticks after the release but
  // 70 after the press at 300, over the limit of 68, so it is single. At 30 and 450 the second
  // press is in time, and the single-click function is on along with the double one for as long as
  // the button is held. A double click uses up both presses: 452 is single although it follows 450
  // by 2 ticks.
  const Step timeline[] = {
      {0, 1, true, false},     {10, 0, false, false},  {30, 1, true, true},     {40, 1, true, true},
      {200, 1, true, true},    {210, 0, false, false}, {220, 1, true, false},   {230, 0, false, false},
      {300, 1, true, false},   {310, 0, false, false}, {370, 1, true, false},   {380, 0, false, false},
      {440, 1, true, false},   {447, 0, false, false}, {450, 1, true, true},    {451, 0, false, false},
      {452, 1, true, false},
  };
  for (const Step& s : timeline) {
    gNow = s.time;
    plt::MouseSetButtons(s.buttons);
    Poll();
    EXPECT_EQ(On(10), s.single) << "time " << s.time;
    EXPECT_EQ(On(11), s.twice) << "time " << s.time;
    EXPECT_FALSE(On(12));
  }
}

TEST_F(Controls, AxisHysteresisScaleAndLimits) {
  StartExternal();
  CONTROL_MapAnalogAxis(0, analog_turning);
  CONTROL_MapAnalogAxis(1, analog_moving);
  // Direction 1 is the positive side of the axis and 0 the negative.
  CONTROL_MapDigitalAxis(0, 20, 1);
  CONTROL_MapDigitalAxis(0, 21, 0);
  struct Step {
    int32_t value;
    int digital;
  };
  // The digital state depends on where the axis came from. It switches on at 513 but not at 300,
  // stays on down to 129 and drops at 128. The negative side works alike: -400 keeps the state
  // after -600, but does not start it from rest.
  const Step timeline[] = {{600, 1}, {400, 1}, {129, 1}, {128, 0}, {300, 0}, {513, 1}, {100, 0},
                           {-600, -1}, {-400, -1}, {-100, 0}, {-400, 0}, {0, 0}};
  for (const Step& s : timeline) {
    gExt.axes[0] = s.value;
    ControlInput in = Poll();
    EXPECT_EQ(CONTROL_Axes[0].digital, s.digital) << s.value;
    EXPECT_EQ(On(20), s.digital == 1) << s.value;
    EXPECT_EQ(On(21), s.digital == -1) << s.value;
    EXPECT_EQ(in.turning, s.value);
  }
  // Scales are fixed point with 16 fraction bits, so 0x20000 is 2 and 0x8000 is one half. Doubling
  // 20000 passes the field's limit and stops at 32767.
  CONTROL_SetAnalogAxisScale(0, 0x20000);
  CONTROL_SetAnalogAxisScale(1, 0x8000);
  EXPECT_EQ(CONTROL_GetAnalogAxisScale(0), 0x20000);
  const std::pair<int32_t, int32_t> scaled[] = {{1000, 2000}, {20000, 32767}, {-20000, -32767}, {-3, -6}};
  for (auto [in, out] : scaled) {
    gExt.axes[0] = in;
    gExt.axes[1] = in;
    ControlInput r = Poll();
    EXPECT_EQ(r.turning, out) << in;
    // The shift rounds down, not towards zero: -3 at one half gives -2.
    EXPECT_EQ(r.moving, (int64_t(in) * 0x8000) >> 16) << in;
  }
  // Two axes feeding one analog function add up; an unmapped axis feeds nothing.
  CONTROL_MapAnalogAxis(1, analog_turning);
  gExt.axes[0] = 100;
  gExt.axes[1] = 100;
  gExt.axes[2] = 999;
  ControlInput r = Poll();
  // Each axis is scaled before the sum: 100 * 2 + 100 / 2.
  EXPECT_EQ(r.turning, 200 + 50);
  EXPECT_EQ(r.moving, 0);
  EXPECT_EQ(r.strafing, 0);
}

TEST_F(Controls, AnalogFunctionsFeedTheirFields) {
  StartExternal();
  // Each axis gets a different function and a value of its own, so a mix-up of two fields shows.
  // Elevation is the one whose field has another name, vertical.
  const int32_t order[] = {analog_strafing, analog_elevation, analog_moving, analog_turning,
                           analog_lookingupanddown, analog_rolling};
  for (int a = 0; a < 6; a++) {
    CONTROL_MapAnalogAxis(a, order[a]);
    gExt.axes[a] = 10 * (a + 1);
  }
  ControlInput r = Poll();
  EXPECT_EQ(r.strafing, 10);
  EXPECT_EQ(r.vertical, 20);
  EXPECT_EQ(r.moving, 30);
  EXPECT_EQ(r.turning, 40);
  EXPECT_EQ(r.looking, 50);
  EXPECT_EQ(r.rolling, 60);
  EXPECT_EQ(CONTROL_GetAnalogAxisMap(3), analog_turning);
}

TEST_F(Controls, UndefinedFunctionsFollowButtonsAndAxes) {
  StartExternal();
  CONTROL_MapButton(30, 4, 0);
  CONTROL_MapDigitalAxis(2, 31, 2);
  CONTROL_MapKey(30, 25, 127);
  // Binding a button, an axis or a key does not define a function; that takes CONTROL_DefineFlag.
  for (int f = 0; f < kMaxGameFunctions; f++) EXPECT_FALSE(CONTROL_FlagUsed(f));
  gExt.buttons = 1u << 4;
  gExt.axes[2] = 900;
  Poll();
  EXPECT_TRUE(On(30));
  EXPECT_TRUE(On(31));
  gExt.buttons = 0;
  gExt.axes[2] = 0;
  // With button and axis at rest the bound key is the remaining input, and it has no effect on an
  // undefined function.
  Key(25, true);
  Poll();
  EXPECT_FALSE(On(30));
  EXPECT_FALSE(On(31));
}

TEST_F(Controls, MapsClearedAndRead) {
  CONTROL_ClearMaps();
  uint8_t k1 = 0, k2 = 0;
  CONTROL_GetKeyMap(7, &k1, &k2);
  EXPECT_EQ(k1, 127);
  EXPECT_EQ(k2, 127);
  // Directions 2 and 3 are the positive and negative side, like 1 and 0. The getter returns the
  // positive side first, hence 9 before 8.
  CONTROL_MapDigitalAxis(1, 8, 3);
  CONTROL_MapDigitalAxis(1, 9, 2);
  CONTROL_MapDigitalAxis(1, 10, 7);  // no such direction
  int32_t d1 = 0, d2 = 0;
  CONTROL_GetDigitalAxisMap(1, &d1, &d2);
  EXPECT_EQ(d1, 9);
  EXPECT_EQ(d2, 8);
  // All 32 buttons can be bound before start-up.
  CONTROL_MapButton(4, 31, 1);
  int32_t s = 0, d = 0;
  CONTROL_GetButtonMap(31, &s, &d);
  EXPECT_EQ(s, 127);
  EXPECT_EQ(d, 4);
}

TEST_F(Controls, RangeErrorsEndTheProgram) {
  struct Case {
    const char* message;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"CONTROL_MapAnalogAxis : analog function 6 out of valid range for 6 analog functions.\n",
       [] { CONTROL_MapAnalogAxis(0, 6); }},
      {"CONTROL_MapAnalogAxis : axis 6 out of valid range for 6 axes.\n", [] { CONTROL_MapAnalogAxis(6, 0); }},
      {"CONTROL_CheckRange : Index 64 out of valid range for 64 control flags.\n", [] { CONTROL_DefineFlag(64, 0); }},
      {"CONTROL_CheckRange : Index -1 out of valid range for 64 control flags.\n", [] { CONTROL_MapKey(-1, 1, 2); }},
      {"CONTROL_MapButton : button 3 out of valid range for 3 buttons.\n",
       [] {
         CONTROL_NumButtons = 3;
         CONTROL_MapButton(1, 3, 0);
       }},
      {"CONTROL_SetAnalogAxisScale : axis -2 out of valid range for 6 axes.\n",
       [] { CONTROL_SetAnalogAxisScale(-2, 1); }},
      {"CONTROL_GetDigitalAxisMap : axis 9 out of valid range for 6 axes.\n",
       [] {
         int32_t a, b;
         CONTROL_GetDigitalAxisMap(9, &a, &b);
       }},
  };
  for (const Case& c : cases) {
    // A failed range check exits the program, so the call runs in a child and the test compares
    // its exit code and its exact output. The button count one case lowers to 3 also stays in the
    // child.
    ChildResult r = RunInChild(c.call);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_EQ(r.out, c.message);
  }
}

TEST_F(Controls, MenuInputKeysRepeatAndLatches) {
  StartExternal();
  ControlMenuInput m = {};
  // Negative on axis 1 is up, and positive on axis 0, used further down, is right.
  gExt.axes[1] = -900;  // stick up
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.dir, dir_Up);
  Key(108, true);  // Right overrides the stick
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.dir, dir_Right);
  // After this consume at time 0 the stick is still held up, but it gives nothing at 10 and
  // repeats at 24.
  CONTROL_ConsumeMenuInput(&m);
  EXPECT_EQ(KB_KeyDown[108].load(), 0);  // a held key gives its direction once
  // The stick repeats only after ticks * 200 / 1000 = 24.
  gNow = 10;
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.dir, dir_None);
  gNow = 24;
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.dir, dir_Up);
  CONTROL_ConsumeMenuInput(&m);
  // A clock that went back does not block.
  gNow = 5;
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.dir, dir_Up);
  gExt.axes[1] = 0;
  gExt.axes[0] = 800;
  // Far past the repeat delay, so the new direction is not held back.
  gNow = 1000;
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.dir, dir_Right);

  // Buttons: a reported press is latched until released.
  gExt.axes[0] = 0;
  gExt.buttons = 1;
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.button0, 1);
  CONTROL_ConsumeMenuInput(&m);
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.button0, 0);
  gExt.buttons = 0;
  // This read with the button up is what frees the latch. Without it the next press would look
  // like the one already consumed.
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.button0, 0);
  gExt.buttons = 1;
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.button0, 1);
  gExt.buttons = 0;
  Key(1, true);
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.button1, 1);
  Key(1, false);
  Key(104, true);
  Key(80, true);
  // The controller is at rest here, so button and direction both come from keys, in a single read.
  CONTROL_GetMenuInput(&m);
  EXPECT_EQ(m.button0, 1);
  EXPECT_EQ(m.dir, dir_Down);
}

TEST_F(Controls, StartupByTypeAndPort) {
  struct Case {
    int type;
    int port;
    bool stick;
    const char* out;
    int axes;
  };
  // The port decides as well as the type: on port 1 the flight stick and ThrustMaster types report
  // a plain joystick. A missing device falls back to the keyboard with no axes, and an unknown
  // type such as 9 prints nothing.
  const Case cases[] = {
      {0, 0, true, "CONTROL_Startup: Keyboard Mode\n", 0},
      {1, 0, true, "CONTROL_Startup: Mouse not Found!\nCONTROL_Startup: Using Keyboard Mode\n", 0},
      {2, 0, true, "CONTROL_Startup: Joystick Present\n", 4},
      {2, 0, false, "CONTROL_Startup: Joystick not Found!\nCONTROL_Startup: Using Keyboard Mode\n", 0},
      {4, 0, true, "CONTROL_Startup: GamePad Present\n", 2},
      {5, 0, true, "CONTROL_Startup: FlightStick Present\n", 4},
      {5, 0, false, "CONTROL_Startup: FlighStick not Found!\nCONTROL_Startup: Using Keyboard Mode\n", 0},
      {5, 1, true, "CONTROL_Startup: Joystick Present\n", 4},
      {6, 0, true, "CONTROL_Startup: ThrustMaster Present\n", 4},
      {6, 1, false, "CONTROL_Startup: Joystick not Found!\nCONTROL_Startup: Using Keyboard Mode\n", 0},
      {9, 0, true, "", 0},
  };
  for (const Case& c : cases) {
    CONTROL_ResetState();
    plt::ResetJoystick();
    // Port and readings have to be in place before start-up, which detects the stick from them.
    CONTROL_JoystickPort = uint8_t(c.port);
    if (c.stick) {
      if (c.port == 0)
        plt::JoySetCounts(300, 280, plt::kJoyAxisAbsent, plt::kJoyAxisAbsent);
      else
        plt::JoySetCounts(plt::kJoyAxisAbsent, plt::kJoyAxisAbsent, 310, 290);
    }
    testing::internal::CaptureStdout();
    CONTROL_Startup(c.type, nullptr, 120);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.type << "/" << c.port;
    EXPECT_EQ(CONTROL_NumAxes, c.axes) << c.type;
    EXPECT_EQ(CONTROL_JoystickEnabled, c.axes > 0) << c.type;
    // The hat belongs to the flight stick type on the first port, and just when a stick answered
    // there.
    EXPECT_EQ(CONTROL_FlightStickHat, c.type == 5 && c.port == 0 && c.stick);
    if (CONTROL_JoystickEnabled) {
      EXPECT_EQ(CONTROL_NumButtons, 8);
    }
    // A second start-up does nothing.
    testing::internal::CaptureStdout();
    // Type 0 would print its keyboard message on a real start-up, so the empty output shows that
    // the call was ignored.
    CONTROL_Startup(0, nullptr, 120);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    CONTROL_Shutdown();
    EXPECT_FALSE(CONTROL_Started);
  }
}

TEST_F(Controls, InternalClockAdvancesByFive) {
  StartExternal();
  // The helper started the layer with TestTime. The reset makes a new start possible, this time
  // without a clock, so the layer has to count for itself.
  CONTROL_ResetState();
  SetCommandLine({"dreko", "-control", "fake"});
  testing::internal::CaptureStdout();
  CONTROL_Startup(controltype_keyboardandexternal, nullptr, 120);
  testing::internal::GetCapturedStdout();
  CONTROL_MapButton(2, 0, 1);
  // Each poll reads the clock once: presses 10 apart are a double click.
  gExt.buttons = 1;
  Poll();
  gExt.buttons = 0;
  Poll();
  gExt.buttons = 1;
  // The first and third poll read the internal clock two steps of 5 apart, well within the 68
  // ticks of a double click.
  Poll();
  EXPECT_TRUE(On(2));
}

}  // namespace
