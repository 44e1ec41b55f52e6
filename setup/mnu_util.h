// The key-definition list and the list pickers.
//
// keydefs is a circular doubly linked list with a head node: one node per
// game function, in the order the functions were added, each with a primary
// and a secondary key name (owned texts, or null for none).  Function names
// match without regard to case.  The list is made empty by InitKeyDefList,
// filled from the defaults and the configuration file, written back in list
// order and freed by FreeKeyDefList.
//
// The key-definition editor (DoKeyDefs) shows every node with its two keys;
// Enter asks for a key and assigns it (a key the same function holds in its
// other slot is refused, one another function holds is assigned with a
// warning), Delete empties a slot, F1 restores every default.  A terminal
// reports no lone modifier keys, so LCtrl, LAlt, LShift and the right-hand
// modifiers, Pause and PrtScn cannot be assigned from one (F1 restores the
// defaults that hold them).
//
// The pickers of the list entry types open over the current menu, show one
// line per record and copy the chosen record's lines into the entry's
// targets, cut to the entry's target size, without double quotes (which the
// configuration file cannot hold) or control characters.  Escape changes
// nothing.  MODEM.PCK is read with the token reader: blank and comment lines
// are skipped, three lines make a record, records stay in file order, and a
// line longer than 126 characters is fatal.  ChooseFile lists the regular
// files of a directory that match a mask, sorted without regard to case, and
// leaves out names that would not fit the target or that hold a blank, a
// double quote or a control character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MenuEntry;

struct KeyDefNode {
  char* name;
  char* keys[2];  // 0 primary, 1 secondary
  KeyDefNode* next;
  KeyDefNode* prev;
  // The user set the binding in the editor (a key, Delete, F1) since the
  // file was read: it is written over the file's line for it.
  bool chosen;
};

extern KeyDefNode* keydefs;

void InitKeyDefList();
void FreeKeyDefList();
KeyDefNode* FindKeyFunction(const char* name);
void AddKeyFunction(const char* name);
void AddKeyDef(const char* name, const char* key, int32_t slot);
void ClearKeyDef(const char* name, int32_t slot);
void ClearKeyDefionitions();
void SetDefaultKeyDefinitions();
// The defaults, then the entries of [KeyDefinitions] of the loaded script;
// no binding chosen yet.
void InitializeKeyDefinitions(int32_t script);
void WriteKeyDefinitions(int32_t script);
// The first node holding the key in a slot other than (node, slot).
KeyDefNode* IsKeyUsed(const KeyDefNode* node, const char* key, int32_t slot);

// The name of the next key pressed (never Pause).
const char* GetNewKey();
void DoKeyDefs(int32_t);

// A picker's list: records of one or more lines, the first one shown.
using PickList = std::vector<std::vector<std::string>>;
// Stable, by the first line, without regard to case.
void SortFileEntries(PickList& list);
// The list loop; true when a record was chosen and copied to the targets.
bool DoFromList(MenuEntry* entry, const PickList& list);
// Each true when a record was chosen and copied to the targets.
bool DoFromFile(MenuEntry* entry);
bool DoFromFunctions(MenuEntry* entry);
bool DoFromPickList(MenuEntry* entry);
bool DoChooseFile(MenuEntry* entry);
