/*
 * Drives the control layer through an emulated mouse, game port and external controller and checks
 * what it reports. Device state is set directly or by ScriptPump, which is hooked into the event
 * pump and puts the next entry of gScript on the port at each pump, so loops that wait inside the
 * layer see buttons and axes change. Layer and devices keep global state, which the fixture resets
 * around each test. Devices have to be set before Start, because detection takes the readings it
 * finds then as the stick's centre.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/external_control.h"
#include "platform/joystick.h"
#include "platform/mouse.h"
#include "platform/ports.h"
#include "platform/textscreen.h"
#include "src/lib/bytes.h"
#include "src/lib/control.h"
#include "src/lib/keyboard.h"
#include "tests/support/command_line.h"

namespace {

// A scripted game port: each pass of the event pump takes the next state.
struct PortState {
  int x1, y1, x2, y2;
  // Bit mask, a set bit for a pressed button; bits 2 and 3 are the second stick's two.
  int buttons;
};
std::deque<PortState> gScript;
// Counts pumps with an empty script too, so a test can tell how many rounds a wait took.
int gPumps = 0;

void ApplyState(const PortState& s) {
  plt::JoySetCounts(s.x1, s.y1, s.x2, s.y2);
  plt::JoySetButtons(s.buttons);
}

constexpr uint8_t kUpKey = 90;  // the keyboard module's code of the Up arrow

// Set: the Up key is let go on the first pump that finds the script done.
bool gReleaseUpWhenDone = false;

// Once the script is empty the port keeps the last state applied. The key is therefore let go one
// pump after the last entry took effect, not together with it.
void ScriptPump() {
  gPumps++;
  if (gScript.empty()) {
    if (gReleaseUpWhenDone) KB_KeyDown[kUpKey].store(0);
    return;
  }
  ApplyState(gScript.front());
  gScript.pop_front();
}

std::vector<std::string> gPrompts;

class ControlDevices : public ::testing::Test {
 protected:
  // The hook is added once and stays for the whole suite, so SetUp has to empty the script and
  // clear the flags it works on.
  static void SetUpTestSuite() { plt::AddPumpHook(ScriptPump); }
  void SetUp() override {
    CONTROL_ResetState();
    KB_ClearKeysDown();
    plt::ResetJoystick();
    plt::MouseSetPresent(false);
    plt::ResetMouse();
    gScript.clear();
    gPrompts.clear();
    gPumps = 0;
    gReleaseUpWhenDone = false;
    SetCommandLine({"dreko"});
  }
  void TearDown() override {
    CONTROL_Shutdown();
    CONTROL_ResetState();
    plt::ResetJoystick();
    plt::ResetMouse();
    plt::MouseSetPresent(false);
    gScript.clear();
    SetCommandLine({"dreko"});
  }
  // Passes no clock, which leaves the layer on its internal one, and 120 ticks a second. The
  // returned text is what start-up printed, including which device it found.
  static std::string Start(int type) {
    testing::internal::CaptureStdout();
    CONTROL_Startup(type, nullptr, 120);
    return testing::internal::GetCapturedStdout();
  }
  // The record is zeroed because its values are input as well: with an external controller they
  // are handed over before the answer replaces them.
  static ControlInput Poll() {
    ControlInput in = {};
    CONTROL_PollInput(&in);
    return in;
  }
};

TEST_F(ControlDevices, MouseAxesFavourTheLargerMotion) {
  plt::MouseSetPresent(true);
  CONTROL_SetMouseSensitivity(32768);
  // The setter stores the value plus 4096 and the getter takes 4096 off again.
  EXPECT_EQ(CONTROL_MouseSensitivity, 36864);
  EXPECT_EQ(CONTROL_GetMouseSensitivity(), 32768);
  Start(controltype_keyboardandmouse);
  CONTROL_MapAnalogAxis(0, analog_turning);
  CONTROL_MapAnalogAxis(1, analog_moving);
  // The larger motion counts in full and the smaller is divided by 3. Turning is 30 * 32 * 36864 /
  // 32768 = 1080; moving is 10 / 3 = 3 times 96, and the sensitivity does not enter into it.
  plt::MouseMove(30, 10);
  ControlInput in = Poll();
  EXPECT_EQ(in.turning, 1080);
  EXPECT_EQ(in.moving, 3 * 96);
  plt::MouseMove(10, -30);
  in = Poll();
  EXPECT_EQ(in.turning, (3 * 32 * 36864) >> 15);
  EXPECT_EQ(in.moving, -2880);
  // Mask 2 is the second button, which MapButton knows as number 1; the last argument 0 asks for a
  // single click.
  plt::MouseSetButtons(2);
  CONTROL_MapButton(7, 1, 0);
  Poll();
  EXPECT_TRUE(CONTROL_FunctionOn(7));
  EXPECT_EQ(CONTROL_GetMouseButtons(), 2);
}

// Any 32-bit sensitivity from the file: the stored value stops at its edge
// instead of wrapping, so the mouse still turns the way it moves.
TEST_F(ControlDevices, MouseSensitivityAtTheEdgesOf32Bits) {
  // With 4096 added on storing, values above INT32_MAX - 4096 share one stored value and read back
  // as INT32_MAX - 4096. The lowest value has room to grow and comes back unchanged.
  const struct {
    int32_t sensitivity, stored, read;
  } kCases[] = {
      {INT32_MAX - 4096, INT32_MAX, INT32_MAX - 4096},
      {INT32_MAX - 4095, INT32_MAX, INT32_MAX - 4096},
      {INT32_MAX, INT32_MAX, INT32_MAX - 4096},
      {INT32_MIN, INT32_MIN + 4096, INT32_MIN},
  };
  plt::MouseSetPresent(true);
  Start(controltype_keyboardandmouse);
  CONTROL_MapAnalogAxis(0, analog_turning);
  for (const auto& c : kCases) {
    CONTROL_SetMouseSensitivity(c.sensitivity);
    EXPECT_EQ(CONTROL_MouseSensitivity, c.stored) << c.sensitivity;
    EXPECT_EQ(CONTROL_GetMouseSensitivity(), c.read) << c.sensitivity;
    // The scaled motion is far beyond the field, so it stops at 32767 with the sign of the stored
    // sensitivity.
    plt::MouseMove(30000, 0);
    EXPECT_EQ(Poll().turning, c.stored > 0 ? 32767 : -32767) << c.sensitivity;
  }
  // Written past the setter, which does not go below INT32_MIN + 4096, to show that the getter's
  // subtraction stops at the lowest value too.
  CONTROL_MouseSensitivity = INT32_MIN;
  EXPECT_EQ(CONTROL_GetMouseSensitivity(), INT32_MIN);
}

TEST_F(ControlDevices, WaitReleaseStopsWhenTheMenuInputReadsNothing) {
  ApplyState({300, 300, 0, 0, 1});
  Start(controltype_keyboardandjoystick);
  // Held for three more polls, then let go.
  gScript = {{300, 300, 0, 0, 1}, {300, 300, 0, 0, 1}, {300, 300, 0, 0, 1}, {300, 300, 0, 0, 0}};
  CONTROL_WaitRelease();
  EXPECT_TRUE(gScript.empty());
  EXPECT_EQ(gPumps, 4);

  // A press already reported is latched: the menu reads it as released at
  // once, while the full wait holds out for the button itself.
  ApplyState({300, 300, 0, 0, 1});
  ControlMenuInput record = {};
  CONTROL_GetMenuInput(&record);
  ASSERT_EQ(record.button0, 1);
  // Consuming is what latches the reported press. The port still shows the button down, as the
  // script is empty and the last state stays.
  CONTROL_ConsumeMenuInput(&record);
  gPumps = 0;
  CONTROL_WaitRelease();
  EXPECT_EQ(gPumps, 1);
  gScript = {{300, 300, 0, 0, 1}, {300, 300, 0, 0, 1}, {300, 300, 0, 0, 0}};
  gPumps = 0;
  CONTROL_WaitReleaseAll();
  EXPECT_EQ(gPumps, 3);
  // The release cleared the latch: the next press is reported.
  ApplyState({300, 300, 0, 0, 1});
  record = {};
  CONTROL_GetMenuInput(&record);
  EXPECT_EQ(record.button0, 1);
}

TEST_F(ControlDevices, WaitReleaseAllWaitsForStickAndKeys) {
  ApplyState({300, 300, 0, 0, 0});
  Start(controltype_keyboardandjoystick);
  // Stick pushed up (well below centre), then centred; Up key held until the
  // stick is centred and one poll more.
  KB_KeyDown[kUpKey].store(1);
  // Applied after Start, since a count of 0 during detection would mean that there is no stick.
  ApplyState({300, 0, 0, 0, 0});
  ControlMenuInput record = {};
  CONTROL_GetMenuInput(&record);
  ASSERT_EQ(record.dir, dir_Up);
  CONTROL_ConsumeMenuInput(&record);  // clears the key; the stick stays
  // Pressed again because the consume just cleared it; the wait must hold out for both stick and
  // key.
  KB_KeyDown[kUpKey].store(1);
  gScript = {{300, 0, 0, 0, 0}, {300, 0, 0, 0, 0}, {300, 300, 0, 0, 0}};
  gReleaseUpWhenDone = true;
  gPumps = 0;
  CONTROL_WaitReleaseAll();
  EXPECT_TRUE(gScript.empty());
  EXPECT_EQ(gPumps, 4);  // the stick centred on the third, the key let go on the fourth
  EXPECT_EQ(KB_KeyDown[kUpKey].load(), 0);
  EXPECT_EQ(CONTROL_Axes[1].digital, 0);
}

TEST_F(ControlDevices, CalibrationArithmetic) {
  // The dead zone is a twelfth of the range to either side of the centre: 400 / 12 = 33 gives 267
  // and 333. The scale spreads 2560 over what is left, 2560 / (267 - 100) = 15 in whole numbers,
  // so full travel gives 167 * 15 = 2505. Counts outside the range are first cut to its ends.
  CONTROL_SetupCalibration(0, 100, 500, 100, 500, 300, 300);
  const JoystickCalibration& c = CONTROL_JoyCalibration[0];
  EXPECT_EQ(c.deadLowX, 267);
  EXPECT_EQ(c.deadHighX, 333);
  EXPECT_EQ(c.lowScaleX, 15);
  EXPECT_EQ(c.highScaleX, 15);
  const std::pair<int, int> values[] = {{267, 0}, {333, 0}, {300, 0}, {100, -2505}, {50, -2505},
                                        {266, -15}, {334, 15}, {500, 2505}, {900, 2505}};
  for (auto [in, out] : values) EXPECT_EQ(CONTROL_ScaleJoystickValue(in, c, 0), out) << in;
  // A range of nothing: half-width 1 and no division by zero.
  CONTROL_SetupCalibration(1, 0, 0, 10, 10, 0, 10);
  EXPECT_EQ(CONTROL_JoyCalibration[1].deadLowX, -1);
  EXPECT_EQ(CONTROL_ScaleJoystickValue(10, CONTROL_JoyCalibration[1], 1), 0);
}

TEST_F(ControlDevices, PortTimingCountsAndMasks) {
  plt::JoySetCounts(120, 340, 17, plt::kJoyAxisAbsent);
  // Bits 0 to 3 choose X1, Y1, X2 and Y2. An axis left out of the mask reads 0, while one that is
  // timed but absent reads 4999.
  CONTROL_JoyMask = 0x07;
  CONTROL_ReadJoystickCounts();
  EXPECT_EQ(CONTROL_JoyX1, 120);
  EXPECT_EQ(CONTROL_JoyY1, 340);
  EXPECT_EQ(CONTROL_JoyX2, 17);
  EXPECT_EQ(CONTROL_JoyY2, 0);  // not timed
  // An axis whose timer never falls runs to the loop's limit.
  CONTROL_JoyMask = 0x08;
  CONTROL_ReadJoystickCounts();
  EXPECT_EQ(CONTROL_JoyY2, 4999);
  // No game port at all.
  plt::ResetJoystick();
  EXPECT_EQ(plt::InPort(0x201), 0xFF);
}

TEST_F(ControlDevices, DetectionSetsTheCalibrationFromTheReading) {
  // The reading becomes the centre of a range from 0 to twice its value: X gets 0 to 600 with a
  // dead zone of 300 +- 50, Y gets 0 to 560 with 280 +- 46.
  plt::JoySetCounts(300, 280, plt::kJoyAxisAbsent, plt::kJoyAxisAbsent);
  EXPECT_EQ(Start(controltype_keyboardandjoystick), "CONTROL_Startup: Joystick Present\n");
  const JoystickCalibration& c = CONTROL_JoyCalibration[0];
  EXPECT_EQ(c.minX, 0);
  EXPECT_EQ(c.maxX, 600);
  EXPECT_EQ(c.deadLowX, 250);
  EXPECT_EQ(c.maxY, 560);
  CONTROL_MapAnalogAxis(0, analog_turning);
  CONTROL_MapAnalogAxis(1, analog_moving);
  plt::JoySetCounts(600, 280, plt::kJoyAxisAbsent, plt::kJoyAxisAbsent);
  ControlInput in = Poll();
  // The scale is 2560 / 250 = 10, so full travel is 2500 and the halved axis gives 1250. The Y
  // axis below is not halved and gives 234 * 10 = 2340.
  EXPECT_EQ(in.turning, (600 - 350) * 10 / 2);  // axis 0 halved
  EXPECT_EQ(in.moving, 0);
  plt::JoySetCounts(600, 560, plt::kJoyAxisAbsent, plt::kJoyAxisAbsent);
  in = Poll();
  EXPECT_EQ(in.moving, (560 - 326) * (2560 / (560 - 326)));
}

TEST_F(ControlDevices, AnswersOutOfRangeMeanNoStick) {
  // One bad axis is enough. The accepted range ends before the timing loop's limit of 4999, as
  // 4991 is already refused.
  const PortState absent[] = {{0, 300, 0, 0, 0}, {300, 4991, 0, 0, 0}, {5000, 300, 0, 0, 0}};
  for (const PortState& s : absent) {
    // A layer that has started ignores a further start-up, so each round has to begin from a
    // reset.
    CONTROL_ResetState();
    ApplyState(s);
    EXPECT_EQ(Start(controltype_keyboardandgamepad),
              "CONTROL_Startup: GamePad not Found!\nCONTROL_Startup: Using Keyboard Mode\n");
    EXPECT_FALSE(CONTROL_JoystickEnabled);
  }
}

TEST_F(ControlDevices, SecondPortUsesItsOwnAxesAndButtons) {
  // On the second port even the ThrustMaster type starts as a plain joystick. Its readings come
  // from X2 and Y2, its calibration goes to entry 1, and its buttons are moved down to 0 and 1.
  CONTROL_JoystickPort = 1;
  plt::JoySetCounts(plt::kJoyAxisAbsent, plt::kJoyAxisAbsent, 200, 220);
  EXPECT_EQ(Start(controltype_keyboardandthrustmaster), "CONTROL_Startup: Joystick Present\n");
  EXPECT_EQ(CONTROL_JoyCalibration[1].maxX, 400);
  plt::JoySetButtons(0x0C);  // buttons 3 and 4 of the port: the second stick's two
  Poll();
  EXPECT_EQ(CONTROL_ButtonDown[0], 1);
  EXPECT_EQ(CONTROL_ButtonDown[1], 1);
  EXPECT_EQ(CONTROL_ButtonDown[2], 0);
}

TEST_F(ControlDevices, Hats) {
  plt::JoySetCounts(300, 300, plt::kJoyAxisAbsent, 300);
  Start(controltype_keyboardandflightstick);
  ASSERT_TRUE(CONTROL_FlightStickHat);
  // Patterns 15, 11, 7 and 3 have both low bits set and stand for the four hat directions,
  // reported as buttons 4 to 7 while 0 to 3 stay up. Other patterns are plain buttons: 5 is bits 0
  // and 2, so buttons 0 and 2 are down.
  const std::pair<int, int> flight[] = {{11, 5}, {3, 7}, {7, 6}, {15, 4}, {1, 0}, {5, 2}};
  for (auto [pressed, button] : flight) {
    plt::JoySetButtons(pressed);
    Poll();
    for (int b = 0; b < 8; b++)
      EXPECT_EQ(CONTROL_ButtonDown[b], b == button || (pressed == 5 && b == 0)) << pressed << " " << b;
  }
  CONTROL_ResetState();
  plt::JoySetButtons(0);
  // This hat is a count on Y2 instead of a button pattern: 250 lies in the band of button 6 and
  // 420 in none. The offset of -400 below moves that same 420 into the band of button 4.
  plt::JoySetCounts(300, 300, plt::kJoyAxisAbsent, 250);
  Start(controltype_keyboardandthrustmaster);
  Poll();
  EXPECT_EQ(CONTROL_ButtonDown[6], 1);
  plt::JoySetCounts(300, 300, plt::kJoyAxisAbsent, 420);
  Poll();
  for (int b = 4; b < 8; b++) EXPECT_EQ(CONTROL_ButtonDown[b], 0);
  CONTROL_SetThrustMasterHatOffset(-400);
  EXPECT_EQ(CONTROL_GetThrustMasterHatOffset(), -400);
  Poll();
  EXPECT_EQ(CONTROL_ButtonDown[4], 1);
}

TEST_F(ControlDevices, CalibrationFromAScriptedStick) {
  // Button held when calibration begins: it must be let go first.
  ApplyState({300, 300, plt::kJoyAxisAbsent, plt::kJoyAxisAbsent, 1});
  Start(controltype_keyboardandjoystick);
  const int A = plt::kJoyAxisAbsent;
  // A position is taken on a press that follows a release. The first entry is still the old press
  // and is passed over; the third gives the centre, the sixth the upper left and the eighth the
  // lower right. The second stick's axes are absent, so no throttle or rudder prompt comes.
  gScript = {{320, 310, A, A, 1}, {320, 310, A, A, 0}, {320, 310, A, A, 1},  // centre
             {320, 310, A, A, 0}, {100, 90, A, A, 0},  {100, 90, A, A, 1},   // upper left
             {100, 90, A, A, 0},  {540, 530, A, A, 1}};                      // lower right
  CONTROL_CalibrateJoystick([] { gPrompts.push_back("centre"); }, [] { gPrompts.push_back("upper left"); },
                            [] { gPrompts.push_back("lower right"); }, [] { gPrompts.push_back("throttle"); },
                            [] { gPrompts.push_back("rudder"); });
  EXPECT_EQ(gPrompts, (std::vector<std::string>{"centre", "upper left", "lower right"}));
  EXPECT_TRUE(gScript.empty());
  const JoystickCalibration& c = CONTROL_JoyCalibration[0];
  EXPECT_EQ(c.minX, 100);
  EXPECT_EQ(c.maxX, 540);
  // The range 540 - 100 is 440, a twelfth of it 36, so the dead zone starts at 284. Y has the same
  // range and ends its dead zone at 346.
  EXPECT_EQ(c.deadLowX, 320 - 440 / 12);
  EXPECT_EQ(c.minY, 90);
  EXPECT_EQ(c.deadHighY, 310 + 440 / 12);
}

TEST_F(ControlDevices, CalibrationWithThrottleAndRudder) {
  CONTROL_RudderEnabled = 1;
  ApplyState({300, 300, 200, 150, 0});
  Start(controltype_keyboardandflightstick);
  gScript = {{300, 300, 200, 150, 1}, {300, 300, 200, 150, 0},   // centre
             {305, 120, 200, 150, 1}, {305, 120, 200, 150, 0},   // upper left: X not moved
             {295, 480, 200, 150, 1}, {295, 480, 200, 150, 0},   // lower right
             {300, 300, 210, 160, 1}, {300, 300, 210, 160, 0},   // throttle
             {300, 300, 230, 160, 1}};                           // rudder
  CONTROL_CalibrateJoystick([] { gPrompts.push_back("c"); }, [] { gPrompts.push_back("ul"); },
                            [] { gPrompts.push_back("lr"); }, [] { gPrompts.push_back("t"); },
                            [] { gPrompts.push_back("r"); });
  EXPECT_EQ(gPrompts, (std::vector<std::string>{"c", "ul", "lr", "t", "r"}));
  const JoystickCalibration& stick = CONTROL_JoyCalibration[0];
  // X moved by 10, less than a quarter of its centre, so its ends fall back to 0 and twice 300. Y
  // moved by 360, so its measured ends count.
  EXPECT_EQ(stick.minX, 0);  // |305 - 295| < 300 / 4
  EXPECT_EQ(stick.maxX, 600);
  EXPECT_EQ(stick.minY, 120);
  const JoystickCalibration& pair = CONTROL_JoyCalibration[1];
  // The two centres come from different prompts: Y2 is taken at the throttle press, X2 at the
  // later rudder press, when it had gone from 210 to 230.
  EXPECT_EQ(pair.maxX, 2 * 230);  // rudder centre from X2
  EXPECT_EQ(pair.maxY, 2 * 160);  // throttle centre from Y2
  CONTROL_MapAnalogAxis(2, analog_rolling);
  CONTROL_MapAnalogAxis(3, analog_elevation);
  plt::JoySetCounts(300, 300, 460, 160);
  ControlInput in = Poll();
  // Rudder at full travel: the dead zone ends at 230 + 460 / 12 = 268 and the scale is 2560 / 192
  // = 13, so 192 * 13 = 2496 is halved to 1248. The throttle rests on its centre and gives 0.
  EXPECT_EQ(in.rolling, CONTROL_ScaleJoystickValue(460, pair, 0) / 2);
  EXPECT_GT(in.rolling, 1000);
  EXPECT_EQ(in.vertical, 0);
}

uint8_t gRecord[plt::kExternalRecordSize];
int gCalls = 0;
int32_t gHanded[6];

// Plays the controller's interrupt routine. The six axis slots carry values both ways, so the
// incoming ones are saved before the answers 1000 to 6000 overwrite them.
void Answer(uint8_t* r) {
  gCalls++;
  EXPECT_EQ(GetLE16(r + 102), 1);
  for (int i = 0; i < 6; i++) {
    gHanded[i] = GetLE32s(r + 4 + i * 4);
    PutLE32(r + 4 + i * 4, uint32_t(1000 * (i + 1)));
  }
  PutLE32(r + 28, (1u << 3) | (1u << 31));
}

// Builds the record start-up reads: id at 0, vector at 2, six axes at 4, button mask at 28, two
// functions per button from 32, one analog function per axis from 96, command at 102 and two
// digital functions per axis from 104. Filling with 127 first leaves unset bindings as none; the
// axes, buttons and command must then be zeroed.
void MakeRecord(uint16_t id) {
  std::memset(gRecord, 127, sizeof gRecord);
  PutLE16(gRecord, id);
  PutLE16(gRecord + 2, 0x66);
  std::memset(gRecord + 4, 0, 28);
  PutLE16(gRecord + 102, 0);
  gRecord[32 + 3 * 2] = 12;      // button 3: single 12
  gRecord[32 + 3 * 2 + 1] = 13;  //           double 13
  gRecord[32 + 31 * 2] = 16;     // button 31: single 16
  gRecord[96 + 2] = analog_moving;
  gRecord[96 + 5] = analog_turning;
  gRecord[104 + 4 * 2] = 14;      // axis 4 negative
  gRecord[104 + 4 * 2 + 1] = 15;  // axis 4 positive
  gCalls = 0;
  plt::ExternalRegister("pad", gRecord, Answer);
}

TEST_F(ControlDevices, ExternalControllerIsNamedNeverAddressed) {
  struct Case {
    std::vector<std::string> args;
    uint16_t id;
    const char* out;
    bool enabled;
  };
  // The word after the option is looked up as a name, so digits are just a name nobody registered.
  // Upper and lower case, and a dash or slash before the option, make no difference. The wrong id
  // is printed in decimal, 0xBEEF being 48879, and the vector in hexadecimal.
  const Case cases[] = {
      {{"dreko"}, 0xDEAD, "CONTROL_Startup: control parameter is not present on the command line\n", false},
      {{"dreko", "-control"}, 0xDEAD, "CONTROL_Startup: control parameter is not present on the command line\n",
       false},
      {{"dreko", "-control", "1234567"}, 0xDEAD,
       "CONTROL_Startup: no external controller is registered as \"1234567\"\n", false},
      {{"dreko", "/CONTROL", "pad"}, 0xBEEF,
       "CONTROL_Startup: External API is incompatible with this version. id=48879\n", false},
      {{"dreko", "-control", "PAD"}, 0xDEAD, "CONTROL_Startup: External controller found on vector 66\n", true},
  };
  for (const Case& c : cases) {
    CONTROL_ResetState();
    MakeRecord(c.id);
    SetCommandLine(c.args);
    EXPECT_EQ(Start(controltype_keyboardandexternal), c.out);
    EXPECT_EQ(CONTROL_ExternalEnabled, c.enabled);
    EXPECT_EQ(CONTROL_NumAxes, 6);
  }
  plt::ExternalUnregister("pad");
}

TEST_F(ControlDevices, ExternalBindingsAndExchange) {
  MakeRecord(0xDEAD);
  SetCommandLine({"dreko", "-control", "pad"});
  Start(controltype_keyboardandexternal);
  ASSERT_TRUE(CONTROL_ExternalEnabled);
  EXPECT_EQ(CONTROL_NumButtons, 32);
  EXPECT_EQ(CONTROL_ButtonMapping[3].singleclicked, 12);
  EXPECT_EQ(CONTROL_ButtonMapping[3].doubleclicked, 13);
  EXPECT_EQ(CONTROL_GetAnalogAxisMap(2), analog_moving);
  int32_t d1 = 0, d2 = 0;
  // The getter gives the positive direction first, the reverse of the order in the record.
  CONTROL_GetDigitalAxisMap(4, &d1, &d2);
  EXPECT_EQ(d1, 15);
  EXPECT_EQ(d2, 14);
  ControlInput in = {};
  // Fields travel through the axis mapped to them: moving goes out in slot 2 and turning in slot
  // 5. The answers replace the fields instead of adding to them, and a field without an axis comes
  // back as 0.
  in.moving = 777;
  in.turning = -5;
  in.strafing = 99;  // fed by no axis: not handed over
  CONTROL_PollInput(&in);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gHanded[2], 777);
  EXPECT_EQ(gHanded[5], -5);
  EXPECT_EQ(gHanded[0], 0);
  EXPECT_EQ(in.moving, 3000);
  EXPECT_EQ(in.turning, 6000);
  EXPECT_EQ(in.strafing, 0);
  EXPECT_TRUE(CONTROL_FunctionOn(12));
  EXPECT_TRUE(CONTROL_FunctionOn(16));
  EXPECT_TRUE(CONTROL_FunctionOn(15));  // axis 4 at 5000
  EXPECT_FALSE(CONTROL_FunctionOn(14));
  plt::ExternalUnregister("pad");
}

}  // namespace
