// The innocent: states, thinks and its rows of the reactions.
#include "src/aiinnoc.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/aiburn.h"
#include "src/aiflyer.h"
#include "src/shell.h"

// Moves a dude that has no attack state and therefore registers no sequence client. Its reactions
// enter gInnocStates, and innocThinkChase decides whether to drop the target, keep walking or stop
// beside it. Enough fire damage turns it into another dude type, after which it runs on
// burnCultGoto instead of this table.
#define S(id) (&gInnocStates[id])
const AiState gInnocStates[kInnocStateCount] = {
    /* kInnocIdle */ {0, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kInnocSearch */ {6, nullptr, 1800, nullptr, aiMoveAhead, innocThinkSearch, S(kInnocIdle)},
    /* kInnocChase */ {6, nullptr, 0, nullptr, aiMoveAhead, innocThinkChase, nullptr},
    /* kInnocRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kInnocChase)},
    /* kInnocRecoil6 */ {4, nullptr, 0, nullptr, nullptr, nullptr, S(kInnocChase)},
    /* kInnocGoto */ {6, nullptr, 600, nullptr, aiMoveAhead, innocThinkGoto, S(kInnocIdle)},
};
static_assert(kInnocStateCount == kAiKindStates[kAiKindInnoc]);

namespace {

void Scream(SpriteRec* s) { aiPlaySound(s, 7000 + aiRandomOf(6), 1, -1); }

const int16_t kInnocTypes[] = {245};

void InnocPrepare(SpriteRec* s, XSprite* x) { aiEnterState(s, x, S(kInnocIdle)); }

void InnocAlert(SpriteRec* s, XSprite* x) {
  if (x->target() == -1) {
    aiEnterState(s, x, S(kInnocSearch));
    return;
  }
  // A dude with no health left makes no sound but still enters the chase state.
  if (x->health() > 0) Scream(s);
  aiEnterState(s, x, S(kInnocChase));
}

// Only burn damage that leaves health at or below burnThreshold gets through, and immersion 1 or 2
// prevents ignition. With a threshold of 10, health 10 catches fire and 11 does not.
void InnocHurt(SpriteRec* s, XSprite* x, int damageType) {
  int immersion = x->immersion();
  if (damageType != kDamageBurn || x->health() > gDudeInfo[s->type - kDudeBase].burnThreshold) return;
  if (immersion == 1 || immersion == 2) return;
  aiCatchFire(s, x, 239, &burnCultGoto);
  aiPlaySound(s, 361, 0, -1);
  // The scratch record is stamped with a time 360 ticks ahead of the logic clock, next to the
  // burning cry that was just started.
  aiScratch[s->extra].soundUntil = gLogicClock + 360;
}

void InnocRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 7007 + aiRandomOf(2), 2, -1);
  aiEnterState(s, x, S(aiScratch[s->extra].type6Hit ? kInnocRecoil6 : kInnocRecoil));
}

}  // namespace

const AiKind gAiKindInnoc = {gInnocStates, kInnocStateCount, kInnocTypes, 1,           nullptr,
                             InnocPrepare, InnocAlert,       InnocHurt,   InnocRecoil};

void innocThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void innocThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kInnocSearch), aiLookForPlayers);
}

void innocThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  // With AiHidden::None the power-up test is skipped, so a player with one running still reaches
  // the player check below.
  AiChase c = aiChaseLook(s, x, AiHidden::None);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: aiEnterState(s, x, S(kInnocGoto)); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: aiEnterState(s, x, S(kInnocSearch)); return;
    // TooFar, Blocked and InReach fall through here. All three carry a valid nTarget, which the
    // sprite lookup that follows relies on.
    default: break;
  }
  // It never follows a player.
  if (actIsPlayerType(sprite[c.nTarget].type)) {
    aiEnterState(s, x, S(kInnocSearch));
    return;
  }
  // This range test is stricter than aiChaseLook's: a target at exactly sightRange is InReach
  // there but given up here.
  if (c.outcome != AiChaseOutcome::InReach || c.d >= info.sightRange || std::abs(c.delta) > info.fieldOfView) {
    Scream(s);
    aiEnterState(s, x, S(kInnocGoto));
    // The target is cleared so that the goto state does not start out with the abandoned sprite
    // still set.
    x->target(-1);
    return;
  }
  aiSetTargetSprite(x, c.nTarget);
  // Within 1638 and nearly straight ahead the dude stops in the idle state, where it looks for
  // players again.
  if (c.d < 1638 && std::abs(c.delta) < 85) aiEnterState(s, x, S(kInnocIdle));
}
