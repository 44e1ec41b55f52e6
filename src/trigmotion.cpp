// Moving sectors: the motion list, its routines and the geometry helpers
// that place a sector's surfaces, walls and sprites from recorded bases.
#include <cstring>

#include "src/actor_services.h"
#include "src/engine/fixmath.h"
#include "src/engine/geometry.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"

// Moves sectors over time. trgMotionStart enters a sector and routine in the list;
// trgAdvanceMotions steps the entry's motion between 0 and 65536 and calls the routine, whose
// result keeps, holds, reverses or removes the entry. A routine bends the motion through a curve,
// places surfaces, walls or sprites, and normally finishes in CommonEnd, which stores the new
// motion, passes it to linked objects and switches the state at either end. Until then the sector
// still holds the old motion, which the routines use to find direction and step. Swaying and slope
// alignment run after the list because they build on the heights it leaves.
static constexpr char kSourceName[] = "src\\triggers";

MotionList gMotionList;
// Wall and sprite positions at motion 0. Placing from these instead of from the last position
// keeps rounding from piling up over many steps.
Point2 gWallBase[kMaxWalls];
Point3 gSpriteBase[kMaxSprites];
// The heights without sway: trgMoveSectorHeights keeps them current and trgBobSectors adds its
// offset to them.
int32_t gSectorBaseFloor[kMaxSectors];
int32_t gSectorBaseCeil[kMaxSectors];
// Both velocity arrays are cleared at the start of trgAdvanceMotions and then added to by
// trgMoveSectorHeights, so they describe the latest pass.
int32_t gSectorFloorVel[kMaxSectors];
int32_t gSectorCeilVel[kMaxSectors];
int32_t gPathAnchor[kMaxSectors];

// An entry's routine number is the index into this table and is written to saved games, so the
// order must not change. trgPathStep, for instance, asks for number 7.
const MotionRoutine gMotionRoutines[kMotionRoutines] = {
    trgMotionPlain, trgMotionRiders, trgMotionVertical, trgMotionSlide,
    trgMotionSwing, trgMotionTurn,   trgMotionBusy,     trgMotionPath,
};

namespace {

// Floor riders and kWallMoves go forward with a sector's transform; ceiling riders and
// kWallMovesBack go the opposite way. 0x4000 appears in both sets but is tested on different
// records.
constexpr uint16_t kSpriteRidesFloor = 0x2000;
constexpr uint16_t kSpriteRidesCeil = 0x4000;
constexpr uint16_t kWallMoves = 0x4000;
constexpr uint16_t kWallMovesBack = 0x8000;

// Markers define the ends of a motion, so the placement code leaves them where they are; moving
// them would shift the ends themselves.
bool IsMarker(const SpriteRec* s) { return s->statnum == kStatMarker || s->statnum == kStatPathMarker; }
// The bits 0x30 hold the sprite's alignment, and zero means it faces the viewer.
bool IsFaceSprite(const SpriteRec* s) { return (s->flags & 0x30) == 0; }

// Takes 64 bits so that a large delta cannot overflow before it is cut to the range.
int32_t ClampMotion(int64_t v) { return v < 0 ? 0 : v > 65536 ? 65536 : int32_t(v); }

XSector* XSectorOf(int nSector) {
  dassert(nSector < numsectors);
  int nXSector = sector[nSector].extra;
  dassert(nXSector > 0 && nXSector < kMaxXSectors);
  return &xsector[nXSector];
}

// The curve a motion follows: towards on while it rises.
int CurveFor(const XSector* pXSector, int32_t motion) {
  // Compares with the stored motion, so it must be asked before CommonEnd overwrites that. An
  // unchanged motion counts as going off.
  return motion > pXSector->motion() ? pXSector->curveToOn() : pXSector->curveToOff();
}

// A marker the map names by sprite number; null when the number is no sprite
// in use, so a bad map stops the motion instead of reading stray memory.
const SpriteRec* AnchorSprite(int nSprite) {
  if (nSprite < 0 || nSprite >= kMaxSprites || sprite[nSprite].statnum >= kMaxStatus) return nullptr;
  return &sprite[nSprite];
}

void BackupSprite(int nSprite) { viewBackupSpriteLoc(nSprite, &sprite[nSprite]); }

// The end every routine but the path shares.
int CommonEnd(int nSector, XSector* pXSector, int32_t motion) {
  // Stored before the link event goes out, because receivers read the sender's motion through
  // trgSourceBusy.
  pXSector->motion(motion);
  if (pXSector->command() == kCommandLink && pXSector->sendChannel() != 0)
    evqSendChannel(nSector, kObjSector, pXSector->sendChannel(), kCommandLink);
  // True at 0 and at 65536, where the shift gives the new state, 0 or 1. In between the entry
  // stays in the list.
  if ((motion & 0xFFFF) == 0) {
    trgSwitchSector(nSector, pXSector, motion >> 16);
    trgSectorStopSound(nSector, motion >> 16);
    return kMotionDone;
  }
  return kMotionKeep;
}

int32_t SwayOffset(int32_t phase, int32_t range) {
  // Subtracting a quarter turn makes a sine of the cosine, so phase 0 gives no offset. At phase
  // 512 the offset is the full range times 256: a range of 4 gives 1024.
  int64_t s = cosineTable[(phase - 512) & 2047];
  return int32_t((s * (int64_t(range) * 256)) >> 30);
}

}  // namespace

int32_t trgInterpolate(int32_t off, int32_t on, int32_t f) {
  // The difference wraps in 32 bits and is then widened, so the product cannot overflow. Factors
  // outside 0 to 65536 extrapolate: from 1000 to 1400, a factor of -65536 gives 600.
  int64_t range = int32_t(uint32_t(on) - uint32_t(off));
  return int32_t(uint32_t(off) + uint32_t((range * f) >> 16));
}

int32_t trgMotionCurve(int32_t v, int kind) {
  // The curves 0, 2 and 3 run from 0 to 65536 like the straight one but differ between. At v 32768
  // curve 0 gives 32768, easing at both ends; curve 2 gives about 19196, a slow start; curve 3
  // about 46340, a slow finish.
  switch (kind) {
    case 0: return 32768 - (cosineTable[(v >> 6) & 2047] >> 15);
    case 1: return v;
    case 2: return 65536 - (cosineTable[(v >> 7) & 2047] >> 14);
    case 3: return cosineTable[((v >> 7) - 512) & 2047] >> 14;
    default: return v;
  }
}

void trgSpriteTopBottom(const SpriteRec* pSprite, int32_t* pzTop, int32_t* pzBot) {
  // A sprite lying flat has no height, so top and bottom are both its z.
  if ((pSprite->flags & 0x30) == 0x20) {
    *pzTop = *pzBot = pSprite->z;
    return;
  }
  int nTile = pSprite->picnum;
  // A picture number out of range counts as a tile of no height instead of being looked up.
  int32_t h = nTile >= 0 && nTile < kMaxTiles ? tileheight[nTile] : 0;
  // The tile's vertical centre offset is a signed byte in bits 16 to 23.
  int32_t o = nTile >= 0 && nTile < kMaxTiles ? int8_t(tileanim[nTile] >> 16) : 0;
  // At scaley 64 a pixel is 256 z units. A tile 65 pixels high without an offset then reaches 32
  // pixels above z and 33 below, so no pixel is lost to the halving.
  int32_t s = pSprite->scaley * 4;
  *pzTop = pSprite->z - s * (h / 2 + o);
  *pzBot = pSprite->z + s * (h - h / 2 - o);
}

void trgMotionStart(int nSector, int routine, int32_t delta) {
  // The sign of delta chooses the end a new entry starts from, so zero would have no meaning.
  dassert(delta != 0);
  MotionList& list = gMotionList;
  int i = 0;
  while (i < list.count && !(list.entries[i].index == nSector && list.entries[i].routine == routine)) i++;
  // Only a sector and routine not yet listed get a new entry. A running one keeps its motion and
  // merely changes its delta, so a sector turned round midway continues from where it is.
  if (i == list.count) {
    // A full list ignores new requests, though entries already running can still be changed.
    if (list.count >= kMaxMotions) return;
    list.entries[i] = {nSector, delta, delta > 0 ? 0 : 65536, uint8_t(routine)};
    list.count++;
  }
  list.entries[i].delta = delta;
}

void trgMotionReverse(int nSector, int routine) {
  for (int i = 0; i < gMotionList.count; i++) {
    MotionEntry& e = gMotionList.entries[i];
    if (e.index == nSector && e.routine == routine) e.delta = -e.delta;
  }
}

void trgAdvanceMotions() {
  std::memset(gSectorFloorVel, 0, sizeof gSectorFloorVel);
  std::memset(gSectorCeilVel, 0, sizeof gSectorCeilVel);
  // Goes from the end down because a finished entry is replaced by the last one. With five
  // entries, when entry 2 is done, entry 4 drops into its slot; it has already had its turn in
  // this pass, so it is neither skipped nor run twice.
  for (int i = gMotionList.count - 1; i >= 0; i--) {
    MotionEntry& e = gMotionList.entries[i];
    int32_t old = e.motion;
    // Delta is per clock unit and one pass covers four, so a delta of 546 moves the motion by
    // 2184.
    e.motion = ClampMotion(int64_t(old) + int64_t(e.delta) * 4);
    int result = gMotionRoutines[e.routine & 7](e.index, e.motion);
    switch (result) {
      // Taking back the step makes the next pass try the same one again, so a held sector resumes
      // as soon as its routine lets it.
      case kMotionHold: e.motion = old; break;
      case kMotionReverse:
        e.motion = old;
        e.delta = -e.delta;
        break;
      case kMotionDone:
        e = gMotionList.entries[gMotionList.count - 1];
        gMotionList.count--;
        break;
      default: break;
    }
  }
  // Sway needs the base heights the routines have just set, and the slopes need their neighbours'
  // final heights, so the order matters.
  trgBobSectors();
  trgAlignSlopes();
}

// ---- geometry helpers ----------------------------------------------------------

void trgMoveWallPoint(int nWall, int32_t x, int32_t y) {
  auto place = [x, y](int w) {
    viewInterpolateWall(w, &wall[w]);
    wall[w].x = x;
    wall[w].y = y;
  };
  place(nWall);
  // Walks round the shared point: the other side of a wall runs the opposite way, so the wall
  // after it starts at this same point. Moving all of these together keeps neighbouring sectors
  // joined.
  int w = nWall;
  bool open = false;
  // The step limit ends the walk even when the map's wall links never lead back to the first wall.
  for (int steps = 0; steps < numwalls; steps++) {
    int twin = wall[w].nextwall;
    if (twin < 0 || twin >= numwalls) {
      open = true;
      break;
    }
    w = wall[twin].nextpoint;
    if (w < 0 || w >= numwalls || w == nWall) break;
    place(w);
  }
  if (!open) return;
  // A wall without another side cut the circle open, so the walls on the far side of the gap are
  // reached by going the other way, from the wall that ends at this point to its twin.
  w = nWall;
  for (int steps = 0; steps < numwalls; steps++) {
    int prev = prevwall(w);
    if (prev < 0 || prev >= numwalls) break;
    int twin = wall[prev].nextwall;
    if (twin < 0 || twin >= numwalls || twin == nWall) break;
    w = twin;
    place(w);
  }
}

void trgTransformSector(int nSector, int32_t f0, int32_t f1, int32_t pivotX, int32_t pivotY, int32_t startX,
                        int32_t startY, int32_t startAngle, int32_t endX, int32_t endY, int32_t endAngle,
                        bool whole) {
  // Index 0 is the placement at the old motion and index 1 at the new. With pivot and start at x
  // 1000, the end at 1400 and factors of 16384 and 32768, x0 is 1100 and x1 is 1200. That makes dx
  // 100, the step for carried sprites, and offX 200, the full shift from the base: a wall based at
  // 1100 goes to 1300.
  int32_t x0 = trgInterpolate(startX, endX, f0), y0 = trgInterpolate(startY, endY, f0);
  int32_t a0 = trgInterpolate(startAngle, endAngle, f0);
  int32_t x1 = trgInterpolate(startX, endX, f1), y1 = trgInterpolate(startY, endY, f1);
  int32_t a1 = trgInterpolate(startAngle, endAngle, f1);
  // Map data may put markers anywhere: positions wrap rather than overflow.
  int32_t dx = WrapSub(x1, x0), dy = WrapSub(y1, y0), da = WrapSub(a1, a0);
  int32_t offX = WrapSub(x1, pivotX), offY = WrapSub(y1, pivotY);

  auto forward = [&](int w) {
    Point2 p = gWallBase[w];
    if (a1) RotateXYAround(&p.x, &p.y, a1, pivotX, pivotY);
    trgMoveWallPoint(w, WrapAdd(offX, p.x), WrapAdd(offY, p.y));
  };
  // Mirrors the forward move by turning and shifting the opposite way, as for the second leaf of a
  // double door.
  auto backward = [&](int w) {
    Point2 p = gWallBase[w];
    if (a1) RotateXYAround(&p.x, &p.y, -a1, pivotX, pivotY);
    trgMoveWallPoint(w, WrapSub(p.x, offX), WrapSub(p.y, offY));
  };
  const SectorRec* pSector = &sector[nSector];
  int first = pSector->firstwall, last = pSector->firstwall + pSector->wallcount;
  for (int w = first; w < last; w++) {
    if (whole) {
      forward(w);
      continue;
    }
    int next = wall[w].nextpoint;
    // A flagged wall takes its end point along, so the wall moves without stretching. If the next
    // wall has a flag of its own, it places its start point itself.
    bool nextFree = next >= 0 && next < numwalls && !(wall[next].flags & (kWallMoves | kWallMovesBack));
    if (wall[w].flags & kWallMoves) {
      forward(w);
      if (nextFree) forward(next);
    } else if (wall[w].flags & kWallMovesBack) {
      backward(w);
      if (nextFree) backward(next);
    }
  }

  XSector* pXSector = &xsector[pSector->extra];
  for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
    SpriteRec* pSprite = &sprite[nSprite];
    if (IsMarker(pSprite)) continue;
    // Riders are placed from their base by the full shift, but their angle is turned by the step
    // alone, since no base angle is recorded.
    Point2 p = {gSpriteBase[nSprite].x, gSpriteBase[nSprite].y};
    if (pSprite->flags & kSpriteRidesFloor) {
      RotateXYAround(&p.x, &p.y, a1, pivotX, pivotY);
      BackupSprite(nSprite);
      pSprite->angle = int16_t((pSprite->angle + da) & 2047);
      pSprite->x = WrapAdd(offX, p.x);
      pSprite->y = WrapAdd(offY, p.y);
    } else if (pSprite->flags & kSpriteRidesCeil) {
      RotateXYAround(&p.x, &p.y, -a1, pivotX, pivotY);
      BackupSprite(nSprite);
      pSprite->angle = int16_t((pSprite->angle - da) & 2047);
      pSprite->x = WrapSub(p.x, offX);
      pSprite->y = WrapSub(p.y, offY);
    } else if (pXSector->carrySprites() && IsFaceSprite(pSprite)) {
      int32_t top, bottom;
      trgSpriteTopBottom(pSprite, &top, &bottom);
      // z grows downward, so a bottom smaller than the floor's z means the sprite is in the air
      // and is left behind.
      if (bottom < floorzatpoint(nSector, pSprite->x, pSprite->y)) continue;
      // The turn is about the marker's old place; the shift by dx and dy that follows brings the
      // sprite to the new one.
      if (da) RotateXYAround(&pSprite->x, &pSprite->y, da, x0, y0);
      BackupSprite(nSprite);
      pSprite->angle = int16_t((pSprite->angle + da) & 2047);
      pSprite->x = WrapAdd(pSprite->x, dx);
      pSprite->y = WrapAdd(pSprite->y, dy);
    }
  }
}

void trgMoveSectorHeights(int nSector, int32_t motion, int kind) {
  SectorRec* pSector = &sector[nSector];
  XSector* pXSector = &xsector[pSector->extra];
  viewInterpolateSector(nSector, pSector);
  int32_t f = trgMotionCurve(motion, kind);
  // Equal heights mean this motion does not concern the floor, which then keeps the height it has.
  if (pXSector->floorHeightOn() != pXSector->floorHeightOff()) {
    int32_t old = pSector->floorheight;
    int32_t now = trgInterpolate(pXSector->floorHeightOff(), pXSector->floorHeightOn(), f);
    pSector->floorheight = now;
    // The base moves along, so that sway continues around the new height.
    gSectorBaseFloor[nSector] = now;
    int32_t change = WrapSub(now, old);
    // Added rather than set, so several moves of one sector within a pass sum up.
    gSectorFloorVel[nSector] = WrapAdd(gSectorFloorVel[nSector], WrapMul(change, 256));
    for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
      SpriteRec* pSprite = &sprite[nSprite];
      if (IsMarker(pSprite)) continue;
      if (pSprite->flags & kSpriteRidesFloor) {
        BackupSprite(nSprite);
        pSprite->z = WrapAdd(pSprite->z, change);
      } else if (pSprite->flags2 & 0x02) {
        pSprite->flags2 |= 0x04;
      } else if (IsFaceSprite(pSprite)) {
        int32_t top, bottom;
        trgSpriteTopBottom(pSprite, &top, &bottom);
        // Compared with the floor's old height: a sprite that touched the floor before the move
        // goes with it, and one above it stays.
        if (bottom >= old) {
          BackupSprite(nSprite);
          pSprite->z = WrapAdd(pSprite->z, change);
        }
      }
    }
  }
  if (pXSector->ceilHeightOn() != pXSector->ceilHeightOff()) {
    int32_t old = pSector->ceilheight;
    int32_t now = trgInterpolate(pXSector->ceilHeightOff(), pXSector->ceilHeightOn(), f);
    pSector->ceilheight = now;
    gSectorBaseCeil[nSector] = now;
    int32_t change = WrapSub(now, old);
    gSectorCeilVel[nSector] = WrapAdd(gSectorCeilVel[nSector], change);
    for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
      SpriteRec* pSprite = &sprite[nSprite];
      // The ceiling takes along just the sprites flagged for it; nothing else is tested for
      // contact.
      if (IsMarker(pSprite) || !(pSprite->flags & kSpriteRidesCeil)) continue;
      BackupSprite(nSprite);
      pSprite->z = WrapAdd(pSprite->z, change);
    }
  }
}

int trgSpriteAboveCeiling(int nSector, int32_t* pzTop, int32_t* pzBot) {
  dassert(pzTop != NULL && pzBot != NULL);
  dassert(nSector < numsectors);
  int found = -1;
  // Starts at the ceiling, so a sprite counts only if its top is above it, that is, has a smaller
  // z. Of several the highest is returned. With none the result is -1 and the two outputs are left
  // unwritten, so callers must test the result first.
  int32_t best = sector[nSector].ceilheight;
  for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
    const SpriteRec* pSprite = &sprite[nSprite];
    if (pSprite->statnum != kStatDude && pSprite->statnum != kStatThing) continue;
    int32_t top, bottom;
    trgSpriteTopBottom(pSprite, &top, &bottom);
    if (top < best) {
      best = top;
      found = nSprite;
      *pzTop = top;
      *pzBot = bottom;
    }
  }
  return found;
}

// ---- the routines ----------------------------------------------------------------

int trgMotionPlain(int nSector, int32_t motion) {
  XSector* pXSector = XSectorOf(nSector);
  SectorRec* pSector = &sector[nSector];
  int32_t f = trgMotionCurve(motion, CurveFor(pXSector, motion));
  int32_t ceil = trgInterpolate(pXSector->ceilHeightOff(), pXSector->ceilHeightOn(), f);
  int32_t top, bottom;
  // Hold while the ceiling would come down into a dude.
  int nSprite = trgSpriteAboveCeiling(nSector, &top, &bottom);
  // A larger z is lower, so the second test means the ceiling is coming down. A rising ceiling
  // goes on even with a sprite poking through it.
  if (nSprite >= 0 && ceil > pSector->ceilheight && top < ceil) return kMotionHold;
  viewInterpolateSector(nSector, pSector);
  pSector->ceilheight = ceil;
  pSector->floorheight = trgInterpolate(pXSector->floorHeightOff(), pXSector->floorHeightOn(), f);
  return CommonEnd(nSector, pXSector, motion);
}

int trgMotionRiders(int nSector, int32_t motion) {
  XSector* pXSector = XSectorOf(nSector);
  int32_t f = trgMotionCurve(motion, CurveFor(pXSector, motion));
  struct Surface {
    uint16_t flag;
    int32_t off, on;
  } surfaces[2] = {{kSpriteRidesFloor, pXSector->floorHeightOff(), pXSector->floorHeightOn()},
                   {kSpriteRidesCeil, pXSector->ceilHeightOff(), pXSector->ceilHeightOn()}};
  for (const Surface& s : surfaces) {
    if (s.on == s.off) continue;
    // This routine moves the flagged sprites and leaves the surfaces alone. With off at 0, on at
    // -4096 and the factor at half, the riders stand at their base plus -2048.
    int32_t offset = trgInterpolate(0, WrapSub(s.on, s.off), f);
    for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
      if (!(sprite[nSprite].flags & s.flag)) continue;
      BackupSprite(nSprite);
      sprite[nSprite].z = WrapAdd(gSpriteBase[nSprite].z, offset);
    }
  }
  return CommonEnd(nSector, pXSector, motion);
}

int trgMotionVertical(int nSector, int32_t motion) {
  XSector* pXSector = XSectorOf(nSector);
  int32_t v;
  if (pXSector->state()) {
    int32_t t = pXSector->travelTimeOn() * 12;
    v = 65536 / (t < 1 ? 1 : t);
  } else {
    int32_t t = pXSector->travelTimeOff() * 12;
    v = -65536 / (t < 1 ? 1 : t);
  }
  int32_t top = 0, bottom = 0;
  int nSprite = trgSpriteAboveCeiling(nSector, &top, &bottom);
  int32_t stored = pXSector->motion();
  if (nSprite >= 0) {
    // The gap narrows when the ceiling's z grows or the floor's z shrinks. One flag tells this for
    // the way to on and the other for the way back, and a sprite matters only when the current
    // direction is the narrowing one.
    bool closingOn = pXSector->ceilHeightOn() > pXSector->ceilHeightOff() ||
                     pXSector->floorHeightOn() < pXSector->floorHeightOff();
    bool closingOff = pXSector->ceilHeightOff() > pXSector->ceilHeightOn() ||
                      pXSector->floorHeightOff() < pXSector->floorHeightOn();
    int sign = 0;
    if (motion > stored && closingOn) sign = -1;
    if (motion < stored && closingOff) sign = 1;
    if (sign) {
      SpriteRec* pSprite = &sprite[nSprite];
      // The sprite's health is read next, so a dude or thing found here must have an extension
      // record.
      dassert(pSprite->extra > 0 && pSprite->extra < kMaxXSprites);
      int32_t health = xsprite[pSprite->extra].health();
      bool crushing = pXSector->crushing();
      // A crushing sector that checks for blocking turns back when the sprite in its way has no
      // health left.
      if (pXSector->motionBlockCheck() && crushing && health == 0) return kMotionReverse;
      if (crushing && health > 0) {
        // The sector's param sets the damage, with 500 standing in for 0; the default comes to
        // 8000 after scaling.
        int32_t amount = pXSector->param() ? pXSector->param() : 500;
        actApplyDamage(nSprite, nSprite, 0, amount * 16);
      }
      if (pXSector->motionBlockCheck() || (crushing && health > 0))
        motion = ClampMotion(int64_t(motion) + sign * int64_t(v / 2) * 4);
    }
  }
  trgMoveSectorHeights(nSector, motion, CurveFor(pXSector, motion));
  return CommonEnd(nSector, pXSector, motion);
}

static int SlideOrSwing(int nSector, int32_t motion, bool swing) {
  XSector* pXSector = XSectorOf(nSector);
  const SpriteRec* pA = AnchorSprite(pXSector->anchorA());
  // A swing has one marker as both ends and turns from angle 0 to the marker's angle around it. A
  // slide goes from the first marker to the second.
  const SpriteRec* pB = swing ? pA : AnchorSprite(pXSector->anchorB());
  if (!pA || !pB) return kMotionDone;
  int kind = CurveFor(pXSector, motion);
  // Old and new motion go through the same curve, so the difference between them is the step to
  // move carried sprites.
  int32_t f0 = trgMotionCurve(pXSector->motion(), kind), f1 = trgMotionCurve(motion, kind);
  int type = sector[nSector].type;
  if (swing)
    trgTransformSector(nSector, f0, f1, pA->x, pA->y, pA->x, pA->y, 0, pA->x, pA->y, pA->angle, type == 617);
  else
    trgTransformSector(nSector, f0, f1, pA->x, pA->y, pA->x, pA->y, pA->angle, pB->x, pB->y, pB->angle,
                       type == 616);
  trgMoveSectorHeights(nSector, motion, kind);
  return CommonEnd(nSector, pXSector, motion);
}

int trgMotionSlide(int nSector, int32_t motion) { return SlideOrSwing(nSector, motion, false); }

int trgMotionSwing(int nSector, int32_t motion) { return SlideOrSwing(nSector, motion, true); }

int trgMotionTurn(int nSector, int32_t motion) {
  XSector* pXSector = XSectorOf(nSector);
  const SpriteRec* pM = AnchorSprite(pXSector->anchorA());
  if (!pM) return kMotionDone;
  // Holds the angle earlier turns have added up to, so repeated turns continue from one another.
  int32_t param = uint16_t(pXSector->param());
  int32_t a0, a1, final;
  // With param 512 and a marker angle of 512, going on turns from 512 to 1024 and stores 1024.
  // Going off then runs with a0 at 512 and a1 at 1024 while the motion falls, which turns back to
  // 512.
  if (motion > pXSector->motion()) {
    a0 = param, a1 = param + pM->angle, final = a1;
  } else {
    a0 = param - pM->angle, a1 = param, final = a0;
  }
  int kind = CurveFor(pXSector, motion);
  trgTransformSector(nSector, trgMotionCurve(pXSector->motion(), kind), trgMotionCurve(motion, kind), pM->x, pM->y,
                     pM->x, pM->y, a0, pM->x, pM->y, a1, true);
  int result = CommonEnd(nSector, pXSector, motion);
  // Written only at the end, because each step of the turn computes its angles from the value it
  // started with. The mask wraps a full circle: 2560 is stored as 512.
  if (result == kMotionDone) pXSector->param(final & 2047);
  return result;
}

// Moves no geometry; it serves as a timer that stores the motion, feeds linked objects and
// switches the state at the end.
int trgMotionBusy(int nSector, int32_t motion) { return CommonEnd(nSector, XSectorOf(nSector), motion); }

// ---- per-sector passes -------------------------------------------------------------

void trgBobSectors() {
  for (int nSector = 0; nSector < numsectors; nSector++) {
    int nXSector = sector[nSector].extra;
    if (nXSector <= 0 || nXSector >= kMaxXSectors) continue;
    XSector* pXSector = &xsector[nXSector];
    if (pXSector->swaySpeed() == 0) continue;
    int32_t step;
    // Without swayAlways the speed scales with the sector's motion: a speed of 32 at motion 32768
    // steps the phase by 16, and a sector at motion 0 rests.
    if (pXSector->swayAlways()) {
      step = pXSector->swaySpeed();
    } else {
      if (pXSector->motion() == 0) continue;
      step = int32_t((int64_t(pXSector->swaySpeed()) * pXSector->motion()) >> 16);
    }
    int32_t oldPhase = pXSector->swayPhase();
    pXSector->swayPhase((oldPhase + step) & 2047);
    int32_t offset = SwayOffset(pXSector->swayPhase(), pXSector->swayRange());
    // Riders follow the surface's change since the last tick, so they stay on it.
    int32_t change = WrapSub(offset, SwayOffset(oldPhase, pXSector->swayRange()));
    SectorRec* pSector = &sector[nSector];
    for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
      SpriteRec* pSprite = &sprite[nSprite];
      // Flagged riders follow the sway even when neither surface is set to move, so the surface
      // passes below skip them to avoid moving them twice.
      if (!(pSprite->flags & (kSpriteRidesFloor | kSpriteRidesCeil))) continue;
      BackupSprite(nSprite);
      pSprite->z = WrapAdd(pSprite->z, change);
    }
    if (pXSector->swayFloor()) {
      viewInterpolateSector(nSector, pSector);
      int32_t before = pSector->floorheight;
      // Set from the base and not from the present height, so the offsets do not add up from pass
      // to pass.
      pSector->floorheight = WrapAdd(gSectorBaseFloor[nSector], offset);
      for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
        SpriteRec* pSprite = &sprite[nSprite];
        if (pSprite->flags2 & 0x02) {
          pSprite->flags2 |= 0x04;
          continue;
        }
        if (!IsFaceSprite(pSprite) || (pSprite->flags & (kSpriteRidesFloor | kSpriteRidesCeil))) continue;
        int32_t top, bottom;
        trgSpriteTopBottom(pSprite, &top, &bottom);
        // Measured against the floor before this pass: a sprite whose bottom was above it is in
        // the air and stays.
        if (bottom < before) continue;
        BackupSprite(nSprite);
        pSprite->z = WrapAdd(pSprite->z, change);
      }
    }
    if (pXSector->swayCeiling()) {
      viewInterpolateSector(nSector, pSector);
      int32_t before = pSector->ceilheight;
      pSector->ceilheight = WrapAdd(gSectorBaseCeil[nSector], offset);
      for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
        SpriteRec* pSprite = &sprite[nSprite];
        if (!IsFaceSprite(pSprite) || (pSprite->flags & (kSpriteRidesFloor | kSpriteRidesCeil))) continue;
        int32_t top, bottom;
        trgSpriteTopBottom(pSprite, &top, &bottom);
        // A top below the old ceiling means the sprite does not touch it, so it is not taken
        // along.
        if (top > before) continue;
        BackupSprite(nSprite);
        pSprite->z = WrapAdd(pSprite->z, change);
      }
    }
  }
}

void trgAlignSlopes() {
  for (int nSector = 0; nSector < numsectors; nSector++) {
    SectorRec* pSector = &sector[nSector];
    // Counts from the sector's first wall to the wall along which its surfaces meet the neighbour;
    // 0 means the sector is not aligned.
    int n = pSector->reserved;
    // The offset comes from the map: one past the sector's walls is ignored.
    if (n == 0 || n >= pSector->wallcount) continue;
    int w = pSector->firstwall + n;
    if (w < 0 || w >= numwalls) continue;
    int other = wall[w].othersector;
    if (other < 0 || other >= numsectors) continue;
    int next = wall[w].nextpoint;
    if (next < 0 || next >= numwalls) continue;
    // The middle of the wall, summed in 64 bits so that far-off coordinates cannot overflow. The
    // floor and ceiling are tilted to reach the neighbour's heights at this point.
    int32_t mx = int32_t((int64_t(wall[w].x) + wall[next].x) / 2);
    int32_t my = int32_t((int64_t(wall[w].y) + wall[next].y) / 2);
    viewInterpolateSector(nSector, pSector);
    tiltfloor(nSector, mx, my, sector[other].floorheight);
    tiltceiling(nSector, mx, my, sector[other].ceilheight);
  }
}

// ---- saved games ------------------------------------------------------------------

void trgSaveBlock(uint8_t out[kTriggerBlockSize]) {
  std::memset(out, 0, kTriggerBlockSize);
  PutLE32(out, uint32_t(gMotionList.count));
  uint8_t* p = out + 4;
  // Unused entries are written as well, so the block has a fixed size and the anchors start at
  // byte 4 + 128 * 13 = 1668.
  for (int i = 0; i < kMaxMotions; i++, p += 13) {
    const MotionEntry& e = gMotionList.entries[i];
    PutLE32(p, uint32_t(e.index));
    PutLE32(p + 4, uint32_t(e.delta));
    PutLE32(p + 8, uint32_t(e.motion));
    p[12] = e.routine;
  }
  for (int i = 0; i < kMaxSectors; i++, p += 4) PutLE32(p, uint32_t(gPathAnchor[i]));
}

bool trgLoadBlock(const uint8_t in[kTriggerBlockSize]) {
  int32_t count = int32_t(GetLE32(in));
  bool good = count >= 0 && count <= kMaxMotions;
  // Everything is read into local copies first, so a damaged block cannot leave the live list half
  // replaced.
  MotionEntry entries[kMaxMotions];
  const uint8_t* p = in + 4;
  for (int i = 0; i < kMaxMotions; i++, p += 13) {
    MotionEntry& e = entries[i];
    e.index = int32_t(GetLE32(p));
    e.delta = int32_t(GetLE32(p + 4));
    e.motion = int32_t(GetLE32(p + 8));
    e.routine = p[12];
    // Entries past the count are not checked, since trgAdvanceMotions does not run them.
    if (good && i < count) {
      int nSector = e.index;
      // The sector must exist and have an extension record because the routines rely on both. This
      // needs the level's sectors loaded before this block.
      good = e.routine < kMotionRoutines && nSector >= 0 && nSector < numsectors && sector[nSector].extra > 0 &&
             sector[nSector].extra < kMaxXSectors && e.motion >= 0 && e.motion <= 65536;
    }
  }
  int32_t anchors[kMaxSectors];
  // Anchors are taken as they are; trgMotionPath tests the number before it uses the sprite.
  for (int i = 0; i < kMaxSectors; i++, p += 4) anchors[i] = int32_t(GetLE32(p));
  if (!good) {
    gMotionList.count = 0;
    ThrowError("Saved game has a damaged list of moving sectors");
    return false;
  }
  std::memcpy(gMotionList.entries, entries, sizeof entries);
  gMotionList.count = count;
  std::memcpy(gPathAnchor, anchors, sizeof anchors);
  return true;
}
