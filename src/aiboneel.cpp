// The bone eel: states, thinks, moves, its bite and its rows of the
// reactions.
#include "src/aiboneel.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/lib/random.h"
#include "src/seq.h"

// Hunts with three states, chase, swoop and climb, that share one think; it compares the tops and
// bottoms of the two sprites and switches between them or to the bite. Bite and recoil lead
// straight back to the chase. Losing the target leads to a search or to a wait in place, and both
// run out into idle. One reduction by difficulty weakens the step of all three moves.
int gEelBiteClient = -1;

#define S(id) (&gEelStates[id])
const AiState gEelStates[kEelStateCount] = {
    /* kEelIdle */ {0, nullptr, 0, nullptr, nullptr, eelThinkIdle, nullptr},
    /* kEelChase */ {0, nullptr, 0, nullptr, eelMoveChase, eelThinkChase, S(kEelIdle)},
    // No move: the eel waits where it is.
    /* kEelGoto */ {0, nullptr, 600, nullptr, nullptr, eelThinkGoto, S(kEelIdle)},
    /* kEelBite */ {7, &gEelBiteClient, 60, nullptr, nullptr, nullptr, S(kEelChase)},
    /* kEelRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kEelChase)},
    /* kEelSearch */ {0, nullptr, 120, nullptr, eelMoveChase, eelThinkSearch, S(kEelIdle)},
    /* kEelSwoop */ {0, nullptr, 60, nullptr, eelMoveSwoop, eelThinkChase, S(kEelChase)},
    /* kEelClimb */ {0, nullptr, 0, nullptr, eelMoveClimb, eelThinkChase, S(kEelChase)},
    /* kEelReturn */ {0, nullptr, 60, nullptr, aiMoveTurnOnly, nullptr, S(kEelChase)},
};
static_assert(kEelStateCount == kAiKindStates[kAiKindEel]);

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

// The eel's step is forwardAccel less ((4 - difficulty) x 2^26) / 120 / 120.
constexpr int kEelReduction = 26;
// By the formula above, difficulty 0 takes 18641 off the step, 2 takes 9320 and 4 nothing. The
// three moves and eelAccel share the constant, so they stay in agreement.
constexpr AiFlyMove kChase = {AiWideTurn::Stop, 256, false, 0, 921, AiForward::Add, kEelReduction, 2, 4, false,
                              AiVertical::Keep, 0, 0, 0};
constexpr AiFlyMove kSwoop = {AiWideTurn::Stop, 0, true, 16384, 921, AiForward::Add, kEelReduction, 2, 2, false,
                              AiVertical::Constant, 139810, 0, 0};
constexpr AiFlyMove kClimb = {AiWideTurn::Stop, 0, true, 8192, 921, AiForward::Add, kEelReduction, 2, 2, false,
                              AiVertical::Constant, -32768, 0, 0};

// ---- Reactions ----

const int16_t kEelTypes[] = {218};

// The state table holds the slot's address, so the constant kEelBite row sees the number stored
// here.
void EelRegisterClients() { gEelBiteClient = seqAddClient(eelBiteTrigger); }

void EelPrepare(SpriteRec* s, XSprite* x) {
  aiScratch[s->extra].scratchWord = 0;
  aiScratch[s->extra].activeFlag = 0;
  Enter(s, x, kEelIdle);
}

void EelAlert(SpriteRec* s, XSprite* x) {
  aiScratch[s->extra].scratchWord = 0;
  aiScratch[s->extra].activeFlag = 1;
  if (x->target() == -1) {
    Enter(s, x, kEelSearch);
    return;
  }
  // With a target there is always one draw and one sound: 1501 for a quarter of the values, 1500
  // for the rest. Without a target nothing is drawn.
  aiPlaySound(s, gameRand() < 8192 ? 1501 : 1500, 1, -1);
  Enter(s, x, kEelChase);
}

void EelRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 1502, 2, -1);
  Enter(s, x, kEelRecoil);
}

}  // namespace

const AiKind gAiKindEel = {gEelStates, kEelStateCount, kEelTypes, 1,         EelRegisterClients,
                           EelPrepare, EelAlert,       nullptr,   EelRecoil};

int32_t eelAccel(const SpriteRec* pSprite) { return aiFlyAccel(pSprite, kEelReduction); }

// ---- Thinks ----

void eelThinkIdle(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkIdleHome(pSprite, pXSprite, {true, S(kEelReturn), {false, false}});
}

void eelThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, eelThinkIdle); }

void eelThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kEelSearch), eelThinkIdle);
}

void eelThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::Power13);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: Enter(s, x, kEelGoto); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: Enter(s, x, kEelSearch); return;
    case AiChaseOutcome::TooFar:
      x->target(-1);
      Enter(s, x, kEelSearch);
      return;
    // Out of sight the eel keeps its course and its target.
    case AiChaseOutcome::Blocked: return;
    case AiChaseOutcome::InReach:
      // A target beyond sight range or outside the field of view changes nothing: the eel stays in
      // its state and keeps the target, where TooFar would have cleared it.
      if (c.d >= info.sightRange || std::abs(c.delta) > info.fieldOfView) return;
      break;
  }
  const SpriteRec* t = &sprite[c.nTarget];
  aiSetTargetSprite(x, c.nTarget);
  // A smaller z is higher. With the eel's top at 1000 and the target facing it, a target top of
  // 1500 at distance 600 gives the swoop, one of 1000 the bite. At distance 2000 a target from 400
  // to 900 lies wholly above and gives the climb; one from 800 to 3000 gives the swoop, as its
  // bottom is lower than the eel's top.
  const int32_t top = aiSpriteTop(s), targetTop = aiSpriteTop(t), targetBottom = aiSpriteBottom(t);
  if (std::abs(c.delta) >= 85) return;
  if (c.d < 921 && targetTop > top)
    Enter(s, x, kEelSwoop);
  else if (c.d <= 921)
    Enter(s, x, kEelBite);
  else if (targetBottom > top)
    Enter(s, x, kEelSwoop);
  else if (targetTop < top)
    Enter(s, x, kEelClimb);
}

// ---- Moves ----

void eelMoveChase(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kChase); }
void eelMoveSwoop(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kSwoop); }
void eelMoveClimb(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kClimb); }

// ---- Trigger ----

void eelBiteTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // The sequence calls this after the think chose the bite, so the target is looked up again; if
  // it is gone by then, nothing is hit.
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  int32_t dz = aiEyeOffset(&sprite[nTarget]) - aiEyeOffset(s);
  actTraceVector(aiSpriteIndex(s), 0, 0, actor::Cos(s->angle) >> 16, actor::Sin(s->angle) >> 16, dz, 7);
}
