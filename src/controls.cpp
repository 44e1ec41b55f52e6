/*
 * Turns the controller layer's function states and analog axes into one PlayerInput per sample,
 * and packs that record to and from its 22-byte form. ctrlInit must run first: it fills the
 * translation table, installs the key filter and defines the functions that ctrlSampleInput later
 * asks for. ctrlSampleInput polls the layer, applies the local toggles, then builds buttons,
 * actions and movement in gInput. One-shot functions are cleared as they are read, so the order of
 * the reads decides who gets a press.
 */
#include "src/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "src/automap.h"
#include "src/config.h"
#include "src/dreko.h"
#include "src/lib/control.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/lib/record.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"

PlayerInput gInput;
int32_t gTurnHeld = 0;
uint8_t gKeyTranslate[256];

int32_t AutoRun = 1;
// The toggled state, read by MouseAimingOn while MouseAiming is 0; MouseAiming itself only picks
// between toggle and hold.
int32_t MouseAim = 0;
int32_t TurnSpeed = 92;
int32_t MouseAiming = 0;
int32_t MouseAimingFlipped = 0;
int32_t AimReticle = 0;
int32_t ShowWeapon = 0;
int32_t FollowMap = 1;

namespace {

constexpr int kKeyPause = 197;

// The extended codes the controller layer knows by codes of its own.
constexpr uint8_t kExtendedKeys[][2] = {
    {156, 104}, {157, 102}, {183, 105}, {197, 89}, {198, 89}, {181, 103}, {184, 101}, {199, 97}, {208, 106},
    {200, 90},  {201, 99},  {205, 108}, {209, 100}, {203, 107}, {207, 98}, {210, 94}, {211, 95},
};

class ControlsSave : public SaveHandler {
 public:
  ControlsSave() : SaveHandler(SaveBlock::Controls) {}
  // The controls keep nothing across a saved game.
  void Load() override {}
  void Save() override {}
};
ControlsSave gControlsSave;

// The one list of offsets for both writing and reading, so the two directions cannot disagree. The
// bytes are packed, not the struct's own layout: turn sits at the odd offset 5. A new field needs
// an offset here and a new kPlayerInputSize.
template <class Rec, class Field>
void PlayerInputFields(Rec& in, Field f) {
  f(0, in.flags);
  f(4, in.forward);
  f(5, in.turn);
  f(7, in.strafe);
  f(8, in.buttons);
  f(12, in.actions);
  f(16, in.items);
  f(20, in.weapon);
  f(21, in.look);
}
static_assert(21 + 1 == kPlayerInputSize);

bool On(int32_t f) { return CONTROL_FunctionOn(f); }

// A one-shot function: true once per press, however long it is held.
bool Take(int32_t f) {
  if (!CONTROL_FunctionOn(f)) return false;
  CONTROL_ClearFunction(f);
  return true;
}

// The last state is one bit per function in 32-bit words: gamefunc_Mouse_Aiming is 42, so it is
// bit 10 of word 1.
bool WasOn(int32_t f) { return (CONTROL_FunctionStateLast[f >> 5] >> (f & 31)) & 1; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

void PostToggle(const char* what, int32_t on) {
  char text[40];
  std::snprintf(text, sizeof text, "%s %s", what, on ? "ON" : "OFF");
  viewPostMessage(text);
}

// What acts on this machine only.
void LocalToggles() {
  if (Take(gamefunc_AutoRun)) {
    AutoRun = !AutoRun;
    PostToggle("Auto run", AutoRun);
  }
  if (Take(gamefunc_Map_Toggle)) viewToggleMap(gViewMode);
  if (Take(gamefunc_Map_Follow_Mode)) {
    FollowMap = !FollowMap;
    automapSetFollow(FollowMap);
  }
  bool mapMode = gViewMode == 2 || gViewMode == 4;
  if (gViewMode == 3) {
    if (Take(gamefunc_Shrink_Screen)) viewSetWindowSize(std::min(gViewSize + 1, 2));
    // The smallest size is the full screen; there is nothing past it.
    if (Take(gamefunc_Enlarge_Screen)) viewSetWindowSize(std::max(gViewSize - 1, 0));
  } else if (mapMode) {
    // Not cleared: the zoom repeats while the key is held.
    if (On(gamefunc_Shrink_Screen)) gMapZoom = std::max(gMapZoom - (gMapZoom >> 4), 64);
    // Each sample changes the zoom by a sixteenth: 1024 becomes 1088 here, or 960 when shrinking.
    // At the lower limit of 64 the step is still 4, so the zoom can always grow again.
    if (On(gamefunc_Enlarge_Screen)) gMapZoom = std::min(gMapZoom + (gMapZoom >> 4), 4096);
  }
  if (Take(gamefunc_Toggle_Crosshair)) AimReticle = !AimReticle;
  if (Take(gamefunc_Show_Opponents_Weapon)) ShowWeapon = !ShowWeapon;
}

// True while the mouse moves the view pitch.
bool MouseAimingOn() {
  // Hold mode leaves the function uncleared, since its level is what counts. The view is centred
  // once, on the sample where the key was on last time and is off now.
  if (MouseAiming) {
    bool held = On(gamefunc_Mouse_Aiming);
    if (!held && WasOn(gamefunc_Mouse_Aiming)) gInput.actions |= kActionCenterView;
    return held;
  }
  if (Take(gamefunc_Mouse_Aiming)) {
    MouseAim = !MouseAim;
    if (!gOptions.silentAim) PostToggle("Mouse aiming", MouseAim);
    if (!MouseAim) gInput.actions |= kActionCenterView;
  }
  return MouseAim != 0;
}

}  // namespace

void PlayerInputWrite(const PlayerInput& input, uint8_t out[kPlayerInputSize]) {
  PlayerInputFields(input, FieldWriter{out});
}

void PlayerInputRead(PlayerInput* input, const uint8_t in[kPlayerInputSize]) {
  PlayerInputFields(*input, FieldReader{in});
}

// Compares the packed bytes, so padding inside the struct cannot make equal inputs differ.
bool operator==(const PlayerInput& a, const PlayerInput& b) {
  uint8_t x[kPlayerInputSize], y[kPlayerInputSize];
  PlayerInputWrite(a, x);
  PlayerInputWrite(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

void ctrlInit() {
  for (int i = 0; i < 256; i++) gKeyTranslate[i] = i < 128 ? uint8_t(i) : 0;
  for (const auto& e : kExtendedKeys) gKeyTranslate[e[0]] = e[1];
  // The table is filled before this, because the filter reads it from the first key event on.
  gKeyFilter.store(ctrlKeyFilter);
  KB_ClearKeysDown();
  KB_FlushKeyboardQueue();
  CONTROL_Startup(ControllerType, ctrlTime, kClockRate);
  for (int32_t i = 0; i < kNumGameFunctions; i++) CONTROL_DefineFlag(i, 0);
}

int ctrlKeyFilter(int code, int pressed) {
  KB_KeyEvent(gKeyTranslate[code & 0xFF], pressed != 0);
  return code;
}

void ctrlSampleInput() {
  // Starting from an empty record keeps one sample's presses from reaching the next.
  gInput = PlayerInput();
  ControlInput info{};
  CONTROL_PollInput(&info);

  if (gQuitRequest) gInput.actions |= kActionQuit;
  // Must come before the mode test below: it also switches the mode, so the same sample then
  // returns without any game input. Typed keys are dropped first so that earlier ones do not land
  // in the message.
  if (gGameStarted && gInputMode != kInputMenu && gInputMode != kInputMessage && Take(gamefunc_Send_Message)) {
    keyClearTyped();
    gInputMode = kInputMessage;
  }
  if (!gGameStarted || gInputMode != kInputGame) return;

  LocalToggles();

  if (Take(gamefunc_Next_Weapon)) gInput.actions |= kActionNextWeapon;
  if (Take(gamefunc_Previous_Weapon)) gInput.actions |= kActionPrevWeapon;

  if (On(gamefunc_Jump)) gInput.buttons |= kButtonJump;
  if (On(gamefunc_Crouch)) gInput.buttons |= kButtonCrouch;
  if (On(gamefunc_Weapon_Fire)) gInput.buttons |= kButtonFire;
  if (On(gamefunc_Weapon_Special_Fire)) gInput.buttons |= kButtonAltFire;
  if (Take(gamefunc_Open)) gInput.actions |= kActionOpen;

  bool lookUp = On(gamefunc_Look_Up), lookDown = On(gamefunc_Look_Down);
  // The look keys ask for centring along with the movement, and while one is held the aim keys are
  // ignored.
  if (lookUp || lookDown) {
    gInput.buttons |= (lookUp ? kButtonLookUp : 0) | (lookDown ? kButtonLookDown : 0);
    gInput.actions |= kActionCenterView;
  } else {
    gInput.buttons |= (On(gamefunc_Aim_Up) ? kButtonLookUp : 0) | (On(gamefunc_Aim_Down) ? kButtonLookDown : 0);
  }
  if (Take(gamefunc_Aim_Center)) gInput.actions |= kActionCenterView;

  bool mouseAim = MouseAimingOn();

  if (On(gamefunc_Turn_Around)) gInput.actions |= kActionTurnAround;
  if (Take(gamefunc_Inventory_Left)) gInput.actions |= kActionInvLeft;
  if (Take(gamefunc_Inventory_Right)) gInput.actions |= kActionInvRight;
  if (Take(gamefunc_Inventory_Use)) gInput.actions |= kActionInvUse;
  if (Take(gamefunc_BeastVision)) gInput.items |= kItemBeastVision;
  if (Take(gamefunc_CrystalBall)) gInput.items |= kItemCrystalBall;
  if (Take(gamefunc_JumpBoots)) gInput.items |= kItemJumpBoots;
  if (Take(gamefunc_MedKit)) gInput.items |= kItemMedKit;

  // Every pressed weapon key is consumed and the last one tested wins: 2 and 5 in the same sample
  // give 5, and the bombs below override both.
  for (int32_t n = 1; n <= 10; n++)
    if (Take(gamefunc_Weapon_1 + n - 1)) gInput.weapon = int8_t(n);
  if (Take(gamefunc_ProximityBombs)) gInput.weapon = 11;
  if (Take(gamefunc_RemoteBombs)) gInput.weapon = 12;
  if (Take(gamefunc_Holster_Weapon)) gInput.actions |= kActionHolster;

  int32_t run = (On(gamefunc_Run) || AutoRun) ? 1 : 0;
  if (run) gInput.flags |= kInputRunning;
  // 4 walking, 8 running; 8 is also the limit of the clamps below.
  int32_t step = 4 * (run + 1);

  int32_t forward = 0, turn = 0, strafe = 0;
  if (On(gamefunc_Move_Forward)) forward += step;
  if (On(gamefunc_Move_Backward)) forward -= step;
  bool strafing = On(gamefunc_Strafe);
  bool turnLeft = false, turnRight = false;
  // With the strafe key held, the turn keys strafe and the separate strafe keys are not read.
  // turnLeft and turnRight stay false, which also restarts the turn ramp.
  if (strafing) {
    if (On(gamefunc_Turn_Left)) strafe += step;
    if (On(gamefunc_Turn_Right)) strafe -= step;
  } else {
    if (On(gamefunc_Strafe_Left)) strafe += step;
    if (On(gamefunc_Strafe_Right)) strafe -= step;
    turnLeft = On(gamefunc_Turn_Left);
    turnRight = On(gamefunc_Turn_Right);
  }

  if (turnLeft || turnRight)
    gTurnHeld += 4;
  else
    gTurnHeld = 0;
  // Keyboard turning ramps up: with TurnSpeed 92 the first sample gives 48 and the second is
  // capped at 92. When running, the seventh sample (held 28) doubles it to 184.
  int32_t keyTurn = std::min(12 * gTurnHeld, TurnSpeed);
  if (run && gTurnHeld > 24) keyTurn *= 2;
  if (turnLeft) turn -= keyTurn;
  if (turnRight) turn += keyTurn;

  // The axis is positive to the right and strafe positive to the left, hence the minus. A turning
  // value of 512 gives strafe -2 here, or turn +32 in the other branch.
  if (strafing)
    strafe = Clamp(strafe - (info.turning >> 8), -8, 8);
  else
    turn = Clamp(turn + (info.turning >> 4), -1024, 1024);
  strafe = Clamp(strafe - (info.strafing >> 3), -8, 8);
  if (mouseAim) {
    // Division rounds towards zero, so movements smaller than 128 either way give no pitch; a
    // shift would turn small negative ones into -1.
    int32_t look = Clamp(info.moving / 128, -127, 127);
    gInput.look = int8_t(MouseAimingFlipped ? -look : look);
  } else {
    forward = Clamp(forward - (info.moving >> 8), -8, 8);
  }

  // Pause is read from the key table rather than through a binding, and cleared so that one press
  // acts once.
  if (gKeyState[kKeyPause].load()) {
    gInput.actions |= kActionPause;
    gKeyState[kKeyPause].store(0);
  }

  // With the map not following, movement scrolls the map and the player stands still. Buttons,
  // actions and look still go out in the record.
  if (gViewMode == 4 && !gAutomap.follow) {
    gAutomap.forward = forward;
    gAutomap.turn = turn;
    gAutomap.strafe = strafe;
    forward = turn = strafe = 0;
  }
  gInput.forward = int8_t(forward);
  gInput.turn = int16_t(turn);
  gInput.strafe = int8_t(strafe);
}

// Key state lives in several places: the layer's table and queue, the typed keys and gKeyState.
// Leaving one out would let an old press come back.
void ctrlClearKeys() {
  KB_ClearKeysDown();
  KB_FlushKeyboardQueue();
  keyClearTyped();
  for (auto& k : gKeyState) k.store(0);
}

void ctrlTerm() {
  CONTROL_Shutdown();
  gKeyFilter.store(nullptr);
}

bool ctrlJoystickNeedsCalibration() { return CONTROL_JoystickNeedsCalibration; }

void ctrlResetState() {
  gInput = PlayerInput();
  gTurnHeld = 0;
  AutoRun = 1;
  MouseAim = 0;
  TurnSpeed = 92;
  MouseAiming = 0;
  MouseAimingFlipped = 0;
  AimReticle = 0;
  ShowWeapon = 0;
  FollowMap = 1;
}
