/*
 * Sets up and steps the small world that the effect tests run in. OpenTestArchive copies the kit's
 * resources and a set of hand-made sequences into one temporary archive, building it on the first
 * call and just reopening it afterwards. The FxWorld constructor then puts the engine's global
 * tables, queue, clock, settings and generator back to a known start before it adds the first
 * room. That state is global, so constructing a second FxWorld wipes the first one's world. Tick
 * moves it on by four clock units, and the counting helpers read the same globals.
 */
#include "tests/world/effects/fx_world.h"

#include <cstring>
#include <new>

#include "src/actor_services.h"
#include "src/engine/tables.h"
#include "src/eventq.h"
#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/world_services.h"
#include "tests/support/actor_spy.h"
#include "tests/support/kit_archive.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"
#include "tests/support/world_builder.h"

namespace {

// Lays out a header followed by dataFrames frame records. Frames without an entry in words get 200
// + f and no flags, so their pictures differ. A negative dataFrames means as many as the header
// claims; passing 2 with frames 5 gives a header that promises more than the data holds.
std::string Seq(int frames, int ticks, uint32_t flags, const std::vector<std::pair<uint32_t, uint32_t>>& words,
                int16_t sound = 0, int dataFrames = -1) {
  if (dataFrames < 0) dataFrames = frames;
  std::string out(size_t(kSeqHeaderSize + kSeqFrameSize * dataFrames), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  seqWriteHeader(p, {kSeqVersion, int16_t(frames), int16_t(ticks), sound, flags});
  for (int f = 0; f < dataFrames; f++) {
    auto w = f < int(words.size()) ? words[size_t(f)] : std::pair<uint32_t, uint32_t>(uint32_t(200 + f), 0);
    PutLE32(p + kSeqHeaderSize + kSeqFrameSize * f, w.first);
    PutLE32(p + kSeqHeaderSize + kSeqFrameSize * f + 4, w.second);
  }
  return out;
}

}  // namespace

void OpenTestArchive() {
  static TempDir dir;
  static bool built = false;
  if (built) {
    OpenGameArchive(dir.File("TEST.RFF"));
    return;
  }
  built = true;
  std::vector<RffTestEntry> entries;
  // The kit's resources: its sequences for the effects that start theirs, its maps.
  OpenKitArchive();
  // The kit must be read out in full here, because the OpenGameArchive call at the end points
  // gSysRes at the new file.
  for (int32_t i = 0; i < gSysRes.count; i++) {
    DictEntry* h = &gSysRes.dict[i];
    std::string data(gSysRes.Size(h), '\0');
    gSysRes.Read(h, data.data());
    // Names and types are fixed fields that may lack a terminator, hence the strnlen bounds. The
    // external flag is dropped because the bytes now travel inside the archive itself.
    entries.push_back({std::string(h->name, strnlen(h->name, 8)), std::string(h->type, strnlen(h->type, 3)), data,
                       uint8_t(h->flags & ~kDictExternal), h->id});
  }
  auto add = [&](int id, std::string data) {
    entries.push_back({"T" + std::to_string(id), "SEQ", std::move(data), kDictId, id});
  };
  add(kSeqThreeLoop, Seq(3, 8, kSeqLoop, {{10, 0}, {11, 0}, {12, kFrameTrigger}}));
  add(kSeqTwoStop, Seq(2, 8, 0, {{20, 0}, {21, 0}}));
  add(kSeqTwoRemove, Seq(2, 4, kSeqRemove, {{30, 0}, {31, 0}}));
  add(kSeqTriggerAll, Seq(4, 2, kSeqLoop,
                          {{40, kFrameTrigger | kFrameSound}, {41, kFrameTrigger | kFrameSound},
                           {42, kFrameTrigger | kFrameSound}, {43, kFrameTrigger | kFrameSound}},
                          77));
  add(kSeqLooks, Seq(2, 8, 0, {{kLooksFrame0[0], kLooksFrame0[1]}, {kLooksFrame1[0], kLooksFrame1[1]}}, 55));
  std::string bad = Seq(2, 8, 0, {});
  bad[0] = 'X';
  add(kSeqBadMagic, bad);
  std::string old = Seq(2, 8, 0, {});
  old[5] = 2;
  add(kSeqOldVersion, old);
  add(kSeqShort, Seq(5, 8, 0, {}, 0, 2));
  add(kSeqNoTime, Seq(2, 0, kSeqLoop, {}));
  // One frame of data follows the zero count, so the count alone is what makes this sequence
  // unplayable.
  add(kSeqNoFrames, Seq(0, 8, 0, {}, 0, 1));
  dir.Write("TEST.RFF", BuildRff(entries));
  OpenGameArchive(dir.File("TEST.RFF"));
}

FxWorld::FxWorld() {
  InstallCosineQuarter();
  OpenTestArchive();
  seqStopAll();
  ClearWorld();
  dbResetWorld();
  for (int i = 0; i < kMaxSprites; i++) sprite[i].gamefield2 = -1;
  std::memset(gVelocityX, 0, sizeof gVelocityX);
  std::memset(gVelocityY, 0, sizeof gVelocityY);
  std::memset(gVelocityZ, 0, sizeof gVelocityZ);
  std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
  // Setting the count to 0 empties the queue, since readers look no further than fNodeCount.
  gEventQueue.fNodeCount = 0;
  gLogicClock = 0;
  gGameSettings = GameSettings{};
  AdultContent = 0;
  actorSpyReset();
  gPostCount = 0;
  shellResetCalls();
  for (auto& p : gPlayerTable) p = PlayerRecord{};
  gConnectCount = 1;
  // A fixed seed makes the random draws the same in each run, whatever ran before.
  gameSrand(1);
  worldRegisterClients();
  // The room has to come after the resets above, which would wipe it.
  room = AddRoom(0, 0, 4096, -16384, 0);
}

FxWorld::~FxWorld() {
  seqStopAll();
  // Tests write tile sizes straight into these tables and the constructor does not reset them, so
  // they are cleared here for the next test.
  std::memset(tilewidth, 0, sizeof tilewidth);
  std::memset(tileheight, 0, sizeof tileheight);
  std::memset(tileanim, 0, sizeof tileanim);
}

int FxWorld::AddRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor) {
  return AddSquareRoom(x, y, size, ceil, floor);
}

void FxWorld::Join(int a, int b) { JoinWalls(a, b); }

int FxWorld::AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type) {
  return AddTypedSprite(nSector, x, y, z, nStat, type);
}

int FxWorld::AddXSprite(int nSprite) { return dbAllocXSprite(nSprite); }

void FxWorld::Tick() {
  // Events are run against the clock before it is raised, so a callback due at 0 fires in the
  // first tick.
  evqRunDue(uint32_t(gLogicClock));
  seqAdvanceAll(4);
  EffectPool::UpdateAll();
  actFlushStatusQueue();
  std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
  gLogicClock += 4;
}

int CountStatus(int nStat) {
  int n = 0;
  for (int i = statusfirstsprite[nStat]; i >= 0; i = statusnextsprite[i]) n++;
  return n;
}

// Compares the whole packed event word, so object, kind, command and routine must all match. Times
// come out in the queue's storage order, which need not be sorted.
std::vector<uint32_t> QueuedCallbacks(int nIndex, int nType, int funcID) {
  std::vector<uint32_t> out;
  uint32_t key = EventWord(nIndex, nType, kCommandCallback, funcID).value;
  // The queue's elements are numbered from 1 to fNodeCount inclusive.
  for (int k = 1; k <= gEventQueue.fNodeCount; k++)
    if (uint32_t(gEventQueue.elements[k].value) == key) out.push_back(gEventQueue.elements[k].priority);
  return out;
}
