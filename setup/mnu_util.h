// The key-definition list and the list pickers.
//
// keydefs is a circular doubly linked list with a head node: one node per
// game function, in the order the functions were added, each with a primary
// and a secondary key name (owned texts, or null for none).  Function names
// match without regard to case.  The list is made empty by InitKeyDefList,
// filled from the defaults and the configuration file, written back in list
// order and freed by FreeKeyDefList.
//
// The pickers of the list entry types open over the current menu; choosing
// from MODEM.PCK, the game functions, a list or a directory is not built yet:
// they say so in a window and change nothing.
#pragma once

#include <cstdint>

struct MenuEntry;

struct KeyDefNode {
  char* name;
  char* keys[2];  // 0 primary, 1 secondary
  KeyDefNode* next;
  KeyDefNode* prev;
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
// The defaults, then the entries of [KeyDefinitions] of the loaded script.
void InitializeKeyDefinitions(int32_t script);
void WriteKeyDefinitions(int32_t script);
// The first node holding the key in a slot other than (node, slot).
KeyDefNode* IsKeyUsed(const KeyDefNode* node, const char* key, int32_t slot);

void DoFromFile(MenuEntry* entry);
void DoFromFunctions(MenuEntry* entry);
void DoFromPickList(MenuEntry* entry);
void DoChooseFile(MenuEntry* entry);
