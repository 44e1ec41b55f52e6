// The game's keyboard: its own INT 9 handler (the BIOS handler is replaced,
// not chained), the table of keys that are down, the ring of pressed keys,
// the filter that sees every code, and key names for display.
//
// Key codes are 8-bit: set-1 scan codes 1-127, and 128 + scan code for keys
// behind an E0 prefix (right Ctrl 157, cursor up 200); Pause arrives as 197.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kKeyTableSize = 256;
constexpr int kKeyRingSize = 256;

// Written by the interrupt handler; read directly by the game.
extern std::atomic<uint8_t> gKeyState[kKeyTableSize];
extern uint8_t gKeyRing[kKeyRingSize];
extern std::atomic<uint32_t> gKeyRingWrite;  // advanced by the handler, modulo 256
extern std::atomic<uint32_t> gKeyRingRead;   // advanced by the readers, modulo 256
extern uint8_t gKeyIgnorePress[kKeyTableSize];
extern uint8_t gKeyIgnoreRelease[kKeyTableSize];
extern std::atomic<uint8_t> gKeyPrefix;      // 0, 128 after E0, 129 after E1

// (key code, 1 press / 0 release) -> the code to store; runs at interrupt time.
using KeyFilter = int (*)(int code, int pressed);
extern std::atomic<KeyFilter> gKeyFilter;

// The unshifted character of each key code on the US layout, 0 for none.
extern const uint8_t gKeyScanToChar[kKeyTableSize];

void keyHookInterrupt();
void keyRestoreInterrupt();
void keyInterruptHandler();
// The handler's work on one byte read from the controller (steps 3-6).
void keyProcessByte(uint8_t byte);

int keyReadTyped();
void keyClearTyped();
const char* keyScanName(int scanCode);

// Puts a code in the typed-key ring as if it were typed; the ring slot it
// went into.  The game types so a key it presses for the player (the menus'
// PressForPlayer), and puts back the keys a network wait read while it
// looked for the keys that open its menu; the run control feeds a key
// script's held keys through it one at a time, and tests type with it.
uint32_t keyPushTyped(int code);
// True when the last n typed codes equal bytes[0..n-1], oldest first.
bool keyTypedMatches(const uint8_t* bytes, int n);
// The same, ending `back` codes before the newest.
bool keyTypedMatchesAt(const uint8_t* bytes, int n, int back);
// The last n typed codes, oldest first.
void keyCopyTyped(uint8_t* out, int n);

// Start state: tables cleared, no filter, handler not installed (tests).
void keyResetState();
