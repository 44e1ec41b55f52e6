// The hound: states, thinks, triggers and its rows of the reactions.
#include "src/aihound.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/seq.h"

// Drives a dude with two attacks chosen by distance, a close bite and a missile at middle range.
// houndThinkChase enters an attack state, that state's sequence calls the matching trigger through
// its client id, and the state then leads back to the chase. Both ids stay -1 until
// HoundRegisterClients has run, and the table refers to them by address so that it sees the
// registered values.
int gHoundBiteClient = -1, gHoundBurnClient = -1;

#define S(id) (&gHoundStates[id])
const AiState gHoundStates[kHoundStateCount] = {
    /* kHoundIdle */ {0, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kHoundSearch */ {8, nullptr, 1800, nullptr, aiMoveAhead, houndThinkSearch, S(kHoundIdle)},
    /* kHoundChase */ {8, nullptr, 0, nullptr, aiMoveAhead, houndThinkChase, nullptr},
    /* kHoundRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kHoundSearch)},
    /* kHoundRecoil6 */ {4, nullptr, 0, nullptr, nullptr, nullptr, S(kHoundSearch)},
    /* kHoundGoto */ {8, nullptr, 600, nullptr, aiMoveAhead, houndThinkGoto, S(kHoundIdle)},
    /* kHoundBite */ {6, &gHoundBiteClient, 60, nullptr, nullptr, nullptr, S(kHoundChase)},
    /* kHoundBurn */ {7, &gHoundBurnClient, 60, nullptr, nullptr, nullptr, S(kHoundChase)},
};
static_assert(kHoundStateCount == kAiKindStates[kAiKindHound]);

namespace {

const int16_t kHoundTypes[] = {211};

void HoundRegisterClients() {
  gHoundBiteClient = seqAddClient(houndBiteTrigger);
  gHoundBurnClient = seqAddClient(houndBurnTrigger);
}

void HoundPrepare(SpriteRec* s, XSprite* x) { aiEnterState(s, x, S(kHoundIdle)); }

void HoundAlert(SpriteRec* s, XSprite* x) {
  if (x->target() == -1) {
    aiEnterState(s, x, S(kHoundSearch));
    return;
  }
  aiPlaySound(s, 1300, 1, -1);
  aiEnterState(s, x, S(kHoundChase));
}

void HoundRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 1302, 2, -1);
  // The type6Hit mark in the scratch record selects the recoil animation; both variants lead on to
  // the search state.
  aiEnterState(s, x, S(aiScratch[s->extra].type6Hit ? kHoundRecoil6 : kHoundRecoil));
}

}  // namespace

const AiKind gAiKindHound = {gHoundStates, kHoundStateCount, kHoundTypes, 1,           HoundRegisterClients,
                             HoundPrepare, HoundAlert,       nullptr,     HoundRecoil};

void houndThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void houndThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kHoundSearch), aiLookForPlayers);
}

// Both attacks need the target less than 85 off the heading. At 613 the hound bites, from 614 to
// 1280 it keeps walking, from 1281 to 2815 it launches the missile, and from 2816 on it walks
// again.
void houndThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c;
  if (!aiChaseSight(pSprite, pXSprite, AiHidden::Power13, S(kHoundGoto), S(kHoundSearch), &c)) return;
  if (std::abs(c.delta) >= 85) return;
  if (c.d > 1280 && c.d < 2816)
    aiEnterState(pSprite, pXSprite, S(kHoundBurn));
  else if (c.d < 614)
    aiEnterState(pSprite, pXSprite, S(kHoundBite));
}

void houndBiteTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // The target is looked up afresh, since it may have changed or gone between the chase's decision
  // and the sequence's trigger frame.
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  // Only players are bitten.
  if (nTarget < 0 || !actIsPlayerType(sprite[nTarget].type)) return;
  // Shifting by 16 takes the 2^30 cosines down to a direction of length 16384. The vertical part
  // is the plain height difference, not scaled by distance.
  actTraceVector(aiSpriteIndex(s), 0, 0, actor::Cos(s->angle) >> 16, actor::Sin(s->angle) >> 16,
                 sprite[nTarget].z - s->z, 15);
}

// Straight ahead and level, whatever the target.
void houndBurnTrigger(int, int nXIndex) {
  // No target is looked up here, so the missile is launched even when the target was lost after
  // the burn state began.
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  actLaunchMissile(aiSpriteIndex(s), 0, 0, actor::Cos(s->angle) >> 16, actor::Sin(s->angle) >> 16, 0, 308);
}
