// DREKO.CFG: the configuration file as setup writes it fresh, with every
// key at its default, so that the game starts without running setup first;
// only the sound cards are chosen (a Sound Blaster 16 and General MIDI, both
// played by the software mixer and synth) so that the sample levels are heard.
#include <string>

#include "kit.h"
#include "src/lib/config_keys.h"

namespace content {

namespace {

struct KeyDef {
  const char* section;
  const char* key;
  const char* value;  // as written: numbers bare, texts quoted
};

const KeyDef kSetupKeys[] = {
    {"Setup", "SetupVersion", "\"1.10\""},
    {"Screen Setup", "ScreenMode", "2"},
    {"Screen Setup", "ScreenWidth", "320"},
    {"Screen Setup", "ScreenHeight", "200"},
    {"Screen Setup", "Size", "1"},
    {"Screen Setup", "Gamma", "0"},
    {"Sound Setup", "FXDevice", "0"},
    {"Sound Setup", "MusicDevice", "4"},
    {"Sound Setup", "FXVolume", "220"},
    {"Sound Setup", "MusicVolume", "200"},
    {"Sound Setup", "CDVolume", "255"},
    {"Sound Setup", "NumVoices", "16"},
    {"Sound Setup", "NumChannels", "2"},
    {"Sound Setup", "NumBits", "16"},
    {"Sound Setup", "MixRate", "22000"},
    {"Sound Setup", "MidiPort", "0x330"},
    {"Sound Setup", "BlasterAddress", "0x220"},
    {"Sound Setup", "BlasterType", "6"},
    {"Sound Setup", "BlasterInterrupt", "5"},
    {"Sound Setup", "BlasterDma8", "1"},
    {"Sound Setup", "BlasterDma16", "5"},
    {"Sound Setup", "BlasterEmu", "0x620"},
    {"Sound Setup", "ReverseStereo", "0"},
    {"KeyDefinitions", nullptr, nullptr},  // the 54 default bindings
    {"Controls", "ControllerType", "1"},
    {"Controls", "JoystickPort", "0"},
    {"Controls", "MouseSensitivity", "32768"},
    {"Controls", "EnableRudder", "0"},
    {"Controls", "MouseAiming", "0"},
    {"Controls", "MouseAimingFlipped", "0"},
    {"Controls", "MouseButton0", "\"Weapon_Fire\""},
    {"Controls", "MouseButtonClicked0", "\"\""},
    {"Controls", "MouseButton1", "\"Move_Forward\""},
    {"Controls", "MouseButtonClicked1", "\"Open\""},
    {"Controls", "MouseButton2", "\"Weapon_Special_Fire\""},
    {"Controls", "MouseButtonClicked2", "\"\""},
    {"Controls", "MouseAnalogAxes0", "\"analog_turning\""},
    {"Controls", "MouseDigitalAxes0_0", "\"\""},
    {"Controls", "MouseDigitalAxes0_1", "\"\""},
    {"Controls", "MouseAnalogScale0", "65536"},
    {"Controls", "MouseAnalogAxes1", "\"analog_moving\""},
    {"Controls", "MouseDigitalAxes1_0", "\"\""},
    {"Controls", "MouseDigitalAxes1_1", "\"\""},
    {"Controls", "MouseAnalogScale1", "65536"},
    {"Comm Setup", "PlayerName", "\"DIRED\""},
    {"Comm Setup", "RTSName", "\"DREKO.RTS\""},
    {"Comm Setup", "RTSPath", "\".\\\""},
    {"Comm Setup", "UserPath", "\".\\\""},
};

}  // namespace

void MakeSetupFile(Kit& kit) {
  std::string text;
  const char* section = nullptr;
  for (const KeyDef& k : kSetupKeys) {
    if (!section || std::string(section) != k.section) {
      if (section) text += "\n";
      section = k.section;
      text += std::string("[") + section + "]\n";
    }
    if (!k.key) {
      for (int f = 0; f < kNumGameFunctions; f++)
        text += std::string(gamefunctions[f]) + " = \"" + keydefaults[f][0] + "\" \"" + keydefaults[f][1] + "\"\n";
      continue;
    }
    text += std::string(k.key) + " = " + k.value + "\n";
  }
  kit.WriteLooseText("DREKO.CFG", text);
}

}  // namespace content
