// Saved games on the kit's sample level: a load gives back the saved world
// and the same next ticks; a damaged file is refused and the game goes on;
// the slot scan and the file's layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/actor.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/world.h"
#include "src/gametick.h"
#include "src/lib/bytes.h"
#include "src/loadsave.h"
#include "src/messages.h"
#include "src/network.h"
#include "src/player.h"
#include "src/shell.h"
#include "tests/dreko/game_world.h"
#include "tests/support/error_catcher.h"

namespace {

// A walk with turns and shots, so that sectors, monsters and missiles move.
PlayerInput ScriptedInput(int tick) {
  // The input depends on the tick number alone, so replaying the same numbers after a load feeds
  // the game exactly the same input. Any state kept between calls here would break that.
  PlayerInput in;
  // Ticks 0 to 59 of each 90 walk forward and the remaining 30 walk back at half the speed. Tick
  // 70 gives -4, and so does tick 160, since 160 % 90 is 70.
  in.forward = int8_t(tick % 90 < 60 ? 8 : -4);
  in.turn = int16_t(tick % 50 < 10 ? 96 : 0);
  if (tick % 23 == 0) in.buttons |= kButtonJump;
  if (tick % 40 == 5) in.actions |= kActionOpen;
  return in;
}

// Puts one input in the FIFO slot at the tail and sets the head just past it, so one input is
// waiting for the game tick. The tick number only picks the scripted input; the slot comes from
// the FIFO's own position, which is why a test can replay old tick numbers.
void Tick(int tick) {
  gFifoInput[gNetFifoTail % kInputFifoSize][0] = ScriptedInput(tick);
  gNetFifoHead[0] = gNetFifoTail + 1;
  RunGameTick();
}

// The state is hashed after each tick, not just at the end, so two runs compare equal only if they
// agree all the way, and a mismatch shows the tick where they part. A replay must pass the same
// start tick as the run it is compared with.
std::vector<uint32_t> RunTicks(int from, int count) {
  std::vector<uint32_t> hashes;
  for (int i = 0; i < count; i++) {
    Tick(from + i);
    hashes.push_back(gameStateHash());
  }
  return hashes;
}

// Ticks without input.
std::vector<uint32_t> RunStill(int count) {
  std::vector<uint32_t> hashes;
  for (int i = 0; i < count; i++) {
    // The slot is overwritten with a default input because the FIFO is a ring and may still hold a
    // scripted one from an earlier lap.
    gFifoInput[gNetFifoTail % kInputFifoSize][0] = PlayerInput();
    gNetFifoHead[0] = gNetFifoTail + 1;
    RunGameTick();
    hashes.push_back(gameStateHash());
  }
  return hashes;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> data;
  plt::ReadWholeFile(path, &data);
  return data;
}

// A fatal assertion returns only from the function it stands in, which must therefore be void. A
// failed write marks the test as failed, but the calling test carries on.
void PutFile(const std::string& path, const std::vector<uint8_t>& data) {
  ASSERT_TRUE(plt::WriteFileAtomic(path, data.data(), data.size()));
}

// Starts each test in a fresh world with the first level 150 ticks into the script. The next
// unused script tick is 150, which is why the tests go on from there.
class SavedGame : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.StartLevel(0, 0);
    ASSERT_EQ(gGameStarted, 1);
    RunTicks(0, 150);
  }
  GameWorld world_;
};

TEST_F(SavedGame, LoadGivesBackTheWorldAndTheSameNextTicks) {
  const uint32_t before = gameStateHash();
  ASSERT_TRUE(SaveGame("GAME0003.SAV")) << LoadSaveError();
  // Taken at the moment of the save, since the ticks run next move these counters on.
  const int32_t logicClock = gLogicClock, logicTicks = gLogicTicks;
  std::vector<uint32_t> expect = RunTicks(150, 120);
  // Proves that the extra ticks changed the world. Without this, a load that did nothing could
  // still pass the hash check below.
  ASSERT_NE(gameStateHash(), before);

  ASSERT_TRUE(LoadGame("GAME0003.SAV")) << LoadSaveError();
  EXPECT_EQ(gameStateHash(), before);
  EXPECT_EQ(gLogicClock, logicClock);
  // The game clock is not restored but starts again from zero, while the logic clock and tick
  // count come back from the file.
  EXPECT_EQ(gGameClock.load(), 0);
  EXPECT_EQ(gLogicTicks, logicTicks);
  EXPECT_EQ(gGameStarted, 1);
  // Replays script ticks 150 to 269 from the loaded state. This catches state that the hash itself
  // leaves out but that steers later ticks.
  EXPECT_EQ(RunTicks(150, 120), expect);
}

// A load clears the cheats that were on and brings back the file's record of
// whether the saved game used any.
TEST_F(SavedGame, ALoadClearsTheCheatFlagsAndKeepsTheFilesRecord) {
  gCheatsUsed = 1;
  ASSERT_TRUE(SaveGame("GAME0004.SAV")) << LoadSaveError();
  // Reset after the save, so the 1 expected at the end can only have come from the file.
  gCheatsUsed = 0;
  // Switched on after the save, so the load has to clear them in the running game.
  gInfiniteAmmo = gFullMap = gUnclippedMovement = 1;
  ASSERT_TRUE(LoadGame("GAME0004.SAV")) << LoadSaveError();
  EXPECT_EQ(gInfiniteAmmo, 0);
  EXPECT_EQ(gFullMap, 0);
  EXPECT_EQ(gUnclippedMovement, 0);
  EXPECT_EQ(gCheatsUsed, 1);
}

// The kit's levels in progress: moving doors and lifts, things falling and
// sinking, monsters hunting and one of them burning.
struct Level {
  // Also used as the name of the test instance, so it has to be unique and made of letters, digits
  // and underscores. The test body compares it with "ARENA" as well.
  const char* name;
  int32_t episode, level;
};
const Level kLevels[] = {{"E1M1", 0, 0}, {"DOORLIFT", 1, 3}, {"ACTORS", 3, 0}, {"ARENA", 4, 0}};

// Leaves starting the level to the test body, because the parameter chooses it.
class LevelInProgress : public ::testing::TestWithParam<Level> {
 protected:
  GameWorld world_;
};

// Runs 90 ticks, tries to set a monster alight, runs 20 more and saves. The 150 ticks after the
// save must then come out the same when they are replayed from the loaded file.
TEST_P(LevelInProgress, LoadGivesBackTheSameNextTicks) {
  world_.StartLevel(GetParam().episode, GetParam().level);
  ASSERT_EQ(gGameStarted, 1);
  RunTicks(0, 90);
  int dude = statusfirstsprite[kStatDude];
  // Player bodies are on the same list as monsters, so they are skipped by type. The walk ends
  // with a negative index if the level has no monster, and the fire is then left out.
  while (dude >= 0 && sprite[dude].type >= kDudePlayer1 && sprite[dude].type < kDudePlayer1 + kMaxPlayers)
    dude = statusnextsprite[dude];
  // A small fire at the monster's feet sets it burning.
  if (dude >= 0) {
    const SpriteRec& d = sprite[dude];
    actRadiusDamage(gPlayerTable[0].spriteIndex, d.x, d.y, d.z, d.sectnum, 4, 1, 0, kDamageBurn, 2, 1200);
  }
  RunTicks(90, 20);
  // Only this level has to have a burning monster at the time of the save. The others may have no
  // monster at all, so nothing is asked of them here.
  if (std::string(GetParam().name) == "ARENA") {
    ASSERT_GE(dude, 0);
    ASSERT_GT(xsprite[sprite[dude].extra].burnTimer(), 0);
  }
  const uint32_t before = gameStateHash();
  ASSERT_TRUE(SaveGame("GAME0000.SAV")) << LoadSaveError();
  // 90 + 20 ticks have run by now, so the script goes on at 110 both here and in the replay.
  std::vector<uint32_t> expect = RunTicks(110, 150);
  ASSERT_TRUE(LoadGame("GAME0000.SAV")) << LoadSaveError();
  EXPECT_EQ(gameStateHash(), before);
  EXPECT_EQ(RunTicks(110, 150), expect);
}

INSTANTIATE_TEST_SUITE_P(Kit, LevelInProgress, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SavedGame, APlayerUnderWaterComesBackUnderWater) {
  int wet = -1;
  for (int n = 0; n < numsectors && wet < 0; n++)
    if (actSectorSubmerged(n)) wet = n;
  // Stops the test if the level has no submerged sector, since the index is used on the sector
  // array next.
  ASSERT_GE(wet, 0);
  // Into the middle of the underwater room.
  int64_t x = 0, y = 0;
  const SectorRec& sec = sector[wet];
  // Sums the start points of the sector's walls; dividing by the wall count gives their average. A
  // square with corners at 0 and 1024 gives 512, 512. The sums are 64-bit so that large map
  // coordinates cannot overflow them.
  for (int w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) x += wall[w].x, y += wall[w].y;
  const int nBody = gPlayerTable[0].spriteIndex;
  ASSERT_GE(nBody, 0);
  sprite[nBody].x = int32_t(x / sec.wallcount);
  sprite[nBody].y = int32_t(y / sec.wallcount);
  // Halfway between floor and ceiling, so the body starts clear of both.
  sprite[nBody].z = (sec.floorheight + sec.ceilheight) / 2;
  // Setting the coordinates does not change the sprite's sector. This call moves it to the new
  // one, so that position and sector agree before the next tick.
  dbMoveSpriteSector(nBody, wet);
  // Swimming, as a spawn in water starts.
  gPlayerTable[0].stance = kStanceSwim;
  xsprite[sprite[nBody].extra].immersion(1);
  // Ticks without input, since the script's walking and jumping could take the player out of the
  // water.
  RunStill(40);
  // The head must be under and the air time already below 1200 before the save. Otherwise the
  // checks after the load would say nothing about a dive in progress.
  ASSERT_TRUE(gPlayerTable[0].headUnderwater);
  ASSERT_LT(gPlayerTable[0].airTime, 1200);

  const uint32_t before = gameStateHash();
  ASSERT_TRUE(SaveGame("GAME0000.SAV"));
  std::vector<uint32_t> expect = RunStill(120);
  ASSERT_TRUE(LoadGame("GAME0000.SAV")) << LoadSaveError();
  EXPECT_EQ(gameStateHash(), before);
  EXPECT_TRUE(gPlayerTable[0].headUnderwater);
  EXPECT_EQ(RunStill(120), expect);
}

// A module whose load reads less than its save wrote.
class ShortReader : public SaveHandler {
 public:
  // Nothing in the test hands this object to SaveGame or LoadGame; it takes part in both by being
  // alive, as a handler for the View block.
  ShortReader() : SaveHandler(SaveBlock::View) {}
  void Save() override {
    uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WriteBytes(b, sizeof b);
  }
  void Load() override {
    // Takes four of the eight bytes written, so four are left over and whatever is read after this
    // handler starts too early.
    uint8_t b[4];
    ReadBytes(b, sizeof b);
  }
};

TEST_F(SavedGame, AHandlerReadingLessThanItWroteIsCaught) {
  const uint32_t before = gameStateHash();
  {
    // Lives only in this block, so the handler is gone again before the checks below and before
    // the world is torn down.
    ShortReader reader;
    ASSERT_TRUE(SaveGame("GAME0000.SAV"));
    EXPECT_FALSE(LoadGame("GAME0000.SAV"));
  }
  EXPECT_NE(std::string(LoadSaveError()).find("bytes after its last block"), std::string::npos) << LoadSaveError();
  EXPECT_EQ(gameStateHash(), before);
}

// Goes through save, load, save, load and save, and compares the files. Anything that a load
// drops, or that a save writes differently the second time, shows as a difference between the last
// two.
TEST_F(SavedGame, SaveAfterLoadIsTheSameFile) {
  ASSERT_TRUE(SaveGame("GAME0000.SAV"));
  ASSERT_TRUE(LoadGame("GAME0000.SAV"));
  // A load restarts the game clock, so the first file differs from the
  // next ones there; from then on nothing changes.
  ASSERT_TRUE(SaveGame("GAME0001.SAV"));
  ASSERT_TRUE(LoadGame("GAME0001.SAV"));
  ASSERT_TRUE(SaveGame("GAME0002.SAV"));
  std::vector<uint8_t> first = FileBytes("GAME0000.SAV");
  std::vector<uint8_t> second = FileBytes("GAME0001.SAV");
  // Only the sizes are compared here, because the clock values in these two files differ.
  EXPECT_EQ(first.size(), second.size());
  EXPECT_EQ(FileBytes("GAME0002.SAV"), second);
}

TEST_F(SavedGame, FileLengthFollowsTheLayout) {
  ASSERT_TRUE(SaveGame("GAME0004.SAV"));
  int highest = -1, xs = 0, xw = 0, xsec = 0;
  for (int i = 0; i < kMaxSprites; i++) {
    // A status of kMaxStatus marks a free slot. Free slots below the highest used one still count
    // towards the stored range, so the file's length depends on the highest index and not on the
    // number of sprites.
    if (sprite[i].statnum >= kMaxStatus) continue;
    highest = i;
    // Extension indices start at 1, so zero or less means the record has none.
    xs += sprite[i].extra > 0;
  }
  for (int i = 0; i < numwalls; i++) xw += wall[i].extra > 0;
  for (int i = 0; i < numsectors; i++) xsec += sector[i].extra > 0;
  const int32_t main = SaveMainBlockSize(numsectors, numwalls, highest + 2, xs, xw, xsec);
  // The sizes are written out as numbers so that a changed record or constant fails here, even if
  // SaveMainBlockSize changed along with it. The sprite range is stored as highest + 2: with
  // sprite 120 as the last one used, that is 122 records of 24 bytes, or 2928 bytes.
  EXPECT_EQ(main, 228954 + 56 * numsectors + 40 * numwalls + 24 * (highest + 2) + 56 * xs + 24 * xw + 60 * xsec);
  std::vector<uint8_t> file = FileBytes("GAME0004.SAV");
  // The file must be longer than the main block, since the other handlers' blocks follow it.
  ASSERT_GT(file.size(), size_t(main));
  EXPECT_EQ(std::memcmp(file.data(), "DREK", 4), 0);
  // The header is a four-byte magic, a two-byte version at 4 and a four-byte release number at 6.
  // The game settings begin at 10, and the counts come right after them.
  EXPECT_EQ(GetLE16(file.data() + 4), 0x0114);
  EXPECT_EQ(GetLE32s(file.data() + 6), 3);
  EXPECT_EQ(GetLE32s(file.data() + 10 + kGameSettingsSize + 4), highest + 2);
}

// Offsets of the header's counts.
constexpr size_t kCountsAt = 10 + kGameSettingsSize;

// One way to spoil a good save. The function edits the file's bytes in place and may change their
// number; being a plain pointer, it takes only lambdas without captures.
struct Damage {
  const char* name;
  void (*apply)(std::vector<uint8_t>& data);
  const char* message;  // part of the refusal
};

// The counts are sectors in two bytes, walls in two more and the sprite count in four. A sprite
// count of 2 is a possible number and is refused only because the level uses higher sprites.
// Taking four bytes out of the middle shifts all that follows, so that entry expects just the
// common start of the message.
const Damage kDamages[] = {
    {"empty", [](std::vector<uint8_t>& d) { d.clear(); }, "reading save file"},
    {"header only", [](std::vector<uint8_t>& d) { d.resize(100); }, "reading save file"},
    {"half", [](std::vector<uint8_t>& d) { d.resize(d.size() / 2); }, "reading save file"},
    {"last byte missing", [](std::vector<uint8_t>& d) { d.pop_back(); }, "reading save file"},
    {"byte after the end", [](std::vector<uint8_t>& d) { d.push_back(0); }, "bytes after its last block"},
    {"old magic", [](std::vector<uint8_t>& d) { d[0] = 'X'; }, "Old saved game found"},
    {"other version", [](std::vector<uint8_t>& d) { PutLE16(d.data() + 4, 0x0113); },
     "Incompatible version of saved game found!"},
    {"other release", [](std::vector<uint8_t>& d) { PutLE32(d.data() + 6, 2); },
     "Saved game is from another release of Dreko"},
    {"too many sectors", [](std::vector<uint8_t>& d) { PutLE16(d.data() + kCountsAt, 2000); }, "damaged counts"},
    {"too many walls", [](std::vector<uint8_t>& d) { PutLE16(d.data() + kCountsAt + 2, 9000); }, "damaged counts"},
    {"sprite count past the arrays", [](std::vector<uint8_t>& d) { PutLE32(d.data() + kCountsAt + 4, 5000); },
     "damaged counts"},
    {"sprite count below a used sprite", [](std::vector<uint8_t>& d) { PutLE32(d.data() + kCountsAt + 4, 2); },
     "damaged"},
    {"a block one word short",
     [](std::vector<uint8_t>& d) { d.erase(d.begin() + long(d.size() / 2), d.begin() + long(d.size() / 2) + 4); },
     "Saved game"},
};

// SavedGame is a plain fixture, so the parameter comes in through the separate interface class.
class DamagedSave : public SavedGame, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSave, IsRefusedAndTheGameGoesOn) {
  ASSERT_TRUE(SaveGame("GAME0005.SAV"));
  std::vector<uint8_t> data = FileBytes("GAME0005.SAV");
  GetParam().apply(data);
  PutFile("GAME0005.SAV", data);
  // Moves the world on from the moment of the save. If a refused load had already copied part of
  // the file into the game, the hash would now show it.
  RunTicks(150, 10);

  const uint32_t before = gameStateHash();
  const int32_t gameClock = gGameClock.load();
  std::vector<uint32_t> expect;
  {
    // What the game does from here when nothing was loaded.
    ASSERT_TRUE(SaveGame("GAME0006.SAV"));
    // Records the 30 ticks an undisturbed game would play, then goes back to their start through a
    // good save. The run after the refusal is compared with this one.
    expect = RunTicks(160, 30);
    ASSERT_TRUE(LoadGame("GAME0006.SAV"));
  }
  // The good load set the clock to zero. Putting the old value back lets the test check that the
  // refused load leaves it alone.
  gGameClock.store(gameClock);
  ASSERT_EQ(gameStateHash(), before);

  EXPECT_FALSE(LoadGame("GAME0005.SAV"));
  EXPECT_NE(std::string(LoadSaveError()).find(GetParam().message), std::string::npos) << LoadSaveError();
  EXPECT_EQ(gameStateHash(), before);
  EXPECT_EQ(gGameClock.load(), gameClock);
  EXPECT_EQ(RunTicks(160, 30), expect);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSave, ::testing::ValuesIn(kDamages),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // Test names allow no spaces, so "last byte missing" becomes
                           // "last_byte_missing". The cast is needed because isalnum is undefined
                           // for negative char values.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST_F(SavedGame, ADamagedListIsRefused) {
  ASSERT_TRUE(SaveGame("GAME0007.SAV"));
  std::vector<uint8_t> data = FileBytes("GAME0007.SAV");
  const int S = numsectors, W = numwalls;
  // The next-in-status-list links: make the dude list run in a circle.
  size_t lists = 10 + kGameSettingsSize + 8 + S * 40 + W * 32 + kMaxSprites * 44 + 4 + 2 + 16 + 512 + 2;
  // Skips the sector list heads, a table of kMaxSectors + 1 two-byte entries, to reach the heads
  // of the status lists.
  size_t statusFirst = lists + (kMaxSectors + 1) * 2;
  // Skips two tables of kMaxSectors + 1 entries and three with one entry per sprite, all two bytes
  // wide.
  size_t statusNext = lists + 2 * (kMaxSectors + 1) * 2 + 3 * kMaxSprites * 2;
  int first = GetLE16s(data.data() + statusFirst + 2 * kStatDude);
  ASSERT_GE(first, 0);
  // Agreement with the live table shows that the offsets worked out above point to the right place
  // in the file.
  ASSERT_EQ(first, statusfirstsprite[kStatDude]);
  // Makes the first dude its own successor: if the list starts at sprite 12, the link of 12 now
  // says 12. A walk along the list would never reach its end.
  PutLE16(data.data() + statusNext + 2 * first, uint16_t(first));
  PutFile("GAME0007.SAV", data);
  const uint32_t before = gameStateHash();
  EXPECT_FALSE(LoadGame("GAME0007.SAV"));
  EXPECT_NE(std::string(LoadSaveError()).find("status list"), std::string::npos) << LoadSaveError();
  EXPECT_EQ(gameStateHash(), before);
}

// The first wall and sector are records like any other: their extensions
// are stored and come back.
TEST_F(SavedGame, TheFirstWallAndSectorKeepTheirExtensions) {
  // Index 0 is what this test is about, so the wall gets an extension if the level did not give it
  // one. The hash is taken only after both additions.
  if (wall[0].extra <= 0) {
    ASSERT_GT(dbAllocXWall(0), 0);
  }
  if (sector[0].extra <= 0) {
    ASSERT_GT(dbAllocXSector(0), 0);
  }
  const uint32_t before = gameStateHash();
  ASSERT_TRUE(SaveGame("GAME0008.SAV"));
  RunTicks(150, 20);
  ASSERT_TRUE(LoadGame("GAME0008.SAV")) << LoadSaveError();
  EXPECT_EQ(gameStateHash(), before);
  EXPECT_GT(wall[0].extra, 0);
  EXPECT_GT(sector[0].extra, 0);
}

TEST_F(SavedGame, TheLastSpriteSlotInUseIsKept) {
  // Sprite 4095 in use makes the count one past the arrays.
  int n = statusfirstsprite[kMaxStatus];
  while (n >= 0 && n != kMaxSprites - 1) n = statusnextsprite[n];
  // The walk went along the list of free sprites, so reaching the last slot shows that it is free
  // to be taken.
  ASSERT_EQ(n, kMaxSprites - 1);
  // The slot must leave the free list before it joins another status list, because one pair of
  // links serves both.
  dbStatusListRemove(n);
  dbStatusListAdd(n, 0);
  dbSectorListAdd(n, 0);
  sprite[n].x = wall[sector[0].firstwall].x;
  gVelocityX[n] = 77;
  const uint32_t before = gameStateHash();
  ASSERT_TRUE(SaveGame("GAME0008.SAV"));
  std::vector<uint8_t> file = FileBytes("GAME0008.SAV");
  // The count is the highest index plus two, here 4095 + 2 = 4097.
  EXPECT_EQ(GetLE32s(file.data() + kCountsAt + 4), kMaxSprites + 1);
  // Cleared so that the 77 expected after the load can only come from the file.
  gVelocityX[n] = 0;
  ASSERT_TRUE(LoadGame("GAME0008.SAV")) << LoadSaveError();
  EXPECT_EQ(gameStateHash(), before);
  EXPECT_EQ(gVelocityX[n], 77);
}

TEST_F(SavedGame, LoadWithoutARunningLevel) {
  ASSERT_TRUE(SaveGame("GAME0009.SAV"));
  const uint32_t before = gameStateHash();
  gGameStarted = 0;
  // Wipes the sprites as well as the started flag, so the load has to rebuild them without help
  // from the old level.
  std::memset(sprite, 0, sizeof sprite);
  ASSERT_TRUE(LoadGame("GAME0009.SAV")) << LoadSaveError();
  EXPECT_EQ(gGameStarted, 1);
  EXPECT_EQ(gameStateHash(), before);
}

TEST_F(SavedGame, SlotScanFillsTheTableBySlotNumber) {
  char name[16];
  SaveSlotFileName(7, name);
  EXPECT_STREQ(name, "GAME0007.SAV");
  // Fills all captions with a known text, so that an entry the scan does not touch can be told
  // from one it fills.
  for (char* c : gSaveSlotCaption) std::snprintf(c, kSlotCaptionSize, "<Empty>");

  // The file named for slot 0 holds slot 4's game; its title is too long.
  std::snprintf(gGameSettings.saveTitle, sizeof gGameSettings.saveTitle, "%.15s", "A long title xyz");
  gGameSettings.saveSlot = 4;
  ASSERT_TRUE(SaveGame("GAME0000.SAV"));
  // Slot 2 belongs to a file whose version is changed below, so its caption must stay as it was.
  gGameSettings.saveSlot = 2;
  std::snprintf(gGameSettings.saveTitle, sizeof gGameSettings.saveTitle, "%s", "Other version");
  ASSERT_TRUE(SaveGame("game0001.sav"));
  std::vector<uint8_t> data = FileBytes("game0001.sav");
  PutLE16(data.data() + 4, 0x0113);
  PutFile("game0001.sav", data);
  // There is no slot 12 in the table, so the scan has to pass this file over.
  gGameSettings.saveSlot = 12;
  ASSERT_TRUE(SaveGame("GAME0002.SAV"));
  // The title field lacks its terminator.
  data = FileBytes("GAME0000.SAV");
  // The title takes 16 bytes at 318 in the settings and the slot number follows at 334. Filling
  // all 16 leaves no room for the ending zero.
  std::memset(data.data() + 10 + 318, 'T', 16);
  PutLE16(data.data() + 10 + 334, 6);
  PutFile("GAME0003.SAV", data);

  ScanSaveSlots();
  // The title was cut to 15 characters when it was set, and it appears under slot 4, the number
  // inside the file, not under the 0 in the file's name.
  EXPECT_STREQ(gSaveSlotCaption[4], "A long title xy");
  EXPECT_EQ(gSaveGameSettings[4].saveSlot, 4);
  EXPECT_STREQ(gSaveSlotCaption[2], "<Empty>");
  EXPECT_STREQ(gSaveSlotCaption[0], "<Empty>");
  // Fifteen characters and not sixteen: the last place in the caption goes to the terminator.
  EXPECT_STREQ(gSaveSlotCaption[6], "TTTTTTTTTTTTTTT");
}

TEST_F(SavedGame, ElevenFilesOnlyTenAreLooked_at) {
  for (char* c : gSaveSlotCaption) std::snprintf(c, kSlotCaptionSize, "<Empty>");
  for (int i = 0; i < 11; i++) {
    // The eleventh file claims slot 9, as the tenth does. If the scan went on to read it, the
    // caption would become "game 10".
    gGameSettings.saveSlot = int16_t(i == 10 ? 9 : i);
    std::snprintf(gGameSettings.saveTitle, sizeof gGameSettings.saveTitle, "game %d", i);
    char name[16];
    std::snprintf(name, sizeof name, "GAME%04d.SAV", i);
    ASSERT_TRUE(SaveGame(name));
  }
  ScanSaveSlots();
  EXPECT_STREQ(gSaveSlotCaption[9], "game 9");
}

TEST_F(SavedGame, AFailedSaveLeavesNothingAndSaysWhy) {
  ASSERT_TRUE(SaveGame("GAME0001.SAV"));
  std::vector<uint8_t> old = FileBytes("GAME0001.SAV");
  // A directory that already has the save's name makes creating the file fail.
  ASSERT_TRUE(plt::MakeDirectory("GAME0002.SAV"));
  EXPECT_FALSE(SaveGame("GAME0002.SAV"));
  EXPECT_NE(std::string(LoadSaveError()).find("creating save file"), std::string::npos);
  EXPECT_EQ(FileBytes("GAME0001.SAV"), old);
}

// Uses no fixture, because it needs a world in which no level has been started. The first world
// only produces the file's bytes, which are kept in memory so that they outlast it.
TEST(SavedGameAtStart, ARefusedLoadBeforeAnyLevelLeavesNoLevel) {
  std::vector<uint8_t> data;
  {
    GameWorld world;
    world.StartLevel(0, 0);
    ASSERT_TRUE(SaveGame("GAME0000.SAV"));
    data = FileBytes("GAME0000.SAV");
  }
  GameWorld world;
  ASSERT_EQ(gGameStarted, 0);
  // Cuts 100 bytes off the end, so the start of the file is good and the error lies far into it.
  std::vector<uint8_t> cut(data.begin(), data.end() - 100);
  PutFile("GAME0001.SAV", cut);
  EXPECT_FALSE(LoadGame("GAME0001.SAV"));
  EXPECT_EQ(gGameStarted, 0);
  // No sectors may be left behind from the part of the file that was good.
  EXPECT_EQ(numsectors, 0);
  // The whole file loads into the same program.
  PutFile("GAME0001.SAV", data);
  EXPECT_TRUE(LoadGame("GAME0001.SAV")) << LoadSaveError();
  EXPECT_EQ(gGameStarted, 1);
  EXPECT_GT(numsectors, 0);
}

}  // namespace
