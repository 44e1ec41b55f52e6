/*
 * Turns the bytes of the keyboard controller into key codes at interrupt time and keeps them for
 * the game to poll. keyInterruptHandler reads a byte and hands it to keyProcessByte, which applies
 * the prefix, the ignore tables and the filter, then updates the state table and, for a press, the
 * ring. keyReadTyped and keyClearTyped move the read index, while the match and copy functions
 * look back from the write index and consume nothing. keyHookInterrupt fills the ignore tables, so
 * Pause and the fake shifts are handled fully only after it has run.
 */
#include "src/lib/key.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "src/lib/error.h"

static constexpr char kSourceName[] = "src\\key";

std::atomic<uint8_t> gKeyState[kKeyTableSize];
uint8_t gKeyRing[kKeyRingSize];
std::atomic<uint32_t> gKeyRingWrite{0};
std::atomic<uint32_t> gKeyRingRead{0};
uint8_t gKeyIgnorePress[kKeyTableSize];
uint8_t gKeyIgnoreRelease[kKeyTableSize];
std::atomic<uint8_t> gKeyPrefix{0};
std::atomic<KeyFilter> gKeyFilter{nullptr};

// clang-format off
const uint8_t gKeyScanToChar[kKeyTableSize] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,     // 00
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',  // 10
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v', // 20
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' ', 0,   0,   0,   0,   0,   0,    // 30
    0,   0,   0,   0,   0,   0,   0,   '7', '8', '9', '-', '4', '5', '6', '+', '1',  // 40
    '2', '3', '0', '.',                                                             // 50
};
// clang-format on

namespace {

constexpr int kControllerWaitLimit = 131072;

// Doubles as the installed flag: null means that the handler is not hooked.
plt::InterruptHandler gKeySavedVector = nullptr;
bool gKeyExitRegistered = false;

struct KeyName {
  uint8_t code;
  const char* name;
};

// clang-format off
constexpr KeyName kKeyNames[] = {
    {1, "Esc"}, {14, "Backspace"}, {15, "Tab"}, {28, "Enter"}, {29, "LCtrl"}, {42, "LShift"},
    {54, "RShift"}, {55, "Pad*"}, {56, "LAlt"}, {57, "SpaceBar"}, {58, "CapsLock"}, {59, "F1"},
    {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"},
    {68, "F10"}, {69, "NumLock"}, {70, "ScrlLock"}, {71, "Pad7"}, {72, "Pad8"}, {73, "Pad9"},
    {74, "Pad-"}, {75, "Pad4"}, {76, "Pad5"}, {77, "Pad6"}, {78, "Pad+"}, {79, "Pad1"}, {80, "Pad2"},
    {81, "Pad3"}, {82, "Pad0"}, {83, "Pad."}, {84, "SysReq"}, {87, "F11"}, {88, "F12"},
    {156, "PadEnter"}, {157, "RCtrl"}, {181, "Pad/"}, {183, "PrntScrn"}, {184, "RAlt"},
    {197, "Pause"}, {198, "Break"}, {199, "Home"}, {200, "Up"}, {201, "PgUp"}, {203, "Left"},
    {205, "Right"}, {207, "End"}, {208, "Down"}, {209, "PgDn"}, {210, "Ins"}, {211, "Del"},
};
// clang-format on
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 56);

// A controller that never empties its input buffer is not waited for longer.
void WaitController() {
  for (int i = 0; i < kControllerWaitLimit; i++)
    if ((plt::InPort(0x64) & 0x02) == 0) return;
}

// The code is stored before the index is released, so a reader that acquires the index also sees
// the code. The read index is not consulted: 256 unread codes bring both indexes together, which
// reads as empty.
void AppendRing(uint8_t code) {
  uint32_t w = gKeyRingWrite.load(std::memory_order_relaxed);
  gKeyRing[w] = code;
  gKeyRingWrite.store((w + 1) % kKeyRingSize, std::memory_order_release);
}

}  // namespace

void keyProcessByte(uint8_t byte) {
  // E0 stores 128, which is or-ed into the next byte: E0 48 gives 0x48 | 128 = 200, cursor up.
  if ((byte & 0xF0) == 0xE0) {
    gKeyPrefix.store(uint8_t(128 + (byte & 0x0F)));
    return;
  }
  // Pause sends E1 1D 45 E1 9D C5. E1 leaves 129, 1D lowers it to 128 and is dropped, and 45
  // becomes 0x45 | 128 = 197, a press. The second half yields the release of 197 in the same way.
  uint8_t prefix = gKeyPrefix.load();
  if (prefix > 128) {
    // Swallows the byte after E1 (and the rest of the Pause sequence's first half).
    gKeyPrefix.store(uint8_t(prefix - 1));
    return;
  }
  int key = (byte & 0x7F) | prefix;
  // Cleared before the ignore checks return, or the prefix of an ignored code would stick to the
  // next key.
  gKeyPrefix.store(0);
  KeyFilter filter = gKeyFilter.load();
  if (byte < 0x80) {
    // Tested with the code before filtering, so an ignored press reaches neither the filter, the
    // state table nor the ring.
    if (gKeyIgnorePress[key]) return;
    // The mask keeps the filter's result inside the table. A filter has to map a key's release to
    // the same code as its press, or the pressed code stays down.
    if (filter) key = filter(key, 1) & 0xFF;
    gKeyState[key].store(1);
    AppendRing(uint8_t(key));
  } else {
    if (gKeyIgnoreRelease[key]) return;
    if (filter) key = filter(key, 0) & 0xFF;
    gKeyState[key].store(0);
  }
}

// Commands 0xAD and 0xAE switch the keyboard interface off and on around the read, each sent once
// the controller can accept it. Writing 0x20 to port 0x20 ends the interrupt; without it the
// interrupt controller would hold back further keyboard interrupts.
void keyInterruptHandler() {
  WaitController();
  plt::OutPort(0x64, 0xAD);
  WaitController();
  keyProcessByte(plt::InPort(0x60));
  plt::OutPort(0x20, 0x20);
  WaitController();
  plt::OutPort(0x64, 0xAE);
}

void keyHookInterrupt() {
  // Rebuilds both tables on each call, so entries the game wants to add must be set after hooking.
  std::memset(gKeyIgnorePress, 0, sizeof gKeyIgnorePress);
  std::memset(gKeyIgnoreRelease, 0, sizeof gKeyIgnoreRelease);
  // The fake shifts that accompany extended keys, and the release halves of
  // Pause and Break.
  gKeyIgnorePress[170] = gKeyIgnorePress[182] = 1;
  // 170 is 42 + 128 and 182 is 54 + 128, the two shift codes behind an E0 prefix.
  gKeyIgnoreRelease[170] = gKeyIgnoreRelease[182] = 1;
  // With these releases dropped, a press of 197 or 198 leaves its gKeyState entry at 1 until other
  // code clears it.
  gKeyIgnoreRelease[197] = gKeyIgnoreRelease[198] = 1;
  {
    plt::InterruptsOff off;
    // Saved just once: a second hook would otherwise record this module's own handler as the one
    // to restore.
    if (!gKeySavedVector) {
      gKeySavedVector = plt::GetInterruptVector(plt::kIntKeyboard);
      // An empty table slot still counts as saved, so restore puts it back.
      if (!gKeySavedVector) gKeySavedVector = plt::BiosKeyboardInterrupt;
    }
    plt::SetInterruptVector(plt::kIntKeyboard, keyInterruptHandler);
  }
  if (!gKeyExitRegistered) {
    gKeyExitRegistered = true;
    std::atexit(keyRestoreInterrupt);
  }
}

// Does nothing when not hooked, so the call at exit may follow an explicit one. Clearing the saved
// vector lets a later hook save afresh.
void keyRestoreInterrupt() {
  plt::InterruptsOff off;
  if (!gKeySavedVector) return;
  plt::SetInterruptVector(plt::kIntKeyboard, gKeySavedVector);
  gKeySavedVector = nullptr;
}

// Returns 0 for an empty ring; a code 0 stored by a filter is consumed but looks the same to the
// caller.
int keyReadTyped() {
  uint32_t r = gKeyRingRead.load();
  if (r == gKeyRingWrite.load(std::memory_order_acquire)) return 0;
  int code = gKeyRing[r];
  gKeyRingRead.store((r + 1) % kKeyRingSize);
  return code;
}

// Only the read index moves, so keyTypedMatches still finds the codes skipped here.
void keyClearTyped() { gKeyRingRead.store(gKeyRingWrite.load(std::memory_order_acquire)); }

// The name table goes first, so 71 gives "Pad7" and not "7". Code 30 falls through to its
// character, "A", and code 100, which has neither, gives "0x64". The last two kinds share a static
// buffer that the next such call overwrites.
const char* keyScanName(int scanCode) {
  dassert(scanCode >= 0);
  dassert(scanCode < 256);
  for (const KeyName& k : kKeyNames)
    if (k.code == scanCode) return k.name;
  static char buffer[16];
  if (uint8_t c = gKeyScanToChar[scanCode]; c != 0) {
    buffer[0] = char(std::toupper(c));
    buffer[1] = '\0';
  } else {
    std::snprintf(buffer, sizeof buffer, "0x%0x", unsigned(scanCode));
  }
  return buffer;
}

uint32_t keyPushTyped(int code) {
  // The interrupt handler appends too; between the load and the append it could take the slot that
  // is about to be returned.
  plt::InterruptsOff off;
  uint32_t slot = gKeyRingWrite.load(std::memory_order_relaxed);
  AppendRing(uint8_t(code));
  return slot;
}

bool keyTypedMatchesAt(const uint8_t* bytes, int n, int back) {
  if (n <= 0 || back < 0 || n + back > kKeyRingSize) return false;
  uint32_t w = gKeyRingWrite.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++) {
    // Adding two ring sizes keeps the sum from going below zero. With w = 2, n = 3 and back = 0
    // the slots are 255, 0 and 1.
    uint32_t at = (w + kKeyRingSize * 2 - uint32_t(back) - uint32_t(n) + uint32_t(i)) % kKeyRingSize;
    if (gKeyRing[at] != bytes[i]) return false;
  }
  return true;
}

bool keyTypedMatches(const uint8_t* bytes, int n) { return keyTypedMatchesAt(bytes, n, 0); }

void keyCopyTyped(uint8_t* out, int n) {
  if (n <= 0) return;
  // A larger request fills just the first 256 bytes of out.
  if (n > kKeyRingSize) n = kKeyRingSize;
  uint32_t w = gKeyRingWrite.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++) out[i] = gKeyRing[(w + kKeyRingSize * 2 - uint32_t(n) + uint32_t(i)) % kKeyRingSize];
}

void keyResetState() {
  // Unhooked first, so that no interrupt writes into the tables while they are cleared.
  keyRestoreInterrupt();
  for (auto& s : gKeyState) s.store(0);
  std::memset(gKeyRing, 0, sizeof gKeyRing);
  gKeyRingWrite.store(0);
  gKeyRingRead.store(0);
  std::memset(gKeyIgnorePress, 0, sizeof gKeyIgnorePress);
  std::memset(gKeyIgnoreRelease, 0, sizeof gKeyIgnoreRelease);
  gKeyPrefix.store(0);
  gKeyFilter.store(nullptr);
}
