/*
 * Tests a keyboard module from two ends: events passed straight to KB_KeyEvent, and controller
 * bytes that reach KEYBOARD_Isr through the interrupt vector. Both update the KB_KeyDown table and
 * a character queue, in which a key without a character appears as a zero byte followed by its
 * scan code. The fixture clears queue, table, keypad mode and vectors because they are global.
 * Waits that run out of input end the process, so those run in a child.
 */
#include "src/lib/keyboard.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "src/lib/vidmsdos.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"
#include <algorithm>
#include <cstdio>

namespace {

// KB_Getch waits when nothing is queued, so head and tail are compared before each call.
std::string Drain() {
  std::string out;
  while (Keyhead.load() != Keytail.load()) out += KB_Getch();
  return out;
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::ResetInterruptVectors();
    KB_FlushKeyboardQueue();
    KB_ClearKeysDown();
    KB_TurnKeypadOff();
  }
  void TearDown() override {
    // Some tests never start the handler and one has already shut it down, so this call must be
    // harmless in both cases.
    KEYBOARD_Shutdown();
    plt::ResetInterruptVectors();
  }
};

TEST_F(Keyboard, KeypadAndShift) {
  KB_KeyEvent(72, true);
  // The length is given because the string begins with a zero byte. With the keypad off, code 72
  // is a cursor key; once it is on, the same code types "8".
  EXPECT_EQ(Drain(), std::string("\0\x48", 2));
  KB_TurnKeypadOn();
  EXPECT_TRUE(KB_KeypadActive());
  KB_KeyEvent(72, true);
  EXPECT_EQ(Drain(), "8");
  KB_KeyEvent(42, true);
  EXPECT_EQ(Drain(), std::string("\0\x2a", 2));
  KB_KeyEvent(30, true);
  EXPECT_EQ(Drain(), "A");
  KB_KeyEvent(30, false);
  KB_KeyEvent(42, false);
  EXPECT_EQ(Drain(), "");
  EXPECT_EQ(KB_KeyDown[30].load(), 0);
  // KB_LastScan keeps the latest press, 30; the two releases do not change it.
  EXPECT_EQ(KB_LastScan.load(), 30);
  KB_KeyEvent(54, true);
  KB_KeyEvent(40, true);
  // Right shift queues its own two bytes first, so only the last character is compared.
  EXPECT_EQ(Drain().back(), '"');
  KB_KeyEvent(0, true);
  EXPECT_EQ(KB_KeyDown[0].load(), 0);
  EXPECT_EQ(Drain(), "");
  KB_ClearKeysDown();
  EXPECT_EQ(KB_KeyDown[54].load(), 0);
  EXPECT_EQ(KB_LastScan.load(), 0);
}

TEST_F(Keyboard, IsrTranslatesExtendedKeys) {
  KEYBOARD_Startup();
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntKeyboard), KEYBOARD_Isr);
  // The E0 2A pair is a shift the keyboard inserts by itself and must not mark key 42 as down. E0
  // 48 becomes code 90, which keeps cursor up apart from keypad 8, code 72.
  plt::KbdDeliverBytes({0xE0, 0x2A, 0xE0, 0x48});
  EXPECT_EQ(KB_KeyDown[42].load(), 0);
  EXPECT_EQ(KB_KeyDown[90].load(), 1);
  EXPECT_EQ(Drain(), std::string("\0\x5a", 2));
  plt::KbdDeliverBytes({0xE0, 0xC8, 0xE0, 0xAA});
  EXPECT_EQ(KB_KeyDown[90].load(), 0);
  // An E0 code without a translation and a zero byte are dropped.
  plt::KbdDeliverBytes({0xE0, 0x10, 0x00});
  EXPECT_EQ(Drain(), "");
  // A plain "a" shows that the dropped bytes left no E0 prefix behind.
  plt::KbdDeliverBytes({0x1E, 0x9E});
  EXPECT_EQ(Drain(), "a");
}

TEST_F(Keyboard, PauseSequence) {
  KEYBOARD_Startup();
  // Five of the six Pause bytes are only counted. The sixth completes the key and queues it.
  plt::KbdDeliverBytes({0xE1, 0x1D, 0x45, 0xE1, 0x9D});
  EXPECT_EQ(Drain(), "");
  EXPECT_EQ(PauseCount.load(), 5);
  plt::KbdDeliverByte(0xC5);
  EXPECT_EQ(KB_KeyDown[89].load(), 1);
  EXPECT_EQ(Drain(), std::string("\0\x59", 2));
  // Pause sends no separate release, so it stays down until the next byte, here the release of key
  // 30, clears it.
  plt::KbdDeliverByte(0x9E);
  EXPECT_EQ(KB_KeyDown[89].load(), 0);
  // Broken after two bytes: counting starts over and the byte goes on.
  plt::KbdDeliverBytes({0xE1, 0x1D, 0x1E});
  EXPECT_EQ(PauseCount.load(), 0);
  EXPECT_EQ(Drain(), "a");
}

TEST_F(Keyboard, Names) {
  for (const char* n : {"kpad9", "KPAD9", "Kpad9"}) EXPECT_EQ(KB_StringToScanCode(n), 73) << n;
  EXPECT_EQ(KB_StringToScanCode("nosuchkey"), 0);
  EXPECT_EQ(KB_StringToScanCode("N/A"), 0);
  EXPECT_EQ(KB_StringToScanCode(""), 0);
  EXPECT_EQ(KB_StringToScanCode("\\"), 43);
  EXPECT_EQ(KB_StringToScanCode("right"), 108);
  EXPECT_STREQ(KB_ScanCodeToString(200), "N/A");
  EXPECT_STREQ(KB_ScanCodeToString(109), "");
  EXPECT_STREQ(KB_ScanCodeToString(71), "KPad7");
  EXPECT_STREQ(KB_ScanCodeToString(89), "Pause");
  // Names must differ even when case is ignored, since a shared name could map back to just one of
  // its codes. N/A is skipped because it stands for no key and looks up as 0.
  for (int code = 1; code < 109; code++) {
    const char* name = KB_ScanCodeToString(uint8_t(code));
    if (std::string(name) != "N/A") {
      EXPECT_EQ(KB_StringToScanCode(name), code) << name;
    }
  }
}

TEST_F(Keyboard, QueueHoldsAtMost255) {
  for (int i = 0; i < 300; i++) KB_Addch('x');
  int n = 0;
  while (KB_KeyWaiting()) {
    KB_Getch();
    n++;
  }
  // Of the 300 characters, 45 find no room and are dropped.
  EXPECT_EQ(n, 255);
  for (int i = 0; i < 255; i++) KB_Addch('y');
  // With the queue full, the "a" from this event is lost and the older characters stay intact.
  KB_KeyEvent(30, true);
  EXPECT_EQ(Drain(), std::string(255, 'y'));
}

TEST_F(Keyboard, StartupAndShutdown) {
  // A key typed while the BIOS handler is in place fills its buffer.
  plt::KbdDeliverByte(0x1E);
  // Head and tail differ while the BIOS buffer holds a key. After shutdown they must be equal, so
  // that earlier typing does not leak to a later reader.
  EXPECT_NE(plt::BdaWord(plt::kBdaKbdHead), plt::BdaWord(plt::kBdaKbdTail));
  ChildResult r = RunInChild([] {
    // The message appears once for two calls, so a repeated start is silent.
    KB_Startup();
    KB_Startup();
  });
  EXPECT_EQ(r.out, "KB_Startup: Keyboard Started\n");
  testing::internal::CaptureStdout();
  KB_Startup();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntKeyboard), KEYBOARD_Isr);
  plt::KbdDeliverByte(0x1E);
  EXPECT_EQ(KB_KeyDown[30].load(), 1);
  KB_Shutdown();
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntKeyboard), plt::BiosKeyboardInterrupt);
  EXPECT_EQ(plt::BdaWord(plt::kBdaKbdHead), plt::BdaWord(plt::kBdaKbdTail));
  EXPECT_EQ(KB_KeyDown[30].load(), 0);
  EXPECT_FALSE(KB_KeyWaiting());
}

TEST_F(Keyboard, KeyScriptDrivesGetchOneKeyAtATime) {
  ChildResult r = RunInChild([] {
    KEYBOARD_Startup();
    plt::KbdLoadScript("Up \"a!\" +LShift b -LShift wait=100 Enter");
    // The loop has no exit of its own; KB_Getch ends the process once the script runs out.
    for (;;) std::printf("%02x ", uint8_t(KB_Getch()));
  });
  EXPECT_EQ(r.exitCode, 1);
  // The "!" brings its own shift, 00 2a, before 21. The explicit LShift gives another 00 2a and
  // makes b arrive as 42, a capital. The wait and the releases queue nothing.
  EXPECT_EQ(r.out, "00 5a 61 00 2a 21 00 2a 42 0d key script exhausted\n");
}

}  // namespace

namespace {

TEST(KeyboardHeadless, NoSourceEndsTheWait) {
  ChildResult r = RunInChild([] { KB_Getch(); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "key script exhausted\n");
}

TEST(KeyboardHeadless, ScriptSnapshotsTheScreen) {
  TempDir t;
  ChildResult r = RunInChild([&] {
    // The snapshot is written to the current directory, and changing it in the child leaves the
    // test process where it was.
    ScopedChdir cd(t.path());
    plt::ResetBios();
    plt::TextWrite("Main Menu", 9);
    KEYBOARD_Startup();
    plt::KbdLoadScript("snap=menu Escape");
    std::printf("%d\n", KB_Getch());
  });
  EXPECT_EQ(r.out, "27\n");
  std::string snap = t.Read("menu.snap");
  EXPECT_EQ(snap.substr(0, 10), "Main Menu ");
  // One line feed for each of the 25 text rows, blank rows included.
  EXPECT_EQ(std::count(snap.begin(), snap.end(), '\n'), 25);
}

}  // namespace
