/*
 * Tracks which keys are down and queues typed characters. KB_KeyEvent records each change and, for
 * a press, passes a character to KB_Addch; KB_Getch takes characters from the other end, and both
 * it and KB_KeyWaiting let the platform deliver events while the queue is empty. Adding moves
 * Keytail and reading moves Keyhead, so the two sides need no lock; KB_FlushKeyboardQueue resets
 * both.
 */
#include "src/lib/keyboard.h"

#include <cstdio>
#include <strings.h>

#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "src/lib/util_lib.h"
#include "src/lib/vidmsdos.h"

std::atomic<uint8_t> KB_KeyDown[kNumKeyCodes];
std::atomic<uint8_t> KB_LastScan{0};
uint8_t KeyboardQueue[kKeyboardQueueSize];
std::atomic<int32_t> Keytail{0};
std::atomic<int32_t> Keyhead{0};
std::atomic<int32_t> KeyPadActive{0};

// clang-format off
const char ASCIINames[kNumKeyCodes] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,     // 00
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',  // 10
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v', // 20
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' ', 0,   0,   0,   0,   0,   0,    // 30
    0,   0,   0,   0,   0,   0,   0,   '7', '8', '9', '-', '4', '5', '6', '+', '1',  // 40
    '2', '3', '0', '.', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 50
    0,   0,   0,   0,   0,   0,   0,   '/', 13,  0,   0,   0,   0,   0,   0,   0,    // 60
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 70
};

// The keypad entries equal those in ASCIINames, so Shift does not change what the keypad types.
const char ShiftNames[kNumKeyCodes] = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   9,    // 00
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',  // 10
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',  // 20
    'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' ', 0,   0,   0,   0,   0,   0,    // 30
    0,   0,   0,   0,   0,   0,   0,   '7', '8', '9', '-', '4', '5', '6', '+', '1',  // 40
    '2', '3', '0', '.', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 50
    0,   0,   0,   0,   0,   0,   0,   '/', 13,  0,   0,   0,   0,   0,   0,   0,    // 60
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 70
};

// The position is the key code: "Escape" is entry 1 and "Pause" entry 89. Changing a spelling
// changes which names KB_StringToScanCode accepts.
const char* const ScanStrings[kNumScanStrings] = {
    "N/A", "Escape", "1", "2", "3", "4", "5", "6", "7", "8",
    "9", "0", "-", "=", "BakSpc", "Tab", "Q", "W", "E", "R",
    "T", "Y", "U", "I", "O", "P", "[", "]", "Enter", "LCtrl",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", ";",
    "'", "`", "LShift", "\\", "Z", "X", "C", "V", "B", "N",
    "M", ",", ".", "/", "RShift", "Kpad*", "LAlt", "Space", "CapLck", "F1",
    "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "NumLck",
    "ScrLck", "KPad7", "KPad8", "Kpad9", "Kpad-", "Kpad4", "KPad5", "KPad6", "Kpad+", "Kpad1",
    "Kpad2", "Kpad3", "Kpad0", "Kpad.", "N/A", "N/A", "N/A", "F11", "F12", "Pause",
    "Up", "N/A", "N/A", "N/A", "Insert", "Delete", "N/A", "Home", "End", "PgUp",
    "PgDn", "RAlt", "RCtrl", "Kpad/", "KpdEnt", "PrtScn", "Down", "Left", "Right", nullptr,
};
// clang-format on

namespace {

bool gKBStarted = false;

// Codes 71-83 are the main keypad block; 55, 103 and 104 are its star, slash and Enter.
bool KeypadKey(int32_t code) {
  return (code >= 71 && code <= 83) || code == 103 || code == 104 || code == 55;
}

int ResolveKeyName(const char* name) { return KB_StringToScanCode(name); }

bool QueueEmpty() { return Keyhead.load() == Keytail.load(); }

// A key script names keys by this module's names, and hands out one key at a
// time, only while the queue is empty.
void EnsureScriptHooks() {
  // Also set by the reading functions, so a key script works even when KB_Startup has not run.
  plt::KbdSetKeyNameResolver(ResolveKeyName);
  plt::KbdSetReadyCheck(QueueEmpty);
}

}  // namespace

// One slot stays unused to tell a full queue from an empty one, so at most 255 characters wait and
// later ones are dropped. The mask wraps the index because the size is a power of two.
void KB_Addch(char ch) {
  int32_t tail = Keytail.load(std::memory_order_relaxed);
  int32_t next = (tail + 1) & (kKeyboardQueueSize - 1);
  if (next == Keyhead.load(std::memory_order_acquire)) return;
  KeyboardQueue[tail] = uint8_t(ch);
  Keytail.store(next, std::memory_order_release);
}

void KB_KeyEvent(int32_t scancode, bool keypressed) {
  // Code 0 stands for unbound and unknown keys; it never goes down, so no
  // unbound function fires on it.
  if (scancode <= 0 || scancode >= kNumKeyCodes) return;
  // A release only clears the state; it queues nothing and leaves KB_LastScan alone.
  if (!keypressed) {
    KB_KeyDown[scancode].store(0);
    return;
  }
  KB_KeyDown[scancode].store(1);
  KB_LastScan.store(uint8_t(scancode));
  char ch;
  // Keys without a character queue 0 and then their code, so a reader that gets 0 must call
  // KB_Getch again. Code 71 gives 0, 71 while the keypad is off and '7' while it is on; F1 gives
  // 0, 59 either way. Codes 42 and 54 are the shift keys.
  if (!KeyPadActive.load() && KeypadKey(scancode))
    ch = 0;
  else if (KB_KeyDown[42].load() || KB_KeyDown[54].load())
    ch = ShiftNames[scancode];
  else
    ch = ASCIINames[scancode];
  KB_Addch(ch);
  if (ch == 0) KB_Addch(char(scancode));
}

// Events are pumped only when nothing is queued, and the queue is tested again because the pump
// may have added a key.
bool KB_KeyWaiting() {
  if (QueueEmpty()) {
    EnsureScriptHooks();
    plt::PumpEvents(0);
  }
  return !QueueEmpty();
}

// Blocks until a character arrives, servicing events meanwhile.
char KB_Getch() {
  EnsureScriptHooks();
  while (QueueEmpty()) {
    ServiceEvents();
    // Headless with nothing left to type: end rather than wait for ever.
    if (QueueEmpty() && !plt::KbdInputPossible()) Error("key script exhausted");
  }
  int32_t head = Keyhead.load(std::memory_order_relaxed);
  char ch = char(KeyboardQueue[head]);
  // Moved only after the character is read, since KB_Addch may then reuse the slot.
  Keyhead.store((head + 1) & (kKeyboardQueueSize - 1), std::memory_order_release);
  return ch;
}

void KB_FlushKeyboardQueue() {
  Keytail.store(0);
  Keyhead.store(0);
}

// A key still held reads as up until its next press event.
void KB_ClearKeysDown() {
  KB_LastScan.store(0);
  for (auto& k : KB_KeyDown) k.store(0);
}

void KB_TurnKeypadOn() { KeyPadActive.store(1); }
void KB_TurnKeypadOff() { KeyPadActive.store(0); }
bool KB_KeypadActive() { return KeyPadActive.load() != 0; }

const char* KB_ScanCodeToString(uint8_t scancode) {
  if (scancode >= kNumScanStrings) return ScanStrings[0];
  // Entry 109 has no name; callers print what they get.
  return ScanStrings[scancode] ? ScanStrings[scancode] : "";
}

// Ignores case and returns the first match. Null, an unknown name and "N/A" all give 0, the code
// KB_KeyEvent refuses. The null entry 109 is skipped because strcasecmp cannot take it.
uint8_t KB_StringToScanCode(const char* string) {
  if (!string) return 0;
  for (int i = 0; i < kNumScanStrings; i++)
    if (ScanStrings[i] && strcasecmp(string, ScanStrings[i]) == 0) return uint8_t(i);
  return 0;
}

void KB_Startup() {
  if (gKBStarted) return;
  gKBStarted = true;
  // Cleared before KEYBOARD_Startup, so that keys arriving once it runs are not wiped.
  KB_TurnKeypadOff();
  KB_FlushKeyboardQueue();
  KB_ClearKeysDown();
  EnsureScriptHooks();
  KEYBOARD_Startup();
  std::printf("KB_Startup: Keyboard Started\n");
}

void KB_Shutdown() {
  if (!gKBStarted) return;
  gKBStarted = false;
  // Stopped before the clearing, so that a late key event does not leave state behind.
  KEYBOARD_Shutdown();
  KB_FlushKeyboardQueue();
  KB_ClearKeysDown();
}
