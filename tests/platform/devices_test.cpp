/*
 * These tests drive emulated PC devices through ports, interrupt calls, key bytes and text memory,
 * then check the bytes, registers and memory that come back. Vectors, BIOS data, timer, mouse and
 * screen are state of the whole process, so tests reset what they depend on first and several put
 * the defaults back at the end. Handlers installed by a test leave their results in the globals
 * below. Cases that write to standard output or never return run through RunInChild, and the
 * parent judges the captured text or the exit code.
 */
#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/bios.h"
#include "platform/dpmi.h"
#include "platform/exit.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/ports.h"
#include "platform/spawn.h"
#include "platform/textscreen.h"
#include "platform/timer.h"
#include "platform/vga.h"
#include "tests/support/child.h"
#include "tests/support/time_limits.h"

namespace {

// Filled from inside the interrupt handler and shared by two tests, so each clears it before
// delivering keys.
std::vector<uint8_t> gSeen;
void RecordPort60() { gSeen.push_back(plt::InPort(0x60)); }

// Atomic because the handler also runs on other threads, the timer's and those the tests start,
// while the test thread reads the count.
std::atomic<int> gTicks{0};
void CountTick() { gTicks++; }

TEST(Interrupts, KeyboardBytesReachTheInstalledHandler) {
  plt::ResetInterruptVectors();
  plt::SetInterruptVector(plt::kIntKeyboard, RecordPort60);
  gSeen.clear();
  // Raw bytes pass through unchanged. Key 90 arrives as the pair E0 48, and key 89 gives six bytes
  // for its press and release together. With nothing from key 85, that makes 2 + 2 + 6 = 10 bytes.
  plt::KbdDeliverBytes({0x1E, 0x9E});
  plt::KbdDeliverKey(90, true);
  plt::KbdDeliverKey(89, true);
  plt::KbdDeliverKey(89, false);
  plt::KbdDeliverKey(85, true);  // no key sends it
  EXPECT_EQ(gSeen, (std::vector<uint8_t>{0x1E, 0x9E, 0xE0, 0x48, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  plt::ResetInterruptVectors();
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntKeyboard), plt::BiosKeyboardInterrupt);
}

TEST(Interrupts, DisabledSectionHoldsOffOtherThreadsAndNests) {
  plt::ResetInterruptVectors();
  plt::SetInterruptVector(0x60, CountTick);
  gTicks = 0;
  // Each call returns the state it found, and restoring puts that state back. The inner value
  // therefore means "already disabled", so restoring it leaves interrupts off; the outer one turns
  // them on again. Values must be restored in reverse order.
  uint32_t outer = plt::DisableInterrupts();
  uint32_t inner = plt::DisableInterrupts();
  EXPECT_TRUE(plt::InterruptsDisabledHere());
  plt::RestoreInterrupts(inner);
  EXPECT_TRUE(plt::InterruptsDisabledHere());
  // Starts as true so that the false expected below has to come from the refused call. Joining the
  // thread before the read makes a plain bool enough.
  bool raised = true;
  std::thread other([&] { raised = plt::TryRaiseInterrupt(0x60, 20000, nullptr); });
  other.join();
  EXPECT_FALSE(raised);
  EXPECT_EQ(gTicks.load(), 0);
  // The same thread may still raise (a nested interrupt).
  plt::RaiseInterrupt(0x60);
  plt::RestoreInterrupts(outer);
  EXPECT_FALSE(plt::InterruptsDisabledHere());
  std::thread later([&] { raised = plt::TryRaiseInterrupt(0x60, 20000, nullptr); });
  later.join();
  EXPECT_TRUE(raised);
  // One tick came from the nested raise on this thread and one from the later thread. The refused
  // attempt adds nothing, so it was dropped and not queued for when interrupts came back.
  EXPECT_EQ(gTicks.load(), 2);
  plt::SetInterruptVector(0x60, nullptr);
}

TEST(Timer, PortsProgramTheDivisorAndManualTicksReachTheBiosClock) {
  plt::SetTimerMode(plt::TimerMode::Manual);
  plt::ResetInterruptVectors();
  // The command byte goes to 0x43 first, then the divisor goes to 0x40, low byte before high: CD
  // and then 26 make 0x26CD.
  plt::OutPort(0x43, 0x36);
  plt::OutPort(0x40, 0xCD);
  plt::OutPort(0x40, 0x26);
  EXPECT_EQ(plt::TimerDivisor(), 0x26CDu);
  plt::OutPort(0x43, 0x36);
  // A divisor of zero stands for 65536, one more than 16 bits can hold, so the result is 0x10000
  // and not 0.
  plt::OutPort(0x40, 0);
  plt::OutPort(0x40, 0);
  EXPECT_EQ(plt::TimerDivisor(), 0x10000u);
  // The clock is compared with its own earlier value because this test does not set it to a known
  // one. In manual mode it moves by exactly the five ticks fired.
  uint32_t before = plt::BdaDword(plt::kBdaTicks);
  plt::TimerFire(5);
  EXPECT_EQ(plt::BdaDword(plt::kBdaTicks), before + 5);
}

TEST(Timer, ThreadFiresAnInstalledHandler) {
  plt::SetTimerMode(plt::TimerMode::Thread);
  plt::ResetInterruptVectors();
  plt::OutPort(0x43, 0x36);
  // The timer's input clock runs at about 1193182 Hz, and 1193182 / 9933 is roughly 120 ticks a
  // second.
  plt::OutPort(0x40, uint8_t(9933 & 0xFF));
  plt::OutPort(0x40, uint8_t(9933 >> 8));
  gTicks = 0;
  // Taken before the handler goes in, so the measured time covers every counted tick.
  auto from = std::chrono::steady_clock::now();
  plt::SetInterruptVector(plt::kIntTimer, CountTick);
  // A live thread fires, however busy the machine; a dead one never does.
  bool fired = WaitUntil([] { return gTicks.load() > 5; }, 60);
  // The BIOS handler goes back before the count is read, and the clock is read after that, so the
  // elapsed time can only err on the long side. The limit is loose too: half a second allows 4 *
  // 120 * 0.5 + 10 = 250 ticks.
  plt::SetInterruptVector(plt::kIntTimer, plt::BiosTimerInterrupt);
  int seen = gTicks.load();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  EXPECT_TRUE(fired) << seen;
  // At 120 Hz: a runaway thread fires far more often than the time that
  // passed allows.
  EXPECT_LT(seen, 4 * 120 * seconds + 10) << seconds << " s";
  // Manual mode and the full divisor are put back so that no background ticks reach the tests that
  // follow.
  plt::SetTimerMode(plt::TimerMode::Manual);
  plt::OutPort(0x43, 0x36);
  plt::OutPort(0x40, 0);
  plt::OutPort(0x40, 0);
}

using plt::KeyEvent;

// Uses a new decoder for each call, so no half-read sequence carries over. The final Timeout
// settles what is still pending: a lone ESC becomes key 1 instead of waiting for the rest of a
// sequence.
std::vector<KeyEvent> Decode(const std::string& bytes, bool timeout = true) {
  plt::TerminalKeyDecoder d;
  std::vector<KeyEvent> out;
  for (char c : bytes) d.Feed(uint8_t(c), out);
  if (timeout) d.Timeout(out);
  return out;
}

// Builds the events of one key tap with the modifier wrapped around it. TapOf(30, 42) is 42 down,
// 30 down, 30 up, 42 up; a mod of 0 leaves the outer pair out.
std::vector<KeyEvent> TapOf(uint8_t code, uint8_t mod = 0) {
  std::vector<KeyEvent> v;
  if (mod) v.push_back({mod, true});
  v.push_back({code, true});
  v.push_back({code, false});
  if (mod) v.push_back({mod, false});
  return v;
}

// Several spellings of a key must give the same code, since terminals differ in what they send.
// The number after the semicolon picks the modifier: 2 gives 42, 3 gives 56 and 5 gives 29. A
// control byte becomes its letter with 29, so 0x01 is key 30 like "a", and ESC before a letter
// adds 56.
TEST(TerminalKeys, SequencesBecomeKeyCodes) {
  struct Case {
    std::string bytes;
    uint8_t code, mod;
  } cases[] = {
      {"\x1b[A", 90, 0},    {"\x1bOB", 106, 0},   {"\x1b[C", 108, 0},   {"\x1bOD", 107, 0},
      {"\x1b[1~", 97, 0},   {"\x1b[7~", 97, 0},   {"\x1bOH", 97, 0},    {"\x1b[F", 98, 0},
      {"\x1b[4~", 98, 0},   {"\x1b[2~", 94, 0},   {"\x1b[3~", 95, 0},   {"\x1b[5~", 99, 0},
      {"\x1b[6~", 100, 0},  {"\x1bOP", 59, 0},    {"\x1b[14~", 62, 0},  {"\x1b[15~", 63, 0},
      {"\x1b[17~", 64, 0},  {"\x1b[21~", 68, 0},  {"\x1b[23~", 87, 0},  {"\x1b[24~", 88, 0},
      {"\x1bOp", 82, 0},    {"\x1bOy", 73, 0},    {"\x1bOn", 83, 0},    {"\x1bOM", 104, 0},
      {"\x1bOo", 103, 0},   {"\x1bOj", 55, 0},    {"\x1bOm", 74, 0},    {"\x1bOk", 78, 0},
      {"\x1b[1;2A", 90, 42}, {"\x1b[1;5D", 107, 29}, {"\x1b[3;3~", 95, 56}, {"\r", 28, 0},
      {"\n", 28, 0},        {"\x7f", 14, 0},      {"\b", 14, 0},        {"\t", 15, 0},
      {"a", 30, 0},         {"A", 30, 42},        {"\"", 40, 42},       {"*", 9, 42},
      {" ", 57, 0},         {"\x01", 30, 29},     {"\x1b" "x", 45, 56},  {"\x1b", 1, 0},
      {"\x1b[[A", 59, 0},   {"\x1b[[E", 63, 0},   {"\x1b[E", 76, 0},    {"\x1bOE", 76, 0},
      {"\x1b[Z", 15, 42},   {"\x1b[1;5P", 59, 29}, {"\x1b[2;2~", 94, 42},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), TapOf(c.code, c.mod)) << c.bytes;
  EXPECT_TRUE(Decode("\x80\xff").empty());
  // Without the timeout a lone ESC stays pending.
  plt::TerminalKeyDecoder d;
  std::vector<KeyEvent> out;
  d.Feed(0x1B, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  // A second ESC settles the first one as a tap of key 1. Exactly one tap is expected, so the
  // second has not been reported yet.
  d.Feed(0x1B, out);
  EXPECT_EQ(out, TapOf(1));
}

// A UTF-8 character the text cells show is a typed cell; one they cannot
// show, a character cut short and a stray byte type nothing, and never take
// an ASCII key with them.
TEST(TerminalKeys, UpperHalfCharactersBecomeTypedCells) {
  // A typed cell is a single press with code 0 and the character in the third field. No release
  // follows it, unlike the taps from TapOf.
  auto cell = [](uint8_t c) { return std::vector<KeyEvent>{{0, true, c}}; };
  // Some literals here and further down are split in two because a hex escape takes in all the hex
  // digits after it: written in one piece, the "a" after \xc3 would become part of the number.
  struct Case {
    std::string bytes;
    std::vector<KeyEvent> events;
  } const cases[] = {
      {"\xc3\xab", cell(0x89)},                       // ë
      {"\xc3\xa9", cell(0x82)},                       // é
      {"\xc2\xa3", cell(0x9c)},                       // £
      {"\xe2\x96\x91", cell(0xb0)},                   // ░
      {"\xc3\xc3\xab", cell(0x89)},                   // a lead byte again starts again
      {"\xe6\x97\xa5", {}},                           // 日: no cell shows it
      {"\xf0\x9f\x98\x80", {}},                       // beyond the cells
      {"\xab", {}},                                   // a stray continuation byte
      {"\xc3" "a\xab", TapOf(30)},                    // cut short by an ASCII key
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.events) << plt::TextToCells(c.bytes);
  // Events must keep the order of typing: Z with its modifier pressed and released, then a plain
  // o, then the cell for the two-byte character.
  std::vector<KeyEvent> typed = TapOf(44, 42);
  for (const KeyEvent& e : TapOf(24)) typed.push_back(e);
  typed.push_back({0, true, 0x89});
  EXPECT_EQ(Decode("Zo\xc3\xab"), typed);
}

TEST(TextScreen, ModesCursorScrollAndTeletype) {
  plt::ResetBios();
  plt::DosRegs r;
  // Function 0Fh returns the mode in AL and the number of columns in AH. The BIOS data area must
  // agree with it, and it holds the row count less one: 24 for 25 rows.
  r.ax = 0x0F00;
  plt::Int10(r);
  EXPECT_EQ(r.al(), 3);
  EXPECT_EQ(r.ah(), 80);
  EXPECT_EQ(plt::BdaWord(plt::kBdaColumns), 80);
  EXPECT_EQ(plt::BdaByte(plt::kBdaRowsMinus1), 24);

  // The newline also returns to column 0. A cell is two bytes, character then attribute, so row 1
  // starts at 80 * 2 = 160 and the cursor ends at row 1, column 2.
  plt::TextWrite("ab\ncd", 5);
  uint8_t* ram = plt::ColourTextRam();
  EXPECT_EQ(ram[0], 'a');
  EXPECT_EQ(ram[160], 'c');
  r.ax = 0x0300;
  r.bx = 0;
  plt::Int10(r);
  EXPECT_EQ(r.dh(), 1);
  EXPECT_EQ(r.dl(), 2);
  EXPECT_EQ(r.cx, 0x0607);

  // Scroll rows 0-1, columns 0-1 up by one with attribute 1Fh.
  r = {};
  // AL is the number of lines, BH the attribute for the emptied cells, CX the top left corner and
  // DX the bottom right, each with the row in the high byte. Byte 165 checked below is 160 + 2 * 2
  // + 1, the attribute of row 1, column 2.
  r.ax = 0x0601;
  r.bx = 0x1F00;
  r.cx = 0x0000;
  r.dx = 0x0101;
  plt::Int10(r);
  EXPECT_EQ(ram[0], 'c');
  EXPECT_EQ(ram[2], 'd');
  EXPECT_EQ(ram[165], 0x07);  // column 2 was outside the window
  EXPECT_EQ(ram[160], ' ');
  EXPECT_EQ(ram[161], 0x1F);

  // Teletype at the bottom row scrolls the screen.
  r = {};
  // Puts the cursor at row 24 (18h), column 0. The newline after "last" then moves the text up to
  // row 23 and leaves the cursor at the start of row 24.
  r.ax = 0x0200;
  r.dx = 0x1800;
  plt::Int10(r);
  plt::TextWrite("last\n", 5);
  EXPECT_EQ(ram[23 * 160], 'l');
  EXPECT_EQ(plt::BdaByte(plt::kBdaCursorPos + 1), 24);
  EXPECT_EQ(plt::BdaByte(plt::kBdaCursorPos), 0);

  // Cursor shape and mode 13h.
  r.ax = 0x0100;
  r.cx = 0x2000;
  plt::Int10(r);
  EXPECT_EQ(plt::BdaWord(plt::kBdaCursorShape), 0x2000);
  r.ax = 0x0013;
  plt::Int10(r);
  r.ax = 0x0F00;
  plt::Int10(r);
  EXPECT_EQ(r.al(), 0x13);
  // Leaves mode 13h, so later tests find the text screen again.
  plt::ResetBios();
}

// What a file puts in a cell reaches the terminal as a glyph, never as a
// control byte (C0, DEL or C1) that would drive it.
TEST(TextScreen, EveryCellIsAGlyph) {
  for (int c = 0; c < 256; c++) {
    // Read as unsigned because plain char may be signed, and bytes from 0x80 up would then fail
    // the comparison with 0x20.
    const auto* g = reinterpret_cast<const unsigned char*>(plt::Cp437ToUtf8(uint8_t(c)));
    ASSERT_NE(g[0], 0) << c;
    for (const unsigned char* p = g; *p; p++) EXPECT_TRUE(*p >= 0x20 && *p != 0x7F) << c;
    // In UTF-8, C2 80 to C2 9F are the C1 control characters, so a glyph that starts with C2 needs
    // a second byte of at least A0.
    if (g[0] == 0xC2) {
      EXPECT_GE(g[1], 0xA0) << c;
    }
  }
}

// Outside text as cells: what the screen has a glyph for becomes that cell
// (so the terminal shows the same character again), the rest \xNN; never a
// byte the teletype would act on; cut at a whole character or escape.
TEST(TextScreen, OutsideTextAsCells) {
  const struct {
    std::string text, cells;
  } kRows[] = {
      {"PLAYER 1.MAP", "PLAYER 1.MAP"},
      {"Zo\xc3\xab \xc3\x87" "a \xc2\xa3 \xe2\x96\x91", "Zo\x89 \x80" "a \x9c \xb0"},
      {"\xe6\x97\xa5", "\\xe6\\x97\\xa5"},
      {"R\x1b[31mX\a\n\t\x7f", "R\\x1b[31mX\\x07\\x0a\\x09\\x7f"},
      {"\xc3\x28 \x89 \xc2\x9b", "\\xc3( \\x89 \\xc2\\x9b"},
  };
  for (const auto& row : kRows) {
    std::string cells = plt::TextToCells(row.text);
    EXPECT_EQ(cells, row.cells) << row.text;
    for (unsigned char c : cells) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << row.text;
    // Back through the glyphs: what the cells show is the text, where they can.
    std::string shown;
    for (unsigned char c : cells) shown += plt::Cp437ToUtf8(c);
    // An escape such as \xe6 is shown as four plain characters and does not turn back into its
    // byte, so the round trip is checked just for rows without a backslash.
    if (row.cells.find('\\') == std::string::npos) {
      EXPECT_EQ(shown, row.text);
    }
  }
  // The limit counts cells of output, not bytes of input. "Zo" and the accented letter take 3
  // cells and the escape needs 4 more, so a limit of 6 drops the escape whole and 7 lets it in.
  EXPECT_EQ(plt::TextToCells("Zo\xc3\xab\x1b.cfg", 3), "Zo\x89");
  EXPECT_EQ(plt::TextToCells("Zo\xc3\xab\x1b.cfg", 6), "Zo\x89");
  EXPECT_EQ(plt::TextToCells("Zo\xc3\xab\x1b.cfg", 7), "Zo\x89\\x1b");
  EXPECT_EQ(plt::TextToCells("abc", 0), "");
}

TEST(TextScreen, GlyphsColoursAndDump) {
  EXPECT_STREQ(plt::Cp437ToUtf8(0), " ");
  EXPECT_STREQ(plt::Cp437ToUtf8(7), "\u2022");
  EXPECT_STREQ(plt::Cp437ToUtf8(176), "\u2591");
  EXPECT_STREQ(plt::Cp437ToUtf8(201), "\u2554");
  EXPECT_STREQ(plt::Cp437ToUtf8(24), "\u2191");
  EXPECT_STREQ(plt::Cp437ToUtf8('A'), "A");
  // The two orders differ by swapping bits 0 and 2, blue and red, while the bright bit stays: 1
  // becomes 4, and 9 becomes 12.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 16; i++) EXPECT_EQ(plt::VgaToAnsi(i), ansi[i]) << i;
  // Foreground F stays 15 and is sent as 97; background 1 maps to 4 and is sent as 44.
  EXPECT_EQ(plt::AttributeToSgr(0x1F, true), "\x1b[0;97;44m");
  // With false, the top bit counts as a bright background: C maps to 9 and is sent as 101, while
  // foreground E maps to 11 and is sent as 93.
  EXPECT_EQ(plt::AttributeToSgr(0xCE, false), "\x1b[0;93;101m");
  plt::ResetBios();
  plt::ColourTextRam()[0] = 201;
  plt::ColourTextRam()[1] = 0x1E;
  std::string dump = plt::TextScreenDump(true);
  // The corner glyph takes three bytes in UTF-8, so four bytes cover it and the blank cell after
  // it.
  EXPECT_EQ(dump.substr(0, 4), "\u2554 ");
  // Attributes are dumped as two hex digits a cell with no gap: 1E from the cell set above, then
  // 07 from its untouched neighbour.
  size_t attrs = dump.find("1E07");
  EXPECT_NE(attrs, std::string::npos);
  plt::ResetBios();
}

TEST(TextScreen, LineMirrorWritesChangedRows) {
  ChildResult r = RunInChild([] {
    plt::ResetBios();
    plt::TextPresenterStart(plt::PresenterKind::Mirror);
    plt::TextPresent();
    plt::TextWrite("\nhello", 6);
    plt::TextPresent();
    plt::TextPresent();
    plt::TextPresenterStop();
  });
  // Equal first and last positions mean the row was sent once, though it was presented twice after
  // the change. They are also equal when the text is absent, which is why the next check is
  // needed.
  EXPECT_EQ(r.out.find("01|hello\n"), r.out.rfind("01|hello\n"));
  EXPECT_NE(r.out.find("01|hello\n"), std::string::npos);
  EXPECT_NE(r.out.find("24|\n"), std::string::npos);
}

TEST(Mouse, AbsentByDefaultPresentOnRequest) {
  plt::MouseSetPresent(false);
  plt::DosRegs r;
  plt::Int33(r);
  EXPECT_EQ(r.ax, 0);
  plt::MouseSetPresent(true);
  // Reuses the registers: AX is still 0 from the first answer, which again selects function 0, the
  // presence check.
  plt::Int33(r);
  EXPECT_EQ(r.ax, 0xFFFF);
  plt::MouseMove(-5, 7);
  plt::MouseSetButtons(5);
  // Function 0Bh reads the movement since the last read and clears it, so the repeated call
  // returns 0. The counts are signed values in 16-bit registers, hence the casts.
  r.ax = 0x0B;
  plt::Int33(r);
  EXPECT_EQ(int16_t(r.cx), -5);
  EXPECT_EQ(int16_t(r.dx), 7);
  plt::Int33(r);
  EXPECT_EQ(r.cx, 0);
  r.ax = 0x03;
  plt::Int33(r);
  EXPECT_EQ(r.bx, 5);
  // Reading the counters did not touch the position, which still includes the move: 320 - 5 = 315.
  EXPECT_EQ(r.cx, 315);
  plt::MouseSetPresent(false);
}

TEST(Dpmi, DosMemoryAndVbe) {
  uint16_t seg = 0, sel = 0, seg2 = 0, sel2 = 0;
  // Sizes are in paragraphs of 16 bytes, so each block has 1024 bytes, and the second may not
  // begin inside the first.
  ASSERT_TRUE(plt::DpmiAllocDosMemory(64, &seg, &sel));
  ASSERT_TRUE(plt::DpmiAllocDosMemory(64, &seg2, &sel2));
  EXPECT_GE(seg2, seg + 64);
  // The request is too large and must fail without changing seg and sel, as both are used below to
  // reach and free the first block.
  EXPECT_FALSE(plt::DpmiAllocDosMemory(0xFFFF, &seg, &sel));
  uint8_t* buf = plt::DosLinear(uint32_t(seg) * 16);
  // The caller's "VBE2" asks for the version 2 information block. The answer overwrites it with
  // "VESA", and byte 5 is the major version, the high half of the version word at offset 4.
  std::memcpy(buf, "VBE2", 4);
  plt::RealModeRegs regs;
  regs.eax = 0x4F00;
  regs.es = seg;
  ASSERT_TRUE(plt::DpmiSimulateRealModeInt(0x10, regs));
  EXPECT_EQ(regs.eax & 0xFFFF, 0x004Fu);
  EXPECT_EQ(std::memcmp(buf, "VESA", 4), 0);
  EXPECT_EQ(buf[5], 2);
  EXPECT_TRUE(plt::DpmiFreeDosMemory(sel));
  EXPECT_TRUE(plt::DpmiFreeDosMemory(sel2));
  EXPECT_FALSE(plt::DpmiFreeDosMemory(sel2));
  EXPECT_NE(plt::DpmiMapPhysical(plt::kVbeFrameBufferPhysical, 0x400000), nullptr);
  EXPECT_EQ(plt::DpmiMapPhysical(0x12345678, 16), nullptr);
}

TEST(Vga, DacThroughPorts) {
  plt::ResetVgaDac();
  // The index is set once, then red, green and blue follow, and the position advances by itself.
  // Entry 2 starts at byte 2 * 3 = 6. Values keep six bits, so 0xFF is stored as 63.
  plt::OutPort(0x3C8, 2);
  plt::OutPort(0x3C9, 63);
  plt::OutPort(0x3C9, 0xFF);
  plt::OutPort(0x3C9, 1);
  EXPECT_EQ(plt::VgaDac()[6], 63);
  EXPECT_EQ(plt::VgaDac()[7], 63);
  // Reading has its own index port, and the three components come back in the order they were
  // written.
  plt::OutPort(0x3C7, 2);
  EXPECT_EQ(plt::InPort(0x3C9), 63);
  EXPECT_EQ(plt::InPort(0x3C9), 63);
  EXPECT_EQ(plt::InPort(0x3C9), 1);
  // Bit 3 has to change between two reads in a row, so a loop that waits for either state of the
  // retrace comes to an end.
  EXPECT_NE(plt::InPort(0x3DA) & 8, plt::InPort(0x3DA) & 8);
}

}  // namespace

namespace {

TEST(TextScreen, TerminalPresenterSendsOnlyChangedCells) {
  ChildResult r = RunInChild([] {
    plt::ResetBios();
    plt::TextPresenterStart(plt::PresenterKind::Terminal);
    plt::TextPresent();
    // Flushing before and after each mark keeps it in its place between the presenter's output, so
    // the parent can cut the stream at the marks.
    std::fflush(stdout);
    std::printf("<MARK>");
    std::fflush(stdout);
    // Row 2, column 4, two bytes a cell. The terminal counts from 1, so the update begins by
    // moving to 3;5. Attribute 4E becomes 93 for foreground 14 and 41 for background 4.
    uint8_t* cell = plt::ColourTextRam() + (2 * plt::kTextColumns + 4) * 2;
    cell[0] = 7;  // shown as a bullet, never as BEL
    cell[1] = 0x4E;
    plt::TextPresent();
    std::fflush(stdout);
    std::printf("<MARK>");
    std::fflush(stdout);
    plt::TextPresent();
    plt::TextPresenterStop();
  });
  size_t first = r.out.find("<MARK>");
  size_t second = r.out.find("<MARK>", first + 1);
  ASSERT_NE(second, std::string::npos);
  // A search backwards that may start no later than position 0 tests for a prefix.
  EXPECT_EQ(r.out.rfind("\x1b[?1049h", 0), 0u);
  std::string update = r.out.substr(first + 6, second - first - 6);
  EXPECT_EQ(update, "\x1b[3;5H\x1b[0;93;41m\u2022\x1b[1;1H\x1b[?25h");
  EXPECT_EQ(r.out.find('\a'), std::string::npos);
  // Nothing changed: nothing sent; then the terminal is given back.
  EXPECT_EQ(r.out.substr(second + 6), "\x1b[0m\x1b[?1049l\x1b[?25h");
}

TEST(TextScreen, RepaintDrawsEverythingAgain) {
  ChildResult r = RunInChild([] {
    plt::ResetBios();
    plt::TextPresenterStart(plt::PresenterKind::Terminal);
    plt::TextPresent();
    std::fflush(stdout);
    std::printf("<MARK>");
    std::fflush(stdout);
    // Something else wrote over the terminal; nothing changed in the cells.
    plt::TextPresenterRepaint();
    // Without the request above this would send nothing, since the cells equal what was sent last.
    plt::TextPresent();
    std::fflush(stdout);
    std::printf("<MARK>");
    std::fflush(stdout);
    plt::TextPresenterStop();
  });
  size_t first = r.out.find("<MARK>");
  size_t second = r.out.find("<MARK>", first + 1);
  ASSERT_NE(second, std::string::npos);
  std::string repaint = r.out.substr(first + 6, second - first - 6);
  // The output before the first mark is the start sequence and then the first frame. With that
  // sequence cut off, the repaint must equal the frame byte for byte, including a screen clear of
  // its own.
  EXPECT_EQ(repaint, r.out.substr(std::string("\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l").size(),
                                  first - std::string("\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l").size()));
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
}

}  // namespace

namespace {

TEST(Console, GetchTakesKeysFromTheBiosBuffer) {
  plt::ResetInterruptVectors();
  plt::ResetBios();
  plt::KbdLoadScript("\"x\" Enter");
  // The code is in the high byte: 0x2D is 45, the same code the terminal decoder gives for x. The
  // low byte is 0.
  EXPECT_EQ(plt::ConsoleGetch(), 0x2D00);  // the BIOS handler keeps the scan code
  EXPECT_EQ(plt::ConsoleGetch(), -1);      // no name resolver: the named key is skipped
  EXPECT_EQ(plt::ConsoleGetch(), -1);      // nothing can come any more
  plt::KbdLoadScript("");
}

// A key script hands out one press a poll, with the releases after it, and
// only while the reader is ready: a typed capital's Shift and its letter are
// two presses, each for a reader that takes one key and drops the rest.
bool gScriptReaderReady = true;
bool ScriptReaderReady() { return gScriptReaderReady; }

TEST(KeyScript, EachPressWaitsForTheReader) {
  plt::ResetInterruptVectors();
  plt::SetInterruptVector(plt::kIntKeyboard, RecordPort60);
  plt::KbdSetReadyCheck(ScriptReaderReady);
  plt::KbdLoadScript("\"aB\" \"!\"");
  std::vector<std::vector<uint8_t>> polls;
  // Even polls are ready and odd ones are not, so the five presses arrive on polls 0, 2, 4, 6 and
  // 8, and the rest stay empty. For the capital B, 2A comes alone; the next ready poll brings 30,
  // its release B0 (30 + 80h) and then AA, the release of 2A.
  for (int i = 0; i < 12; i++) {
    gSeen.clear();
    gScriptReaderReady = i % 2 == 0;
    plt::KbdPoll(0);
    if (!gSeen.empty()) polls.push_back(gSeen);
    if (!gScriptReaderReady && !gSeen.empty()) ADD_FAILURE() << "delivered to a reader not ready, poll " << i;
  }
  const std::vector<std::vector<uint8_t>> expected = {
      {0x1E, 0x9E}, {0x2A}, {0x30, 0xB0, 0xAA}, {0x2A}, {0x02, 0x82, 0xAA},
  };
  EXPECT_EQ(polls, expected);
  EXPECT_TRUE(plt::KbdScriptExhausted());
  // The ready check and the script outlive the test, so both are removed before another test polls
  // the keyboard.
  plt::KbdSetReadyCheck(nullptr);
  plt::KbdLoadScript("");
  plt::ResetInterruptVectors();
}

TEST(Console, CapturedOutputGoesToTheScreen) {
  ChildResult r = RunInChild([] {
    plt::ResetBios();
    // Has no newline and may still sit in the output buffer when the capture starts, yet it must
    // reach the real output and not the screen.
    std::printf("one|");
    plt::ConsoleCaptureStart();
    std::printf("on screen\n");
    bool captured = plt::ConsoleCaptured();
    plt::ConsoleCaptureStop();
    // Printed after the capture has stopped, so it goes to the real output. Characters are at even
    // offsets: bytes 0 and 2 are the "o" and "n" of the captured line.
    std::printf("%s|%c%c|", captured ? "captured" : "not", plt::ColourTextRam()[0], plt::ColourTextRam()[2]);
    plt::ConsoleCaptureStart();
    plt::RunRestoreHooks();  // a way out gives the real output back at once
    std::printf("after\n");
  });
  EXPECT_EQ(r.out, "one|captured|on|after\n");
}

TEST(Spawn, RunsAProgramAndReportsOneThatIsMissing) {
  std::string why;
  EXPECT_TRUE(plt::SpawnAndWait("true", &why));
  EXPECT_FALSE(plt::SpawnAndWait("no-such-program-dreko", &why));
  EXPECT_FALSE(why.empty());
}

TEST(Watchdog, EndsARunThatTakesTooLong) {
  ChildResult r = RunInChild([] {
    ::setenv("DREKO_WATCHDOG", "1", 1);
    plt::StartWatchdogFromEnvironment();
    // pause returns when a signal handler has run, so it is called in a loop. Nothing in the child
    // ends this loop, which leaves the watchdog to finish the process with code 1.
    for (;;) ::pause();
  });
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
