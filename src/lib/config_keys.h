// Keys of the configuration file (DREKO.CFG) as tables: each key with its
// section, kind, default and the variable that holds it, and three walks
// over such a table (defaults, reading, writing) through the script-file
// module.  Nothing here knows which program owns the variables: setup and
// the game each list their own keys the same way, and share the game
// functions' names and default keys of [KeyDefinitions].
//
// File rules kept here: numbers are decimal, hex keys are written "0x" and
// lower-case digits, a key that may be unset is written "~" at -1 and "~"
// read keeps the current value; texts are quoted and cut to their field
// (width - 1 bytes, never inside a UTF-8 character) when read, and the
// entry of a text cut is marked altered (SCRIPT_ValueAltered); a missing
// key leaves the value alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kNumGameFunctions = 54;
// The game functions in their fixed order: the keys of [KeyDefinitions].
extern const char* const gamefunctions[kNumGameFunctions];
// Primary and secondary key names of each function in a fresh file.
extern const char* const keydefaults[kNumGameFunctions][2];
// The function whose name equals the text without regard to case, or -1.
int32_t FunctionByName(const char* name);
// The name of function n; null outside 0..53.
const char* FunctionName(int32_t n);
// A binding of [KeyDefinitions] as SCRIPT_GetDoubleString reads it, into
// key1 and key2 (kMaxScriptString + 1 bytes each), whose names must each be
// a key's (the keyboard module's names, case aside) or empty, for no key.
// A binding naming a key no key has ("Spce", a byte 0x80-0xFF in the name,
// "N/A") is refused as the reader refuses one: both keep what they held,
// -1 is returned and the line stays as read.
int32_t CFG_GetBinding(int32_t script, const char* function, char* key1, char* key2);

extern const char kSectionSetup[];
extern const char kSectionScreen[];
extern const char kSectionSound[];
extern const char kSectionKeys[];
extern const char kSectionControls[];
extern const char kSectionComm[];
extern const char kSectionOptions[];

enum class CfgType : uint8_t { Number, Text };
enum : uint8_t {
  kCfgHex = 1,     // written 0x...
  kCfgUnset = 2,   // -1 is written "~"
  kCfgNoReset = 4, // the defaults walk leaves it alone
  kCfgBoolean = 8, // written 1 or 0
  kCfgReadOnly = 16, // the writing walk leaves it alone
};

struct CfgKey {
  const char* section;
  std::string name;
  CfgType type;
  uint8_t flags;
  int32_t number;    // default of a number
  const char* text;  // default of a text
  void* slot;        // int32_t, or a char array of width bytes
  int32_t width;
};

void CFG_SetDefaults(const std::vector<CfgKey>& keys);
// The keys of one section, in table order.
void CFG_ReadSection(int32_t script, const std::vector<CfgKey>& keys, const char* section);
void CFG_WriteSection(int32_t script, const std::vector<CfgKey>& keys, const char* section);

// A value as a program writes it back, by its key, as bytes.  Taken as the
// file was read and again before it is saved, they tell which values the
// player changed: a line the reader refused keeps its place unless its
// value did.
struct CfgValue {
  const char* section;
  std::string name;
  std::string bytes;
};
// The values of the keys the writing walk writes, in table order.
void CFG_AddValues(const std::vector<CfgKey>& keys, std::vector<CfgValue>* out);
