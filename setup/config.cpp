/*
 * Ties the settings globals to the named keys of the setup file through one table, built by
 * BuildKeys and handed out by ConfigKeys. ReadSetup sets defaults, lays the file's values over
 * them, shows the readers' messages and takes a snapshot of the result. WriteSetup compares the
 * current values with that snapshot, so it depends on an earlier ReadSetup to know which lines may
 * stay as the user typed them. In between, SettingChosen records the keys picked in menus, and the
 * parsed file stays open in gReadScript. WriteCommitFile stands apart: it builds its file from the
 * globals alone.
 */
#include "setup/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/textscreen.h"
#include "setup/menu_lib.h"
#include "setup/menus.h"
#include "setup/sound.h"
#include "setup/mnu_util.h"
#include "setup/setup.h"
#include "src/lib/file_lib.h"
#include "src/lib/scriplib.h"
#include "src/lib/util_lib.h"

int32_t ScreenMode, ScreenWidth, ScreenHeight;
int32_t FXDevice, MusicDevice, FXVolume, MusicVolume, NumVoices, NumChannels, NumBits, MixRate;
int32_t MidiPort, ReverseStereo;
BlasterSettings BlasterConfig;
int32_t ControllerType, JoystickPort, MouseSensitivity, EnableRudder, MouseAiming, MouseAimingFlipped;
char ExternalControlFilename[64];
// The first index is the button; the row size is also handed to the key table as the width, so
// resizing a buffer here needs the same size in config.h.
char MouseButtons[3][kFunctionNameSize];
char MouseButtonsClicked[3][kFunctionNameSize];
char JoystickButtons[8][kFunctionNameSize];
char JoystickButtonsClicked[8][kFunctionNameSize];
char MouseAnalogAxes[2][kFunctionNameSize];
char MouseDigitalAxes[2][2][kFunctionNameSize];
int32_t MouseAnalogScales[2];
char JoystickAnalogAxes[4][kFunctionNameSize];
char JoystickDigitalAxes[4][2][kFunctionNameSize];
int32_t JoystickAnalogScales[4];
char GamePadDigitalAxes[2][2][kFunctionNameSize];
// IrqNumber, UartAddress and SocketNumber hold -1 while no value is set, and WriteCommitFile tests
// for that before writing them.
int32_t ComPort, IrqNumber, UartAddress, PortSpeed, ToneDial, SocketNumber, NumberPlayers, ConnectType;
char ModemName[50], InitString[50], HangupString[50], DialoutString[50];
char PlayerName[12], RTSName[16], RTSPath[48], UserPath[48], PhoneNumber[28];
char CommbatMacro[10][34];
char PhoneNames[16][16];
char PhoneNumbers[16][28];
int32_t VesaBufferMode = 0;
int32_t newversion = 0;

namespace {

// The longest has 32 characters ("Who wants some, huh? Who's next?"); with its terminator it takes
// 33 of the 34 bytes in a CommbatMacro row.
const char* const kMacroDefaults[10] = {
    "I love the smell of napalm...", "Is that gasoline I smell?",    "Ta da!",
    "Who wants some, huh? Who's next?", "I have something for you.", "You just gonna stand there...",
    "That'll teach ya!",             "Ooh, that wasn't a bit nice.", "Amateurs!",
    "Fool! You are already dead.",
};
// One row per button: the first name goes to MouseButtons, the second to MouseButtonsClicked.
const char* const kMouseButtonDefaults[3][2] = {
    {"Weapon_Fire", ""}, {"Move_Forward", "Open"}, {"Weapon_Special_Fire", ""}};
const char* const kJoystickButtonDefaults[8][2] = {
    {"Weapon_Fire", ""}, {"Strafe", "Inventory_Use"}, {"Run", "Jump"}, {"Open", "Crouch"},
    {"Aim_Down", ""},    {"", ""},                    {"Aim_Up", ""},  {"", ""},
};
const char* const kMouseAnalogDefaults[2] = {"analog_turning", "analog_moving"};
const char* const kJoystickAnalogDefaults[4] = {"analog_turning", "analog_moving", "analog_strafing", ""};
// Indexed by axis, then by direction, as GamePadDigitalAxes is.
const char* const kGamePadDefaults[2][2] = {{"Turn_Left", "Turn_Right"}, {"Move_Forward", "Move_Backward"}};
constexpr int32_t kDefaultScale = 65536;

// Builds the rows in the order in which they are to stand within each section. Each row points
// straight at a global, so reading and writing through the table needs no code per setting.
std::vector<CfgKey> BuildKeys() {
  std::vector<CfgKey> t;
  auto num = [&](const char* section, std::string name, int32_t* slot, int32_t def, uint8_t flags = 0) {
    // CfgKey is filled by position: a number row leaves the text default null and the width 0, and
    // a text row below leaves the numeric default 0 and gives the buffer's full size as width.
    t.push_back({section, std::move(name), CfgType::Number, flags, def, nullptr, slot, 0});
  };
  auto text = [&](const char* section, std::string name, char* slot, int32_t width, const char* def,
                  uint8_t flags = 0) {
    t.push_back({section, std::move(name), CfgType::Text, flags, 0, def, slot, width});
  };
  // A pattern with a single %d ignores m. indexed("MouseDigitalAxes%d_%d", 1, 0) gives
  // "MouseDigitalAxes1_0"; the longest names built here have 22 characters, well within the 48.
  auto indexed = [](const char* pattern, int n, int m = -1) {
    char name[48];
    std::snprintf(name, sizeof name, pattern, n, m);
    return std::string(name);
  };

  const char* s = kSectionScreen;
  num(s, "ScreenMode", &ScreenMode, 2);
  num(s, "ScreenWidth", &ScreenWidth, 320);
  num(s, "ScreenHeight", &ScreenHeight, 200);

  // The card's values come from BLASTER (GetBlasterString), the MIDI port too.
  s = kSectionSound;
  num(s, "FXDevice", &FXDevice, 13);
  num(s, "MusicDevice", &MusicDevice, 13);
  num(s, "FXVolume", &FXVolume, 220);
  num(s, "MusicVolume", &MusicVolume, 200);
  num(s, "NumVoices", &NumVoices, 8);
  num(s, "NumChannels", &NumChannels, 2);
  num(s, "NumBits", &NumBits, 1);
  num(s, "MixRate", &MixRate, 11000);
  // SetDefaults gets MidiPort and the card's fields from GetBlasterString, hence kCfgNoReset on
  // these rows: the 0 in them is not the value setup starts with.
  num(s, "MidiPort", &MidiPort, 0, kCfgHex | kCfgNoReset);
  num(s, "BlasterAddress", &BlasterConfig.Address, 0, kCfgHex | kCfgNoReset);
  num(s, "BlasterType", &BlasterConfig.Type, 0, kCfgNoReset);
  num(s, "BlasterInterrupt", &BlasterConfig.Interrupt, 0, kCfgNoReset);
  num(s, "BlasterDma8", &BlasterConfig.Dma8, 0, kCfgNoReset);
  num(s, "BlasterDma16", &BlasterConfig.Dma16, 0, kCfgNoReset);
  num(s, "BlasterEmu", &BlasterConfig.Emu, 0, kCfgHex | kCfgNoReset);
  num(s, "ReverseStereo", &ReverseStereo, 0);

  s = kSectionComm;
  num(s, "ComPort", &ComPort, 2);
  // The -1 default with kCfgUnset means "no value chosen"; 0 could not serve, being an ordinary
  // number for these keys.
  num(s, "IrqNumber", &IrqNumber, -1, kCfgUnset);
  num(s, "UartAddress", &UartAddress, -1, kCfgHex | kCfgUnset);
  num(s, "PortSpeed", &PortSpeed, 9600);
  num(s, "ToneDial", &ToneDial, 1);
  num(s, "SocketNumber", &SocketNumber, -1, kCfgHex | kCfgUnset);
  num(s, "NumberPlayers", &NumberPlayers, 2);
  text(s, "ModemName", ModemName, sizeof ModemName, "", kCfgNoReset);
  text(s, "InitString", InitString, sizeof InitString, "ATZ");
  text(s, "HangupString", HangupString, sizeof HangupString, "ATH0=0");
  text(s, "DialoutString", DialoutString, sizeof DialoutString, "");
  text(s, "PlayerName", PlayerName, sizeof PlayerName, "DIRED");
  text(s, "RTSName", RTSName, sizeof RTSName, "DREKO.RTS");
  text(s, "RTSPath", RTSPath, sizeof RTSPath, ".\\");
  text(s, "UserPath", UserPath, sizeof UserPath, ".\\");
  text(s, "PhoneNumber", PhoneNumber, sizeof PhoneNumber, "", kCfgNoReset);
  num(s, "ConnectType", &ConnectType, 0, kCfgNoReset);
  for (int n = 0; n < 10; n++)
    text(s, indexed("CommbatMacro#%d", n), CommbatMacro[n], sizeof CommbatMacro[n], kMacroDefaults[n]);
  // Name and number rows alternate, so each entry's pair stays together: PhoneName#0,
  // PhoneNumber#0, PhoneName#1 and so on.
  for (int n = 0; n < 16; n++) {
    text(s, indexed("PhoneName#%d", n), PhoneNames[n], sizeof PhoneNames[n], "", kCfgNoReset);
    text(s, indexed("PhoneNumber#%d", n), PhoneNumbers[n], sizeof PhoneNumbers[n], "", kCfgNoReset);
  }

  s = kSectionControls;
  num(s, "ControllerType", &ControllerType, 1);
  num(s, "JoystickPort", &JoystickPort, 0);
  num(s, "MouseSensitivity", &MouseSensitivity, 32768);
  text(s, "ExternalFilename", ExternalControlFilename, sizeof ExternalControlFilename, "EXTERNAL.EXE");
  num(s, "EnableRudder", &EnableRudder, 0);
  num(s, "MouseAiming", &MouseAiming, 0);
  num(s, "MouseAimingFlipped", &MouseAimingFlipped, 0);
  for (int n = 0; n < 3; n++) {
    text(s, indexed("MouseButton%d", n), MouseButtons[n], kFunctionNameSize, kMouseButtonDefaults[n][0]);
    text(s, indexed("MouseButtonClicked%d", n), MouseButtonsClicked[n], kFunctionNameSize,
         kMouseButtonDefaults[n][1]);
  }
  for (int n = 0; n < 8; n++) {
    text(s, indexed("JoystickButton%d", n), JoystickButtons[n], kFunctionNameSize, kJoystickButtonDefaults[n][0]);
    text(s, indexed("JoystickButtonClicked%d", n), JoystickButtonsClicked[n], kFunctionNameSize,
         kJoystickButtonDefaults[n][1]);
  }
  for (int n = 0; n < 2; n++) {
    text(s, indexed("MouseAnalogAxes%d", n), MouseAnalogAxes[n], kFunctionNameSize, kMouseAnalogDefaults[n]);
    for (int d = 0; d < 2; d++)
      text(s, indexed("MouseDigitalAxes%d_%d", n, d), MouseDigitalAxes[n][d], kFunctionNameSize, "");
    num(s, indexed("MouseAnalogScale%d", n), &MouseAnalogScales[n], kDefaultScale);
  }
  for (int n = 0; n < 4; n++) {
    text(s, indexed("JoystickAnalogAxes%d", n), JoystickAnalogAxes[n], kFunctionNameSize,
         kJoystickAnalogDefaults[n]);
    // JoystickDigitalAxes3_0 is the one name of the eight whose default is Run.
    for (int d = 0; d < 2; d++)
      text(s, indexed("JoystickDigitalAxes%d_%d", n, d), JoystickDigitalAxes[n][d], kFunctionNameSize,
           n == 3 && d == 0 ? "Run" : "");
    num(s, indexed("JoystickAnalogScale%d", n), &JoystickAnalogScales[n], kDefaultScale);
  }
  for (int n = 0; n < 2; n++)
    for (int d = 0; d < 2; d++)
      text(s, indexed("GamePadDigitalAxes%d_%d", n, d), GamePadDigitalAxes[n][d], kFunctionNameSize,
           kGamePadDefaults[n][d]);
  return t;
}

// Adds count line ends to a section. WriteSetup calls it for a fresh file only; on an update the
// blank lines are already there and would grow with every save.
void Gaps(int32_t script, const char* section, int32_t count) {
  for (int32_t i = 0; i < count; i++) SCRIPT_PutEOL(script, section);
}

// A name as the screen's cells show it, shortened for messages that must
// fit the screen.
std::string Shown(const char* name, size_t most) {
  std::string s = plt::TextToCells(name);
  // With most at 16, a name of 20 cells is cut to 13 and gets three dots, 16 again. most must be
  // at least 3, since the subtraction is unsigned; the callers pass 16, 24 and 210.
  if (s.size() > most) s = plt::TextToCells(name, most - 3) + "...";
  return s;
}

// The name of the copy of an older file: its extension replaced by ".OLD",
// or ".OLD" added when it has none or is itself an .OLD file.
std::string OldName(const char* name) {
  std::string s = name;
  size_t dot = s.rfind('.');
  // A dot followed by a slash belongs to a directory: "GAME.DIR\SETUP" becomes
  // "GAME.DIR\SETUP.OLD". "SETUP.CFG" becomes "SETUP.OLD", and "SETUP.OLD" becomes
  // "SETUP.OLD.OLD", so that the copy does not land on the file itself.
  bool hasExtension = dot != std::string::npos && s.find_first_of("\\/", dot) == std::string::npos;
  if (hasExtension && strcasecmp(s.c_str() + dot, ".OLD") != 0) s.resize(dot);
  return s + ".OLD";
}

// The file as ReadSetup read it, for the lines its readers refused.
int32_t gReadScript = -1;

// Every value setup writes.
std::vector<CfgValue> WrittenValues() {
  // Table keys come first, then the bindings in list order. KeepUnchanged pairs two such lists by
  // index, so the order has to be the same on each call.
  std::vector<CfgValue> out;
  CFG_AddValues(ConfigKeys(), &out);
  // keydefs is the head of a circular list and no binding itself, so the walk starts behind it and
  // ends on coming back to it. The zero byte between the two key names keeps "A" with "BC" apart
  // from "AB" with "C"; a null name counts as empty.
  if (keydefs)
    for (KeyDefNode* n = keydefs->next; n != keydefs; n = n->next)
      out.push_back({kSectionKeys, n->name,
                     std::string(n->keys[0] ? n->keys[0] : "") + '\0' + (n->keys[1] ? n->keys[1] : "")});
  return out;
}
// As the file was read: a line keeps its place and its bytes in the file
// saved unless the player set its key since (changed its value, or chose
// it in a menu).  That is a line the readers refused, and one whose value
// setup took whole: its spelling is the user's, not setup's.
std::vector<CfgValue> gAsRead;
// Points into the vector ConfigKeys() returns, which is never rebuilt. Bindings are not listed
// here; their mark is on the node.
std::vector<const CfgKey*> gChosen;

// Tells whether the player picked this value since ReadSetup, even if the pick left it the same. A
// key is known by its section and name together.
bool Chosen(const CfgValue& value) {
  if (std::strcmp(value.section, kSectionKeys) == 0) {
    const KeyDefNode* n = FindKeyFunction(value.name.c_str());
    return n && n->chosen;
  }
  return std::any_of(gChosen.begin(), gChosen.end(), [&](const CfgKey* k) {
    return std::strcmp(k->section, value.section) == 0 && k->name == value.name;
  });
}

// Marks in script the lines to be left as the user wrote them. If a line was refused and the
// default is still in force, now and gAsRead agree and the line stays; picking that same default
// in a menu makes Chosen true, and the line is rewritten.
void KeepUnchanged(int32_t script) {
  std::vector<CfgValue> now = WrittenValues();
  // The lists can differ in length or order if the bindings changed. The shorter one ends the
  // loop, and a pair whose names differ is not held, so its value is written normally.
  for (size_t i = 0; i < now.size() && i < gAsRead.size(); i++)
    if (now[i].name == gAsRead[i].name && now[i].bytes == gAsRead[i].bytes && !Chosen(now[i]))
      SCRIPT_KeepAsRead(script, gReadScript, now[i].section, now[i].name.c_str());
}

// The readers' messages on the file as read: they go to the error stream,
// which the text screen covers, so setup shows them itself.
std::vector<std::string> gNotices;
// The text is copied into the vector, so line need only last for the call.
void KeepNotice(const char* line) { gNotices.push_back(line); }

// Collects messages for as long as the object lives. The destructor sets the hook to null rather
// than to an earlier one, so these must not be nested.
struct NoticesKept {
  NoticesKept() {
    gNotices.clear();
    SCRIPT_SetNoticeHook(KeepNotice);
  }
  ~NoticesKept() { SCRIPT_SetNoticeHook(nullptr); }
};

// The messages in windows before the menus, as many whole messages to a
// window as fit, each window until a key; a file of many faults gets a few
// windows and the number of the others.
void ShowNotices() {
  if (gNotices.empty()) return;
  // The messages went to the terminal the screen is drawn on.
  plt::TextPresenterRepaint();
  // A message names its key in full: one from a long line is cut.
  constexpr size_t kMostCells = 3 * 70;
  // With its header, footer and prompt, a window stays between the
  // screen's top and bottom bars.
  constexpr int32_t kMessageLines = 13;
  // Caps the run of windows; messages that found no room are only counted, in others.
  constexpr size_t kMostPages = 5;
  // lines counts message rows alone, without the heading and the closing remarks.
  struct Page {
    std::string text;
    int32_t lines = 0;
  };
  std::vector<Page> pages(1);
  size_t shown = 0;
  for (; shown < gNotices.size(); shown++) {
    // Lines are broken before they are counted, so the count matches what is drawn; ErrorWindow
    // fits the text again, which leaves lines that already fit unchanged.
    std::string fitted = FitBlock(Shown(gNotices[shown].c_str(), kMostCells).c_str());
    int32_t lines = int32_t(std::count(fitted.begin(), fitted.end(), '\n')) + 1;
    // A message is not split between windows: with 11 lines on the page, one of 3 would make 14
    // and opens the next page. An empty page takes its message whatever the height, so the loop
    // cannot stall.
    if (pages.back().lines > 0 && pages.back().lines + lines > kMessageLines) {
      if (pages.size() == kMostPages) break;
      pages.emplace_back();
    }
    pages.back().text += fitted + "\n";
    pages.back().lines += lines;
  }
  // Taken before the list is emptied; shown stopped at the first message that did not fit on the
  // last page.
  size_t others = gNotices.size() - shown;
  gNotices.clear();
  std::string name = Shown(setupfilename, 24);
  for (size_t i = 0; i < pages.size(); i++) {
    std::string text = "Faults in " + name;
    if (pages.size() > 1) text += " (" + std::to_string(i + 1) + " of " + std::to_string(pages.size()) + ")";
    text += ":\n\n" + pages[i].text;
    if (i + 1 == pages.size()) {
      if (others > 0) text += "... and " + std::to_string(others) + " more.\n";
      text += "\nA value not used keeps its line in the file until you change it here.\n";
    }
    ErrorWindow(text.c_str());
  }
}

// Tells the player, then saves the script already loaded under the .OLD name. The file named by
// setupfilename is not touched here; it stays as it was until WriteSetup replaces it.
void ConvertOldFile(int32_t script) {
  std::string oldname = OldName(setupfilename);
  // The window must fit the screen whatever the names are: its widest line
  // holds two names in 40 characters, and 77 columns is the widest window.
  constexpr size_t kShownName = 16;
  // At 16 cells a name, the widest line comes to 40 + 2 * 16 = 72 columns.
  std::string name = Shown(setupfilename, kShownName);
  std::string old = Shown(oldname.c_str(), kShownName);
  char text[512];
  std::snprintf(text, sizeof text,
                "The setup file: %s is from an older version of Setup.\n"
                "Setup will automatically convert %s into the new format.\n\n"
                "The original %s file is being renamed to %s.\n",
                name.c_str(), name.c_str(), name.c_str(), old.c_str());
  ErrorWindow(text);
  SCRIPT_Save(script, oldname.c_str());
}

}  // namespace

const std::vector<CfgKey>& ConfigKeys() {
  // Built on the first call and constant afterwards, which keeps the addresses stored in gChosen
  // valid for the whole run.
  static const std::vector<CfgKey> keys = BuildKeys();
  return keys;
}

void SettingChosen(const void* slot) {
  // Keys are matched by the address of their variable or buffer, not by name, and the second test
  // keeps a key from being listed twice.
  for (const CfgKey& k : ConfigKeys())
    if (k.slot == slot && std::find(gChosen.begin(), gChosen.end(), &k) == gChosen.end()) gChosen.push_back(&k);
}

// Starts from a complete set of values, so an absent BLASTER, or a letter absent from it, leaves
// usable numbers. "A240 I7 D3 T6" gives Address 0x240, Interrupt 7, Dma8 3 and Type 6, while Dma16
// stays 5, Midi 0x330 and Emu 0x620.
void GetBlasterString(BlasterSettings* config) {
  *config = {0x220, 1, 5, 1, 5, 0x330, 0x620};
  const char* env = std::getenv("BLASTER");
  if (!env) return;
  for (const char* p = env; *p;) {
    if (*p == ' ') {
      p++;
      continue;
    }
    char letter = char(std::toupper(uint8_t(*p++)));
    // A letter with no digit behind it ends the parse; what was read before it stays. This also
    // covers a letter at the very end, where p is on the terminator.
    if (!std::isxdigit(uint8_t(*p))) break;
    // Neither helper moves p. The loop after the switch steps over the digits, so the number
    // behind an unknown letter is passed over too.
    auto hex = [&] { return int32_t(std::strtoul(p, nullptr, 16)); };
    auto dec = [&] { return int32_t(std::strtoul(p, nullptr, 10)); };
    switch (letter) {
      case 'A': config->Address = hex(); break;
      case 'P': config->Midi = hex(); break;
      case 'E': config->Emu = hex(); break;
      case 'T': config->Type = dec(); break;
      case 'I': config->Interrupt = dec(); break;
      case 'D': config->Dma8 = dec(); break;
      case 'H': config->Dma16 = dec(); break;
      default: break;
    }
    while (std::isxdigit(uint8_t(*p))) p++;
  }
}

// The order matters: MidiPort is copied from BlasterConfig after the table's defaults are set.
// BlasterConfig.Midi has no key of its own, so MidiPort is what the file stores.
void SetDefaults() {
  GetBlasterString(&BlasterConfig);
  CFG_SetDefaults(ConfigKeys());
  MidiPort = BlasterConfig.Midi;
  SetDefaultKeyDefinitions();
}

void ReadSetup() {
  // Defaults go in first, so a key missing from the file is left with a sound value.
  SetDefaults();
  // Releases the parse of an earlier ReadSetup; -1 means there was none. The new one stays open
  // because WriteSetup copies kept lines from it.
  if (gReadScript >= 0) SCRIPT_Free(gReadScript);
  int32_t script;
  {
    NoticesKept kept;
    script = gReadScript = SCRIPT_Load(setupfilename);
    char version[kMaxScriptString + 1] = "";
    bool hasVersion = SCRIPT_GetRaw(script, kSectionSetup, "SetupVersion") != nullptr;
    SCRIPT_GetString(script, kSectionSetup, "SetupVersion", version);
    // A file without the key counts as old, just like one with another version in it.
    newversion = !hasVersion || strcasecmp(version, kSetupVersion) != 0;
    // A missing file has no version either, but there is nothing to convert, so it must not bring
    // up the conversion window or leave an .OLD copy.
    if (!SafeFileExists(setupfilename)) newversion = 0;
    for (const char* section : {kSectionScreen, kSectionSound, kSectionComm, kSectionControls})
      CFG_ReadSection(script, ConfigKeys(), section);
    InitializeKeyDefinitions(script);
  }
  // Runs once the block above has ended and the hook is off, so nothing is added to the list while
  // it is shown.
  ShowNotices();
  InitializeSoundAndMusic();
  if (newversion) ConvertOldFile(script);
  // The snapshot is taken last: a setting altered by the sound start-up counts as read, not as
  // changed by the player.
  gAsRead = WrittenValues();
  gChosen.clear();
}

// Builds a fresh file with headings and spacing, or updates the one on disk in place. The puts are
// the same in both cases; the parts under fresh add only comments and blank lines.
void WriteSetup() {
  bool fresh = newversion || !SafeFileExists(setupfilename);
  // An update loads the file as it is on disk now, not the parse kept since ReadSetup; that one
  // serves KeepUnchanged as the source of the old lines.
  int32_t script = fresh ? SCRIPT_Init(setupfilename) : SCRIPT_Load(setupfilename);
  const auto& keys = ConfigKeys();
  // Before the puts, which leave a line held this way alone.
  if (!fresh && gReadScript >= 0) KeepUnchanged(script);

  if (fresh) SCRIPT_PutComment(script, kSectionSetup, "Setup File for Dreko");
  SCRIPT_PutString(script, kSectionSetup, "SetupVersion", kSetupVersion);
  if (fresh) Gaps(script, kSectionSetup, 2);

  if (fresh) {
    // Each text is a format whose %d takes the value. The order is that of the lines in the file,
    // not of the numbers: 7 stands before 6.
    static const struct {
      const char* text;
      int value;
    } kModes[] = {{" - Chained - %d", 0},          {" - Vesa 2.0 - %d", 1},       {" - Screen Buffered - %d", 2},
                  {" - Tseng optimized - %d", 3},  {" - Paradise optimized - %d", 4},
                  {" - S3 optimized - %d", 5},     {" - RedBlue Stereo - %d", 7}, {" - Crystal Eyes - %d", 6}};
    Gaps(script, kSectionScreen, 2);
    SCRIPT_PutComment(script, kSectionScreen, "ScreenMode");
    for (const auto& m : kModes) SCRIPT_PutMultiComment(script, kSectionScreen, m.text, m.value);
    Gaps(script, kSectionScreen, 1);
    SCRIPT_PutComment(script, kSectionScreen, "ScreenWidth passed to engine");
    Gaps(script, kSectionScreen, 1);
    SCRIPT_PutComment(script, kSectionScreen, "ScreenHeight passed to engine");
    Gaps(script, kSectionScreen, 2);
  }
  CFG_WriteSection(script, keys, kSectionScreen);
  if (fresh) Gaps(script, kSectionScreen, 2);

  if (fresh) Gaps(script, kSectionSound, 2);
  CFG_WriteSection(script, keys, kSectionSound);
  if (fresh) Gaps(script, kSectionSound, 2);

  if (fresh) Gaps(script, kSectionKeys, 2);
  WriteKeyDefinitions(script);
  if (fresh) Gaps(script, kSectionKeys, 2);

  if (fresh) {
    static const struct {
      const char* text;
      int value;
    } kControllers[] = {{" - Keyboard                  - %d", 0}, {" - Keyboard and Mouse        - %d", 1},
                        {" - Keyboard and Joystick     - %d", 2}, {" - Keyboard and Gamepad      - %d", 4},
                        {" - Keyboard and External     - %d", 3}, {" - Keyboard and FlightStick  - %d", 5},
                        {" - Keyboard and ThrustMaster - %d", 6}};
    Gaps(script, kSectionControls, 2);
    SCRIPT_PutComment(script, kSectionControls, "Controls");
    Gaps(script, kSectionControls, 1);
    SCRIPT_PutComment(script, kSectionControls, "ControllerType");
    for (const auto& c : kControllers) SCRIPT_PutMultiComment(script, kSectionControls, c.text, c.value);
    Gaps(script, kSectionControls, 2);
  }
  CFG_WriteSection(script, keys, kSectionControls);
  if (fresh) Gaps(script, kSectionControls, 2);

  if (fresh) Gaps(script, kSectionComm, 2);
  CFG_WriteSection(script, keys, kSectionComm);

  SCRIPT_Save(script, setupfilename);
  // Frees this script only. gReadScript and gAsRead remain, so a second WriteSetup still compares
  // with what ReadSetup saw.
  SCRIPT_Free(script);
}

// Writes the driver's file from scratch on each call, without reading an earlier one. The settings
// come from the globals as they are at that moment, whether or not WriteSetup has stored them.
void WriteCommitFile(int32_t commtype) {
  static const char kFile[] = "COMMIT.DAT";
  static const char kSection[] = "Commit";
  static const char* const kComments[] = {
      "COMMIT data file",
      " ",
      "This data file defines the configurable options of COMMIT.  Presumably,",
      "the user never sees this file, but rather it is setup by another",
      "program which launches COMMIT.",
      " ",
      " ",
      "COMMTYPE",
      " - SERIAL - 1",
      " - MODEM - 2",
      " - NETWORK - 3",
      " ",
      " NUMPLAYERS",
      " - 0..MAXPLAYERS",
      " ",
      " VECTOR",
      " - ~ find an empty one",
      " - 0x60..0x69 specify one",
      " ",
      " CONNECTTYPE",
      " - DIALMODE - 0",
      " - ANSWERMODE - 1",
      " - ALREADYCONNECTED - 2",
      " - GAMECONNECTION - 4",
      " ",
  };
  constexpr int32_t kDefaultSocket = 0x9854;
  int32_t script = SCRIPT_Init(kFile);
  for (const char* c : kComments) SCRIPT_PutComment(script, kSection, c);
  SCRIPT_PutNumber(script, kSection, "COMMTYPE", commtype, 0, 0);
  // Serial and modem games are for two players, whatever NumberPlayers says; only a network game
  // uses it. Another commtype writes no NUMPLAYERS line.
  if (commtype == 1 || commtype == 2)
    SCRIPT_PutNumber(script, kSection, "NUMPLAYERS", 2, 0, 0);
  else if (commtype == 3)
    SCRIPT_PutNumber(script, kSection, "NUMPLAYERS", NumberPlayers, 0, 0);
  SCRIPT_PutNumber(script, kSection, "PAUSE", 0, 0, 0);
  SCRIPT_PutNumber(script, kSection, "VECTOR", 0, 0, 1);
  // An unset socket becomes 0x9854 here, whereas the unset IRQ and UART address below are passed
  // as -1 with the last argument set.
  SCRIPT_PutNumber(script, kSection, "SOCKETNUMBER", SocketNumber == -1 ? kDefaultSocket : SocketNumber, 0, 0);
  SCRIPT_PutString(script, kSection, "INITSTRING", InitString);
  SCRIPT_PutString(script, kSection, "HANGUPSTRING", HangupString);
  // Joined with nothing between them: "9," and "555" give "9,555".
  std::string phone = std::string(DialoutString) + PhoneNumber;
  SCRIPT_PutString(script, kSection, "PHONENUMBER", phone.c_str());
  SCRIPT_PutString(script, kSection, "LAUNCHNAME", "DREKO.EXE");
  SCRIPT_PutNumber(script, kSection, "CONNECTTYPE", ConnectType, 0, 0);
  SCRIPT_PutNumber(script, kSection, "USETONE", ToneDial, 0, 0);
  SCRIPT_PutNumber(script, kSection, "COMPORT", ComPort, 0, 0);
  SCRIPT_PutNumber(script, kSection, "IRQNUMBER", IrqNumber, 0, IrqNumber == -1);
  SCRIPT_PutNumber(script, kSection, "UARTADDRESS", UartAddress, 1, UartAddress == -1);
  SCRIPT_PutNumber(script, kSection, "PORTSPEED", PortSpeed, 0, 0);
  SCRIPT_PutNumber(script, kSection, "SHOWSTATS", 0, 0, 0);
  SCRIPT_Save(script, kFile);
  SCRIPT_Free(script);
}
