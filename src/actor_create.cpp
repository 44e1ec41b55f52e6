// Actors made during play: plain sprites, dudes, things placed and thrown,
// missiles launched, pick-ups dropped, and the arrangement of respawns.
#include <algorithm>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/ai.h"
#include "src/callback.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/items.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/triggers.h"

// New actors are built in layers. NewSprite takes a fresh slot or falls back on TakeOver,
// actCreateSprite and actCreateSpriteAt put the result in place, and the dude, thing, missile and
// item functions fill in the look, health and motion of the type. Where a start is kept,
// RecordStart runs after type and place are set, because actRespawnDelay reads the stored type and
// actArrangeRespawn the stored spot. Sprites already in play change lists through actQueueStatus,
// so statnum names the old list until the flush.
static constexpr char kSourceName[] = "src\\actor";

using namespace actor;

namespace {

// One bit per sprite, eight to a byte: sprite 13 sets bit 5 of byte 1.
void Seen(int nSprite) { seensprites[nSprite >> 3] = uint8_t(seensprites[nSprite >> 3] | (1 << (nSprite & 7))); }

// Records are reused, so a new holder would otherwise inherit the contacts of the last one. An
// index of 0 or less means no record and is passed over.
void ClearContacts(int nXSprite) {
  if (nXSprite > 0 && nXSprite < kMaxXSprites) gSpriteContact[nXSprite] = {};
}

// With every slot in use, the first sprite that may be taken over becomes
// the new actor.  One already taken over this tick is passed by, so two
// creations never share a sprite while a spare one is left.  It is cleared
// of everything its old life left (events, sequence, sounds, record), moved
// into the sector and queued for its new list; it keeps its old list until
// the flush.
int TakeOver(int nSector, int nStat) {
  // The head of the list is the fallback: if every sprite in it is already pending, the loop finds
  // no other and the head is taken again. Only an empty list trips the assertion below.
  int n = statusfirstsprite[kStatRecycle];
  for (int k = n; k >= 0; k = statusnextsprite[k])
    if (!(sprite[k].flags2 & kStatusPending)) {
      n = k;
      break;
    }
  dassert(n >= 0);
  dassert(nSector >= 0 && nSector < kMaxSectors);
  evqCancel(n, kObjSprite);
  SpriteRec* s = &sprite[n];
  // The sequence is looked up by record number, so it has to stop before the record is given back.
  if (s->extra > 0) {
    seqStop(kObjSprite, s->extra);
    dbFreeXSprite(s->extra);
  }
  sfxStopSpriteSound(s, -1, -1);
  // Done before the wipe, while sectnum still names the sector whose list holds the sprite.
  if (s->sectnum != nSector) dbMoveSpriteSector(n, nSector);
  // These three outlive the wipe because the sprite stays linked in its sector and status lists,
  // and a change of list already queued for it must still show as pending.
  int16_t sectnum = s->sectnum, statnum = s->statnum, pending = int16_t(s->flags2 & kStatusPending);
  *s = SpriteRec{};
  s->sectnum = sectnum;
  s->statnum = statnum;
  s->flags2 = pending;
  s->flags = 128;
  s->clipradius = 32;
  s->scalex = s->scaley = 64;
  // Zero is a valid sprite number, so "none" has to be written as -1 after the wipe.
  s->owner = -1;
  s->extra = -1;
  s->index = int16_t(n);
  gVelocityX[n] = gVelocityY[n] = gVelocityZ[n] = 0;
  actQueueStatus(n, nStat);
  return n;
}

// A negative number from dbCreateSprite means no slot was left. Since TakeOver then supplies one
// or asserts, callers use the result as an index without testing it.
int NewSprite(int nSector, int nStat) {
  int n = dbCreateSprite(nSector, nStat);
  if (n >= 0) {
    sprite[n].extra = -1;
    return n;
  }
  return TakeOver(nSector, nStat);
}

// Every record handed out in this part goes through here, so a new actor starts with no floor,
// wall or ceiling contact on file.
int AllocRecord(int nSprite) {
  int nXSprite = dbAllocXSprite(nSprite);
  ClearContacts(nXSprite);
  return nXSprite;
}

// Actors made during play respawn as what and where they were made.
void RecordStart(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  // actRespawnDelay reads this instead of type once the sprite is waiting. Call RecordStart only
  // after the final type and position are set.
  s->gamefield2 = s->type;
  gSpriteBase[nSprite] = {s->x, s->y, s->z};
}

// For draws from 0 to 0x7FFF the result runs from -0x11111 to just under 0x11111, and a draw of
// 0x4000 gives exactly 0. The product can pass 31 bits, hence the 64-bit step.
int32_t Jitter() { return int32_t((int64_t(gameRand()) * 0x11111) >> 14) - 0x11111; }

// Adds to the velocity already there, so the missile's own speed must be set first. Any nonzero
// shift passes on half of the source's velocity, zero passes on all of it.
void AddJitter(int nMissile, int nSource, int shift) {
  gVelocityX[nMissile] += Jitter() + (shift ? gVelocityX[nSource] / 2 : gVelocityX[nSource]);
  gVelocityY[nMissile] += Jitter() + (shift ? gVelocityY[nSource] / 2 : gVelocityY[nSource]);
  gVelocityZ[nMissile] += Jitter() + (shift ? gVelocityZ[nSource] / 2 : gVelocityZ[nSource]);
}

// Needs a finished missile: sequences are started on its record, and the jitter adds to its launch
// velocity.
void LaunchStart(int nMissile, int nSource) {
  SpriteRec* m = &sprite[nMissile];
  int nX = m->extra;
  auto callback = [nMissile](uint32_t delay, int id) { evqScheduleCallback(nMissile, kObjSprite, delay, id); };
  switch (m->type) {
    case 300: m->flags = uint16_t(m->flags | 0x10); break;
    case 301:
      callback(0, kCallbackDrip);
      sfxStartOnSprite(m, 422, 0, 0);
      break;
    case 302: callback(0, kCallbackHeavySpray); break;
    case 303:
      callback(30, kCallbackFragments);
      callback(0, kCallbackDrip);
      sfxStartOnSprite(m, 422, 0, 0);
      break;
    case 304:
      // Half of the draws fall below 0x4000, so the two sequences are equally likely.
      seqStart(gameRand() < 0x4000 ? 0 : 1, kObjSprite, nX, -1);
      // Type 304 keeps the shooter's full velocity, while 308 and 314 keep half.
      AddJitter(nMissile, nSource, 0);
      break;
    case 305:
      seqStart(22, kObjSprite, nX, gFxClient11);
      sfxStartOnSprite(m, 441, 0, 0);
      break;
    case 306: sfxStartOnSprite(m, 251, 0, 0); break;
    case 307:
      seqStart(2, kObjSprite, nX, -1);
      sfxStartOnSprite(m, 493, 0, 0);
      break;
    case 308:
      seqStart(27, kObjSprite, nX, -1);
      AddJitter(nMissile, nSource, 1);
      break;
    case 309: seqStart(29, kObjSprite, nX, -1); break;
    case 311: sfxStartOnSprite(m, 252, 0, 0); break;
    case 312:
      seqStart(61, kObjSprite, nX, gFxClient12);
      sfxStartOnSprite(m, 441, 0, 0);
      break;
    case 313:
      seqStart(61, kObjSprite, nX, gFxClient32);
      sfxStartOnSprite(m, 441, 0, 0);
      break;
    case 314:
      seqStart(23, kObjSprite, nX, gFxClient33);
      AddJitter(nMissile, nSource, 1);
      break;
    case 315: callback(0, kCallbackBurning); break;
    case 317: callback(0, kCallbackSpray); break;
    default: break;
  }
}

}  // namespace

// The type is left at 0 for the caller to set. With withXSprite false, extra stays -1 and code
// that needs a record has to allocate one itself.
int actCreateSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, bool withXSprite) {
  int n = NewSprite(nSector, nStat);
  placesprite(n, x, y, z);
  sprite[n].type = 0;
  if (withXSprite && sprite[n].extra == -1) AllocRecord(n);
  return n;
}

// The new sprite shares the source's spot, sector and velocity, and always asks for a record.
int actCreateSpriteAt(int nSource, int nStat) {
  dassert(nSource >= 0 && nSource < kMaxSprites);
  const SpriteRec& src = sprite[nSource];
  dassert(src.sectnum >= 0 && src.sectnum < kMaxSectors);
  int n = NewSprite(src.sectnum, nStat);
  SpriteRec* s = &sprite[n];
  s->x = src.x;
  s->y = src.y;
  s->z = src.z;
  gVelocityX[n] = gVelocityX[nSource];
  gVelocityY[n] = gVelocityY[nSource];
  gVelocityZ[n] = gVelocityZ[nSource];
  actSetFlags2(n, 0);
  AllocRecord(n);
  return n;
}

// A negative distance keeps the dude on the source's spot. Otherwise it stands that far ahead
// along the source's angle and faces the same way.
int actCreateDude(int nSource, int type, int distance, int zOffset) {
  dassert(actIsDudeType(type));
  int n = actCreateSpriteAt(nSource, kStatDude);
  const SpriteRec& src = sprite[nSource];
  int32_t x = src.x, y = src.y;
  if (distance >= 0) {
    // Cos and Sin carry 30 fraction bits, and adding 1 << 29 rounds to the nearest unit: distance
    // 3 with a cosine of one half gives 1.5, which becomes 2.
    x += int32_t((int64_t(distance) * Cos(src.angle) + (1 << 29)) >> 30);
    y += int32_t((int64_t(distance) * Sin(src.angle) + (1 << 29)) >> 30);
  }
  SpriteRec* s = &sprite[n];
  s->type = int16_t(type);
  s->angle = src.angle;
  placesprite(n, x, y, src.z + zOffset);
  const DudeInfo& info = gDudeInfo[type - kDudeBase];
  s->flags = uint16_t(s->flags | 0x1101);
  s->clipradius = info.clipDist;
  XSprite* xs = actXSprite(n);
  if (xs) {
    // Health is held in sixteenths of a point, so a start health of 40 is stored as 640.
    xs->health(actHealthField(info.startHealth << 4));
    if (gSysRes.Lookup(info.seqStartID, "SEQ")) seqStart(info.seqStartID, kObjSprite, s->extra, -1);
  }
  // Must follow placesprite and the type, or the dude would come back on the source's spot.
  RecordStart(n);
  aiPrepareDude(n);
  return n;
}

// The type has to lie in the thing range, since it indexes gThingInfo. A record is required too,
// because health and the settings below live in it.
int actCreateThing(int nSector, int32_t x, int32_t y, int32_t z, int thingType) {
  dassert(thingType >= kThingBase && thingType < kThingMax);
  int n = actCreateSprite(nSector, x, y, z, kStatThing, true);
  int nXThing = sprite[n].extra;
  dassert(nXThing > 0 && nXThing < kMaxXSprites);
  SpriteRec* s = &sprite[n];
  XSprite* xs = &xsprite[nXThing];
  const ThingProps& P = gThingInfo[thingType - kThingBase];
  s->type = int16_t(thingType);
  // Masked to a byte, the largest value is 255 points or 4080 sixteenths, which stays under the
  // 0xFFF ceiling that ThingDamage applies.
  xs->health(actHealthField((P.startHealth & 0xFF) << 4));
  s->clipradius = P.clipDist;
  // A thing with gravity starts out falling, so it drops even when made in mid-air.
  actSetFlags2(n, P.thingFlags | ((P.thingFlags & kPhysGravity) ? kPhysFalling : 0));
  s->flags = uint16_t(s->flags | P.spriteFlags);
  // Types without a picture take theirs from their sequence.
  if (P.picture >= 0) s->picnum = P.picture;
  s->shading = P.shade;
  s->lookup = P.palette;
  // A zero scale in the table leaves the sprite's own scale alone.
  if (P.scaleX) s->scalex = P.scaleX;
  if (P.scaleY) s->scaley = P.scaleY;
  Seen(n);
  // Sets up types 425 to 427. While locked is set, actApplyDamage returns 0 for them, so they
  // cannot be hurt; targetX holds a clock time 180 ahead.
  auto corpse = [&](int param1, int param4) {
    xs->param1(param1);
    xs->param2(0);
    xs->param3(0);
    xs->param4(param4);
    xs->locked(1);
    xs->targetX(gLogicClock + 180);
    xs->state(1);
    xs->singleUse(0);
    xs->noTouchTrigger(0);
  };
  switch (thingType) {
    case 418:
      evqScheduleCallback(n, kObjSprite, 0, kCallbackSidePuffs);
      sfxStartOnSprite(s, 450, 0, 0);
      break;
    case 419:
      sfxStartOnSprite(s, 450, 0, 0);
      evqScheduleCallback(n, kObjSprite, 0, kCallbackSidePuffs);
      break;
    case 420: evqScheduleCallback(n, kObjSprite, 0, kCallbackSidePuffs); break;
    case 425: corpse(19, 319); break;
    case 426: corpse(8, 319); break;
    case 427: corpse(8, 318); break;
    case 431:
    case 432:
      xs->param1(0);
      xs->param2(0);
      xs->param3(0);
      xs->param4(0);
      xs->state(1);
      // The one setting in which 431 and 432 differ.
      xs->singleUse(thingType == 432);
      xs->noTouchTrigger(0);
      break;
    default: break;
  }
  RecordStart(n);
  return n;
}

// A circle has 2048 angle units, so a + 512 is a quarter turn and sideOffset moves the start
// sideways. The start also lies four clip radii ahead, so that the thing does not begin inside its
// thrower.
int actThrowThing(int nThrower, int sideOffset, int heightOffset, int slope, int thingType, int speed) {
  dassert(thingType >= kThingBase && thingType < kThingMax);
  SpriteRec* S = &sprite[nThrower];
  int a = S->angle;
  int32_t q = S->clipradius;
  int32_t x = S->x + AlongX(sideOffset, a + 512) + AlongX(4 * q, a);
  int32_t y = S->y + AlongY(sideOffset, a + 512) + AlongY(4 * q, a);
  int32_t z = S->z + heightOffset;
  // A thrower without reach or offset starts the thing where it stands.
  if ((x != S->x || y != S->y) && TraceRay(S, z, x - S->x, y - S->y, 0, 0x10001, q) != kTraceNone) {
    // Something stands between thrower and start, so the start moves back eight clip radii from
    // the point that was hit.
    x = gTraceHit.hitx - AlongX(8 * q, a);
    y = gTraceHit.hity - AlongY(8 * q, a);
  }
  int n = actCreateThing(S->sectnum, x, y, z, thingType);
  actPropagateOwner(n, nThrower);
  sprite[n].angle = int16_t(a);
  // Half of the thrower's own velocity is added on each axis. Callers that want none of it must
  // zero the thrower's velocity first, as actPodBurst does.
  gVelocityX[n] = AlongX(speed, a) + gVelocityX[nThrower] / 2;
  gVelocityY[n] = AlongY(speed, a) + gVelocityY[nThrower] / 2;
  // slope has 14 fraction bits: at 0x4000 the vertical speed equals speed.
  gVelocityZ[n] = int32_t((int64_t(speed) * slope) >> 14) + gVelocityZ[nThrower] / 2;
  return n;
}

// Returns the missile, or -1 when it struck something between shooter and start and was dealt with
// on the spot.
int actLaunchMissile(int nSource, int32_t xOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                     int missileType) {
  dassert(missileType >= kMissileBase && missileType < kMissileMax);
  const MissileProps& M = gMissileInfo[missileType - kMissileBase];
  SpriteRec* S = &sprite[nSource];
  int a = S->angle;
  int32_t x = S->x + AlongX(xOffset, a + 512), y = S->y + AlongY(xOffset, a + 512), z = S->z + zOffset;
  // Both clip distances together, so that the start, four times this far ahead, clears the shooter
  // as well as the missile's own width.
  int32_t R = M.clipDist + S->clipradius;
  int32_t x1 = x + AlongX(4 * R, a), y1 = y + AlongY(4 * R, a);
  int k = kTraceNone;
  if (x1 != S->x || y1 != S->y) k = TraceRay(S, z, x1 - S->x, y1 - S->y, 0, 0x10001, R);
  // Only a sprite or wall in the way counts as a strike. Other hits just pull the start back, by
  // eight of the missile's clip distances.
  bool impact = k == kTraceSprite || k == kTraceWall;
  if (impact) {
    x = gTraceHit.hitx - AlongX(16, a);
    y = gTraceHit.hity - AlongY(16, a);
  } else if (k != kTraceNone) {
    x = gTraceHit.hitx - AlongX(8 * M.clipDist, a);
    y = gTraceHit.hity - AlongY(8 * M.clipDist, a);
  } else {
    x = x1;
    y = y1;
  }
  int n = actCreateSprite(S->sectnum, x, y, z, kStatMissile, true);
  int nXSprite = sprite[n].extra;
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  SpriteRec* m = &sprite[n];
  Seen(n);
  m->type = int16_t(missileType);
  m->shading = M.shade;
  m->lookup = 0;
  m->clipradius = M.clipDist;
  actSetFlags2(n, kPhysMove);
  m->scalex = M.scaleX;
  m->scaley = M.scaleY;
  m->picnum = M.picture;
  // The mask wraps the sum into one circle: 2000 plus an offset of 100 becomes 52.
  m->angle = int16_t((a + M.angleOffset) & 2047);
  // dx, dy and dz have 14 fraction bits, so 0x4000 on one axis means the full table velocity along
  // it.
  gVelocityX[n] = int32_t((int64_t(M.velocity) * dx) >> 14);
  gVelocityY[n] = int32_t((int64_t(M.velocity) * dy) >> 14);
  gVelocityZ[n] = int32_t((int64_t(M.velocity) * dz) >> 14);
  actPropagateOwner(n, nSource);
  m->flags = uint16_t(m->flags | 1);
  xsprite[nXSprite].target(-1);
  // Puts a limit on the flight of a missile that hits nothing.
  evqScheduleCallback(n, kObjSprite, 600, kCallbackRemove);
  LaunchStart(n, nSource);
  // Tested only now, so that actImpactMissile gets a missile with type, owner and velocity
  // complete.
  if (impact) {
    actImpactMissile(n, k);
    return -1;
  }
  return n;
}

// Returns -1 for a source outside the table or in no status list, and for a type without a look.
// The item lies on the floor below the source, not at its height.
int actDropItem(int nSource, int type) {
  if (nSource < 0 || nSource >= kMaxSprites || sprite[nSource].statnum >= kMaxStatus) return -1;
  PickupLook look;
  if (!itemLookOf(type, &look)) return -1;
  const SpriteRec& src = sprite[nSource];
  int16_t nSector = src.sectnum;
  findsector(src.x, src.y, &nSector);
  // A source outside every sector leaves findsector with a negative number, and the sector it is
  // listed in serves instead.
  if (nSector < 0) nSector = src.sectnum;
  int32_t floorz = floorzatpoint(nSector, src.x, src.y);
  int n = actCreateSprite(nSector, src.x, src.y, floorz, kStatItem, false);
  SpriteRec* s = &sprite[n];
  s->flags = uint16_t(s->flags & ~0x101);
  s->type = int16_t(type);
  if (look.picture >= 0) s->picnum = look.picture;
  s->shading = look.shade;
  s->scalex = look.xrepeat;
  s->scaley = look.yrepeat;
  // With gameType 1 these types get respawn mode 3, for which actRespawnDelay gives item types a
  // delay of 0: they stay where they are when taken.
  if (type >= 100 && type <= 106 && gGameSettings.gameType == 1) {
    if (s->extra == -1) AllocRecord(n);
    XSprite* xs = actXSprite(n);
    if (xs) {
      xs->respawnMode(3);
      gSpriteContact[s->extra].ceilingHit = gSpriteContact[s->extra].floorHit = 0;
    }
  } else if ((type == 147 || type == 148) && gGameSettings.gameType == 3) {
    evqScheduleCallback(n, kObjSprite, 1800, kCallbackFlagReturns);
  }
  if ((s->flags & 0x30) != 0x20) {
    int32_t top, bottom;
    trgSpriteTopBottom(s, &top, &bottom);
    // Lifts the item until its bottom edge rests on the floor: with z at 1000 and the bottom at
    // 1200, z becomes 800.
    if (bottom >= s->z) s->z -= bottom - s->z;
  }
  RecordStart(n);
  return n;
}

// Returns -1 for no respawn, 0 for staying in place, or else the wait. The sprite's own
// respawnMode is weighed against the game settings, and the order of the tests decides which wins.
int actRespawnDelay(int nSprite) {
  XSprite* x = actXSprite(nSprite);
  if (!x) return -1;
  const GameSettings& g = gGameSettings;
  int m = x->respawnMode();
  // A sprite already waiting (a monster is a corpse by then) comes back as
  // its start type.
  const SpriteRec& s = sprite[nSprite];
  int type = (s.flags2 & kRespawnAttr) ? s.gamefield2 : s.type;
  // Mode 2 always brings a monster back and mode 1 never does. Other modes leave it to the
  // monsters setting.
  if (actIsDudeType(type) && !actIsPlayerType(type)) {
    if (m == 2) return g.monsterRespawnTime;
    if (m == 1) return -1;
    return g.monsters == 2 ? g.monsterRespawnTime : -1;
  }
  if (type >= kItemWeaponBase && type < kItemWeaponMax) {
    // Mode 3 is tested first, so such a weapon stays even when the weapons setting is 0.
    if (m == 3 || g.weapons == 1) return 0;
    if (m == 1 || g.weapons == 0) return -1;
    return g.weaponRespawnTime;
  }
  if (type >= kItemAmmoBase && type < kItemAmmoMax) {
    // Ammo shares the weapons' setting and time, but mode 2 here overrides a weapons setting of 0.
    if (m == 2) return g.weaponRespawnTime;
    if (m == 1 || g.weapons == 0) return -1;
    return g.weaponRespawnTime;
  }
  if (type >= kItemBase && type < kItemMax) {
    if (m == 3 && g.gameType == 1) return 0;
    if (m == 2 || (m != 1 && g.items != 0)) {
      if (type == 113 || type == 117 || type == 124) return g.specialRespawnTime;
      if (type == 114) return g.specialRespawnTime * 2;
      return g.itemRespawnTime;
    }
  }
  return -1;
}

// True means the sprite stays or will return, and the caller must not free it. False leaves the
// sprite untouched.
bool actArrangeRespawn(int nSprite) {
  XSprite* x = actXSprite(nSprite);
  if (!x) return false;
  int d = actRespawnDelay(nSprite);
  if (d < 0) return false;
  SpriteRec* s = &sprite[nSprite];
  bool thing = s->type >= kThingBase && s->type < kThingMax;
  x->respawnPending(thing ? 3 : 1);
  if (s->type == 400) s->flags = uint16_t(s->flags | 0x8000);
  if (d == 0) return true;
  // 0xA000 of 0x10000 is five eighths: a delay of 1600 becomes a wait of 1000. Things wait the
  // full delay.
  int32_t wait = thing ? d : int32_t((int64_t(d) * 0xA000) >> 16);
  // From here owner holds the list the sprite came from and no longer names a sprite, so nothing
  // may overwrite it during the wait.
  s->owner = s->statnum;
  actQueueStatus(nSprite, kStatRespawn);
  s->flags2 |= kRespawnAttr;
  // actKillDude calls this while the type is still a dude's, so a body stays where it fell.
  // Everything else goes back to its start spot at once.
  if (!actIsDudeType(s->type)) {
    s->flags = uint16_t(s->flags & ~0x101);
    placesprite(nSprite, gSpriteBase[nSprite].x, gSpriteBase[nSprite].y, gSpriteBase[nSprite].z);
  }
  evqScheduleCallback(nSprite, kObjSprite, uint32_t(wait), kCallbackRespawnSprite);
  return true;
}
