// STAND-IN for the game's use of the configuration file: reads the screen,
// sound device, controller and player keys and writes the view size and
// gamma back.  Key bindings, mouse and joystick set-up and the Options
// section come with the configuration issue; see standin.h.
#include <cstdio>
#include <cstring>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/scriplib.h"
#include "src/lib/util_lib.h"
#include "src/shell.h"
#include "src/standin/standin.h"

int32_t ScreenMode = 2, ScreenWidth = 320, ScreenHeight = 200;
int32_t ControllerType = 1;
int32_t MusicDevice = -1;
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
  number("Sound Setup", "MusicDevice", &MusicDevice);
  if (MusicDevice == 13) MusicDevice = -1;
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
