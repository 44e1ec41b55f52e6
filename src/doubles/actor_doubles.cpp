/*
 * Provides the actor and player functions as test doubles: most calls append their name and
 * arguments to gActorCalls, and those that return a value take it from gActorScript. With
 * createForReal set, the sprite creators also make sprites in the database. Status changes have a
 * real effect too, but only once the queue filled by actQueueStatus is flushed. A caller sets the
 * script, runs the code and then reads the log, with actorDoublesReset between runs.
 */
#include "src/doubles/actor_doubles.h"

#include "src/actor_services.h"
#include "src/db.h"
#include "src/eventq.h"
#include "src/seq.h"

int32_t gVelocityX[kMaxSprites];
int32_t gVelocityY[kMaxSprites];
int32_t gVelocityZ[kMaxSprites];

std::vector<ActorCall> gActorCalls;
ActorScript gActorScript;

namespace {
void Log(const char* name, std::vector<int32_t> args) { gActorCalls.push_back({name, std::move(args)}); }
}  // namespace

// Empties the log, the pending status changes and the script. Sprites, velocities and the player
// table are not touched, so a caller that needs those fresh must reset them itself.
void actorDoublesReset() {
  gActorCalls.clear();
  gActorStatusQueue.clear();
  gActorScript = ActorScript{};
}

int actorCallCount(const std::string& name) {
  int n = 0;
  for (const ActorCall& c : gActorCalls) n += c.name == name;
  return n;
}

int actApplyDamage(int nSource, int nTarget, int damageType, int amount) {
  Log("actApplyDamage", {nSource, nTarget, damageType, amount});
  return gActorScript.applyDamageResult;
}
void actApplySectorCurrent(int nSprite, int32_t factor) { Log("actApplySectorCurrent", {nSprite, factor}); }
// The velocities are logged as they were passed in and left unchanged, so the caller goes on as if
// there had been no bounce.
void actBounceOffFloor(int32_t* vx, int32_t* vy, int32_t* vz, int nSector, int32_t elasticity) {
  Log("actBounceOffFloor", {*vx, *vy, *vz, nSector, elasticity});
}
void actBreakObject(int nSprite, int nXSprite) { Log("actBreakObject", {nSprite, nXSprite}); }
int actCreateDude(int nSource, int type, int a3, int a4) {
  Log("actCreateDude", {nSource, type, a3, a4});
  return gActorScript.createDudeResult;
}
namespace {
// A real sprite when the script asks for it and a slot is free.
int MakeSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, bool withXSprite, int scripted) {
  if (!gActorScript.createForReal || nSector < 0 || nSector >= kMaxSectors) return scripted;
  int n = dbCreateSprite(nSector, nStat);
  if (n < 0) return scripted;
  sprite[n].x = x;
  sprite[n].y = y;
  sprite[n].z = z;
  sprite[n].type = 0;
  if (withXSprite) dbAllocXSprite(n);
  return n;
}
}  // namespace

int actCreateSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, bool withXSprite) {
  Log("actCreateSprite", {nSector, x, y, z, nStat, withXSprite});
  return MakeSprite(nSector, x, y, z, nStat, withXSprite, gActorScript.createSpriteResult);
}
int actCreateSpriteAt(int nSource, int nStat) {
  Log("actCreateSpriteAt", {nSource, nStat});
  // The source is checked before its position is read, so a bad index gives the scripted result
  // and no sprite, even with createForReal set.
  if (nSource < 0 || nSource >= kMaxSprites) return gActorScript.createSpriteAtResult;
  const SpriteRec& s = sprite[nSource];
  int n = MakeSprite(s.sectnum, s.x, s.y, s.z, nStat, false, gActorScript.createSpriteAtResult);
  // The number may come from the script, so it is checked against the array bounds before it is
  // used as an index. A real new sprite takes over the velocity of its source.
  if (n >= 0 && n < kMaxSprites && n != nSource && gActorScript.createForReal) {
    gVelocityX[n] = gVelocityX[nSource];
    gVelocityY[n] = gVelocityY[nSource];
    gVelocityZ[n] = gVelocityZ[nSource];
  }
  return n;
}
int actCreateThing(int nSector, int32_t x, int32_t y, int32_t z, int thingType) {
  Log("actCreateThing", {nSector, x, y, z, thingType});
  // Things are created with status 4 and an extra record. MakeSprite sets the type to 0, so the
  // requested type has to be stored afterwards.
  int n = MakeSprite(nSector, x, y, z, 4, true, gActorScript.createThingResult);
  if (gActorScript.createForReal && n >= 0 && n < kMaxSprites) sprite[n].type = int16_t(thingType);
  return n;
}
void actDetonate(int nSprite) { Log("actDetonate", {nSprite}); }
int actLaunchMissile(int nSource, int32_t xOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                     int missileType) {
  Log("actLaunchMissile", {nSource, xOffset, zOffset, dx, dy, dz, missileType});
  return gActorScript.launchMissileResult;
}
int actOwnerSprite(int nSprite) {
  Log("actOwnerSprite", {nSprite});
  return gActorScript.ownerSpriteResult;
}
// The status itself stays as it is until the flush; only bit 0x20 shows at once that a change is
// waiting. An index out of range is still logged and queued, and the flush skips it.
void actQueueStatus(int nSprite, int nStat) {
  Log("actQueueStatus", {nSprite, nStat});
  // Callers test this bit while the change is pending.
  if (nSprite >= 0 && nSprite < kMaxSprites) sprite[nSprite].flags2 = int16_t(sprite[nSprite].flags2 | 0x20);
  gActorStatusQueue.push_back({nSprite, nStat});
}

std::vector<ActorStatusChange> gActorStatusQueue;

void actorDoublesFlushStatus() {
  std::vector<ActorStatusChange> queue;
  // The queue is swapped out before the loop, so a change queued while these are handled waits for
  // the next flush and cannot disturb the iteration.
  queue.swap(gActorStatusQueue);
  for (const ActorStatusChange& c : queue) {
    // A sprite whose status is already at or past kMaxStatus is in no ordinary status list, so a
    // change still queued for it is dropped.
    if (c.nSprite < 0 || c.nSprite >= kMaxSprites || sprite[c.nSprite].statnum >= kMaxStatus) continue;
    sprite[c.nSprite].flags2 = int16_t(sprite[c.nSprite].flags2 & ~0x20);
    if (c.nStat == kStatFree) {
      // Events and the running sequence are ended while the sprite still exists, because the
      // sequence is found through its extra index. After dbDestroySprite that link could no longer
      // be relied on, and a leftover event could reach a later sprite with the same number.
      evqCancel(c.nSprite, kObjSprite);
      if (sprite[c.nSprite].extra > 0) seqStop(kObjSprite, sprite[c.nSprite].extra);
      dbDestroySprite(c.nSprite);
    } else {
      dbMoveSpriteStatus(c.nSprite, c.nStat);
    }
  }
}

// The actor modules' level set-up and tick (issue 20): the dudes stand, the
// things and missiles do not move; only the queued status changes happen.
void actLevelSetup() { Log("actLevelSetup", {}); }
// Does nothing and is not logged, so a test that counts calls will not find this one.
void actUpdateAllSprites() {}
void actFlushStatusQueue() { actorDoublesFlushStatus(); }

int actRespawnDelay(int nSprite) {
  Log("actRespawnDelay", {nSprite});
  return gActorScript.respawnDelayResult;
}
void actTraceVector(int nSource, int32_t xOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                    int vectorType) {
  Log("actTraceVector", {nSource, xOffset, zOffset, dx, dy, dz, vectorType});
}
void aiAlertDude(int nSprite, int nXSprite) { Log("aiAlertDude", {nSprite, nXSprite}); }
void aiPrepareDude(int nSprite) { Log("aiPrepareDude", {nSprite}); }
bool playerInSeq(int nPlayer, int n) {
  Log("playerInSeq", {nPlayer, n});
  return gActorScript.playerInSeqResult;
}
// Asked every frame by the view keys: not logged, so long runs do not grow the log.
int playerPowerupTime(int, int) { return gActorScript.powerupTimeResult; }
void playerSpawnAtStart(int nPlayer) { Log("playerSpawnAtStart", {nPlayer}); }
void playerUpdateEyeHeights(int nPlayer) { Log("playerUpdateEyeHeights", {nPlayer}); }

PlayerRecord gPlayerTable[kMaxPlayers];
int32_t gLocalPlayer = 0;
int32_t gViewedPlayer = 0;
// Has one entry for each type from kDudeBase up to but not including kDudeMax, so a type needs
// kDudeBase subtracted to become an index.
DudeInfo gDudeInfo[kDudeMax - kDudeBase];
const AmmoProps gAmmoInfo[kMaxAmmoTypes] = {{0}, {100}, {100}, {100}, {100}, {100}, {100}, {100}, {100}, {100}, {100}, {100}};
