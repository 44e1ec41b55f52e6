// Setup's settings, one global per key of the configuration file, with the
// file's reader and writer and the multiplayer driver's file.
//
// ReadSetup sets the defaults, then takes every key present in the file
// setupfilename (a missing file is no error).  A file of another SetupVersion
// is copied whole to a ".OLD" file and the next WriteSetup writes a fresh
// file; otherwise WriteSetup updates the file in place, so keys and comments
// setup does not know stay where they were.  So does, byte for byte, the
// line of a key the player did not set (change, or choose in a menu): a
// value the readers refused, and one they took whole in the user's own
// spelling (MidiPort = -5, 0x3F8, 816 where hexadecimal is usual, odd
// blanks); a value taken changed (clamped, cut to its field) and one the
// player set are written in setup's form.  The readers'
// messages on the file (a value refused or clamped) are shown in message
// windows before ReadSetup returns, each until a key.  Values are taken as
// they stand; users of a value check its range before it indexes anything.
// A broken file is fatal through the script-file module.
#pragma once

#include <cstdint>
#include <vector>

#include "src/lib/config_keys.h"

struct BlasterSettings {
  int32_t Address, Type, Interrupt, Dma8, Dma16, Midi, Emu;
};

constexpr char kSetupVersion[] = "1.10";
constexpr int32_t kFunctionNameSize = 30;

// Screen Setup
extern int32_t ScreenMode, ScreenWidth, ScreenHeight;
// Sound Setup
extern int32_t FXDevice, MusicDevice, FXVolume, MusicVolume, NumVoices, NumChannels, NumBits, MixRate;
extern int32_t MidiPort, ReverseStereo;
extern BlasterSettings BlasterConfig;
// Controls
extern int32_t ControllerType, JoystickPort, MouseSensitivity, EnableRudder, MouseAiming, MouseAimingFlipped;
extern char ExternalControlFilename[64];
extern char MouseButtons[3][kFunctionNameSize];
extern char MouseButtonsClicked[3][kFunctionNameSize];
extern char JoystickButtons[8][kFunctionNameSize];
extern char JoystickButtonsClicked[8][kFunctionNameSize];
extern char MouseAnalogAxes[2][kFunctionNameSize];
extern char MouseDigitalAxes[2][2][kFunctionNameSize];
extern int32_t MouseAnalogScales[2];
extern char JoystickAnalogAxes[4][kFunctionNameSize];
extern char JoystickDigitalAxes[4][2][kFunctionNameSize];
extern int32_t JoystickAnalogScales[4];
extern char GamePadDigitalAxes[2][2][kFunctionNameSize];
// Comm Setup
extern int32_t ComPort, IrqNumber, UartAddress, PortSpeed, ToneDial, SocketNumber, NumberPlayers, ConnectType;
extern char ModemName[50], InitString[50], HangupString[50], DialoutString[50];
extern char PlayerName[12], RTSName[16], RTSPath[48], UserPath[48], PhoneNumber[28];
extern char CommbatMacro[10][34];
extern char PhoneNames[16][16];
extern char PhoneNumbers[16][28];

// The screen mode chosen in this run (never stored) and whether the loaded
// file was of another version.
extern int32_t VesaBufferMode;
extern int32_t newversion;

// Every key setup reads and writes, in file order within each section.
const std::vector<CfgKey>& ConfigKeys();

// The player chose the value of a setting in a menu (slot: the variable or
// buffer of a key of ConfigKeys()): the next WriteSetup writes it over the
// file's line for it, even when it is the value setup went on with (the
// default a refused line left, or the value read).  Every menu entry that
// sets a key says so through the menu library's hook; nothing for a slot
// that is no key's; ReadSetup forgets the choices.  Bindings chosen in the
// key editor are marked on their nodes (KeyDefNode::chosen).
void SettingChosen(const void* slot);

void GetBlasterString(BlasterSettings* config);
void SetDefaults();
void ReadSetup();
void WriteSetup();
// COMMIT.DAT for communication type 1 serial, 2 modem, 3 network.
void WriteCommitFile(int32_t commtype);
