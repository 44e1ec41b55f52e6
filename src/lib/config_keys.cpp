/*
 * Moves values between script sections and program variables, driven by lists of CfgKey records
 * whose slot points at the variable. Reading and writing walk the whole list and pick out the
 * entries of one section, while type and flags decide how a value is handled. Defaults have to be
 * set before reading, because CFG_SetDefaults overwrites what was read. Key bindings go their own
 * way, with names in parallel tables and CFG_GetBinding reading one line of two keys.
 */
#include "src/lib/config_keys.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "src/lib/keyboard.h"
#include "src/lib/scriplib.h"
#include "src/lib/shown.h"

const char kSectionSetup[] = "Setup";
const char kSectionScreen[] = "Screen Setup";
const char kSectionSound[] = "Sound Setup";
const char kSectionKeys[] = "KeyDefinitions";
const char kSectionControls[] = "Controls";
const char kSectionComm[] = "Comm Setup";
const char kSectionOptions[] = "Options";

// The position is the function's number, so the order must match keydefaults row for row: number 8
// is Jump here, and row 8 there holds its keys, A and /.
const char* const gamefunctions[kNumGameFunctions] = {
    "Move_Forward",   "Move_Backward",   "Turn_Left",       "Turn_Right",     "Turn_Around",
    "Strafe",         "Strafe_Left",     "Strafe_Right",    "Jump",           "Crouch",
    "Run",            "AutoRun",         "Open",            "Weapon_Fire",    "Weapon_Special_Fire",
    "Aim_Up",         "Aim_Down",        "Aim_Center",      "Look_Up",        "Look_Down",
    "Tilt_Left",      "Tilt_Right",      "Weapon_1",        "Weapon_2",       "Weapon_3",
    "Weapon_4",       "Weapon_5",        "Weapon_6",        "Weapon_7",       "Weapon_8",
    "Weapon_9",       "Weapon_10",       "Inventory_Use",   "Inventory_Left", "Inventory_Right",
    "Map_Toggle",     "Map_Follow_Mode", "Shrink_Screen",   "Enlarge_Screen", "Send_Message",
    "See_Coop_View",  "See_Chase_View",  "Mouse_Aiming",    "Toggle_Crosshair", "Next_Weapon",
    "Previous_Weapon", "Holster_Weapon", "Show_Opponents_Weapon", "BeastVision", "CrystalBall",
    "JumpBoots",      "MedKit",          "ProximityBombs",  "RemoteBombs",
};

const char* const keydefaults[kNumGameFunctions][2] = {
    {"Up", "Kpad8"},   {"Down", "Kpad2"},   {"Left", "Kpad4"},    {"Right", "KPad6"},  {"BakSpc", ""},
    {"LAlt", "RAlt"},  {",", ""},           {".", ""},            {"A", "/"},          {"Z", ""},
    {"LShift", "RShift"}, {"CapLck", ""},   {"Space", ""},        {"LCtrl", "RCtrl"},  {"X", ""},
    {"Home", "KPad7"}, {"End", "Kpad1"},    {"KPad5", ""},        {"PgUp", "Kpad9"},   {"PgDn", "Kpad3"},
    {"Insert", "Kpad0"}, {"Delete", "Kpad."}, {"1", ""},          {"2", ""},           {"3", ""},
    {"4", ""},         {"5", ""},           {"6", ""},            {"7", ""},           {"8", ""},
    {"9", ""},         {"0", ""},           {"Enter", "KpdEnt"},  {"[", ""},           {"]", ""},
    {"Tab", ""},       {"F", ""},           {"-", "Kpad-"},       {"=", "Kpad+"},      {"T", ""},
    {"K", ""},         {"F7", ""},          {"U", ""},            {"I", ""},           {"'", ""},
    {";", ""},         {"ScrLck", ""},      {"W", ""},            {"B", ""},           {"C", ""},
    {"J", ""},         {"M", ""},           {"P", ""},            {"R", ""},
};

// Case is ignored. Null and unknown names both give -1, which FunctionName in turn answers with
// null.
int32_t FunctionByName(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < kNumGameFunctions; i++)
    if (strcasecmp(name, gamefunctions[i]) == 0) return i;
  return -1;
}

const char* FunctionName(int32_t n) { return n >= 0 && n < kNumGameFunctions ? gamefunctions[n] : nullptr; }

// key1 and key2 hold the starting texts on entry and receive the binding on success, so both
// buffers need kMaxScriptString + 1 bytes. The work is done on copies: a negative result or a
// refused key name leaves the caller's texts unchanged.
int32_t CFG_GetBinding(int32_t script, const char* function, char* key1, char* key2) {
  char keys[2][kMaxScriptString + 1];
  std::snprintf(keys[0], sizeof keys[0], "%s", key1);
  std::snprintf(keys[1], sizeof keys[1], "%s", key2);
  int32_t taken = SCRIPT_GetDoubleString(script, kSectionKeys, function, keys[0], keys[1]);
  if (taken < 0) return taken;
  // Code 0 is no key: a name that gives it would bind nothing, and the
  // game would write the line back without it.
  for (const char* key : keys)
    if (key[0] && KB_StringToScanCode(key) == 0)
      return SCRIPT_Refuse(script, kSectionKeys, function, std::string("holds \"") + key + "\", which names no key");
  std::snprintf(key1, sizeof keys[0], "%s", keys[0]);
  std::snprintf(key2, sizeof keys[1], "%s", keys[1]);
  return taken;
}

namespace {

// slot has no type of its own: a Number entry needs an int32_t behind it, a Text entry a char
// array of width bytes.
int32_t& Number(const CfgKey& k) { return *static_cast<int32_t*>(k.slot); }
char* Text(const CfgKey& k) { return static_cast<char*>(k.slot); }

// Cut to the field between two characters: half a UTF-8 character would be
// saved and sent as a broken one.
void SetText(const CfgKey& k, const char* text) {
  // width includes the terminator and must be at least 1: a field of 32 takes up to 31 bytes of
  // text.
  size_t n = Utf8Fitting(text, size_t(k.width - 1));
  std::memcpy(Text(k), text, n);
  Text(k)[n] = '\0';
}

}  // namespace

void CFG_SetDefaults(const std::vector<CfgKey>& keys) {
  for (const CfgKey& k : keys) {
    if (k.flags & kCfgNoReset) continue;
    if (k.type == CfgType::Number)
      Number(k) = k.number;
    else
      SetText(k, k.text ? k.text : "");
  }
}

void CFG_ReadSection(int32_t script, const std::vector<CfgKey>& keys, const char* section) {
  for (const CfgKey& k : keys) {
    if (std::strcmp(k.section, section) != 0) continue;
    if (k.type == CfgType::Number) {
      SCRIPT_GetNumber(script, k.section, k.name.c_str(), &Number(k));
      continue;
    }
    // The reader fills up to 80 characters; the field may be narrower.
    char text[kMaxScriptString + 1];
    // The buffer starts with the current value, so that is what goes back into the slot if the
    // reader leaves it alone.
    std::snprintf(text, sizeof text, "%s", Text(k));
    SCRIPT_GetString(script, k.section, k.name.c_str(), text);
    SetText(k, text);
    // A text cut to its field is not what its line says.
    if (std::strlen(Text(k)) < std::strlen(text)) SCRIPT_ValueAltered(script, k.section, k.name.c_str());
  }
}

void CFG_WriteSection(int32_t script, const std::vector<CfgKey>& keys, const char* section) {
  for (const CfgKey& k : keys) {
    // Read-only entries are still loaded by CFG_ReadSection, but are neither written here nor
    // passed on by CFG_AddValues.
    if (std::strcmp(k.section, section) != 0 || (k.flags & kCfgReadOnly)) continue;
    // Booleans are tested first because they are also numbers; a nonzero value, 5 as well as 1, is
    // written as true.
    if (k.type == CfgType::Number && (k.flags & kCfgBoolean))
      SCRIPT_PutBoolean(script, k.section, k.name.c_str(), Number(k) != 0);
    else if (k.type == CfgType::Number)
      SCRIPT_PutNumber(script, k.section, k.name.c_str(), Number(k), (k.flags & kCfgHex) != 0,
                       (k.flags & kCfgUnset) && Number(k) == -1);
    else
      SCRIPT_PutString(script, k.section, k.name.c_str(), Text(k));
  }
}

void CFG_AddValues(const std::vector<CfgKey>& keys, std::vector<CfgValue>* out) {
  for (const CfgKey& k : keys) {
    if (k.flags & kCfgReadOnly) continue;
    const char* slot = static_cast<const char*>(k.slot);
    // Text stops at its terminator. A number is copied as its four bytes in the machine's own
    // order, with the length given because zero bytes would end the string early: the number 1 has
    // three of them.
    std::string bytes = k.type == CfgType::Text ? std::string(slot) : std::string(slot, sizeof(int32_t));
    out->push_back({k.section, k.name, std::move(bytes)});
  }
}
