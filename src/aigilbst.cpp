// The gill: states, thinks, moves, its bite and its rows of the reactions.
#include "src/aigilbst.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/engine/geometry.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/sfx.h"

// Moves one dude type that both walks and swims, with a land set and a swim set of states in one
// table. The choice between the sets is made from the sector when a state is entered, so a gill
// that changes element changes set at its next such step. Both sets bite through the same trigger,
// called by the bite sequences through a client id that must be registered first. The swim thinks
// stay within the swim set.
int gGillBiteClient = -1;

#define S(id) (&gGillStates[id])
// Rows follow GillStateId. The land bite has no think and lasts 120, while the swim bite keeps
// running gillThinkSwimChase and can be broken off.
const AiState gGillStates[kGillStateCount] = {
    /* kGillIdle */ {0, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kGillChase */ {9, nullptr, 0, nullptr, aiMoveAhead, gillThinkChase, nullptr},
    /* kGillDodge */ {9, nullptr, 90, nullptr, aiMoveSidestep, nullptr, S(kGillChase)},
    /* kGillGoto */ {9, nullptr, 600, nullptr, aiMoveAhead, gillThinkGoto, S(kGillIdle)},
    /* kGillBite */ {6, &gGillBiteClient, 120, nullptr, nullptr, nullptr, S(kGillChase)},
    /* kGillSearch */ {9, nullptr, 120, nullptr, aiMoveAhead, gillThinkSearch, S(kGillIdle)},
    /* kGillRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kGillDodge)},
    /* kGillSwimIdle */ {10, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kGillSwimChase */ {10, nullptr, 0, nullptr, gillMoveSwimChase, gillThinkSwimChase, nullptr},
    /* kGillSwimDodge */ {10, nullptr, 90, nullptr, aiMoveSidestep, nullptr, S(kGillSwimChase)},
    /* kGillSwimGoto */ {10, nullptr, 600, nullptr, aiMoveAhead, gillThinkSwimGoto, S(kGillSwimIdle)},
    /* kGillSwimSearch */ {10, nullptr, 120, nullptr, aiMoveAhead, gillThinkSearch, S(kGillSwimIdle)},
    /* kGillSwimBite */ {7, &gGillBiteClient, 0, nullptr, nullptr, gillThinkSwimChase, S(kGillSwimChase)},
    /* kGillSwimRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kGillSwimDodge)},
    /* kGillSwimPursue */ {10, nullptr, 0, nullptr, gillMoveSwimPursue, gillThinkSwimChase, S(kGillSwimChase)},
};
// The table and kAiKindStates must grow together.
static_assert(kGillStateCount == kAiKindStates[kAiKindGill]);

// Names for two rows of the table itself, not copies, so their addresses equal those given by S().
const AiState& gillGoto = gGillStates[kGillGoto];
const AiState& gillSwimGoto = gGillStates[kGillSwimGoto];

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

bool Underwater(const SpriteRec* s) { return actSectorSubmerged(s->sectnum); }
// The land state comes first, the swim state second; swapping them still compiles. The sector is
// read at the moment of entry.
void EnterByWater(SpriteRec* s, XSprite* x, int land, int swim) { Enter(s, x, Underwater(s) ? swim : land); }

// Swimming: A = (forwardAccel - ((4 - difficulty) x 2^27) / 120 / 120) x 4;
// the chase adds A without a target sprite and A / 4 with one, the pursuit
// A / 2 and steers up or down to the target's eyes.
constexpr int kGillReduction = 27;
// By the formula above, difficulty 4 takes nothing off; difficulty 2 takes 268435456 / 120 / 120 =
// 18641 off forwardAccel before the x 4.
constexpr AiFlyMove kSwimChase = {AiWideTurn::Stop, 256, true, 16384, 1024, AiForward::Add, kGillReduction, 1, 4,
                                  false, AiVertical::Keep, 0, 0, 0};
constexpr AiFlyMove kSwimPursue = {AiWideTurn::AnglePlus512, 0, true, 8192, 1024, AiForward::Add, kGillReduction, 2,
                                   2, false, AiVertical::EyeDifference, 0, 0, 0};

// ---- Reactions ----

const int16_t kGillTypes[] = {217};

void GillRegisterClients() { gGillBiteClient = seqAddClient(gillBiteTrigger); }

// Starts in the land idle whatever the sector; the swim set comes in with the first alert or
// recoil that finds it submerged.
void GillPrepare(SpriteRec* s, XSprite* x) { Enter(s, x, kGillIdle); }

// Without a target it searches with no sound and no random draw.
void GillAlert(SpriteRec* s, XSprite* x) {
  if (x->target() == -1) {
    EnterByWater(s, x, kGillSearch, kGillSwimSearch);
    return;
  }
  // 8192 of 32768 values, a quarter of the draws, pick 1701.
  aiPlaySound(s, gameRand() < 8192 ? 1701 : 1700, 1, -1);
  EnterByWater(s, x, kGillChase, kGillSwimChase);
}

void GillRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 1702, 2, -1);
  EnterByWater(s, x, kGillRecoil, kGillSwimRecoil);
}

}  // namespace

const AiKind gAiKindGill = {gGillStates, kGillStateCount, kGillTypes, 1,         GillRegisterClients,
                            GillPrepare, GillAlert,       nullptr,    GillRecoil};

// Uses the same reduction as the two swim moves, so the value follows any change to
// kGillReduction.
int32_t gillSwimAccel(const SpriteRec* pSprite) { return aiFlyAccel(pSprite, kGillReduction) * 4; }

// ---- Thinks ----

void gillThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void gillThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  // A gill that went under during a land goto carries on with the swim search.
  aiThinkGotoWith(pSprite, pXSprite, 512, S(Underwater(pSprite) ? kGillSwimSearch : kGillSearch), aiLookForPlayers);
}

void gillThinkSwimGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kGillSwimSearch), aiLookForPlayers);
}

// The land chase. It gives up on a lost or blocked target, else takes it again, stores the slope
// toward it and bites or sidesteps when close. A target 4096 lower in z at distance 512 stores
// 4096 x 1024 / 512 = 8192; the 64-bit product keeps large differences from overflowing.
void gillThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::Power13);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget:
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: EnterByWater(s, x, kGillSearch, kGillSwimSearch); return;
    case AiChaseOutcome::TooFar:
    // On land a blocked view counts like a target too far away: it is dropped, and the gill goes
    // to its last point.
    case AiChaseOutcome::Blocked:
      EnterByWater(s, x, kGillGoto, kGillSwimGoto);
      sfxStartOnSprite(s, 1701, -1, 0);
      x->target(-1);
      return;
    case AiChaseOutcome::InReach:
      // Leaves the chase running without refreshing target or slope.
      if (c.d >= info.sightRange || std::abs(c.delta) > info.fieldOfView) return;
      break;
  }
  const SpriteRec* t = &sprite[c.nTarget];
  aiSetTargetSprite(x, c.nTarget);
  // On the target's own spot there is no slope to take; the last one stays.
  if (c.d != 0) aiAimSlope[s->extra] = int32_t((int64_t(t->z) - s->z) * 1024 / c.d);
  // Both limits are exclusive: 920 with a delta of 27 bites, 921 or 28 keeps walking.
  if (c.d >= 921 || std::abs(c.delta) >= 28) return;
  int hitType;
  int hit = aiTraceFellow(s, c.dx, c.dy, &hitType);
  // Only another gill in the way leads to a sidestep, which returns to the chase after its 90. Any
  // other result of the trace, a wall included, still bites.
  if (hit == kTraceSprite && hitType == s->type)
    EnterByWater(s, x, kGillDodge, kGillSwimDodge);
  else
    EnterByWater(s, x, kGillBite, kGillSwimBite);
}

// Shared by the swim chase, bite and pursuit. A bite therefore ends in the pursuit as soon as the
// target is out of reach or to one side.
void gillThinkSwimChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::Power13);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: Enter(s, x, kGillSwimGoto); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: Enter(s, x, kGillSwimSearch); return;
    case AiChaseOutcome::TooFar:
      Enter(s, x, kGillSwimGoto);
      x->target(-1);
      return;
    // Blocked arrives here together with InReach, because the sight test below replaces that
    // verdict.
    default: break;
  }
  // Under water the gill looks from its own z, not from its eyes.
  const SpriteRec* t = &sprite[c.nTarget];
  // Comes before the range and view limits, so a hidden target is pursued even when it lies
  // outside both; it is not taken again in that case.
  if (!lineofsight(t->x, t->y, t->z, t->sectnum, s->x, s->y, s->z, s->sectnum)) {
    Enter(s, x, kGillSwimPursue);
    return;
  }
  if (c.d >= info.sightRange || std::abs(c.delta) > info.fieldOfView) return;
  aiSetTargetSprite(x, c.nTarget);
  // No trace for fellows here, unlike on land: distance and angle alone decide.
  if (c.d < 1024 && std::abs(c.delta) < 85) {
    Enter(s, x, kGillSwimBite);
  } else {
    aiPlaySound(s, 1700, 1, -1);
    Enter(s, x, kGillSwimPursue);
  }
}

// ---- Moves ----

void gillMoveSwimChase(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kSwimChase); }
void gillMoveSwimPursue(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kSwimPursue); }

// ---- Trigger ----

void gillBiteTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // All four draws are made before the target is checked, so a bite uses the same number of random
  // values with or without one.
  int64_t r1 = gameRand(), r2 = gameRand(), r3 = gameRand(), r4 = gameRand();
  // Two draws summed favour the middle of the range -2000 to 1999: 16384 twice gives 2000 - 2000 =
  // 0, two zeros give -2000.
  int32_t dx = (actor::Cos(s->angle) >> 16) + int32_t(((r1 + r2) * 2000) >> 15) - 2000;
  int32_t dy = (actor::Sin(s->angle) >> 16) + int32_t(((r3 + r4) * 2000) >> 15) - 2000;
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  // Down toward a target below, as every other bite.
  int32_t dz = sprite[nTarget].z - s->z;
  int n = aiSpriteIndex(s);
  // The stray is drawn once, so all three traces take the same direction.
  for (int i = 0; i < 3; i++) actTraceVector(n, 0, 0, dx, dy, dz, 8);
}
