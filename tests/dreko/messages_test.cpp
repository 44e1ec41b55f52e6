// The chat entry line and the cheats: matching, the dispatch rules, the
// effects and their messages, the cheat reset and the saved-game block.
#include "src/lib/keyboard.h"
#include "src/items.h"
#include "src/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "src/actor.h"
#include "src/config.h"
#include "src/db.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/levels.h"
#include "src/lib/control.h"
#include "src/lib/key.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "tests/dreko/game_world.h"
#include "tests/support/world_builder.h"

namespace {

// PC keyboard scan codes, the numbering that keyPushTyped, gKeyState and the ASCIINames index
// share. Type's 57 is the space bar in the same set.
enum : int { kBackSpace = 14, kEnter = 28, kLCtrl = 29, kEsc = 1, kF3 = 61 };

// The plain code of cheat number n (the first record that has it).
std::string CodeOf(int32_t number) {
  // The first match matters because numbers 7 and 28 each stand in the table twice, under separate
  // codes. A number that is not there gives "", which CheatCheck refuses.
  for (int i = 0; i < kCheatCount; i++) {
    CheatInfo c = cheatRecord(i);
    if (c.number == number) return c.plainCode;
  }
  return "";
}

// Types a text into the entry line, one typed code per character.
int CodeFor(char c) {
  // The search starts at 1 because 0 is the answer for a character without a key. The character is
  // lowered first, so an upper-case cheat code is typed as its unshifted keys.
  for (int k = 1; k < 128; k++)
    if (ASCIINames[k] == std::tolower(uint8_t(c))) return k;
  return 0;
}

// Each test gets a new world with player 0 in a square room and an empty message list, so Last and
// Posted see only what the test caused. The cheats act on globals, so a test that sets one the
// fixture does not restore puts it back itself.
class Cheats : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = std::make_unique<GameWorld>();
    ClearWorld();
    dbResetWorld();
    int room = AddSquareRoom(0, 0, 1024, -4096, 0);
    int n = AddTypedSprite(room, 10, 10, 0, 6, 231);
    // Health carries four fraction bits: 100 points are stored as 1600, and the 16 expected after
    // the humbling cheat is one point.
    xsprite[dbAllocXSprite(n)].health(100 << 4);
    // The effects reach the player's health through this index and the sprite's extra, so the
    // sprite needs its xsprite before a cheat runs.
    gPlayerTable[0].spriteIndex = n;
    gLocalPlayer = 0;
    gGameStarted = 1;
    gMessageList.Enable(true);
    gMessageList.Clear();
  }
  void TearDown() override { world_.reset(); }
  static PlayerRecord& P() { return gPlayerTable[0]; }
  static bool Check(const std::string& text) { return CheatCheck(text.c_str()); }
  static std::string Last() { return viewLastMessage(); }
  // Whether a line with the text is on the message list.
  static bool Posted(const char* text) {
    for (const MessageLine& line : gMessageList.lines)
      if (std::string(line.text) == text) return true;
    return false;
  }
  static void Type(const std::string& text) {
    for (char c : text) {
      // Each key is processed before the next is pushed, so a long text never has to fit in the
      // queue of typed keys.
      keyPushTyped(c == ' ' ? 57 : CodeFor(c));
      gPlayerMsg.ProcessKeys();
    }
  }

  std::unique_ptr<GameWorld> world_;
};

TEST_F(Cheats, TableHasTheNumbersInOrder) {
  // This order pins the table: an entry that is moved or inserted shows up at its index. Only
  // numbers 28 and 36 take a parameter.
  const int kNumbers[kCheatCount] = {5,  6,  7,  7,  8,  31, 2,  11, 20, 32, 21, 26, 22, 25, 3,  15, 23, 28,
                                     28, 9,  10, 12, 19, 33, 24, 29, 30, 18, 13, 17, 34, 35, 4,  27, 16, 36};
  for (int i = 0; i < kCheatCount; i++) {
    CheatInfo c = cheatRecord(i);
    ASSERT_NE(c.plainCode, nullptr);
    EXPECT_EQ(c.number, kNumbers[i]) << i;
    EXPECT_EQ(c.takesParameter, c.number == 28 || c.number == 36) << i;
  }
  // One past the last record is a valid question and gives a null code, not a read beyond the
  // table.
  EXPECT_EQ(cheatRecord(kCheatCount).plainCode, nullptr);
}

TEST_F(Cheats, SubstitutionIsOneToOne) {
  // Covers the printable ASCII range. Were two characters encoded alike, decoding could return
  // only one of them, so the round trip proves that the mapping is one to one.
  for (int c = 32; c <= 126; c++) {
    char e = cheatEncode(char(c));
    EXPECT_GE(e, 32);
    EXPECT_LE(e, 126);
    EXPECT_EQ(cheatDecode(e), char(c));
  }
}

TEST_F(Cheats, EveryCodeMatchesInEitherCase) {
  for (int i = 0; i < kCheatCount; i++) {
    CheatInfo c = cheatRecord(i);
    // A code with a parameter is not complete by itself; the warp test covers number 28 with its
    // numbers.
    if (c.takesParameter) continue;
    std::string upper = c.plainCode, lower = upper;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) { return char(std::tolower(ch)); });
    for (const std::string& text : {upper, lower}) {
      gCheatsUsed = 0;
      EXPECT_TRUE(Check(text)) << text;
      EXPECT_EQ(gCheatsUsed, c.number == 27 ? 0 : 1) << text;
      // The effect is undone before the next spelling, otherwise a toggle would be switched off by
      // the lower-case pass and its state would leak into the next record.
      CheatReset();
      gShowFrameRate = 0;
    }
  }
  EXPECT_FALSE(Check("HELLO THERE"));
  EXPECT_FALSE(Check(""));
  EXPECT_FALSE(Check(CodeOf(5) + "X")) << "whole match only";
}

TEST_F(Cheats, WarpTakesEpisodeAndLevelClamped) {
  ASSERT_GE(gEpisodeCount, 1);
  // Typed numbers count from 1 and the settings from 0, so " 1 1" gives 0 and 0. The " 9 99" row
  // reaches the clamp only while there are at most nine episodes and the last has at most 99
  // levels.
  const int32_t lastEpisode = gEpisodeCount - 1;
  const int32_t lastLevel = gEpisodeInfo[lastEpisode].nLevels - 1;
  const struct {
    const char* param;
    bool warps;
    int32_t episode, level;
  } kRows[] = {
      {" 1 1", true, 0, 0},
      {" 9 99", true, lastEpisode, lastLevel},
      {" 0 1", false, 0, 0},
      {"1", false, 0, 0},
  };
  for (const auto& r : kRows) {
    // No warp can produce -1, so a value still -1 afterwards shows that the settings were not
    // touched. The rows that do not warp still match and still count as a cheat used.
    gGameSettings.episode = -1;
    gGameSettings.level = -1;
    gCheatsUsed = 0;
    EXPECT_TRUE(Check(CodeOf(28) + r.param)) << r.param;
    EXPECT_EQ(gCheatsUsed, 1) << r.param;
    if (r.warps) {
      EXPECT_EQ(gGameSettings.episode, r.episode) << r.param;
      EXPECT_EQ(gGameSettings.level, r.level) << r.param;
    } else {
      EXPECT_EQ(gGameSettings.episode, -1) << r.param;
    }
  }
}

TEST_F(Cheats, NetworkGamesTakeOnlyTheFrameRate) {
  // The result of Check says only that the text was recognised; gCheatsUsed says whether a counted
  // effect ran. Number 23 is recognised but refused here, while 27 acts and is not counted.
  gGameSettings.gameType = 1;
  gShowFrameRate = 0;
  EXPECT_TRUE(Check(CodeOf(23)));  // still a cheat: never sent
  EXPECT_EQ(gUnclippedMovement, 0);
  EXPECT_EQ(gCheatsUsed, 0);
  EXPECT_TRUE(Check(CodeOf(27)));
  EXPECT_EQ(gShowFrameRate, 1);
  EXPECT_EQ(gCheatsUsed, 0) << "the frame rate is no cheat";
  gShowFrameRate = 0;
}

TEST_F(Cheats, DemosTakeNone) {
  // Recording and playback are tried one at a time, so each flag alone must be enough to refuse.
  // Even the frame rate, which a network game allows, is refused.
  for (bool recording : {true, false}) {
    gDemo.recording = recording;
    gDemo.playing = !recording;
    gShowFrameRate = 0;
    EXPECT_TRUE(Check(CodeOf(27)));
    EXPECT_TRUE(Check(CodeOf(16)));
    EXPECT_EQ(gShowFrameRate, 0);
    EXPECT_EQ(gFullMap, 0);
    EXPECT_EQ(gCheatsUsed, 0);
  }
  gDemo.recording = gDemo.playing = false;
}

TEST_F(Cheats, TogglesSayTheNewState) {
  const struct {
    int32_t number;
    const char* on;
    const char* off;
  } kRows[] = {
      {4, "Unclipped movement.", "Normal movement."},
      {5, "You are immortal.", "You are mortal."},
      {16, "You have the map.", "You have no map."},
      {29, "You have infinite ammo.", "You have limited ammo."},
      {23, "You are invisible.", "You are visible."},
      {25, "You are delirious.", "You are not delirious."},
  };
  for (const auto& r : kRows) {
    // Some effects post more lines after the toggle's own.
    gMessageList.Clear();
    Check(CodeOf(r.number));
    EXPECT_TRUE(Posted(r.on)) << r.number;
    EXPECT_FALSE(Posted(r.off)) << r.number;
    // Cleared between the two calls, or the line of the first would still be found when the "on"
    // text must be absent.
    gMessageList.Clear();
    Check(CodeOf(r.number));
    EXPECT_TRUE(Posted(r.off)) << r.number;
    EXPECT_FALSE(Posted(r.on)) << r.number;
  }
  EXPECT_EQ(gUnclippedMovement, 0);
  EXPECT_EQ(gFullMap, 0);
  EXPECT_EQ(gInfiniteAmmo, 0);
}

TEST_F(Cheats, InfiniteAmmoTwiceLeavesNothing) {
  Check(CodeOf(29));
  EXPECT_EQ(gInfiniteAmmo, 1);
  EXPECT_EQ(P().hasWeapon[3], 1);
  Check(CodeOf(29));
  // Switching it on also handed out weapons, slot 3 being the sample checked above; switching it
  // off takes away every weapon and all ammunition.
  for (int w = 0; w < kMaxWeapons; w++) EXPECT_EQ(P().hasWeapon[w], 0) << w;
  for (int a = 0; a < kMaxAmmoTypes; a++) EXPECT_EQ(P().ammo[a], 0) << a;
}

TEST_F(Cheats, HumbledLeavesThePlayerBare) {
  // Armour, a key and the map are given first, so that the zeros afterwards can only come from the
  // cheat.
  P().armour[0] = 50;
  P().keys[2] = 1;
  gFullMap = 1;
  Check(CodeOf(34));
  EXPECT_EQ(gFullMap, 0);
  EXPECT_EQ(P().armour[0], 0);
  EXPECT_EQ(P().keys[2], 0);
  EXPECT_EQ(P().hasWeapon[1], 1) << "only the first weapon";
  EXPECT_EQ(P().hasWeapon[2], 0);
  EXPECT_EQ(P().nextWeapon, 1);
  EXPECT_GT(P().powerupTime[kPowerUpDelirium], 0);
  EXPECT_EQ(xsprite[sprite[P().spriteIndex].extra].health(), 16);
}

TEST_F(Cheats, GodModeOffWhenMortalChangesNoImmunity) {
  Check(CodeOf(6));
  EXPECT_EQ(Last(), "You are mortal.");
  for (int32_t i : P().immunity) EXPECT_EQ(i, 0) << "still mortal";
  // Switching on twice must leave 1, not 2, just as switching off while mortal must not go below
  // 0. Otherwise one "off" would not cancel a repeated "on".
  Check(CodeOf(7));
  Check(CodeOf(7));
  for (int32_t i : P().immunity) EXPECT_EQ(i, 1);
  Check(CodeOf(6));
  for (int32_t i : P().immunity) EXPECT_EQ(i, 0);
  CheatReset();
  for (int32_t i : P().immunity) EXPECT_EQ(i, 0) << "the reset follows the same rule";
}

TEST_F(Cheats, ResetPutsTheFlagsBack) {
  Check(CodeOf(5));
  Check(CodeOf(4));
  Check(CodeOf(16));
  Check(CodeOf(30));
  // Set by hand to give the reset something to clear in the pack. The assertion after it shows
  // that gCheatsUsed is a flag: four cheats leave it at 1.
  P().pack[2].percent = 50;
  ASSERT_EQ(gCheatsUsed, 1);
  CheatReset();
  EXPECT_EQ(gCheatsUsed, 0);
  EXPECT_EQ(P().invulnerable, 0);
  EXPECT_EQ(gUnclippedMovement, 0);
  EXPECT_EQ(gFullMap, 0);
  EXPECT_EQ(gInfiniteAmmo, 0);
  EXPECT_EQ(P().pack[2].percent, 0);
}

TEST_F(Cheats, SaveBlockIsOneByte) {
  // The 0xEE is neither 0 nor 1, so a save that writes nothing is noticed.
  uint8_t block[kMessagesBlockSize] = {0xEE};
  ASSERT_EQ(sizeof block, 1u);
  gCheatsUsed = 1;
  messagesSaveBlock(block);
  EXPECT_EQ(block[0], 1);
  // Zeroed before loading, so the 1 expected next has to come from the block.
  gCheatsUsed = 0;
  messagesLoadBlock(block);
  EXPECT_EQ(gCheatsUsed, 1);
}

TEST_F(Cheats, EntryLineKeepsFortyCharacters) {
  gInputMode = kInputMessage;
  // Of the 45 characters typed the last five are dropped; the line neither wraps nor closes.
  Type(std::string(45, 'a'));
  EXPECT_EQ(gPlayerMsg.m_nLength, 40);
  EXPECT_EQ(std::string(gPlayerMsg.m_zText), std::string(40, 'a'));
  // With Ctrl held, one Backspace empties the whole line. The key state is global, so it is
  // released again at once.
  gKeyState[kLCtrl].store(1);
  keyPushTyped(kBackSpace);
  gPlayerMsg.ProcessKeys();
  gKeyState[kLCtrl].store(0);
  EXPECT_EQ(gPlayerMsg.m_nLength, 0);
  EXPECT_EQ(gInputMode, kInputMessage) << "still typing";
}

TEST_F(Cheats, EnterOnACheatSendsNothingAndCloses) {
  gInputMode = kInputMessage;
  gMessageList.Clear();
  Type(CodeOf(16));
  keyPushTyped(kEnter);
  gPlayerMsg.ProcessKeys();
  EXPECT_EQ(gFullMap, 1);
  EXPECT_EQ(gInputMode, kInputGame);
  EXPECT_EQ(Last(), "You have the map.") << "the effect's message, not the code";
}

TEST_F(Cheats, EnterOnAChatLinePostsItLocally) {
  gInputMode = kInputMessage;
  Type("hello");
  keyPushTyped(kEnter);
  gPlayerMsg.ProcessKeys();
  EXPECT_EQ(Last(), "hello");
  EXPECT_EQ(gInputMode, kInputGame);
}

std::vector<std::vector<uint8_t>> gBroadcast;
// The lambdas capture nothing and reach gBroadcast as a global. Both ways of sending copy the
// bytes into it, and receiving reports that nothing came.
const NetTransport kRecordingTransport = {
    [](int32_t, const uint8_t* d, int32_t n) { gBroadcast.emplace_back(d, d + n); },
    [](const uint8_t* d, int32_t n) { gBroadcast.emplace_back(d, d + n); },
    [](int32_t*, uint8_t*, int32_t) -> int32_t { return 0; },
    nullptr,
};

// The packets that carried chat text.
std::vector<std::string> ChatSent() {
  std::vector<std::string> texts;
  // A chat packet is the type byte, four bytes for the sender, then text ending in a zero. The
  // size check keeps the read at byte 5 inside the packet.
  for (const auto& p : gBroadcast)
    if (p.size() > 5 && p[0] == kPacketMessage) texts.emplace_back(reinterpret_cast<const char*>(p.data() + 5));
  return texts;
}

TEST_F(Cheats, ChatGoesToThePeersOnlyWithTwoPlayers) {
  // The recording outlives a test, so it starts empty here. It is not cleared between the steps
  // below: the final count of 1 is still "hi there", the cheat having added nothing.
  gBroadcast.clear();
  netUseTransport(&kRecordingTransport);
  gInputMode = kInputMessage;
  Type("alone");
  keyPushTyped(kEnter);
  gPlayerMsg.ProcessKeys();
  EXPECT_TRUE(ChatSent().empty());
  EXPECT_EQ(Last(), "alone");

  world_->AddSecondPlayer(1);
  gInputMode = kInputMessage;
  Type("hi there");
  keyPushTyped(kEnter);
  gPlayerMsg.ProcessKeys();
  EXPECT_EQ(ChatSent(), std::vector<std::string>{"hi there"});
  EXPECT_EQ(Last(), "hi there") << "posted here too";

  gInputMode = kInputMessage;
  Type(CodeOf(16));
  keyPushTyped(kEnter);
  gPlayerMsg.ProcessKeys();
  EXPECT_EQ(ChatSent().size(), 1u) << "a cheat line is never sent";
  // The transport is a global too; left in place it would keep recording for later tests.
  netUseTransport(nullptr);
}

TEST_F(Cheats, FunctionKeysSendTheMacros) {
  // The macro index is the function key less one: F3 has scan code 61, F1 has 59, and 61 - 59 = 2.
  // The key sends the macro and closes the line without Enter.
  std::snprintf(CommbatMacro[2], kMacroSize, "%s", "Watch your back");
  gInputMode = kInputMessage;
  keyPushTyped(kF3);
  gPlayerMsg.ProcessKeys();
  EXPECT_EQ(Last(), "Watch your back");
  EXPECT_EQ(gInputMode, kInputGame);
}

TEST_F(Cheats, TypedKeysDoNothingInTheGame) {
  gInputMode = kInputMessage;
  int a = CodeFor('w');
  // Binds the W key to game function 0 and raises that function's bit, as if the key had also
  // reached the controls. Processing the typed key must drop the bit and still add the letter.
  CONTROL_MapKey(0, uint8_t(a), 0);
  CONTROL_FunctionState[0] |= 1u;
  keyPushTyped(a);
  gPlayerMsg.ProcessKeys();
  EXPECT_EQ(CONTROL_FunctionState[0] & 1u, 0u);
  EXPECT_EQ(std::string(gPlayerMsg.m_zText), "w");
}

// ARMORY fills every ammunition type to its maximum and touches nothing past them.
TEST_F(Cheats, ArmoryFillsEveryAmmunitionTypeOnly) {
  // A marker in the field behind the ammunition: a fill that runs one entry too far would
  // overwrite the 7.
  P().qavLoop = 7;
  for (int32_t& a : P().ammo) a = 1;
  EXPECT_TRUE(Check("ARMORY"));
  for (int i = 0; i < kMaxAmmoTypes; i++) EXPECT_EQ(P().ammo[i], gAmmoInfo[i].max) << i;
  EXPECT_EQ(P().qavLoop, 7) << "the field after the ammunition";
  for (int w = 0; w < kMaxWeapons; w++) EXPECT_EQ(P().hasWeapon[w], 1) << w;
}

}  // namespace
