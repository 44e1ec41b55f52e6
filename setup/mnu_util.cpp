#include "setup/mnu_util.h"

#include <cstring>
#include <strings.h>

#include "setup/config_keys.h"
#include "setup/menu_lib.h"
#include "src/lib/scriplib.h"
#include "src/lib/util_lib.h"

KeyDefNode* keydefs = nullptr;

namespace {

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(SafeMalloc(int32_t(n)));
  std::memcpy(copy, text, n);
  return copy;
}

void FreeText(char*& text) {
  // Only slots that hold a text are freed; freeing an empty one is fatal.
  if (text) SafeFree(text);
  text = nullptr;
}

bool ValidSlot(int32_t slot) { return slot == 0 || slot == 1; }

void NotBuiltYet() { ErrorWindow("Choosing from this list is not available yet.\n"); }

}  // namespace

void InitKeyDefList() {
  if (keydefs) return;
  keydefs = new KeyDefNode{};
  keydefs->next = keydefs->prev = keydefs;
}

void FreeKeyDefList() {
  if (!keydefs) return;
  for (KeyDefNode* n = keydefs->next; n != keydefs;) {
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
  if (FindKeyFunction(name)) return;
  auto* n = new KeyDefNode{};
  n->name = CopyText(name);
  n->prev = keydefs->prev;
  n->next = keydefs;
  keydefs->prev->next = n;
  keydefs->prev = n;
}

void AddKeyDef(const char* name, const char* key, int32_t slot) {
  KeyDefNode* n = FindKeyFunction(name);
  if (!n || !ValidSlot(slot) || !key) return;
  FreeText(n->keys[slot]);
  n->keys[slot] = CopyText(key);
}

void ClearKeyDef(const char* name, int32_t slot) {
  KeyDefNode* n = FindKeyFunction(name);
  if (n && ValidSlot(slot)) FreeText(n->keys[slot]);
}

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
      const char* key = slot == 0 ? keydefaults[i].primary : keydefaults[i].secondary;
      if (!key[0]) continue;
      AddKeyFunction(gamefunctions[i]);
      AddKeyDef(gamefunctions[i], key, slot);
    }
  }
}

void InitializeKeyDefinitions(int32_t script) {
  SetDefaultKeyDefinitions();
  int32_t count = SCRIPT_NumberEntries(script, kSectionKeys);
  for (int32_t i = 0; i < count; i++) {
    const char* name = SCRIPT_Entry(script, kSectionKeys, i);
    char keys[2][kMaxScriptString + 1] = {"", ""};
    SCRIPT_GetDoubleString(script, kSectionKeys, name, keys[0], keys[1]);
    for (int32_t slot = 0; slot < 2; slot++) {
      if (keys[slot][0])
        AddKeyDef(name, keys[slot], slot);
      else
        ClearKeyDef(name, slot);
    }
  }
  for (const char* name : gamefunctions) AddKeyFunction(name);
}

void WriteKeyDefinitions(int32_t script) {
  if (!keydefs) return;
  for (KeyDefNode* n = keydefs->next; n != keydefs; n = n->next)
    SCRIPT_PutDoubleString(script, kSectionKeys, n->name, n->keys[0] ? n->keys[0] : "",
                           n->keys[1] ? n->keys[1] : "");
}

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

void DoFromFile(MenuEntry*) { NotBuiltYet(); }
void DoFromFunctions(MenuEntry*) { NotBuiltYet(); }
void DoFromPickList(MenuEntry*) { NotBuiltYet(); }
void DoChooseFile(MenuEntry*) { NotBuiltYet(); }
