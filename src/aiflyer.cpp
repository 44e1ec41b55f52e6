// The auto-aim of the missile throwers, the flyers' and swimmers' moves, the
// idle think with its home return and small helpers of the monster kinds.
#include "src/aiflyer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/engine/geometry.h"
#include "src/lib/random.h"
#include "src/player.h"
#include "src/triggers.h"

using actor::Cos;
using actor::Sin;

namespace {

// The type must be a dude type, since it indexes the table with no check; callers that may hold
// another sprite test it first.
const DudeInfo& InfoOf(const SpriteRec* s) { return gDudeInfo[s->type - kDudeBase]; }

// Keeps the low 32 bits, so a result too large for the field wraps round instead of being clamped:
// 2147483648 becomes -2147483648.
int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// v x 1024 / d; d is never 0 here (candidates at 0 are passed over).
int32_t PerDistance(int64_t v, int32_t d) { return Wrap32(v * 1024 / d); }

}  // namespace

// ---- Small helpers ---------------------------------------------------------------

int32_t aiSpriteTop(const SpriteRec* pSprite) {
  int32_t top, bottom;
  trgSpriteTopBottom(pSprite, &top, &bottom);
  return top;
}

int32_t aiSpriteBottom(const SpriteRec* pSprite) {
  int32_t top, bottom;
  trgSpriteTopBottom(pSprite, &top, &bottom);
  return bottom;
}

int32_t aiEyeOffset(const SpriteRec* pSprite) {
  if (!actIsDudeType(pSprite->type)) return 0;
  return InfoOf(pSprite).eyeHeight * pSprite->scaley * 4;
}

// Turns the index a sequence client receives into its dude, or null when the two no longer belong
// together. The sprite must point back at the same extension record, which catches a record that
// has since passed to another sprite. Triggers may use nXIndex as an index only after this
// succeeds.
SpriteRec* aiTriggerSprite(int nXIndex) {
  if (nXIndex <= 0 || nXIndex >= kMaxXSprites) return nullptr;
  int n = xsprite[nXIndex].reference();
  if (n < 0 || n >= kMaxSprites || sprite[n].extra != nXIndex || !actIsDudeType(sprite[n].type)) return nullptr;
  return &sprite[n];
}

int aiRandomOf(int n) { return int((int64_t(gameRand()) * n) >> 15); }

PlayerRecord* aiPlayerOfType(int type) {
  return actIsPlayerType(type) ? &gPlayerTable[type - kDudePlayer1] : nullptr;
}

// ---- The idle with its home return ---------------------------------------------

void aiThinkIdleHome(SpriteRec* pSprite, XSprite* pXSprite, const AiIdleHome& rules) {
  // While the active flag is set, the first ten calls look for players and count up; the next one
  // heads home. Without the flag it only looks.
  DudeScratch& scratch = aiScratch[pSprite->extra];
  if (scratch.activeFlag) {
    if (scratch.scratchWord >= 10) {
      // If the count is not reset, it stays at ten, and the next active idle think turns for home
      // at once.
      if (rules.resetCountAtHome) scratch.scratchWord = 0;
      pXSprite->goalAngle((pXSprite->goalAngle() + 256) & 2047);
      const Point3& home = gSpriteBase[aiSpriteIndex(pSprite)];
      aiSetGoalPoint(pXSprite, home.x, home.y, home.z);
      aiEnterState(pSprite, pXSprite, rules.returnState);
      return;
    }
    scratch.scratchWord++;
  }
  aiLookForPlayersWith(pSprite, pXSprite, rules.look);
}

// ---- The walkers' chase ----------------------------------------------------------

bool aiChaseSight(SpriteRec* pSprite, XSprite* pXSprite, AiHidden hidden, const AiState* gotoState,
                  const AiState* searchState, AiChase* pChase) {
  // The result is stored before any test, so the caller has it even on false. After false the
  // state has already been changed and the caller must not choose another.
  AiChase& c = *pChase = aiChaseLook(pSprite, pXSprite, hidden);
  const DudeInfo& info = InfoOf(pSprite);
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: aiEnterState(pSprite, pXSprite, gotoState); return false;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: aiEnterState(pSprite, pXSprite, searchState); return false;
    case AiChaseOutcome::InReach:
      if (c.d < info.sightRange && std::abs(c.delta) <= info.fieldOfView) break;
      [[fallthrough]];
    default:
      aiEnterState(pSprite, pXSprite, gotoState);
      pXSprite->target(-1);
      return false;
  }
  aiSetTargetSprite(pXSprite, c.nTarget);
  return true;
}

// ---- Auto-aim -------------------------------------------------------------------------

AiAim aiAutoAim(SpriteRec* pSprite, XSprite*, const AiAimOptions& o) {
  // The number is thrown away; the draw only moves the random sequence on by one.
  if (o.drawFirst) gameRand();
  const int nSelf = aiSpriteIndex(pSprite);
  const int a = pSprite->angle;
  const int32_t eyeZ = pSprite->z - InfoOf(pSprite).eyeHeight * pSprite->scaley * o.eyeFactor;
  const int32_t storedSlope = aiAimSlope[pSprite->extra];
  AiAim aim{Cos(a) >> 16, Sin(a) >> 16, storedSlope, -1};
  // Each accepted candidate lowers this, so the winner is the one closest to the line of the shot,
  // not the nearest to the shooter. On a tie the earlier in the list stays.
  int64_t best = std::numeric_limits<int32_t>::max();

  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    const SpriteRec* u = &sprite[n];
    if (n == nSelf || !(u->flags2 & 8) || !actIsDudeType(u->type)) continue;
    const int32_t D = aiDistance(u->x - pSprite->x, u->y - pSprite->y);
    // Distance 0 has to be skipped here, as the slope is divided by it further down.
    if (D == 0 || D > kAiAimRange) continue;

    // Where the dude will be when the shot gets there.
    const int64_t t = int64_t(D) * 4096 / std::max(o.leadSpeed, 1);
    const int32_t ux = Wrap32(u->x + ((int64_t(gVelocityX[n]) * t) >> 12));
    const int32_t uy = Wrap32(u->y + ((int64_t(gVelocityY[n]) * t) >> 12));
    const int32_t uz = Wrap32(u->z + ((int64_t(gVelocityZ[n]) * t) >> 8));

    // Where a shot along the heading and the aim so far passes at that range.
    const int32_t px = pSprite->x + actor::AlongX(D, a);
    const int32_t py = pSprite->y + actor::AlongY(D, a);
    // Without the stored slope the probe follows the aim found so far, so the order of the list
    // can affect which candidates pass.
    const int32_t probeSlope = o.probeWithStored ? storedSlope : aim.dz;
    const int64_t p = eyeZ + ((int64_t(D) * probeSlope) >> 10);
    const int64_t w = (int64_t(D) * 9460) >> 10;
    // Some part of the dude's body must lie within w above or below the probe height. The margin
    // widens with range, 9460 at a distance of 1024.
    if (p - w > aiSpriteBottom(u) || p + w < aiSpriteTop(u)) continue;

    const int64_t ex = (int64_t(px) - ux) >> 4, ey = (int64_t(py) - uy) >> 4, ez = (p - uz) >> 8;
    const uint64_t sum = uint64_t(ex * ex) + uint64_t(ey * ey) + uint64_t(ez * ez);
    // The sum is capped to 32 bits before the root, so a huge miss stays huge and cannot wrap into
    // a good score.
    const int64_t err = isqrt(uint32_t(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max())));
    if (err >= best) continue;

    const int b = vectorangle(ux - pSprite->x, uy - pSprite->y);
    if (std::abs(aiAngleDelta(b, a)) > o.maxAngle) continue;

    // The vertical value the candidate gives: its height over the shooter's,
    // or, eye to eye, its led eyes over the shooter's eyes.
    const int64_t v = o.eyeToEye ? int64_t(uz) - aiEyeOffset(u) - eyeZ : int64_t(u->z) - pSprite->z;
    // A candidate out of sight never becomes the choice, but it may still replace the vertical
    // aim, leaving heading and best untouched. For v = -8192 at D = 4096, Slope stores -2048 and
    // Raw stores -8192.
    if (!lineofsight(pSprite->x, pSprite->y, eyeZ, pSprite->sectnum, ux, uy, uz, u->sectnum)) {
      if (o.blocked == AiAimBlocked::Slope) aim.dz = PerDistance(v, D);
      if (o.blocked == AiAimBlocked::Raw) aim.dz = Wrap32(v);
      continue;
    }
    best = err;
    aim.dx = Cos(b) >> 16;
    aim.dy = Sin(b) >> 16;
    aim.dz = PerDistance(v, D);
    aim.nChosen = n;
    if (o.slopeCorrection) {
      // Applied to the slope by height difference, not by distance. With v = -6000 and D = 2000
      // the slope of -3072 becomes 6388. Exactly -2867 and exactly -12288 are left as they are.
      if (v > -12288 && v < -819 && v != -2867)
        aim.dz += 9460;
      else if (v < -12288)
        aim.dz -= 7500;
    }
  }
  return aim;
}

// ---- Flyers' and swimmers' moves ----------------------------------------------

int32_t aiFlyAccel(const SpriteRec* pSprite, int reductionShift) {
  int32_t accel = InfoOf(pSprite).forwardAccel;
  // Slows the dude on lower difficulties and takes nothing off at 4. With a shift of 26 and
  // difficulty 2, the reduction is 2 x 67108864 / 120 / 120 = 9320.
  if (reductionShift > 0) accel -= int32_t(int64_t(4 - aiDifficulty()) * (int64_t(1) << reductionShift) / 120 / 120);
  return accel;
}

// Turns first, then thrusts along the new facing, and sets the vertical speed last because two of
// its modes copy the forward speed just computed. Each early return leaves all velocities as they
// were.
void aiFlyMoveWith(SpriteRec* pSprite, XSprite* pXSprite, const AiFlyMove& m) {
  const int nSprite = aiSpriteIndex(pSprite);
  const int delta = aiTurnTowardGoal(pSprite, pXSprite);
  // More than 341 units off the goal, about 60 degrees, it only turns. GoalPlus512 moves the goal
  // a quarter turn away, while AnglePlus512 swings the sprite itself at once.
  if (std::abs(delta) > 341) {
    switch (m.wideTurn) {
      case AiWideTurn::Stop: break;
      case AiWideTurn::GoalPlus512: pXSprite->goalAngle((pSprite->angle + 512) & 2047); break;
      case AiWideTurn::AnglePlus512: pSprite->angle = int16_t((pSprite->angle + 512) & 2047); break;
    }
    return;
  }
  const bool noTarget = pXSprite->target() == -1;
  if (noTarget && m.extraTurnWithoutTarget)
    pSprite->angle = int16_t((pSprite->angle + m.extraTurnWithoutTarget) & 2047);
  const bool near = aiDistance(pXSprite->targetX() - pSprite->x, pXSprite->targetY() - pSprite->y) <= m.stopRadius;
  if (m.stopDraws) {
    // The draw stands before the distance test so that one number is used up on every pass, near
    // or not.
    if (gameRand() < m.stopChance && near) return;
  } else if (near) {
    return;
  }

  const int64_t add = int64_t(aiFlyAccel(pSprite, m.reductionShift)) * (noTarget ? m.multWithout : m.multWithTarget);
  int32_t f, g;
  aiVelocityFrame(nSprite, pSprite->angle, &f, &g);
  // Add builds on the present forward speed; the other mode replaces it.
  f = m.forward == AiForward::Add ? Wrap32(f + add) : Wrap32(add);
  if (m.halveSide) g /= 2;
  aiSetVelocityFrame(nSprite, pSprite->angle, f, g);

  // A first type of 0 means no limit by type.
  if (m.verticalFirstType && (pSprite->type < m.verticalFirstType || pSprite->type > m.verticalLastType)) return;
  switch (m.vertical) {
    case AiVertical::Keep: break;
    case AiVertical::Constant: gVelocityZ[nSprite] = m.verticalConstant; break;
    case AiVertical::Forward: gVelocityZ[nSprite] = f; break;
    case AiVertical::MinusForward: gVelocityZ[nSprite] = Wrap32(-int64_t(f)); break;
    case AiVertical::EyeDifference: {
      // Unscaled eye heights, as the swimmers steer.
      int nTarget = aiTargetSprite(pXSprite);
      // Without a living-type target the vertical speed stays as it was, and the table is not
      // indexed with a foreign type.
      if (nTarget < 0 || !actIsDudeType(sprite[nTarget].type)) break;
      const SpriteRec* t = &sprite[nTarget];
      int64_t own = int64_t(pSprite->z) + InfoOf(pSprite).eyeHeight;
      int64_t their = int64_t(t->z) + gDudeInfo[t->type - kDudeBase].eyeHeight;
      gVelocityZ[nSprite] = Wrap32((their - own) * 8);
      break;
    }
  }
}
