// Setup's menu library: a menu is up to 8 sections of up to 20 entries, each
// entry one of 17 types that decides how it is drawn, what choosing it does
// and which variable of the program it shows or changes.  Menus are made
// once (mnu_make.h), live for the whole run and remember their current
// section and entries between showings.
//
// HandleMenu shows a menu in a centred window and runs its key loop until the
// user leaves it: Esc returns 1; choosing an entry of an exit-on-choose
// section returns 0.  Up / Down (and keypad 8 / 2) move over the active
// entries, wrapping across sections; Enter, keypad Enter or Space choose;
// Delete (and keypad .) empties; 'E' edits a two-field entry.
//
// Entries hold pointers to the program's variables and buffers as given;
// they must outlive the menus.  A menu with no active entry, and any limit
// passed, is fatal through Error.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kMaxMenuSections = 8;
constexpr int32_t kMaxSectionEntries = 20;

enum class EntryType : uint8_t {
  MenuLink = 0,
  FunctionLink = 1,
  ToggleButton = 2,
  String = 3,
  Value = 4,
  Choice = 5,
  EnterValue = 6,
  DisplayValue = 7,
  DisplayString = 8,  // also VisibleString, told apart by the state
  DualString = 9,
  TranslateValue = 10,
  FromFile = 11,
  FromFunctions = 12,
  ChooseFile = 13,
  FromList = 14,
  RunProgram = 15,
  Display = 16,
};

enum : uint8_t { kEntryDisplayOnly = 1, kEntryActive = 2 };
enum : int32_t { kValueDecimal = 0, kValueHex = 1, kValueSlider = 2 };

struct Menu;
using MenuFunction = void (*)(int32_t argument);
using TranslateFunction = const char* (*)(int32_t value);

struct MenuEntry {
  EntryType type;
  uint8_t state;
  const char* text;  // for a DualString, the first buffer
  const char* help;
  // MenuLink
  Menu* menu;
  // FunctionLink, RunProgram (argument)
  MenuFunction function;
  int32_t argument;
  // ToggleButton (the flag), Value, Choice, EnterValue, DisplayValue,
  // TranslateValue
  int32_t* variable;
  int32_t value;
  // EnterValue: mode (decimal, hex, slider); DisplayValue: hex flag in mode
  int32_t mode, minimum, maximum, scale, fixedpoint;
  // String, DisplayString, VisibleString, DualString (first); the target of
  // FromFunctions, ChooseFile and FromList
  char* buffer;
  int32_t length;
  // DualString
  char* buffer2;
  int32_t length2;
  const char* prompt1;
  const char* prompt2;
  char* target;
  // TranslateValue
  TranslateFunction translate;
  // FromFile: file, lines per record and up to four targets
  const char* filename;
  int32_t linesperrecord;
  char* targets[4];
  // ChooseFile: directory buffer and mask
  char* directory;
  const char* mask;
  // FromList
  const char* const* list;
  int32_t count;
  // RunProgram
  const char* program;
};

struct MenuSection {
  int16_t numentries;
  int16_t curentry;  // -1 until first needed
  int16_t exitonchoose;
  char* title;       // non-null (even empty) draws a divider above the section
  MenuEntry* entries[kMaxSectionEntries];
};

struct Menu {
  int16_t numsections;
  int16_t cursection;  // -1 until first shown
  int16_t window;      // while shown, else -1
  int16_t centered;    // 0: one column for all sections; 1: each centred alone
  char* title;
  char* footer;
  MenuSection* sections[kMaxMenuSections];
};

// Colours of the top menu window: two sets of {window foreground, window
// background, active, inactive, display}, the set chosen by how many windows
// were open when the menu's window opened (even: set 0).
extern const int32_t WindowColor[2][5];
extern int32_t ActiveColor;
extern int32_t InActiveColor;
extern int32_t DisplayColor;
constexpr int32_t kSectionTitleColor = 14;

int32_t HandleMenu(Menu* menu);
// The user set a variable or buffer of the program through an entry: took
// a value (even the one it held), a text, a list's record or a file, or
// emptied it.  The hook is called with its address after the entry set it
// (null: none); Escape out of a box or a list calls nothing.
using MenuChosenHook = void (*)(const void* slot);
void SetMenuChosenHook(MenuChosenHook hook);
// The block as the message windows show it: lines too wide for a window on
// the screen broken at a blank, or cut where there is none.
std::string FitBlock(const char* block);
// Shows the block with "Press any key to continue" and waits for one key.
// Lines too wide for a window on the screen are broken at blanks.
void ErrorWindow(const char* block);
// Shows the block and returns the window for the caller to close; lines are
// broken as for ErrorWindow.
int32_t MessageWindow(const char* block);
// The screen's bottom row: blanked, then the text centred (0 on 7).
void DrawHelpString(const char* text);
void DrawBorder(int32_t row);
// A bar of length cells between two end marks, the knob (219) at position
// (kept within the bar), in the window's foreground on colour 0.
// Horizontal: ends 16 and 17 from column x; vertical: ends 31 (top) and 30
// (bottom) from row y.
void DrawSlider(int32_t handle, int32_t x, int32_t y, int32_t length, int32_t position, int32_t vertical);

// Entry geometry and drawing, shared with the pickers.
void GetEntryDimensions(const MenuEntry* entry, int32_t* width);
void GetMenuDimensions(const Menu* menu, int32_t* width, int32_t* height);
void SetWindowTextColors(int32_t handle);
void DrawMenu(Menu* menu);
