/*
 * Keeps the key bindings of the game functions, with an editor for them, and runs the pickers that
 * fill a menu entry from a list. Bindings live in the shared keydefs list:
 * InitializeKeyDefinitions fills it from defaults and script, DoKeyDefs lets the user change it
 * and WriteKeyDefinitions stores it back. Each picker gathers its lines into a PickList from a
 * file, a directory, the function names or a fixed array; DoFromList then shows them and copies
 * the chosen record into the entry's targets. Both windows share the same keys for moving through
 * rows.
 */
#include "setup/mnu_util.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "setup/menu_lib.h"
#include "setup/text_lib.h"
#include "setup/wndo_lib.h"
#include "src/lib/config_keys.h"
#include "src/lib/file_lib.h"
#include "src/lib/keyboard.h"
#include "src/lib/scriplib.h"
#include "src/lib/shown.h"
#include "src/lib/tokenlib.h"
#include "src/lib/util_lib.h"
#include "src/lib/vidmsdos.h"

// A ring with a head node that holds no function: walks start at keydefs->next and stop on coming
// back to keydefs. Null until InitKeyDefList runs and again after FreeKeyDefList.
KeyDefNode* keydefs = nullptr;

namespace {

// The text must not be null. The copy comes from SafeMalloc and is released through FreeText.
char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(SafeMalloc(int32_t(n)));
  std::memcpy(copy, text, n);
  return copy;
}

// Takes the pointer by reference to null it, so the slot reads as empty and a second call does
// nothing.
void FreeText(char*& text) {
  // Only slots that hold a text are freed; freeing an empty one is fatal.
  if (text) SafeFree(text);
  text = nullptr;
}

bool ValidSlot(int32_t slot) { return slot == 0 || slot == 1; }

// Key codes behind the 0 of an extended key.
enum : int32_t {
  kKeyF1 = 59, kKeyKpad7 = 71, kKeyKpad8 = 72, kKeyKpad9 = 73, kKeyKpad4 = 75, kKeyKpad6 = 77, kKeyKpad1 = 79,
  kKeyKpad2 = 80, kKeyKpad3 = 81, kKeyUp = 90, kKeyDelete = 95, kKeyHome = 97, kKeyEnd = 98, kKeyPgUp = 99,
  kKeyPgDn = 100, kKeyKpdEnt = 104, kKeyDown = 106, kKeyLeft = 107, kKeyRight = 108,
};
constexpr char kEnter = 13, kEscape = 27;

// Where a list scrolls to: PgUp and PgDn move a page only from a page away
// from the ends, else to the end.
constexpr int32_t kPage = 16;
// Row 17 goes to 1, row 16 straight to 0.
int32_t PageUp(int32_t current) { return current > kPage ? current - kPage : 0; }
int32_t PageDown(int32_t current, int32_t count) {
  // With 40 rows, row 22 moves to 38 and row 23 to the last, 39. An empty list gives 0, not -1.
  return current < count - (kPage + 1) ? current + kPage : std::max(count - 1, 0);
}
// The first of at most kPage rows shown, the current one in the middle when
// it can be.
int32_t FirstShown(int32_t current, int32_t count) {
  // With 40 rows, row 20 shows from 12 and row 39 from 24. The inner max keeps the upper bound at
  // 0 for short lists, since clamp needs its bounds in order.
  return std::clamp(current - kPage / 2, 0, std::max(count - kPage, 0));
}

// A movement key of a list; false for any other key.
bool MoveInList(int32_t code, int32_t count, int32_t* current) {
  // True means the key was a movement key, even at an end where the row stays put. In a list with
  // rows, current stays within 0 to count - 1.
  switch (code) {
    case kKeyUp:
    case kKeyKpad8:
      if (*current > 0) (*current)--;
      return true;
    case kKeyDown:
    case kKeyKpad2:
      if (*current < count - 1) (*current)++;
      return true;
    case kKeyPgUp:
    case kKeyKpad9:
      *current = PageUp(*current);
      return true;
    case kKeyPgDn:
    case kKeyKpad3:
      *current = PageDown(*current, count);
      return true;
    case kKeyHome:
    case kKeyKpad7:
      *current = 0;
      return true;
    case kKeyEnd:
    case kKeyKpad1:
      *current = std::max(count - 1, 0);
      return true;
    default:
      return false;
  }
}

int32_t Length(const char* text) { return int32_t(std::strlen(text)); }

// ---------------------------------------------------------------------------
// Key-definition editor

constexpr char kKeyDefTitle[] = "Choose a key definition to modify";
constexpr char kKeyDefFooter1[] = "Esc Exits  F1 Set All Key Defaults";
constexpr char kKeyDefFooter2[] = "\x18\x19\x1a\x1b Move  Del Deletes  \x11\xC4\xD9 Selects";
// Rows 2 to 17 hold the 16 definitions, row 18 the divider, rows 19 and 20 the footers. A change
// to kPage or to the first row has to be matched here.
constexpr int32_t kKeyDefHeight = 20;
constexpr int32_t kKeyDefFirstRow = 2;
constexpr int32_t kKeyFieldWidth = 6;
constexpr int32_t kKeyDefBarCells = 14;

// What the editor shows. The rows borrow nodes owned by keydefs, so no node may be deleted while
// the view is in use; changing their key texts is fine.
struct KeyDefView {
  std::vector<KeyDefNode*> rows;
  int32_t widest = 0;  // the widest function name
  int32_t current = 0;
  int32_t column = 0;  // 0 primary, 1 secondary
};

int32_t OpenKeyDefinitionWindow(const KeyDefView& v) {
  int32_t width = std::max({v.widest + 15 + 4, Length(kKeyDefTitle) - 1, Length(kKeyDefFooter1) - 1,
                            Length(kKeyDefFooter2) - 1});
  int32_t handle = OpenCenteredWindow(width, kKeyDefHeight, 11, 1);
  DrawWindowCenteredString(handle, 0, kKeyDefTitle, 11, 1);
  DrawWindowDivider(handle, 1);
  DrawWindowDivider(handle, kKeyDefHeight - 2);
  DrawWindowCenteredString(handle, kKeyDefHeight - 1, kKeyDefFooter1, 11, 1);
  DrawWindowCenteredString(handle, kKeyDefHeight, kKeyDefFooter2, 11, 1);
  return handle;
}

void DrawKeyDefs(int32_t handle, const KeyDefView& v) {
  int32_t fg = WindowForegroundColor(handle), bg = WindowBackgroundColor(handle);
  for (int32_t row = kKeyDefFirstRow; row < kKeyDefFirstRow + kPage; row++) ClearWindowLine(handle, row);
  int32_t count = int32_t(v.rows.size());
  int32_t first = FirstShown(v.current, count);
  for (int32_t i = 0; i < kPage && first + i < count; i++) {
    const KeyDefNode* n = v.rows[size_t(first + i)];
    int32_t row = kKeyDefFirstRow + i;
    // The current row is drawn with the window's colours swapped.
    bool currentRow = first + i == v.current;
    if (currentRow)
      DrawWindowString(handle, 2, row, n->name, bg, fg);
    else
      DrawWindowString(handle, 2, row, n->name, fg, bg);
    for (int32_t slot = 0; slot < 2; slot++) {
      // With a widest name of 10 the two fields start at columns 14 and 21, six cells each with
      // one between.
      int32_t x = v.widest + 4 + slot * (kKeyFieldWidth + 1);
      bool underCursor = currentRow && slot == v.column;
      // The dots go down first, so they remain behind a short key name and fill an empty slot.
      DrawWindowString(handle, x, row, std::string(size_t(kKeyFieldWidth), '.').c_str(), underCursor ? 7 : 8, bg);
      if (!n->keys[slot]) continue;
      std::string key(n->keys[slot], size_t(std::min(Length(n->keys[slot]), kKeyFieldWidth)));
      if (underCursor)
        DrawWindowString(handle, x, row, key.c_str(), bg, fg);
      else
        DrawWindowString(handle, x, row, key.c_str(), fg, bg);
    }
  }
  // The last row gives exactly 14, one past the bar's last cell, and is pulled back to 13. With
  // one row the division by count - 1 is avoided.
  int32_t knob = count > 1 ? v.current * kKeyDefBarCells / (count - 1) : 0;
  if (knob == kKeyDefBarCells) knob = kKeyDefBarCells - 1;
  DrawSlider(handle, WindowWidth(handle), kKeyDefFirstRow, kKeyDefBarCells, knob, 1);
}

// Asks for a key until one can be stored. The same key in both slots of a function is refused and
// asked for again, but a key held by another function only brings a warning: it is assigned, and
// the other function keeps it too.
void AssignKey(KeyDefNode* node, int32_t slot) {
  char text[160];
  for (;;) {
    const char* key = GetNewKey();
    if (!key[0]) return;  // only when the program is ending
    const char* other = node->keys[1 - slot];
    if (other && strcasecmp(other, key) == 0) {
      std::snprintf(text, sizeof text, "ERROR: %s cannot be assigned to %s twice.\n", key, node->name);
      ErrorWindow(text);
      continue;
    }
    // The function's own other slot was ruled out above and this slot is skipped, so a holder
    // found here is another function.
    if (KeyDefNode* holder = IsKeyUsed(node, key, slot)) {
      std::snprintf(text, sizeof text, "WARNING: %s has already been assigned to %s\n", key, holder->name);
      ErrorWindow(text);
    }
    AddKeyDef(node->name, key, slot);
    node->chosen = true;
    return;
  }
}

// ---------------------------------------------------------------------------
// List pickers

constexpr char kPickTitle[] = "Choose an entry from the list";
constexpr char kPickFooter[] = "Esc Exits  \x18\x19 Move  \x11\xC4\xD9 Selects";
constexpr int32_t kPickMinHeight = 6;
constexpr int32_t kPickMaxHeight = 19;
constexpr int32_t kPickFirstRow = 2;

// The text as a target may hold it: no double quote, no control character,
// at most size - 1 characters.
void CopyToTarget(char* target, int32_t size, const std::string& text) {
  // A null target is how an entry leaves out a line it does not want.
  if (!target || size < 1) return;
  std::string clean;
  for (char c : text)
    if (uint8_t(c) >= ' ' && uint8_t(c) != 0x7F && c != '"') clean += c;
  // Cut after the filtering, so dropped characters take no room, and only between whole UTF-8
  // characters.
  clean.resize(Utf8Fitting(clean, size_t(size - 1)));
  std::memcpy(target, clean.c_str(), clean.size() + 1);
}

char* TargetOf(MenuEntry* entry, size_t line) {
  // Only a file record has several lines to hand out, one per target; the other pickers use the
  // first line alone.
  if (entry->type == EntryType::FromFile) return line < 4 ? entry->targets[line] : nullptr;
  return line == 0 ? entry->buffer : nullptr;
}

// Expects letter in lower case. Pressing a letter again steps on: with alpha, beta, bravo, "b"
// goes to beta, then bravo, then stays, as the search does not wrap round.
int32_t FirstLetterMatch(const PickList& list, int32_t current, char letter) {
  auto starts = [&](int32_t i) {
    const std::vector<std::string>& r = list[size_t(i)];
    return !r.empty() && !r[0].empty() && std::tolower(uint8_t(r[0][0])) == letter;
  };
  int32_t count = int32_t(list.size());
  int32_t from = current < count && starts(current) ? current + 1 : 0;
  for (int32_t i = from; i < count; i++)
    if (starts(i)) return i;
  return current;
}

void DrawFromFile(int32_t handle, const PickList& list, int32_t current, int32_t height) {
  int32_t fg = WindowForegroundColor(handle), bg = WindowBackgroundColor(handle);
  int32_t width = WindowWidth(handle);
  for (int32_t row = kPickFirstRow; row <= height - 2; row++) ClearWindowLine(handle, row);
  int32_t count = int32_t(list.size());
  // Rows 2 to height - 2 carry the list, which is height - 3 of them.
  int32_t rows = std::min(height - 3, kPage);
  int32_t first = std::clamp(current - kPage / 2, 0, std::max(count - rows, 0));
  for (int32_t i = 0; i < rows && first + i < count; i++) {
    const std::vector<std::string>& r = list[size_t(first + i)];
    // A long line stops short of the scroll bar.
    std::string line = plt::TextToCells(r.empty() ? std::string() : r[0], size_t(std::max(width - 4, 0)));
    if (first + i == current)
      DrawWindowString(handle, 2, kPickFirstRow + i, line.c_str(), bg, fg);
    else
      DrawWindowString(handle, 2, kPickFirstRow + i, line.c_str(), fg, bg);
  }
  int32_t cells = height - 5;
  // Dividing by count, not count - 1, keeps the knob inside the bar: row 39 of 40 with 14 cells
  // gives 13.
  int32_t knob = count < 2 ? 0 : current * cells / count;
  DrawSlider(handle, width, kPickFirstRow, cells, knob, 1);
}

}  // namespace

void InitKeyDefList() {
  if (keydefs) return;
  keydefs = new KeyDefNode{};
  // The head linked to itself is the empty ring, so adding a node needs no special case.
  keydefs->next = keydefs->prev = keydefs;
}

void FreeKeyDefList() {
  if (!keydefs) return;
  for (KeyDefNode* n = keydefs->next; n != keydefs;) {
    // The successor is read before the node is deleted. The head goes last, as the loop compares
    // against it.
    KeyDefNode* next = n->next;
    FreeText(n->name);
    FreeText(n->keys[0]);
    FreeText(n->keys[1]);
    delete n;
    n = next;
  }
  delete keydefs;
  keydefs = nullptr;
}

KeyDefNode* FindKeyFunction(const char* name) {
  if (!keydefs || !name) return nullptr;
  for (KeyDefNode* n = keydefs->next; n != keydefs; n = n->next)
    if (strcasecmp(n->name, name) == 0) return n;
  return nullptr;
}

void AddKeyFunction(const char* name) {
  InitKeyDefList();
  // A function already listed keeps its place and its keys; names match without regard to case.
  if (FindKeyFunction(name)) return;
  auto* n = new KeyDefNode{};
  n->name = CopyText(name);
  // Linking in just before the head appends, so the list keeps the order of adding.
  n->prev = keydefs->prev;
  n->next = keydefs;
  keydefs->prev->next = n;
  keydefs->prev = n;
}

void AddKeyDef(const char* name, const char* key, int32_t slot) {
  KeyDefNode* n = FindKeyFunction(name);
  // Unknown functions, bad slots and null keys are ignored; this call does not add a function.
  if (!n || !ValidSlot(slot) || !key) return;
  // The old text is freed before the new one is copied, so key must not point into this slot.
  FreeText(n->keys[slot]);
  n->keys[slot] = CopyText(key);
}

void ClearKeyDef(const char* name, int32_t slot) {
  KeyDefNode* n = FindKeyFunction(name);
  if (n && ValidSlot(slot)) FreeText(n->keys[slot]);
}

// Empties both slots of the functions but leaves the functions listed.
void ClearKeyDefionitions() {
  if (!keydefs) return;
  for (KeyDefNode* n = keydefs->next; n != keydefs; n = n->next) {
    FreeText(n->keys[0]);
    FreeText(n->keys[1]);
  }
}

void SetDefaultKeyDefinitions() {
  for (int32_t i = 0; i < kNumGameFunctions; i++) {
    for (int32_t slot = 0; slot < 2; slot++) {
      const char* key = keydefaults[i][slot];
      // An empty default leaves the slot as it is, so callers who want pure defaults clear the
      // keys first.
      if (!key[0]) continue;
      AddKeyFunction(gamefunctions[i]);
      AddKeyDef(gamefunctions[i], key, slot);
    }
  }
}

// Layers the bindings: defaults first, then what the script says over them. The other way round
// the defaults would overwrite the user's keys.
void InitializeKeyDefinitions(int32_t script) {
  if (keydefs)
    for (KeyDefNode* n = keydefs->next; n != keydefs; n = n->next) n->chosen = false;
  SetDefaultKeyDefinitions();
  int32_t count = SCRIPT_NumberEntries(script, kSectionKeys);
  for (int32_t i = 0; i < count; i++) {
    const char* name = SCRIPT_Entry(script, kSectionKeys, i);
    char keys[2][kMaxScriptString + 1] = {"", ""};
    // A binding refused leaves the function its default keys.
    if (CFG_GetBinding(script, name, keys[0], keys[1]) < 0) continue;
    // An accepted binding decides both slots, so an empty text takes the default key away.
    for (int32_t slot = 0; slot < 2; slot++) {
      if (keys[slot][0])
        AddKeyDef(name, keys[slot], slot);
      else
        ClearKeyDef(name, slot);
    }
  }
  // Functions without a default key join here with empty slots, so the editor can offer them as
  // well.
  for (const char* name : gamefunctions) AddKeyFunction(name);
}

void WriteKeyDefinitions(int32_t script) {
  if (!keydefs) return;
  // Empty slots are written as empty texts, since reading them back is what removes a default key.
  for (KeyDefNode* n = keydefs->next; n != keydefs; n = n->next)
    SCRIPT_PutDoubleString(script, kSectionKeys, n->name, n->keys[0] ? n->keys[0] : "",
                           n->keys[1] ? n->keys[1] : "");
}

// Returns the first holder in list order. Only the given slot of node is skipped, so its other
// slot can be reported too.
KeyDefNode* IsKeyUsed(const KeyDefNode* node, const char* key, int32_t slot) {
  if (!keydefs || !key) return nullptr;
  for (KeyDefNode* n = keydefs->next; n != keydefs; n = n->next) {
    for (int32_t s = 0; s < 2; s++) {
      if (n == node && s == slot) continue;
      if (n->keys[s] && strcasecmp(n->keys[s], key) == 0) return n;
    }
  }
  return nullptr;
}

// Shows a prompt and waits for a key, returning its name. The name comes from KB_ScanCodeToString,
// so the caller copies what it wants to keep and frees nothing.
const char* GetNewKey() {
  static const char kPrompt[] = "Press a Key";
  int32_t handle = OpenCenteredWindow(Length(kPrompt) + 2, 0, 14, 4);
  DrawWindowCenteredString(handle, 0, kPrompt, 14, 4);
  const char* name = "";
  for (;;) {
    // Starts from a clean state, or the key press that opened the prompt could count as the
    // answer.
    KB_FlushKeyboardQueue();
    KB_ClearKeysDown();
    KB_LastScan.store(0);
    uint8_t scan = 0;
    // Watches the last scan code instead of the queue, so a key that types no character can be
    // chosen too.
    while (scan == 0 || scan == plt::kKeyPause) {
      // Pause is no answer; what it typed must not hold up the next key.
      if (scan == plt::kKeyPause) {
        KB_FlushKeyboardQueue();
        KB_LastScan.store(0);
      }
      ServiceEvents();
      scan = KB_LastScan.load();
      // If no more input can come the wait would last forever. The break leaves scan at 0, and the
      // test after the loop then ends the outer one.
      if (scan == 0 && !plt::KbdInputPossible()) {
        Error("key script exhausted");
        break;
      }
    }
    if (scan == 0) break;
    // The character the key typed, if any, is no part of the answer.
    if (Keyhead.load() != Keytail.load()) KB_Getch();
    name = KB_ScanCodeToString(scan);
    // Codes no key sends have no name a configuration could hold.
    if (name[0] && std::strcmp(name, ScanStrings[0]) != 0) break;
  }
  CloseWindow(handle);
  // The chosen key must not act on the window underneath, where Enter would open the prompt again.
  KB_FlushKeyboardQueue();
  KB_ClearKeysDown();
  return name;
}

void DoKeyDefs(int32_t) {
  if (!keydefs) return;
  KeyDefView v;
  for (KeyDefNode* n = keydefs->next; n != keydefs; n = n->next) {
    v.rows.push_back(n);
    v.widest = std::max(v.widest, Length(n->name));
  }
  // The loop reads the current row at once, so it needs at least one.
  if (v.rows.empty()) return;
  int32_t count = int32_t(v.rows.size());
  int32_t handle = OpenKeyDefinitionWindow(v);
  KB_FlushKeyboardQueue();
  for (bool done = false; !done;) {
    DrawKeyDefs(handle, v);
    KeyDefNode* node = v.rows[size_t(v.current)];
    char ch = KB_Getch();
    if (ch == kEnter) {
      AssignKey(node, v.column);
    } else if (ch == kEscape) {
      done = true;
    } else if (ch == 0) {
      int32_t code = uint8_t(KB_Getch());
      if (MoveInList(code, count, &v.current)) continue;
      switch (code) {
        case kKeyLeft:
        case kKeyKpad4:
        case kKeyRight:
        case kKeyKpad6:
          // With two columns, left and right both mean the other one.
          v.column ^= 1;
          break;
        case kKeyDelete:
          ClearKeyDef(node->name, v.column);
          node->chosen = true;
          break;
        case kKeyF1:
          // Cleared first, because setting defaults does not touch slots that have none. Only key
          // texts are freed, so the row pointers stay valid.
          ClearKeyDefionitions();
          SetDefaultKeyDefinitions();
          for (KeyDefNode* n : v.rows) n->chosen = true;
          break;
        case kKeyKpdEnt:
          AssignKey(node, v.column);
          break;
        default:
          break;
      }
    }
  }
  CloseWindow(handle);
}

// Sorts by the first line without regard to case. Being stable, it leaves lines that compare equal
// in their given order.
void SortFileEntries(PickList& list) {
  auto first = [](const std::vector<std::string>& r) { return r.empty() ? "" : r[0].c_str(); };
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
    return strcasecmp(first(a), first(b)) < 0;
  });
}

// Returns true only when a row was taken and copied. Escape, or Enter on an empty list, returns
// false and leaves the targets alone.
bool DoFromList(MenuEntry* entry, const PickList& list) {
  int32_t count = int32_t(list.size());
  int32_t widest = 0;
  for (const auto& r : list)
    if (!r.empty()) widest = std::max(widest, int32_t(plt::TextToCells(r[0]).size()));
  // A line from a file may be wider than the screen; the window is not.
  int32_t width = std::min(std::max({widest + 4, Length(kPickTitle) - 1, Length(kPickFooter) - 1}),
                           maxtextwidth - 4);
  // Three more than the rows: 5 entries give height 8, 50 give the maximum 19 with 16 rows
  // showing.
  int32_t height = std::clamp(count + 3, kPickMinHeight, kPickMaxHeight);
  int32_t handle = OpenCenteredWindow(width, height, 11, 1);
  DrawWindowCenteredString(handle, 0, kPickTitle, 11, 1);
  DrawWindowDivider(handle, 1);
  DrawWindowDivider(handle, height - 1);
  DrawWindowCenteredString(handle, height, kPickFooter, 11, 1);
  KB_FlushKeyboardQueue();
  int32_t current = 0;
  bool chosen = false;
  for (bool done = false; !done;) {
    DrawFromFile(handle, list, current, height);
    char ch = KB_Getch();
    bool enter = ch == kEnter;
    if (ch == 0) {
      int32_t code = uint8_t(KB_Getch());
      enter = code == kKeyKpdEnt;
      // The result is not needed: keys that do not move leave current alone, keypad Enter among
      // them.
      MoveInList(code, count, &current);
    } else if (ch == kEscape) {
      done = true;
    } else if (std::isalpha(uint8_t(ch))) {
      current = FirstLetterMatch(list, current, char(std::tolower(uint8_t(ch))));
    }
    if (enter) {
      done = true;
      if (current < count) {
        const std::vector<std::string>& r = list[size_t(current)];
        // Each line is cut to the same entry->length, so all targets must have at least that size.
        for (size_t line = 0; line < r.size(); line++) CopyToTarget(TargetOf(entry, line), entry->length, r[line]);
        chosen = true;
      }
    }
  }
  CloseWindow(handle);
  return chosen;
}

bool DoFromFile(MenuEntry* entry) {
  const char* file = entry->filename ? entry->filename : "";
  if (!SafeFileExists(file)) {
    char text[160];
    std::snprintf(text, sizeof text, "%s does not exist, cannot continue.", file);
    ErrorWindow(text);
    return false;
  }
  // There are four targets at most, and 0 would make the division below fail.
  int32_t perRecord = std::clamp(entry->linesperrecord, 1, 4);
  int32_t handle = TOKEN_Load(file);
  if (handle < 0) return false;
  // Lines left over at the end are dropped: 10 lines at 3 per record give 3 records.
  int32_t records = TOKEN_LinesInFile(handle) / perRecord;
  PickList list(size_t(std::max(records, 0)), std::vector<std::string>());
  for (auto& record : list) {
    for (int32_t line = 0; line < perRecord; line++) {
      TOKEN_GetLine(handle, true);
      // Copied at once, because the next TOKEN_GetLine fills token anew.
      std::string text = token;
      // Line ends of other systems leave a carriage return behind.
      while (!text.empty() && uint8_t(text.back()) < ' ') text.pop_back();
      record.push_back(text);
    }
  }
  TOKEN_Free(handle);
  // The records keep the order of the file; the other pickers sort theirs.
  return DoFromList(entry, list);
}

bool DoFromFunctions(MenuEntry* entry) {
  PickList list;
  for (const char* name : gamefunctions) list.push_back({name});
  SortFileEntries(list);
  return DoFromList(entry, list);
}

bool DoFromPickList(MenuEntry* entry) {
  PickList list;
  // A null list leaves the picker empty, and null items are skipped.
  for (int32_t i = 0; entry->list && i < entry->count; i++)
    if (entry->list[i]) list.push_back({entry->list[i]});
  SortFileEntries(list);
  return DoFromList(entry, list);
}

bool DoChooseFile(MenuEntry* entry) {
  std::string search = entry->directory ? entry->directory : "";
  // The directory "C:\MAPS" with the mask "*.MAP" gives "C:\MAPS\*.MAP". An empty directory
  // becomes a lone backslash, the root.
  if (search.empty() || search.back() != '\\') search += '\\';
  const char* mask = entry->mask ? entry->mask : "";
  search += mask;
  PickList list;
  for (const plt::FoundFile& f : plt::FindFiles(search)) {
    // A name cut to fit, or one the configuration cannot hold, would name a
    // file that is not there.
    bool usable = int32_t(f.name.size()) < entry->length;
    // Stricter than CopyToTarget, which would strip characters: here a blank rules the name out as
    // well.
    for (char c : f.name)
      if (uint8_t(c) <= ' ' || uint8_t(c) == 0x7F || c == '"') usable = false;
    if (usable) list.push_back({f.name});
  }
  // Says so and returns before a window with nothing to choose would open.
  if (list.empty()) {
    char text[160];
    std::snprintf(text, sizeof text, "No files matching %s found.\n", mask);
    ErrorWindow(text);
    return false;
  }
  SortFileEntries(list);
  return DoFromList(entry, list);
}
