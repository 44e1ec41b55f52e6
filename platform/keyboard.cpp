/*
 * Turns key input from three sources, a key script, a poll hook and the raw terminal, into PC scan
 * bytes. KbdPoll asks each source in turn; script text and terminal bytes become KeyEvents, which
 * Deliver sends on as scan bytes or, for characters without a key, as screen cells to a hook. Each
 * scan byte is put in the data port and announced by a keyboard interrupt, whose handler reads it.
 * ConsoleGetch sits at the other end and takes finished keys from the BIOS buffer.
 */
#include "platform/keyboard.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/bios.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/interrupts.h"
#include "platform/terminal.h"
#include "platform/textscreen.h"
#include "platform/timer.h"

namespace plt {

namespace {

// Holds the last byte delivered until the next one replaces it; reading does not clear it.
std::atomic<uint8_t> gData{0};
std::atomic<uint8_t> gControl{0};

// Base byte after E0 for the extended codes 90..108 (0: none).
constexpr uint8_t kExtendedBase[19] = {
    0x48,              // 90 Up
    0,    0,    0,     // 91-93
    0x52, 0x53,        // 94 Insert, 95 Delete
    0,                 // 96
    0x47, 0x4F, 0x49, 0x51,  // 97 Home, 98 End, 99 PgUp, 100 PgDn
    0x38, 0x1D, 0x35, 0x1C,  // 101 RAlt, 102 RCtrl, 103 Kpad/, 104 KpdEnt
    0x37, 0x50, 0x4B, 0x4D,  // 105 PrtScn, 106 Down, 107 Left, 108 Right
};

// Codes up to 88 equal the scan code itself; from 90 on they index kExtendedBase.
enum : uint8_t {
  kEscape = 1, kBackspace = 14, kTab = 15, kEnter = 28, kLCtrl = 29, kLShift = 42, kLAlt = 56,
  kF1 = 59, kF11 = 87, kF12 = 88, kUp = 90, kInsert = 94, kDelete = 95, kHome = 97, kEnd = 98,
  kKpad5 = 76, kPgUp = 99, kPgDn = 100, kKpadSlash = 103, kKpdEnt = 104, kDown = 106, kLeft = 107, kRight = 108,
};

// US layout, unshifted and shifted characters of the main keys.
struct CharKey {
  char plain, shifted;
  uint8_t code;
};
// Space has the same character in both columns; TypeChar tests the plain one first, so it gets no
// Shift.
constexpr CharKey kCharKeys[] = {
    {'1', '!', 2},  {'2', '@', 3},  {'3', '#', 4},  {'4', '$', 5},   {'5', '%', 6},  {'6', '^', 7},
    {'7', '&', 8},  {'8', '*', 9},  {'9', '(', 10}, {'0', ')', 11},  {'-', '_', 12}, {'=', '+', 13},
    {'q', 'Q', 16}, {'w', 'W', 17}, {'e', 'E', 18}, {'r', 'R', 19},  {'t', 'T', 20}, {'y', 'Y', 21},
    {'u', 'U', 22}, {'i', 'I', 23}, {'o', 'O', 24}, {'p', 'P', 25},  {'[', '{', 26}, {']', '}', 27},
    {'a', 'A', 30}, {'s', 'S', 31}, {'d', 'D', 32}, {'f', 'F', 33},  {'g', 'G', 34}, {'h', 'H', 35},
    {'j', 'J', 36}, {'k', 'K', 37}, {'l', 'L', 38}, {';', ':', 39},  {'\'', '"', 40}, {'`', '~', 41},
    {'\\', '|', 43}, {'z', 'Z', 44}, {'x', 'X', 45}, {'c', 'C', 46}, {'v', 'V', 47}, {'b', 'B', 48},
    {'n', 'N', 49}, {'m', 'M', 50}, {',', '<', 51}, {'.', '>', 52},  {'/', '?', 53}, {' ', ' ', 57},
};

// The modifier encloses the key: 'A' gives Shift down, 30 down, 30 up, Shift up.
void Tap(std::vector<KeyEvent>& out, uint8_t code, uint8_t modifier = 0) {
  if (modifier) out.push_back({modifier, true});
  out.push_back({code, true});
  out.push_back({code, false});
  if (modifier) out.push_back({modifier, false});
}

// Appends the events for one typed character; false when no key types it.
bool TypeChar(uint8_t c, std::vector<KeyEvent>& out) {
  // These must come before the control range below, where 8, 9, 10 and 13 would turn into Ctrl+H,
  // Ctrl+I, Ctrl+J and Ctrl+M.
  switch (c) {
    case '\r':
    case '\n':
      Tap(out, kEnter);
      return true;
    case 0x7F:
    case 0x08:
      Tap(out, kBackspace);
      return true;
    case '\t':
      Tap(out, kTab);
      return true;
    case 0x1B:
      Tap(out, kEscape);
      return true;
    default:
      break;
  }
  // Control characters 1 to 26 are Ctrl and a letter: 3 gives 'a' + 2 = 'c', so left Ctrl with
  // code 46.
  if (c >= 1 && c <= 26) {
    for (const auto& k : kCharKeys)
      if (k.plain == char('a' + c - 1)) {
        Tap(out, k.code, kLCtrl);
        return true;
      }
  }
  for (const auto& k : kCharKeys) {
    if (k.plain == char(c)) {
      Tap(out, k.code);
      return true;
    }
    if (k.shifted == char(c)) {
      Tap(out, k.code, kLShift);
      return true;
    }
  }
  return false;
}

// The cell that shows a whole UTF-8 character of the upper half, or 0.
uint8_t CellOf(std::string_view utf8) {
  std::string cells = TextToCells(utf8);
  // Plain ASCII is refused as well, since TypeChar handles it; 0 can therefore mean "no cell".
  return cells.size() == 1 && uint8_t(cells[0]) >= 0x80 ? uint8_t(cells[0]) : 0;
}

// The bytes of the UTF-8 character a lead byte starts, 0 for no lead byte.
size_t Utf8Expected(uint8_t lead) {
  // Tested from the top down, so the first match gives the length: 0xE2 starts three bytes. A
  // continuation byte (0x80 to 0xBF) falls through to 0.
  return lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
}

std::atomic<TypedCellHook> gCellHook{nullptr};

// An event with a cell has no scan code and bypasses the port; without a hook it is dropped.
void Deliver(const KeyEvent& e) {
  if (!e.cell) {
    KbdDeliverKey(e.code, e.pressed);
    return;
  }
  if (TypedCellHook hook = gCellHook.load()) {
    // The hook runs under the same condition as a keyboard handler, with interrupts disabled.
    InterruptsOff off;
    hook(e.cell);
  }
}

uint8_t ModifierKey(int param) {
  // xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl); one is kept.
  int bits = param - 1;
  // Ctrl wins over Alt, and Alt over Shift: parameter 6 is Ctrl+Shift, bits 5, and gives Ctrl.
  if (bits & 4) return kLCtrl;
  if (bits & 2) return kLAlt;
  if (bits & 1) return kLShift;
  return 0;
}

uint8_t TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: return uint8_t(kF1 + n - 11);
    case 15: return kF1 + 4;
    // The terminal's numbering skips 16, so F6 starts at 17: 59 + 5 + 0 = 64, and 21 gives 68,
    // F10.
    case 17: case 18: case 19: case 20: case 21: return uint8_t(kF1 + 5 + n - 17);
    case 23: return kF11;
    case 24: return kF12;
    default: return 0;
  }
}

uint8_t FinalKey(char f) {
  switch (f) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E': case 'G': return kKpad5;  // the keypad's middle key without num lock
    case 'P': case 'Q': case 'R': case 'S': return uint8_t(kF1 + f - 'P');
    default: return 0;
  }
}

uint8_t KeypadKey(char f) {
  // Indexed by the keypad digit, 'p' being 0: 'u' is digit 5 and gives 76. The order is uneven
  // because scan codes follow the keypad's rows, 7-8-9 first.
  static constexpr uint8_t digits[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  if (f >= 'p' && f <= 'y') return digits[f - 'p'];
  switch (f) {
    case 'n': return 83;
    case 'M': return kKpdEnt;
    case 'o': return kKpadSlash;
    // 55, 74 and 78 are the keypad's multiply, minus and plus.
    case 'j': return 55;
    case 'm': return 74;
    case 'k': return 78;
    default: return 0;
  }
}

}  // namespace

uint8_t KbdPortData() { return gData.load(); }
uint8_t KbdPortControl() { return gControl.load(); }
void KbdSetPortControl(uint8_t value) { gControl.store(value); }
uint8_t KbdPortStatus() { return 0x14; }  // output buffer empty, self-test passed

void KbdDeliverByte(uint8_t byte) {
  // Held across the store and the interrupt, so another thread cannot replace the byte before the
  // handler has read it. The lock is recursive, so RaiseInterrupt can take it again.
  InterruptsOff off;
  gData.store(byte);
  RaiseInterrupt(kIntKeyboard);
}

void KbdDeliverBytes(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) KbdDeliverByte(b);
}

// Most keys give one byte, with bit 7 set on release: code 30 gives 0x1E, then 0x9E. An unknown
// code gives no bytes, so delivering it does nothing.
std::vector<uint8_t> KeyCodeToScanBytes(int code, bool pressed) {
  uint8_t brk = pressed ? 0 : 0x80;
  if (code >= 1 && code <= 88 && !(code >= 84 && code <= 86)) return {uint8_t(code | brk)};
  if (code == kKeyPause) {
    // Pause sends its press and release together when pressed, so the release has nothing left to
    // send.
    if (!pressed) return {};
    return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  }
  // Extended keys get an E0 prefix: Up, code 90, gives E0 48 when pressed and E0 C8 when released.
  if (code >= 90 && code <= 108 && kExtendedBase[code - 90]) return {0xE0, uint8_t(kExtendedBase[code - 90] | brk)};
  return {};
}

void KbdDeliverKey(int code, bool pressed) {
  for (uint8_t b : KeyCodeToScanBytes(code, pressed)) KbdDeliverByte(b);
}

// Returns the former hook so that the caller can put it back.
TypedCellHook KbdSetTypedCellHook(TypedCellHook hook) { return gCellHook.exchange(hook); }

// Takes one byte at a time and keeps unfinished input between calls. seq_ is empty outside an
// escape sequence and otherwise starts with ESC, its length telling which byte comes next; utf8_
// collects a character of several bytes. Events are appended to out.
void TerminalKeyDecoder::Feed(uint8_t byte, std::vector<KeyEvent>& out) {
  if (seq_.empty()) {
    if (byte >= 0x80) {
      // A continuation byte adds to the character begun; anything else
      // starts again (a character cut short is dropped).
      if ((byte & 0xC0) == 0x80 && !utf8_.empty())
        utf8_.push_back(char(byte));
      else
        utf8_.assign(1, char(byte));
      // For C3 A9, the first byte waits (1 of 2) and the second completes the character. A stray
      // continuation byte expects 0, so it is used up at once instead of blocking what follows.
      if (utf8_.size() >= Utf8Expected(uint8_t(utf8_[0]))) {
        if (uint8_t cell = CellOf(utf8_)) out.push_back({0, true, cell});
        utf8_.clear();
      }
      return;
    }
    // An ASCII byte also ends a character that was cut short.
    utf8_.clear();
    // ESC may be the key itself or the start of a sequence; nothing is sent until another byte or
    // Timeout decides.
    if (byte == 0x1B) {
      seq_.push_back(char(byte));
      return;
    }
    TypeChar(byte, out);
    return;
  }
  seq_.push_back(char(byte));
  if (seq_.size() == 2) {
    if (byte == '[' || byte == 'O') return;
    if (byte == 0x1B) {
      // ESC ESC: the first was a lone Escape.
      Tap(out, kEscape);
      // The second ESC may begin a sequence of its own, so it stays pending.
      seq_.assign(1, char(0x1B));
      return;
    }
    // Alt and a character.
    std::vector<KeyEvent> inner;
    seq_.clear();
    // Alt is sent only around a character that some key types, so no lone Alt tap results.
    if (TypeChar(byte, inner)) {
      out.push_back({kLAlt, true});
      out.insert(out.end(), inner.begin(), inner.end());
      out.push_back({kLAlt, false});
    }
    return;
  }
  // After ESC O a single byte names the key. The letters of the two tables do not overlap, so
  // trying FinalKey first hides no keypad key.
  if (seq_[1] == 'O') {
    uint8_t code = FinalKey(char(byte));
    if (!code) code = KeypadKey(char(byte));
    if (code) Tap(out, code);
    seq_.clear();
    return;
  }
  // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
  if (seq_.size() == 3 && byte == '[') return;
  // The fourth byte picks the key: 'A' gives 59, F1, and 'E' gives 63, F5.
  if (seq_.size() == 4 && seq_[2] == '[') {
    if (byte >= 'A' && byte <= 'E') Tap(out, uint8_t(kF1 + byte - 'A'));
    seq_.clear();
    return;
  }
  // CSI: parameters until a final byte.
  if (byte >= 0x40 && byte <= 0x7E) {
    Finish(out);
    return;
  }
  // Bounds a sequence that never ends: at 17 bytes it is dropped, and later bytes are read as
  // fresh input.
  if (seq_.size() > 16) seq_.clear();
}

// Decodes a complete ESC [ sequence. For ESC [ 1 ; 5 C the parameters are "1;5", so p is {1, 5}
// and n is 1: Right with Ctrl.
void TerminalKeyDecoder::Finish(std::vector<KeyEvent>& out) {
  char final = seq_.back();
  std::string params = seq_.substr(2, seq_.size() - 3);
  seq_.clear();
  // A missing modifier parameter stays 1, which means no modifier.
  int p[2] = {0, 1};
  int n = 0;
  for (char c : params) {
    if (c == ';') {
      if (++n > 1) break;
      p[n] = 0;
    } else if (c >= '0' && c <= '9') {
      p[n] = p[n] * 10 + (c - '0');
    } else {
      // Any other character marks a sequence that is not a key report; it is discarded whole.
      return;
    }
  }
  // Back-tab: Shift and Tab.
  if (final == 'Z') {
    Tap(out, kTab, kLShift);
    return;
  }
  uint8_t code = final == '~' ? TildeKey(p[0]) : FinalKey(final);
  if (code) Tap(out, code, n >= 1 ? ModifierKey(p[1]) : 0);
}

// Only a lone ESC becomes the Escape key; a longer unfinished sequence is dropped.
void TerminalKeyDecoder::Timeout(std::vector<KeyEvent>& out) {
  if (seq_ == "\x1b") Tap(out, kEscape);
  seq_.clear();
}

// ---------------------------------------------------------------------------
// Raw terminal

namespace {

struct TerminalState {
  std::atomic<bool> active{false};
  TerminalKeyDecoder decoder;
  std::chrono::steady_clock::time_point lastByte;
};

TerminalState& Term() {
  // Never destroyed, so the restore hook can still use it late in the process's exit.
  static auto* t = new TerminalState;
  return *t;
}

void WriteOut(const char* s) { TermWrite(s, std::strlen(s)); }

void RestoreTerminal() {
  TerminalState& t = Term();
  // The exchange lets one caller through, so a stop followed by the exit hook restores the
  // terminal once.
  if (!t.active.exchange(false)) return;
  // Switches keypad and cursor keys back to normal mode, undoing what KbdStartTerminal wrote.
  WriteOut("\x1b>\x1b[?1l");
  TermLeaveRaw();
}

}  // namespace

bool KbdStartTerminal() {
  TerminalState& t = Term();
  if (t.active.load()) return true;
  if (!TermEnterRaw()) return false;
  t.active.store(true);
  // Registered before the key modes change, so an exit from here on puts the terminal back.
  AddRestoreHook(RestoreTerminal);
  // Application modes for keypad and cursor keys: the keypad then sends sequences of its own,
  // which Feed can tell from the main keys.
  WriteOut("\x1b=\x1b[?1h");
  return true;
}

void KbdStopTerminal() { RestoreTerminal(); }

bool KbdTerminalActive() { return Term().active.load(); }

// ---------------------------------------------------------------------------
// Key script

namespace {

// The kind decides which fields count: Keys uses events, Named uses name and action, Wait uses ms,
// and Snap uses name.
struct ScriptItem {
  enum Kind { Keys, Named, Wait, Snap } kind;
  std::vector<KeyEvent> events;
  uint32_t ms = 0;
  std::string name;  // key name (resolved when delivered) or snapshot name
  char action = 0;   // for names: '+' press, '-' release, 0 both
};

struct ScriptState {
  std::mutex mutex;
  bool loaded = false;
  std::deque<ScriptItem> items;
  // The sum of the waits reached so far, not real time.
  uint64_t clockMs = 0;
};

ScriptState& Script() {
  static auto* s = new ScriptState;
  return *s;
}

std::atomic<KeyPollHook> gPollHook{nullptr};
std::atomic<KeyNameResolver> gResolver{nullptr};
std::atomic<KeyReadyCheck> gReady{nullptr};
std::once_flag gScriptEnvOnce;

void LoadScriptFromEnvironment() {
  std::call_once(gScriptEnvOnce, [] {
    // A script loaded by a direct call before the first check wins over the environment.
    if (Script().loaded) return;
    if (const char* keys = std::getenv("DREKO_KEYS")) {
      KbdLoadScript(keys);
    } else if (const char* file = std::getenv("DREKO_KEYS_FILE")) {
      std::vector<uint8_t> text;
      ReadWholeFile(file, &text);
      KbdLoadScript(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    }
  });
}

// Names are looked up at delivery, so the resolver may be installed after the script is loaded.
int ResolveName(const std::string& name) {
  KeyNameResolver resolve = gResolver.load();
  int code = resolve ? resolve(name.c_str()) : 0;
  if (code <= 0) std::fprintf(stderr, "key script: unknown key %s\n", name.c_str());
  return code;
}

// Delivers at most one key press or named key per call and returns true for it. Waits, snapshots
// and names that resolve to 0 are worked off on the way; false means the queue is empty or the
// reader is not ready.
bool DeliverScriptItem() {
  ScriptState& s = Script();
  for (;;) {
    ScriptItem item;
    {
      // The lock covers the queue alone. Delivery runs handlers, and one that called
      // KbdScriptExhausted would deadlock if the mutex were still held.
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.items.empty()) return false;
      ScriptItem& front = s.items.front();
      if (front.kind == ScriptItem::Keys || front.kind == ScriptItem::Named) {
        KeyReadyCheck ready = gReady.load();
        // The item stays at the front and is tried again on the next poll. Waits and snapshots do
        // not need a ready reader.
        if (ready && !ready()) return false;
      }
      if (front.kind == ScriptItem::Keys) {
        // One press at a time, with the releases after it: a typed capital's
        // Shift and its letter each wait for the reader, as a person's do.
        size_t n = 1;
        while (n < front.events.size() && !front.events[n].pressed) n++;
        item.kind = ScriptItem::Keys;
        // For 'A' the first call takes Shift down alone; the next takes the letter's press, its
        // release and Shift's release.
        item.events.assign(front.events.begin(), front.events.begin() + std::ptrdiff_t(n));
        front.events.erase(front.events.begin(), front.events.begin() + std::ptrdiff_t(n));
        if (front.events.empty()) s.items.pop_front();
      } else {
        item = std::move(front);
        s.items.pop_front();
      }
    }
    switch (item.kind) {
      case ScriptItem::Keys:
        for (const KeyEvent& e : item.events) Deliver(e);
        return true;
      case ScriptItem::Named: {
        int code = ResolveName(item.name);
        if (!code) break;
        // A name without a sign passes both tests and is pressed and released.
        if (item.action != '-') KbdDeliverKey(code, true);
        if (item.action != '+') KbdDeliverKey(code, false);
        return true;
      }
      case ScriptItem::Wait: {
        s.clockMs += item.ms;
        // With a manual timer nothing sleeps: the wait is turned into timer ticks, rounded down,
        // and fired at once. The 64-bit product keeps long waits from overflowing.
        if (GetTimerMode() == TimerMode::Manual)
          TimerFire(int(uint64_t(item.ms) * kTimerInputHz / TimerDivisor() / 1000));
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(item.ms));
        break;
      }
      case ScriptItem::Snap: {
        std::string dump = TextScreenDump(false);
        WriteFileAtomic(item.name + ".snap", dump.data(), dump.size());
        break;
      }
    }
  }
}

}  // namespace

KeyPollHook KbdSetPollHook(KeyPollHook hook) { return gPollHook.exchange(hook); }
void KbdSetKeyNameResolver(KeyNameResolver resolver) { gResolver.store(resolver); }
void KbdSetReadyCheck(KeyReadyCheck ready) { gReady.store(ready); }

// Parses the whole text before taking the lock, then replaces the old queue in one step. Items are
// quoted text, wait=, snap= or key names: "hi" wait=50 gives two Keys items and a Wait of 50 ms.
void KbdLoadScript(std::string_view text) {
  ScriptState& s = Script();
  std::deque<ScriptItem> items;
  size_t i = 0;
  while (i < text.size()) {
    if (uint8_t(text[i]) <= 32) {
      i++;
      continue;
    }
    if (text[i] == '"') {
      size_t end = text.find('"', i + 1);
      // Without a closing quote the text runs to the end of the script. There are no escapes
      // inside quotes; a backslash types its own key.
      if (end == std::string_view::npos) end = text.size();
      for (size_t k = i + 1; k < end;) {
        ScriptItem item{ScriptItem::Keys, {}, 0, {}, 0};
        if (uint8_t(text[k]) < 0x80) {
          TypeChar(uint8_t(text[k++]), item.events);
        } else {
          size_t n = 1;
          while (k + n < end && n < 4 && (uint8_t(text[k + n]) & 0xC0) == 0x80) n++;
          // A character without a cell leaves the item empty, and it is not queued.
          if (uint8_t cell = CellOf(text.substr(k, n))) item.events.push_back({0, true, cell});
          k += n;
        }
        if (!item.events.empty()) items.push_back(std::move(item));
      }
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < text.size() && uint8_t(text[end]) > 32) end++;
    std::string word(text.substr(i, end - i));
    i = end;
    if (word.rfind("wait=", 0) == 0) {
      // strtoul stops at the first character that is no digit, so a wait without a number is 0 ms.
      items.push_back({ScriptItem::Wait, {}, uint32_t(std::strtoul(word.c_str() + 5, nullptr, 10)), {}, 0});
    } else if (word.rfind("snap=", 0) == 0) {
      items.push_back({ScriptItem::Snap, {}, 0, word.substr(5), 0});
    } else if ((word[0] == '+' || word[0] == '-') && word.size() > 1) {
      items.push_back({ScriptItem::Named, {}, 0, word.substr(1), word[0]});
    } else {
      items.push_back({ScriptItem::Named, {}, 0, word, 0});
    }
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  s.items = std::move(items);
  s.loaded = true;
}

// Stays true after the last item; KbdScriptExhausted tells when the queue has run out.
bool KbdScriptActive() {
  LoadScriptFromEnvironment();
  return Script().loaded;
}

bool KbdScriptExhausted() {
  ScriptState& s = Script();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.loaded && s.items.empty();
}

uint64_t KbdScriptClockMs() { return Script().clockMs; }

bool KbdInputPossible() {
  LoadScriptFromEnvironment();
  // A script counts only while items are left, so ConsoleGetch can stop waiting once it has run
  // out.
  return Term().active.load() || gPollHook.load() != nullptr || (Script().loaded && !KbdScriptExhausted());
}

// Takes the next word from the BIOS keyboard buffer, pumping events until one is there. Returns -1
// when the buffer is empty and no source can fill it.
int ConsoleGetch() {
  // The terminal is in raw mode only while waiting here, unless the keyboard
  // handler already put it there.
  bool started = !Term().active.load() && KbdStartTerminal();
  int result = -1;
  for (;;) {
    uint16_t head = BdaWord(kBdaKbdHead);
    // Head equal to tail means the buffer is empty.
    if (head != BdaWord(kBdaKbdTail)) {
      result = BdaWord(head);
      uint16_t next = uint16_t(head + 2);
      // The buffer is a ring: with the usual bounds 0x1E and 0x3E, a head of 0x3C steps to 0x3E
      // and wraps to 0x1E.
      if (next >= BdaWord(kBdaKbdBufEnd)) next = BdaWord(kBdaKbdBufStart);
      SetBdaWord(kBdaKbdHead, next);
      break;
    }
    if (!KbdInputPossible()) break;
    PumpEvents(10);
  }
  if (started) KbdStopTerminal();
  return result;
}

// Gives every source its turn and returns true when any had input. Once one has delivered, the
// later ones are still asked, but with a wait of 0.
bool KbdPoll(int waitMs) {
  LoadScriptFromEnvironment();
  bool delivered = false;
  if (Script().loaded) delivered = DeliverScriptItem();
  if (KeyPollHook hook = gPollHook.load()) delivered = hook(delivered ? 0 : waitMs) || delivered;
  TerminalState& t = Term();
  if (t.active.load()) {
    int wait = delivered ? 0 : waitMs;
    // A pending sequence shortens the wait, so a lone Escape is not held back for the whole of
    // waitMs.
    if (t.decoder.Pending()) wait = wait < kTerminalEscapeWaitMs ? wait : kTerminalEscapeWaitMs;
    std::vector<KeyEvent> events;
    uint8_t buffer[64];
    if (int n = TermReadBytes(buffer, sizeof buffer, wait); n > 0) {
      for (int k = 0; k < n; k++) t.decoder.Feed(buffer[k], events);
      t.lastByte = std::chrono::steady_clock::now();
    } else if (t.decoder.Pending() &&
               std::chrono::steady_clock::now() - t.lastByte >= std::chrono::milliseconds(kTerminalEscapeWaitMs)) {
      // No byte came for the full escape wait, so what is pending will not be continued.
      t.decoder.Timeout(events);
    }
    // Delivered after the whole read is decoded, in the order typed.
    for (const KeyEvent& e : events) Deliver(e);
    delivered = delivered || !events.empty();
  } else if (!delivered && waitMs > 0 && !Script().loaded && !gPollHook.load()) {
    // Nothing can deliver; do not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  }
  return delivered;
}

}  // namespace plt
