// The moves of missiles and dudes in one tick, and what a dude touches.
#include <algorithm>
#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/ai.h"
#include "src/callback.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/player.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/warp.h"

// Carries each missile and dude through one tick of movement and then applies what a dude's
// contacts do to it. Velocities come from the gVelocity arrays; the collision queries leave hit
// codes in gSpriteContact and, for missiles, in gTraceHit. A dude goes through a horizontal move,
// hit reactions, sector triggers, vertical motion with gravity, portal passage, floor and ceiling
// contact, and last friction, and later steps rely on heights and sectors refreshed by earlier
// ones. The touch pass reads the contacts the move stored, so it has to run after it. Heights grow
// downward, so a negative vertical velocity rises.
static constexpr char kSourceName[] = "src\\actor";

using namespace actor;

namespace {

// Added to vertical velocity per tick. Buoyancy outweighs it: a fully submerged body gets 58254 -
// 80099 = -21845, an upward pull.
constexpr int32_t kGravity = 58254;
constexpr int32_t kBuoyancy = 80099;
constexpr int32_t kCrushDamage = 16000;

int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

bool IsFaceSprite(int nSprite) { return (sprite[nSprite].flags & 0x30) == 0; }

// Keeps a missile from striking its launcher: the dude's blocking bits are
// off for the move.
class OwnerUnblocked {
 public:
  // Leaves owner_ at -1 when there is no owner or the owner is not a dude, and the destructor then
  // restores nothing. Otherwise the whole flags word is saved and put back on every return path of
  // the move.
  explicit OwnerUnblocked(int nMissile) {
    if (sprite[nMissile].owner == -1) return;
    int o = actOwnerSprite(nMissile);
    if (o < 0 || o >= kMaxSprites || !actIsDudeType(sprite[o].type)) return;
    owner_ = o;
    saved_ = sprite[o].flags;
    sprite[o].flags = uint16_t(saved_ & ~0x101);
  }
  ~OwnerUnblocked() {
    if (owner_ >= 0) sprite[owner_].flags = saved_;
  }

 private:
  int owner_ = -1;
  uint16_t saved_ = 0;
};

// Replaces the horizontal velocity with the table speed of the missile's type, turned toward the
// target, so earlier sideways motion is lost. Only a live dude is followed, and a missile with no
// velocity at all is left standing.
void Home(int nSprite, XSprite* x) {
  int t = x->target();
  int32_t& vx = gVelocityX[nSprite];
  int32_t& vy = gVelocityY[nSprite];
  int32_t& vz = gVelocityZ[nSprite];
  if (t == -1 || (!vx && !vy && !vz)) return;
  if (t < 0 || t >= kMaxSprites || sprite[t].statnum != kStatDude) return;
  XSprite* tx = actXSprite(t);
  if (!tx || tx->health() == 0) return;
  const SpriteRec& s = sprite[nSprite];
  const SpriteRec& ts = sprite[t];
  // The speed starts as a vector along the x axis and is rotated about the origin to the bearing
  // of the target.
  int32_t hx = gMissileInfo[s.type - kMissileBase].velocity, hy = 0;
  RotateXYAround(&hx, &hy, vectorangle(ts.x - s.x, ts.y - s.y), 0, 0);
  vx = hx;
  vy = hy;
  // Steers toward the target's height, up or down.
  vz += (ts.z - s.z) / 10;
}

}  // namespace

// Returns -1 when nothing was struck, otherwise the kTrace code of the last contact found. A floor
// overrides a wall or sprite, and a ceiling overrides a floor. The caller finds the struck object
// and the final position in gTraceHit.
int actMoveMissile(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  int nXSprite = s->extra;
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  dassert(s->type >= kMissileBase && s->type < kMissileMax);
  XSprite* x = &xsprite[nXSprite];
  OwnerUnblocked unblock(nSprite);
  gTraceHit.hitsect = gTraceHit.hitwall = gTraceHit.hitsprite = -1;
  if (s->type == 304) actApplySectorCurrent(nSprite, 4096);
  Home(nSprite, x);
  // Read after Home, so its steering counts in this same tick. The shifts differ because heights
  // are 16 times finer than x and y: a velocity of 0x100000 moves 256 units sideways or 4096 in
  // height.
  int32_t vx = gVelocityX[nSprite], vy = gVelocityY[nSprite], vz = gVelocityZ[nSprite];
  int32_t dx = vx >> 12, dy = vy >> 12, dz = vz >> 8;
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);

  int result = -1;
  int32_t nx = s->x, ny = s->y, nz = s->z;
  int nSector = s->sectnum;
  // A second try happens only when the first one struck a masked wall whose trigger opened it.
  // Each try restarts from the sprite's untouched position.
  for (int tries = 0; tries < 2; tries++) {
    nx = s->x, ny = s->y, nz = s->z;
    nSector = s->sectnum;
    // A global shared with the other moves, so it is set back to 3 right after this call, ahead of
    // every exit from the loop.
    slidepasses = 1;
    int32_t hit = MoveWithClip(&nx, &ny, &nz, &nSector, dx, dy, s->clipradius * 4, (s->z - top) / 4,
                               (bottom - s->z) / 4, 0x10001);
    slidepasses = 3;
    // MoveWithClip keeps the old sector when the move would leave every
    // sector, so this never happens.
    if (nSector == -1) return -1;
    result = -1;
    if ((hit & kHitTypeMask) == kHitSprite) {
      gTraceHit.hitsprite = int16_t(hit & kHitIndexMask);
      result = kTraceSprite;
    } else if ((hit & kHitTypeMask) == kHitWall) {
      int w = hit & kHitIndexMask;
      gTraceHit.hitwall = int16_t(w);
      result = kTraceWall;
      // A wall with a sector behind it counts as masked only if the missile is inside the opening.
      // With the far ceiling at -8000 and floor at 0, a hit at -3000 is masked, while one at 2000
      // strikes the solid step below.
      int k = wall[w].othersector;
      if (k >= 0 && k < kMaxSectors) {
        int32_t cz, fz;
        ceilfloorzatpoint(k, nx, ny, &cz, &fz);
        if (nz > cz && nz < fz) result = kTraceMasked;
      }
      XWall* xw = WallRecord(w);
      if (result == kTraceMasked && xw && xw->impactTrigger()) {
        trgPokeWall(w, xw, 51);
        // The poke may have cleared bit 0x40, which means the wall no longer stops the missile.
        // The move is then repeated as if nothing was hit, but just once, so the loop must end.
        if (!(wall[w].flags & 0x40) && tries == 0) {
          result = -1;
          continue;
        }
      }
    }
    break;
  }

  // Backs the missile 16 units off the wall, since Cos and Sin are scaled by 2^30 and shifted by
  // 26. The sector is looked up again there, and the old one stays if none is found.
  if (result == kTraceWall || result == kTraceMasked) {
    int d = vectorangle(vx, vy);
    nx -= Cos(d) >> 26;
    ny -= Sin(d) >> 26;
    int32_t L = OctagonalDistance(vx, vy);
    // Takes back the height covered over those 16 units. With L at 0x100000 and vz at 0x10000 the
    // move is 256 units long and 256 high, and the correction is 16. L is zero for a purely
    // vertical flight, hence the test.
    if (L > 0) dz -= int32_t(int64_t(vz) * 256 / L);
    int16_t found = int16_t(nSector);
    findsector(nx, ny, &found);
    if (found >= 0) nSector = found;
  }

  int32_t ceilz, ceilhit, floorz, floorhit;
  PointFloorCeiling(nx, ny, nz, nSector, &ceilz, &ceilhit, &floorz, &floorhit, s->clipradius * 4, 0x10001);
  int32_t movedTop = top + dz, movedBottom = bottom + dz;
  SpriteContact& contact = gSpriteContact[nXSprite];
  // Shortens the drop so that the bottom ends exactly on the floor: a bottom of 1200 over a floor
  // at 1000 takes 200 off dz.
  if (movedBottom >= floorz) {
    contact.floorHit = floorhit;
    dz += floorz - movedBottom;
    result = kTraceFloor;
  }
  if (ceilz >= movedTop) {
    contact.ceilingHit = ceilhit;
    dz += std::max(0, ceilz - movedTop);
    result = kTraceCeiling;
  }

  s->x = nx;
  s->y = ny;
  s->z = nz + dz;
  int16_t found = int16_t(nSector);
  findsector(s->x, s->y, &found);
  if (found >= 0 && found != s->sectnum) dbMoveSpriteSector(nSprite, found);
  // Passing a portal can change position and sector, so the hit location is recorded only
  // afterwards.
  warpPassSprite(nSprite);
  gTraceHit.hitsect = s->sectnum;
  gTraceHit.hitx = s->x;
  gTraceHit.hity = s->y;
  gTraceHit.hitz = s->z;
  return result;
}

// ---- Dudes --------------------------------------------------------------------

namespace {

// What the dude's horizontal move ran into.
void MoveHitReactions(int nSprite, const DudeInfo& info, bool player) {
  int32_t hit = gSpriteContact[sprite[nSprite].extra].moveHit;
  int k = hit & kHitIndexMask;
  bool pusher = info.usesTriggers && !player;
  switch (hit & kHitTypeMask) {
    case kHitWall: {
      XWall* xw = WallRecord(k);
      if (pusher && xw && xw->pushTrigger() && !xw->key() && !xw->locked() && !xw->state() && !xw->motion())
        trgPokeWall(k, xw, 50);
      int ns = wall[k].othersector;
      XSector* xs = SectorRecord(ns);
      if (pusher && xs && xs->wallPushTrigger() && !xs->key() && !xs->playerOnly() && !xs->state() &&
          !xs->motion())
        trgPokeSector(ns, xs, 40);
      actBounceOffWall(&gVelocityX[nSprite], &gVelocityY[nSprite], k, 0);
      break;
    }
    case kHitSprite: {
      if (k >= kMaxSprites) break;
      SpriteRec* o = &sprite[k];
      // The dude ran into the missile, so the impact is played from the missile's side with the
      // dude as its victim. The launcher is spared. gTraceHit is borrowed for this and restored
      // for whoever was using it.
      if (o->statnum == kStatMissile && !(o->flags2 & kStatusPending) && actOwnerSprite(k) != nSprite) {
        TraceHit saved = gTraceHit;
        gTraceHit.hitsprite = int16_t(nSprite);
        actImpactMissile(k, kTraceSprite);
        gTraceHit = saved;
      }
      XSprite* ox = actXSprite(k);
      if (!ox) break;
      if (ox->touchTrigger() && !ox->state() && !ox->noTouchTrigger()) trgPokeSprite(k, ox, 33);
      if (pusher && ox->pushTrigger() && !ox->key() && !ox->playerOnly() && !ox->state() && !ox->motion())
        trgPokeSprite(k, ox, 30);
      break;
    }
    default: break;
  }
}

// The exit trigger fires while the sprite still belongs to the old sector, the enter trigger once
// it belongs to the new one. Sectors marked playerOnly ignore other dudes in both cases.
void ChangeSector(int nSprite, int nSector, bool player) {
  dassert(nSector >= 0 && nSector < kMaxSectors);
  int old = sprite[nSprite].sectnum;
  XSector* xo = SectorRecord(old);
  if (xo && xo->exitTrigger() && (player || !xo->playerOnly())) trgPokeSector(old, xo, 43);
  dbMoveSpriteSector(nSprite, nSector);
  XSector* xn = SectorRecord(nSector);
  if (xn && xn->enterTrigger() && (player || !xn->playerOnly())) {
    // Stored before the poke so that the trigger can already read who entered; -1 stands for a
    // dude that is not a player.
    if (sector[nSector].type == 604) xn->param(player ? nSprite : -1);
    trgPokeSector(nSector, xn, 42);
  }
}

// g per tick of a dude in a linked liquid sector; below is the height of the
// surface the dude passes (the ceiling of the water, the floor above it).
int32_t Buoyancy(int32_t top, int32_t bottom, int32_t surface) {
  // A picture without height would divide by zero.
  if (bottom == top) return surface >= bottom ? kGravity : kGravity - kBuoyancy;
  // The upward share grows with the part of the body below the surface. For top 0, bottom 8000 and
  // surface 4000 it is 58254 - 40049 = 18205. The product needs 64 bits, because it passes the
  // 32-bit range at a depth of about 26800.
  return kGravity + int32_t(int64_t(bottom - surface) * -kBuoyancy / (bottom - top));
}

void EnterWater(int nSprite, XSprite* x) {
  x->burnTimer(0);
  evqScheduleCallback(nSprite, kObjSprite, 0, kCallbackFallingSmoke);
  sfxStartOnSprite(&sprite[nSprite], 720, -1, 0);
}

void KillInPassage(int nSprite) { actKillDude(nSprite, nSprite, kDamageFall, kCrushDamage); }

// Adapts a sprite that warpPassSprite has already moved, with t being the value that call
// returned. Codes 9 and 13 enter liquid, 10 and 14 leave it. Players change stance, while other
// dudes change AI state by type, and some types die in the passage.
void PassPortal(int nSprite, XSprite* x, int t, PlayerRecord* p) {
  SpriteRec* s = &sprite[nSprite];
  switch (t) {
    case 9:
    case 13:
      x->immersion(t == 9 ? 1 : 2);
      if (p) {
        p->stance = 1;
        x->burnTimer(0);
        // Keeps the entry speed in whole units per tick; a velocity of 1398101 gives 341.
        p->landingTime = Abs32(gVelocityZ[nSprite]) >> 12;
        evqScheduleCallback(nSprite, kObjSprite, 0, kCallbackPlayerSmoke);
        sfxStartOnSprite(s, 720, -1, 0);
        break;
      }
      switch (s->type) {
        case 201:
        case 202: aiEnterState(s, x, &cultSwimGoto), EnterWater(nSprite, x); break;
        case 203: aiEnterState(s, x, &zombieGoto), EnterWater(nSprite, x); break;
        case 204: aiEnterState(s, x, &fatZombieGoto), EnterWater(nSprite, x); break;
        case 217:
          aiEnterState(s, x, &gillSwimGoto);
          // This type swims without gravity. The matching exit case sets both flags again, so the
          // two must stay in step.
          s->flags2 &= ~(kPhysGravity | kPhysFalling);
          EnterWater(nSprite, x);
          break;
        case 240:
          // The type changes before the AI state is entered, since that state belongs to the new
          // type. The draw yields 201 rarely, and more often through 9 than through 13.
          s->type = gameRand() < (t == 9 ? 1280 : 512) ? 201 : 202;
          aiEnterState(s, x, &cultSwimGoto);
          EnterWater(nSprite, x);
          break;
        case 206: case 211: case 213: case 214: case 215: case 219: case 220: case 239:
          KillInPassage(nSprite);
          break;
        default: break;
      }
      break;
    case 10:
    case 14:
      x->immersion(0);
      if (p) {
        p->stance = 0;
        p->landingTime = 0;
        // Leaps out of the liquid only on a fresh press. Setting jumpHeld keeps the same press
        // from counting again.
        if (!p->jumpHeld && (p->input.buttons & kButtonJump)) {
          gVelocityZ[nSprite] = -436906;
          p->jumpHeld = 1;
        }
        sfxStartOnSprite(s, 721, -1, 0);
        break;
      }
      switch (s->type) {
        case 201:
        case 202: aiEnterState(s, x, &cultGoto); break;
        case 217:
          aiEnterState(s, x, &gillGoto);
          s->flags2 |= kPhysGravity | kPhysFalling;
          break;
        case 218: KillInPassage(nSprite); break;
        default: break;
      }
      break;
    case 11:
    case 12:
      // Marks the picture of the surface just passed in a bitmap of eight tiles per byte: picture
      // 13 sets bit 5 of byte 1. The sector is the one arrived in.
      if (p && p - gPlayerTable == gViewedPlayer) {
        int pic = t == 11 ? sector[s->sectnum].ceilpicnum : sector[s->sectnum].floorpicnum;
        if (pic >= 0 && pic < kMaxTiles) drawntiles[pic >> 3] = uint8_t(drawntiles[pic >> 3] | (1 << (pic & 7)));
      }
      break;
    default: break;
  }
}

// Spreads a draw evenly around zero: 0 gives -436906 and 16384 gives 0. The product does not fit
// 32 bits.
int32_t SplashVelocity() { return int32_t((int64_t(gameRand()) * 0x6AAAA) >> 14) - 0x6AAAA; }

// Spawns effects at floor height according to the surface landed on. Surface 14 adds up to seven
// droplets, thrown sideways at random and upward; a failed spawn returns a negative index and must
// not be used for the velocity arrays.
void Landed(int nSprite, int32_t floorz, int32_t floorhit) {
  const SpriteRec& s = sprite[nSprite];
  switch (tileSurfaceOfHit(floorhit)) {
    case 5: EffectPool::Spawn(9, s.sectnum, s.x, s.y, floorz, 0); break;
    case 14: {
      int fx = EffectPool::Spawn(10, s.sectnum, s.x, s.y, floorz, 0);
      if (fx < 0) break;
      for (int i = 0; i < 7; i++) {
        const SpriteRec& f = sprite[fx];
        int e = EffectPool::Spawn(14, f.sectnum, f.x, f.y, f.z, 0);
        if (e < 0) continue;
        gVelocityX[e] = SplashVelocity();
        gVelocityY[e] = SplashVelocity();
        gVelocityZ[e] = -int32_t((int64_t(gameRand()) * 873813) >> 15);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

// True when the sector has depth or is joined to another by a liquid portal in its floor or
// ceiling. This decides whether gravity is constant or varies with how far the body is submerged.
bool actSectorWaterLinked(int nSector) {
  const XSector* xs = actXSector(nSector);
  int floorMarker = gFloorPortal[nSector], ceilingMarker = gCeilingPortal[nSector];
  return (xs && xs->depth()) ||
         (floorMarker >= 0 && (sprite[floorMarker].type == 9 || sprite[floorMarker].type == 13)) ||
         (ceilingMarker >= 0 && (sprite[ceilingMarker].type == 10 || sprite[ceilingMarker].type == 14));
}

int32_t actGravityAt(int nSector, int32_t x, int32_t y, bool underwater, bool linked, int32_t top, int32_t bottom,
                     int32_t floorz) {
  // Without a liquid link, gravity is all or nothing: none underwater or on the floor, full in the
  // air.
  if (!linked) return (underwater || bottom >= floorz) ? 0 : kGravity;
  if (underwater) {
    int32_t cz = ceilzatpoint(nSector, x, y);
    // Here the ceiling is the water surface. Once the head is at or below it the body hangs
    // without any pull; while part of it sticks out, buoyancy is worked out.
    return cz <= top ? 0 : Buoyancy(top, bottom, cz);
  }
  int32_t fz = floorzatpoint(nSector, x, y);
  // Seen from above, the floor is the surface, and the full pull lasts until the feet go through
  // it.
  return fz >= bottom ? kGravity : Buoyancy(top, bottom, fz);
}

// Moves one dude for a tick and leaves its contacts, floorGap and falling flag up to date for
// actDudeTouch and the next tick. Expects a dude type with a valid extension record and sector.
// Dying or taking damage does not end the move early.
void actMoveDude(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  dassert(s->type >= kDudeBase && s->type < kDudeMax);
  int nXSprite = s->extra;
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  XSprite* x = &xsprite[nXSprite];
  SpriteContact& contact = gSpriteContact[nXSprite];
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  PlayerRecord* p = actIsPlayerType(s->type) ? &gPlayerTable[s->type - kDudePlayer1] : nullptr;
  int32_t& vx = gVelocityX[nSprite];
  int32_t& vy = gVelocityY[nSprite];
  int32_t& vz = gVelocityZ[nSprite];
  int32_t r4 = s->clipradius * 4;
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  // Measured before anything moves, for the choice between the wide and narrow floor further down.
  const int32_t reachBefore = (bottom - s->z) / 4;
  int nSector = s->sectnum;
  dassert(nSector >= 0 && nSector < kMaxSectors);

  if (vx || vy) {
    if (p && gUnclippedMovement) {
      s->x += vx >> 12;
      s->y += vy >> 12;
      LocateSectorXY(s->x, s->y, &nSector);
    } else {
      uint16_t saved = s->flags;
      // The dude's own blocking bits are off during the query so that it cannot collide with
      // itself. They come back once the push out of walls is done.
      s->flags = uint16_t(saved & ~0x101);
      int32_t mx = s->x, my = s->y, mz = s->z;
      contact.moveHit =
          MoveWithClip(&mx, &my, &mz, &nSector, vx >> 12, vy >> 12, r4, (s->z - top) / 4, (bottom - s->z) / 4, 0x13001);
      // Only x and y are taken over; height is handled separately below.
      s->x = mx;
      s->y = my;
      // MoveWithClip keeps the old sector when the move would leave every
      // sector, so the crush of a dude pushed out of the map never happens.
      if (nSector == -1) {
        nSector = s->sectnum;
        actApplyDamage(nSprite, nSprite, kDamageFall, kCrushDamage);
      }
      int type = sector[nSector].type;
      if (type >= 612 && type <= 617) {
        int16_t pushed = int16_t(nSector);
        int32_t pz = s->z;
        // In these sector types the walls may have ended up overlapping the dude. A result of -1
        // means there was no room, which costs crush damage. The height goes in as a copy and is
        // not changed.
        if (pushoutofwalls(&s->x, &s->y, &pz, &pushed, r4, (s->z - top) / 4, (bottom - s->z) / 4, 0x10001) == -1)
          actApplyDamage(nSprite, nSprite, kDamageFall, kCrushDamage);
        if (pushed != -1) nSector = pushed;
      }
      dassert(nSector >= 0);
      s->flags = saved;
    }
    MoveHitReactions(nSprite, info, p != nullptr);
  } else {
    LocateSectorXYZ(s->x, s->y, s->z, &nSector);
  }

  if (nSector != s->sectnum) {
    ChangeSector(nSprite, nSector, p != nullptr);
    // Read back because the triggers just fired may have moved the sprite.
    nSector = s->sectnum;
  }

  XSector* xs = SectorRecord(nSector);
  bool underwater = xs && xs->underwater();
  bool linked = actSectorWaterLinked(nSector);
  // Players probe the floor slightly wider than they collide, and the result is checked again with
  // the plain radius below.
  int32_t radius = p ? r4 + 16 : r4;

  s->z += vz >> 8;
  int32_t ceilz, ceilhit, floorz, floorhit;
  SpriteFloorCeiling(s, &ceilz, &ceilhit, &floorz, &floorhit, radius, 0x13001);
  trgSpriteTopBottom(s, &top, &bottom);

  if (s->flags2 & kPhysGravity) {
    int32_t g = actGravityAt(s->sectnum, s->x, s->y, underwater, linked, top, bottom, floorz);
    if (g) {
      // Adds a fixed share of gravity to the position before the velocity grows. Falling from
      // rest, the first tick drops 116508 >> 8 = 455 and the second 227 + 455 = 682.
      s->z += (4 * g / 2) >> 8;
      vz += g;
    }
  }

  // Free fall from rest passes this speed on its 25th tick. floorGap still holds the previous
  // tick's value here, and the flag limits the scream to one per fall.
  if (p && vz > 1398101 && !p->fallScreamed && x->floorGap()) {
    p->fallScreamed = 1;
    sfxStartOnSprite(s, 719, 0, 0);
  }

  int t = warpPassSprite(nSprite);
  if (t) {
    nSector = s->sectnum;
    // Floor and ceiling of the old sector mean nothing after a passage, so they are queried again
    // before the contact tests.
    SpriteFloorCeiling(s, &ceilz, &ceilhit, &floorz, &floorhit, radius, 0x13001);
    if (p) playerUpdateEyeHeights(int(p - gPlayerTable));
    PassPortal(nSprite, x, t, p);
    nSector = s->sectnum;
  }

  trgSpriteTopBottom(s, &top, &bottom);
  if (p && bottom >= floorz) {
    int32_t c2, ch2, f2, fh2;
    SpriteFloorCeiling(s, &c2, &ch2, &f2, &fh2, r4, 0x13001);
    // The wide floor is kept only if the feet are not below the narrow one and it is not too high
    // to stand on. With z at 0 and a reach of 1000, a ledge at -1200 is dropped in favour of the
    // narrow result.
    bool keepWide = bottom <= f2 && s->z - floorz < reachBefore;
    if (!keepWide) {
      floorz = f2;
      floorhit = fh2;
    }
  }
  if (bottom < floorz) {
    contact.floorHit = 0;
    if (s->flags2 & kPhysGravity) s->flags2 |= kPhysFalling;
  } else {
    contact.floorHit = floorhit;
    s->z += floorz - bottom;
    int32_t floorVel = gSectorFloorVel[nSector];
    // Impact is judged relative to the floor, so one rising into the dude counts as a fall and one
    // sinking away softens it.
    int32_t v = vz - floorVel;
    if (v > 0) {
      int64_t m = actBounceOffFloor(&vx, &vy, &v, nSector, 0);
      // Impact strength is the square of the value returned, scaled down by 2^30. A value of
      // 1310720 gives exactly 1600 and does no harm; 2097152 gives 4096 and costs 2496 points.
      m = (m * m) >> 30;
      if (p) {
        p->fallScreamed = 0;
        if (m > 240 && (s->flags2 & kPhysFalling)) playerSurfaceSound(p);
        if (m > 480) sfxStartOnSprite(s, 701, 0, 0);
      }
      if (m > 1600) actApplyDamage(nSprite, nSprite, kDamageFall, int(std::min<int64_t>(m - 1600, INT32_MAX)));
      vz = v;
      // A strong rebound keeps the dude falling. Anything weaker ends the bounce, and the dude
      // takes on the floor's velocity so that it rides along with it.
      if (Abs32(v) > 0xFFFF) {
        s->flags2 |= kPhysFalling;
      } else {
        vz = floorVel;
        s->flags2 &= ~kPhysFalling;
      }
      Landed(nSprite, floorz, floorhit);
    } else if (vz == 0) {
      s->flags2 &= ~kPhysFalling;
    }
  }

  if (ceilz < top) {
    contact.ceilingHit = 0;
  } else {
    contact.ceilingHit = ceilhit;
    s->z += std::max(0, ceilz - top);
    // Turns a rise into a fall at an eighth of the speed: -80000 becomes 10000.
    if (vz <= 0 && (s->flags2 & kPhysFalling)) vz = int32_t((-int64_t(vz) * 8192) >> 16);
  }

  trgSpriteTopBottom(s, &top, &bottom);
  // Kept in steps of 256 height units and never negative; friction below and the scream test of
  // the next tick read it.
  x->floorGap(std::max(0, floorz - bottom) >> 8);

  if (vx || vy) {
    if ((contact.floorHit & kHitTypeMask) == kHitSprite && IsFaceSprite(contact.floorHit & kHitIndexMask)) {
      const SpriteRec& under = sprite[contact.floorHit & kHitIndexMask];
      // Standing on a face sprite pushes the dude away from its centre a little more each tick.
      // Friction is skipped, as it would cancel the slide.
      vx += s->x - under.x;
      vy += s->y - under.y;
      return;
    }
    XSector* here = SectorRecord(s->sectnum);
    if (here && here->underwater()) return;
    int32_t gap = x->floorGap();
    if (gap >= 256) return;
    // On the ground about 16% of the speed goes per tick: 65536 loses 10752. The loss shrinks with
    // the gap, to half at 128 and to nothing at 256.
    int64_t G = 0x2A00;
    if (gap) G -= G * gap / 256;
    vx -= int32_t((vx * G + 32768) >> 16);
    vy -= int32_t((vy * G + 32768) >> 16);
    // Less than one unit per tick is cut to zero, otherwise the dude would creep on instead of
    // coming to rest.
    if (OctagonalDistance(vx, vy) < 4096) vx = vy = 0;
  }
}

// ---- Touch --------------------------------------------------------------------

namespace {

// Types a player hurts by standing on them. Within 201 to 229, the types 208, 209, 216 and 218 are
// left out.
bool Stompable(int type) {
  return (type >= 201 && type <= 207) || (type >= 210 && type <= 215) || type == 217 || (type >= 219 && type <= 229) ||
         actIsPlayerType(type);
}

// A trap that is on hurts 16 per touch and counts the touches in param2 by 8, reaching its cap of
// 600 after 75 from zero. One that is off still costs 1.
void Spikes(int nDude, XSprite* trap) {
  if (trap->state()) {
    trap->param1(1);
    trap->param2(std::min(trap->param2() + 8, 600));
    actApplyDamage(nDude, nDude, kDamageBullet, 16);
  } else {
    actApplyDamage(nDude, nDude, kDamageBullet, 1);
  }
}

}  // namespace

// Applies the contacts stored by the last move in the order ceiling, side, floor. Contacts are
// only read, so as long as one stays recorded, its effect repeats on every call.
void actDudeTouch(int nSprite, int nXSprite) {
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  SpriteRec* s = &sprite[nSprite];
  const SpriteContact& contact = gSpriteContact[nXSprite];
  PlayerRecord* p = actIsPlayerType(s->type) ? &gPlayerTable[s->type - kDudePlayer1] : nullptr;

  if ((contact.ceilingHit & kHitTypeMask) == kHitSprite) {
    int o = contact.ceilingHit & kHitIndexMask;
    XSprite* ox = actXSprite(o);
    SpriteRec* os = o < kMaxSprites ? &sprite[o] : nullptr;
    if (ox && (os->statnum == kStatThing || os->statnum == kStatDude)) {
      if (gVelocityX[nSprite] || gVelocityY[nSprite] || gVelocityZ[nSprite]) {
        if (os->statnum == kStatThing && os->type >= kThingBase && os->type < kThingMax) {
          // A thing is set in motion only as far as its type's own physics flags allow, while a
          // dude on top always is.
          int f = gThingInfo[os->type - kThingBase].thingFlags;
          if (f & kPhysMove) os->flags2 |= kPhysMove;
          if (f & kPhysGravity) os->flags2 |= kPhysFalling;
        } else if (os->statnum == kStatDude) {
          os->flags2 |= kPhysMove | kPhysFalling;
        }
        gVelocityX[o] += os->x - s->x;
        gVelocityY[o] += os->y - s->y;
      }
      // Four times its own health is dealt to the creature overhead, not to the dude below, unless
      // that dude is an invulnerable player.
      if (os->statnum == kStatDude && os->type == 229 && !(p && p->invulnerable))
        actApplyDamage(o, nSprite, kDamageExplode, ox->health() * 4);
    }
    if (ox && os->type == 454) Spikes(nSprite, ox);
  }

  if ((contact.moveHit & kHitTypeMask) == kHitSprite) {
    int o = contact.moveHit & kHitIndexMask;
    XSprite* ox = actXSprite(o);
    if (ox) {
      switch (sprite[o].type) {
        case 415: actKick(nSprite, o); break;
        case 427:
          sfxStartAtPoint(s->x, s->y, s->z, 357, s->sectnum);
          actKick(nSprite, o);
          actApplyDamage(-1, o, kDamageFall, 80);
          break;
        case 239: case 240: case 241: case 242:
          // Each touch takes 4 off the burning sprite's timer, and the damage is credited to
          // whoever set it alight.
          ox->burnTimer(std::max(ox->burnTimer() - 4, 0));
          actApplyDamage(actOwnerCodeSprite(ox->burnSource()), nSprite, kDamageBurn, 8);
          break;
        default: break;
      }
    }
  }

  switch (contact.floorHit & kHitTypeMask) {
    case kHitSector: actSectorHazard(nSprite, contact.floorHit & kHitIndexMask); break;
    case kHitSprite: {
      int o = contact.floorHit & kHitIndexMask;
      XSprite* ox = actXSprite(o);
      if (!ox) break;
      int type = sprite[o].type;
      if (p && Stompable(type)) actApplyDamage(nSprite, o, kDamageBullet, 8);
      if (type == 415 || type == 427) {
        // A player on top would otherwise kick on every call; the gate allows one kick per 60
        // clock steps. Other dudes have no such limit.
        if (p && gLogicClock < p->surfaceGateTime) break;
        if (p) p->surfaceGateTime = gLogicClock + 60;
        actKick(nSprite, o);
        sfxStartAtPoint(s->x, s->y, s->z, 357, s->sectnum);
        if (type == 415)
          sfxStartOnSprite(s, 374, 0, 0);
        else
          actApplyDamage(-1, o, kDamageFall, 80);
      }
      if (type == 454) Spikes(nSprite, ox);
      break;
    }
    default: break;
  }
}
