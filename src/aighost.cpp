// The ghost: states, thinks, moves, triggers and its rows of the reactions.
#include "src/aighost.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/engine/geometry.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/sfx.h"

// Runs a single flying dude type through a static state table, from idle and search to a chase
// that slashes, fires, dives or rises. The chase think only enters states; the slash and the
// missile come from triggers that the attack sequences call through client ids. The ids must be
// registered before an attack state is entered. Idle count, active flag and stored aim live in
// arrays indexed by the sprite's extra record, and are cleared when the dude is prepared.
int gGhostSlashClient = -1, gGhostFireClient = -1;

#define S(id) (&gGhostStates[id])
// Row order follows GhostStateId. The slash has no move of its own, while the fire state keeps
// steering through ghostMoveFire.
const AiState gGhostStates[kGhostStateCount] = {
    /* kGhostIdle */ {0, nullptr, 0, nullptr, nullptr, ghostThinkIdle, nullptr},
    /* kGhostChase */ {0, nullptr, 0, nullptr, ghostMoveForward, ghostThinkChase, S(kGhostIdle)},
    /* kGhostGoto */ {0, nullptr, 600, nullptr, ghostMoveForward, ghostThinkGoto, S(kGhostIdle)},
    /* kGhostSlash */ {6, &gGhostSlashClient, 120, nullptr, nullptr, nullptr, S(kGhostChase)},
    /* kGhostFire */ {6, &gGhostFireClient, 120, nullptr, ghostMoveFire, nullptr, S(kGhostChase)},
    /* kGhostRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kGhostChase)},
    /* kGhostRecoil6 */ {4, nullptr, 0, nullptr, nullptr, nullptr, S(kGhostChase)},
    /* kGhostSearch */ {0, nullptr, 120, nullptr, ghostMoveForward, ghostThinkSearch, S(kGhostIdle)},
    /* kGhostDive */ {0, nullptr, 120, nullptr, ghostMoveDive, ghostThinkChase, S(kGhostChase)},
    /* kGhostRise */ {0, nullptr, 0, nullptr, ghostMoveRise, ghostThinkChase, S(kGhostChase)},
    /* kGhostTurnHome */ {0, nullptr, 120, nullptr, aiMoveTurnOnly, nullptr, S(kGhostChase)},
};
// Ties the table to the count kept in kAiKindStates, so both change together.
static_assert(kGhostStateCount == kAiKindStates[kAiKindGhost]);

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

// P = forwardAccel x 4: P without a target sprite, P / 2 with one.
constexpr AiFlyMove kForward = {AiWideTurn::Stop, 256, true, 16384, 1024, AiForward::Add, 0, 2, 4, false,
                                AiVertical::Keep, 0, 0, 0};
// Sets the forward speed instead of adding to it and uses a fixed vertical value, so earlier speed
// does not build up during the shot.
constexpr AiFlyMove kFire = {AiWideTurn::GoalPlus512, 0, true, 768, 1024, AiForward::Set, 0, 2, 2, true,
                             AiVertical::Constant, 279620, 210, 210};
// Positive z is down: dive follows the forward speed downward, while kRise negates it to go up.
constexpr AiFlyMove kDive = {AiWideTurn::GoalPlus512, 0, true, 768, 1024, AiForward::Add, 0, 2, 2, false,
                             AiVertical::Forward, 0, 210, 210};
constexpr AiFlyMove kRise = {AiWideTurn::AnglePlus512, 0, true, 8192, 1024, AiForward::Add, 0, 2, 2, false,
                             AiVertical::MinusForward, 0, 210, 210};

constexpr AiAimOptions kFireAim = {true, 4, 256, 1747626, AiAimBlocked::Skip, true, false, false};

// ---- Reactions ----

const int16_t kGhostTypes[] = {210};

void GhostRegisterClients() {
  gGhostSlashClient = seqAddClient(ghostSlashTrigger);
  gGhostFireClient = seqAddClient(ghostFireTrigger);
}

void GhostPrepare(SpriteRec* s, XSprite* x) {
  // The fire starts from the stored aim: nothing left from the record's
  // earlier use.
  aiAimSlope[s->extra] = 0;
  // With the flag clear, the idle think does not head home until GhostAlert has set it.
  aiScratch[s->extra].scratchWord = 0;
  aiScratch[s->extra].activeFlag = 0;
  Enter(s, x, kGhostIdle);
}

// Without a target the ghost searches silently; with one it calls out and chases. Either way the
// idle count starts again from 0.
void GhostAlert(SpriteRec* s, XSprite* x) {
  aiScratch[s->extra].scratchWord = 0;
  aiScratch[s->extra].activeFlag = 1;
  if (x->target() == -1) {
    Enter(s, x, kGhostSearch);
    return;
  }
  aiPlaySound(s, 1600, 1, -1);
  Enter(s, x, kGhostChase);
}

void GhostRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 1602, 2, -1);
  // Reads type6Hit without clearing it. The two recoils differ only in their sequence, 4 or 5, and
  // both return to the chase.
  Enter(s, x, aiScratch[s->extra].type6Hit ? kGhostRecoil6 : kGhostRecoil);
}

}  // namespace

// The null stands in the slot for the hurt reaction: damage as such changes no state here. The 1
// is the length of kGhostTypes.
const AiKind gAiKindGhost = {gGhostStates, kGhostStateCount, kGhostTypes, 1,           GhostRegisterClients,
                             GhostPrepare, GhostAlert,       nullptr,     GhostRecoil};

// ---- Thinks ----

void ghostThinkIdle(SpriteRec* pSprite, XSprite* pXSprite) {
  // Leads home by way of the turn, then a chase that finds no target, then goto toward the stored
  // home point.
  aiThinkIdleHome(pSprite, pXSprite, {false, S(kGhostTurnHome), {false, true}});
}

void ghostThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void ghostThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kGhostSearch), aiLookForPlayers);
}

// Serves the chase, dive and rise states alike, so each think may replace the running move. It
// first settles a lost or blocked target, then tries slash or fire, and only when neither band
// fits considers a dive.
void ghostThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::Power13);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: Enter(s, x, kGhostGoto); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: Enter(s, x, kGhostSearch); return;
    case AiChaseOutcome::TooFar:
      Enter(s, x, kGhostGoto);
      // Only the target goes; the point last seen remains as the goal of the goto state.
      x->target(-1);
      return;
    case AiChaseOutcome::Blocked: Enter(s, x, kGhostRise); return;
    case AiChaseOutcome::InReach:
      // A target outside these limits changes nothing: the current state runs on and the target is
      // not taken again.
      if (c.d >= info.sightRange || std::abs(c.delta) > info.fieldOfView) return;
      break;
  }
  const SpriteRec* t = &sprite[c.nTarget];
  aiSetTargetSprite(x, c.nTarget);
  if (s->type != 210) return;
  const bool facing = std::abs(c.delta) < 85;
  // Facing at 900 means slash and at 5000 fire; at 3000, or at 1024 exactly, neither band fits and
  // the dive test follows.
  if ((c.d > 4096 && c.d < 8192 && facing) || (c.d < 1024 && facing)) {
    int attack = c.d < 1024 ? kGhostSlash : kGhostFire;
    int hitType;
    // The trace need not reach the target: open space, floor or ceiling will do. Another ghost in
    // the line, or another kind of hit such as a wall, stops the attack.
    switch (aiTraceFellow(s, c.dx, c.dy, &hitType)) {
      case kTraceNone:
      case kTraceFloor:
      case kTraceCeiling: Enter(s, x, attack); break;
      case kTraceSprite:
        if (hitType != s->type) Enter(s, x, attack);
        break;
      default: break;
    }
    // Also taken when the attack was held back, so a ghost in an attack band never dives in the
    // same think.
    return;
  }
  // A = H - E, the eye offsets' difference by scale; B the height above the floor.
  const int64_t A = int64_t(t->scaley - s->scaley) * info.eyeHeight * 4;
  // Floor z minus bottom z is positive in the air, as z grows downward.
  const int64_t B = int64_t(floorzatpoint(s->sectnum, s->x, s->y)) - aiSpriteBottom(s);
  // With equal scales A is 0, so only B can start the dive: B 9000 at distance 3000 dives, B 8000
  // does not.
  if ((A > 8192 || B > 8192) && c.d > 2048 && c.d < 5120) {
    aiPlaySound(s, 1600, 1, -1);
    Enter(s, x, kGhostDive);
  } else if ((A < 8192 || B < 8192) && facing) {
    aiPlaySound(s, 1600, 1, -1);
  }
}

// ---- Moves ----

void ghostMoveForward(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kForward); }
void ghostMoveFire(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kFire); }
void ghostMoveDive(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kDive); }
void ghostMoveRise(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kRise); }

// ---- Triggers ----

void ghostSlashTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // Comes before the target test, so a slash at nothing is still heard.
  sfxStartOnSprite(s, 1406, 0, 0);
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  // Difference of eye offsets by type and scale; the sprites' own z values do not enter.
  int32_t dz = aiEyeOffset(s) - aiEyeOffset(&sprite[nTarget]);
  int32_t cx = actor::Cos(s->angle) >> 16, sy = actor::Sin(s->angle) >> 16;
  int n = aiSpriteIndex(s);
  actTraceVector(n, 0, 0, cx, sy, dz, 12);
  // The draws keep their order as separate declarators. Each yields a stray of 0 to 49, added to
  // one side for the second trace and to the other for the third.
  int32_t r1 = gameRand(), r2 = gameRand();
  actTraceVector(n, 0, 0, cx + ((r2 * 50) >> 15), sy - ((r1 * 50) >> 15), dz, 12);
  int32_t r3 = gameRand(), r4 = gameRand();
  actTraceVector(n, 0, 0, cx - ((r4 * 50) >> 15), sy + ((r3 * 50) >> 15), dz, 12);
}

void ghostFireTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  AiAim aim = aiAutoAim(s, &xsprite[nXIndex], kFireAim);
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  // Anything but a player ends the shot here, before sound and missile. The index test guards the
  // lookup after it.
  if (nTarget < 0 || !actIsPlayerType(sprite[nTarget].type)) return;
  sfxStartOnSprite(s, 489, 0, 0);
  actLaunchMissile(aiSpriteIndex(s), 0, 0, aim.dx, aim.dy, aim.dz, 307);
}
