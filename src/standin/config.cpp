// STAND-IN for the game's use of the configuration file: reads the screen,
// sound, controller and player keys and writes the view size and
// gamma back.  Key bindings, mouse and joystick set-up and the Options
// section come with the configuration issue; see standin.h.
#include <cstdio>
#include <cstring>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/scriplib.h"
#include "src/lib/util_lib.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/standin/standin.h"

int32_t ScreenMode = 2, ScreenWidth = 320, ScreenHeight = 200;
int32_t ControllerType = 1;
char PlayerName[12] = "DIRED";

namespace {
int32_t gSetupScript = -1;
}

void ChooseSetupFile() { std::snprintf(gOptions.setupFile, sizeof gOptions.setupFile, "%s", "DREKO.CFG"); }

void StandinReadSetup() {
  if (!plt::FileExists(gOptions.setupFile)) {
    Error("ReadSetup: %s does not exist\n           Please run SETUP.EXE\n", gOptions.setupFile);
    return;
  }
  gSetupScript = SCRIPT_Load(gOptions.setupFile);
  auto number = [](const char* section, const char* key, int32_t* value) {
    SCRIPT_GetNumber(gSetupScript, section, key, value);
  };
  number("Screen Setup", "ScreenMode", &ScreenMode);
  number("Screen Setup", "ScreenWidth", &ScreenWidth);
  number("Screen Setup", "ScreenHeight", &ScreenHeight);
  number("Screen Setup", "Size", &gViewSize);
  number("Screen Setup", "Gamma", &gGamma);
  // The sound module's settings; 13 is setup's "None".
  for (auto [key, value] : {std::pair{"FXDevice", &FXDevice}, {"MusicDevice", &MusicDevice}, {"FXVolume", &FXVolume},
                            {"MusicVolume", &MusicVolume}, {"NumVoices", &NumVoices}, {"NumChannels", &NumChannels},
                            {"NumBits", &NumBits}, {"MixRate", &MixRate}, {"MidiPort", &MidiPort},
                            {"BlasterAddress", &BlasterConfig.address}, {"BlasterType", &BlasterConfig.type},
                            {"BlasterInterrupt", &BlasterConfig.interrupt}, {"BlasterDma8", &BlasterConfig.dma8},
                            {"BlasterDma16", &BlasterConfig.dma16}, {"BlasterEmu", &BlasterConfig.emu},
                            {"ReverseStereo", &ReverseStereo}})
    number("Sound Setup", key, value);
  if (FXDevice == 13) FXDevice = -1;
  if (MusicDevice == 13) MusicDevice = -1;
  int32_t doppler = Doppler;
  number("Options", "Doppler", &doppler);
  Doppler = uint8_t(doppler);
  number("Controls", "ControllerType", &ControllerType);
  char text[kMaxScriptString + 1] = {};
  if (SCRIPT_GetString(gSetupScript, "Comm Setup", "PlayerName", text) > 0)
    std::snprintf(PlayerName, sizeof PlayerName, "%.11s", text);
  if (UserPath[0] == '\0') {
    text[0] = '\0';
    SCRIPT_GetString(gSetupScript, "Comm Setup", "UserPath", text);
    std::snprintf(UserPath, sizeof UserPath, "%s", text);
  }
}

void WriteSetup() {
  if (gSetupScript < 0) return;
  SCRIPT_PutNumber(gSetupScript, "Screen Setup", "Size", gViewSize, false, false);
  SCRIPT_PutNumber(gSetupScript, "Screen Setup", "Gamma", gGamma, false, false);
  SCRIPT_Save(gSetupScript, gOptions.setupFile);
  SCRIPT_Free(gSetupScript);
  gSetupScript = -1;
}
