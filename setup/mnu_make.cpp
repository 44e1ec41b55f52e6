/*
 * Builds the tree a menu is run from: a Menu holds sections, a section holds entries, and an entry
 * may link to a further menu. The ENTRY_ routines all work alike: NewEntry makes a blank entry
 * with its type, state and texts, the routine fills the fields that type uses, and
 * SECTION_AddEntry appends it. So a menu has to exist before its sections, and a section before
 * its entries. Titles and footers are allocated with SafeMalloc, menus, sections and entries with
 * new, and nothing here releases them.
 */
#include "setup/mnu_make.h"

#include <cstring>

#include "src/lib/util_lib.h"

namespace {

// Null stays null, so a menu or section may go without a title.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(SafeMalloc(int32_t(n)));
  std::memcpy(copy, text, n);
  return copy;
}

MenuEntry* NewEntry(EntryType type, uint8_t state, const char* text, const char* help) {
  // The braces initialise the whole entry, so fields the caller does not set hold zero or their
  // declared default rather than garbage.
  auto* e = new MenuEntry{};
  e->type = type;
  e->state = state;
  e->text = text;
  e->help = help;
  return e;
}

}  // namespace

Menu* MENU_Create(int32_t centered, const char* title, const char* footer) {
  auto* m = new Menu{};
  // Index 0 is a real section, so -1 says that none is current yet.
  m->cursection = -1;
  m->window = -1;
  m->centered = int16_t(centered);
  m->title = CopyText(title);
  m->footer = CopyText(footer);
  return m;
}

MenuSection* MENU_AddSection(Menu* menu, int32_t exitonchoose, const char* title) {
  // Checked before the allocation and the store; numsections is both the count and the next free
  // index.
  if (menu->numsections >= kMaxMenuSections) {
    Error("Too many sections for menu\n");
    return nullptr;
  }
  auto* s = new MenuSection{};
  s->curentry = -1;
  s->exitonchoose = int16_t(exitonchoose);
  s->title = CopyText(title);
  menu->sections[menu->numsections++] = s;
  return s;
}

int32_t SECTION_AddEntry(MenuSection* section, MenuEntry* entry) {
  if (section->numentries >= kMaxSectionEntries) {
    Error("Too many entries for section\n");
    return -1;
  }
  section->entries[section->numentries] = entry;
  // The old count is the index of the new entry, so the first one returns 0.
  return section->numentries++;
}

// Only the pointer to the target is stored, so that menu must be created first but may still gain
// sections afterwards.
int32_t ENTRY_MenuLink(MenuSection* section, const char* text, const char* help, Menu* menu) {
  MenuEntry* e = NewEntry(EntryType::MenuLink, kEntryActive, text, help);
  e->menu = menu;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_FunctionLink(MenuSection* section, const char* text, const char* help, MenuFunction function,
                           int32_t argument) {
  MenuEntry* e = NewEntry(EntryType::FunctionLink, kEntryActive, text, help);
  e->function = function;
  e->argument = argument;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_ToggleButton(MenuSection* section, const char* text, const char* help, int32_t* flag) {
  MenuEntry* e = NewEntry(EntryType::ToggleButton, kEntryActive, text, help);
  e->variable = flag;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_String(MenuSection* section, const char* text, const char* help, char* buffer, int32_t length) {
  MenuEntry* e = NewEntry(EntryType::String, kEntryActive, text, help);
  e->buffer = buffer;
  e->length = length;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_Value(MenuSection* section, const char* text, const char* help, int32_t* variable, int32_t value) {
  MenuEntry* e = NewEntry(EntryType::Value, kEntryActive, text, help);
  e->variable = variable;
  e->value = value;
  return SECTION_AddEntry(section, e);
}

// Fills the same fields as ENTRY_Value; only the type tells the two apart.
int32_t ENTRY_Choice(MenuSection* section, const char* text, const char* help, int32_t* variable, int32_t value) {
  MenuEntry* e = NewEntry(EntryType::Choice, kEntryActive, text, help);
  e->variable = variable;
  e->value = value;
  return SECTION_AddEntry(section, e);
}

// Takes scale before fixedpoint, while MenuInputSlider takes fixedpoint before scale. Both are
// int32_t, so the compiler will not notice a swap.
int32_t ENTRY_EnterValue(MenuSection* section, const char* text, const char* help, int32_t* variable, int32_t mode,
                         int32_t minimum, int32_t maximum, int32_t scale, int32_t fixedpoint) {
  MenuEntry* e = NewEntry(EntryType::EnterValue, kEntryActive, text, help);
  e->variable = variable;
  e->mode = mode;
  e->minimum = minimum;
  e->maximum = maximum;
  e->scale = scale;
  e->fixedpoint = fixedpoint;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_DisplayValue(MenuSection* section, const char* text, int32_t* variable, int32_t hexadecimal) {
  MenuEntry* e = NewEntry(EntryType::DisplayValue, kEntryDisplayOnly, text, nullptr);
  e->variable = variable;
  // A display entry has no input mode, so this field carries the hexadecimal flag.
  e->mode = hexadecimal;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_DisplayString(MenuSection* section, const char* text, char* buffer, int32_t length) {
  MenuEntry* e = NewEntry(EntryType::DisplayString, kEntryDisplayOnly, text, nullptr);
  e->buffer = buffer;
  e->length = length;
  return SECTION_AddEntry(section, e);
}

// Shares its type with ENTRY_DisplayString, but is active and has a help text, so code that tells
// them apart must look at the state.
int32_t ENTRY_VisibleString(MenuSection* section, const char* text, const char* help, char* buffer, int32_t length) {
  MenuEntry* e = NewEntry(EntryType::DisplayString, kEntryActive, text, help);
  e->buffer = buffer;
  e->length = length;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_Display(MenuSection* section, const char* text) {
  return SECTION_AddEntry(section, NewEntry(EntryType::Display, kEntryDisplayOnly, text, nullptr));
}

// There is no text parameter: buffer1 is the entry's label as well as its first buffer, so the
// label changes whenever the buffer does.
int32_t ENTRY_DualString(MenuSection* section, const char* help, char* buffer1, char* buffer2, int32_t length1,
                         int32_t length2, const char* prompt1, const char* prompt2, char* target) {
  MenuEntry* e = NewEntry(EntryType::DualString, kEntryActive, buffer1, help);
  e->buffer = buffer1;
  e->length = length1;
  e->buffer2 = buffer2;
  e->length2 = length2;
  e->prompt1 = prompt1;
  e->prompt2 = prompt2;
  e->target = target;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_TranslateValue(MenuSection* section, const char* text, TranslateFunction translate,
                             int32_t* variable) {
  MenuEntry* e = NewEntry(EntryType::TranslateValue, kEntryDisplayOnly, text, nullptr);
  e->translate = translate;
  e->variable = variable;
  return SECTION_AddEntry(section, e);
}

// target1 to target4 receive lines one to four of the chosen record. A null target drops its line,
// and DoFromFile holds linesperrecord to 1 to 4.
int32_t ENTRY_FromFile(MenuSection* section, const char* text, const char* help, const char* filename,
                       int32_t linesperrecord, char* target1, char* target2, char* target3, char* target4,
                       int32_t length) {
  MenuEntry* e = NewEntry(EntryType::FromFile, kEntryActive, text, help);
  e->length = length;
  e->filename = filename;
  e->linesperrecord = linesperrecord;
  e->targets[0] = target1;
  e->targets[1] = target2;
  e->targets[2] = target3;
  e->targets[3] = target4;
  return SECTION_AddEntry(section, e);
}

// No list is passed, as DoFromFunctions builds it from the game function names when the entry is
// used.
int32_t ENTRY_FromFunctions(MenuSection* section, const char* text, const char* help, char* target, int32_t length) {
  MenuEntry* e = NewEntry(EntryType::FromFunctions, kEntryActive, text, help);
  e->buffer = target;
  e->length = length;
  return SECTION_AddEntry(section, e);
}

// DoChooseFile reads directory and mask at the moment of choosing, so a directory buffer changed
// after this call takes effect. The target gets the bare file name, without the directory.
int32_t ENTRY_ChooseFile(MenuSection* section, const char* text, const char* help, char* target, char* directory,
                         const char* mask, int32_t length) {
  MenuEntry* e = NewEntry(EntryType::ChooseFile, kEntryActive, text, help);
  e->buffer = target;
  e->length = length;
  e->directory = directory;
  e->mask = mask;
  return SECTION_AddEntry(section, e);
}

// count is the number of pointers in list. DoFromPickList skips null ones and sorts a copy, so the
// caller's array keeps its order.
int32_t ENTRY_FromList(MenuSection* section, const char* text, const char* help, char* target,
                       const char* const* list, int32_t count, int32_t length) {
  MenuEntry* e = NewEntry(EntryType::FromList, kEntryActive, text, help);
  e->buffer = target;
  e->length = length;
  e->list = list;
  e->count = count;
  return SECTION_AddEntry(section, e);
}

int32_t ENTRY_RunProgram(MenuSection* section, const char* text, const char* help, const char* program,
                         int32_t argument) {
  MenuEntry* e = NewEntry(EntryType::RunProgram, kEntryActive, text, help);
  e->program = program;
  e->argument = argument;
  return SECTION_AddEntry(section, e);
}
