/*
 * Spawns, moves and removes effect sprites, driven by each type's row in gFXData. Spawn creates
 * the sprite, copies the row's look into it, starts its sequence and schedules its removal.
 * UpdateAll then moves every sprite on the effect list by one tick, and reaching the floor runs
 * the row's callback or expires the effect. Release destroys a sprite at once, while Expire hands
 * it to actQueueStatus. The drop and eject functions call Spawn and then set the velocity
 * themselves, in the gVelocity arrays that the movement reads.
 */
#include "src/fx.h"

#include "src/actor_services.h"
#include "src/callback.h"
#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/seq.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\fx";

EffectPool gFX;

// callback, detail, sequence, flips, gravity, drag, lifetime, tile, x repeat,
// y repeat, flags, shade, palette.
const FXData gFXData[kFXMax] = {
    {255, 0, 49, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 0
    {255, 0, 50, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 1
    {255, 0, 51, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 2
    {255, 0, 52, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 3
    {255, 0, 7, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 4
    {255, 0, 44, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 5
    {255, 0, 45, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 6
    {255, 0, 46, 1, -128, 8192, 0, -1, 0, 0, 0, 0, 0},  // 7
    {255, 2, 6, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 8
    {255, 2, 42, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 9
    {255, 2, 43, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 10
    {255, 1, 48, 3, -256, 8192, 0, -1, 0, 0, 0, 0, 0},  // 11
    {255, 1, 60, 3, -256, 8192, 0, -1, 0, 0, 0, 0, 0},  // 12
    {14, 2, 0, 1, 46603, 2048, 480, 2154, 40, 40, 0, -12, 0},  // 13
    {255, 2, 0, 3, 46603, 5120, 480, 2269, 24, 24, 0, -128, 0},  // 14
    {255, 2, 0, 3, 46603, 5120, 480, 1720, 24, 24, 0, -128, 0},  // 15
    {255, 1, 0, 1, 58254, 3072, 480, 2280, 48, 48, 0, -128, 0},  // 16
    {255, 1, 0, 1, 58254, 3072, 480, 3135, 48, 48, 0, -128, 0},  // 17
    {255, 0, 0, 3, 58254, 1024, 480, 3261, 32, 32, 0, 0, 0},  // 18
    {255, 1, 0, 3, 58254, 1024, 480, 3265, 32, 32, 0, 0, 0},  // 19
    {255, 1, 0, 3, 58254, 1024, 480, 3269, 32, 32, 0, 0, 0},  // 20
    {255, 1, 0, 3, 58254, 1024, 480, 3273, 32, 32, 0, 0, 0},  // 21
    {255, 1, 0, 3, 58254, 1024, 480, 3277, 32, 32, 0, 0, 0},  // 22
    {255, 2, 0, 1, -27962, 8192, 600, 1128, 16, 16, 0x202, -16, 0},  // 23
    {255, 2, 0, 1, -18641, 8192, 600, 1128, 12, 12, 0x202, -16, 0},  // 24
    {255, 2, 0, 1, -9320, 8192, 600, 1128, 8, 8, 0x202, -16, 0},  // 25
    {255, 2, 0, 1, -18641, 8192, 600, 1131, 32, 32, 0x202, -16, 0},  // 26
    {14, 2, 0, 3, 27962, 4096, 480, 733, 32, 32, 0, -16, 0},  // 27
    {255, 1, 0, 3, 18641, 4096, 120, 2261, 12, 12, 0, -128, 0},  // 28
    {255, 0, 47, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 29
    {255, 1, 0, 3, 58254, 3328, 480, 2185, 48, 48, 0, 0, 0},  // 30
    {255, 0, 0, 3, 58254, 1024, 480, 2620, 48, 48, 0, 0, 0},  // 31
    {255, 1, 55, 1, -13981, 5120, 0, -1, 0, 0, 0, 0, 0},  // 32
    {255, 1, 56, 1, -13981, 5120, 0, -1, 0, 0, 0, 0, 0},  // 33
    {255, 1, 57, 1, 0, 2048, 0, -1, 0, 0, 0, 0, 0},  // 34
    {255, 1, 58, 1, 0, 2048, 0, -1, 0, 0, 0, 0, 0},  // 35
    {255, 2, 0, 0, 0, 0, 960, 956, 32, 32, 0x262, 0, 0},  // 36
    {16, 2, 62, 0, 46603, 1024, 0, -1, 0, 0, 0, 0, 0},  // 37
    {16, 2, 63, 0, 46603, 1024, 0, -1, 0, 0, 0, 0, 0},  // 38
    {16, 2, 64, 0, 46603, 1024, 0, -1, 0, 0, 0, 0, 0},  // 39
    {16, 2, 65, 0, 46603, 1024, 0, -1, 0, 0, 0, 0, 0},  // 40
    {16, 2, 66, 0, 46603, 1024, 0, -1, 0, 0, 0, 0, 0},  // 41
    {16, 2, 67, 0, 46603, 1024, 0, -1, 0, 0, 0, 0, 0},  // 42
    {255, 1, 0, 3, 0, 0, 0, 838, 16, 16, 0x50, -8, 0},  // 43
    {255, 0, 0, 3, 34952, 8192, 0, 2078, 64, 64, 0, -8, 0},  // 44
    {255, 0, 0, 3, 34952, 8192, 0, 1106, 64, 64, 0, -8, 0},  // 45
    {255, 0, 0, 3, 58254, 3328, 480, 2406, 48, 48, 0, 0, 0},  // 46
    {255, 1, 0, 3, 46603, 4096, 480, 3511, 64, 64, 0, -128, 0},  // 47
    {255, 0, 8, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 48
    {255, 2, 11, 3, -256, 8192, 0, -1, 0, 0, 0, 0, 0},  // 49
    {255, 2, 11, 3, 0, 8192, 0, -1, 0, 0, 0, 0, 0},  // 50
    {255, 1, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0},  // 51
    {255, 1, 30, 3, 0, 0, 0, -1, 40, 40, 0x50, -8, 0},  // 52
    {19, 2, 0, 3, 27962, 4096, 480, 4023, 32, 32, 0, -16, 0},  // 53
    {19, 2, 0, 3, 27962, 4096, 480, 4028, 32, 32, 0, -16, 0},  // 54
    {255, 2, 0, 0, 0, 0, 480, 926, 32, 32, 0x262, -12, 0},  // 55
    {255, 1, 70, 1, -13981, 5120, 0, -1, 0, 0, 0, 0, 0},  // 56
};

// Writes the fields one by one in little-endian order, so the 26 bytes do not depend on padding
// inside FXData; gravity, for one, starts at the unaligned offset 6.
void FXDataWrite(const FXData& d, uint8_t out[kFXDataSize]) {
  out[0] = d.funcID;
  out[1] = d.detail;
  PutLE16(out + 2, uint16_t(d.seq));
  PutLE16(out + 4, uint16_t(d.flips));
  PutLE32(out + 6, uint32_t(d.gravity));
  PutLE32(out + 10, uint32_t(d.drag));
  PutLE32(out + 14, uint32_t(d.lifetime));
  PutLE16(out + 18, uint16_t(d.picnum));
  out[20] = d.xrepeat;
  out[21] = d.yrepeat;
  PutLE16(out + 22, uint16_t(d.flags));
  out[24] = uint8_t(d.shade);
  out[25] = d.pal;
}

bool fxGoreFiltered() { return AdultContent && gGameSettings.gameType == 0; }

namespace {

// (R x v) >> shift with a 64-bit product.
int32_t MulR(int32_t v, int shift) { return int32_t((int64_t(gameRand()) * v) >> shift); }

bool GoreType(int type) { return (type >= 0 && type <= 3) || type == 13 || (type >= 34 && type <= 36); }

// Walks the whole list, so a Spawn that gets this far costs one step per live effect.
int EffectCount() {
  int n = 0;
  for (int i = statusfirstsprite[kStatEffect]; i >= 0; i = statusnextsprite[i]) n++;
  return n;
}

}  // namespace

// The sector, gore and type tests come before the eviction, so a request they refuse costs no old
// effect its place. LocateSectorXYZ may change nSector, and the sprite is created in the sector it
// settles on.
int EffectPool::Spawn(int type, int nSector, int32_t x, int32_t y, int32_t z, int32_t lifetime) {
  if (nSector < 0 || nSector >= numsectors) return -1;
  if (!LocateSectorXYZ(x, y, z, &nSector)) return -1;
  if (fxGoreFiltered() && GoreType(type)) return -1;
  if (type < 0 || type >= kFXMax) return -1;
  if (EffectCount() >= kMaxEffects) {
    // At the limit, the first effect on the list without bit 0x20 in flags2 makes room. If all of
    // them have the bit, the new effect is refused.
    int nOld = statusfirstsprite[kStatEffect];
    while (nOld >= 0 && (sprite[nOld].flags2 & 0x20)) nOld = statusnextsprite[nOld];
    if (nOld < 0) return -1;
    Release(nOld);
  }
  const FXData& d = gFXData[type];
  int nSprite = actCreateSprite(nSector, x, y, z, kStatEffect, false);
  if (nSprite < 0 || nSprite >= kMaxSprites) return -1;
  SpriteRec* pSprite = &sprite[nSprite];
  pSprite->type = int16_t(type);
  // Types without a tile take theirs from the sequence's first frame.
  if (d.picnum >= 0) pSprite->picnum = d.picnum;
  pSprite->shading = d.shade;
  pSprite->lookup = d.pal;
  pSprite->reserved = d.detail;
  pSprite->flags = uint16_t(pSprite->flags | uint16_t(d.flags));
  // A zero repeat in the row keeps the scale the new sprite came with.
  if (d.xrepeat > 0) pSprite->scalex = d.xrepeat;
  if (d.yrepeat > 0) pSprite->scaley = d.yrepeat;
  if ((d.flips & 1) && gameRand() < 0x4000) pSprite->flags ^= 0x4;
  if ((d.flips & 2) && gameRand() < 0x4000) pSprite->flags ^= 0x8;
  if (d.seq) {
    // The sequence runs on the extra record, whose number Release and Expire later use to stop it.
    int nXSprite = dbAllocXSprite(nSprite);
    seqStart(d.seq, kObjSprite, nXSprite, -1);
  }
  // When both lifetimes are 0 no removal is scheduled, and the effect stays until something else
  // ends it.
  int32_t life = lifetime ? lifetime : d.lifetime;
  if (life) {
    // Spreads the removal from half to one and a half times life: for 480, half is 240 and MulR
    // gives 0 to 479, so the delay is 240 to 719.
    int32_t half = life >> 1;
    evqScheduleCallback(nSprite, kObjSprite, uint32_t(life + MulR(half, 14) - half), kCallbackRemove);
  }
  return nSprite;
}

// Pending events are cancelled first, so a removal scheduled for this effect cannot hit a later
// sprite that gets the same number.
void EffectPool::Release(int nSprite) {
  if (nSprite < 0 || nSprite >= kMaxSprites || sprite[nSprite].statnum >= kMaxStatus) return;
  evqCancel(nSprite, kObjSprite);
  if (sprite[nSprite].extra > 0) seqStop(kObjSprite, sprite[nSprite].extra);
  dbDestroySprite(nSprite);
}

// Unlike Release, this leaves the sprite's scheduled events in place. A sprite already at
// kStatFree is not queued again.
void EffectPool::Expire(int nSprite) {
  if (nSprite < 0 || nSprite >= kMaxSprites) return;
  if (sprite[nSprite].extra > 0) seqStop(kObjSprite, sprite[nSprite].extra);
  if (sprite[nSprite].statnum != kStatFree) actQueueStatus(nSprite, kStatFree);
}

namespace {

// Nothing is expired after the callback, so the callback decides what becomes of the sprite. A
// funcID of 255 fails the test and goes to Expire.
void Land(int nSprite, const FXData& d) {
  if (d.funcID < kCallbackMax) {
    dassert(gCallback[d.funcID] != NULL);
    gCallback[d.funcID](nSprite);
  } else {
    EffectPool::Expire(nSprite);
  }
}

// One tick of one effect.
void MoveEffect(int nSprite) {
  SpriteRec* pSprite = &sprite[nSprite];
  int nSector = pSprite->sectnum;
  dassert(nSector >= 0 && nSector < kMaxSectors);
  dassert(pSprite->type < kFXMax);
  const FXData& d = gFXData[pSprite->type];
  // One bit per sprite: the first move after the bit was cleared records the position, and later
  // moves leave that record alone.
  uint8_t& mark = gSpritePrevLocSet[nSprite >> 3];
  if (!(mark & (1 << (nSprite & 7)))) {
    gSpritePrevLoc[nSprite] = {pSprite->x, pSprite->y, pSprite->z, pSprite->angle};
    mark = uint8_t(mark | (1 << (nSprite & 7)));
  }
  actApplySectorCurrent(nSprite, d.drag);
  int32_t& vx = gVelocityX[nSprite];
  int32_t& vy = gVelocityY[nSprite];
  int32_t& vz = gVelocityZ[nSprite];
  // x and y velocities carry 12 fraction bits and z carries 8. A vx of 436906 moves 106 units a
  // tick, and type 27's gravity of 27962 adds about 109 units a tick to the fall.
  if (vx) pSprite->x += vx >> 12;
  if (vy) pSprite->y += vy >> 12;
  if (vz) pSprite->z += vz >> 8;
  // Sector changes follow horizontal motion only.
  if (vx || vy) {
    int16_t nNew = int16_t(nSector);
    findsector(pSprite->x, pSprite->y, &nNew);
    // No sector holds the new position, so the effect has left the map.
    if (nNew < 0) {
      EffectPool::Expire(nSprite);
      return;
    }
    // This is still the old sector's floor, taken at the new x and y: an effect that has sunk to
    // it lands before it can cross into the next sector.
    if (pSprite->z >= floorzatpoint(nSector, pSprite->x, pSprite->y)) {
      Land(nSprite, d);
      return;
    }
    if (nNew != nSector) {
      dbMoveSpriteSector(nSprite, nNew);
      nSector = nNew;
    }
  }
  if (vx || vy || vz) {
    int32_t ceilz, floorz;
    ceilfloorzatpoint(nSector, pSprite->x, pSprite->y, &ceilz, &floorz);
    // z grows downward. Above a ceiling with bit 0 of ceilflags set the effect flies on; through
    // any other ceiling it expires.
    if (pSprite->z < ceilz) {
      if (!(sector[nSector].ceilflags & 1)) {
        EffectPool::Expire(nSprite);
        return;
      }
    } else if (pSprite->z > floorz) {
      Land(nSprite, d);
      return;
    }
  }
  // Added after the move, so it counts from the next tick. It also starts a motionless effect
  // falling when the row has gravity.
  vz += d.gravity;
}

}  // namespace

void EffectPool::UpdateAll() {
  for (int nSprite = statusfirstsprite[kStatEffect]; nSprite >= 0;) {
    // The effect may leave the list (landing, expiry or its callback).
    int nNext = statusnextsprite[nSprite];
    MoveEffect(nSprite);
    nSprite = nNext;
  }
}

namespace {

// nSector is a local copy, so the sector that LocateSectorXYZ finds does not change the sprite.
bool DropAllowed(const SpriteRec* pSprite) {
  int nSector = pSprite->sectnum;
  if (nSector < 0 || nSector >= numsectors) return false;
  if (!LocateSectorXYZ(pSprite->x, pSprite->y, pSprite->z, &nSector)) return false;
  return !fxGoreFiltered();
}

// The x and y speeds fall within about 106 units a tick either way, and the z speed is negative,
// so the drop starts upward. funcID is scheduled 8 clock units ahead, beside the removal that
// Spawn has already scheduled.
void Drop(SpriteRec* pSprite, int type, int funcID) {
  int n = EffectPool::Spawn(type, pSprite->sectnum, pSprite->x, pSprite->y, pSprite->z, 0);
  if (n < 0) return;
  sprite[n].angle = 1024;
  gVelocityX[n] = MulR(436906, 14) - 436906;
  gVelocityY[n] = MulR(436906, 14) - 436906;
  gVelocityZ[n] = -MulR(1092266, 15) - 100;
  evqScheduleCallback(n, kObjSprite, 8, funcID);
}

int32_t Mul30(int32_t a, int32_t cs) { return int32_t((int64_t(a) * cs) >> 30); }

// Throws an effect out to one side of pSprite. It starts 4 * (clipradius - 4) ahead, because the
// shift by 28 leaves two bits of the 30-bit cosines, and side units toward the angle plus 512.
// pSprite must point into the sprite array, as its index is found by subtraction.
void Eject(SpriteRec* pSprite, int32_t z, int32_t side, int32_t speed, int firstType, int32_t zSpread) {
  int32_t a = pSprite->angle & 2047;
  int32_t r = pSprite->clipradius;
  int32_t x = pSprite->x + int32_t((int64_t(r - 4) * cosineTable[a]) >> 28) +
              Mul30(side, cosineTable[(a + 512) & 2047]);
  int32_t y = pSprite->y + int32_t((int64_t(r - 4) * cosineTable[(a - 512) & 2047]) >> 28) +
              Mul30(side, cosineTable[a]);
  // Picks one of three neighbouring types: 37 to 39 for EjectCasing, 40 to 42 for EjectShell.
  int type = firstType + MulR(3, 15);
  int n = EffectPool::Spawn(type, pSprite->sectnum, x, y, z, 0);
  if (n < 0) return;
  // Varies the speed by a quarter either way: 40 converts to 87381 with A = 21845, so v runs from
  // 65536 to just under 109226. A speed of 0 to 3 gets no spread, since speed / 4 is 0.
  int32_t A = int32_t((int64_t(speed / 4) << 18) / 120);
  int32_t v = MulR(A, 14) - A + int32_t((int64_t(speed) << 18) / 120);
  // Sideways is 512 of the 2048 angle steps from the facing, varied by up to 56 steps.
  int32_t b = a + MulR(56, 14) - 56 + 512;
  gVelocityX[n] = Mul30(v, cosineTable[b & 2047]);
  gVelocityY[n] = Mul30(v, cosineTable[(b - 512) & 2047]);
  // The effect keeps the owner's z speed and gains 512 units a tick upward, varied by zSpread: 40
  // gives up to 341 units either way.
  int32_t k = MulR(zSpread, 14) - zSpread;
  gVelocityZ[n] = gVelocityZ[pSprite - sprite] - 131072 - int32_t((int64_t(k) << 18) / 120);
}

}  // namespace

void SpatterDrop(SpriteRec* pSprite) {
  if (!DropAllowed(pSprite)) return;
  Drop(pSprite, 27, kCallbackDropTrail);
}

void PodSpatter(SpriteRec* pSprite) {
  if (!DropAllowed(pSprite)) return;
  Drop(pSprite, pSprite->type == 221 ? 53 : 54, kCallbackPodTrail);
}

void EjectCasing(SpriteRec* pSprite, int32_t z, int32_t side, int32_t speed) {
  Eject(pSprite, z, side, speed, 37, 40);
}

void EjectShell(SpriteRec* pSprite, int32_t z, int32_t side, int32_t speed) {
  Eject(pSprite, z, side, speed, 40, 20);
}
