// The hand: states, thinks, the choke and its rows of the reactions.
#include "src/aihand.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/aiflyer.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/settings.h"

// Runs a walking dude that closes on its target and, through a sequence callback in its leap,
// seizes a player. The reactions in gAiKindHand pick the entry states, and the thinks in
// gHandStates move between them from there. The leap state holds the address of gHandChokeClient
// rather than its value, so the table can be built while the id is still -1 and
// HandRegisterClients fills it in later.
int gHandChokeClient = -1;

#define S(id) (&gHandStates[id])
const AiState gHandStates[kHandStateCount] = {
    /* kHandIdle */ {0, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kHandSearch */ {6, nullptr, 600, nullptr, aiMoveAhead, handThinkSearch, S(kHandIdle)},
    /* kHandChase */ {6, nullptr, 0, nullptr, aiMoveAhead, handThinkChase, nullptr},
    /* kHandRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kHandSearch)},
    /* kHandGoto */ {6, nullptr, 1800, nullptr, aiMoveAhead, handThinkGoto, S(kHandIdle)},
    /* kHandJump */ {7, &gHandChokeClient, 120, nullptr, nullptr, nullptr, S(kHandChase)},
};
static_assert(kHandStateCount == kAiKindStates[kAiKindHand]);

namespace {

const int16_t kHandTypes[] = {212};

void HandRegisterClients() { gHandChokeClient = seqAddClient(handChokeTrigger); }

void HandPrepare(SpriteRec* s, XSprite* x) { aiEnterState(s, x, S(kHandIdle)); }

void HandAlert(SpriteRec* s, XSprite* x) {
  // An alert without a target sprite starts a silent search; the cry is kept for a chase.
  if (x->target() == -1) {
    aiEnterState(s, x, S(kHandSearch));
    return;
  }
  aiPlaySound(s, 1900, 1, -1);
  aiEnterState(s, x, S(kHandChase));
}

void HandRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 1902, 2, -1);
  aiEnterState(s, x, S(kHandRecoil));
}

}  // namespace

const AiKind gAiKindHand = {gHandStates, kHandStateCount, kHandTypes, 1,         HandRegisterClients,
                            HandPrepare, HandAlert,       nullptr,    HandRecoil};

void handThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void handThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kHandSearch), aiLookForPlayers);
}

// The record c starts uninitialised and is read only after aiChaseSight returns true. A target 562
// away and 84 off the heading starts the leap; 563 or 85 does not.
void handThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c;
  if (!aiChaseSight(pSprite, pXSprite, AiHidden::Power13, S(kHandGoto), S(kHandSearch), &c)) return;
  // The leap is for single-player games only.
  if (c.d < 563 && std::abs(c.delta) < 85 && gGameSettings.gameType == 0) aiEnterState(pSprite, pXSprite, S(kHandJump));
}

void handChokeTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  PlayerRecord* pPlayer = nTarget >= 0 ? aiPlayerOfType(sprite[nTarget].type) : nullptr;
  // One hand at a time holds a player.
  if (!pPlayer || pPlayer->chokeHand) return;
  // The flag is set before the hand is queued for removal, so another hand triggering afterwards
  // stops at the chokeHand test above and stays in the world.
  pPlayer->chokeHand = 1;
  actQueueStatus(aiSpriteIndex(s), kStatFree);
}
