// STAND-IN for damage and death and for hit-scans and missile impacts
// (issue 23), under their real names and signatures (src/actor.h): damage
// takes health through the damage factors and nothing dies of it; a monster
// killed outright, a detonation, a pod burst or a missile's impact removes
// the sprite; hit-scans hit nothing.  ConcussSprite and actBreakObject follow
// their full rules.  See standin.h.
#include <algorithm>

#include "src/actor.h"
#include "src/eventq.h"
#include "src/gib.h"
#include "src/lib/error.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/tile.h"

// Takes health from sprites, pushes them with blasts and queues them for removal. ConcussSprite
// works out a blast's strength from distance, uses it for the push and then passes it to
// actApplyDamage, which scales it by the target's own factor and stores the new health. Removal
// goes through actQueueStatus with kStatFree, and sprites already marked kStatusPending are not
// queued again.
static constexpr char kSourceName[] = "src\\actor";

// The amount is in sixteenths of a health point and the result in whole points. With amount 160
// and factor 128, (160 * 128) >> 8 gives 80, so health 1000 becomes 920 and 5 is returned. nSource
// may be negative.
int actApplyDamage(int nSource, int nTarget, int damageType, int amount) {
  dassert(nSource < kMaxSprites);
  dassert(nTarget >= 0 && nTarget < kMaxSprites);
  dassert(damageType >= 0 && damageType < kDamageMax);
  SpriteRec* t = &sprite[nTarget];
  XSprite* x = actXSprite(nTarget);
  // A thing with no health left stops here, while a dude with none goes on to the last branch
  // below and also gets 0.
  if ((t->flags2 & kStatusPending) || !x || x->locked() || (x->health() == 0 && t->statnum != kStatDude)) return 0;
  int32_t factor;
  if (t->statnum == kStatThing && t->type >= kThingBase && t->type < kThingMax)
    factor = gThingInfo[t->type - kThingBase].damageFactor[damageType];
  else if (t->statnum == kStatDude && actIsDudeType(t->type) && x->health() > 0)
    factor = gDudeInfo[t->type - kDudeBase].scaledDamageFactor[damageType];
  else
    return t->statnum == kStatDude ? 0 : amount / 16;
  // A factor of 256 leaves the amount unchanged. The product is taken in 64 bits so that a large
  // amount cannot overflow.
  int64_t dealt = (int64_t(amount) * factor) >> 8;
  // Health is held between 0 and 0xFFF before it is packed into its field.
  x->health(actHealthField(int32_t(std::clamp<int64_t>(x->health() - dealt, 0, 0xFFF))));
  return int(dealt / 16);
}

void ConcussSprite(int nSource, int nTarget, int32_t x, int32_t y, int32_t z, int32_t damage) {
  SpriteRec* t = &sprite[nTarget];
  // Heights are 16 times finer than x and y, so the shift brings dz to the same scale before the
  // squares are added.
  int64_t dx = int64_t(t->x) - x, dy = int64_t(t->y) - y, dz = (int64_t(t->z) - z) >> 4;
  // The added 0x40000 is 512 squared. It keeps the divisor above zero and sets the falloff: damage
  // 100 stays 100 at distance 0 and becomes 50 at distance 512.
  int64_t dist2 = dx * dx + dy * dy + dz * dz + 0x40000;
  dassert(dist2 > 0);
  int64_t d = int64_t(damage) * 0x40000 / dist2;
  // Only sprites with kPhysMove are pushed; the others go straight to the damage.
  if (t->flags2 & kPhysMove) {
    int32_t mass;
    if (actIsDudeType(t->type)) {
      mass = gDudeInfo[t->type - kDudeBase].mass;
    } else if (t->type >= kThingBase && t->type < kThingMax) {
      mass = gThingInfo[t->type - kThingBase].mass;
    } else {
      ThrowError("Unexpected type in ConcussSprite(): Sprite: %d  Type: %d  Stat: %d", nTarget, t->type, t->statnum);
      return;
    }
    dassert(mass > 0);
    int pic = t->picnum;
    // A picture number out of range gives area 0, so there is no push but the damage still
    // follows.
    int64_t area = pic >= 0 && pic < kMaxTiles
                       ? (int64_t(tilewidth[pic]) * t->scalex * tileheight[pic] * t->scaley) >> 1
                       : 0;
    // Multiplying before dividing keeps the fraction that a small d over a large mass would lose.
    int64_t k = d * area / mass;
    gVelocityX[nTarget] += int32_t((k * dx) >> 16);
    gVelocityY[nTarget] += int32_t((k * dy) >> 16);
    gVelocityZ[nTarget] += int32_t((k * dz) >> 16);
  }
  actApplyDamage(nSource, nTarget, kDamageExplode, int(d));
}

void actRadiusDamage(int, int32_t, int32_t, int32_t, int, int32_t, int32_t, int32_t, int, int, int32_t) {}

void actKillDude(int, int nSprite, int, int) {
  XSprite* x = actXSprite(nSprite);
  if (x) x->health(0);
  gKillTally.CountKill(nSprite);
  if (!(sprite[nSprite].flags2 & kStatusPending)) actQueueStatus(nSprite, kStatFree);
}

void actDetonate(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  if (!actXSprite(nSprite) || s->statnum == kStatExplode || (s->flags2 & kStatusPending)) return;
  // Sound and queued events refer to this sprite, so both are ended before it is queued for
  // removal.
  sfxStopSpriteSound(s, -1, -1);
  evqCancel(nSprite, kObjSprite);
  gVelocityX[nSprite] = gVelocityY[nSprite] = gVelocityZ[nSprite] = 0;
  actQueueStatus(nSprite, kStatFree);
}

void actPodBurst(int nSprite, int) {
  if (!(sprite[nSprite].flags2 & kStatusPending)) actQueueStatus(nSprite, kStatFree);
}

void actBreakObject(int nSprite, int nXSprite) {
  SpriteRec* s = &sprite[nSprite];
  XSprite* x = &xsprite[nXSprite];
  // Zero means no gib, and other values are one above the gib number: a parameter of 5 scatters
  // gib 4. The third also needs a running burn timer.
  auto gib = [](int16_t g) { return std::clamp<int>(g, 0, 31); };
  int g1 = gib(x->param1()), g2 = gib(x->param2()), g3 = gib(x->param3());
  if (g1 > 0) ScatterGibs(s, g1 - 1, nullptr, nullptr);
  if (g2 > 0) ScatterGibs(s, g2 - 1, nullptr, nullptr);
  if (g3 > 0 && x->burnTimer()) ScatterGibs(s, g3 - 1, nullptr, nullptr);
  if (x->param4()) sfxStartAtPoint(s->x, s->y, s->z, x->param4(), s->sectnum);
  if (x->dropItem()) actDropItem(nSprite, x->dropItem());
  // Sprites with flag 0x8000 or kRespawnAttr stay in place after their gibs, sound and drop.
  if (!(s->flags & 0x8000) && !(s->flags2 & kRespawnAttr) && !(s->flags2 & kStatusPending))
    actQueueStatus(nSprite, kStatFree);
}

// ---- Hit-scans and impacts ----------------------------------------------------

void actImpactMissile(int nSprite, int) {
  if (!(sprite[nSprite].flags2 & kStatusPending)) actQueueStatus(nSprite, kStatFree);
}

void actTraceVector(int, int32_t, int32_t, int32_t, int32_t, int32_t, int vectorType) {
  dassert(vectorType >= 0 && vectorType < kVectorMax);
}

