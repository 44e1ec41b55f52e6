// The game's side of the configuration file (DREKO.CFG; setup writes it,
// src/lib/config_keys.h lists the shared names): choosing the file, reading
// it into the game's settings and the controller layer's bindings, and the
// write-back at exit.
//
// Contract:
// - ReadSetup loads the whole file and keeps it loaded until WriteSetup, so
//   every key, comment and section the game does not know is written back
//   as it was; the game puts only its own keys.  A missing file is fatal
//   ("ReadSetup: <name> does not exist ... Please run setup").
// - A value the reader refused leaves its setting at the default and its
//   line as it was read, until the player changes the setting: the change
//   is written over the line (as setup writes its own).
// - Texts are cut to their fields (player name 11 characters, macros 33);
//   names of functions or analog axes that match nothing bind nothing.
// - AdultPassword is never stored in the clear: the file holds a salted
//   hash (platform/password.h).  An old value in the clear is still accepted
//   by the check and is replaced by its hash at the next write; it is held
//   to the rules of the file's other texts (no control byte, at most 80
//   characters), a hash to none but its own form.
// - ChooseSetupFile lists the files with the configuration's extension; when
//   no key can be typed (headless, no terminal) the default is taken at once.
#pragma once

#include <cstdint>

// ---- Settings the file fills -------------------------------------------------

extern int32_t ScreenMode, ScreenWidth, ScreenHeight;
extern int32_t ControllerType;
extern int32_t JoystickPort;
extern int32_t EnableRudder;
// Kept in step with the controller layer's.
extern int32_t MouseSensitivity;
extern int32_t CDVolume;
extern char PlayerName[12];
extern char RTSName[16];
extern char RTSPath[144];
constexpr int kMacroCount = 10;
constexpr int kMacroSize = 34;
extern char CommbatMacro[kMacroCount][kMacroSize];

// ---- The program's routines --------------------------------------------------

// How the chooser reads time (hundredths of a second) and typed characters
// (0 none yet, -1 when none can ever come); tests give their own.
struct SetupChooserIo {
  int32_t (*hundredths)();
  int (*readChar)();
};
void ChooseSetupFile();
void ChooseSetupFile(const SetupChooserIo& io);
void ReadSetupFile();
void WriteSetup();
// AdultContent and AdultPassword into [Options], and the file saved at once.
void WriteAdultSettings();

// The analog function of "analog_turning" (0), "analog_strafing" (1),
// "analog_lookingupanddown" (2), "analog_moving" (5); -1 for any other name.
int32_t AnalogByName(const char* name);

// ---- The parental-lock password ----------------------------------------------

bool adultPasswordSet();
// True when the text is the password (a stored hash, or an old clear value).
bool adultPasswordMatches(const char* text);
// Hashes and keeps a new password; the empty text clears it.  False when no
// hash could be made (the old password stays).
bool adultPasswordChange(const char* text);
// The stored form as the file gets it (tests).
const char* adultPasswordStored();

// Start state of the module, nothing loaded (tests).
void configResetState();
