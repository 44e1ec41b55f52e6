// Types, owners, the level start of the actors, the status-change queue, the
// actor block of saved games and the actors' sequence clients.
#include "src/actor.h"

#include <algorithm>

#include "src/actor_internal.h"
#include "src/ai.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/items.h"
#include "src/lib/error.h"
#include "src/lib/record.h"
#include "src/lib/resource.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\actor";

int32_t gVelocityX[kMaxSprites];
int32_t gVelocityY[kMaxSprites];
int32_t gVelocityZ[kMaxSprites];
SpriteContact gSpriteContact[kMaxXSprites];
uint8_t gUnclippedMovement;

int32_t gPostCount;
PostEntry gPost[kMaxSprites];
int16_t gBlastSectors[kMaxSectors];
int16_t gBlastWalls[512];

// Client numbers from seqAddClient, -1 until actRegisterClients has run.
int gFxClient11 = -1;
int gFxClient33 = -1;
int gFxClient12 = -1;
int gFxClient32 = -1;
int gThingBecomes417Client = -1;
int gCorpseClient = -1;
int gGibCorpseClient = -1;

namespace {

bool SpriteInUse(int n) { return n >= 0 && n < kMaxSprites && sprite[n].statnum >= 0 && sprite[n].statnum < kMaxStatus; }

// Removal at the flush and at a level start without monsters.
void RemoveSprite(int nSprite) {
  // Events and the sequence are tied to the sprite and record numbers, so they must end before the
  // sprite is destroyed and its numbers can be given out again. The record number is also read
  // from the sprite while it still has one.
  evqCancel(nSprite, kObjSprite);
  if (sprite[nSprite].extra > 0) seqStop(kObjSprite, sprite[nSprite].extra);
  dbDestroySprite(nSprite);
}

void StartFirstSequence(int nSprite, const DudeInfo& info) {
  int nXSprite = sprite[nSprite].extra;
  // The resource is looked up first, so a dude whose sequence is missing simply starts without
  // one.
  if (nXSprite > 0 && gSysRes.Lookup(info.seqStartID, "SEQ")) seqStart(info.seqStartID, kObjSprite, nXSprite, -1);
}

class ActorSave : public SaveHandler {
 public:
  ActorSave() : SaveHandler(SaveBlock::Actors) {}
  void Load() override {
    // Static because the block is 44036 bytes, a lot for the stack.
    static uint8_t block[kActorBlockSize];
    ReadBytes(block, kActorBlockSize);
    // The result can be dropped here: actLoadBlock reports damage itself and leaves an empty
    // queue.
    actLoadBlock(block);
  }
  void Save() override {
    static uint8_t block[kActorBlockSize];
    actSaveBlock(block);
    WriteBytes(block, kActorBlockSize);
  }
};
ActorSave gActorSave;

}  // namespace

// ---- Helpers -------------------------------------------------------------------

XSprite* actXSprite(int nSprite) {
  // Takes unchecked numbers, giving null for one out of range. An extra of 0 or less means no
  // record, so record 0 is never returned.
  if (nSprite < 0 || nSprite >= kMaxSprites) return nullptr;
  int n = sprite[nSprite].extra;
  return n > 0 && n < kMaxXSprites ? &xsprite[n] : nullptr;
}

// 300 points are 4800 sixteenths and become 4095; cut to 12 bits instead they would wrap to 704,
// about 44 points.
int32_t actHealthField(int32_t sixteenths) { return sixteenths < 0 ? 0 : sixteenths > 0xFFF ? 0xFFF : sixteenths; }

void actSetFlags2(int nSprite, int value) {
  // The pending bit must match an entry in gPost, so it is taken from the sprite and never from
  // value. With flags2 at 0x21, a value of 7 gives 0x27.
  int16_t pending = int16_t(sprite[nSprite].flags2 & kStatusPending);
  sprite[nSprite].flags2 = int16_t((value & ~kStatusPending) | pending);
}

// ---- Types and owners ------------------------------------------------------------

bool actIsItem(int nSprite) { return sprite[nSprite].type >= kItemBase && sprite[nSprite].type < kItemMax; }
// Upper bounds are exclusive: weapons are 40 to 50 and ammunition 60 to 80. Both lie outside the
// range of actIsItem, so it is false for them.
bool actIsWeaponItem(int nSprite) {
  return sprite[nSprite].type >= kItemWeaponBase && sprite[nSprite].type < kItemWeaponMax;
}
bool actIsAmmoItem(int nSprite) { return sprite[nSprite].type >= kItemAmmoBase && sprite[nSprite].type < kItemAmmoMax; }

XSector* actXSector(int nSector) {
  if (nSector < 0 || nSector >= kMaxSectors) return nullptr;
  int n = sector[nSector].extra;
  return n > 0 && n < kMaxXSectors ? &xsector[n] : nullptr;
}

bool actSectorSubmerged(int nSector) {
  const XSector* x = actXSector(nSector);
  return x && x->underwater();
}

bool actSpriteSubmerged(int nSprite) { return actSectorSubmerged(sprite[nSprite].sectnum); }

bool actSectorHasType(int nSector, int type) {
  // nSector indexes the list heads unchecked, unlike in actXSector, so the caller must pass a
  // valid sector.
  for (int n = sectorfirstsprite[nSector]; n >= 0; n = sectornextsprite[n])
    if (sprite[n].type == type) return true;
  return false;
}

int actOwnerCode(int nSprite) {
  if (nSprite == -1) return -1;
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  int type = sprite[nSprite].type;
  // A player is named by number because the body sprite can change. Type 233 gives 0x1000 + 2,
  // which actOwnerCodeSprite later turns into the sprite player 2 has at that moment.
  return actIsPlayerType(type) ? kOwnerPlayer + (type - kDudePlayer1) : nSprite;
}

int actOwnerSprite(int nSprite) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  return actOwnerCodeSprite(sprite[nSprite].owner);
}

int actOwnerCodeSprite(int code) {
  // The bit test keeps a player code from being taken for a sprite index, whatever the size of the
  // sprite array.
  if (code >= 0 && code < kMaxSprites && !(code & kOwnerPlayer)) return code;
  if (code >= kOwnerPlayer && code < kOwnerPlayer + kMaxPlayers) {
    int nPlayer = code - kOwnerPlayer;
    if (!actor::PlayerInGame(nPlayer)) return -1;
    int n = gPlayerTable[nPlayer].spriteIndex;
    return n >= 0 && n < kMaxSprites ? n : -1;
  }
  return -1;
}

void actPropagateOwner(int nTarget, int nSource) {
  dassert(nTarget >= 0 && nTarget < kMaxSprites && nSource >= 0 && nSource < kMaxSprites);
  // Makes nSource itself the owner; the owner nSource may have is not passed on.
  sprite[nTarget].owner = int16_t(actOwnerCode(nSource));
}

// ---- Level start -------------------------------------------------------------------

void actScaleDamageFactors(bool withPlayerRows) {
  // A difficulty beyond the table uses its last row.
  int difficulty = gGameSettings.difficulty < kDifficultyMax ? gGameSettings.difficulty : kDifficultyMax - 1;
  int64_t f = gDifficultyFactor[difficulty];
  for (int type = kDudeBase; type < kDudeMax; type++) {
    if (!withPlayerRows && actIsPlayerType(type)) continue;
    DudeInfo& d = gDudeInfo[type - kDudeBase];
    // Both factors have 256 as 1.0, so the product is shifted back by 8: 128 scaled by 384 gives
    // 192. The result is computed from damageFactor each time, so repeated calls do not pile up.
    for (int i = 0; i < kDamageMax; i++) d.scaledDamageFactor[i] = int32_t((d.damageFactor[i] * f) >> 8);
  }
}

void actLevelSetup() {
  // The new map hands out the old level's record and sprite numbers again:
  // a contact, a queued change or a velocity left over would act on
  // whatever sprite now has that number.
  std::fill(std::begin(gSpriteContact), std::end(gSpriteContact), SpriteContact{});
  std::fill(std::begin(gPost), std::end(gPost), PostEntry{});
  gPostCount = 0;
  // A map may carry the queued bit; no sprite has an entry yet.
  for (SpriteRec& s : sprite) s.flags2 = int16_t(s.flags2 & ~kStatusPending);
  std::fill(std::begin(gVelocityX), std::end(gVelocityX), 0);
  std::fill(std::begin(gVelocityY), std::end(gVelocityY), 0);
  std::fill(std::begin(gVelocityZ), std::end(gVelocityZ), 0);
  std::fill(std::begin(gBlastSectors), std::end(gBlastSectors), int16_t(0));
  std::fill(std::begin(gBlastWalls), std::end(gBlastWalls), int16_t(0));
  aiClearRecords();

  // The type changes in place and the sprite stays on its list, so the walk can go on through it.
  for (int n = statusfirstsprite[kStatItem]; n >= 0; n = statusnextsprite[n])
    if (sprite[n].type == 44) sprite[n].type = 70;

  for (int n = statusfirstsprite[kStatTrap]; n >= 0; n = statusnextsprite[n]) {
    XSprite* x = actXSprite(n);
    if (!x || sprite[n].type != 459) continue;
    x->state(0);
    // A stored wait of 0 is raised to 1; longer waits from the map are kept.
    if (x->waitTime() < 1) x->waitTime(1);
    sprite[n].flags = uint16_t((sprite[n].flags | 0x8000) & ~1);
  }

  for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n]) {
    SpriteRec* s = &sprite[n];
    XSprite* x = actXSprite(n);
    // A map can put anything on the list; the table is indexed by type.
    if (!x || s->type < kThingBase || s->type >= kThingMax) {
      ThrowError("WARNING: Sprite %d is on the wrong status list!\n", n);
      continue;
    }
    const ThingProps& p = gThingInfo[s->type - kThingBase];
    s->clipradius = p.clipDist;
    // A thing with gravity also starts as falling, so the first tick runs its physics and lets it
    // settle: table flags 3 become 7.
    actSetFlags2(n, p.thingFlags | ((p.thingFlags & kPhysGravity) ? kPhysFalling : 0));
    gVelocityX[n] = gVelocityY[n] = gVelocityZ[n] = 0;
    // The low 8 bits as whole points, turned into sixteenths: 20 becomes 320. The largest, 255,
    // gives 4080 and still fits the field.
    x->health(actHealthField((p.startHealth & 0xFF) << 4));
    // 426 keeps the sequence it plays: starting it again changes nothing.
    switch (s->type) {
      case 401:
      case 413: x->state(0); break;
      case 426: break;
      default: x->state(1); break;
    }
  }

  // The tick indexes tables by the types of these lists and needs their
  // records; a map that breaks this is refused here rather than mid-game.
  struct ListRule {
    int stat, first, end;
  };
  // The end is exclusive. The rows from INT16_MIN to INT16_MAX + 1 let through every 16-bit type,
  // so for those lists only the missing record counts.
  static constexpr ListRule kRules[] = {{kStatExplode, 0, kExplodeMax},
                                        {kStatMissile, kMissileBase, kMissileMax},
                                        {kStatTrap, INT16_MIN, INT16_MAX + 1},
                                        {kStatFollower, INT16_MIN, INT16_MAX + 1}};
  for (const ListRule& rule : kRules)
    for (int n = statusfirstsprite[rule.stat]; n >= 0; n = statusnextsprite[n])
      if (!actXSprite(n) || sprite[n].type < rule.first || sprite[n].type >= rule.end)
        ThrowError("WARNING: Sprite %d is on the wrong status list!\n", n);

  if (gGameSettings.monsters == 0) {
    gKillTally.SetTotal(0);
    for (int n = statusfirstsprite[kStatDude]; n >= 0;) {
      // The successor is read first, since removal takes the sprite off the list. Removal is
      // direct, not queued, as no tick is running over the lists.
      int next = statusnextsprite[n];
      XSprite* x = actXSprite(n);
      // A key must survive its carrier or the level could not be finished, so it is dropped while
      // the sprite still exists. Key 1 becomes item 100.
      if (x && x->key() > 0) actDropItem(n, 99 + x->key());
      RemoveSprite(n);
      n = next;
    }
    return;
  }

  gKillTally.CountEnemies();
  actScaleDamageFactors(true);

  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    SpriteRec* s = &sprite[n];
    if (!actIsDudeType(s->type)) continue;  // refused by CountEnemies
    // Every dude needs a record for its health.
    if (!actXSprite(n) && dbAllocXSprite(n) < 0) continue;
    const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
    // Players' dudes keep their flags, radius, velocity and health here and only get their first
    // sequence.
    if (!actIsPlayerType(s->type)) {
      s->flags = uint16_t(s->flags | 0x1101);
      s->clipradius = info.clipDist;
      gVelocityX[n] = gVelocityY[n] = gVelocityZ[n] = 0;
      actXSprite(n)->health(actHealthField(info.startHealth << 4));
    }
    StartFirstSequence(n, info);
  }

  aiPrepareLevel();
}

// ---- The status-change queue --------------------------------------------------------

void actQueueStatus(int nSprite, int nStatus) {
  dassert(gPostCount < kMaxSprites);
  dassert(nSprite >= 0 && nSprite < kMaxSprites && sprite[nSprite].statnum < kMaxStatus);
  dassert(nStatus >= 0 && nStatus <= kStatFree);
  SpriteRec* s = &sprite[nSprite];
  // The bit means that gPost already holds an entry for this sprite. Queue 5, then 7, then 5 again
  // for removal: the result is still two entries, 5 first with its new status. One entry per
  // sprite is also what keeps the array from overflowing.
  if (s->flags2 & kStatusPending) {
    int n = 0;
    while (n < gPostCount && gPost[n].nSprite != nSprite) n++;
    dassert(n < gPostCount);
    gPost[n].nStatus = int16_t(nStatus);
    return;
  }
  s->flags2 = int16_t(s->flags2 | kStatusPending);
  gPost[gPostCount++] = {int16_t(nSprite), int16_t(nStatus)};
}

void actFlushStatusQueue() {
  for (int i = 0; i < gPostCount; i++) {
    int nSprite = gPost[i].nSprite;
    // Cleared before the change is made, so the sprite leaves the flush free to be queued again.
    sprite[nSprite].flags2 = int16_t(sprite[nSprite].flags2 & ~kStatusPending);
    if (gPost[i].nStatus == kStatFree)
      RemoveSprite(nSprite);
    else
      dbMoveSpriteStatus(nSprite, gPost[i].nStatus);
  }
  // Reset only after the loop, whose test rereads the count: an entry added during the flush would
  // still be carried out.
  gPostCount = 0;
}

// ---- The saved-game block -------------------------------------------------------------

namespace {

// The block's parts, wherever they are kept.
struct ActorBlockParts {
  SpriteContact* contacts;
  int16_t* blastSectors;
  int16_t* blastWalls;
  int32_t* postCount;
  PostEntry* post;
};

// The stored layout, for reading and writing (src/lib/record.h).
template <class Field>
void ActorBlockFields(const ActorBlockParts& b, Field f) {
  // Calls f with a byte offset and a reference to each field. Saving and loading share this walk,
  // so they cannot disagree on the layout. Contacts take 12 bytes each, so floorHit of record 2
  // lies at 2 * 12 + 8 = 32. Changing the order or a size here changes the saved-game format, and
  // the end must stay equal to kActorBlockSize.
  int at = 0;
  for (int i = 0; i < kMaxXSprites; i++, at += 12) {
    f(at, b.contacts[i].moveHit);
    f(at + 4, b.contacts[i].ceilingHit);
    f(at + 8, b.contacts[i].floorHit);
  }
  for (int i = 0; i < kMaxSectors; i++, at += 2) f(at, b.blastSectors[i]);
  for (int i = 0; i < 512; i++, at += 2) f(at, b.blastWalls[i]);
  f(at, *b.postCount);
  at += 4;
  for (int i = 0; i < kMaxSprites; i++, at += 4) {
    f(at, b.post[i].nSprite);
    f(at + 2, b.post[i].nStatus);
  }
}

}  // namespace

void actSaveBlock(uint8_t out[kActorBlockSize]) {
  ActorBlockFields({gSpriteContact, gBlastSectors, gBlastWalls, &gPostCount, gPost}, FieldWriter{out});
}

namespace {

bool ContactValid(int32_t hit) {
  if (hit == 0) return true;
  // A hit value is a kind in the high bits plus an index in the low ones. Both halves are checked,
  // as the index is later used on the array the kind selects; an unknown kind is refused.
  int index = hit & kHitIndexMask;
  switch (hit & ~kHitIndexMask) {
    case kHitSector: return index < kMaxSectors;
    case kHitWall: return index < kMaxWalls;
    case kHitSprite: return index < kMaxSprites;
    default: return false;
  }
}

// Why the queue of a loaded block cannot be flushed, or null.
const char* QueueFault(int32_t count, const PostEntry* post) {
  // The count is checked first because it bounds the loop over post.
  if (count < 0 || count > kMaxSprites) return "actor queue count";
  static uint8_t seen[kMaxSprites];
  for (uint8_t& b : seen) b = 0;
  for (int i = 0; i < count; i++) {
    int n = post[i].nSprite, stat = post[i].nStatus;
    // SpriteInUse stands first so that a bad number never reaches seen. It looks at the live
    // sprite array, so the sprites must have been loaded before this block.
    if (!SpriteInUse(n) || stat < 0 || stat > kStatFree || seen[n]) return "actor queue entry";
    seen[n] = 1;
  }
  // A pending sprite without its entry would stop the next request for it.
  for (int n = 0; n < kMaxSprites; n++)
    if (SpriteInUse(n) && (sprite[n].flags2 & kStatusPending) && !seen[n]) return "actor queue entry";
  return nullptr;
}

}  // namespace

bool actLoadBlock(const uint8_t in[kActorBlockSize]) {
  // The block is read into these copies and checked there, so the live arrays take nothing from a
  // damaged one. They are static for their size, and each load overwrites them in full.
  static SpriteContact contacts[kMaxXSprites];
  static int16_t sectors[kMaxSectors], walls[512];
  static PostEntry post[kMaxSprites];
  int32_t count;
  ActorBlockFields({contacts, sectors, walls, &count, post}, FieldReader{in});
  const char* fault = nullptr;
  for (const SpriteContact& c : contacts)
    if (!ContactValid(c.moveHit) || !ContactValid(c.ceilingHit) || !ContactValid(c.floorHit)) fault = "actor contact";
  if (!fault) fault = QueueFault(count, post);
  if (fault) {
    // After a fault no contact or queue entry may remain from the game that was running, since
    // they would refer to sprites of another world.
    for (SpriteContact& c : gSpriteContact) c = {};
    gPostCount = 0;
    ThrowError("Saved game has a damaged %s", fault);
    return false;
  }
  std::copy(std::begin(contacts), std::end(contacts), gSpriteContact);
  std::copy(std::begin(sectors), std::end(sectors), gBlastSectors);
  std::copy(std::begin(walls), std::end(walls), gBlastWalls);
  std::copy(std::begin(post), std::end(post), gPost);
  gPostCount = count;
  // The players' rows are the player module's: it scales them by each
  // player's own skill when its block loads.
  actScaleDamageFactors(false);
  return true;
}

// ---- Sequence clients -------------------------------------------------------------------

namespace {

int SpriteOfX(int nXIndex) {
  // Sequences name a record, not a sprite; the record's reference leads back to its sprite. Record
  // 0 means none and is refused.
  dassert(nXIndex > 0 && nXIndex < kMaxXSprites);
  int n = xsprite[nXIndex].reference();
  dassert(n >= 0 && n < kMaxSprites);
  return n;
}

void EffectAtSprite(int nXIndex, int type) {
  int n = SpriteOfX(nXIndex);
  const SpriteRec& s = sprite[n];
  int fx = EffectPool::Spawn(type, s.sectnum, s.x, s.y, s.z, 0);
  // A negative result means no effect was made, and it must not index the velocity arrays.
  if (fx < 0) return;
  // The effect takes over the sprite's velocity, so it starts out moving along with it.
  gVelocityX[fx] = gVelocityX[n];
  gVelocityY[fx] = gVelocityY[n];
  gVelocityZ[fx] = gVelocityZ[n];
}

void BecomeCorpse(int nXIndex, int param1) {
  int n = SpriteOfX(nXIndex);
  XSprite* x = &xsprite[nXIndex];
  // Only the type and the record change here; the sprite stays on the status list it is on.
  sprite[n].type = 426;
  x->param1(param1);
  x->param2(0);
  x->param3(0);
  x->param4(319);
  // Taken as sixteenths: a corpse is weak.
  x->health(gThingInfo[426 - kThingBase].startHealth);
  // For a corpse this field holds the clock at the moment of the change, not a coordinate.
  x->targetX(gLogicClock);
  x->singleUse(0);
  x->noTouchTrigger(0);
  // A locked sprite takes no damage, so a lock left from the dude would make the corpse
  // unbreakable.
  x->locked(0);
  x->state(1);
}

}  // namespace

void actFxClient11(int, int nXIndex) { EffectAtSprite(nXIndex, 11); }
void actFxClient33(int, int nXIndex) { EffectAtSprite(nXIndex, 33); }
void actFxClient12(int, int nXIndex) { EffectAtSprite(nXIndex, 12); }
void actFxClient32(int, int nXIndex) { EffectAtSprite(nXIndex, 32); }

void actThingBecomes417(int, int nXIndex) {
  int n = SpriteOfX(nXIndex);
  XSprite* x = &xsprite[nXIndex];
  // The sprite keeps its number, record and list; type, state, parameters, health and two flag
  // bits are what change.
  sprite[n].type = 417;
  x->state(1);
  x->param1(15);
  x->param2(0);
  x->param3(0);
  x->param4(312);
  x->health(gThingInfo[417 - kThingBase].startHealth);
  sprite[n].flags = uint16_t(sprite[n].flags | 0x101);
}

// The two corpse clients differ only in param1, 8 here and 3 for the other.
void actCorpseClient(int, int nXIndex) { BecomeCorpse(nXIndex, 8); }
void actGibCorpseClient(int, int nXIndex) { BecomeCorpse(nXIndex, 3); }

void actRegisterClients() {
  static bool done = false;
  // A second call would register every client again and replace the numbers already handed out.
  if (done) return;
  done = true;
  gFxClient11 = seqAddClient(actFxClient11);
  gFxClient33 = seqAddClient(actFxClient33);
  gFxClient12 = seqAddClient(actFxClient12);
  gFxClient32 = seqAddClient(actFxClient32);
  gThingBecomes417Client = seqAddClient(actThingBecomes417);
  gCorpseClient = seqAddClient(actCorpseClient);
  gGibCorpseClient = seqAddClient(actGibCorpseClient);
}
