// Keyboard module: key states by code, the queue of typed characters and
// the key names of the configuration file.  Codes 1-88 are set-1 make codes,
// 89 is Pause, 90-108 the keys behind an E0 prefix.  KB_KeyEvent runs at
// interrupt time; the state it writes is atomic.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kNumKeyCodes = 128;
constexpr int kNumScanStrings = 110;
constexpr int kKeyboardQueueSize = 256;

extern std::atomic<uint8_t> KB_KeyDown[kNumKeyCodes];
extern std::atomic<uint8_t> KB_LastScan;
extern uint8_t KeyboardQueue[kKeyboardQueueSize];
extern std::atomic<int32_t> Keytail;
extern std::atomic<int32_t> Keyhead;
extern std::atomic<int32_t> KeyPadActive;
extern const char ASCIINames[kNumKeyCodes];
extern const char ShiftNames[kNumKeyCodes];
extern const char* const ScanStrings[kNumScanStrings];

void KB_KeyEvent(int32_t scancode, bool keypressed);
bool KB_KeyWaiting();
char KB_Getch();
void KB_Addch(char ch);
void KB_FlushKeyboardQueue();
void KB_ClearKeysDown();
void KB_TurnKeypadOn();
void KB_TurnKeypadOff();
bool KB_KeypadActive();
const char* KB_ScanCodeToString(uint8_t scancode);
uint8_t KB_StringToScanCode(const char* string);
void KB_Startup();
void KB_Shutdown();
