/*
 * Shows the emulated text screen on the user's terminal, or as printed lines, and can turn the
 * program's stdout into writes on that screen. PumpEvents drives it: TextPresent compares the live
 * cells with a copy of those last shown and sends the differences, then keys, hooks and interrupts
 * get their turn. TextPresenterStart chooses the output and TextPresenterStop gives the terminal
 * back. While the console is captured, printed text lands in the cells, and the mirror writes to
 * the saved real stream.
 */
#include "platform/textscreen.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/bios.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace plt {

namespace {

// UTF-8 for each character byte of a cell. Codes 0 to 31 and 127 have printable entries too, so a
// control code in a cell cannot act on the terminal.
const char* const kCp437[256] = {
    "\x20", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",
    "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",
    "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",
    "\x20", "\x21", "\x22", "\x23", "\x24", "\x25", "\x26", "\x27",
    "\x28", "\x29", "\x2a", "\x2b", "\x2c", "\x2d", "\x2e", "\x2f",
    "\x30", "\x31", "\x32", "\x33", "\x34", "\x35", "\x36", "\x37",
    "\x38", "\x39", "\x3a", "\x3b", "\x3c", "\x3d", "\x3e", "\x3f",
    "\x40", "\x41", "\x42", "\x43", "\x44", "\x45", "\x46", "\x47",
    "\x48", "\x49", "\x4a", "\x4b", "\x4c", "\x4d", "\x4e", "\x4f",
    "\x50", "\x51", "\x52", "\x53", "\x54", "\x55", "\x56", "\x57",
    "\x58", "\x59", "\x5a", "\x5b", "\x5c", "\x5d", "\x5e", "\x5f",
    "\x60", "\x61", "\x62", "\x63", "\x64", "\x65", "\x66", "\x67",
    "\x68", "\x69", "\x6a", "\x6b", "\x6c", "\x6d", "\x6e", "\x6f",
    "\x70", "\x71", "\x72", "\x73", "\x74", "\x75", "\x76", "\x77",
    "\x78", "\x79", "\x7a", "\x7b", "\x7c", "\x7d", "\x7e", "\xe2\x8c\x82",
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",
};

// VGA has blue in bit 0 and red in bit 2, ANSI the other way round: 1 becomes 4, 3 becomes 6, and
// 2 stays.
constexpr int kVgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Start, stop, repaint and present hold the mutex while they change this. terminalShown is atomic
// instead, because LeaveTerminal also runs as a restore hook and takes no lock.
struct PresenterState {
  std::mutex mutex;
  PresenterKind kind = PresenterKind::None;
  std::vector<uint8_t> last;  // cells last shown
  int lastRows = 0;
  // Row * kTextColumns + column, or -1 for a hidden cursor.
  int lastCursor = -1;
  // The next present redraws everything and does not trust the copy in last.
  bool full = true;
  std::atomic<bool> terminalShown{false};
};

// Never freed, so a restore hook that runs late in the exit still finds it.
PresenterState& State() {
  static auto* s = new PresenterState;
  return *s;
}

// Set at signal time, where drawing is not possible; TextPresent takes it up.
std::atomic<bool> gResized{false};

constexpr int kMaxPumpHooks = 8;
std::atomic<PumpHook> gPumpHooks[kMaxPumpHooks];

void WriteAll(const std::string& s) { TermWrite(s.data(), s.size()); }

// The exchange lets only the first caller write, whether that is TextPresenterStop or the restore
// hook. The text resets the colours, leaves the alternate screen and shows the cursor.
void LeaveTerminal() {
  if (!State().terminalShown.exchange(false)) return;
  static const char kLeave[] = "\x1b[0m\x1b[?1049l\x1b[?25h";
  TermWrite(kLeave, sizeof kLeave - 1);
}

void OnResize() { gResized.store(true); }

// Mode 7 is the monochrome screen, with 25 rows; other modes take the count from the BIOS data,
// where 24 means 25 rows.
const uint8_t* ScreenCells(int* rows) {
  uint8_t mode = BdaByte(kBdaVideoMode);
  *rows = mode == 7 ? 25 : int(BdaByte(kBdaRowsMinus1)) + 1;
  // The copy in last holds kTextMaxRows rows; a larger count would run the compares and the final
  // memcpy past its end.
  if (*rows > kTextMaxRows) *rows = kTextMaxRows;
  return mode == 7 ? MonoTextRam() : ColourTextRam();
}

// Bit 5 of the start line hides the cursor, and so does a start below the end line: 6 to 7 shows,
// 7 to 6 does not.
bool CursorVisible() {
  uint8_t start = BdaByte(kBdaCursorShape + 1);
  uint8_t end = BdaByte(kBdaCursorShape);
  return !(start & 0x20) && (start & 0x1F) <= (end & 0x1F);
}

std::string RowText(const uint8_t* cells, int row) {
  std::string out;
  for (int c = 0; c < kTextColumns; c++) out += kCp437[cells[(row * kTextColumns + c) * 2]];
  return out;
}

// Sends only the changed cells, gathered into one write. What does not fit in the terminal's
// window is cut off; when the size is unknown, the whole screen is taken to fit.
void PresentTerminal(PresenterState& s, const uint8_t* cells, int rows) {
  int termRows = rows, termCols = kTextColumns, windowRows, windowCols;
  if (TermWindowSize(&windowRows, &windowCols)) {
    termRows = windowRows < rows ? windowRows : rows;
    termCols = windowCols < kTextColumns ? windowCols : kTextColumns;
  }
  std::string out;
  if (s.full) out += "\x1b[0m\x1b[2J";
  bool blink = TextBlinkEnabled();
  // No cell matches -1, so the first one written always sends its position and colours.
  int lastAttr = -1, atRow = -1, atCol = -1;
  for (int r = 0; r < termRows; r++) {
    for (int c = 0; c < termCols; c++) {
      int i = (r * kTextColumns + c) * 2;
      if (!s.full && s.last[size_t(i)] == cells[i] && s.last[size_t(i + 1)] == cells[i + 1]) continue;
      // A run of changed cells needs one move only, as each glyph advances the terminal's cursor.
      // Terminals count from 1: row 0, column 5 is sent as 1;6.
      if (r != atRow || c != atCol) out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
      if (cells[i + 1] != lastAttr) {
        out += AttributeToSgr(cells[i + 1], blink);
        lastAttr = cells[i + 1];
      }
      out += kCp437[cells[i]];
      atRow = r;
      atCol = c + 1;
    }
  }
  int col = BdaByte(kBdaCursorPos), row = BdaByte(kBdaCursorPos + 1);
  int cursor = CursorVisible() && row < termRows && col < termCols ? row * kTextColumns + col : -1;
  // Writing cells drags the terminal's cursor along, so it is put back after any output, even when
  // the program's cursor did not move.
  if (!out.empty() || cursor != s.lastCursor || s.full) {
    if (cursor >= 0)
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H\x1b[?25h";
    else
      out += "\x1b[?25l";
    s.lastCursor = cursor;
  }
  if (!out.empty()) WriteAll(out);
}

// Prints each changed row as its number and text without trailing spaces, such as "03|HELLO". A
// change of colour alone prints the row again, since the compare covers the attribute bytes.
void PresentMirror(PresenterState& s, const uint8_t* cells, int rows) {
  // The real stream: while the console is captured, stdout is the screen.
  FILE* out = RealStdout();
  for (int r = 0; r < rows; r++) {
    size_t at = size_t(r * kTextColumns * 2);
    if (!s.full && std::memcmp(&s.last[at], cells + at, kTextColumns * 2) == 0) continue;
    std::string text = RowText(cells, r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::fprintf(out, "%02d|%s\n", r, text.c_str());
  }
  std::fflush(out);
}

// Reports everything as written; stdio would take a smaller count for an error.
ssize_t ConsoleWrite(void*, const char* data, size_t size) {
  TextWrite(data, int(size));
  return ssize_t(size);
}

FILE* gRealStdout = nullptr;
FILE* gConsole = nullptr;

}  // namespace

const char* Cp437ToUtf8(uint8_t c) { return kCp437[c]; }

// Turns UTF-8 into code page 437 cells. A byte with no match becomes a four-cell escape: a newline
// gives \x0a, and the euro sign gives three escapes, one per byte. Only the upper half is
// searched, so glyphs that stand for control codes are escaped too.
std::string TextToCells(std::string_view text, size_t most) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    uint8_t c = uint8_t(text[i]);
    char piece[4];
    size_t length = 1, used = 1;
    int cell = -1;
    if (c >= 0x20 && c < 0x7F) {
      cell = c;
    } else if (c >= 0x80) {
      // The glyphs of the upper half are all two or three bytes of UTF-8.
      for (int g = 0x80; g <= 0xFF && cell < 0; g++) {
        std::string_view glyph = kCp437[g];
        if (text.compare(i, glyph.size(), glyph) == 0) {
          cell = g;
          used = glyph.size();
        }
      }
    }
    if (cell >= 0) {
      piece[0] = char(cell);
    } else {
      piece[0] = '\\';
      piece[1] = 'x';
      piece[2] = kHex[c >> 4];
      piece[3] = kHex[c & 15];
      length = 4;
    }
    // A piece goes in whole or the text ends there: with most at 5, "abc" and a newline would need
    // 7 cells, so "abc" is returned.
    if (most != std::string::npos && out.size() + length > most) break;
    out.append(piece, length);
    i += used;
  }
  return out;
}

FILE* RealStdout() { return gRealStdout ? gRealStdout : stdout; }

// stdout is checked as well, because ReleaseConsole can put the real stream back while the console
// stream is still open.
bool ConsoleCaptured() { return gConsole != nullptr && stdout == gConsole; }

// On the way out the real stream comes back first, so that a fatal message
// is seen; the console stream itself is closed by ConsoleCaptureStop.
static void ReleaseConsole() {
  if (gConsole && stdout == gConsole) stdout = gRealStdout;
}

// From here on, what is printed to stdout goes through ConsoleWrite into the text screen. A second
// call does nothing, and if the stream cannot be made stdout stays as it was.
void ConsoleCaptureStart() {
  if (gConsole) return;
  AddRestoreHook(ReleaseConsole);
  cookie_io_functions_t io{};
  io.write = ConsoleWrite;
  FILE* console = ::fopencookie(nullptr, "w", io);
  if (!console) return;
  // Unbuffered, so printed text reaches the cells at once and in order with other screen writes.
  std::setvbuf(console, nullptr, _IONBF, 0);
  std::fflush(stdout);
  gRealStdout = stdout;
  gConsole = console;
  stdout = console;
}

// stdout is put back before the console stream is closed, so it never points to a closed stream.
void ConsoleCaptureStop() {
  if (!gConsole) return;
  ReleaseConsole();
  std::fclose(gConsole);
  gConsole = nullptr;
  gRealStdout = nullptr;
}

// Bit 3, the brightness, is carried over: 9 becomes 4 + 8 = 12.
int VgaToAnsi(int vga) { return kVgaToAnsi[vga & 7] + (vga & 8); }

// 0x1F gives 0;97;44. Bit 7 means blinking or a bright background, depending on blink: 0x9F gives
// 0;97;44;5 with it and 0;97;104 without. The leading 0 ends any earlier blinking.
std::string AttributeToSgr(uint8_t attr, bool blink) {
  int fg = VgaToAnsi(attr & 0x0F);
  int bg = VgaToAnsi(blink ? (attr >> 4) & 0x07 : (attr >> 4) & 0x0F);
  std::string out = "\x1b[0;";
  out += std::to_string(fg >= 8 ? 90 + fg - 8 : 30 + fg);
  out += ';';
  out += std::to_string(bg >= 8 ? 100 + bg - 8 : 40 + bg);
  if (blink && (attr & 0x80)) out += ";5";
  out += 'm';
  return out;
}

// Reads the live cells, not the copy last shown, so it works without a presenter. The attributes
// follow the text as rows of two hex digits per cell.
std::string TextScreenDump(bool attributes) {
  int rows;
  const uint8_t* cells = ScreenCells(&rows);
  std::string out;
  for (int r = 0; r < rows; r++) out += RowText(cells, r) + "\n";
  if (attributes) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < kTextColumns; c++) {
        uint8_t a = cells[(r * kTextColumns + c) * 2 + 1];
        out += kHex[a >> 4];
        out += kHex[a & 15];
      }
      out += '\n';
    }
  }
  return out;
}

// For Auto, a known DREKO_TEXT_PRESENTER value decides; any other is ignored. Then a terminal on
// standard output wins over DREKO_TEXT_MIRROR.
void TextPresenterStart(PresenterKind kind) {
  PresenterState& s = State();
  if (kind == PresenterKind::Auto) {
    const char* env = std::getenv("DREKO_TEXT_PRESENTER");
    const char* mirror = std::getenv("DREKO_TEXT_MIRROR");
    if (env && std::strcmp(env, "terminal") == 0)
      kind = PresenterKind::Terminal;
    else if (env && std::strcmp(env, "mirror") == 0)
      kind = PresenterKind::Mirror;
    else if (env && std::strcmp(env, "none") == 0)
      kind = PresenterKind::None;
    else if (TermOutputIsTerminal())
      kind = PresenterKind::Terminal;
    else if (mirror && std::strcmp(mirror, "1") == 0)
      kind = PresenterKind::Mirror;
    else
      kind = PresenterKind::None;
  }
  // Must come before the lock, as it takes the same mutex, which cannot be locked twice.
  TextPresenterStop();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.kind = kind;
  s.full = true;
  s.lastCursor = -1;
  s.last.assign(kTextColumns * kTextMaxRows * 2, 0);
  if (kind == PresenterKind::Terminal) {
    // Text still in stdio's buffer would otherwise come out on the alternate screen and vanish
    // with it.
    std::fflush(stdout);
    WriteAll("\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l");
    s.terminalShown.store(true);
    AddRestoreHook(LeaveTerminal);
    TermOnResize(OnResize);
  }
}

void TextPresenterStop() {
  PresenterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.kind == PresenterKind::Terminal) {
    LeaveTerminal();
    TermOnResize(nullptr);
  }
  s.kind = PresenterKind::None;
}

PresenterKind TextPresenterActive() { return State().kind; }

// Draws nothing itself; the next TextPresent does.
void TextPresenterRepaint() {
  PresenterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.full = true;
}

void TextPresent() {
  PresenterState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Taken even when nothing is presented, so the mark does not pile up for a later presenter.
  bool changed = TextScreenTakeDirty();
  if (s.kind == PresenterKind::None) return;
  int rows;
  const uint8_t* cells = ScreenCells(&rows);
  if (gResized.exchange(false)) s.full = true;
  if (rows != s.lastRows) s.full = true;
  size_t bytes = size_t(rows * kTextColumns * 2);
  // The compare catches cells written without the dirty mark. A mark with equal cells still goes
  // on, since the cursor may have moved.
  if (!s.full && !changed && std::memcmp(s.last.data(), cells, bytes) == 0) return;
  if (s.kind == PresenterKind::Terminal)
    PresentTerminal(s, cells, rows);
  else
    PresentMirror(s, cells, rows);
  // Only after drawing, because the presenters compare against the old copy.
  std::memcpy(s.last.data(), cells, bytes);
  s.lastRows = rows;
  s.full = false;
}

// Claims a free slot by compare and exchange, without a lock. A hook already present is not added
// twice, and once all eight slots are taken a new one is left out.
void AddPumpHook(PumpHook hook) {
  for (auto& slot : gPumpHooks) {
    PumpHook expected = nullptr;
    if (slot.load() == hook) return;
    if (slot.compare_exchange_strong(expected, hook)) return;
  }
}

// The screen is shown before the wait for keys, so the user sees the current picture meanwhile.
// Interrupts come last, so one noted during the poll is acted on in the same call.
void PumpEvents(int waitMs) {
  TextPresent();
  KbdPoll(waitMs);
  for (auto& slot : gPumpHooks)
    if (PumpHook hook = slot.load()) hook();
  ActOnInterrupt();
}

}  // namespace plt
