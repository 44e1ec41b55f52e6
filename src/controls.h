// The controls: keyboard, mouse and joystick turned into the per-tick input
// record PlayerInput through the controller layer (src/lib/control.h).
//
// - ctrlKeyFilter is the keyboard interrupt's filter: it hands the
//   translated code to the keyboard module and returns the code unchanged,
//   so the key-down table and the typed-key ring keep the raw code.
// - ctrlSampleInput fills gInput once per input period; only the network
//   layer's input exchange calls it.  What changes the world goes through
//   gInput; view size, map mode, crosshair, auto run and mouse aiming act on
//   this machine at once.
// - Outside a running level, or with menus, message entry or the end screen
//   up, only the quit request and the message key are sampled.
// - The bindings come from the configuration (keydefaults are the fresh
//   file's and the key menu's reset); the options below are read from and
//   written back to it.
#pragma once

#include <cstdint>

#include "src/lib/config_keys.h"

// ---- The input record ------------------------------------------------------

constexpr int32_t kPlayerInputSize = 22;

// One player's input for one tick; the unit of the input FIFO, the network
// packets and demos (stored little-endian, 22 bytes, see PlayerInputWrite).
struct PlayerInput {
  uint32_t flags = 0;   // bit 5 running; bits 0..4 the network encoding's field marks
  int8_t forward = 0;   // -8..8, positive forwards
  int16_t turn = 0;     // -1024..1024, positive to the right
  int8_t strafe = 0;    // -8..8, positive to the left
  uint32_t buttons = 0;
  uint32_t actions = 0;
  uint32_t items = 0;
  int8_t weapon = 0;    // 0 no change, 1..10, 11 proximity bombs, 12 remote bombs
  int8_t look = 0;      // mouse-aim pitch -127..127
};

void PlayerInputWrite(const PlayerInput& input, uint8_t out[kPlayerInputSize]);
void PlayerInputRead(PlayerInput* input, const uint8_t in[kPlayerInputSize]);
bool operator==(const PlayerInput& a, const PlayerInput& b);

constexpr uint32_t kInputRunning = 1u << 5;
// Recorded in a demo: a single-player menu held the world this tick.
constexpr uint32_t kInputWorldHeld = 1u << 6;
constexpr uint32_t kInputWeaponMark = 1u << 3;

constexpr uint32_t kButtonJump = 1u << 0;
constexpr uint32_t kButtonCrouch = 1u << 1;
constexpr uint32_t kButtonFire = 1u << 2;
constexpr uint32_t kButtonAltFire = 1u << 3;
constexpr uint32_t kButtonLookUp = 1u << 4;
constexpr uint32_t kButtonLookDown = 1u << 5;

constexpr uint32_t kActionOpen = 1u << 0;
constexpr uint32_t kActionInvLeft = 1u << 2;
constexpr uint32_t kActionInvRight = 1u << 3;
constexpr uint32_t kActionInvUse = 1u << 4;
constexpr uint32_t kActionPrevWeapon = 1u << 5;
constexpr uint32_t kActionNextWeapon = 1u << 6;
constexpr uint32_t kActionHolster = 1u << 7;
constexpr uint32_t kActionCenterView = 1u << 8;
constexpr uint32_t kActionTurnAround = 1u << 11;
constexpr uint32_t kActionPause = 1u << 12;
constexpr uint32_t kActionQuit = 1u << 13;
constexpr uint32_t kActionRestart = 1u << 14;

constexpr uint32_t kItemBeastVision = 1u << 0;
constexpr uint32_t kItemCrystalBall = 1u << 1;
constexpr uint32_t kItemJumpBoots = 1u << 2;
constexpr uint32_t kItemMedKit = 1u << 3;

// ---- Game functions --------------------------------------------------------

enum GameFunction : int32_t {
  gamefunc_Move_Forward, gamefunc_Move_Backward, gamefunc_Turn_Left, gamefunc_Turn_Right,
  gamefunc_Turn_Around, gamefunc_Strafe, gamefunc_Strafe_Left, gamefunc_Strafe_Right,
  gamefunc_Jump, gamefunc_Crouch, gamefunc_Run, gamefunc_AutoRun, gamefunc_Open,
  gamefunc_Weapon_Fire, gamefunc_Weapon_Special_Fire, gamefunc_Aim_Up, gamefunc_Aim_Down,
  gamefunc_Aim_Center, gamefunc_Look_Up, gamefunc_Look_Down, gamefunc_Tilt_Left, gamefunc_Tilt_Right,
  gamefunc_Weapon_1, gamefunc_Weapon_2, gamefunc_Weapon_3, gamefunc_Weapon_4, gamefunc_Weapon_5,
  gamefunc_Weapon_6, gamefunc_Weapon_7, gamefunc_Weapon_8, gamefunc_Weapon_9, gamefunc_Weapon_10,
  gamefunc_Inventory_Use, gamefunc_Inventory_Left, gamefunc_Inventory_Right, gamefunc_Map_Toggle,
  gamefunc_Map_Follow_Mode, gamefunc_Shrink_Screen, gamefunc_Enlarge_Screen, gamefunc_Send_Message,
  gamefunc_See_Coop_View, gamefunc_See_Chase_View, gamefunc_Mouse_Aiming, gamefunc_Toggle_Crosshair,
  gamefunc_Next_Weapon, gamefunc_Previous_Weapon, gamefunc_Holster_Weapon, gamefunc_Show_Opponents_Weapon,
  gamefunc_BeastVision, gamefunc_CrystalBall, gamefunc_JumpBoots, gamefunc_MedKit,
  gamefunc_ProximityBombs, gamefunc_RemoteBombs,
};
// The names (gamefunctions, the keys of [KeyDefinitions]) and default keys
// (keydefaults) of the functions are setup's and the game's alike.
static_assert(gamefunc_RemoteBombs + 1 == kNumGameFunctions);

// ---- Module state and options ----------------------------------------------

extern PlayerInput gInput;
// Clock units a keyboard turn key has been held (+4 per sample).
extern int32_t gTurnHeld;
// Controller code of each keyboard code: the extended keys' own codes, 0 for
// other codes above 127.
extern uint8_t gKeyTranslate[256];

extern int32_t AutoRun;
extern int32_t MouseAim;
extern int32_t TurnSpeed;            // 92
extern int32_t MouseAiming;          // 0 toggle with the key, else held
extern int32_t MouseAimingFlipped;
extern int32_t AimReticle;
extern int32_t ShowWeapon;
extern int32_t FollowMap;

// Start-up: key translation, filter, controller layer and the 54 functions.
void ctrlInit();
// The keyboard interrupt's filter (interrupt time).
int ctrlKeyFilter(int code, int pressed);
void ctrlSampleInput();
// Forgets every key held or typed.
void ctrlClearKeys();
void ctrlTerm();
// Detection calibrates a stick from its resting centre, so start-up never
// has to ask.
bool ctrlJoystickNeedsCalibration();

// Start state of the module (tests).
void ctrlResetState();
