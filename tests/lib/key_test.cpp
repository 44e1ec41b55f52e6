/*
 * Feeds raw controller bytes through the keyboard interrupt vector and checks what the handler
 * leaves behind: the key-down table, the ring of typed codes and the pending prefix. These are
 * global, so the fixture resets them and hooks the handler before each test, then puts the vectors
 * back. Typed empties the ring for comparison. The tests of ring order and matching also push
 * codes directly, without going through the handler.
 */
#include "src/lib/key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "tests/support/child.h"

namespace {

class GameKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The vectors are reset before hooking so that the handler found and saved as the previous one
    // is the BIOS handler.
    plt::ResetInterruptVectors();
    keyResetState();
    keyHookInterrupt();
  }
  void TearDown() override {
    keyResetState();
    plt::ResetInterruptVectors();
  }
  // Reading removes codes, so a second call returns only what arrived since. Zero means an empty
  // ring and ends the loop.
  static std::vector<int> Typed() {
    std::vector<int> out;
    while (int c = keyReadTyped()) out.push_back(c);
    return out;
  }
};

struct ByteCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<int> down;   // codes left down
  std::vector<int> typed;  // ring contents in order
};

TEST_F(GameKeyboard, BytesFromTheControllerFillTablesAndRing) {
  // Bit 7 of a byte marks a release: 0x9E is 0x1E let go. An E0 prefix adds 128 to the code, so
  // 0x48 (72) becomes 200 and 0x1D (29) becomes 157. Pause ends up as 0x45 + 128 = 197 and stays
  // down, although its sequence includes release bytes.
  const ByteCase cases[] = {
      {"plain make", {0x1E}, {30}, {30}},
      {"plain make and break", {0x1E, 0x9E}, {}, {30}},
      {"cursor up", {0xE0, 0x48}, {200}, {200}},
      {"cursor up released", {0xE0, 0x48, 0xE0, 0xC8}, {}, {200}},
      {"fake shift before an extended key", {0xE0, 0x2A, 0xE0, 0x48}, {200}, {200}},
      {"right ctrl", {0xE0, 0x1D}, {157}, {157}},
      {"pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {197}, {197}},
      {"two keys", {0x10, 0x11, 0x90}, {17}, {16, 17}},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.name);
    keyResetState();
    keyHookInterrupt();
    for (uint8_t b : c.bytes) plt::KbdDeliverByte(b);
    std::vector<int> down;
    for (int k = 0; k < kKeyTableSize; k++)
      if (gKeyState[k].load()) down.push_back(k);
    EXPECT_EQ(down, c.down);
    EXPECT_EQ(Typed(), c.typed);
    // A prefix left over from one sequence would turn the next plain key into an extended one.
    EXPECT_EQ(gKeyPrefix.load(), 0);
  }
}

TEST_F(GameKeyboard, EveryKeySourceReachesTheTables) {
  // Window, terminal and script sources deliver keys as controller bytes.
  plt::KbdDeliverKey(90, true);  // cursor up in the keyboard module's codes
  plt::KbdDeliverKey(30, true);
  plt::KbdDeliverKey(plt::kKeyPause, true);
  EXPECT_EQ(gKeyState[200].load(), 1);
  EXPECT_EQ(gKeyState[30].load(), 1);
  EXPECT_EQ(gKeyState[197].load(), 1);
  plt::KbdDeliverKey(90, false);
  EXPECT_EQ(gKeyState[200].load(), 0);
  // The release of cursor up adds nothing; the ring records presses in order of arrival.
  EXPECT_EQ(Typed(), (std::vector<int>{200, 30, 197}));
}

TEST_F(GameKeyboard, FilterChoosesTheStoredCode) {
  // The filter is a lambda without captures, so it can record only into static storage. The list
  // outlives the test and is therefore cleared first.
  static std::vector<std::pair<int, int>> seen;
  seen.clear();
  gKeyFilter.store([](int code, int pressed) {
    seen.push_back({code, pressed});
    return code == 200 ? 72 : code;
  });
  plt::KbdDeliverBytes({0xE0, 0x48});
  EXPECT_EQ(gKeyState[72].load(), 1);
  EXPECT_EQ(gKeyState[200].load(), 0);
  EXPECT_EQ(Typed(), std::vector<int>{72});
  // The release goes through the filter too. If it did not, code 72 would stay down after the key
  // was let go.
  plt::KbdDeliverBytes({0xE0, 0xC8});
  EXPECT_EQ(gKeyState[72].load(), 0);
  // Ignored codes never reach the filter.
  plt::KbdDeliverBytes({0xE0, 0xAA});
  // The filter is given the original code, 200, for both press and release, not the code it
  // returned earlier.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{200, 1}, {200, 0}}));
}

TEST_F(GameKeyboard, RingOrderEmptyAndWrap) {
  EXPECT_EQ(keyReadTyped(), 0);
  plt::KbdDeliverBytes({0x02, 0x82, 0x03, 0x83, 0x04, 0x84});
  EXPECT_EQ(Typed(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(keyReadTyped(), 0);
  // 256 unread presses wrap the ring onto its read index: it looks empty.
  for (int i = 0; i < 256; i++) keyPushTyped(5);
  EXPECT_EQ(keyReadTyped(), 0);
  // One push after the wrap makes the ring hold an unread code again, which gives the clear
  // something to discard.
  keyPushTyped(6);
  keyClearTyped();
  EXPECT_EQ(keyReadTyped(), 0);
}

TEST_F(GameKeyboard, TypedMatchesAndCopies) {
  for (uint8_t c : {10, 20, 30, 40}) keyPushTyped(c);
  const uint8_t last[] = {30, 40};
  const uint8_t earlier[] = {20, 30};
  // Matching looks at the newest codes, so {30, 40} fits and {20, 30} does not. It leaves them
  // unread.
  EXPECT_TRUE(keyTypedMatches(last, 2));
  EXPECT_FALSE(keyTypedMatches(earlier, 2));
  // An offset of 1 passes over the newest code, 40, and compares with the two before it.
  EXPECT_TRUE(keyTypedMatchesAt(earlier, 2, 1));
  uint8_t copy[3];
  // The copy holds the last three codes, oldest first.
  keyCopyTyped(copy, 3);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 3), (std::vector<uint8_t>{20, 30, 40}));
}

TEST_F(GameKeyboard, RestorePutsThePreviousVectorBack) {
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntKeyboard), keyInterruptHandler);
  keyRestoreInterrupt();
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntKeyboard), plt::BiosKeyboardInterrupt);
  keyRestoreInterrupt();  // a second restore does nothing
  EXPECT_EQ(plt::GetInterruptVector(plt::kIntKeyboard), plt::BiosKeyboardInterrupt);
}

TEST_F(GameKeyboard, ScanNames) {
  // Codes without a name are shown as hexadecimal text, for example 95 as 0x5f.
  const std::pair<int, const char*> cases[] = {
      {28, "Enter"}, {16, "Q"}, {95, "0x5f"}, {200, "Up"}, {197, "Pause"}, {2, "1"}, {43, "\\"}, {255, "0xff"}};
  for (auto [code, name] : cases) EXPECT_STREQ(keyScanName(code), name) << code;
}

TEST_F(GameKeyboard, ScanNameOutOfRangeIsAnAssertion) {
  // The highest valid code is 255. The call runs in a child because a failed assertion ends the
  // process.
  ChildResult r = RunInChild([] { keyScanName(256); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\key"), std::string::npos) << r.out;
}

}  // namespace
