// Command-line switch parser.  Switches begin with '-' or '/'; a table row
// matches when the text after the switch character begins with its name,
// without regard to case, the first matching row winning.
#pragma once

#include <cstdint>

constexpr int32_t kMaxSwitchArgs = 16;

struct SwitchEntry {
  const char* name;    // null ends the table
  int32_t id;
  int32_t paramCount;  // at most kMaxSwitchArgs
};

// Results of the last NextSwitch: the word examined, and the parameters.
extern const char* gSwitchWord;
extern const char* gSwitchArgs[kMaxSwitchArgs];
extern int32_t gSwitchArgCount;

// The id of the next switch; -1 at the end of the arguments, -2 for a plain
// word (in gSwitchWord), -3 for an unknown switch or a bare switch character.
int32_t NextSwitch(const SwitchEntry* table);

// Starts again at the first argument after the program name.
void ResetSwitches();
