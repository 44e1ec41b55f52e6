// The actor update of one tick: the passes over things, missiles,
// explosions, traps, dudes and followers in their fixed order, the thing
// physics, and the bounce, current, hazard and kick helpers.
#include <algorithm>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/ai.h"
#include "src/callback.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/gameutil.h"
#include "src/gib.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/warp.h"

// Each tick works through the sprite status lists, and each pass skips sprites marked
// kStatusPending. The per-sprite velocity arrays are the shared state: the conveyor, current, kick
// and bounce helpers change velocity only, and the move passes turn it into position. A mover
// first saves the old location, then applies conveyor and current, and then drops sprites that are
// at rest, so that outside forces can wake a still one. Hit codes pack a type and an index, and
// pass from the movers to the impact handlers. Randomness comes from gameRand, whose draws must
// come in the same order on every machine.
static constexpr char kSourceName[] = "src\\actor";

namespace actor {

// The first call for a sprite wins: later calls return early until its bit in gSpritePrevLocSet is
// cleared, so the saved place is the one before the first move. Sprite 13 uses byte 1, bit 5.
void BackupLoc(int nSprite) {
  uint8_t& mark = gSpritePrevLocSet[nSprite >> 3];
  uint8_t bit = uint8_t(1 << (nSprite & 7));
  if (mark & bit) return;
  const SpriteRec& s = sprite[nSprite];
  gSpritePrevLoc[nSprite] = {s.x, s.y, s.z, s.angle};
  mark = uint8_t(mark | bit);
}

// Index 0 counts as "no record", as do negative and too large ones, so callers must test for null.
// The assert checks that the record points back at the same sector.
XSector* SectorRecord(int nSector) {
  if (nSector < 0 || nSector >= kMaxSectors) return nullptr;
  int n = sector[nSector].extra;
  if (n <= 0 || n >= kMaxXSectors) return nullptr;
  dassert(xsector[n].reference() == nSector);
  return &xsector[n];
}

XWall* WallRecord(int nWall) {
  if (nWall < 0 || nWall >= kMaxWalls) return nullptr;
  int n = wall[nWall].extra;
  return n > 0 && n < kMaxXWalls ? &xwall[n] : nullptr;
}

bool PlayerInGame(int nPlayer) {
  // The guard ends the walk after kMaxPlayers steps, even if the links form a loop that never
  // reaches a negative end mark.
  int guard = 0;
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++)
    if (p == nPlayer) return true;
  return false;
}

void Conveyor(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  int nSector = s->sectnum;
  XSector* xs = SectorRecord(nSector);
  if (!xs || xs->scrollSpeed() == 0) return;
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  // Z grows downwards, so a smaller bottom means the sprite is above the floor and the belt cannot
  // carry it.
  if (bottom < floorzatpoint(nSector, s->x, s->y)) return;
  int64_t v = 0;
  if (xs->scrollAlways() || xs->state() || xs->motion()) {
    v = int64_t(xs->scrollSpeed()) << 9;
    // Motion is a 16.16 fraction: a scroll speed of 10 gives 5120, halved to 2560 at motion 32768.
    // A sector that is on but has motion 0 keeps the full speed, which this test protects from
    // being multiplied to zero.
    if (!xs->scrollAlways() && xs->motion() != 0) v = v * xs->motion() / 65536;
  }
  int angle = xs->scrollAngle();
  // With this flag the scroll angle is relative to the sector's first wall, plus a quarter turn
  // (512 of 2048), so the belt direction turns with the wall.
  if (sector[nSector].floorflags & 0x40) angle += WallHeading(sector[nSector].firstwall) + 512;
  gVelocityX[nSprite] += int32_t((v * Cos(angle)) >> 30);
  gVelocityY[nSprite] += int32_t((v * Sin(angle)) >> 30);
}

// A moving floor or ceiling keeps a motionless sprite awake, since it may have to be carried or
// hit. The sprite must be in a valid sector, because sectnum is used as an index unchecked.
bool AtRest(int nSprite) {
  const SpriteRec& s = sprite[nSprite];
  return !(s.flags2 & kPhysFalling) && !gVelocityX[nSprite] && !gVelocityY[nSprite] && !gVelocityZ[nSprite] &&
         !gSectorFloorVel[s.sectnum] && !gSectorCeilVel[s.sectnum];
}

}  // namespace actor

using namespace actor;

// ---- Helpers -------------------------------------------------------------------

int32_t actBounceOffWall(int32_t* vx, int32_t* vy, int nWall, int32_t elasticity) {
  int32_t nx, ny;
  WallUnitNormal(nWall, &nx, &ny);
  // d is the speed along the 16.16 wall normal; the part of the velocity along the wall is left
  // alone.
  int64_t d = (int64_t(*vx) * nx + int64_t(*vy) * ny) >> 16;
  // Taking away d times (1 + elasticity) stops the motion into the wall and adds the rebound. With
  // elasticity 32768 and d 1000, k is 1500, which leaves -500 along the normal.
  int64_t k = (d * (int64_t(elasticity) + 65536) + 32768) >> 16;
  *vx -= int32_t((nx * k) >> 16);
  *vy -= int32_t((ny * k) >> 16);
  // The speed lost in the bounce, 500 in the same example.
  return int32_t((d * (65536 - int64_t(elasticity)) + 32768) >> 16);
}

// The caller passes vz relative to the floor. The result is the speed lost in the bounce, which
// actMoveThing turns into fall damage.
int32_t actBounceOffFloor(int32_t* vx, int32_t* vy, int32_t* vz, int nSector, int32_t elasticity) {
  const SectorRec& sec = sector[nSector];
  if (!(sec.floorflags & 2) || sec.floorslope == 0) {
    // A flat floor needs only vz. With elasticity 16384 and vz 1000, 750 is lost and vz becomes
    // -250.
    int32_t t = int32_t((int64_t(*vz) * (65536 - int64_t(elasticity))) >> 16);
    *vz = -(*vz - t);
    return t;
  }
  int theta = WallHeading(sec.firstwall);
  int64_t s = int64_t(sec.floorslope) * 16;
  // The slope and the vertical part are both divided by the length L to make a 16.16 normal. Its z
  // part is negative, so it points up out of the floor.
  int64_t L = OctagonalDistance(-65536, int32_t(s));
  int64_t nz = -(int64_t(65536) * 65536) / L;
  int64_t n = s * 65536 / L;
  // These two cosines equal -sin and cos of the wall heading, so the normal leans at right angles
  // to the sector's first wall.
  int64_t nx = (n * Cos(theta + 512)) >> 30;
  int64_t ny = (n * Cos(theta)) >> 30;
  int64_t d = (int64_t(*vx) * nx + int64_t(*vy) * ny + int64_t(*vz) * nz) >> 16;
  int64_t k = (d * (int64_t(elasticity) + 65536)) >> 16;
  *vx -= int32_t((nx * k) >> 16);
  *vy -= int32_t((ny * k) >> 16);
  *vz -= int32_t((nz * k) >> 16);
  return int32_t((d * (65536 - int64_t(elasticity)) + 32768) >> 16);
}

// Moves the velocity a fraction factor/65536 of the way towards the flow. Without a running flow x
// and y stay as they are, but z is damped in either case. Returns the z speed taken away.
int32_t actApplySectorCurrent(int nSprite, int32_t factor) {
  int nSector = sprite[nSprite].sectnum;
  XSector* xs = SectorRecord(nSector);
  if (xs && xs->flowSpeed() != 0 && (xs->flowAlways() || xs->motion() != 0)) {
    int64_t e = int64_t(xs->flowSpeed()) << 12;
    if (!xs->flowAlways()) e = e * xs->motion() / 65536;
    int64_t cx = (e * Cos(xs->flowAngle())) >> 30;
    int64_t cy = (e * Sin(xs->flowAngle())) >> 30;
    // The pull is proportional to the difference, so a sprite nears the flow speed without passing
    // it. From rest in a flow of 65536, factor 5376 adds 5376 in one call.
    gVelocityY[nSprite] += int32_t(((cy - gVelocityY[nSprite]) * factor) >> 16);
    gVelocityX[nSprite] += int32_t(((cx - gVelocityX[nSprite]) * factor) >> 16);
  }
  int32_t dz = int32_t((int64_t(gVelocityZ[nSprite]) * factor) >> 16);
  gVelocityZ[nSprite] -= dz;
  return dz;
}

void actSectorHazard(int nSprite, int nSector) {
  XSector* xs = SectorRecord(nSector);
  if (xs && (sector[nSector].type == 618 || xs->damageType() != 0)) {
    // Sector type 618 stores the damage type as it is; other sectors store it plus one, so that 0
    // can mean no damage.
    int type = sector[nSector].type == 618 ? xs->damageType() : xs->damageType() - 1;
    type = std::clamp(type, 0, kDamageMax - 1);
    // A param of 0 counts as 1000, which is also the cap. 1000 gives 33 * 16 = 528 per call, while
    // anything below 30 rounds down to 0.
    int32_t a = xs->param() ? std::min<int32_t>(xs->param(), 1000) : 1000;
    actApplyDamage(nSprite, nSprite, type, (a * 4 / 120) * 16);
  }
  // The floor tile is judged on its own, so this burn applies even in a sector without a record
  // and can add to the damage above.
  int pic = sector[nSector].floorpicnum;
  if (pic >= 0 && pic < kMaxTiles && gSurfaceOfTile[pic] == 14) {
    actApplyDamage(nSprite, nSprite, kDamageBurn, 16);
    sfxStartOnSprite(&sprite[nSprite], 352, 5, 2);
  }
}

void actKick(int nKicker, int nKicked) {
  const SpriteRec& k = sprite[nKicker];
  // The kicked sprite leaves at twice the kicker's horizontal speed, and with at least 699050 even
  // if the kicker stands still.
  int64_t speed = std::max<int64_t>(2 * int64_t(OctagonalDistance(gVelocityX[nKicker], gVelocityY[nKicker])), 699050);
  // A draw of 0 turns the angle by -85 and a draw of 16384 by 0. The x and y parts use separate
  // draws, so strength varies a little along with direction.
  int a1 = k.angle + int((int64_t(gameRand()) * 85) >> 14) - 85;
  int a2 = k.angle + int((int64_t(gameRand()) * 85) >> 14) - 85;
  gVelocityX[nKicked] = int32_t((speed * Cos(a1)) >> 30);
  // Cosine a quarter turn back is the sine of a2.
  gVelocityY[nKicked] = int32_t((speed * Cos(a2 - 512)) >> 30);
  // -8192 / 16384 gives half the speed, upwards.
  gVelocityZ[nKicked] = int32_t((speed * -8192) >> 14);
  actSetFlags2(nKicked, 7);
}

// ---- Things ---------------------------------------------------------------------

namespace {

void ThingLandingSounds(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  // Reads the stored velocity, so actMoveThing must write the rebound back first. A landing that
  // ends at rest or with a weak rebound makes no sound and does no damage.
  int32_t vz = gVelocityZ[nSprite];
  if (vz <= 0x80000 && vz >= -0x80000) return;
  if (s->type == 415) sfxStartOnSprite(s, 374, 0, 0);
  if (s->type == 427) {
    sfxStartOnSprite(s, 607, 0, 0);
    actApplyDamage(-1, nSprite, kDamageFall, 80);
  }
}

// The falling head leaves a trail that tumbles with the clock.
void HeadTrail(int nSprite) {
  const SpriteRec& s = sprite[nSprite];
  // A velocity of fixed size is turned about three axes at different clock rates and added to the
  // head's own, so the trail needs no state between ticks.
  int32_t ex = 279620, ey = 0, ez = 0;
  RotateXY(&ex, &ey, (gLogicClock * 11) & 2047);
  RotateXY(&ex, &ez, (gLogicClock * 5) & 2047);
  RotateXY(&ey, &ez, (gLogicClock * 3) & 2047);
  int fx = EffectPool::Spawn(27, s.sectnum, s.x, s.y, s.z, 0);
  if (fx < 0) return;
  gVelocityX[fx] = gVelocityX[nSprite] + ex;
  gVelocityY[fx] = gVelocityY[nSprite] + ey;
  gVelocityZ[fx] = gVelocityZ[nSprite] + ez;
}

}  // namespace

// Moves sideways with clipping, then vertically, then passes warps, and last settles contact with
// floor and ceiling and applies friction. Returns the packed code of what was hit, or 0; a floor
// impact replaces an earlier wall or sprite hit.
int actMoveThing(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  int nXSprite = s->extra;
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  dassert(s->type >= kThingBase && s->type < kThingMax);
  const ThingProps& P = gThingInfo[s->type - kThingBase];
  SpriteContact& contact = gSpriteContact[nXSprite];
  int32_t& vx = gVelocityX[nSprite];
  int32_t& vy = gVelocityY[nSprite];
  int32_t& vz = gVelocityZ[nSprite];
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  int result = 0;
  int nSector = s->sectnum;
  if (vx || vy) {
    uint16_t saved = s->flags;
    // The thing's own blocking bits are off during the clip move so that it does not collide with
    // itself, and come back right after.
    s->flags = uint16_t(saved & ~0x101);
    int32_t x = s->x, y = s->y, z = s->z;
    result = MoveWithClip(&x, &y, &z, &nSector, vx >> 12, vy >> 12, s->clipradius * 4, (s->z - top) / 4,
                          (bottom - s->z) / 4, 0x10001);
    contact.moveHit = result;
    s->flags = saved;
    s->x = x;
    s->y = y;
    dassert(nSector >= 0);
    if (nSector != s->sectnum) dbMoveSpriteSector(nSprite, nSector);
    if ((result & kHitTypeMask) == kHitWall) {
      actBounceOffWall(&vx, &vy, result & kHitIndexMask, P.elasticity);
      if (s->type == 415) sfxStartOnSprite(s, 374, 0, 0);
      if (s->type == 427) {
        sfxStartOnSprite(s, 607, 0, 0);
        actApplyDamage(-1, nSprite, kDamageFall, 80);
      }
    }
  } else {
    LocateSectorXYZ(s->x, s->y, s->z, &nSector);
    dassert(nSector >= 0 && nSector < kMaxSectors);
    if (nSector != s->sectnum) dbMoveSpriteSector(nSprite, nSector);
  }

  s->z += vz >> 8;
  int32_t ceilz, ceilhit, floorz, floorhit;
  SpriteFloorCeiling(s, &ceilz, &ceilhit, &floorz, &floorhit, s->clipradius * 4, 0x10001);
  trgSpriteTopBottom(s, &top, &bottom);
  // Gravity works only while the bottom is above the floor, so a resting thing does not build up
  // speed.
  if ((s->flags2 & kPhysGravity) && bottom < floorz) {
    s->z += 455;
    vz += 58254;
    if (s->type == 427) HeadTrail(nSprite);
  }
  // A warp can change sector and height, so the floor and ceiling found before it no longer hold.
  if (warpPassSprite(nSprite))
    SpriteFloorCeiling(s, &ceilz, &ceilhit, &floorz, &floorhit, s->clipradius * 4, 0x10001);

  trgSpriteTopBottom(s, &top, &bottom);
  if (bottom < floorz) {
    contact.floorHit = 0;
    if (s->flags2 & kPhysGravity) s->flags2 |= kPhysFalling;
  } else {
    actSectorHazard(nSprite, s->sectnum);
    contact.floorHit = floorhit;
    s->z += floorz - bottom;
    int32_t floorVel = gSectorFloorVel[s->sectnum];
    // Speed is measured against the floor: a rising floor has a negative velocity and so strikes
    // even a thing that hangs still.
    int32_t v = vz - floorVel;
    if (v > 0) {
      s->flags2 |= kPhysFalling;
      int64_t g = actBounceOffFloor(&vx, &vy, &v, s->sectnum, P.elasticity);
      // Damage grows with the square of the lost speed: 1048576 gives 1024, less the type's
      // landing tolerance.
      int64_t damage = ((g * g) >> 30) - P.landingTolerance;
      if (damage > 0) actApplyDamage(nSprite, nSprite, kDamageFall, int(std::min<int64_t>(damage, INT32_MAX)));
      vz = v;
      // A rebound below 65536 on a still floor is cut to zero; otherwise tiny bounces would keep
      // the thing from coming to rest.
      if (floorVel == 0 && v < 0x10000 && v > -0x10000) {
        vz = 0;
        s->flags2 &= ~kPhysFalling;
      }
      ThingLandingSounds(nSprite);
      // The pod bursts as soon as it stops; while it still bounces a draw decides. No draw is made
      // when vz is 0.
      if (s->type == 428 && (vz == 0 || gameRand() < 0x5000)) actPodBurst(nSprite, nXSprite);
      result = kHitSector + s->sectnum;
    } else if (vz == 0) {
      s->flags2 &= ~kPhysFalling;
    }
  }

  if (ceilz < top) {
    contact.ceilingHit = 0;
  } else {
    contact.ceilingHit = ceilhit;
    s->z += std::max(ceilz - top, 0);
    if (vz < 0) {
      // Hitting the ceiling keeps three quarters of the sideways speed and turns a quarter of the
      // vertical speed downwards: vz -4000 becomes 1000.
      vx = int32_t((int64_t(vx) * 0xC000) >> 16);
      vy = int32_t((int64_t(vy) * 0xC000) >> 16);
      vz = int32_t((-int64_t(vz) * 0x4000) >> 16);
      ThingLandingSounds(nSprite);
    }
  }

  // bottom still holds the value from before the floor correction, so this matches the contact
  // branch above. Measuring it again here could change which things get friction.
  if (bottom >= floorz) {
    int32_t L = OctagonalDistance(vx, vy);
    int32_t f = std::min(L, 69905);
    if ((contact.floorHit & kHitTypeMask) == kHitSprite) {
      const SpriteRec& under = sprite[contact.floorHit & kHitIndexMask];
      if ((under.flags & 0x30) == 0) {
        // On top of another sprite the thing is pushed away from its centre, so that it slides off
        // instead of balancing there.
        vx += s->x - under.x;
        vy += s->y - under.y;
        result = contact.moveHit;
      }
    }
    if (L > 0) {
      // Friction takes up to 69905 of speed per tick. At 279620 a quarter goes; at 69905 or less k
      // is 65536 and the thing stops.
      int64_t k = (int64_t(f) << 16) / L;
      vx -= int32_t((vx * k) >> 16);
      vy -= int32_t((vy * k) >> 16);
    }
  }
  if (vx || vy) s->angle = int16_t(vectorangle(vx, vy));
  return result;
}

// ---- The passes ---------------------------------------------------------------------

namespace {

bool Pending(int nSprite) { return sprite[nSprite].flags2 & kStatusPending; }

bool Living(int nSprite) {
  XSprite* x = actXSprite(nSprite);
  return x && x->health() > 0;
}

// A leech picks its victim: not its owner, not a few kinds, not a friend.
bool LeechPassesOver(int nThing, int nDude) {
  int owner = actOwnerSprite(nThing);
  if (nDude == owner) return true;
  int type = sprite[nDude].type;
  if (type == 205 || type == 219 || type == 220) return true;
  bool player = actIsPlayerType(type);
  // In game type 3 players are compared by team, and only if the owner is a player too. In game
  // type 1 all players are passed over.
  if (gGameSettings.gameType == 3 && player && owner >= 0 && actIsPlayerType(sprite[owner].type) &&
      gPlayerTable[type - kDudePlayer1].team == gPlayerTable[sprite[owner].type - kDudePlayer1].team)
    return true;
  return gGameSettings.gameType == 1 && player;
}

void ThingTriggers() {
  for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n]) {
    if (Pending(n)) continue;
    XSprite* x = actXSprite(n);
    if (!x) continue;
    SpriteRec* s = &sprite[n];
    // For these types targetX holds the clock time at which the lock opens, not a position.
    if (s->type >= 425 && s->type <= 427 && x->locked() && gLogicClock >= x->targetX()) x->locked(0);
    if (x->burnTimer() > 0) {
      // The timer drops by 4 a tick, so a timer of 1200 burns for 300 ticks at 8 damage each.
      x->burnTimer(std::max(x->burnTimer() - 4, 0));
      actApplyDamage(actOwnerCodeSprite(x->burnSource()), n, kDamageBurn, 8);
    }
    if (!x->proximityTrigger()) continue;
    bool leech = s->type == 431;
    // The leech chooses afresh every tick; a victim from the last tick has no priority.
    if (leech) x->target(-1);
    for (int d = statusfirstsprite[kStatDude]; d >= 0; d = statusnextsprite[d]) {
      if (Pending(d) || !Living(d)) continue;
      bool choosing = leech && x->target() == -1;
      if (choosing && LeechPassesOver(n, d)) continue;
      // Reach is 512 while the leech is choosing. Once it has a target, and for other things, it
      // is 96.
      if (!SpriteNear(&sprite[d], s->x, s->y, s->z, s->sectnum, choosing ? 512 : 96)) continue;
      if (choosing) {
        bool take = gameRand() < 0x2000;
        // Each candidate may be passed by on a draw, except the last dude in the list, which is
        // taken if it is in reach.
        if (!take && statusnextsprite[d] >= 0) continue;
        if (sprite[d].flags & 1) x->target(d);
      }
      // An unowned thing takes its owner from the dude that came near, before the trigger runs.
      if (s->owner == -1) actPropagateOwner(n, d);
      trgPokeSprite(n, x, 35);
    }
  }
}

void ThingImpact(int n, int r) {
  SpriteRec* s = &sprite[n];
  XSprite* x = &xsprite[s->extra];
  // The general impact trigger fires before the type's own reaction, whatever was hit.
  if (x->impactTrigger()) trgPokeSprite(n, x, kCommandOff);
  bool hitSprite = (r & kHitTypeMask) == kHitSprite;
  int nHit = r & kHitIndexMask;
  switch (s->type) {
    case 421:
      seqStart(24, kObjSprite, s->extra, -1);
      if (hitSprite) actApplyDamage(actOwnerSprite(n), nHit, kDamageFall, 12);
      break;
    case 423:
    case 424:
      // These types stop falling on first contact and are lifted 1024 clear of the surface before
      // their sequence plays.
      s->flags2 &= ~kPhysGravity;
      s->z -= 1024;
      if (s->type == 423 && tileSurfaceOfHit(gSpriteContact[s->extra].floorHit) == 5) {
        seqStart(6, kObjSprite, s->extra, -1);
        sfxStartOnSprite(s, 356, -1, 0);
      } else {
        seqStart(s->type == 423 ? 7 : 8, kObjSprite, s->extra, -1);
        sfxStartOnSprite(s, 354, -1, 0);
      }
      break;
    case 429: actDetonate(n); break;
    case 430:
      // Sector hits blast the area and sprite hits hurt only that sprite; either way the pod lands
      // through a callback. A wall hit does neither.
      if ((r & kHitTypeMask) == kHitSector) {
        actRadiusDamage(actOwnerSprite(n), s->x, s->y, s->z, s->sectnum, 200, 1, 20, kDamageExplode, 6, 0);
        evqScheduleCallback(n, kObjSprite, 0, kCallbackPodLands);
      } else if (hitSprite) {
        actApplyDamage(actOwnerSprite(n), nHit, kDamageFall, 12);
        evqScheduleCallback(n, kObjSprite, 0, kCallbackPodLands);
      }
      break;
    default: break;
  }
}

void MoveThings() {
  for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n]) {
    if (Pending(n)) continue;
    SpriteRec* s = &sprite[n];
    int nXSprite = s->extra;
    dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
    dassert(s->type >= kThingBase && s->type < kThingMax);
    const ThingProps& P = gThingInfo[s->type - kThingBase];
    XSector* xs = SectorRecord(s->sectnum);
    // A running belt wakes resting things by restoring the physics flags that their type allows.
    if (xs && xs->scrollSpeed() && (xs->scrollAlways() || xs->state() || xs->motion())) {
      if (P.thingFlags & kPhysMove) s->flags2 |= kPhysMove;
      if (P.thingFlags & kPhysGravity) s->flags2 |= kPhysFalling;
    }
    if (!(s->flags2 & (kPhysMove | kPhysGravity))) continue;
    BackupLoc(n);
    Conveyor(n);
    actApplySectorCurrent(n, 128);
    // Resting things are set falling in groups of 256, each once in 16 ticks, so one whose support
    // has gone will notice. Sprite 600 is in group 2 and gets its turn at ticks 2, 18 and 34.
    if ((n >> 8) == (gLogicTicks & 15) && (s->flags2 & kPhysGravity)) s->flags2 |= kPhysFalling;
    if (AtRest(n)) continue;
    int r = actMoveThing(n);
    if (r) ThingImpact(n, r);
  }
}

void MoveMissiles() {
  for (int n = statusfirstsprite[kStatMissile]; n >= 0; n = statusnextsprite[n]) {
    if (Pending(n)) continue;
    BackupLoc(n);
    int r = actMoveMissile(n);
    // Unlike actMoveThing, where 0 means no hit, a missile's move reports no hit with a negative
    // result.
    if (r >= 0) actImpactMissile(n, r);
  }
}

// Burn from a blast: the first fire starts the burning callback.
void BlastBurn(int nSprite, XSprite* x, int32_t burnTime, int16_t burnSource, bool callback) {
  // Must come before the timer is raised, since a zero timer is the only sign that this is the
  // first fire.
  if (x->burnTimer() == 0 && callback) evqScheduleCallback(nSprite, kObjSprite, 0, kCallbackBurning);
  // Repeated blasts add up to this cap only. A burn time of 60 adds 240, so ten such blasts fill a
  // dude's timer. The latest blast takes over as the burn source.
  int32_t cap = sprite[nSprite].statnum == kStatDude ? 2400 : 1200;
  x->burnTimer(std::min<int32_t>(x->burnTimer() + 4 * burnTime, cap));
  x->burnSource(burnSource);
}

void Explosions() {
  static uint8_t sectorMap[kMaxSectors / 8];
  for (int n = statusfirstsprite[kStatExplode]; n >= 0; n = statusnextsprite[n]) {
    if (Pending(n)) continue;
    SpriteRec* s = &sprite[n];
    int owner = actOwnerSprite(n);
    int nType = s->type;
    dassert(nType >= 0 && nType < kExplodeMax);
    int nXSprite = s->extra;
    dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
    XSprite* x = &xsprite[nXSprite];
    const ExplosionProps& E = gExplodeInfo[nType];
    // Fills a bitmap of reached sectors and a list of walls that ends with a negative entry. Both
    // are shared buffers, refilled for each explosion.
    CollectBlastSectors(s->sectnum, s->x, s->y, E.radius, gBlastSectors, sectorMap, gBlastWalls);
    for (int i = 0; gBlastWalls[i] >= 0; i++) {
      int w = gBlastWalls[i];
      trgPokeWall(w, &xwall[wall[w].extra], 51);
    }
    // The bitmap rules out distant sectors before the costlier distance test. Once param1 has run
    // down to 0 the blast reaches nobody, though the sprite may live on.
    auto inBlast = [&](int nTarget) {
      int ts = sprite[nTarget].sectnum;
      return ts >= 0 && ts < kMaxSectors && (sectorMap[ts >> 3] & (1 << (ts & 7))) && x->param1() &&
             SpriteNear(&sprite[nTarget], s->x, s->y, s->z, s->sectnum, E.radius);
    };
    for (int d = statusfirstsprite[kStatDude]; d >= 0; d = statusnextsprite[d]) {
      if (!inBlast(d)) continue;
      // Here target is a flag, not a sprite: the first dude in reach takes the direct damage and
      // it is not dealt again. Concussion and burn repeat each tick.
      if (E.directDamage && x->target() == 0) {
        x->target(1);
        int32_t amount = E.directDamage + int32_t((int64_t(gameRand()) * E.directDamageRandom) >> 15);
        actApplyDamage(owner, d, kDamageExplode, amount * 16);
      }
      if (E.concussion) ConcussSprite(owner, d, s->x, s->y, s->z, E.concussion);
      if (E.burnTime) {
        dassert(sprite[d].extra > 0 && sprite[d].extra < kMaxXSprites);
        BlastBurn(d, &xsprite[sprite[d].extra], E.burnTime, s->owner, true);
      }
    }
    for (int t = statusfirstsprite[kStatThing]; t >= 0; t = statusnextsprite[t]) {
      if (!inBlast(t)) continue;
      dassert(sprite[t].extra > 0 && sprite[t].extra < kMaxXSprites);
      XSprite* tx = &xsprite[sprite[t].extra];
      if (tx->locked()) continue;
      if (E.concussion) ConcussSprite(owner, t, s->x, s->y, s->z, E.concussion);
      if (E.burnTime) BlastBurn(t, tx, E.burnTime, s->owner, sprite[t].type == 400);
    }
    int guard = 0;
    for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++) {
      int ps = gPlayerTable[p].spriteIndex;
      if (ps < 0 || ps >= kMaxSprites) continue;
      const SpriteRec& pl = sprite[ps];
      // Z is shifted by four more bits than x and y because its units are 16 times finer.
      int64_t dx = (int64_t(s->x) - pl.x) >> 4, dy = (int64_t(s->y) - pl.y) >> 4, dz = (int64_t(s->z) - pl.z) >> 8;
      // Shake falls with the square of the distance. The added 0x40000 prevents a division by
      // zero: right at the blast, param2 100 adds 25.
      int64_t d = dx * dx + dy * dy + dz * dz + 0x40000;
      gPlayerTable[p].shake += int32_t((int64_t(x->param2()) << 16) / d);
    }
    x->param1(std::max(x->param1() - 4, 0));
    x->param2(std::max(x->param2() - 4, 0));
    x->param3(std::max(x->param3() - 4, 0));
    // The sprite goes only when all three counters are spent and its sequence has ended, so
    // neither the effects nor the animation is cut short.
    if (x->param1() == 0 && x->param2() == 0 && x->param3() == 0 && seqFrameOf(kObjSprite, nXSprite) < 0)
      actQueueStatus(n, kStatFree);
  }
}

int32_t FlameJitter() { return int32_t((int64_t(gameRand()) * 0x8888) >> 14) - 0x8888; }

void Traps() {
  for (int n = statusfirstsprite[kStatTrap]; n >= 0; n = statusnextsprite[n]) {
    if (Pending(n)) continue;
    SpriteRec* s = &sprite[n];
    int nXSprite = s->extra;
    dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
    XSprite* x = &xsprite[nXSprite];
    // A negative frame means no sequence is running, so the trap fires only once its start
    // animation is over.
    if (s->type == 452 && x->state() && seqFrameOf(kObjSprite, nXSprite) < 0) {
      int a = s->angle;
      int64_t v = (int64_t(x->param1()) << 23) / 120;
      int32_t vx = int32_t((v * Cos(a)) >> 30), vy = int32_t((v * Sin(a)) >> 30);
      for (int i = 0; i < 2; i++) {
        // The second flame starts half a tick's travel ahead, which closes the gap between the
        // puffs of successive ticks.
        int32_t px = s->x + (i ? (vx / 2) >> 12 : 0), py = s->y + (i ? (vy / 2) >> 12 : 0);
        int fx = EffectPool::Spawn(32, s->sectnum, px, py, s->z, 0);
        if (fx < 0) continue;
        gVelocityX[fx] = vx + FlameJitter();
        gVelocityY[fx] = vy + FlameJitter();
        gVelocityZ[fx] = FlameJitter();
      }
      // The range lives in the shared vector table, so it must be set for this trap right before
      // the trace. A param1 of 10 gives 5120.
      gVectorInfo[kVectorFlame].range = int32_t(x->param1()) << 9;
      actTraceVector(n, 0, 0, Cos(a) >> 16, Sin(a) >> 16, FlameJitter(), kVectorFlame);
    }
    if (s->type == 454) x->param2(std::max(x->param2() - 4, 0));
  }
}

void PlayerContact(int n, XSprite* x) {
  SpriteRec* s = &sprite[n];
  PlayerRecord* p = &gPlayerTable[s->type - kDudePlayer1];
  // Cleared on every machine, so every machine draws the same numbers.
  if (x->health() == 0) p->chokeHand = 0;
  if (p->chokeHand && gameRand() < 0x4000) actApplyDamage(n, n, kDamageDrown, 12);
  if (p->headUnderwater) {
    // A full supply of 1200 lasts 300 ticks at 4 a tick. Below 1080 a suit with charge left is
    // switched on by itself, and the next tick refills the air.
    if (playerPackIsOn(p, kPackDivingSuit) || p->invulnerable)
      p->airTime = 1200;
    else
      p->airTime = std::max(p->airTime - 4, 0);
    if (p->airTime < 1080 && playerPackPercent(p, kPackDivingSuit) > 0 && !playerPackIsOn(p, kPackDivingSuit))
      playerUsePackItem(p, kPackDivingSuit);
    if (p->airTime == 0) {
      // The longer a player is without air, the likelier each tick's damage becomes; any air at
      // all resets this.
      p->drownEffect += 4;
      if (gameRand() < p->drownEffect / 2) actApplyDamage(n, n, kDamageDrown, 48);
    } else {
      p->drownEffect = 0;
    }
    if (gVelocityX[n] || gVelocityY[n]) sfxStartOnSprite(s, 709, 100, 2);
    p->landingTime = std::max(p->landingTime - 4, 0);
  } else if (gGameSettings.gameType == 0 && x->health() > 0 && p->idleTime >= 1200) {
    if (gameRand() < 256) {
      sfxStartOnSprite(s, 3100 + int((int64_t(gameRand()) * 11) >> 15), 0, 2);
      // Restarts the idle count so that the next remark has to wait again.
      p->idleTime = -1;
    }
  }
}

void DudeContacts() {
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    if (Pending(n)) continue;
    XSprite* x = actXSprite(n);
    if (!x) continue;
    SpriteRec* s = &sprite[n];
    if (x->burnTimer() > 0) {
      // Types 239 to 242 do not burn down here: their timer stays, and so does the damage each
      // tick.
      if (s->type < 239 || s->type > 242) x->burnTimer(std::max(x->burnTimer() - 4, 0));
      actApplyDamage(actOwnerCodeSprite(x->burnSource()), n, kDamageBurn, 8);
    }
    // Type 227 at zero health turns into a living 228 once its sequence has ended. It gets new
    // health first, then its old target again if that index is valid, and is then alerted.
    if (s->type == 227 && x->health() == 0 && seqFrameOf(kObjSprite, s->extra) < 0) {
      x->health(actHealthField(gDudeInfo[228 - kDudeBase].startHealth << 4));
      s->type = 228;
      if (x->target() >= 0 && x->target() < kMaxSprites) aiSetTargetSprite(x, x->target());
      aiAlertDude(n, s->extra);
    }
    if (x->proximityTrigger() && !x->noTouchTrigger()) {
      int guard = 0;
      for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++) {
        int ps = gPlayerTable[p].spriteIndex;
        // Only living players in the game can set off a dude's proximity trigger, while in
        // ThingTriggers any living dude can set off a thing's.
        if (ps < 0 || ps >= kMaxSprites || sprite[ps].statnum >= kMaxStatus || Pending(ps) || !Living(ps)) continue;
        if (SpriteNear(&sprite[ps], s->x, s->y, s->z, s->sectnum, 128)) trgPokeSprite(n, x, 35);
      }
    }
    if (actIsPlayerType(s->type)) PlayerContact(n, x);
    actDudeTouch(n, s->extra);
  }
}

void MoveDudes() {
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    if (Pending(n)) continue;
    SpriteRec* s = &sprite[n];
    dassert(s->extra > 0 && s->extra < kMaxXSprites);
    BackupLoc(n);
    Conveyor(n);
    XSector* xs = SectorRecord(s->sectnum);
    // Under water about 8 percent of the difference to the flow, and of the vertical speed, goes
    // each tick; elsewhere about 0.2 percent.
    actApplySectorCurrent(n, xs && xs->underwater() ? 5376 : 128);
    if (AtRest(n)) continue;
    actMoveDude(n);
  }
}

void Followers() {
  for (int n = statusfirstsprite[kStatFollower]; n >= 0; n = statusnextsprite[n]) {
    if (Pending(n)) continue;
    SpriteRec* s = &sprite[n];
    dassert(s->extra > 0 && s->extra < kMaxXSprites);
    XSprite* x = &xsprite[s->extra];
    BackupLoc(n);
    int t = x->target();
    // A follower whose target is gone, or that never had one, falls apart.
    if (t < 0 || t >= kMaxSprites || sprite[t].statnum >= kMaxStatus || !Living(t)) {
      ScatterGibs(s, 17, nullptr, nullptr);
      actQueueStatus(n, kStatFree);
      continue;
    }
    const SpriteRec& ts = sprite[t];
    // goalAngle is relative to the target's facing, so the follower swings round as the target
    // turns.
    int a = ts.angle + x->goalAngle();
    int64_t w = 2 * ts.clipradius;
    // Placed at twice the target's clip radius, with 1 << 29 rounding to the nearest unit: radius
    // 32 at angle 0 gives x + 64.
    placesprite(n, ts.x + int32_t((Cos(a) * w + (1 << 29)) >> 30), ts.y + int32_t((Sin(a) * w + (1 << 29)) >> 30),
                ts.z + x->targetZ());
    gVelocityX[n] = gVelocityX[t];
    gVelocityY[n] = gVelocityY[t];
    gVelocityZ[n] = gVelocityZ[t];
  }
}

}  // namespace

// Followers must come after MoveDudes, or they would trail their targets by a tick. The AI runs
// after all movement, so a velocity it changes shows in position only on the next call.
void actUpdateAllSprites() {
  ThingTriggers();
  MoveThings();
  MoveMissiles();
  Explosions();
  Traps();
  DudeContacts();
  MoveDudes();
  Followers();
  aiRunDudes();
  EffectPool::UpdateAll();
}
