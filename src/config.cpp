/*
 * Picks a setup file, loads it into the game's settings and key, button and axis maps, and saves
 * the changed settings back. One table of sections, names and pointers to globals (GameKeys)
 * drives reading, writing, change detection and the reset. ReadSetupFile leaves the loaded script
 * open in gSetupScript and a snapshot of the values in gAsRead; the two write routines need that
 * script and do nothing without it. WriteSetup saves and closes it, while WriteAdultSettings saves
 * and keeps it open. The adult password lives here alone, as a hash or as an older plain value
 * that the next write turns into a hash.
 */
#include "src/config.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dosfs.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/password.h"
#include "platform/terminal.h"
#include "src/controls.h"
#include "src/lib/config_keys.h"
#include "src/lib/control.h"
#include "src/lib/keyboard.h"
#include "src/lib/scriplib.h"
#include "src/lib/shown.h"
#include "src/lib/util_lib.h"
#include "src/runcontrol.h"
#include "src/screen.h"
#include "src/settings.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/view.h"

int32_t ScreenMode = 2, ScreenWidth = 320, ScreenHeight = 200;
int32_t ControllerType = 1;
int32_t JoystickPort = 0;
int32_t EnableRudder = 0;
int32_t CDVolume = 255;
char PlayerName[12] = "DIRED";
char RTSName[16] = "DREKO.RTS";
char RTSPath[144] = ".\\";
int32_t MouseSensitivity = 32768;
char CommbatMacro[kMacroCount][kMacroSize];

namespace {

constexpr char kDefaultSetupFile[] = "DREKO.CFG";
constexpr int kMaxSetupFiles = 20;
constexpr int kChooserSeconds = 10;
constexpr int kLegacyPasswordMax = 8;

const char* const kMacroDefaults[kMacroCount] = {
    "I love the smell of napalm...", "Is that gasoline I smell?",    "Ta da!",
    "Who wants some, huh? Who's next?", "I have something for you.", "You just gonna stand there...",
    "That'll teach ya!",             "Ooh, that wasn't a bit nice.", "Amateurs!",
    "Fool! You are already dead.",
};

void DefaultMacros() {
  for (int n = 0; n < kMacroCount; n++) std::snprintf(CommbatMacro[n], kMacroSize, "%s", kMacroDefaults[n]);
}
// Its initializer exists only to fill the macros while the program starts. It must stay above
// gStartValues: objects in one source file are initialized in order of definition, and the
// snapshot taken there copies the macro texts.
[[maybe_unused]] const bool kMacrosSet = (DefaultMacros(), true);

// Handle of the loaded script, -1 when none is loaded. The code below tests it with >= 0 before
// freeing or writing.
int32_t gSetupScript = -1;
// "" none, a hash, or an old value in the clear (until the next write).
std::string gAdultPassword;

// Doppler is a byte; the table's numbers are int32.
int32_t gDoppler = 1;

// Each entry points straight at the global it fills, so a slot must outlive the table. A setting
// added here is read, written, compared and reset with the others, provided its section is among
// those ReadSetupFile and WriteSetup go through.
std::vector<CfgKey> BuildKeys() {
  std::vector<CfgKey> t;
  auto num = [&](const char* section, std::string name, int32_t* slot, uint8_t flags = 0) {
    t.push_back({section, std::move(name), CfgType::Number, flags, 0, nullptr, slot, 0});
  };
  // The width is the whole array including the terminator; StartValues copies that many bytes from
  // the slot, so it must never exceed the array's size.
  auto text = [&](const char* section, std::string name, char* slot, int32_t width) {
    t.push_back({section, std::move(name), CfgType::Text, kCfgReadOnly, 0, nullptr, slot, width});
  };
  constexpr uint8_t kRead = kCfgReadOnly, kFlag = kCfgBoolean;

  const char* s = kSectionScreen;
  num(s, "ScreenMode", &ScreenMode, kRead);
  num(s, "ScreenWidth", &ScreenWidth, kRead);
  num(s, "ScreenHeight", &ScreenHeight, kRead);
  num(s, "Size", &gViewSize);
  num(s, "Gamma", &gGamma);

  s = kSectionSound;
  num(s, "FXDevice", &FXDevice, kRead);
  num(s, "MusicDevice", &MusicDevice, kRead);
  num(s, "FXVolume", &FXVolume);
  num(s, "MusicVolume", &MusicVolume);
  num(s, "CDVolume", &CDVolume);
  num(s, "NumVoices", &NumVoices, kRead);
  num(s, "NumChannels", &NumChannels, kRead);
  num(s, "NumBits", &NumBits, kRead);
  num(s, "MixRate", &MixRate, kRead);
  num(s, "MidiPort", &MidiPort, kRead);
  num(s, "BlasterAddress", &BlasterConfig.address, kRead);
  num(s, "BlasterType", &BlasterConfig.type, kRead);
  num(s, "BlasterInterrupt", &BlasterConfig.interrupt, kRead);
  num(s, "BlasterDma8", &BlasterConfig.dma8, kRead);
  num(s, "BlasterDma16", &BlasterConfig.dma16, kRead);
  num(s, "BlasterEmu", &BlasterConfig.emu, kRead);
  num(s, "ReverseStereo", &ReverseStereo, kRead);

  s = kSectionControls;
  num(s, "ControllerType", &ControllerType, kRead);
  num(s, "TurnSpeed", &TurnSpeed);

  s = kSectionComm;
  text(s, "PlayerName", PlayerName, sizeof PlayerName);
  text(s, "RTSName", RTSName, sizeof RTSName);
  text(s, "RTSPath", RTSPath, sizeof RTSPath);
  for (int n = 0; n < kMacroCount; n++)
    text(s, "CommbatMacro#" + std::to_string(n), CommbatMacro[n], kMacroSize);

  // AdultPassword is the module's own; see ReadPassword and WritePassword.
  s = kSectionOptions;
  num(s, "Detail", &Detail);
  // Only the first element spells out std::pair; it fixes the list's type, and the braced ones
  // after it convert to that. Every slot here must therefore be an int32_t like MouseAim.
  for (auto [name, slot] : {std::pair{"MouseAim", &MouseAim}, {"AutoRun", &AutoRun},
                            {"Interpolation", &Interpolation}, {"ViewHBobbing", &ViewHBobbing},
                            {"ViewVBobbing", &ViewVBobbing}, {"FollowMap", &FollowMap}, {"OverlayMap", &OverlayMap},
                            {"RotateMap", &RotateMap}, {"AimReticle", &AimReticle}, {"SlopeTilting", &SlopeTilting},
                            {"MessageState", &MessageState}})
    num(s, name, slot, kFlag);
  num(s, "MessageCount", &MessageCount);
  num(s, "MessageTime", &MessageTime);
  num(s, "MessageFont", &MessageFont);
  num(s, "AdultContent", &AdultContent, kFlag);
  num(s, "Doppler", &gDoppler, kFlag);
  num(s, "ShowWeapon", &ShowWeapon, kFlag);
  return t;
}

// Built at the first call, which comes from the initializer of gStartValues, and shared by every
// later one.
const std::vector<CfgKey>& GameKeys() {
  static const std::vector<CfgKey> keys = BuildKeys();
  return keys;
}

void Number(const char* section, const char* key, int32_t* value) { SCRIPT_GetNumber(gSetupScript, section, key, value); }

// The function a text entry of [Controls] names, or -1.
int32_t FunctionEntry(const char* key) {
  // Zeroed first, so that a lookup that stores nothing leaves an empty name rather than stray
  // bytes.
  char text[kMaxScriptString + 1] = {};
  SCRIPT_GetString(gSetupScript, kSectionControls, key, text);
  return FunctionByName(text);
}

// The pattern must hold exactly one %d, and the result is cut at 47 characters.
// "MouseDigitalAxes%d_0" with 1 gives "MouseDigitalAxes1_0".
std::string Indexed(const char* pattern, int n) {
  char name[48];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

// Walks the entries present in the keys section, so a function without a line there gets no key
// from this routine. As it clears the maps first, it has to run before ReadControllerBindings,
// whose mappings the clear could otherwise wipe.
void ReadKeyDefinitions() {
  CONTROL_ClearMaps();
  int32_t count = SCRIPT_NumberEntries(gSetupScript, kSectionKeys);
  for (int32_t i = 0; i < count; i++) {
    const char* entry = SCRIPT_Entry(gSetupScript, kSectionKeys, i);
    int32_t function = FunctionByName(entry);
    // The number indexes keydefaults below, so an entry that names no known function has to be
    // skipped here.
    if (function < 0) continue;
    // A binding refused leaves the function its default keys.
    char key1[kMaxScriptString + 1], key2[kMaxScriptString + 1];
    std::snprintf(key1, sizeof key1, "%s", keydefaults[function][0]);
    std::snprintf(key2, sizeof key2, "%s", keydefaults[function][1]);
    CFG_GetBinding(gSetupScript, entry, key1, key2);
    CONTROL_MapKey(function, KB_StringToScanCode(key1), KB_StringToScanCode(key2));
  }
}

// The last argument of CONTROL_MapButton tells a single press (0) from a double click (1), so one
// button can carry two functions. An entry with no known function name maps nothing.
void ReadButtons(const char* single, const char* doubled, int buttons) {
  for (int b = 0; b < buttons; b++) {
    if (int32_t f = FunctionEntry(Indexed(single, b).c_str()); f >= 0) CONTROL_MapButton(f, b, 0);
    if (int32_t f = FunctionEntry(Indexed(doubled, b).c_str()); f >= 0) CONTROL_MapButton(f, b, 1);
  }
}

// Analog function, digital functions and scale of each axis; patterns that
// are null are not read.
void ReadAxes(int axes, const char* analog, const char* digital0, const char* digital1, const char* scale) {
  for (int a = 0; a < axes; a++) {
    if (analog) {
      char text[kMaxScriptString + 1] = {};
      SCRIPT_GetString(gSetupScript, kSectionControls, Indexed(analog, a).c_str(), text);
      if (int32_t fn = AnalogByName(text); fn >= 0) CONTROL_MapAnalogAxis(a, fn);
    }
    if (int32_t f = FunctionEntry(Indexed(digital0, a).c_str()); f >= 0) CONTROL_MapDigitalAxis(a, f, 0);
    if (int32_t f = FunctionEntry(Indexed(digital1, a).c_str()); f >= 0) CONTROL_MapDigitalAxis(a, f, 1);
    if (scale) {
      // Handed to the control library as it stands if the file's entry stores no number.
      int32_t value = 0x10000;
      Number(kSectionControls, Indexed(scale, a).c_str(), &value);
      CONTROL_SetAnalogAxisScale(a, value);
    }
  }
}

// Depends on ControllerType, so the [Controls] section of the table must have been read already.
// Only the entries of the chosen controller are looked at; a type not listed binds no buttons or
// axes.
void ReadControllerBindings() {
  switch (ControllerType) {
    case controltype_keyboardandmouse:
      ReadButtons("MouseButton%d", "MouseButtonClicked%d", 3);
      ReadAxes(2, "MouseAnalogAxes%d", "MouseDigitalAxes%d_0", "MouseDigitalAxes%d_1", "MouseAnalogScale%d");
      // Not in the table: the control library holds the value in use, and saving asks
      // CONTROL_GetMouseSensitivity for it instead of this variable.
      Number(kSectionControls, "MouseSensitivity", &MouseSensitivity);
      CONTROL_SetMouseSensitivity(MouseSensitivity);
      Number(kSectionControls, "MouseAiming", &MouseAiming);
      Number(kSectionControls, "MouseAimingFlipped", &MouseAimingFlipped);
      break;
    case controltype_keyboardandjoystick:
    case controltype_keyboardandflightstick:
    case controltype_keyboardandthrustmaster:
      ReadButtons("JoystickButton%d", "JoystickButtonClicked%d", 8);
      ReadAxes(4, "JoystickAnalogAxes%d", "JoystickDigitalAxes%d_0", "JoystickDigitalAxes%d_1",
               "JoystickAnalogScale%d");
      Number(kSectionControls, "JoystickPort", &JoystickPort);
      Number(kSectionControls, "EnableRudder", &EnableRudder);
      break;
    case controltype_keyboardandgamepad:
      ReadButtons("JoystickButton%d", "JoystickButtonClicked%d", 8);
      ReadAxes(2, nullptr, "GamePadDigitalAxes%d_0", "GamePadDigitalAxes%d_1", nullptr);
      Number(kSectionControls, "JoystickPort", &JoystickPort);
      break;
    default: break;
  }
}

// The stored form: a hash, or an old value in the clear cut to what the
// menu lets a player type.  A hash is longer than the script reader's texts,
// so the raw value is read, less the blanks and comment after it; any other
// value is held to the texts' rules.
void ReadPassword() {
  // Without an entry the password held so far stays as it is.
  const char* raw = SCRIPT_GetRaw(gSetupScript, kSectionOptions, "AdultPassword");
  if (!raw) return;
  std::string value(raw, SCRIPT_ValueLength(raw));
  // The size test keeps a lone quote mark, which is both first and last character, from being
  // taken for a pair. A value of "abc" in quotes has 5 characters, and the 3 from position 1 are
  // kept.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  // The hash test comes before the cut to kLegacyPasswordMax characters, which would ruin a hash.
  if (plt::PasswordIsHash(value.c_str()))
    gAdultPassword = value;
  else if (SCRIPT_TextUsable(gSetupScript, kSectionOptions, "AdultPassword", value))
    gAdultPassword = value.substr(0, kLegacyPasswordMax);
}

// An old plain value is hashed at this point, so no plain password reaches the script from here.
// An empty one is written as an empty text.
void WritePassword() {
  if (!gAdultPassword.empty() && !plt::PasswordIsHash(gAdultPassword.c_str())) {
    std::string clear = gAdultPassword;
    // Not stored at all rather than stored in the clear.
    if (!adultPasswordChange(clear.c_str())) gAdultPassword.clear();
  }
  SCRIPT_PutString(gSetupScript, kSectionOptions, "AdultPassword", gAdultPassword.c_str());
}

// Every value the game writes back.
std::vector<CfgValue> WrittenValues() {
  // ReleaseChanged compares two of these lists position by position, so the order and number of
  // entries must not depend on the values or on the controller type.
  std::vector<CfgValue> out;
  // The raw bytes of the number serve only for comparison within this run; they are not what goes
  // into the file.
  auto number = [](int32_t n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); };
  CFG_AddValues(GameKeys(), &out);
  out.push_back({kSectionControls, "MouseSensitivity", number(CONTROL_GetMouseSensitivity())});
  out.push_back({kSectionControls, "MouseAiming", number(MouseAiming)});
  out.push_back({kSectionControls, "MouseAimingFlipped", number(MouseAimingFlipped)});
  for (int32_t f = 0; f < kNumGameFunctions; f++) {
    uint8_t keys[2] = {};
    CONTROL_GetKeyMap(f, &keys[0], &keys[1]);
    // The explicit length of 2 keeps both scan codes even when one is 0, which would otherwise end
    // the string.
    out.push_back({kSectionKeys, gamefunctions[f], std::string(reinterpret_cast<const char*>(keys), 2)});
  }
  out.push_back({kSectionOptions, "AdultPassword", gAdultPassword});
  return out;
}
// As the file was read: a line the reader refused is written over only by
// a value the player changed since; an unchanged one keeps its line.
std::vector<CfgValue> gAsRead;

void ReleaseChanged() {
  // Must run before the new values are put into the script. If a line was refused and its setting
  // still equals the snapshot, nothing is released and the line stays; once the player changes the
  // setting, the bytes differ and the line may be overwritten. With an empty snapshot the loop
  // releases nothing.
  std::vector<CfgValue> now = WrittenValues();
  for (size_t i = 0; i < now.size() && i < gAsRead.size(); i++)
    if (now[i].bytes != gAsRead[i].bytes) SCRIPT_ReleaseRefused(gSetupScript, now[i].section, now[i].name.c_str());
}

int32_t SteadyHundredths() {
  using namespace std::chrono;
  // The steady clock is not moved by changes to the system time, so differences between two
  // readings are true durations. 12345 ms gives 1234.
  return int32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 10);
}

// The chooser's raw mode: entered at its first key read, left when it ends.
enum class ChooserTerminal { Untried, Raw, Failed };
ChooserTerminal gChooserTerminal = ChooserTerminal::Untried;

// One character from the terminal when one can be typed there.  The
// chooser's wait pumps no events: Ctrl+C is acted on here.
int TerminalChar() {
  plt::ActOnInterrupt();
  // The chooser takes -1 as the end of its wait and 0 as nothing typed yet. Without a usable
  // terminal the default file is therefore taken at once instead of after the countdown.
  if (rcHeadless() || !plt::TermInputIsTerminal()) return -1;
  if (gChooserTerminal == ChooserTerminal::Untried)
    gChooserTerminal = plt::TermEnterRaw() ? ChooserTerminal::Raw : ChooserTerminal::Failed;
  if (gChooserTerminal != ChooserTerminal::Raw) return -1;
  uint8_t c = 0;
  int n = plt::TermReadBytes(&c, 1, 10);
  // Asked again because Ctrl+C may have been pressed during the read.
  plt::ActOnInterrupt();
  return n == 1 ? c : 0;
}

// Every setting of the table as the program started, for the reset.
struct StartValue {
  void* slot;
  std::vector<uint8_t> bytes;
};
// Plain byte copies: the full array for a text, four bytes for a number. configResetState copies
// them back to the same addresses.
std::vector<StartValue> StartValues() {
  std::vector<StartValue> out;
  for (const CfgKey& k : GameKeys()) {
    size_t n = k.type == CfgType::Text ? size_t(k.width) : sizeof(int32_t);
    const uint8_t* p = static_cast<const uint8_t*>(k.slot);
    out.push_back({k.slot, std::vector<uint8_t>(p, p + n)});
  }
  return out;
}
// Taken during start-up, before any setup file is read, so it holds the built-in values.
const std::vector<StartValue> gStartValues = StartValues();

}  // namespace

// Ignores case; a null or unknown name gives -1, which ReadAxes takes as no mapping.
int32_t AnalogByName(const char* name) {
  static const struct {
    const char* name;
    int32_t analog;
  } kAnalogs[] = {{"analog_turning", analog_turning},
                  {"analog_strafing", analog_strafing},
                  {"analog_lookingupanddown", analog_lookingupanddown},
                  {"analog_moving", analog_moving}};
  for (const auto& a : kAnalogs)
    if (name && strcasecmp(name, a.name) == 0) return a.analog;
  return -1;
}

// Runs the chooser with the real clock and terminal. The terminal state goes back to Untried at
// the end, so a later call tries raw mode afresh.
void ChooseSetupFile() {
  ChooseSetupFile(SetupChooserIo{SteadyHundredths, TerminalChar});
  // Only the raw mode this chooser took is given back.
  if (gChooserTerminal == ChooserTerminal::Raw) plt::TermLeaveRaw();
  gChooserTerminal = ChooserTerminal::Untried;
  if (!rcHeadless()) std::this_thread::sleep_for(std::chrono::milliseconds(750));
}

// Leaves its answer in gOptions.setupFile. The default name is stored first, so a time-out, Enter,
// a failed read or an empty directory all end with it. A single file found is used without asking,
// whatever its name, and two or more bring up the list.
void ChooseSetupFile(const SetupChooserIo& io) {
  std::snprintf(gOptions.setupFile, sizeof gOptions.setupFile, "%s", kDefaultSetupFile);
  std::vector<plt::FoundFile> files = plt::FindFiles("*" + plt::SplitPath(kDefaultSetupFile).ext);
  // Twenty files take the letters a to t, so the choices stay within the lower-case alphabet.
  if (files.size() > size_t(kMaxSetupFiles)) files.resize(kMaxSetupFiles);
  if (files.size() > 1) {
    std::printf("\nMultiple Configuration Files Encountered\n");
    std::printf("========================================\n\n");
    std::printf("Please choose a configuration file from the following list by pressing its\n");
    std::printf("corresponding letter:\n\n");
    for (size_t i = 0; i < files.size(); i++) {
      bool isDefault = strcasecmp(files[i].name.c_str(), kDefaultSetupFile) == 0;
      ShownPrintf(stdout, isDefault ? "%c. %s <DEFAULT>\n" : "%c. %s\n", int('a' + i), ShownName(files[i].name).c_str());
    }
    std::printf("\n(%s will be used if no selection is made within %d seconds.)\n\n", kDefaultSetupFile,
                kChooserSeconds);
    std::fflush(stdout);
    int32_t start = io.hundredths();
    int32_t shown = kChooserSeconds;
    for (;;) {
      int32_t elapsed = io.hundredths() - start;
      if (elapsed >= kChooserSeconds * 100) break;
      // Prints only when the number drops. At 0 hundredths left is 9, below the starting 10, so a
      // line appears at once; at 250 it is 7, and from 900 on it is 0. The carriage return lets
      // each line overwrite the one before.
      if (int32_t left = kChooserSeconds - 1 - elapsed / 100; left < shown) {
        shown = left;
        std::printf("%ld seconds left. \r", long(left));
        std::fflush(stdout);
      }
      // The loop has no sleep of its own, so readChar sets its pace. Upper-case letters and
      // letters past the list are ignored and the countdown goes on.
      int c = io.readChar();
      if (c < 0 || c == '\r' || c == '\n') break;
      if (c >= 'a' && c < 'a' + int(files.size())) {
        std::snprintf(gOptions.setupFile, sizeof gOptions.setupFile, "%s", files[size_t(c - 'a')].name.c_str());
        break;
      }
    }
    std::printf("\n\n");
  } else if (files.size() == 1) {
    std::snprintf(gOptions.setupFile, sizeof gOptions.setupFile, "%s", files[0].name.c_str());
  }
  ShownPrintf(stdout, "Using Setup file: %s\n", ShownName(gOptions.setupFile).c_str());
  std::fflush(stdout);
}

// The order matters: the table's [Controls] values give the controller type, the key definitions
// clear the maps, and only then are buttons and axes bound. The snapshot comes last, when
// everything that can be written back has its value.
void ReadSetupFile() {
  CONTROL_ClearMaps();
  if (!plt::FileExists(plt::ResolvePath(gOptions.setupFile))) {
    Error("ReadSetup: %s does not exist\n           Please run setup\n", ShownName(gOptions.setupFile).c_str());
    return;
  }
  if (gSetupScript >= 0) SCRIPT_Free(gSetupScript);
  gSetupScript = SCRIPT_Load(gOptions.setupFile);
  // Gives the table the current setting to start from, so it survives a file without a Doppler
  // entry.
  gDoppler = Doppler;
  for (const char* section : {kSectionScreen, kSectionSound, kSectionControls, kSectionComm})
    CFG_ReadSection(gSetupScript, GameKeys(), section);
  // Device number 13 in the file stands as -1 in the game, for sound effects and music alike.
  if (FXDevice == 13) FXDevice = -1;
  if (MusicDevice == 13) MusicDevice = -1;
  // A path set before the file is read wins over the one in the file.
  if (UserPath[0] == '\0') {
    char text[kMaxScriptString + 1] = {};
    SCRIPT_GetString(gSetupScript, kSectionComm, "UserPath", text);
    std::snprintf(UserPath, sizeof UserPath, "%s", text);
  }
  ReadKeyDefinitions();
  ReadControllerBindings();
  CFG_ReadSection(gSetupScript, GameKeys(), kSectionOptions);
  Doppler = gDoppler != 0;
  ReadPassword();
  gAsRead = WrittenValues();
}

// Ends the life of the loaded script: after the save it is freed, and a further call does nothing
// until ReadSetupFile has run again. The [Comm] section is not put back, so player name, RTS names
// and macros are not written from here.
void WriteSetup() {
  if (gSetupScript < 0) return;
  gDoppler = Doppler;
  // Needs the fresh gDoppler above, or a changed Doppler setting would compare as unchanged. It
  // also runs before WritePassword, so turning an old plain password into a hash does not count as
  // a change by the player.
  ReleaseChanged();
  for (const char* section : {kSectionScreen, kSectionSound}) CFG_WriteSection(gSetupScript, GameKeys(), section);
  // With other controllers these three were not read from the file, so their entries are left
  // alone.
  if (ControllerType == controltype_keyboardandmouse) {
    SCRIPT_PutNumber(gSetupScript, kSectionControls, "MouseSensitivity", CONTROL_GetMouseSensitivity(), 0, 0);
    SCRIPT_PutNumber(gSetupScript, kSectionControls, "MouseAiming", MouseAiming, 0, 0);
    SCRIPT_PutNumber(gSetupScript, kSectionControls, "MouseAimingFlipped", MouseAimingFlipped, 0, 0);
  }
  CFG_WriteSection(gSetupScript, GameKeys(), kSectionControls);
  CFG_WriteSection(gSetupScript, GameKeys(), kSectionOptions);
  WritePassword();
  for (int32_t f = 0; f < kNumGameFunctions; f++) {
    uint8_t key1 = 0, key2 = 0;
    CONTROL_GetKeyMap(f, &key1, &key2);
    // Both codes for no key, 0 and kControlNone, are saved as an empty name.
    auto name = [](uint8_t code) { return code == 0 || code == kControlNone ? "" : KB_ScanCodeToString(code); };
    SCRIPT_PutDoubleString(gSetupScript, kSectionKeys, gamefunctions[f], name(key1), name(key2));
  }
  SCRIPT_Save(gSetupScript, gOptions.setupFile);
  SCRIPT_Free(gSetupScript);
  gSetupScript = -1;
}

// Puts only the adult switch and the password into the script. It stays loaded, so that WriteSetup
// can still save the other settings later.
void WriteAdultSettings() {
  if (gSetupScript < 0) return;
  ReleaseChanged();
  SCRIPT_PutBoolean(gSetupScript, kSectionOptions, "AdultContent", AdultContent != 0);
  WritePassword();
  SCRIPT_Save(gSetupScript, gOptions.setupFile);
}

bool adultPasswordSet() { return !gAdultPassword.empty(); }

// With no password set nothing matches, not even an empty text; callers that mean to let everyone
// in must ask adultPasswordSet first. An old plain value is compared directly, case included.
bool adultPasswordMatches(const char* text) {
  if (gAdultPassword.empty() || !text) return false;
  if (plt::PasswordIsHash(gAdultPassword.c_str())) return plt::PasswordMatches(gAdultPassword.c_str(), text);
  return gAdultPassword == text;
}

// Null or empty text removes the password and counts as success. If hashing fails the result is
// false and the password held before stays in force.
bool adultPasswordChange(const char* text) {
  if (!text || !*text) {
    gAdultPassword.clear();
    return true;
  }
  std::string hash;
  if (!plt::PasswordHash(text, &hash)) return false;
  gAdultPassword = hash;
  return true;
}

// The pointer is good only until the password next changes.
const char* adultPasswordStored() { return gAdultPassword.c_str(); }

// Drops the script without saving it, then restores the table's settings from the start-up bytes.
// JoystickPort, EnableRudder and MouseSensitivity are not in the table, so they depend on the
// assignments below; a new setting kept outside the table needs its own line here too.
void configResetState() {
  if (gSetupScript >= 0) SCRIPT_Free(gSetupScript);
  gSetupScript = -1;
  gAdultPassword.clear();
  gAsRead.clear();
  for (const StartValue& v : gStartValues) std::memcpy(v.slot, v.bytes.data(), v.bytes.size());
  ScreenMode = 2;
  ScreenWidth = 320;
  ScreenHeight = 200;
  ControllerType = 1;
  JoystickPort = EnableRudder = 0;
  CDVolume = 255;
  MouseSensitivity = 32768;
  std::snprintf(PlayerName, sizeof PlayerName, "DIRED");
  std::snprintf(RTSName, sizeof RTSName, "DREKO.RTS");
  std::snprintf(RTSPath, sizeof RTSPath, ".\\");
  DefaultMacros();
}
