/*
 * Runs the text-mode menus: HandleMenu opens a window, then reads a key, acts on it and redraws,
 * until Escape or a choice that ends the menu. The cursor is kept in the menu's own cursection and
 * curentry, so a menu opened again starts where it was left, and it is meant to rest on active
 * entries only. ChooseEntry writes through the pointers an entry carries and reports the address
 * to the chosen hook, which is how the owner of a setting hears of it. A link to another menu
 * calls HandleMenu again, so menus nest on the call stack.
 */
#include "setup/menu_lib.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/textscreen.h"
#include "setup/mnu_inpt.h"
#include "setup/mnu_util.h"
#include "setup/setup.h"
#include "setup/text_lib.h"
#include "setup/wndo_lib.h"
#include "src/lib/keyboard.h"
#include "src/lib/util_lib.h"

// Columns: window foreground, window background, then the active, inactive and display text
// colours. SetWindowTextColors finds a window's row again by its foreground, so the first column
// must differ between the rows.
const int32_t WindowColor[2][5] = {{11, 1, 15, 7, 10}, {15, 1, 15, 7, 10}};
int32_t ActiveColor = 15;
int32_t InActiveColor = 7;
int32_t DisplayColor = 10;

namespace {

// Key codes behind the 0 of an extended key.
enum : int32_t {
  kKeyKpad8 = 72, kKeyKpad2 = 80, kKeyKpadPeriod = 83, kKeyUp = 90, kKeyDelete = 95,
  kKeyKpdEnt = 104, kKeyDown = 106,
};

constexpr char kPressAnyKey[] = "Press any key to continue";

// Titles, footers and entry texts may be null, which counts as no width.
int32_t Length(const char* text) { return text ? int32_t(std::strlen(text)) : 0; }

bool EntryActive(const MenuEntry* e) { return e->state == kEntryActive; }

MenuChosenHook gChosenHook = nullptr;

// Without a hook, or for an entry with no variable or buffer, this does nothing, so callers need
// not test first.
void Chosen(const void* slot) {
  if (gChosenHook && slot) gChosenHook(slot);
}

// Every target a list entry copies its chosen record to.
void TargetsChosen(const MenuEntry* e) {
  // A FromFile entry can fill several targets and reports each one; the other types have their
  // result in buffer.
  if (e->type != EntryType::FromFile) return Chosen(e->buffer);
  for (const char* target : e->targets) Chosen(target);
}

bool SectionActive(const MenuSection* s) {
  for (int32_t i = 0; i < s->numentries; i++)
    if (EntryActive(s->entries[i])) return true;
  return false;
}

int32_t FirstActiveEntry(const MenuSection* s) {
  for (int32_t i = 0; i < s->numentries; i++)
    if (EntryActive(s->entries[i])) return i;
  return -1;
}

int32_t LastActiveEntry(const MenuSection* s) {
  for (int32_t i = s->numentries - 1; i >= 0; i--)
    if (EntryActive(s->entries[i])) return i;
  return -1;
}

// On failure the cursor stays where it was. NextEntry asks SectionActive before it calls this, so
// the error is for a menu with nothing to select.
void EnterSectionFromFirst(Menu* m, int32_t section) {
  MenuSection* s = m->sections[section];
  int32_t e = FirstActiveEntry(s);
  if (e < 0) {
    Error("Could not find active entry in current section from first\n");
    return;
  }
  m->cursection = int16_t(section);
  s->curentry = int16_t(e);
}

void EnterSectionFromLast(Menu* m, int32_t section) {
  MenuSection* s = m->sections[section];
  int32_t e = LastActiveEntry(s);
  if (e < 0) {
    Error("Could not find active entry in current section from last\n");
    return;
  }
  m->cursection = int16_t(section);
  s->curentry = int16_t(e);
}

// Looks through the rest of the section, then the later sections, then from section 0 again. That
// last pass includes the current section, so in a menu of one section Down on the last active
// entry returns to the first.
void NextEntry(Menu* m) {
  MenuSection* s = m->sections[m->cursection];
  for (int32_t i = s->curentry + 1; i < s->numentries; i++)
    if (EntryActive(s->entries[i])) {
      s->curentry = int16_t(i);
      return;
    }
  for (int32_t k = m->cursection + 1; k < m->numsections; k++)
    if (SectionActive(m->sections[k])) return EnterSectionFromFirst(m, k);
  for (int32_t k = 0; k < m->numsections; k++)
    if (SectionActive(m->sections[k])) return EnterSectionFromFirst(m, k);
}

void PreviousEntry(Menu* m) {
  MenuSection* s = m->sections[m->cursection];
  for (int32_t i = s->curentry - 1; i >= 0; i--)
    if (EntryActive(s->entries[i])) {
      s->curentry = int16_t(i);
      return;
    }
  for (int32_t k = m->cursection - 1; k >= 0; k--)
    if (SectionActive(m->sections[k])) return EnterSectionFromLast(m, k);
  // Section 0 is left for the call below without a test: with the cursor on an active entry and no
  // other section active, that entry must be in section 0.
  for (int32_t k = m->numsections - 1; k >= 1; k--)
    if (SectionActive(m->sections[k])) return EnterSectionFromLast(m, k);
  EnterSectionFromLast(m, 0);
}

// Puts an out-of-range cursection, such as the -1 of a menu without a cursor, on the first section
// with an active entry. Returns null when there is none.
MenuSection* GetCurrentMenuSection(Menu* m) {
  if (m->cursection < 0 || m->cursection >= m->numsections) {
    m->cursection = -1;
    for (int32_t k = 0; k < m->numsections; k++)
      if (SectionActive(m->sections[k])) {
        m->cursection = int16_t(k);
        break;
      }
    if (m->cursection < 0) {
      Error("Could not find an active section");
      return nullptr;
    }
  }
  return m->sections[m->cursection];
}

bool GetCurrentSectionEntry(MenuSection* s) {
  // An entry count lowered since the last showing leaves the last entry.
  if (s->curentry >= s->numentries) s->curentry = int16_t(LastActiveEntry(s));
  // A cursor still on an active entry is kept, so the player's place survives closing and
  // reopening the menu.
  if (s->curentry >= 0 && EntryActive(s->entries[s->curentry])) return true;
  s->curentry = -1;
  // With no cursor yet, prefers the entry whose value its variable already holds, so a list of
  // choices opens on the setting in force. The loop ends at the first match.
  for (int32_t i = 0; i < s->numentries && s->curentry < 0; i++) {
    const MenuEntry* e = s->entries[i];
    if (EntryActive(e) && (e->type == EntryType::Value || e->type == EntryType::Choice) && e->variable &&
        *e->variable == e->value)
      s->curentry = int16_t(i);
  }
  if (s->curentry < 0) s->curentry = int16_t(FirstActiveEntry(s));
  if (s->curentry < 0) {
    Error("Could not find an active entry");
    return false;
  }
  return true;
}

// Measures the texts for 0 to 19, so the window does not depend on the present value. The
// translate function must therefore accept each of these numbers.
int32_t TranslateWidth(const MenuEntry* e) {
  int32_t widest = 0;
  for (int32_t v = 0; v < 20; v++) widest = std::max(widest, Length(e->translate(v)));
  return widest;
}

std::string Cut(const char* text, int32_t width) {
  std::string s = text ? text : "";
  if (width < 0) width = 0;
  if (int32_t(s.size()) > width) s.resize(size_t(width));
  return s;
}

std::string ValueText(int32_t value, bool hex) {
  // Tested before the base, so an unset value reads "Default" in hexadecimal too, not 0xffffffff.
  if (value == -1) return "Default";
  char text[24];
  if (hex)
    std::snprintf(text, sizeof text, "0x%" PRIx32, uint32_t(value));
  else
    std::snprintf(text, sizeof text, "%" PRId32, value);
  return text;
}

void DrawDualString(int32_t handle, const MenuEntry* e, int32_t x, int32_t y, int32_t fg, int32_t bg,
                    bool current) {
  int32_t wbg = WindowBackgroundColor(handle);
  int32_t fieldColor = current ? 7 : 8;
  // The lengths count the terminator: with 30 the first field has 29 cells, and the second starts
  // at x + 31, leaving two blank cells between them.
  int32_t first = std::max(e->length - 1, 0), second = std::max(e->length2 - 1, 0);
  int32_t x2 = x + first + 2;
  ClearWindowLine(handle, y);
  // The fields are filled first and the names drawn over them, so the unused part of each field
  // remains visible.
  for (int32_t i = 0; i < first; i++) DrawWindowCharacter(handle, x + i, y, 176, fieldColor, wbg);
  for (int32_t i = 0; i < second; i++) DrawWindowCharacter(handle, x2 + i, y, 176, fieldColor, wbg);
  DrawWindowString(handle, x, y, Cut(e->buffer, first).c_str(), fg, bg);
  DrawWindowString(handle, x2, y, Cut(e->buffer2, second).c_str(), fg, bg);
}

void DrawMenuEntry(int32_t handle, const MenuEntry* e, int32_t x, int32_t y, bool current) {
  int32_t fg = EntryActive(e) ? ActiveColor : DisplayColor;
  int32_t bg = WindowBackgroundColor(handle);
  // The current entry is shown by exchanging its two colours.
  if (current) std::swap(fg, bg);
  if (e->type == EntryType::DualString) return DrawDualString(handle, e, x, y, fg, bg, current);
  std::string text;
  // The line is cleared first because the text in brackets varies in length; a shorter one would
  // leave the end of the old one behind.
  auto bracketed = [&](const std::string& inner) {
    ClearWindowLine(handle, y);
    text = std::string(e->text ? e->text : "") + " ( " + inner + " )";
  };
  switch (e->type) {
    case EntryType::ToggleButton:
    case EntryType::Value: {
      // A toggle is on at 1, a Value entry when the variable equals its own value. Several Value
      // entries on one variable thus act as a group with one mark.
      bool on = e->variable && *e->variable == (e->type == EntryType::Value ? e->value : 1);
      text = std::string(on ? "(\a) " : "( ) ") + (e->text ? e->text : "");
      break;
    }
    case EntryType::DisplayValue:
      ClearWindowLine(handle, y);
      text = std::string(e->text ? e->text : "") + " [ " + ValueText(*e->variable, e->mode != 0) + " ]";
      break;
    case EntryType::DisplayString:
      // The buffer may hold more than its field shows (a long file name);
      // it is outside text, shown as the cells can show it.
      bracketed(plt::TextToCells(e->buffer ? e->buffer : "", size_t(std::max(e->length - 1, 0))));
      break;
    case EntryType::TranslateValue:
      bracketed(e->translate ? e->translate(*e->variable) : "");
      break;
    case EntryType::FromFunctions:
    case EntryType::FromList:
      bracketed(e->buffer ? e->buffer : "");
      break;
    default:
      text = e->text ? e->text : "";
      break;
  }
  // Nothing is drawn over the frame.
  text = Cut(text.c_str(), WindowWidth(handle) + 1 - x);
  DrawWindowString(handle, x, y, text.c_str(), fg, bg);
}

int32_t WidestEntry(const MenuSection* s) {
  int32_t widest = 0;
  for (int32_t i = 0; i < s->numentries; i++) {
    int32_t w;
    GetEntryDimensions(s->entries[i], &w);
    widest = std::max(widest, w);
  }
  return widest;
}

// Empties the text of entries that hold a name and reports it as a choice, so the emptied value is
// also written to the file. Other types ignore the key.
void DeleteEntry(MenuEntry* e) {
  switch (e->type) {
    case EntryType::DualString:
      if (e->buffer) e->buffer[0] = '\0';
      if (e->buffer2) e->buffer2[0] = '\0';
      Chosen(e->buffer);
      Chosen(e->buffer2);
      break;
    case EntryType::FromFunctions:
    case EntryType::ChooseFile:
    case EntryType::FromList:
      if (e->buffer) e->buffer[0] = '\0';
      Chosen(e->buffer);
      break;
    default:
      break;
  }
}

void EditEntry(MenuEntry* e) {
  if (e->type != EntryType::DualString) return;
  // Cancelling the first prompt skips the second; cancelling the second keeps the first name as
  // entered.
  if (!MenuInputString(e->buffer, e->prompt1, 1, e->length)) return;
  Chosen(e->buffer);
  if (MenuInputString(e->buffer2, e->prompt2, 1, e->length2)) Chosen(e->buffer2);
}

void ChooseEntry(MenuEntry* e) {
  switch (e->type) {
    case EntryType::MenuLink:
      if (e->menu) HandleMenu(e->menu);
      break;
    case EntryType::FunctionLink:
      if (e->function) e->function(e->argument);
      break;
    case EntryType::ToggleButton:
      if (e->variable) *e->variable ^= 1;
      Chosen(e->variable);
      break;
    case EntryType::String:
    case EntryType::DisplayString:
      if (MenuInputString(e->buffer, e->text, 1, e->length)) Chosen(e->buffer);
      break;
    case EntryType::Value:
    case EntryType::Choice:
      if (e->variable) *e->variable = e->value;
      Chosen(e->variable);
      break;
    case EntryType::EnterValue: {
      // Only an accepted input is reported; leaving the prompt does not mark the setting as
      // chosen.
      int32_t taken;
      if (e->mode == kValueSlider)
        taken = MenuInputSlider(e->variable, e->text, e->minimum, e->maximum, e->fixedpoint, e->scale);
      else
        taken = MenuInputValue(e->variable, e->text, 1, e->mode == kValueHex, e->minimum, e->maximum);
      if (taken) Chosen(e->variable);
      break;
    }
    case EntryType::DualString:
      // Choosing a pair copies its second text to the target; the first only identifies it on
      // screen.
      if (e->target && e->buffer2) {
        // The target is at least as long as the second field.
        std::snprintf(e->target, size_t(e->length2), "%s", e->buffer2);
        Chosen(e->target);
      }
      break;
    case EntryType::FromFile:
      if (DoFromFile(e)) TargetsChosen(e);
      break;
    case EntryType::FromFunctions:
      if (DoFromFunctions(e)) TargetsChosen(e);
      break;
    case EntryType::ChooseFile:
      if (DoChooseFile(e)) TargetsChosen(e);
      break;
    case EntryType::FromList:
      if (DoFromPickList(e)) TargetsChosen(e);
      break;
    case EntryType::RunProgram:
      LaunchProgram(e->program, nullptr, 0, 1);
      break;
    default:
      break;
  }
}

void DisplayMenu(Menu* m) {
  int32_t width, height;
  GetMenuDimensions(m, &width, &height);
  // Counted before this window opens, so a menu opened from another gets the other colour row.
  int32_t set = WindowsOpen() % 2;
  m->window = int16_t(OpenCenteredWindow(width, height, WindowColor[set][0], WindowColor[set][1]));
  SetWindowTextColors(m->window);
  DrawMenu(m);
}

}  // namespace

// A block whose lines all fit a window on the screen: longer lines (a
// message naming a long path) are broken at a blank, or cut where there is
// none.
std::string FitBlock(const char* block) {
  // On a screen of 80 columns this is 73; the 4 that ErrorWindow adds make a window of 77. The
  // floor of 16 keeps the limit positive on a very narrow screen.
  const size_t most = size_t(std::max(maxtextwidth - 7, 16));
  std::string out;
  std::string text = block ? block : "";
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    bool last = end == std::string::npos;
    std::string line = text.substr(start, last ? std::string::npos : end - start);
    while (line.size() > most) {
      // The search includes position most itself: a blank there leaves a part of exactly the full
      // width. A blank at 0 would give an empty line, so it counts as none.
      size_t cut = line.rfind(' ', most);
      if (cut == std::string::npos || cut == 0) cut = most;
      out += line.substr(0, cut) + "\n";
      // The blank at the break is dropped, but a hard cut loses no character. cut is at least 1,
      // so the line gets shorter each time.
      line = line.substr(line[cut] == ' ' ? cut + 1 : cut);
    }
    out += line;
    if (last) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// These widths have to follow the forms DrawMenuEntry builds; a text that outgrows the window is
// cut there.
void GetEntryDimensions(const MenuEntry* e, int32_t* width) {
  int32_t text = Length(e->text);
  switch (e->type) {
    case EntryType::ToggleButton:
    case EntryType::Value:
      *width = text + 4;
      break;
    // The brackets and their blanks take 5, which leaves 7 for the value, just enough for
    // "Default".
    case EntryType::DisplayValue:
      *width = text + 12;
      break;
    case EntryType::DisplayString:
      *width = text + e->length - 1 + 6;
      break;
    case EntryType::DualString:
      *width = e->length - 1 + e->length2 - 1 + 3;
      break;
    case EntryType::TranslateValue:
      *width = text + (e->translate ? TranslateWidth(e) : 0) + 5;
      break;
    case EntryType::FromFunctions:
    case EntryType::FromList:
      *width = text + 36;
      break;
    default:
      *width = text;
      break;
  }
}

// The height is the number of the last row, counted from 0. A title, five entries and a footer
// give 5 + 2 + 2 - 1 = 8: title on 0, divider on 1, entries on 2 to 6, divider on 7, footer on 8.
void GetMenuDimensions(const Menu* m, int32_t* width, int32_t* height) {
  int32_t widest = std::max(Length(m->title), Length(m->footer));
  int32_t rows = 0;
  for (int32_t k = 0; k < m->numsections; k++) {
    const MenuSection* s = m->sections[k];
    widest = std::max({widest, WidestEntry(s), Length(s->title)});
    rows += s->numentries + (s->title ? 1 : 0);
  }
  *width = widest + 1;
  *height = rows + (m->title ? 2 : 0) + (m->footer ? 2 : 0) - 1;
}

void SetWindowTextColors(int32_t handle) {
  int32_t set = WindowForegroundColor(handle) == WindowColor[1][0] ? 1 : 0;
  ActiveColor = WindowColor[set][2];
  InActiveColor = WindowColor[set][3];
  DisplayColor = WindowColor[set][4];
}

void DrawMenu(Menu* m) {
  int32_t handle = m->window;
  int32_t width = WindowWidth(handle);
  int32_t wfg = WindowForegroundColor(handle), wbg = WindowBackgroundColor(handle);
  int32_t row = 0;
  if (m->title) {
    DrawWindowCenteredString(handle, 0, m->title, wfg, wbg);
    DrawWindowDivider(handle, 1);
    row = 2;
  }
  int32_t widestAll = 0;
  for (int32_t k = 0; k < m->numsections; k++) widestAll = std::max(widestAll, WidestEntry(m->sections[k]));
  const char* help = nullptr;
  for (int32_t k = 0; k < m->numsections; k++) {
    const MenuSection* s = m->sections[k];
    // A centred menu places each section by its own widest entry; otherwise they share one column,
    // so entries line up from section to section.
    int32_t widest = m->centered ? WidestEntry(s) : widestAll;
    int32_t column = (width - widest + 1) / 2;
    if (s->title) {
      // The title is written over the divider, so the two share the single row GetMenuDimensions
      // counts for them.
      DrawWindowDivider(handle, row);
      DrawWindowString(handle, 1, row, s->title, kSectionTitleColor, wbg);
      row++;
    }
    for (int32_t i = 0; i < s->numentries; i++, row++) {
      bool current = k == m->cursection && i == s->curentry;
      if (current) help = s->entries[i]->help;
      DrawMenuEntry(handle, s->entries[i], column, row, current);
    }
  }
  if (m->footer) {
    DrawWindowDivider(handle, row);
    DrawWindowCenteredString(handle, row + 1, m->footer, wfg, wbg);
  }
  DrawHelpString(help);
}

void SetMenuChosenHook(MenuChosenHook hook) { gChosenHook = hook; }

// Returns 0 when a choice in a section with exitonchoose closed the menu, and 1 after Escape or
// when no entry can be selected; in that last case no window is opened.
int32_t HandleMenu(Menu* m) {
  MenuSection* s = GetCurrentMenuSection(m);
  if (!s || !GetCurrentSectionEntry(s)) return 1;
  DisplayMenu(m);
  int32_t result = 1;
  for (;;) {
    // Fetched anew for each key, since the last one may have moved the cursor.
    MenuSection* section = m->sections[m->cursection];
    MenuEntry* entry = section->entries[section->curentry];
    bool choose = false;
    char ch = KB_Getch();
    // An extended key arrives as 0 followed by its code, so a second read is needed before the
    // next key.
    if (ch == 0) {
      switch (uint8_t(KB_Getch())) {
        case kKeyUp:
        case kKeyKpad8:
          PreviousEntry(m);
          break;
        case kKeyDown:
        case kKeyKpad2:
          NextEntry(m);
          break;
        case kKeyDelete:
        case kKeyKpadPeriod:
          DeleteEntry(entry);
          break;
        case kKeyKpdEnt:
          choose = true;
          break;
        default:
          break;
      }
    } else if (ch == 13 || ch == ' ') {
      choose = true;
    } else if (ch == 27) {
      result = 1;
      break;
    } else if (ch == 'E' || ch == 'e') {
      EditEntry(entry);
    }
    if (choose) {
      ChooseEntry(entry);
      if (section->exitonchoose) {
        result = 0;
        break;
      }
    }
    // A menu or window opened by the choice may have changed the shared text colours, so they are
    // taken from this window again before it is redrawn.
    SetWindowTextColors(m->window);
    DrawMenu(m);
  }
  CloseWindow(m->window);
  m->window = -1;
  return result;
}

void ErrorWindow(const char* text) {
  // Keys typed before the window appeared must not dismiss it. The flush at the end drops the
  // second half of an extended key, which the menu would otherwise take as a key of its own.
  KB_FlushKeyboardQueue();
  std::string fitted = FitBlock(text);
  const char* block = fitted.c_str();
  int32_t widest, lines;
  BlockSize(block, &widest, &lines);
  // The width is the last column's number, so the prompt's 25 characters need at least 24.
  int32_t width = std::max(widest + 4, Length(kPressAnyKey) - 1);
  int32_t handle = OpenCenteredWindow(width, lines, 7, 4);
  DrawWindowCenteredBlock(handle, 0, block, 15, 4);
  DrawWindowCenteredString(handle, lines, kPressAnyKey, 7, 4);
  KB_Getch();
  CloseWindow(handle);
  KB_FlushKeyboardQueue();
}

// Returns at once with the window open; the caller closes it by the handle.
int32_t MessageWindow(const char* text) {
  std::string fitted = FitBlock(text);
  const char* block = fitted.c_str();
  int32_t widest, lines;
  BlockSize(block, &widest, &lines);
  int32_t handle = OpenCenteredWindow(widest + 4, std::max(lines - 1, 0), 7, 15);
  DrawWindowCenteredBlock(handle, 0, block, 1, 15);
  return handle;
}

void DrawBorder(int32_t row) { DrawBlankLine(0, row, maxtextwidth, 0, 7); }

void DrawHelpString(const char* text) {
  int32_t row = maxtextheight - 1;
  // Wipes the previous entry's help, also when the new entry has none.
  DrawBorder(row);
  if (text) DrawString((maxtextwidth - Length(text)) / 2, row, text, 0, 7);
}

void DrawSlider(int32_t handle, int32_t x, int32_t y, int32_t length, int32_t position, int32_t vertical) {
  int32_t fg = WindowForegroundColor(handle);
  // Checked before the clamp, whose upper bound would otherwise lie below its lower one.
  if (length <= 0) return;
  position = std::clamp(position, 0, length - 1);
  auto put = [&](int32_t i, uint8_t ch) {
    if (vertical)
      DrawWindowCharacter(handle, x, y + i, ch, fg, 0);
    else
      DrawWindowCharacter(handle, x + i, y, ch, fg, 0);
  };
  // The slider takes length + 2 cells. With length 10 and position 3 the ends are cells 0 and 11,
  // the track is 1 to 10 and the marker is on cell 4.
  put(0, vertical ? 31 : 16);
  for (int32_t i = 0; i < length; i++) put(i + 1, i == position ? 219 : 176);
  put(length + 1, vertical ? 30 : 17);
}
