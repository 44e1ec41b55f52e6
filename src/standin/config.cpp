// STAND-IN for the game's use of the configuration file (issue 28): reads
// the screen, sound device, controller, player, key binding and mouse keys
// the sound keys and the controls' options; writes the view size, gamma, the controls'
// options and the key bindings back.  Joystick and gamepad
// bindings and the other options come with the real module; see standin.h.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/controls.h"
#include "src/lib/control.h"
#include "src/lib/keyboard.h"
#include "src/lib/scriplib.h"
#include "src/lib/util_lib.h"
#include "src/screen.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/standin/standin.h"
#include "src/view.h"

// Loads the setup script into global variables and control bindings, and later writes part of them
// back. StandinReadSetup opens the script and keeps its handle in gSetupScript, which the helpers
// here read through. WriteSetup needs that handle: it puts the current values into the loaded
// script, saves it and frees it. The option tables pair a script key with the address of its
// variable, so reading and writing go through the same names.
int32_t ScreenMode = 2, ScreenWidth = 320, ScreenHeight = 200;
int32_t ControllerType = 1;
char PlayerName[12] = "DIRED";

namespace {

// Negative means that no script is loaded, which is what WriteSetup tests before it touches
// anything.
int32_t gSetupScript = -1;

// Holds the variable's address rather than its value, so one table serves both to fill the
// variable and to save what it holds later.
struct OptionKey {
  const char* key;
  int32_t* value;
};
// These are read as numbers but written as booleans, so a value of 5 in memory is saved as 1.
const OptionKey kControlOptions[] = {
    {"MouseAim", &MouseAim}, {"AutoRun", &AutoRun}, {"FollowMap", &FollowMap},
    {"AimReticle", &AimReticle}, {"ShowWeapon", &ShowWeapon},
};
// The view's options: flags, then numbers.
const OptionKey kViewFlags[] = {
    {"Interpolation", &Interpolation}, {"ViewHBobbing", &ViewHBobbing}, {"ViewVBobbing", &ViewVBobbing},
    {"OverlayMap", &OverlayMap},       {"RotateMap", &RotateMap},       {"SlopeTilting", &SlopeTilting},
    {"MessageState", &MessageState},
};
// Kept apart from the flags because these are written as plain numbers; through the boolean path a
// MessageTime of 5 would be saved as 1.
const OptionKey kViewNumbers[] = {
    {"Detail", &Detail}, {"MessageCount", &MessageCount}, {"MessageTime", &MessageTime}, {"MessageFont", &MessageFont},
};

// Compares without regard to case. An unknown or empty name gives -1, and the caller then makes no
// mapping for that axis.
int32_t AnalogByName(const char* name) {
  static const struct {
    const char* name;
    int32_t analog;
  } kAnalogs[] = {{"analog_turning", analog_turning},
                  {"analog_strafing", analog_strafing},
                  {"analog_lookingupanddown", analog_lookingupanddown},
                  {"analog_moving", analog_moving}};
  for (const auto& a : kAnalogs)
    if (strcasecmp(name, a.name) == 0) return a.analog;
  return -1;
}

// Reads through gSetupScript, so the script has to be loaded first.
void Number(const char* section, const char* key, int32_t* value) { SCRIPT_GetNumber(gSetupScript, section, key, value); }

// A function named by a text entry, or -1 when it names none.
int32_t FunctionEntry(const char* key) {
  // Zeroed and one byte longer than the longest script string, so it is a terminated string even
  // if the lookup writes nothing.
  char text[kMaxScriptString + 1] = {};
  SCRIPT_GetString(gSetupScript, "Controls", key, text);
  return FunctionByName(text);
}

// Walks the section by index, because the entry names are themselves the function names. Names
// that FunctionByName does not know are skipped, and each known one can carry two keys.
void ReadKeyDefinitions() {
  // The clear comes before any mapping, and the mouse bindings are read after this function, so it
  // cannot undo them.
  CONTROL_ClearMaps();
  int32_t count = SCRIPT_NumberEntries(gSetupScript, "KeyDefinitions");
  for (int32_t i = 0; i < count; i++) {
    const char* entry = SCRIPT_Entry(gSetupScript, "KeyDefinitions", i);
    int32_t function = FunctionByName(entry);
    if (function < 0) continue;
    char key1[kMaxScriptString + 1] = {}, key2[kMaxScriptString + 1] = {};
    SCRIPT_GetDoubleString(gSetupScript, "KeyDefinitions", entry, key1, key2);
    CONTROL_MapKey(function, KB_StringToScanCode(key1), KB_StringToScanCode(key2));
  }
}

// Builds each key name from its indexes: axis 1 with direction 0 looks up "MouseDigitalAxes1_0". A
// button has two entries, plain and clicked, told apart by the last argument of CONTROL_MapButton.
void ReadMouseBindings() {
  char key[40];
  for (int32_t b = 0; b < 3; b++) {
    std::snprintf(key, sizeof key, "MouseButton%d", int(b));
    // The test is for 0 or above because 0 is itself a function number; only a negative result
    // means no function.
    if (int32_t f = FunctionEntry(key); f >= 0) CONTROL_MapButton(f, b, 0);
    std::snprintf(key, sizeof key, "MouseButtonClicked%d", int(b));
    if (int32_t f = FunctionEntry(key); f >= 0) CONTROL_MapButton(f, b, 1);
  }
  for (int32_t a = 0; a < 2; a++) {
    char text[kMaxScriptString + 1] = {};
    std::snprintf(key, sizeof key, "MouseAnalogAxes%d", int(a));
    SCRIPT_GetString(gSetupScript, "Controls", key, text);
    if (int32_t analog = AnalogByName(text); analog >= 0) CONTROL_MapAnalogAxis(a, analog);
    for (int32_t d = 0; d < 2; d++) {
      std::snprintf(key, sizeof key, "MouseDigitalAxes%d_%d", int(a), int(d));
      if (int32_t f = FunctionEntry(key); f >= 0) CONTROL_MapDigitalAxis(a, f, d);
    }
    // Set afresh for each axis, so the scale read for the first cannot carry over to the second.
    int32_t scale = 0x10000;
    std::snprintf(key, sizeof key, "MouseAnalogScale%d", int(a));
    Number("Controls", key, &scale);
    CONTROL_SetAnalogAxisScale(a, scale);
  }
  // Starts from the library's present value and hands the result back, since the sensitivity is
  // held there and not in a variable here.
  int32_t sensitivity = CONTROL_GetMouseSensitivity();
  Number("Controls", "MouseSensitivity", &sensitivity);
  CONTROL_SetMouseSensitivity(sensitivity);
  Number("Controls", "MouseAiming", &MouseAiming);
  Number("Controls", "MouseAimingFlipped", &MouseAimingFlipped);
}

}  // namespace

// Has to run before StandinReadSetup, which loads this name, and WriteSetup saves under it too.
void ChooseSetupFile() { std::snprintf(gOptions.setupFile, sizeof gOptions.setupFile, "%s", "DREKO.CFG"); }

void StandinReadSetup() {
  // Cleared before the file check, so a missing file leaves no earlier bindings behind.
  CONTROL_ClearMaps();
  if (!plt::FileExists(gOptions.setupFile)) {
    Error("ReadSetup: %s does not exist\n           Please run SETUP.EXE\n", gOptions.setupFile);
    return;
  }
  gSetupScript = SCRIPT_Load(gOptions.setupFile);
  Number("Screen Setup", "ScreenMode", &ScreenMode);
  Number("Screen Setup", "ScreenWidth", &ScreenWidth);
  Number("Screen Setup", "ScreenHeight", &ScreenHeight);
  Number("Screen Setup", "Size", &gViewSize);
  Number("Screen Setup", "Gamma", &gGamma);
  // The sound module's settings; 13 is setup's "None".
  for (auto [key, value] : {std::pair{"FXDevice", &FXDevice}, {"MusicDevice", &MusicDevice}, {"FXVolume", &FXVolume},
                            {"MusicVolume", &MusicVolume}, {"NumVoices", &NumVoices}, {"NumChannels", &NumChannels},
                            {"NumBits", &NumBits}, {"MixRate", &MixRate}, {"MidiPort", &MidiPort},
                            {"BlasterAddress", &BlasterConfig.address}, {"BlasterType", &BlasterConfig.type},
                            {"BlasterInterrupt", &BlasterConfig.interrupt}, {"BlasterDma8", &BlasterConfig.dma8},
                            {"BlasterDma16", &BlasterConfig.dma16}, {"BlasterEmu", &BlasterConfig.emu},
                            {"ReverseStereo", &ReverseStereo}})
    Number("Sound Setup", key, value);
  // The file's 13 becomes -1 in memory, and other values pass unchanged. WriteSetup does not write
  // the devices, so the -1 does not reach the file.
  if (FXDevice == 13) FXDevice = -1;
  if (MusicDevice == 13) MusicDevice = -1;
  // Number writes a full int32_t, while Doppler is stored as a uint8_t, so the value goes through
  // a local and keeps only its low byte.
  int32_t doppler = Doppler;
  Number("Options", "Doppler", &doppler);
  Doppler = uint8_t(doppler);
  Number("Controls", "ControllerType", &ControllerType);
  Number("Controls", "TurnSpeed", &TurnSpeed);
  char text[kMaxScriptString + 1] = {};
  // At most 11 characters are copied, which with the terminator fill the 12 bytes. A result of 0
  // or less keeps the name already there.
  if (SCRIPT_GetString(gSetupScript, "Comm Setup", "PlayerName", text) > 0)
    std::snprintf(PlayerName, sizeof PlayerName, "%.11s", text);
  // A path set before this call wins over the one in the file.
  if (UserPath[0] == '\0') {
    // The buffer may still hold the player name, which would otherwise become the path if the
    // lookup wrote nothing.
    text[0] = '\0';
    SCRIPT_GetString(gSetupScript, "Comm Setup", "UserPath", text);
    std::snprintf(UserPath, sizeof UserPath, "%s", text);
  }
  ReadKeyDefinitions();
  // Depends on ControllerType having been read above.
  if (ControllerType == controltype_keyboardandmouse) ReadMouseBindings();
  for (const OptionKey& o : kControlOptions) Number("Options", o.key, o.value);
  for (const OptionKey& o : kViewFlags) Number("Options", o.key, o.value);
  for (const OptionKey& o : kViewNumbers) Number("Options", o.key, o.value);
}

// Works once per load: the handle is freed and reset at the end, so a second call returns at once
// until the setup is read again.
void WriteSetup() {
  if (gSetupScript < 0) return;
  SCRIPT_PutNumber(gSetupScript, "Screen Setup", "Size", gViewSize, false, false);
  SCRIPT_PutNumber(gSetupScript, "Screen Setup", "Gamma", gGamma, false, false);
  if (ControllerType == controltype_keyboardandmouse) {
    SCRIPT_PutNumber(gSetupScript, "Controls", "MouseSensitivity", CONTROL_GetMouseSensitivity(), false, false);
    SCRIPT_PutNumber(gSetupScript, "Controls", "MouseAiming", MouseAiming, false, false);
    SCRIPT_PutNumber(gSetupScript, "Controls", "MouseAimingFlipped", MouseAimingFlipped, false, false);
  }
  SCRIPT_PutNumber(gSetupScript, "Controls", "TurnSpeed", TurnSpeed, false, false);
  for (const OptionKey& o : kControlOptions)
    SCRIPT_PutBoolean(gSetupScript, "Options", o.key, *o.value ? 1 : 0);
  for (const OptionKey& o : kViewFlags) SCRIPT_PutBoolean(gSetupScript, "Options", o.key, *o.value ? 1 : 0);
  for (const OptionKey& o : kViewNumbers) SCRIPT_PutNumber(gSetupScript, "Options", o.key, *o.value, false, false);
  // Goes through all functions, bound or not, so a key removed during play also replaces its old
  // entry. Codes 0 and kControlNone are written as empty names.
  for (int32_t f = 0; f < kNumGameFunctions; f++) {
    uint8_t key1 = 0, key2 = 0;
    CONTROL_GetKeyMap(f, &key1, &key2);
    auto name = [](uint8_t code) { return code == 0 || code == kControlNone ? "" : KB_ScanCodeToString(code); };
    SCRIPT_PutDoubleString(gSetupScript, "KeyDefinitions", gamefunctions[f], name(key1), name(key2));
  }
  // The file is written from the loaded script, so the save must come before the free.
  SCRIPT_Save(gSetupScript, gOptions.setupFile);
  SCRIPT_Free(gSetupScript);
  gSetupScript = -1;
}
