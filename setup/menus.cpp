/*
 * Builds the setup program's menus from constant tables and carries out a few of the choices made
 * in them. Small builder functions turn each line of a table into a Row, a MenuDef ties a table to
 * a title, a footer and a global menu pointer, and SetupMenus walks the list of definitions in
 * order, turning rows into sections and entries through the MENU_ and ENTRY_ calls. The order
 * matters because a link row reads the global pointer of its target while the linking menu is
 * being built. Entries work directly on the program's own variables, and a hook reports what the
 * user sets; the functions at the end that change settings themselves report them to SettingChosen
 * themselves. SetupMenus therefore has to run before any of these pointers is passed to
 * HandleMenu.
 */
#include "setup/menus.h"

#include <span>

#include "setup/config.h"
#include "setup/menu_lib.h"
#include "setup/mnu_make.h"
#include "setup/mnu_util.h"
#include "setup/setup.h"
#include "setup/sound.h"
#include "src/lib/util_lib.h"

// These pointers have static storage and so are null until SetupMenus fills them. Some menus are
// reached through a link row, others by code that hands the pointer to HandleMenu, as
// DoVesaBufferModeSetup does with VesaSetupMenu.
Menu* RTSMenu;
Menu* UserLevelMenu;
Menu* QuitMenu;
Menu* ChangePortSpeedMenu;
Menu* PortSetupMenu;
Menu* ModemSetupMenu;
Menu* NetworkSetupMenu;
Menu* MacrosSetupMenu;
Menu* PhoneNumberMenu;
Menu* NetworkGameMenu;
Menu* ModemGameMenu;
Menu* SerialGameMenu;
Menu* SoundFXMenu;
Menu* MusicMenu;
Menu* SoundSetupMenu;
Menu* BlasterAddressMenu;
Menu* BlasterTypeMenu;
Menu* BlasterInterruptMenu;
Menu* Blaster8DmaMenu;
Menu* Blaster16DmaMenu;
Menu* BlasterSetupMenu;
Menu* NumVoicesMenu;
Menu* NumBitsMenu;
Menu* NumChannelsMenu;
Menu* MixRateMenu;
Menu* BlasterEmuAddressMenu;
Menu* MidiPortMenu;
Menu* ControllerChoiceMenu;
Menu* SetupMouseMenu;
Menu* SetupHatButtonsMenu;
Menu* SetupJoystickMenu;
Menu* SetupGamePadButtonsMenu;
Menu* SetupGamePadMenu;
Menu* SetupExternalMenu;
Menu* AdvancedMouseMenu;
Menu* AdvancedJoystickMenu;
Menu* AdvancedRudderMenu;
Menu* AdvancedControlMenu;
Menu* ControlMenu;
Menu* VesaSetupMenu;
Menu* DisplaySetupMenu;
Menu* MainMenu;

namespace {

// ---------------------------------------------------------------------------
// Table form of a menu: rows that open a section or add an entry.

struct Row {
  // Decides how the rest of the row is read. A section row uses just exitonchoose and title, and
  // its type stays zero, which is the same number as MenuLink, so this flag has to be tested
  // before type.
  bool section;
  // a section
  int32_t exitonchoose;
  // Null and "" differ here: null starts the section without a divider, while an empty string
  // still draws one. The tables use null for an opening section and "" to set off the next group.
  const char* title;
  // an entry
  EntryType type;
  // DisplayString covers two kinds of entry, and this flag lets AddRow pick between
  // ENTRY_VisibleString and ENTRY_DisplayString.
  bool visible;  // a DisplayString that can be chosen (VisibleString)
  const char* text;
  const char* help;
  // The address of the global pointer, not its value. The pointer is still null when the table is
  // initialised, so it can be read only later, when AddRow runs.
  Menu** menu;
  MenuFunction function;
  int32_t argument;
  // Points at the program's own variable, which the entry shows or sets in place. The same address
  // is what the chosen hook receives, so it must be the setting itself and not a copy of it.
  int32_t* variable;
  int32_t value;
  // For an EnterValue row, mode is one of the kValue constants; for a DisplayValue row it is a
  // flag, nonzero for hexadecimal. The other four are passed on for EnterValue rows alone.
  int32_t mode, minimum, maximum, scale, fixedpoint;
  // Serves as the edited or shown text for string rows, and as the place the result goes for
  // function, list and file pickers. It belongs to the program and has to outlive the menu.
  char* buffer;
  // Size that goes with buffer. A FromFile row has no buffer and uses this as the common size of
  // its targets, so those targets must all be at least this long.
  int32_t length;
  TranslateFunction translate;
  char* directory;
  const char* mask;
  // FromFile: the file, lines per record and the targets (each length bytes)
  const char* filename;
  int32_t lines;
  // Unused slots stay null from the zero initialisation. Records fills three of the four, and
  // AddRow passes the fourth on as null.
  char* targets[4];
  // FromList
  const char* const* list;
  int32_t count;
  // DualString: buffer and length hold the first field
  char* buffer2;
  // Size of buffer2, separate from length because the two fields can differ: the phone list uses
  // 16 for the name and 28 for the number.
  int32_t length2;
  const char* prompt1;
  const char* prompt2;
  // A third buffer, apart from the two edited fields. It has no length of its own in the row, so
  // it must be large enough for the text it is to receive.
  char* target;
};

// Opens a section; the entry rows after it belong to it until the next Section row. With
// exitonchoose 1, choosing an entry leaves the menu, and with 0 the menu stays up for further
// changes.
constexpr Row Section(int32_t exitonchoose, const char* title) {
  // Empty braces set every field to zero, null or false. The builders rely on this and fill in
  // only what their kind needs, so a new field in Row should have zero as its neutral value.
  Row r{};
  r.section = true;
  r.exitonchoose = exitonchoose;
  r.title = title;
  return r;
}
// Common start of the entry builders: section stays false, which marks the row as an entry for
// BuildMenu, and the fields special to a kind are left for the caller to fill.
constexpr Row Entry(EntryType type, const char* text, const char* help) {
  Row r{};
  r.type = type;
  r.text = text;
  r.help = help;
  return r;
}
// Takes the address of the target's global pointer. The target must stand earlier in kMenus than
// the menu holding this row, or AddRow stops with an error.
constexpr Row Link(const char* text, const char* help, Menu** menu) {
  Row r = Entry(EntryType::MenuLink, text, help);
  r.menu = menu;
  return r;
}
// The argument lets one function serve several rows, for example LaunchMultiPlayer with 3 for a
// network, 2 for a modem and 1 for a serial game. A function that sets a variable has to report it
// to SettingChosen itself, since the entry does not know which variable changed.
constexpr Row Call(const char* text, const char* help, MenuFunction function, int32_t argument) {
  Row r = Entry(EntryType::FunctionLink, text, help);
  r.function = function;
  r.argument = argument;
  return r;
}
constexpr Row Toggle(const char* text, const char* help, int32_t* flag) {
  Row r = Entry(EntryType::ToggleButton, text, help);
  r.variable = flag;
  return r;
}
// Choosing the row stores value in the variable. Several rows sharing one variable form a group of
// alternatives, so their values must differ from each other.
constexpr Row Choice(const char* text, const char* help, int32_t* variable, int32_t value) {
  Row r = Entry(EntryType::Choice, text, help);
  r.variable = variable;
  r.value = value;
  return r;
}
constexpr Row Text(const char* text, const char* help, char* buffer, int32_t length) {
  Row r = Entry(EntryType::String, text, help);
  r.buffer = buffer;
  r.length = length;
  return r;
}
// Carries the same data as Choice and differs only in the entry type. The tables use Radio in
// sections that stay open and Choice in sections that close once something is chosen.
constexpr Row Radio(const char* text, const char* help, int32_t* variable, int32_t value) {
  Row r = Choice(text, help, variable, value);
  r.type = EntryType::Value;
  return r;
}
// Same data as Text, but drawn as a string whose contents are the visible line, and still open to
// choosing. Without the visible flag AddRow would make a display-only entry and drop the help
// text.
constexpr Row Visible(const char* text, const char* help, char* buffer, int32_t length) {
  Row r = Text(text, help, buffer, length);
  r.type = EntryType::DisplayString;
  r.visible = true;
  return r;
}
// The mode is kValueDecimal or kValueHex for a typed number, and minimum and maximum are its
// limits. Scale and fixedpoint stay 0; Slider and FixedSlider set them on top of this.
constexpr Row Number(const char* text, const char* help, int32_t* variable, int32_t mode, int32_t minimum,
                     int32_t maximum) {
  Row r = Entry(EntryType::EnterValue, text, help);
  r.variable = variable;
  r.mode = mode;
  r.minimum = minimum;
  r.maximum = maximum;
  return r;
}
constexpr Row Slider(const char* text, const char* help, int32_t* variable, int32_t minimum, int32_t maximum,
                     int32_t scale) {
  Row r = Number(text, help, variable, kValueSlider, minimum, maximum);
  r.scale = scale;
  return r;
}
// Adds the fixedpoint flag to an ordinary slider. The limits and the scale are in the raw units of
// the variable: an axis scale row has limits of -262144 and 262144 and a scale of 65536, four
// times the scale each way.
constexpr Row FixedSlider(const char* text, const char* help, int32_t* variable, int32_t minimum, int32_t maximum,
                          int32_t scale) {
  Row r = Slider(text, help, variable, minimum, maximum, scale);
  r.fixedpoint = 1;
  return r;
}
// The length is fixed at kFunctionNameSize rather than taken from the target, so every buffer
// given here must have at least that many bytes. The mouse, joystick and gamepad name arrays all
// come through here.
constexpr Row Function(const char* text, const char* help, char* target) {
  Row r = Entry(EntryType::FromFunctions, text, help);
  r.buffer = target;
  r.length = kFunctionNameSize;
  return r;
}
// Like Function, but the choices come from the given list instead of the program's functions. The
// count is not checked against the list, so it must not exceed the number of strings there, and
// the target needs kFunctionNameSize bytes.
constexpr Row Pick(const char* text, const char* help, char* target, const char* const* list, int32_t count) {
  Row r = Entry(EntryType::FromList, text, help);
  r.buffer = target;
  r.length = kFunctionNameSize;
  r.list = list;
  r.count = count;
  return r;
}
// Reads records of three lines, one line to each target in the order given. A single length covers
// all three buffers, so it must not be larger than the smallest of them.
constexpr Row Records(const char* text, const char* help, const char* filename, char* target1, char* target2,
                      char* target3, int32_t length) {
  Row r = Entry(EntryType::FromFile, text, help);
  r.filename = filename;
  r.lines = 3;
  r.targets[0] = target1;
  r.targets[1] = target2;
  r.targets[2] = target3;
  r.length = length;
  return r;
}
// Has no text parameter, because the library uses the first buffer as the entry's text. Each
// buffer is followed by its own length here, whereas ENTRY_DualString wants both buffers first and
// then both lengths; AddRow does the reordering.
constexpr Row Dual(const char* help, char* first, int32_t length1, char* second, int32_t length2,
                   const char* prompt1, const char* prompt2, char* target) {
  Row r = Entry(EntryType::DualString, nullptr, help);
  r.buffer = first;
  r.length = length1;
  r.buffer2 = second;
  r.length2 = length2;
  r.prompt1 = prompt1;
  r.prompt2 = prompt2;
  r.target = target;
  return r;
}
// Display-only, hence no help text. The number format goes in mode: 0 shows 57600 as a decimal
// number, 1 shows an address such as 0x220 in hexadecimal.
constexpr Row ShowValue(const char* text, int32_t* variable, int32_t hexadecimal) {
  Row r = Entry(EntryType::DisplayValue, text, nullptr);
  r.variable = variable;
  r.mode = hexadecimal;
  return r;
}
constexpr Row ShowString(const char* text, char* buffer, int32_t length) {
  Row r = Entry(EntryType::DisplayString, text, nullptr);
  r.buffer = buffer;
  r.length = length;
  return r;
}
constexpr Row ShowText(const char* text) { return Entry(EntryType::Display, text, nullptr); }
// Shows a name in place of a number by way of a function such as SoundCardName. The function must
// cope with any value the variable can hold, including one read from a file, which is why those
// here go through NameOf.
constexpr Row Translate(const char* text, TranslateFunction translate, int32_t* variable) {
  Row r = Entry(EntryType::TranslateValue, text, nullptr);
  r.translate = translate;
  r.variable = variable;
  return r;
}
// Takes the target as a reference to an array so that the length comes from its type. A plain
// pointer does not compile here, which rules out a length that disagrees with the buffer.
template <size_t N>
constexpr Row PickFile(const char* text, const char* help, char (&target)[N], char* directory, const char* mask) {
  Row r = Entry(EntryType::ChooseFile, text, help);
  r.buffer = target;
  r.length = int32_t(N);
  r.directory = directory;
  r.mask = mask;
  return r;
}

// Everything needed to make one menu: where to store the result, how to lay it out and which rows
// it has. The span does not own the rows; it takes its length from the table, so rows can be added
// without keeping a count.
struct MenuDef {
  Menu** menu;
  int32_t centered;
  const char* title;
  const char* footer;
  std::span<const Row> rows;
};

// Esc Exits, up and down arrows Move, the Enter sign Selects.
constexpr char kFooterA[] = "Esc Exits  \x18\x19 Move  \x11\xC4\xD9 Selects";
// A hex escape swallows every hex digit that follows it, so the blank after \x19 and \xD9 matters:
// written as \x19E, the E would become part of the character code.
constexpr char kFooterB[] = "Esc Exits  \x18\x19 Move  Del Deletes  \x11\xC4\xD9 Selects";
// For the phone list, the one menu here with two-field entries, which are what the E key edits.
constexpr char kFooterC[] = "Esc Exits  \x18\x19 Move  E to Edit  Del Deletes  \x11\xC4\xD9 Selects";
constexpr char kFooterD[] = "Esc Exits  Del Deletes  \x11\xC4\xD9 Selects";

// Indexed by device number, so the order is fixed by the numbers that the sound and music menus
// pass on: 0 is Sound Blaster, 9 is Gravis Ultrasound and 13 is None. Adding a name in the middle
// would shift all later cards.
const char* const kSoundCardNames[14] = {
    "Sound Blaster", "Pro Audio Spectrum", "Sound Man 16",      "Adlib",           "General Midi",
    "Sound Canvas",  "Awe 32",             "Wave Blaster",      "SoundScape",      "Gravis Ultrasound",
    "Sound Source",  "Tandy Sound Source", "PC Speaker",        "None",
};
// Indexed by BlasterConfig.Type. Kinds 0 and 5 are not offered in kBlasterTypeMenu and hold empty
// strings, which keep the later names in place: type 6 must still land on the Sound Blaster 16.
const char* const kBlasterTypeNames[7] = {
    "", "Sound Blaster or Compatible", "Sound Blaster Pro", "Sound Blaster 2.0", "Sound Blaster Pro 2.0", "",
    "Sound Blaster 16 or AWE32"};
// Indexed by ControllerType. The choice menu lists its rows in another order, with External last
// although its number is 3, so the values and not the row positions have to match this array.
const char* const kControllerTypeNames[7] = {
    "Keyboard",          "Keyboard and Mouse",       "Keyboard and Joystick",     "Keyboard and External",
    "Keyboard and GamePad", "Keyboard and FlightStick", "Keyboard and ThrustMaster"};

// Looks a number up in a name table and gives an empty string for anything outside it. With the 14
// sound cards, 13 gives "None", while 14 and -1 give "". The sign is tested before the cast to
// size_t, which would turn a negative number into a huge index.
const char* NameOf(std::span<const char* const> names, int32_t value) {
  return value >= 0 && value < int32_t(names.size()) ? names[size_t(value)] : "";
}

constexpr char kVesaAdvice[] =
    "This mode requires a VESA 2.0 compliant video card.\n"
    "We recommend using an external VESA 2.0 driver for\n"
    "those video cards that do not support VESA 2.0.\n"
    "The UNIVBE driver V5.1a from SciTech Software has\n"
    "been tested with Dreko and can be readily\n"
    "found online.\n";

// ---------------------------------------------------------------------------
// The menus.

const Row kRTSMenu[] = {
    Section(0, nullptr),
    ShowString("RTS Path", RTSPath, 48),
    ShowString("RTS File", RTSName, 15),
    Section(0, ""),
    Text("Change RTS Search Path", "Change the search path for RTS files", RTSPath, 48),
    PickFile("Change RTS file", "Select a Zedazi Reredaze RTS file to use in Dreko", RTSName, RTSPath, "*.RTS"),
    Call("Test RTS file", "Test the sounds in an RTS file", TestRTS, 0),
};

// Follows the same pattern as the RTS menu: the first section shows the present values and the
// second changes them. The path edited here is also the directory the file picker gets, so a new
// path applies to the next pick.
const Row kUserLevelMenu[] = {
    Section(0, nullptr),
    ShowString("User Level Path", UserPath, 48),
    ShowString("User Level Name", UserLevel, 15),
    Section(0, ""),
    Text("Change User Level Search Path", "Change the search path for user levels", UserPath, 48),
    PickFile("Select User Level", "Select a User MAP file to use in Dreko", UserLevel, UserPath, "*.MAP"),
};

// HandleMenu returns 0 after Yes or No and 1 after Esc, so a caller can tell an abandoned exit
// from an answer. SaveSetup has a new meaning only in the first case, because Esc chooses nothing.
const Row kQuitMenu[] = {
    Section(0, nullptr),
    ShowText("Save Settings"),
    ShowText("before exiting?"),
    Section(1, nullptr),
    Choice("Yes", "Save current setup and exit setup program", &SaveSetup, 1),
    Choice("No", "Do not save current setup, but exit setup program", &SaveSetup, 0),
};

// The preprocessor turns the number into text for the label and the help, and the same number is
// the argument, so the two cannot drift apart. It needs a plain literal: given a named constant,
// #n would show the name.
#define SPEED(n) Call(#n " BAUD", "Set Port Speed to " #n " baud.", DoPortSpeedSetup, n)
const Row kChangePortSpeedMenu[] = {
    Section(1, nullptr), SPEED(9600), SPEED(14400), SPEED(19200), SPEED(38400), SPEED(57600),
};
#undef SPEED

// The first section shows what the second changes, both through the same variables. The limits
// keep a typed COM port within 1 to 4 and an IRQ within 1 to 15; the UART address is shown and
// entered in hexadecimal.
const Row kPortSetupMenu[] = {
    Section(0, nullptr),
    ShowValue("COM Port Number", &ComPort, 0),
    ShowValue("IRQ Number", &IrqNumber, 0),
    ShowValue("UART Address", &UartAddress, 1),
    ShowValue("Port Speed", &PortSpeed, 0),
    Section(0, ""),
    Number("Change COM Port", "Change the COM Port number", &ComPort, kValueDecimal, 1, 4),
    Number("Change IRQ number", "Change the IRQ number of the COM Port", &IrqNumber, kValueDecimal, 1, 15),
    Number("Change UART address", "Change the UART address of the COM Port.", &UartAddress, kValueHex, 0, 65535),
    Link("Change Port Speed", "Choose Modem and dialing options.", &ChangePortSpeedMenu),
};

// Each caption is a text row followed by a string row without a label, so the long strings get a
// line of their own. The modem file fills the name, the init string and the hangup string; the
// dialout string is not among its targets and is changed only by hand.
const Row kModemSetupMenu[] = {
    Section(0, nullptr),
    ShowText("Modem Name"),
    ShowString("", ModemName, 50),
    ShowText("Initialization String"),
    ShowString("", InitString, 50),
    ShowText("Hangup String"),
    ShowString("", HangupString, 50),
    ShowText("Dialout String"),
    ShowString("", DialoutString, 50),
    Section(0, ""),
    Radio("TONE dialing", "Use TONE dialing for all modem calls.", &ToneDial, 1),
    Radio("PULSE dialing", "Use PULSE dialing for all modem calls.", &ToneDial, 0),
    Section(0, ""),
    Records("Choose Modem", "Choose a modem from a modem file", "MODEM.PCK", ModemName, InitString, HangupString,
            50),
    Text("Change Init String", "Change the initialization string for your modem", InitString, 50),
    Text("Change Hangup String", "Change the hangup string for your modem", HangupString, 50),
    Text("Change Dialout String", "Change the dialout string for your modem", DialoutString, 50),
};

const Row kNetworkSetupMenu[] = {
    Section(0, nullptr),
    ShowValue("Socket Number", &SocketNumber, 1),
    Section(0, ""),
    Number("Change Socket Number", "Change the socket number used for all network communications", &SocketNumber,
           kValueHex, 0, 65535),
};

// Labels count from 1 and the array from 0, so MACRO(10) edits element 9. The 34 is the length
// handed over with each buffer and must not exceed the size of an element of CommbatMacro.
#define MACRO(n) Visible("Macro #" #n, "Change the current macro", CommbatMacro[n - 1], 34)
const Row kMacrosSetupMenu[] = {
    Section(0, nullptr), MACRO(1), MACRO(2), MACRO(3), MACRO(4), MACRO(5),
    MACRO(6),            MACRO(7), MACRO(8), MACRO(9), MACRO(10),
};
#undef MACRO

// Counts from 0, unlike MACRO. The sixteen rows each have their own name and number buffers but
// share PhoneNumber as target, which is the number the modem game menu displays. That buffer has
// to hold a full 28-byte number.
#define PHONE(n)                                                                                              \
  Dual("(E) to Change name and phone number, Enter selects number", PhoneNames[n], 16, PhoneNumbers[n], 28, \
       "Name for Phone Entry", "Number for Phone Entry", PhoneNumber)
// The caption row and the sixteen phone entries make 17 entries in one section, close to the limit
// of 20 set by kMaxSectionEntries.
const Row kPhoneNumberMenu[] = {
    Section(1, nullptr),
    ShowText("      NAME               PHONE  NUMBER"),
    PHONE(0),  PHONE(1),  PHONE(2),  PHONE(3),  PHONE(4),  PHONE(5),  PHONE(6),  PHONE(7),
    PHONE(8),  PHONE(9),  PHONE(10), PHONE(11), PHONE(12), PHONE(13), PHONE(14), PHONE(15),
};
#undef PHONE

constexpr char kPlayerNameHelp[] = "Change name you would like to use in DrekoBath";
constexpr char kMacrosHelp[] = "Change DrekoBath macros";
constexpr char kComPortHelp[] = "Setup COM port number, IRQ and UART address.";

// PlayerName is given with sizeof, so its array type has to be visible here; the displayed and the
// edited length then stay the same by themselves.
const Row kNetworkGameMenu[] = {
    Section(0, nullptr),
    ShowString("Player Name", PlayerName, sizeof PlayerName),
    ShowValue("Number of Players", &NumberPlayers, 0),
    Section(0, ""),
    Slider("Change Number of Players", "Change number of players in network game", &NumberPlayers, 2, 8, 1),
    Link("Setup Network Socket Number", "Change Socket number", &NetworkSetupMenu),
    Link("Setup Macros", kMacrosHelp, &MacrosSetupMenu),
    Text("Change Player Name", kPlayerNameHelp, PlayerName, sizeof PlayerName),
    Call("Launch Dreko", "Launch a network game of Dreko", LaunchMultiPlayer, 3),
};

const Row kModemGameMenu[] = {
    Section(0, nullptr),
    ShowString("Phone Number", PhoneNumber, 28),
    ShowString("Player Name", PlayerName, sizeof PlayerName),
    Section(0, ""),
    Radio("Already Connected", "You have already established a modem connection", &ConnectType, 2),
    Radio("Wait For Call", "Wait for your opponent to call you", &ConnectType, 1),
    Radio("Dial your opponent", "Dial your opponent using the phone number shown", &ConnectType, 0),
    Radio("Game Connection", "Dial your opponent using the phone number shown", &ConnectType, 4),
    Section(0, ""),
    Link("Setup COM port", kComPortHelp, &PortSetupMenu),
    Link("Setup Modem", "Choose Modem and dialing options.", &ModemSetupMenu),
    Link("Setup Macros", kMacrosHelp, &MacrosSetupMenu),
    Text("Change Player Name", kPlayerNameHelp, PlayerName, sizeof PlayerName),
    Link("Phone Number List", "Change phone number to use when dialing", &PhoneNumberMenu),
    Call("Launch Dreko", "Launch a modem game of Dreko", LaunchMultiPlayer, 2),
};

const Row kSerialGameMenu[] = {
    Section(0, nullptr),
    ShowString("Player Name", PlayerName, sizeof PlayerName),
    Section(0, ""),
    Link("Setup COM port", kComPortHelp, &PortSetupMenu),
    Link("Setup Macros", kMacrosHelp, &MacrosSetupMenu),
    Text("Change Player Name", kPlayerNameHelp, PlayerName, sizeof PlayerName),
    Call("Launch Dreko", "Launch a modem game of Dreko", LaunchMultiPlayer, 1),
};

// The section closes after a choice, so the user returns to the sound menu, whose first lines show
// the current cards. The arguments are positions in kSoundCardNames, listed here in a different
// order from the array.
const Row kSoundFXMenu[] = {
    Section(1, nullptr),
    Call("None", "You don't want any digital sound", SetupSound, 13),
    Call("Gravis Ultrasound", "You have a Gravis Ultrasound", SetupSound, 9),
    Call("Sound Blaster", "You have a Sound Blaster, SB Pro, SB 16 or SB Compatible", SetupSound, 0),
    Call("Sound Man 16", "You have a Sound Man 16", SetupSound, 2),
    Call("Pro Audio Spectrum", "You have a Pro Audio Spectrum", SetupSound, 1),
    Call("AWE 32", "You have an AWE 32", SetupSound, 6),
    Call("SoundScape", "You have a Ensoniq SoundScape", SetupSound, 8),
};

// Offers more cards than the sound effects menu, adding 3, 4, 5 and 7, the music-only devices. The
// numbers come from the same name table, so one number means the same card in both menus.
const Row kMusicMenu[] = {
    Section(1, nullptr),
    Call("None", "You don't want music", SetupMusic, 13),
    Call("Ultrasound", "You have a Gravis Ultrasound", SetupMusic, 9),
    Call("Sound Blaster", "You have a Sound Blaster, SB Pro, SB 16 or SB Compatible", SetupMusic, 0),
    Call("Sound Man 16", "You have a Sound Man 16", SetupMusic, 2),
    Call("Pro Audio Spectrum", "You have a Pro Audio Spectrum", SetupMusic, 1),
    Call("AWE 32", "You have an AWE 32", SetupMusic, 6),
    Call("SoundScape", "You have a Ensoniq SoundScape", SetupMusic, 8),
    Call("Wave Blaster", "You have a Wave Blaster", SetupMusic, 7),
    Call("General Midi", "You have a General Midi music card", SetupMusic, 4),
    Call("Sound Canvas", "You have a Roland Sound Canvas", SetupMusic, 5),
    Call("Adlib", "You have an Adlib", SetupMusic, 3),
};

// The leading blanks in the labels are there to line the captions up on the right. The volumes
// appear twice, as numbers above and as sliders from 0 to 255 below, both working on the same
// variables.
const Row kSoundSetupMenu[] = {
    Section(0, nullptr),
    Translate("Current Sound FX Card", SoundCardName, &FXDevice),
    Translate("   Current Music Card", SoundCardName, &MusicDevice),
    ShowValue("      Sound FX Volume", &FXVolume, 0),
    ShowValue("         Music Volume", &MusicVolume, 0),
    Section(0, ""),
    Link("Choose Sound FX Card", "Setup digital sound device for Dreko", &SoundFXMenu),
    Link("Choose Music Card", "Setup Music device for Dreko", &MusicMenu),
    Call("Test Sound FX Card", "Test Digital Sound Device", TestSound, 0),
    Call("Test Music Card", "Test Music Device", TestMusic, 0),
    Slider("Sound FX Volume", "Set Sound FX Volume", &FXVolume, 0, 255, 1),
    Slider("Music Volume", "Set Music Volume", &MusicVolume, 0, 255, 1),
    Toggle("Reverse Stereo", "Reverse Left and Right Stereo Channels", &ReverseStereo),
    Link("RTS Setup", "Choose and test the RTS sound file used in Dreko", &RTSMenu),
};

// The label is the literal exactly as written, so 0x220 appears in hexadecimal on the screen while
// the variable gets the number 544. Writing the value in decimal would change the label as well.
#define ADDRESS_CHOICE(value) \
  Choice(#value, "Set Sound Blaster Port Address to " #value, &BlasterConfig.Address, value)
const Row kBlasterAddressMenu[] = {
    Section(1, nullptr),  ADDRESS_CHOICE(0x210), ADDRESS_CHOICE(0x220), ADDRESS_CHOICE(0x230),
    ADDRESS_CHOICE(0x240), ADDRESS_CHOICE(0x250), ADDRESS_CHOICE(0x260), ADDRESS_CHOICE(0x280),
};
#undef ADDRESS_CHOICE

// The values are not in row order: the old Pro is 2 and the 2.0 is 3. They must agree with the
// positions in kBlasterTypeNames, which the configuration menu uses to show the chosen type.
const Row kBlasterTypeMenu[] = {
    Section(1, nullptr),
    Choice("Sound Blaster or compatible", "You have a Sound Blaster or compatible", &BlasterConfig.Type, 1),
    Choice("Sound Blaster 2.0", "You have a Sound Blaster 2.0", &BlasterConfig.Type, 3),
    Choice("Sound Blaster Pro (old)", "You have a Sound Blaster Pro", &BlasterConfig.Type, 2),
    Choice("Sound Blaster Pro 2.0 (new)", "You have a Sound Blaster Pro 2.0", &BlasterConfig.Type, 4),
    Choice("Sound Blaster 16 or AWE32", "You have a Sound Blaster 16 or AWE32", &BlasterConfig.Type, 6),
};

#define IRQ_CHOICE(n) \
  Choice("IRQ " #n, "Your Sound Blaster is set to Interrupt " #n, &BlasterConfig.Interrupt, n)
const Row kBlasterInterruptMenu[] = {
    Section(1, nullptr), IRQ_CHOICE(2),  IRQ_CHOICE(3),  IRQ_CHOICE(5),  IRQ_CHOICE(7),
    IRQ_CHOICE(10),      IRQ_CHOICE(11), IRQ_CHOICE(12), IRQ_CHOICE(15),
};
#undef IRQ_CHOICE

// The field argument names the member of BlasterConfig to set, and bits only goes into the help
// text, so nothing but the caller keeps the two in step. On a PC, channels 0 to 3 do 8-bit
// transfers and 5 to 7 do 16-bit ones, as the two tables reflect.
#define DMA_CHOICE(bits, field, n)                                                                        \
  Choice("DMA channel " #n, "Your Sound Blaster's " #bits "-bit DMA is set to DMA " #n, &BlasterConfig.field, \
         n)
const Row kBlaster8DmaMenu[] = {
    Section(1, nullptr), DMA_CHOICE(8, Dma8, 0), DMA_CHOICE(8, Dma8, 1), DMA_CHOICE(8, Dma8, 3)};
const Row kBlaster16DmaMenu[] = {
    Section(1, nullptr), DMA_CHOICE(16, Dma16, 5), DMA_CHOICE(16, Dma16, 6), DMA_CHOICE(16, Dma16, 7)};
#undef DMA_CHOICE

// The middle section holds one row and is the only one that closes the menu. Its null function
// leaves nothing to run; choosing it just makes HandleMenu return 0, while Esc returns 1. The
// change links stand in a section that stays open, so the user comes back to the updated values
// above.
const Row kBlasterSetupMenu[] = {
    Section(0, nullptr),
    ShowValue("Current Address   ", &BlasterConfig.Address, 1),
    Translate("Current Type      ", BlasterTypeName, &BlasterConfig.Type),
    ShowValue("Current Interrupt ", &BlasterConfig.Interrupt, 0),
    ShowValue("Current 8-bit DMA ", &BlasterConfig.Dma8, 0),
    ShowValue("Current 16-bit DMA", &BlasterConfig.Dma16, 0),
    Section(1, ""),
    Call("Use These Settings and Continue...", "Use the settings above and continue with sound setup", nullptr, 0),
    Section(0, ""),
    Link("Change Address", "Change the address of the card", &BlasterAddressMenu),
    Link("Change Sound Card Type", "Change the type of card", &BlasterTypeMenu),
    Link("Change Interrupt", "Change the interrupt of the card", &BlasterInterruptMenu),
    Link("Change 8-bit DMA Channel", "Change the 8-bit DMA channel", &Blaster8DmaMenu),
    Link("Change 16-bit DMA Channel", "Change the 16-bit DMA channel", &Blaster16DmaMenu),
};

#define VOICES_CHOICE(n) Choice(#n " Voices", #n " Digital Voices", &NumVoices, n)
const Row kNumVoicesMenu[] = {
    Section(1, nullptr), VOICES_CHOICE(4),  VOICES_CHOICE(8),  VOICES_CHOICE(12), VOICES_CHOICE(16),
    VOICES_CHOICE(20),   VOICES_CHOICE(24), VOICES_CHOICE(28), VOICES_CHOICE(32),
};
#undef VOICES_CHOICE

const Row kNumBitsMenu[] = {
    Section(1, nullptr),
    Choice("8 Bit mixing", "Sounds are mixed with 8 Bits (lower quality)", &NumBits, 8),
    Choice("16 Bit mixing", "Sounds are mixed with 16 Bits (higher quality)", &NumBits, 16),
};

const Row kNumChannelsMenu[] = {
    Section(1, nullptr),
    Choice("Mono Sound", "Mono sound, no stereo imaging", &NumChannels, 1),
    Choice("Stereo Sound", "Stereo Sound, full stereo imaging", &NumChannels, 2),
};

// Pastes three zeros onto the number, so RATE_CHOICE(22) shows "22 Khz" and stores 22000. The
// argument has to be plain decimal digits for the pasting to form a valid number.
#define RATE_CHOICE(k) Choice(#k " Khz", "Set the mixing rate to " #k " Khz", &MixRate, k##000)
const Row kMixRateMenu[] = {
    Section(1, nullptr), RATE_CHOICE(8), RATE_CHOICE(11), RATE_CHOICE(16), RATE_CHOICE(22), RATE_CHOICE(44),
};
#undef RATE_CHOICE

#define EMU_CHOICE(value) Choice(#value, "Set Sound Blaster Emu Address to " #value, &BlasterConfig.Emu, value)
const Row kBlasterEmuAddressMenu[] = {
    Section(1, nullptr), EMU_CHOICE(0x610), EMU_CHOICE(0x620), EMU_CHOICE(0x630), EMU_CHOICE(0x640),
    EMU_CHOICE(0x650),   EMU_CHOICE(0x660), EMU_CHOICE(0x680),
};
#undef EMU_CHOICE

#define MIDI_CHOICE(value) Choice(#value, "Set Midi Port to " #value, &MidiPort, value)
const Row kMidiPortMenu[] = {
    Section(1, nullptr), MIDI_CHOICE(0x220), MIDI_CHOICE(0x230), MIDI_CHOICE(0x240), MIDI_CHOICE(0x250),
    MIDI_CHOICE(0x300),  MIDI_CHOICE(0x320), MIDI_CHOICE(0x330), MIDI_CHOICE(0x332), MIDI_CHOICE(0x334),
    MIDI_CHOICE(0x336),  MIDI_CHOICE(0x340), MIDI_CHOICE(0x360),
};
#undef MIDI_CHOICE

// Stores numbers that are positions in kControllerTypeNames. Since the rows are not in numeric
// order, a new controller needs a name at its own number there as well as a row here.
const Row kControllerChoiceMenu[] = {
    Section(1, nullptr),
    Choice("Keyboard Only", "Use only the keyboard to play Dreko", &ControllerType, 0),
    Choice("Keyboard and Mouse", "Use the keyboard and mouse to play Dreko", &ControllerType, 1),
    Choice("Keyboard and Joystick", "Use the keyboard and joystick to play Dreko", &ControllerType, 2),
    Choice("Keyboard and GamePad", "Use the keyboard and GamePad to play Dreko", &ControllerType, 4),
    Choice("Keyboard and FlightStick", "Use the keyboard and FlightStick to play Dreko", &ControllerType, 5),
    Choice("Keyboard and ThrustMaster/Wingman", "Use the keyboard and ThrustMaster or Wingman to play Dreko",
           &ControllerType, 6),
    Choice("Keyboard and External", "Use the keyboard and an External Control API to play Dreko",
           &ControllerType, 3),
};

// These strings are what a Pick row offers for an axis, so their spelling is part of the data the
// program stores and not just a label.
const char* const analogaxes[] = {"analog_turning", "analog_strafing", "analog_moving"};
// Must be kept equal to the number of strings in analogaxes by hand: a larger count would make the
// picker read past the end of the list.
constexpr int32_t kAnalogAxes = 3;

// The rows run left, middle, right, but the arrays hold left at 0, right at 1 and middle at 2,
// which is why the middle row uses index 2. The double-click section follows the same layout in
// its own array.
const Row kSetupMouseMenu[] = {
    Section(0, "Single Clicked Mouse Buttons"),
    Function("Left Button   ", "Assign a function to the left mouse button", MouseButtons[0]),
    Function("Middle Button ", "Assign a function to the middle mouse button", MouseButtons[2]),
    Function("Right Button  ", "Assign a function to the right mouse button", MouseButtons[1]),
    Section(0, "Double Clicked Mouse Buttons"),
    Function("Left Button   ", "Assign a function to the left mouse button double clicked", MouseButtonsClicked[0]),
    Function("Middle Button ", "Assign a function to the middle mouse button double clicked",
             MouseButtonsClicked[2]),
    Function("Right Button  ", "Assign a function to the right mouse button double clicked", MouseButtonsClicked[1]),
    Section(0, "Mouse Sensitivity"),
    FixedSlider("Adjust Mouse Sensitivity", "Change Mouse Sensitivity (the responsiveness of the mouse)",
                &MouseSensitivity, 0, 131072, 32767),
    Section(0, "Mouse Aiming Mode"),
    Radio("Mouse Aiming is a toggle button", "The Mouse Aiming mode is toggled every time the button is pressed.",
          &MouseAiming, 0),
    Radio("Mouse Aiming is a momentary button", "Mouse Aiming is enabled only while the button is depressed.",
          &MouseAiming, 1),
    Toggle("Invert Mouse Aiming up and down", "Invert Mouse Aiming up and down.", &MouseAimingFlipped),
};

// The hat uses elements 4 to 7 of the joystick button arrays, after the four real buttons. They
// run clockwise from the top: 4 up, 5 right, 6 down, 7 left, so the rows do not follow index
// order.
const Row kSetupHatButtonsMenu[] = {
    Section(0, "Single Clicked Hat Switch"),
    Function("Hat Up", "Assign a function to the up position of the Hat switch", JoystickButtons[4]),
    Function("Hat Down", "Assign a function to the down position of the Hat switch", JoystickButtons[6]),
    Function("Hat Left", "Assign a function to the left position of the Hat switch", JoystickButtons[7]),
    Function("Hat Right", "Assign a function to the right position of the Hat switch", JoystickButtons[5]),
    Section(0, "Double Clicked Hat Switch"),
    Function("Hat Up", "Assign a function to the up position of the Hat switch double-clicked",
             JoystickButtonsClicked[4]),
    Function("Hat Down", "Assign a function to the down position of the Hat switch double-clicked",
             JoystickButtonsClicked[6]),
    Function("Hat Left", "Assign a function to the left position of the Hat switch double-clicked",
             JoystickButtonsClicked[7]),
    Function("Hat Right", "Assign a function to the right position of the Hat switch double-clicked",
             JoystickButtonsClicked[5]),
};

// The four buttons, the same rows in the joystick and the gamepad menus.
#define BUTTON(n) Function("Button " #n, "Assign a function to Joystick button " #n, JoystickButtons[n - 1])
// Counts from 1 like BUTTON, so CLICKED(4) is element 3, and elements 4 and up stay free for the
// hat switch. Both macros must stay defined until the gamepad button table below has used them.
#define CLICKED(n)                                                                          \
  Function("Button " #n, "Assign a function to Joystick button " #n " Double Clicked", \
           JoystickButtonsClicked[n - 1])
const Row kSetupJoystickMenu[] = {
    Section(0, "Single Clicked Buttons"),
    BUTTON(1), BUTTON(2), BUTTON(3), BUTTON(4),
    Section(0, "Double Clicked Buttons"),
    CLICKED(1), CLICKED(2), CLICKED(3), CLICKED(4),
    Section(0, "Hat Switch Support"),
    Link("Configure Hat Switch", "Configure hat switch for FlightStick and ThrustMaster joysticks",
         &SetupHatButtonsMenu),
    Section(0, "Joystick Port"),
    Radio("Use Joystick Port 1", "Use Joystick port 1, the most common port.", &JoystickPort, 0),
    Radio("Use Joystick Port 2", "Use Joystick port 2, the most common port.", &JoystickPort, 1),
    Section(0, "Rudder Support"),
    Toggle("Enable Rudder", "Enable rudder support", &EnableRudder),
};

// Works on the same JoystickButtons arrays as the joystick menu, so a button assigned here changes
// there too; there is no separate set for the gamepad.
const Row kSetupGamePadButtonsMenu[] = {
    Section(0, "Single Clicked Buttons"),
    BUTTON(1), BUTTON(2), BUTTON(3), BUTTON(4),
    Section(0, "Double Clicked Buttons"),
    CLICKED(1), CLICKED(2), CLICKED(3), CLICKED(4),
};
#undef BUTTON
#undef CLICKED

// The first index is the axis, 0 for left-right and 1 for up-down; the second is the direction, 0
// for left or up and 1 for right or down. The digital tables for the mouse and the joystick use
// the same layout.
const Row kSetupGamePadMenu[] = {
    Section(0, nullptr),
    Function("GamePad Up   ", "Assign a function to the up direction of the GamePad", GamePadDigitalAxes[1][0]),
    Function("GamePad Down ", "Assign a function to the down direction of the GamePad", GamePadDigitalAxes[1][1]),
    Function("GamePad Left ", "Assign a function to the left direction of the GamePad", GamePadDigitalAxes[0][0]),
    Function("GamePad Right", "Assign a function to the right direction of the GamePad", GamePadDigitalAxes[0][1]),
    Section(0, ""),
    Link("Setup GamePad Buttons", "Configure buttons on GamePad", &SetupGamePadButtonsMenu),
};

const Row kSetupExternalMenu[] = {
    Section(0, nullptr),
    ShowString("", ExternalControlFilename, 16),
    Section(0, ""),
    Text("Change External Program Name", "Change the name of the external control program", ExternalControlFilename,
         16),
};

// Axis 0 is the left-right movement and axis 1 the forward-backward one, in the analog names, the
// scales and the digital functions alike. A negative scale is allowed, since the sliders run
// equally far on both sides of zero.
const Row kAdvancedMouseMenu[] = {
    Section(0, "Analog Setup"),
    Pick("Mouse X Axis   ", "Assign an analog function to the left-right movement of the Mouse", MouseAnalogAxes[0],
         analogaxes, kAnalogAxes),
    Pick("Mouse Y Axis   ", "Assign an analog function to the forward-backward movement of the Mouse",
         MouseAnalogAxes[1], analogaxes, kAnalogAxes),
    FixedSlider("Mouse X Axis Scale", "Change Mouse X Axis Scale factor", &MouseAnalogScales[0], -262144, 262144,
                65536),
    FixedSlider("Mouse Y Axis Scale", "Change Mouse Y Axis Scale factor", &MouseAnalogScales[1], -262144, 262144,
                65536),
    Section(0, "Digital Setup"),
    Function("Mouse Forward  ", "Assign a function to the forward movement of the Mouse", MouseDigitalAxes[1][0]),
    Function("Mouse Backward ", "Assign a function to the backward movement of the Mouse", MouseDigitalAxes[1][1]),
    Function("Mouse Left     ", "Assign a function to the left movement of the Mouse", MouseDigitalAxes[0][0]),
    Function("Mouse Right    ", "Assign a function to the right movement of the Mouse", MouseDigitalAxes[0][1]),
};

const Row kAdvancedJoystickMenu[] = {
    Section(0, "Analog Setup"),
    Pick("Joystick X Axis   ", "Assign an analog function to the left-right movement of the Joystick",
         JoystickAnalogAxes[0], analogaxes, kAnalogAxes),
    Pick("Joystick Y Axis   ", "Assign an analog function to the forward-backward movement of the Joystick",
         JoystickAnalogAxes[1], analogaxes, kAnalogAxes),
    FixedSlider("Joystick X Axis Scale", "Change Joystick X Axis Scale factor", &JoystickAnalogScales[0], -262144,
                262144, 65536),
    FixedSlider("Joystick Y Axis Scale", "Change Joystick Y Axis Scale factor", &JoystickAnalogScales[1], -262144,
                262144, 65536),
    Section(0, "Digital Setup"),
    Function("Joystick Forward  ", "Assign a function to the forward movement of the Joystick",
             JoystickDigitalAxes[1][0]),
    Function("Joystick Backward ", "Assign a function to the backward movement of the Joystick",
             JoystickDigitalAxes[1][1]),
    Function("Joystick Left     ", "Assign a function to the left movement of the Joystick",
             JoystickDigitalAxes[0][0]),
    Function("Joystick Right    ", "Assign a function to the right movement of the Joystick",
             JoystickDigitalAxes[0][1]),
};

// Shares the joystick arrays: the rudder is axis 2 and the throttle axis 3, after the stick's own
// 0 and 1. Those arrays therefore need at least four axes.
const Row kAdvancedRudderMenu[] = {
    Section(0, "Analog Setup"),
    Pick("Rudder            ", "Assign an analog function to the Rudder", JoystickAnalogAxes[2], analogaxes,
         kAnalogAxes),
    Pick("Throttle          ", "Assign an analog function to the Throttle", JoystickAnalogAxes[3], analogaxes,
         kAnalogAxes),
    FixedSlider("Joystick Rudder Axis Scale", "Change Joystick Rudder Axis Scale factor", &JoystickAnalogScales[2],
                -262144, 262144, 65536),
    FixedSlider("Joystick Throttle Axis Scale", "Change Joystick Throttle Axis Scale factor",
                &JoystickAnalogScales[3], -262144, 262144, 65536),
    Section(0, "Digital Setup"),
    Function("Rudder Left       ", "Assign a function to the left movement of the Rudder", JoystickDigitalAxes[2][0]),
    Function("Rudder Right      ", "Assign a function to the right movement of the Rudder",
             JoystickDigitalAxes[2][1]),
    Function("Throttle Forward  ", "Assign a function to the forward movement of the Throttle",
             JoystickDigitalAxes[3][0]),
    Function("Throttle Backward ", "Assign a function to the backward movement of the Throttle",
             JoystickDigitalAxes[3][1]),
};

const Row kAdvancedControlMenu[] = {
    Section(0, nullptr),
    Link("Advanced Mouse Setup", "Advanced setup for Mouse users", &AdvancedMouseMenu),
    Link("Advanced Joystick Setup", "Advanced setup for Joystick users", &AdvancedJoystickMenu),
    Link("Advanced Rudder/Throttle Setup", "Advanced setup for Rudder/Throttle users", &AdvancedRudderMenu),
};

const Row kControlMenu[] = {
    Section(0, nullptr),
    Translate("Current Controller Type", ControllerTypeName, &ControllerType),
    Section(0, ""),
    Link("Choose Controller Type", "Choose which controllers you would like to use in Dreko",
         &ControllerChoiceMenu),
    Call("Setup Keyboard", "Setup keyboard definitions for Dreko", DoKeyDefs, 0),
    Link("Setup Mouse", "Setup Mouse button definitions for Dreko", &SetupMouseMenu),
    Link("Setup Joystick", "Setup Joystick button definitions for Dreko", &SetupJoystickMenu),
    Link("Setup GamePad", "Setup GamePad for Dreko", &SetupGamePadMenu),
    Link("Setup External", "Setup External parameters for Dreko", &SetupExternalMenu),
    Link("Setup Advanced Control Options", "Advanced Control Setup allows full customization for Dreko",
         &AdvancedControlMenu),
};

// The stored numbers are rows of the size table in DoVesaBufferModeSetup: 0, 4, 8 and 9 give the
// sizes in these labels. A new row must use the position of its size in that table, not the next
// free number.
const Row kVesaSetupMenu[] = {
    Section(1, nullptr),
    Choice("320 x 200", "Set screen width to 320 pixels and screen height to 200 pixels", &VesaBufferMode, 0),
    Choice("320 x 400", "Set screen width to 320 pixels and screen height to 400 pixels", &VesaBufferMode, 4),
    Choice("640 x 480", "Set screen width to 640 pixels and screen height to 480 pixels", &VesaBufferMode, 8),
    Choice("800 x 600", "Set screen width to 800 pixels and screen height to 600 pixels", &VesaBufferMode, 9),
};

// Both rows run a function instead of storing a value, because a screen mode sets several
// variables together. The functions ignore the 0 passed to them, and the menu closes once one has
// been chosen.
const Row kDisplaySetupMenu[] = {
    Section(1, nullptr),
    Call("320 x 200 (Normal Mode)", "Set screen width to 320 pixels and screen height to 200 pixels",
         DoScreenBufferModeSetup, 0),
    Call("VESA modes (SVGA/VESA 2.0)", "VESA 2.0 modes require a VESA 2.0 driver", DoVesaBufferModeSetup, 0),
};

const Row kMainMenu[] = {
    Section(0, nullptr),
    ShowString("Current Filename", setupfilename, 13),
    Section(0, ""),
    Link("Sound Setup", "Setup sound and music for Dreko", &SoundSetupMenu),
    Link("Screen Setup", "Setup screen modes for Dreko", &DisplaySetupMenu),
    Link("Controller Setup", "Setup controls.  Change button and key assignments.", &ControlMenu),
    Link("Network Game", "Play a network game of Dreko", &NetworkGameMenu),
    Link("Modem Game", "Play a modem game of Dreko", &ModemGameMenu),
    Link("Serial Game", "Play a serial game of Dreko", &SerialGameMenu),
    Link("User Level", "Choose a user level for Dreko to start with", &UserLevelMenu),
    Text("Change Setup Filename", "Changes the filename of the SETUP configuration file for Dreko", setupfilename,
         13),
    Call("Save and launch Dreko", "Save the current setup and play Dreko", LaunchGame, 0),
};

// Every menu is made after the menus it links to.
const MenuDef kMenus[] = {
    {&RTSMenu, 0, "RTS Menu", kFooterB, kRTSMenu},
    {&UserLevelMenu, 0, "User Level Menu", kFooterB, kUserLevelMenu},
    {&QuitMenu, 1, nullptr, "Esc Aborts", kQuitMenu},
    {&ChangePortSpeedMenu, 0, "Change Port Speed", kFooterA, kChangePortSpeedMenu},
    {&PortSetupMenu, 0, "COM Port Setup", kFooterA, kPortSetupMenu},
    {&ModemSetupMenu, 0, "Modem Setup", kFooterA, kModemSetupMenu},
    {&NetworkSetupMenu, 1, "Network Socket #", kFooterA, kNetworkSetupMenu},
    {&MacrosSetupMenu, 0, "DrekoBath Macros Setup", kFooterA, kMacrosSetupMenu},
    {&PhoneNumberMenu, 0, "Phone Numbers", kFooterC, kPhoneNumberMenu},
    {&NetworkGameMenu, 0, "Network Game", kFooterA, kNetworkGameMenu},
    {&ModemGameMenu, 0, "Modem Game", kFooterA, kModemGameMenu},
    {&SerialGameMenu, 0, "Serial Game", kFooterA, kSerialGameMenu},
    {&SoundFXMenu, 0, "Choose Sound FX Card", kFooterA, kSoundFXMenu},
    {&MusicMenu, 0, "Choose Music Card", kFooterA, kMusicMenu},
    {&SoundSetupMenu, 0, "Sound Setup", kFooterA, kSoundSetupMenu},
    {&BlasterAddressMenu, 0, "Sound Blaster Address", kFooterA, kBlasterAddressMenu},
    {&BlasterTypeMenu, 0, "Sound Blaster Type", kFooterA, kBlasterTypeMenu},
    {&BlasterInterruptMenu, 0, "Sound Blaster Interrupt", kFooterA, kBlasterInterruptMenu},
    {&Blaster8DmaMenu, 0, "Sound Blaster 8-bit DMA", kFooterA, kBlaster8DmaMenu},
    {&Blaster16DmaMenu, 0, "Sound Blaster 16-bit DMA", kFooterA, kBlaster16DmaMenu},
    {&BlasterSetupMenu, 0, "Sound Blaster Configuration", kFooterA, kBlasterSetupMenu},
    {&NumVoicesMenu, 0, "Number of Voices", kFooterA, kNumVoicesMenu},
    {&NumBitsMenu, 0, "Number of Mixing Bits", kFooterA, kNumBitsMenu},
    {&NumChannelsMenu, 0, "Number of Channels", kFooterA, kNumChannelsMenu},
    {&MixRateMenu, 0, "Mixing Rate", kFooterA, kMixRateMenu},
    {&BlasterEmuAddressMenu, 0, "AWE32 Emu Address", kFooterA, kBlasterEmuAddressMenu},
    {&MidiPortMenu, 0, "MIDI Port", kFooterA, kMidiPortMenu},
    {&ControllerChoiceMenu, 0, "Choose a Controller Combination", kFooterA, kControllerChoiceMenu},
    {&SetupMouseMenu, 0, "Setup Mouse", kFooterD, kSetupMouseMenu},
    {&SetupHatButtonsMenu, 0, "Configure Hat Switch", kFooterD, kSetupHatButtonsMenu},
    {&SetupJoystickMenu, 0, "Setup Joystick", kFooterD, kSetupJoystickMenu},
    {&SetupGamePadButtonsMenu, 0, "Setup GamePad Buttons", kFooterD, kSetupGamePadButtonsMenu},
    {&SetupGamePadMenu, 0, "Setup GamePad", kFooterD, kSetupGamePadMenu},
    {&SetupExternalMenu, 0, "Setup External", kFooterD, kSetupExternalMenu},
    {&AdvancedMouseMenu, 0, "Advanced Mouse Setup", kFooterD, kAdvancedMouseMenu},
    {&AdvancedJoystickMenu, 0, "Advanced Joystick Setup", kFooterD, kAdvancedJoystickMenu},
    {&AdvancedRudderMenu, 0, "Advanced Rudder/Throttle Setup", kFooterD, kAdvancedRudderMenu},
    {&AdvancedControlMenu, 0, "Advanced Control Setup", kFooterD, kAdvancedControlMenu},
    {&ControlMenu, 0, "Controls Menu", kFooterA, kControlMenu},
    {&VesaSetupMenu, 0, "Choose a VESA 1.0/2.0 Mode", kFooterA, kVesaSetupMenu},
    {&DisplaySetupMenu, 0, "Screen Setup", kFooterA, kDisplaySetupMenu},
    {&MainMenu, 0, "Main Menu", kFooterA, kMainMenu},
};

// Makes the library entry that a row describes. The ENTRY_ calls take many neighbouring integers
// and character pointers, so two swapped arguments would still compile; compare the order with
// mnu_make.h when changing one. The title is used only in error messages.
void AddRow(MenuSection* s, const Row& r, const char* menuTitle) {
  switch (r.type) {
    case EntryType::MenuLink:
      // Catches a wrong order in kMenus: the target's pointer is still null if its definition
      // comes after this one. The fallback to "" is needed because a menu can have no title, as
      // QuitMenu does.
      if (!*r.menu) {
        Error("Menu %s links to a menu not made yet\n", menuTitle ? menuTitle : "");
        return;
      }
      ENTRY_MenuLink(s, r.text, r.help, *r.menu);
      break;
    case EntryType::FunctionLink:
      ENTRY_FunctionLink(s, r.text, r.help, r.function, r.argument);
      break;
    case EntryType::ToggleButton:
      ENTRY_ToggleButton(s, r.text, r.help, r.variable);
      break;
    case EntryType::String:
      ENTRY_String(s, r.text, r.help, r.buffer, r.length);
      break;
    case EntryType::Value:
      ENTRY_Value(s, r.text, r.help, r.variable, r.value);
      break;
    case EntryType::Choice:
      ENTRY_Choice(s, r.text, r.help, r.variable, r.value);
      break;
    case EntryType::EnterValue:
      ENTRY_EnterValue(s, r.text, r.help, r.variable, r.mode, r.minimum, r.maximum, r.scale, r.fixedpoint);
      break;
    case EntryType::DisplayValue:
      ENTRY_DisplayValue(s, r.text, r.variable, r.mode);
      break;
    case EntryType::DisplayString:
      // Help is passed on only for the visible kind, which can be chosen; the display-only kind
      // never becomes the current entry and has no use for it.
      if (r.visible)
        ENTRY_VisibleString(s, r.text, r.help, r.buffer, r.length);
      else
        ENTRY_DisplayString(s, r.text, r.buffer, r.length);
      break;
    case EntryType::TranslateValue:
      ENTRY_TranslateValue(s, r.text, r.translate, r.variable);
      break;
    case EntryType::ChooseFile:
      ENTRY_ChooseFile(s, r.text, r.help, r.buffer, r.directory, r.mask, r.length);
      break;
    case EntryType::FromFile:
      ENTRY_FromFile(s, r.text, r.help, r.filename, r.lines, r.targets[0], r.targets[1], r.targets[2], r.targets[3],
                     r.length);
      break;
    case EntryType::FromFunctions:
      ENTRY_FromFunctions(s, r.text, r.help, r.buffer, r.length);
      break;
    case EntryType::FromList:
      // Here count comes before length, and both are int32_t. The first is the number of strings
      // in the list, the second the size of the target buffer.
      ENTRY_FromList(s, r.text, r.help, r.buffer, r.list, r.count, r.length);
      break;
    case EntryType::DualString:
      ENTRY_DualString(s, r.help, r.buffer, r.buffer2, r.length, r.length2, r.prompt1, r.prompt2, r.target);
      break;
    case EntryType::Display:
      ENTRY_Display(s, r.text);
      break;
    default:
      // Reached by RunProgram, the one entry type without a case here: Row has no field for a
      // program name, so such an entry cannot be described in a table.
      Error("Menu %s has an entry of a kind its table cannot hold\n", menuTitle ? menuTitle : "");
      break;
  }
}

// Makes one menu by going through its rows once, in order. A section row becomes the current
// section and the entries after it are added to that one. An entry placed before the first section
// row has nowhere to go and is skipped without a message, so a table has to begin with Section.
Menu* BuildMenu(const MenuDef& def) {
  Menu* m = MENU_Create(def.centered, def.title, def.footer);
  MenuSection* section = nullptr;
  for (const Row& r : def.rows) {
    if (r.section)
      section = MENU_AddSection(m, r.exitonchoose, r.title);
    else if (section)
      AddRow(section, r, def.title);
  }
  return m;
}

// A screen mode chosen here is written, whatever the file held.
void ScreenChosen() {
  // These variables are assigned directly by the screen functions and not through an entry, so the
  // menu hook never hears of them. Each address is reported here after the new values are in
  // place.
  for (const int32_t* setting : {&ScreenMode, &ScreenWidth, &ScreenHeight}) SettingChosen(setting);
}

}  // namespace

// To be called once, before a menu is shown. It runs through kMenus from top to bottom and stores
// every finished menu in its global pointer at once, so that definitions further down can link to
// it; MainMenu comes last because it links to the others.
void SetupMenus() {
  for (const MenuDef& def : kMenus) *def.menu = BuildMenu(def);
  // What the player sets in an entry is written over its line in the file.
  SetMenuChosenHook(SettingChosen);
}

// The three lookups below have the shape the Translate rows expect. They return pointers to
// constant strings, which nobody has to free, and an empty string for a number without a name.
const char* SoundCardName(int32_t card) { return NameOf(kSoundCardNames, card); }
const char* BlasterTypeName(int32_t type) { return NameOf(kBlasterTypeNames, type); }
const char* ControllerTypeName(int32_t type) { return NameOf(kControllerTypeNames, type); }

// Run by the rows of the port speed menu with the baud rate as argument. It stores the rate,
// reports it, and then shows the advice for the faster rates.
void DoPortSpeedSetup(int32_t speed) {
  static const char kAdvice[] =
      "You should not need a greater port speed for\n"
      "Dreko.  If you experience any\n"
      "connect problems, please set the port speed\n"
      "back to 9600 BAUD.\n";
  PortSpeed = speed;
  // Needed because a function link only calls this function; without the report the new speed
  // would not count as set by the user.
  SettingChosen(&PortSpeed);
  // Covers every rate the menu offers except 9600, the one the advice recommends. The speed is
  // already stored by now, so the window informs the user but does not ask for consent.
  if (speed == 14400 || speed == 19200 || speed == 38400 || speed == 57600) ErrorWindow(kAdvice);
}

// Selects the normal mode, stored as ScreenMode 2 where the VESA path stores 1, with its fixed
// size of 320 by 200. VesaBufferMode is left alone, so an earlier VESA choice is still there if
// the user goes back to it.
void DoScreenBufferModeSetup(int32_t) {
  ScreenMode = 2;
  ScreenWidth = 320;
  ScreenHeight = 200;
  ScreenChosen();
}

// Runs a second menu from within the first to pick the size. The menu itself stores and reports
// VesaBufferMode; this function then turns that number into a width and a height.
void DoVesaBufferModeSetup(int32_t) {
  // Width and height for each value of VesaBufferMode. The menu offers four of the thirteen: 8
  // gives 640 by 480 and 9 gives 800 by 600. The others still count, since the variable may
  // already hold one of them.
  static const int32_t kSizes[13][2] = {{320, 200}, {360, 200}, {320, 240}, {360, 240}, {320, 400},
                                        {360, 400}, {640, 350}, {640, 400}, {640, 480}, {800, 600},
                                        {1024, 768}, {1280, 1024}, {1600, 1200}};
  ScreenMode = 1;
  // Reported before the size menu opens, so the change to VESA mode is kept even if the function
  // returns early below.
  SettingChosen(&ScreenMode);
  // The result is not used, so Esc does not cancel: the code goes on with whatever VesaBufferMode
  // holds. If it was 9 before, Esc sets 800 by 600 again.
  HandleMenu(VesaSetupMenu);
  // Keeps the table access within its 13 rows when the variable holds a number that did not come
  // from the menu. Width and height then stay as they were.
  if (VesaBufferMode < 0 || VesaBufferMode > 12) return;
  ScreenWidth = kSizes[VesaBufferMode][0];
  ScreenHeight = kSizes[VesaBufferMode][1];
  ScreenChosen();
  // Of the sizes on the menu, 320 by 200 (0) and 320 by 400 (4) bring up the advice, while 640 by
  // 480 (8) and 800 by 600 (9) do not. The settings are already reported when the window appears.
  if (VesaBufferMode <= 7) ErrorWindow(kVesaAdvice);
}
