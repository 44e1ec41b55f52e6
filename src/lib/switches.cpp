#include "src/lib/switches.h"

#include <cctype>
#include <cstring>

#include "platform/args.h"

const char* gSwitchWord = nullptr;
const char* gSwitchArgs[kMaxSwitchArgs];
int32_t gSwitchArgCount = 0;

static int gNextArg = 1;
// The rest of a word still to be examined; null when a new word is needed.
static const char* gInHand = nullptr;

// On Linux an absolute path begins with '/': a word with a second '/' is a
// path, not a switch.
static bool IsSwitchWord(const char* w) {
  return w[0] == '-' || (w[0] == '/' && std::strchr(w + 1, '/') == nullptr);
}

static bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++) {
    if (*text == '\0') return false;
    if (std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}

static const char* TakeWord() {
  if (gInHand) {
    const char* w = gInHand;
    gInHand = nullptr;
    return w;
  }
  if (gNextArg >= plt::ArgCount()) return nullptr;
  return plt::ArgValue(gNextArg++);
}

static const char* PeekWord() {
  if (gInHand) return gInHand;
  if (gNextArg >= plt::ArgCount()) return nullptr;
  return plt::ArgValue(gNextArg);
}

void ResetSwitches() {
  gNextArg = 1;
  gInHand = nullptr;
  gSwitchWord = nullptr;
  gSwitchArgCount = 0;
}

int32_t NextSwitch(const SwitchEntry* table) {
  gSwitchArgCount = 0;
  const char* word = TakeWord();
  if (word == nullptr) return -1;
  gSwitchWord = word;
  if (!IsSwitchWord(word)) return -2;
  const char* rest = word + 1;
  if (*rest == '\0') return -3;

  const SwitchEntry* row = table;
  for (; row->name; row++)
    if (StartsWithNoCase(rest, row->name)) break;
  if (row->name == nullptr) return -3;

  rest += std::strlen(row->name);
  if (*rest) gInHand = rest;

  int32_t want = row->paramCount;
  if (want > kMaxSwitchArgs) want = kMaxSwitchArgs;
  // The rest of the switch word is its first parameter whatever it begins
  // with ("-skill-1"); only separate words that look like switches stop.
  if (want > 0 && gInHand) gSwitchArgs[gSwitchArgCount++] = TakeWord();
  while (gSwitchArgCount < want) {
    const char* next = PeekWord();
    if (next == nullptr || IsSwitchWord(next)) break;
    gSwitchArgs[gSwitchArgCount++] = TakeWord();
  }
  return row->id;
}
