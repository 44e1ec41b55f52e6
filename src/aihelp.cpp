// The monster kinds' shared thinks, the chase preamble and the trace for a
// fellow in the line of fire.
#include "src/aihelp.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/callback.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/player.h"
#include "src/settings.h"

// Supplies the steps that several dude kinds build their thinks and reactions from. The search and
// goto helpers choose a heading first and call the look last, so a look that alerts the dude has
// the final say on its state. aiChaseLook sorts the target into an outcome with the help of
// aiTargetHidden and aiSeesFrom, and leaves every change of state to its caller.
void aiThinkSearchWith(SpriteRec* pSprite, XSprite* pXSprite, AiFunc look) {
  aiPickHeading(pSprite, pXSprite, pXSprite->goalAngle());
  look(pSprite, pXSprite);
}

void aiThinkGotoWith(SpriteRec* pSprite, XSprite* pXSprite, int32_t radius, const AiState* search, AiFunc look) {
  int32_t dx = pXSprite->targetX() - pSprite->x, dy = pXSprite->targetY() - pSprite->y;
  // Heading 2040 and bearing 10 are only 18 apart on the 2048-step circle, but the unwrapped test
  // below sees 2030, so near the wrap the dude can stay in its goto state.
  int a = vectorangle(dx, dy);
  int32_t d = aiDistance(dx, dy);
  aiPickHeading(pSprite, pXSprite, a);
  // The angle difference is taken unwrapped, as the kinds' gotos always did.
  if (d < radius && std::abs(pSprite->angle - a) < gDudeInfo[pSprite->type - kDudeBase].fieldOfView && search)
    aiEnterState(pSprite, pXSprite, search);
  look(pSprite, pXSprite);
}

bool aiTargetHidden(const SpriteRec* pTarget, AiHidden hidden) {
  if (hidden == AiHidden::None || !actIsPlayerType(pTarget->type)) return false;
  int nPlayer = pTarget->type - kDudePlayer1;
  if (playerPowerupTime(nPlayer, 13) > 0) return true;
  return hidden == AiHidden::Power13or31 && playerPowerupTime(nPlayer, 31) > 0;
}

bool aiSeesFrom(const SpriteRec* pTarget, const SpriteRec* pSprite) {
  return lineofsight(pTarget->x, pTarget->y, pTarget->z, pTarget->sectnum, pSprite->x, pSprite->y, aiEyeZ(pSprite),
                     pSprite->sectnum) != 0;
}

AiChase aiChaseLook(SpriteRec* pSprite, XSprite* pXSprite, AiHidden hidden) {
  // The early returns leave nTarget at -1, so a caller may index sprite with it only for Hidden,
  // TooFar, Blocked or InReach.
  AiChase c{AiChaseOutcome::NoTarget, -1, 0, 0, 0, 0};
  int nRaw = pXSprite->target();
  if (nRaw == -1) return c;
  c.outcome = AiChaseOutcome::Dead;
  // A target outside the array has no position to turn toward.
  if (nRaw < 0 || nRaw >= kMaxSprites) return c;
  c.dx = sprite[nRaw].x - pSprite->x;
  c.dy = sprite[nRaw].y - pSprite->y;
  // The heading is picked before the health and power-up tests, so its random draw is also spent
  // on a dead or hidden target. Moving it down would shift later draws.
  aiPickHeading(pSprite, pXSprite, vectorangle(c.dx, c.dy));
  int nTarget = aiTargetSprite(pXSprite);
  if (nTarget < 0 || xsprite[sprite[nTarget].extra].health() == 0) return c;
  c.nTarget = nTarget;
  const SpriteRec* pTarget = &sprite[nTarget];
  if (aiTargetHidden(pTarget, hidden)) {
    c.outcome = AiChaseOutcome::Hidden;
    return c;
  }
  c.d = aiDistance(c.dx, c.dy);
  c.delta = aiAngleDelta(vectorangle(c.dx, c.dy), pSprite->angle);
  // A distance equal to sightRange still goes on to the line of sight test.
  if (c.d > gDudeInfo[pSprite->type - kDudeBase].sightRange) {
    c.outcome = AiChaseOutcome::TooFar;
    return c;
  }
  c.outcome = aiSeesFrom(pTarget, pSprite) ? AiChaseOutcome::InReach : AiChaseOutcome::Blocked;
  return c;
}

int aiTraceFellow(SpriteRec* pSprite, int32_t dx, int32_t dy, int* pHitType) {
  *pHitType = -1;
  // Standing on the target's spot leaves no direction to trace.
  if (dx == 0 && dy == 0) return kTraceNone;
  int hit = TraceRay(pSprite, pSprite->z, dx, dy, 0, 0x1000040, 0);
  int n = gTraceHit.hitsprite;
  if (hit == kTraceSprite && n >= 0 && n < kMaxSprites) *pHitType = sprite[n].type;
  return hit;
}

void aiCatchFire(SpriteRec* pSprite, XSprite* pXSprite, int burningType, const AiState* gotoState) {
  // The type changes before the state is entered, so anything that looks up gDudeInfo by type from
  // here on gets the burning kind's row.
  pSprite->type = int16_t(burningType);
  aiEnterState(pSprite, pXSprite, gotoState);
  int h = gDudeInfo[burningType - kDudeBase].startHealth;
  actRestoreHealth(pXSprite, h, h);
  // The subtraction yields the sprite's index, so pSprite must point into the sprite array and not
  // at a copy.
  evqCancelCallback(int(pSprite - sprite), kObjSprite, kCallbackBurning);
}

int aiDifficulty() { return gGameSettings.difficulty; }
