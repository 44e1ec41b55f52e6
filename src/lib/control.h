// The controller layer: keys, mouse, joysticks or an external controller
// turned into 64 on/off game functions and six analog values, with toggles,
// double clicks and axis scales, plus the menu input the joystick
// calibration uses.  Main program only; it reads KB_KeyDown, which the
// keyboard interrupt writes.
#pragma once

#include <cstdint>

constexpr int32_t kMaxGameFunctions = 64;
constexpr int32_t kMaxControlButtons = 32;
constexpr int32_t kMaxControlAxes = 6;
constexpr int32_t kMaxAnalogFunctions = 6;
constexpr uint8_t kControlNone = 127;

enum ControllerType : int32_t {
  controltype_keyboard = 0,
  controltype_keyboardandmouse = 1,
  controltype_keyboardandjoystick = 2,
  controltype_keyboardandexternal = 3,
  controltype_keyboardandgamepad = 4,
  controltype_keyboardandflightstick = 5,
  controltype_keyboardandthrustmaster = 6,
};

// Analog functions and the ControlInput field each feeds.
enum AnalogFunction : int32_t {
  analog_turning = 0,
  analog_strafing = 1,
  analog_lookingupanddown = 2,
  analog_elevation = 3,
  analog_rolling = 4,
  analog_moving = 5,
};

struct ControlFlag {
  uint8_t active;
  uint8_t used;
  uint8_t toggle;
  uint8_t buttonheld;
  int32_t cleared;
};

struct ControlKeyMap {
  uint8_t key1, key2;
};

struct ControlButtonMap {
  uint8_t singleclicked, doubleclicked;
};

struct ControlAxisMap {
  uint8_t analog;    // analog function, or none
  uint8_t digital1;  // function of the positive digital state
  uint8_t digital2;  // function of the negative digital state
};

struct ControlAxis {
  int32_t analog;
  int32_t digital;  // -1, 0, +1
};

struct ControlInput {
  int32_t strafing;   // analog function 1
  int32_t vertical;   // 3
  int32_t moving;     // 5
  int32_t turning;    // 0
  int32_t looking;    // 2
  int32_t rolling;    // 4
};

enum ControlDirection : uint8_t { dir_Up = 0, dir_Right = 2, dir_Down = 4, dir_Left = 6, dir_None = 8 };

struct ControlMenuInput {
  int32_t button0;
  int32_t button1;
  uint8_t dir;
};

struct JoystickCalibration {
  int32_t minX, minY;
  int32_t deadLowX, deadLowY;
  int32_t deadHighX, deadHighY;
  int32_t maxX, maxY;
  int32_t lowScaleX, lowScaleY;
  int32_t highScaleX, highScaleY;
};

using ControlTimeFunction = int32_t (*)();
using ControlPrompt = void (*)();

// Mapping state.
extern uint32_t CONTROL_FunctionState[2];
extern uint32_t CONTROL_FunctionStateLast[2];
extern ControlFlag CONTROL_Flags[kMaxGameFunctions];
extern ControlKeyMap CONTROL_KeyMapping[kMaxGameFunctions];
extern ControlButtonMap CONTROL_ButtonMapping[kMaxControlButtons];
extern ControlAxisMap CONTROL_AxisMapping[kMaxControlAxes];
extern int32_t CONTROL_AxisScale[kMaxControlAxes];
extern ControlAxis CONTROL_Axes[kMaxControlAxes];
extern ControlAxis CONTROL_LastAxes[kMaxControlAxes];
extern int32_t CONTROL_ButtonDown[kMaxControlButtons];
extern int32_t CONTROL_ButtonDoubleClicked[kMaxControlButtons];
extern int32_t CONTROL_ButtonHeld[kMaxControlButtons];
extern uint8_t CONTROL_ButtonClickState[kMaxControlButtons];
extern int32_t CONTROL_ButtonClickTime[kMaxControlButtons];
extern int32_t CONTROL_NumButtons;
extern int32_t CONTROL_NumAxes;
extern bool CONTROL_Started;
extern bool CONTROL_MouseEnabled;
extern bool CONTROL_JoystickEnabled;
// Set by CONTROL_Startup when it found a stick, cleared by its calibration:
// the settings keep no calibration, so the game calibrates once per start.
extern bool CONTROL_JoystickNeedsCalibration;
extern bool CONTROL_ExternalEnabled;
extern int32_t CONTROL_TicksPerSecond;
extern int32_t CONTROL_DoubleClickTime;

// Device state.
extern int32_t CONTROL_MouseSensitivity;  // configured sensitivity + 4096
extern uint8_t CONTROL_JoystickPort;      // 0 first, 1 second
extern int32_t CONTROL_RudderEnabled;
extern bool CONTROL_FlightStickHat;
extern bool CONTROL_FlightStickThrottle;
extern bool CONTROL_ThrustMasterHat;
extern int32_t CONTROL_JoyX1, CONTROL_JoyY1, CONTROL_JoyX2, CONTROL_JoyY2;
extern int32_t CONTROL_JoyMask;
extern int32_t CONTROL_ThrustMasterHatOffset;
extern JoystickCalibration CONTROL_JoyCalibration[2];
extern uint8_t* CONTROL_ExternalRecord;

// Mapping and polling.
void CONTROL_Startup(int32_t type, ControlTimeFunction timeFunction, int32_t ticksPerSecond);
void CONTROL_Shutdown();
void CONTROL_DefineFlag(int32_t which, int32_t toggle);
void CONTROL_CheckRange(int32_t which);
void CONTROL_MapKey(int32_t which, uint8_t key1, uint8_t key2);
void CONTROL_GetKeyMap(int32_t which, uint8_t* key1, uint8_t* key2);
void CONTROL_MapButton(int32_t whichfunction, int32_t whichbutton, int32_t doubleclicked);
void CONTROL_MapAnalogAxis(int32_t whichaxis, int32_t whichanalog);
int32_t CONTROL_GetAnalogAxisMap(int32_t whichaxis);
void CONTROL_SetAnalogAxisScale(int32_t whichaxis, int32_t axisscale);
int32_t CONTROL_GetAnalogAxisScale(int32_t whichaxis);
void CONTROL_MapDigitalAxis(int32_t whichaxis, int32_t whichfunction, int32_t direction);
void CONTROL_GetDigitalAxisMap(int32_t whichaxis, int32_t* digital1, int32_t* digital2);
void CONTROL_ClearMaps();
void CONTROL_ClearFunction(int32_t whichfunction);
void CONTROL_PollInput(ControlInput* info);
void CONTROL_GetMenuInput(ControlMenuInput* info);
void CONTROL_ConsumeMenuInput(ControlMenuInput* info);
// True while the function is on after the last poll.
bool CONTROL_FunctionOn(int32_t which);

// Members nothing in the programs calls.
void CONTROL_GetButtonMap(int32_t whichbutton, int32_t* singleclicked, int32_t* doubleclicked);
bool CONTROL_FlagUsed(int32_t which);
void CONTROL_ClearFlags();
void CONTROL_PrintKeyMap();
void CONTROL_PrintControlFlag(int32_t which);
void CONTROL_PrintAxes();
// Poll the menu input until nothing is pressed.  WaitRelease stops once the
// menu record reads no direction and no button (buttons already reported and
// latched count as released, and a direction held within its repeat delay
// reads as none); WaitReleaseAll waits for the devices themselves: menu
// buttons, the two menu axes and the menu keys all up, latches cleared.
void CONTROL_WaitRelease();
void CONTROL_WaitReleaseAll();

// Devices and calibration.
void CONTROL_SetMouseSensitivity(int32_t sensitivity);
int32_t CONTROL_GetMouseSensitivity();
void CONTROL_CalibrateJoystick(ControlPrompt centre, ControlPrompt upperLeft, ControlPrompt lowerRight,
                               ControlPrompt throttle, ControlPrompt rudder);
void CONTROL_SetThrustMasterHatOffset(int32_t offset);
int32_t CONTROL_GetThrustMasterHatOffset();
int32_t CONTROL_GetMouseButtons();
int32_t CONTROL_StartMouse();
// Port timing of the axes in CONTROL_JoyMask into CONTROL_JoyX1..Y2.
void CONTROL_ReadJoystickCounts();
// A calibration slot from the extremes and the centre.
void CONTROL_SetupCalibration(int32_t slot, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, int32_t centreX,
                              int32_t centreY);
// One raw count scaled against a slot's X (axis 0) or Y (axis 1) fields.
int32_t CONTROL_ScaleJoystickValue(int32_t value, const JoystickCalibration& cal, int32_t axis);

// Start state of the whole layer (tests).
void CONTROL_ResetState();
