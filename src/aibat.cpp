// The bat: states, thinks, moves, its bite and its rows of the reactions.
#include "src/aibat.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/engine/geometry.h"
#include "src/lib/random.h"
#include "src/seq.h"

// Flies the bat through a table of states whose routines enter one another. An alert starts the
// chase; its think measures the target and picks bite, swoop or climb. Swoop and climb lead back
// to the chase, the bite by way of a pondered dodge. When the target is dropped, the roost move
// ends in idle. Moves run on each tick and thinks on every fourth, so a choice holds for several
// ticks.
int gBatBiteClient = -1;

#define S(id) (&gBatStates[id])
// S(id) picks an entry by its enum value, so the rows must stand in BatStateId order. The row
// comments are labels that nothing checks, and the assert below guards the count alone.
const AiState gBatStates[kBatStateCount] = {
    /* kBatIdle */ {0, nullptr, 0, nullptr, nullptr, batThinkIdle, nullptr},
    /* kBatFlyIdle */ {6, nullptr, 0, nullptr, nullptr, batThinkIdle, nullptr},
    /* kBatChase */ {6, nullptr, 0, nullptr, batMoveChase, batThinkChase, S(kBatFlyIdle)},
    /* kBatPonder */ {6, nullptr, 0, nullptr, nullptr, batThinkPonder, nullptr},
    /* kBatGoto */ {6, nullptr, 600, nullptr, batMoveChase, batThinkGoto, S(kBatFlyIdle)},
    /* kBatBite */ {7, &gBatBiteClient, 60, nullptr, nullptr, nullptr, S(kBatPonder)},
    /* kBatRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kBatChase)},
    /* kBatSearch */ {6, nullptr, 120, nullptr, batMoveChase, batThinkSearch, S(kBatFlyIdle)},
    /* kBatSwoop */ {6, nullptr, 60, nullptr, batMoveSwoop, batThinkChase, S(kBatChase)},
    /* kBatClimb */ {6, nullptr, 0, nullptr, batMoveClimb, batThinkChase, S(kBatChase)},
    /* kBatReturn */ {6, nullptr, 60, nullptr, aiMoveTurnOnly, nullptr, S(kBatChase)},
    // The think slot holds a move: it pushes only on every fourth tick.
    /* kBatRoost */ {6, nullptr, 0, nullptr, batMoveRoost, batMoveChase, nullptr},
    /* kBatDodgeUp */ {6, nullptr, 120, nullptr, batMoveDodgeUp, nullptr, S(kBatChase)},
    /* kBatDodgeDown */ {6, nullptr, 120, nullptr, batMoveDodgeDown, nullptr, S(kBatChase)},
};
static_assert(kBatStateCount == kAiKindStates[kAiKindBat]);

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

constexpr AiFlyMove kChase = {AiWideTurn::Stop, 256, true, 16384, 512, AiForward::Add, 0, 2, 4, false,
                              AiVertical::Keep, 0, 0, 0};
// z grows downward, so a positive vertical speed sinks and a negative one rises. The climb below
// is about two thirds as fast as this swoop.
constexpr AiFlyMove kSwoop = {AiWideTurn::GoalPlus512, 0, true, 768, 512, AiForward::Add, 0, 2, 2, false,
                              AiVertical::Constant, 279620, 0, 0};
constexpr AiFlyMove kClimb = {AiWideTurn::AnglePlus512, 0, true, 8192, 512, AiForward::Add, 0, 2, 2, false,
                              AiVertical::Constant, -185685, 0, 0};

// A sideways push to the side of the dodge; with no side chosen, to the
// negative side.
void PushSideways(SpriteRec* s, XSprite* x) {
  int n = aiSpriteIndex(s);
  int32_t f, g;
  // The velocity is split along and across the facing; only the across part g changes, and both go
  // back under the same angle. With g 100 and accel 40, sidestep 1 gives 140, while 0 or -1 gives
  // 60.
  aiVelocityFrame(n, s->angle, &f, &g);
  int32_t accel = gDudeInfo[s->type - kDudeBase].sidestepAccel;
  g = x->sidestep() > 0 ? g + accel : g - accel;
  aiSetVelocityFrame(n, s->angle, f, g);
}

// ---- Reactions ----

const int16_t kBatTypes[] = {219};

void BatRegisterClients() { gBatBiteClient = seqAddClient(batBiteTrigger); }

void BatPrepare(SpriteRec* s, XSprite* x) {
  aiScratch[s->extra].scratchWord = 0;
  aiScratch[s->extra].activeFlag = 0;
  Enter(s, x, kBatIdle);
}

void BatAlert(SpriteRec* s, XSprite* x) {
  aiScratch[s->extra].scratchWord = 0;
  aiScratch[s->extra].activeFlag = 1;
  // A roosting bat takes wing again.
  if (s->flags2 == 0) actSetFlags2(aiSpriteIndex(s), 9);
  if (x->target() == -1) {
    Enter(s, x, kBatSearch);
    return;
  }
  // Drawn only when there is a target, an order that replays rely on. 20480 of 32768 values give
  // the cry, five in eight.
  if (gameRand() < 20480) aiPlaySound(s, 2000, 1, -1);
  Enter(s, x, kBatChase);
}

void BatRecoil(SpriteRec* s, XSprite* x, bool) {
  // Priority 2 beats the alert cry's 1, so a hit is heard even while that cry still holds.
  aiPlaySound(s, 2002, 2, -1);
  Enter(s, x, kBatRecoil);
}

}  // namespace

const AiKind gAiKindBat = {gBatStates, kBatStateCount, kBatTypes, 1,         BatRegisterClients,
                           BatPrepare, BatAlert,       nullptr,   BatRecoil};

// ---- Thinks ----

void batThinkIdle(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkIdleHome(pSprite, pXSprite, {true, S(kBatReturn), {false, false}});
}

void batThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, batThinkIdle); }

void batThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kBatSearch), batThinkIdle);
}

void batThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::Power13);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  // Only a target inside both sight range and field of view gets past this switch. A blocked view
  // climbs and keeps the target; one too far off or outside the view is dropped.
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: Enter(s, x, kBatGoto); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: Enter(s, x, kBatSearch); return;
    case AiChaseOutcome::Blocked: Enter(s, x, kBatClimb); return;
    case AiChaseOutcome::InReach:
      if (c.d < info.sightRange && std::abs(c.delta) <= info.fieldOfView) break;
      [[fallthrough]];
    case AiChaseOutcome::TooFar:
      x->target(-1);
      Enter(s, x, kBatRoost);
      return;
  }
  const SpriteRec* t = &sprite[c.nTarget];
  aiSetTargetSprite(x, c.nTarget);
  const int64_t E = int64_t(t->scaley - s->scaley) * info.eyeHeight * 4;
  const int64_t above = int64_t(floorzatpoint(s->sectnum, s->x, s->y)) - aiSpriteBottom(s);
  // 85 of 2048 angle units is about 15 degrees to either side. The tests run in order and each
  // needs facing; when none holds, the current state goes on. With E 0 and distance 3000, a floor
  // clearance of 30000 gives the swoop, one of 10000 the climb.
  const bool facing = std::abs(c.delta) < 85;
  if (E < 8192 && c.d < 512 && facing)
    Enter(s, x, kBatBite);
  else if ((E > 20480 || above > 20480) && c.d > 2048 && c.d < 5120 && facing)
    Enter(s, x, kBatSwoop);
  else if ((E < 12288 || above < 12288) && facing)
    Enter(s, x, kBatClimb);
}

void batThinkPonder(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::None);
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget:
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: Enter(s, x, kBatSearch); return;
    case AiChaseOutcome::TooFar:
    case AiChaseOutcome::Blocked:
      Enter(s, x, kBatGoto);
      x->target(-1);
      return;
    case AiChaseOutcome::InReach: break;
  }
  aiSetTargetSprite(x, c.nTarget);
  const int64_t H = int64_t(aiEyeOffset(&sprite[c.nTarget])) - aiEyeOffset(s);
  const int32_t d = c.d;
  const bool facing = std::abs(c.delta) < 85;
  // Whichever test matches, the outcome is one split: up for H through 16384, down above it. H
  // 12000 at distance 4000 while facing takes the first test, up; H 22000 at distance 1000 reaches
  // the last line, down.
  int next;
  if (H < 12288 && d > 3072 && d < 6144 && facing)
    next = kBatDodgeUp;
  else if (H > 20480 && d > 3072 && d < 6144 && facing)
    next = kBatDodgeDown;
  else if (H < 8192 && d < 512 && facing)
    next = kBatDodgeUp;
  else if (H > 24576 && d > 2048 && d < 5120 && facing)
    next = kBatDodgeDown;
  else if (H < 8192 && d > 2048 && d < 5120 && facing)
    next = kBatDodgeUp;
  else if (H < 8192 && facing && d > 5120)
    next = kBatDodgeUp;
  else
    next = H <= 16384 ? kBatDodgeUp : kBatDodgeDown;
  Enter(s, x, next);
}

// ---- Moves ----

void batMoveChase(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kChase); }
void batMoveSwoop(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kSwoop); }
void batMoveClimb(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kClimb); }

void batMoveDodgeUp(SpriteRec* pSprite, XSprite* pXSprite) {
  aiTurnTowardGoal(pSprite, pXSprite);
  PushSideways(pSprite, pXSprite);
  gVelocityZ[aiSpriteIndex(pSprite)] = -338602;
}

void batMoveDodgeDown(SpriteRec* pSprite, XSprite* pXSprite) {
  aiTurnTowardGoal(pSprite, pXSprite);
  // With no side chosen the bat just turns and its vertical speed is left alone, whereas the dodge
  // up still pushes and rises.
  if (pXSprite->sidestep() == 0) return;
  PushSideways(pSprite, pXSprite);
  gVelocityZ[aiSpriteIndex(pSprite)] = 279620;
}

// Up to the ceiling; once less than 4096 below the point there, it hangs.
void batMoveRoost(SpriteRec* pSprite, XSprite* pXSprite) {
  // The difference is how far the bat is below its goal. At z -30000 with the ceiling at -40000
  // the gap is 10000 and the goal is renewed; at -36000 the gap is 4000 and the bat settles.
  if (int64_t(pSprite->z) - pXSprite->targetZ() >= 4096) {
    int nSector = pSprite->sectnum;
    int32_t ceiling = nSector >= 0 && nSector < kMaxSectors ? sector[nSector].ceilheight : pSprite->z;
    aiSetGoalPoint(pXSprite, pSprite->x, pSprite->y, ceiling);
    return;
  }
  aiScratch[pSprite->extra].activeFlag = 0;
  // BatAlert takes zero flags2 as the mark of a roosting bat and sets them to 9 again.
  actSetFlags2(aiSpriteIndex(pSprite), 0);
  Enter(pSprite, pXSprite, kBatIdle);
}

// ---- Trigger ----

void batBiteTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  int32_t dz = aiEyeOffset(&sprite[nTarget]) - aiEyeOffset(s);
  // Height alone is aimed at the target; sideways the bite follows the bat's facing, so a target
  // that has stepped aside can be missed.
  actTraceVector(aiSpriteIndex(s), 0, 0, actor::Cos(s->angle) >> 16, actor::Sin(s->angle) >> 16, dz, 6);
}
