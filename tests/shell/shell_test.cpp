/*
 * Checks the shell and the services around it: the byte layout of the settings record, the
 * recording doubles, tallies, the cache heap and the save blocks. Much of what it touches is
 * global, so tests clear the call record before counting and put back the clock, settings, heap or
 * stream they changed. Bodies expected to end the process, or whose printed text matters, run
 * through RunInChild, and the test then reads the child's exit code and output.
 */
#include "src/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "tests/support/child.h"

namespace {

TEST(GameSettings, DefaultsAndOffsets) {
  GameSettings s;
  s.gameType = 3;
  s.difficulty = 4;
  s.episode = 0x01020304;
  s.level = -2;
  std::strcpy(s.mapFile, "E1M1");
  std::strcpy(s.song, "song1");
  s.saveSlot = -3;
  // The top bit is set, so the signed field holds a negative number; the unsigned read at offset
  // 340 must give the same bits back.
  s.mapCRC = int32_t(0xCBF43926u);
  s.levelFlags = 0x0A;
  s.gameOptions = 2;
  uint8_t b[kGameSettingsSize];
  // A byte the writer skipped would keep 0xEE, so the defaults expected below cannot come from
  // leftover zeros.
  std::memset(b, 0xEE, sizeof b);
  GameSettingsWrite(s, b);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 4);
  // Four different bytes, so a swapped byte order would show. The field starts at offset 2,
  // unaligned, hence the byte-wise getters.
  EXPECT_EQ(GetLE32(b + 2), 0x01020304u);
  EXPECT_EQ(GetLE32s(b + 6), -2);
  EXPECT_STREQ(reinterpret_cast<char*>(b + 10), "E1M1");
  EXPECT_STREQ(reinterpret_cast<char*>(b + 154), "song1");
  EXPECT_EQ(GetLE32(b + 298), 2u);  // CD track default
  EXPECT_EQ(GetLE16s(b + 334), -3);
  EXPECT_EQ(GetLE32(b + 340), 0xCBF43926u);
  EXPECT_EQ(b[344], 1);  // monsters
  EXPECT_EQ(GetLE32(b + 345), 0x0Au);
  EXPECT_EQ(GetLE32(b + 349), 2u);
  EXPECT_EQ(b[356], 2);  // reserved
  EXPECT_EQ(GetLE32(b + 357), 3600u);
  EXPECT_EQ(GetLE32(b + 361), 1800u);
  EXPECT_EQ(GetLE32(b + 365), 1800u);
  EXPECT_EQ(GetLE32(b + 369), 7200u);

  GameSettings back;
  // Differs from the default of 2, so the two buffers match only if the read really replaces the
  // field.
  back.cdTrack = 99;
  GameSettingsRead(&back, b);
  uint8_t again[kGameSettingsSize];
  GameSettingsWrite(back, again);
  // The second buffer is not filled beforehand: equality over the full size needs the writer to
  // set every byte, gaps included.
  EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);
}

TEST(GameSettings, UnterminatedNamesAreCutOnRead) {
  uint8_t b[kGameSettingsSize];
  GameSettingsWrite(GameSettings{}, b);
  // Fills offsets 10 to 153, the whole map name with no terminator, and stops just before the song
  // at 154.
  std::memset(b + 10, 'M', 144);
  std::memset(b + 302, 'S', 16);
  GameSettings s;
  GameSettingsRead(&s, b);
  // The last of the 144 bytes gives way to the terminator, which leaves 143; the 16-byte save name
  // leaves 15 in the same way.
  EXPECT_EQ(std::strlen(s.mapFile), 143u);
  EXPECT_EQ(std::strlen(s.saveFile), 15u);
  EXPECT_EQ(s.song[0], '\0');
}

TEST(ShellDefaults, SinglePlayerChainAndClock) {
  EXPECT_EQ(gConnectFirst, 0);
  // -1 ends the chain, so a walk from player 0 visits one player.
  EXPECT_EQ(gConnectNext[0], -1);
  EXPECT_EQ(gConnectCount, 1);
  EXPECT_EQ(Detail, 4);
  gGameClock = 1234;
  EXPECT_EQ(ctrlTime(), 1234);
  gGameClock.fetch_add(1);  // the network slave's drift correction
  EXPECT_EQ(ctrlTime(), 1235);
  gGameClock = 0;
}

TEST(ShellDefaults, CalibrationPrompts) {
  // The child is used here to capture standard output; the prompts are not expected to end the
  // process.
  ChildResult r = RunInChild([] {
    for (auto* prompt : ctrlCalibrationPrompt) prompt();
  });
  EXPECT_EQ(r.out,
            "Center the joystick and press a button\n"
            "Move joystick to upper-left corner and press a button\n"
            "Move joystick to lower-right corner and press a button\n"
            "Center the throttle control and press a button\n"
            "Center the rudder control and press a button\n");
}

TEST(ShellDoubles, RecordCalls) {
  shellResetCalls();
  netPollInput();
  netPollInput();
  EXPECT_EQ(ctrlKeyEvent(0x9C, 1), 0x9C);
  viewPostMessage("hello");
  int value = 0;
  viewTrackValue(&value, 0);
  moviePlay("intro.smk", -1);
  ShellCalls& c = shellCalls();
  EXPECT_EQ(c.netPollInput, 2);
  EXPECT_EQ(c.keyEvents, 1);
  EXPECT_EQ(c.lastKeyCode, 0x9C);
  EXPECT_STREQ(c.lastMessage, "hello");
  // The double keeps the address it was given, not the value behind it.
  EXPECT_EQ(c.lastTrackedAddress, &value);
  EXPECT_STREQ(c.lastMovie, "intro.smk");
  shellResetCalls();
  EXPECT_EQ(shellCalls().netPollInput, 0);
}

// A shell built piece by piece overrides some services and keeps the doubles.
class PartialShell : public ShellDoubles {
 public:
  // Counts in the object and does not call the base, so the shared call record stays at 0 for this
  // service.
  void NetPollInput() override { polls++; }
  int polls = 0;
};

TEST(ShellDoubles, InstalledServicesReplaceTheDoubles) {
  shellResetCalls();
  PartialShell shell;
  // Returns the services that were in place, which are the doubles as long as no earlier test left
  // others installed.
  ShellServices* old = shellInstall(&shell);
  EXPECT_EQ(old, &shellDoubles());
  netPollInput();
  // Not overridden, so the inherited double still writes to the shared record.
  viewPostMessage("still recorded");
  EXPECT_EQ(shell.polls, 1);
  EXPECT_EQ(shellCalls().netPollInput, 0);
  EXPECT_EQ(shellCalls().messages, 1);
  // Null brings the doubles back. It must come before shell goes out of scope, or later calls
  // would reach a dead object.
  shellInstall(nullptr);
  netPollInput();
  EXPECT_EQ(shellCalls().netPollInput, 1);
}

TEST(Tallies, SetAddResetAndSecrets) {
  shellResetCalls();
  gKillTally.SetTotal(5);
  gKillTally.AddTotal(2);
  EXPECT_EQ(gKillTally.total, 7);
  gKillTally.Reset();
  EXPECT_EQ(gKillTally.total, 0);

  // The expected choice of text: a draw below 0x4000 gives the first message, any other the
  // second.
  auto messageFor = [](int32_t draw) { return draw < 0x4000 ? "A secret is revealed." : "You found a secret."; };
  gameSrand(7);
  // Reads two draws ahead; seeding with 7 again below replays them, so each Discover must use
  // exactly one draw for its message.
  int32_t first = gameRand(), second = gameRand();
  gGameSettings.gameType = 0;
  gameSrand(7);
  gSecretTally.Reset();
  gSecretTally.Discover(0);
  EXPECT_STREQ(shellCalls().lastMessage, messageFor(first));
  // Type 3 goes to superFound while type 0 went to found, so each count ends at 1.
  gSecretTally.Discover(3);
  EXPECT_STREQ(shellCalls().lastMessage, messageFor(second));
  EXPECT_EQ(gSecretTally.found, 1);
  EXPECT_EQ(gSecretTally.superFound, 1);
  EXPECT_EQ(shellCalls().messages, 2);

  gGameSettings.gameType = 2;  // no message in a network game
  gSecretTally.Discover(0);
  EXPECT_EQ(shellCalls().messages, 2);
  // Back to the defaults, since later tests share these settings.
  gGameSettings = GameSettings{};

  // A negative type is fatal with exit code 1, so it may only run in the child.
  ChildResult r = RunInChild([] { gSecretTally.Discover(-1); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\endgame("), std::string::npos);
  EXPECT_NE(r.out.find("Invalid secret type -1 triggered."), std::string::npos);
}

TEST(CacheHeap, AllocatesFromTheResourceHeapWithoutPurging) {
  QHeap* old = Resource::heap;
  Resource::heap = nullptr;
  // With no heap set the allocation gives null instead of failing hard.
  EXPECT_EQ(CacheHeapAlloc(16), nullptr);
  auto heap = std::make_unique<QHeap>(64 * 1024);
  Resource::heap = heap.get();
  void* a = CacheHeapAlloc(1000);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(heap->Owns(a));
  // 1 << 20 is 1048576 bytes against a heap of 65536.
  EXPECT_EQ(CacheHeapAlloc(1 << 20), nullptr);  // more than the heap: none
  CacheHeapFree(a);
  CacheHeapFree(nullptr);
  // Restored before the unique_ptr frees the heap at the end of the scope.
  Resource::heap = old;
}

// Two modules' blocks through a memory stream, linked in reverse order.
struct Counter : SaveHandler {
  // The id is logged as it is on a save and negated on a load, so one log shows both direction and
  // order.
  Counter(SaveBlock b, std::vector<int>* log, int id) : SaveHandler(b), log(log), id(id) {}
  void Save() override {
    log->push_back(id);
    WriteBytes(&value, 4);
  }
  void Load() override {
    log->push_back(-id);
    ReadBytes(&value, 4);
  }
  std::vector<int>* log;
  int id;
  int32_t value = 0;
};

TEST(SaveHandler, BlocksInFixedOrderThroughMemory) {
  std::vector<int> log;
  // Built in the order 3, 1, 2 but expected in the order 1, 2, 3: the block decides, not the
  // construction.
  Counter levels(SaveBlock::Levels, &log, 3);
  Counter ai(SaveBlock::Ai, &log, 1);
  Counter events(SaveBlock::EventQueue, &log, 2);
  levels.value = 30, ai.value = 10, events.value = 20;
  MemorySaveStream stream;
  SaveHandler::SetStream(&stream);
  // The total keeps running across saves, so only the difference is compared: three blocks of 4
  // bytes make 12.
  int64_t before = SaveHandler::TotalBytesWritten();
  SaveHandler::SaveAll();
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(stream.bytes.size(), 12u);
  EXPECT_EQ(GetLE32(stream.bytes.data()), 10u);
  EXPECT_EQ(SaveHandler::TotalBytesWritten() - before, 12);

  // Cleared so that the values checked after the load can only have come from the stream.
  levels.value = ai.value = events.value = 0;
  stream.Rewind();
  log.clear();
  SaveHandler::LoadAll();
  EXPECT_EQ(log, (std::vector<int>{-1, -2, -3}));
  EXPECT_EQ(ai.value, 10);
  EXPECT_EQ(levels.value, 30);
  // The stream is a local, so the handler must let go of it before the test returns.
  SaveHandler::SetStream(nullptr);
}

TEST(SaveHandler, TransferFailuresAreFatal) {
  std::vector<int> log;
  Counter c(SaveBlock::View, &log, 1);
  ChildResult r = RunInChild([&] {
    // Holds no bytes, so the 4-byte read in Load cannot be met.
    MemorySaveStream empty;
    SaveHandler::SetStream(&empty);
    c.Load();
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\loadsave("), std::string::npos);
  EXPECT_NE(r.out.find("): File error #5 reading save file."), std::string::npos) << r.out;
  // The first child's SetStream changed only its own copy of the process, so this one starts
  // without that stream.
  r = RunInChild([&] { c.Save(); });  // no saved game open
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
