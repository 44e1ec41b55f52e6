// The tchern: states, thinks, triggers and its rows of the reactions.
#include "src/aitchern.h"

#include <algorithm>
#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/lib/random.h"
#include "src/seq.h"

// The three ids stay -1 until TchernRegisterClients stores the real ones. The state table holds
// their addresses, not their values, so the const rows pick up the registered ids without being
// changed.
int gTchernFireClient = -1, gTchernFire2Client = -1, gTchernBurnClient = -1;

#define S(id) (&gTchernStates[id])
// Rows stand in the order of TchernStateId, since S(id) indexes them directly. The last column is
// the state that follows: each attack leads back to the chase, a recoil to the search, and a
// search or goto that runs out to idle.
const AiState gTchernStates[kTchernStateCount] = {
    /* kTchernIdle */ {0, nullptr, 0, nullptr, nullptr, tchernThinkIdle, nullptr},
    /* kTchernSearch */ {8, nullptr, 1800, nullptr, aiMoveAhead, tchernThinkSearch, S(kTchernIdle)},
    /* kTchernChase */ {8, nullptr, 0, nullptr, aiMoveAhead, tchernThinkChase, nullptr},
    /* kTchernRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kTchernSearch)},
    /* kTchernGoto */ {8, nullptr, 600, nullptr, aiMoveAhead, tchernThinkGoto, S(kTchernIdle)},
    /* kTchernFire */ {6, &gTchernFireClient, 60, nullptr, nullptr, nullptr, S(kTchernChase)},
    /* kTchernFire2 */ {6, &gTchernFire2Client, 60, nullptr, nullptr, nullptr, S(kTchernChase)},
    /* kTchernBurn */ {7, &gTchernBurnClient, 60, nullptr, nullptr, nullptr, S(kTchernChase)},
};
static_assert(kTchernStateCount == kAiKindStates[kAiKindTchern]);

namespace {

constexpr AiAimOptions kAim = {false, 1, 256, 1048576, AiAimBlocked::Skip, false, false, false};
// Burning time a burn adds, and its caps for dudes and for the rest.
constexpr int kBurnStep = 40, kBurnCapDude = 2400, kBurnCapOther = 1200;

const int16_t kTchernTypes[] = {229};

// Has to run before an attack state is entered, because those rows read their client ids through
// the pointers set here.
void TchernRegisterClients() {
  gTchernFireClient = seqAddClient(tchernFireTrigger);
  gTchernFire2Client = seqAddClient(tchernFire2Trigger);
  gTchernBurnClient = seqAddClient(tchernBurnTrigger);
}

// The fire starts from the stored aim: nothing left from the record's
// earlier use.
void TchernPrepare(SpriteRec* s, XSprite* x) {
  aiAimSlope[s->extra] = 0;
  aiEnterState(s, x, S(kTchernIdle));
}

// Without a target the tchern starts searching silently; the alert sound belongs only to a chase
// that has someone to chase.
void TchernAlert(SpriteRec* s, XSprite* x) {
  if (x->target() == -1) {
    aiEnterState(s, x, S(kTchernSearch));
    return;
  }
  aiPlaySound(s, 2350 + aiRandomOf(7), 1, -1);
  aiEnterState(s, x, S(kTchernChase));
}

void TchernRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 2370 + aiRandomOf(6), 2, -1);
  aiEnterState(s, x, S(kTchernRecoil));
}

}  // namespace

// The 1 is the length of kTchernTypes and must grow with it. The null entry is the hurt reaction:
// damage starts nothing special here, unlike the zombies, which can catch fire.
const AiKind gAiKindTchern = {gTchernStates, kTchernStateCount, kTchernTypes, 1,            TchernRegisterClients,
                              TchernPrepare, TchernAlert,       nullptr,      TchernRecoil};

// ---- Thinks ----

// Its owner is no exception.
void tchernThinkIdle(SpriteRec* pSprite, XSprite* pXSprite) { aiLookForPlayersWith(pSprite, pXSprite, {false, false}); }

void tchernThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void tchernThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kTchernSearch), aiLookForPlayers);
}

void tchernThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c;
  // On false the think ends at once, since c then describes no target to attack. The goto and
  // search states are passed in as the ways out of the chase.
  if (!aiChaseSight(pSprite, pXSprite, AiHidden::Power13, S(kTchernGoto), S(kTchernSearch), &c)) return;
  // An attack needs the target nearly straight ahead; until then the chase state goes on moving
  // and turning.
  if (std::abs(c.delta) >= 85) return;
  // The bounds are strict, so the bands do not overlap: 5000 burns, 3000 fires the pair, 2000
  // fires the split shot. At 1280 or nearer, and at 7936 or farther, no attack starts and the
  // chase simply continues.
  if (c.d > 3328 && c.d < 7936)
    aiEnterState(pSprite, pXSprite, S(kTchernBurn));
  else if (c.d > 2816 && c.d < 3328)
    aiEnterState(pSprite, pXSprite, S(kTchernFire));
  else if (c.d > 1280 && c.d < 2816)
    aiEnterState(pSprite, pXSprite, S(kTchernFire2));
}

// ---- Triggers ----

void tchernBurnTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // The target is looked up again because the sequence calls this some time after the think chose
  // to burn; a target lost in between ends the attack quietly.
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  XSprite* t = &xsprite[sprite[nTarget].extra];
  // Must come before the timer is raised. A timer of zero means no burning callback is pending
  // yet, so one is scheduled; a target already alight only gets more time.
  if (t->burnTimer() == 0) evqScheduleCallback(nTarget, kObjSprite, 0, kCallbackBurning);
  int cap = sprite[nTarget].statnum == kStatDude ? kBurnCapDude : kBurnCapOther;
  // A dude at 2380 gets 2400, not 2420; anything that is not a dude stops at 1200.
  t->burnTimer(std::min(t->burnTimer() + kBurnStep, cap));
  t->burnSource(actOwnerCode(aiSpriteIndex(s)));
  // With 15-bit random numbers this is a chance of 12288 in 32768, or 37.5 percent, to follow the
  // burn with missiles at once instead of going back to the chase.
  if (gameRand() < 12288) aiEnterState(s, &xsprite[nXIndex], S(kTchernFire));
}

// Two missiles side by side along the aim.
void tchernFireTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  AiAim aim = aiAutoAim(s, &xsprite[nXIndex], kAim);
  int n = aiSpriteIndex(s);
  actLaunchMissile(n, -350, 0, aim.dx, aim.dy, aim.dz, 314);
  actLaunchMissile(n, 350, 0, aim.dx, aim.dy, aim.dz, 314);
}

// One missile along the aim (the slope as found, down toward a lower
// target), one straight ahead and level.
void tchernFire2Trigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  AiAim aim = aiAutoAim(s, &xsprite[nXIndex], kAim);
  int n = aiSpriteIndex(s);
  actLaunchMissile(n, 350, 0, aim.dx, aim.dy, aim.dz, 314);
  actLaunchMissile(n, -350, 0, actor::Cos(s->angle) >> 16, actor::Sin(s->angle) >> 16, 0, 314);
}
