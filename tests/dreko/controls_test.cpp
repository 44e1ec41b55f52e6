// The controls: key translation, the default bindings turned into input
// records, the local toggles, keyboard turning, mouse scaling and aiming,
// double clicks, and what is sampled outside a level.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mouse.h"
#include "src/automap.h"
#include "src/config.h"
#include "src/controls.h"
#include "src/dreko.h"
#include "src/lib/control.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "tests/dreko/game_world.h"

namespace {

// Raw keyboard codes (E0 keys as 128 + scan code).
enum : int {
  // An E0 key keeps its scan code in the low seven bits, so Up is 128 + 72 = 200. Tests press
  // these raw codes, and ctrlKeyFilter translates them before they reach KB_KeyDown.
  kUp = 200, kDown = 208, kLeft = 203, kRight = 205, kLShift = 42, kLAlt = 56, kLCtrl = 29,
  kComma = 51, kPeriod = 52, kA = 30, kZ = 44, kX = 45, kSpace = 57, kBackspace = 14, kPgUp = 201,
  kHome = 199, k3 = 4, k7 = 8, kLBracket = 26, kRBracket = 27, kEnter = 28, kB = 48, kM = 50, kP = 25,
  kR = 19, kScrollLock = 70, kQuote = 40, kSemicolon = 39, kU = 22, kMinus = 12, kEquals = 13, kTab = 15,
  kF = 33, kCapsLock = 58, kT = 20, kI = 23, kW = 17, kPause = 197,
};

// Fixture that drives the real control layer: Press and Release feed the key filter, the plt mouse
// calls feed the mouse, and Sample returns the record built from both. gtest constructs world_
// before SetUp and destroys it after TearDown, so the world outlives the control layer.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::MouseSetPresent(true);
    plt::ResetMouse();
    ControllerType = controltype_keyboardandmouse;
    ctrlInit();
    // Each function has two default key slots, and both are mapped, so the tests depend on
    // keydefaults rather than on a user's configuration.
    for (int f = 0; f < kNumGameFunctions; f++)
      CONTROL_MapKey(f, KB_StringToScanCode(keydefaults[f][0]), KB_StringToScanCode(keydefaults[f][1]));
    CONTROL_MapAnalogAxis(0, analog_turning);
    CONTROL_MapAnalogAxis(1, analog_moving);
    // The arguments are function, button index and double click. Button 1 therefore carries two
    // functions: walking on a plain press and Open on a double click.
    CONTROL_MapButton(gamefunc_Weapon_Fire, 0, 0);
    CONTROL_MapButton(gamefunc_Move_Forward, 1, 0);
    CONTROL_MapButton(gamefunc_Open, 1, 1);
    // Without a started level a sample drops movement and actions, so almost every expectation
    // here depends on this. AutoRun is cleared so that the unmodified speed is walking.
    gGameStarted = 1;
    AutoRun = 0;
  }
  void TearDown() override {
    ctrlTerm();
    plt::ResetMouse();
    plt::MouseSetPresent(false);
  }

  // A pressed key stays down across any number of samples until Release is called with the same
  // raw code.
  static void Press(int code) { ctrlKeyFilter(code, 1); }
  static void Release(int code) { ctrlKeyFilter(code, 0); }
  // Returns a copy of gInput, so a record kept by a test is not changed by later samples.
  static PlayerInput Sample() {
    ctrlSampleInput();
    return gInput;
  }

  GameWorld world_;
};

TEST(KeyTranslation, ExtendedKeysTakeTheControllerCodes) {
  ctrlInit();
  const struct {
    // Covers three cases: extended keys with a controller code (200 becomes 90), an extended code
    // with no translation (130 becomes 0), and plain codes below 128, which map to themselves.
    int code, translated;
  } kRows[] = {{156, 104}, {197, 89}, {198, 89}, {200, 90}, {211, 95}, {130, 0}, {100, 100}, {1, 1}};
  for (const auto& r : kRows) EXPECT_EQ(gKeyTranslate[r.code], r.translated) << r.code;
  // The filter passes the translated code on and keeps the raw one.
  KB_ClearKeysDown();
  EXPECT_EQ(ctrlKeyFilter(200, 1), 200);
  EXPECT_TRUE(KB_KeyDown[90].load());
  EXPECT_EQ(ctrlKeyFilter(200, 0), 200);
  EXPECT_FALSE(KB_KeyDown[90].load());
  ctrlTerm();
}

// One row per binding: the keys held and the input record they make.
TEST_F(Controls, BindingsFillTheInputRecord) {
  // The expected columns follow the order of the fields below. With Alt held, an arrow strafes
  // instead of turning, left being positive; with 7 and 3 held together, weapon 7 wins.
  const struct {
    std::vector<int> keys;
    int autoRun;
    int forward, turn, strafe;
    uint32_t flags, buttons, actions, items;
    int weapon;
  } kRows[] = {
      {{kUp}, 0, 4, 0, 0, 0, 0, 0, 0, 0},
      {{kUp, kLShift}, 0, 8, 0, 0, kInputRunning, 0, 0, 0, 0},
      {{kUp}, 1, 8, 0, 0, kInputRunning, 0, 0, 0, 0},
      {{kDown}, 0, -4, 0, 0, 0, 0, 0, 0, 0},
      {{kLAlt, kLeft}, 0, 0, 0, 4, 0, 0, 0, 0, 0},
      {{kLAlt, kRight}, 1, 0, 0, -8, kInputRunning, 0, 0, 0, 0},
      {{kComma}, 0, 0, 0, 4, 0, 0, 0, 0, 0},
      {{kPeriod}, 0, 0, 0, -4, 0, 0, 0, 0, 0},
      {{kLCtrl, kA, kZ, kX}, 0, 0, 0, 0, 0, kButtonFire | kButtonJump | kButtonCrouch | kButtonAltFire, 0, 0, 0},
      {{kPgUp}, 0, 0, 0, 0, 0, kButtonLookUp, kActionCenterView, 0, 0},
      {{kHome}, 0, 0, 0, 0, 0, kButtonLookUp, 0, 0, 0},
      {{kSpace, kBackspace}, 0, 0, 0, 0, 0, 0, kActionOpen | kActionTurnAround, 0, 0},
      {{kLBracket, kRBracket, kEnter}, 0, 0, 0, 0, 0, 0, kActionInvLeft | kActionInvRight | kActionInvUse, 0, 0},
      {{kScrollLock, kQuote, kSemicolon}, 0, 0, 0, 0, 0, 0,
       kActionHolster | kActionNextWeapon | kActionPrevWeapon, 0, 0},
      {{kB, kM}, 0, 0, 0, 0, 0, 0, 0, kItemBeastVision | kItemMedKit, 0},
      {{k7, k3}, 0, 0, 0, 0, 0, 0, 0, 0, 7},
      {{kP}, 0, 0, 0, 0, 0, 0, 0, 0, 11},
      {{kR}, 0, 0, 0, 0, 0, 0, 0, 0, 12},
  };
  for (size_t i = 0; i < std::size(kRows); i++) {
    const auto& r = kRows[i];
    AutoRun = r.autoRun;
    for (int k : r.keys) Press(k);
    PlayerInput in = Sample();
    for (int k : r.keys) Release(k);
    // This sample sees all keys up, so that one-shot keys and held state from one row do not leak
    // into the next.
    Sample();
    EXPECT_EQ(in.forward, r.forward) << "row " << i;
    EXPECT_EQ(in.turn, r.turn) << "row " << i;
    EXPECT_EQ(in.strafe, r.strafe) << "row " << i;
    EXPECT_EQ(in.flags, r.flags) << "row " << i;
    EXPECT_EQ(in.buttons, r.buttons) << "row " << i;
    EXPECT_EQ(in.actions, r.actions) << "row " << i;
    EXPECT_EQ(in.items, r.items) << "row " << i;
    EXPECT_EQ(in.weapon, r.weapon) << "row " << i;
  }
}

TEST_F(Controls, OneShotKeysCountOncePerPress) {
  Press(kSpace);
  Press(k3);
  EXPECT_EQ(Sample().actions, kActionOpen);
  // The keys are still down, yet neither the action nor the weapon is reported again: one-shot
  // functions respond to the press, not to the held state.
  PlayerInput held = Sample();
  EXPECT_EQ(held.actions, 0u);
  EXPECT_EQ(held.weapon, 0);
  Release(kSpace);
  Release(k3);
  Sample();
  Press(kSpace);
  EXPECT_EQ(Sample().actions, kActionOpen);
}

// 12 units per 4 held, up to TurnSpeed; running doubles it from the
// seventh sample on.
TEST_F(Controls, KeyboardTurningGrows) {
  // Each sample adds 48: the second would reach 96 but is capped at the TurnSpeed of 92. Running
  // doubles the value after the cap, giving 184.
  const int kWalking[] = {-48, -92, -92, -92, -92, -92, -92, -92};
  const int kRunning[] = {-48, -92, -92, -92, -92, -92, -184, -184};
  for (int run = 0; run < 2; run++) {
    AutoRun = run;
    Press(kLeft);
    for (int i = 0; i < 8; i++) EXPECT_EQ(Sample().turn, (run ? kRunning : kWalking)[i]) << run << " " << i;
    Release(kLeft);
    EXPECT_EQ(Sample().turn, 0);
    EXPECT_EQ(gTurnHeld, 0);
  }
  // With the higher cap the steps show through: 48 in the discarded sample, then 96, then 144 cut
  // to 128. AutoRun is still 1 from the loop, but three samples are too few for doubling.
  TurnSpeed = 128;
  Press(kRight);
  Sample();
  EXPECT_EQ(Sample().turn, 96);
  EXPECT_EQ(Sample().turn, 128);
}

TEST_F(Controls, MouseTurnsAndMovesWithinTheLimits) {
  plt::MouseMove(100, 0);  // 100 x 32 on the turning axis
  // 3200 on the axis becomes 200, a sixteenth. Doubling the axis scale below doubles the turn to
  // 400.
  EXPECT_EQ(Sample().turn, 200);
  CONTROL_SetAnalogAxisScale(0, 0x20000);
  plt::MouseMove(100, 0);
  EXPECT_EQ(Sample().turn, 400);
  // Strafing turns the mouse's turning into strafing, clamped.
  Press(kLAlt);
  plt::MouseMove(100, 0);
  PlayerInput in = Sample();
  EXPECT_EQ(in.turn, 0);
  EXPECT_EQ(in.strafe, -8);
  Release(kLAlt);
  // Moving: forward from the key and the mouse stays within -8..8.
  plt::MouseMove(0, -5);  // moving -480: arithmetic shift, -2
  EXPECT_EQ(Sample().forward, 2);
  Press(kUp);
  // The key's 4 and the mouse's 2 are added before the clamp. The two larger moves below overshoot
  // in each direction and stop at 8 and -8, with Up still held.
  plt::MouseMove(0, -5);
  EXPECT_EQ(Sample().forward, 6);
  plt::MouseMove(0, -100);
  EXPECT_EQ(Sample().forward, 8);
  plt::MouseMove(0, 100);
  EXPECT_EQ(Sample().forward, -8);
}

TEST_F(Controls, MouseAimingToggleMovesThePitch) {
  gOptions.silentAim = 0;
  Press(kU);
  Sample();
  Release(kU);
  EXPECT_EQ(MouseAim, 1);
  EXPECT_STREQ(viewLastMessage(), "Mouse aiming ON");
  // While aiming, vertical mouse movement goes to look and no longer to forward. -2880 / 128 is
  // -22.5, cut towards zero to -22, so flipping the axis gives exactly 22.
  plt::MouseMove(0, -30);  // moving -2880
  PlayerInput in = Sample();
  EXPECT_EQ(in.look, -22);
  EXPECT_EQ(in.forward, 0);
  MouseAimingFlipped = 1;
  plt::MouseMove(0, -30);
  EXPECT_EQ(Sample().look, 22);
  // 200 x 96 / 128 would be 150, so the pitch is clamped to 127, which still fits the record's
  // single signed byte.
  plt::MouseMove(0, -200);
  EXPECT_EQ(Sample().look, 127);
  // Off: the view centres; silentaim keeps the message line quiet.
  gOptions.silentAim = 1;
  int32_t messages = gMessageList.next;
  Press(kU);
  EXPECT_EQ(Sample().actions, kActionCenterView);
  EXPECT_EQ(MouseAim, 0);
  EXPECT_EQ(gMessageList.next, messages) << "nothing posted";
}

TEST_F(Controls, MouseAimingHeldCentresOnRelease) {
  // In this mode aiming lasts only while the key is down, instead of switching on each press.
  MouseAiming = 1;
  Press(kU);
  plt::MouseMove(0, 30);
  EXPECT_EQ(Sample().look, 22);
  EXPECT_EQ(Sample().actions, 0u);
  Release(kU);
  // With the key up the same movement walks again: 2880 / 256 gives 11 backwards, clamped to -8.
  // The centring action is sent in this one sample only.
  plt::MouseMove(0, 30);
  PlayerInput in = Sample();
  EXPECT_EQ(in.actions, kActionCenterView);
  EXPECT_EQ(in.look, 0);
  EXPECT_EQ(in.forward, -8);
  EXPECT_EQ(Sample().actions, 0u);
  EXPECT_EQ(MouseAim, 0);
}

// Button 1: a single click walks, a double click within the layer's
// double-click time opens.
TEST_F(Controls, DoubleClickFunctions) {
  gGameClock.store(100);
  // The argument is a bit mask, so 2 is button 1. Each press and release needs its own sample,
  // because the layer sees button changes only when sampled.
  plt::MouseSetButtons(2);
  PlayerInput in = Sample();
  EXPECT_EQ(in.forward, 4);
  EXPECT_EQ(in.actions, 0u);
  plt::MouseSetButtons(0);
  gGameClock.store(110);
  Sample();
  plt::MouseSetButtons(2);
  gGameClock.store(120);
  EXPECT_EQ(Sample().actions, kActionOpen);
  plt::MouseSetButtons(0);
  Sample();
  // Too slow: two single clicks.
  gGameClock.store(200);
  plt::MouseSetButtons(2);
  Sample();
  plt::MouseSetButtons(0);
  gGameClock.store(300);
  Sample();
  plt::MouseSetButtons(2);
  EXPECT_EQ(Sample().actions, 0u);
  plt::MouseSetButtons(1);
  EXPECT_EQ(Sample().buttons, kButtonFire);
}

TEST_F(Controls, LocalToggles) {
  AutoRun = 1;
  Press(kCapsLock);
  Sample();
  Release(kCapsLock);
  EXPECT_EQ(AutoRun, 0);
  EXPECT_STREQ(viewLastMessage(), "Auto run OFF");

  // The view size grows to 2 at most and shrinks to 0 at least.
  gViewSize = 1;
  for (int i = 0; i < 3; i++) {
    Press(kMinus);
    Sample();
    Release(kMinus);
    Sample();
  }
  EXPECT_EQ(gViewSize, 2);
  for (int i = 0; i < 4; i++) {
    Press(kEquals);
    Sample();
    Release(kEquals);
    Sample();
  }
  EXPECT_EQ(gViewSize, 0);

  // The map: Tab switches, the zoom repeats while the key is held.
  Press(kTab);
  Sample();
  Release(kTab);
  EXPECT_EQ(gViewMode, 4);
  // With the map up the same key zooms instead of resizing the view. Each step is a sixteenth of
  // the current zoom: 1024 loses 64, then 960 loses 60.
  Press(kMinus);
  Sample();
  Sample();
  Release(kMinus);
  EXPECT_EQ(gMapZoom, 1024 - 64 - 60);
  Press(kF);
  Sample();
  Release(kF);
  EXPECT_EQ(FollowMap, 0);
  EXPECT_EQ(gAutomap.follow, 0);
  // Without follow the movement keys scroll the map instead.
  Press(kUp);
  PlayerInput in = Sample();
  Release(kUp);
  // The movement is diverted, not duplicated: the player's record stays at 0 while the automap
  // receives the 4.
  EXPECT_EQ(in.forward, 0);
  EXPECT_EQ(gAutomap.forward, 4);
  Press(kTab);
  Sample();
  Release(kTab);
  EXPECT_EQ(gViewMode, 3);

  Press(kI);
  Press(kW);
  Sample();
  EXPECT_EQ(AimReticle, 1);
  EXPECT_EQ(ShowWeapon, 1);
}

TEST_F(Controls, PauseKeyCountsOnce) {
  // Pause is read from gKeyState by its raw code, not through the filter. Sampling clears the
  // entry, which is why one press counts once.
  gKeyState[kPause].store(1);
  EXPECT_EQ(Sample().actions, kActionPause);
  EXPECT_EQ(gKeyState[kPause].load(), 0);
  EXPECT_EQ(Sample().actions, 0u);
}

// Outside a level or outside the game's input mode only the quit request
// and the message key count.
TEST_F(Controls, OnlyQuitAndMessageOutsideTheGame) {
  Press(kUp);
  Press(kSpace);
  gQuitRequest = 1;
  // The first pass has no level, the second has a level with a menu up. The quit request stays
  // set, so both samples report it while the held keys are ignored.
  for (int mode : {0, 1}) {
    gGameStarted = uint8_t(mode == 0 ? 0 : 1);
    gInputMode = mode == 0 ? kInputGame : kInputMenu;
    PlayerInput in = Sample();
    EXPECT_EQ(in.actions, kActionQuit) << mode;
    EXPECT_EQ(in.forward, 0) << mode;
  }
  gQuitRequest = 0;
  // The message key: only with a level and no menu or message entry up.
  Press(kT);
  Sample();
  EXPECT_EQ(gInputMode, kInputMenu);
  // T is still held from the menu sample, which did not use up the press, so returning to game
  // mode is enough to open message entry.
  gInputMode = kInputGame;
  keyPushTyped(kA);
  Sample();
  EXPECT_EQ(gInputMode, kInputMessage);
  EXPECT_EQ(keyReadTyped(), 0) << "typed keys discarded";
}

TEST(PlayerInputRecord, TwentyTwoBytesLittleEndian) {
  PlayerInput in;
  in.flags = 0x20;
  in.forward = -8;
  in.turn = -1024;
  in.strafe = 7;
  in.buttons = 0x15;
  in.actions = 0x4801;
  in.items = 0x9;
  in.weapon = 12;
  in.look = -127;
  uint8_t bytes[kPlayerInputSize];
  PlayerInputWrite(in, bytes);
  // Fields are packed without padding: 4 + 1 + 2 + 1 + 4 + 4 + 4 + 1 + 1 = 22. Negative values are
  // two's complement, so -8 is F8, -1024 is FC00 stored low byte first, and -127 is 81.
  const uint8_t kExpect[kPlayerInputSize] = {0x20, 0, 0, 0, 0xF8, 0x00, 0xFC, 7,   0x15, 0, 0,
                                             0,    0x01, 0x48, 0, 0, 0x09, 0, 0, 0, 12, 0x81};
  EXPECT_EQ(std::memcmp(bytes, kExpect, sizeof bytes), 0);
  PlayerInput back;
  PlayerInputRead(&back, bytes);
  EXPECT_TRUE(back == in);
}

TEST(GameFunctions, NamesFindTheirFunctions) {
  EXPECT_EQ(FunctionByName("move_forward"), gamefunc_Move_Forward);
  EXPECT_EQ(FunctionByName("RemoteBombs"), gamefunc_RemoteBombs);
  EXPECT_EQ(FunctionByName("Show_Opponents_Weapon"), 47);
  EXPECT_EQ(FunctionByName("Nothing"), -1);
  // Null and unknown names both give -1, so a caller must check the result before using it as an
  // index.
  EXPECT_EQ(FunctionByName(nullptr), -1);
  // Every default key name is one the keyboard module knows.
  for (int f = 0; f < kNumGameFunctions; f++)
    for (const char* key : keydefaults[f]) {
      // An unused slot holds an empty name and has no scan code to check.
      if (!key[0]) continue;
      EXPECT_NE(KB_StringToScanCode(key), 0) << gamefunctions[f] << " " << key;
    }
}

}  // namespace
