// The rat: states, thinks, its bite and its rows of the reactions.
#include "src/airat.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/seq.h"

// Runs a small walking dude whose single attack is a short-range bite. ratThinkChase enters the
// bite state, the sequence of that state calls ratBiteTrigger through gRatBiteClient, and the
// chase resumes afterwards. RatRegisterClients must run before a bite can reach the trigger,
// because the id is -1 until then.
int gRatBiteClient = -1;

#define S(id) (&gRatStates[id])
// A hurt rat passes from recoil to dodge and then back to the chase. Neither of those states has a
// move or a think, so nothing in them steers the rat.
const AiState gRatStates[kRatStateCount] = {
    /* kRatIdle */ {0, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kRatSearch */ {7, nullptr, 1800, nullptr, aiMoveAhead, ratThinkSearch, S(kRatIdle)},
    /* kRatChase */ {7, nullptr, 0, nullptr, aiMoveAhead, ratThinkChase, nullptr},
    /* kRatDodge */ {7, nullptr, 0, nullptr, nullptr, nullptr, S(kRatChase)},
    /* kRatRecoil */ {7, nullptr, 0, nullptr, nullptr, nullptr, S(kRatDodge)},
    /* kRatGoto */ {7, nullptr, 600, nullptr, aiMoveAhead, ratThinkGoto, S(kRatIdle)},
    /* kRatBite */ {6, &gRatBiteClient, 120, nullptr, nullptr, nullptr, S(kRatChase)},
};
static_assert(kRatStateCount == kAiKindStates[kAiKindRat]);

namespace {

const int16_t kRatTypes[] = {220};

void RatRegisterClients() { gRatBiteClient = seqAddClient(ratBiteTrigger); }

void RatPrepare(SpriteRec* s, XSprite* x) { aiEnterState(s, x, S(kRatIdle)); }

void RatAlert(SpriteRec* s, XSprite* x) {
  // Being alerted with no target sprite leads to a silent search instead of the cry and the chase.
  if (x->target() == -1) {
    aiEnterState(s, x, S(kRatSearch));
    return;
  }
  aiPlaySound(s, 2100, 1, -1);
  aiEnterState(s, x, S(kRatChase));
}

void RatRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 2102, 2, -1);
  aiEnterState(s, x, S(kRatRecoil));
}

}  // namespace

const AiKind gAiKindRat = {gRatStates, kRatStateCount, kRatTypes, 1,         RatRegisterClients,
                           RatPrepare, RatAlert,       nullptr,   RatRecoil};

void ratThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void ratThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kRatSearch), aiLookForPlayers);
}

// A target 920 away and 84 off the heading is bitten; at 921 or 85 the rat stays in the chase
// state and walks on.
void ratThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c;
  if (!aiChaseSight(pSprite, pXSprite, AiHidden::Power13, S(kRatGoto), S(kRatSearch), &c)) return;
  if (c.d < 921 && std::abs(c.delta) < 85) aiEnterState(pSprite, pXSprite, S(kRatBite));
}

void ratBiteTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // The target is read again at the trigger frame, because the chase that chose the bite ran
  // earlier and the target may be gone by now.
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  // Only players are bitten.
  if (nTarget < 0 || !actIsPlayerType(sprite[nTarget].type)) return;
  // The trace follows the rat's heading rather than the bearing to the target, so a player who
  // stepped aside during the bite can be missed. Only the vertical part is taken from the target.
  actTraceVector(aiSpriteIndex(s), 0, 0, actor::Cos(s->angle) >> 16, actor::Sin(s->angle) >> 16,
                 sprite[nTarget].z - s->z, 16);
}
