// The keyboard controller: set-1 scan-code bytes, one at a time, latched in
// port 60h and announced by INT 9 to whichever handler is installed.
//
// Key codes used below are the support library's: 1-88 are set-1 make codes,
// 89 is Pause and 90-108 the keys that arrive behind an E0 prefix.
//
// Sources of bytes: direct injection (tests), a raw terminal on standard
// input (text-mode programs), a poll hook for a window system, and a key
// script named by DREKO_KEYS / DREKO_KEYS_FILE for headless runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plt {

constexpr int kKeyPause = 89;

// Port side, for ports.cpp.
uint8_t KbdPortData();
uint8_t KbdPortControl();
void KbdSetPortControl(uint8_t value);
uint8_t KbdPortStatus();

// Latches one byte in port 60h and raises INT 9.
void KbdDeliverByte(uint8_t byte);
void KbdDeliverBytes(std::initializer_list<uint8_t> bytes);
// The bytes a keyboard sends for a key code going down or up; empty for codes
// no key sends.  Pause sends its six bytes on press and nothing on release.
std::vector<uint8_t> KeyCodeToScanBytes(int code, bool pressed);
void KbdDeliverKey(int code, bool pressed);

struct KeyEvent {
  uint8_t code;
  bool pressed;
  // A typed character of the text cells' upper half (128-255, code page 437)
  // that no key of the layout types; code is then 0.
  uint8_t cell = 0;
  bool operator==(const KeyEvent&) const = default;
};

// Typed characters without a key (KeyEvent::cell) go to this hook, under
// the interrupt lock as key bytes are; with none installed they are dropped.
// Returns the hook it replaces.
using TypedCellHook = void (*)(uint8_t cell);
TypedCellHook KbdSetTypedCellHook(TypedCellHook hook);

// Turns terminal input bytes into key events: escape sequences become arrows,
// function and keypad keys; shifted, control and alt characters are wrapped
// in LShift, LCtrl or LAlt press and release; a UTF-8 character that the
// text cells show becomes a typed cell, any other one is dropped.
class TerminalKeyDecoder {
 public:
  void Feed(uint8_t byte, std::vector<KeyEvent>& out);
  // No byte came for a while: a lone ESC is the Escape key.
  void Timeout(std::vector<KeyEvent>& out);
  bool Pending() const { return !seq_.empty(); }

 private:
  void Finish(std::vector<KeyEvent>& out);
  std::string seq_;
  std::string utf8_;  // the start of a UTF-8 character
};
constexpr int kTerminalEscapeWaitMs = 30;

// Raw mode on standard input when it is a terminal; restored by
// KbdStopTerminal, at exit, on fatal exits and on SIGTERM, SIGHUP, SIGQUIT.
bool KbdStartTerminal();
void KbdStopTerminal();
bool KbdTerminalActive();

// A window system's source: called by KbdPoll; true when it delivered bytes.
using KeyPollHook = bool (*)(int waitMs);
KeyPollHook KbdSetPollHook(KeyPollHook hook);

// The key script: names (press and release), +Name / -Name, "text" (UTF-8:
// characters of the text cells' upper half become typed cells),
// wait=ms (advances the manual clock) and snap=NAME (writes the text screen
// to NAME.snap).  Names are resolved through the resolver the keyboard
// module installs.  One key press per poll (with the releases after it; a
// typed capital's Shift and its letter are two), and only while *ready says
// so.
using KeyNameResolver = int (*)(const char* name);
void KbdSetKeyNameResolver(KeyNameResolver resolver);
using KeyReadyCheck = bool (*)();
void KbdSetReadyCheck(KeyReadyCheck ready);
void KbdLoadScript(std::string_view script);
bool KbdScriptActive();
// True once the script is used up (a program that still waits should end).
bool KbdScriptExhausted();
// Milliseconds that wait= tokens have added to the manual clock.
uint64_t KbdScriptClockMs();

// True when some source can still deliver a key (a terminal, a window hook,
// or a key script not yet used up).
bool KbdInputPossible();

// The run time's getch before any keyboard handler is installed: waits for
// a key in the BIOS type-ahead buffer (the BIOS handler fills it from the
// terminal, in raw mode for the wait, or from the key script) and returns
// its buffer word; -1 when no source can deliver one.
int ConsoleGetch();

// Polls every active source once, waiting up to waitMs for terminal input.
// True when something was delivered.
bool KbdPoll(int waitMs);

}  // namespace plt
