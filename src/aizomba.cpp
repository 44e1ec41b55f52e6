// The axe zombie: states, thinks, triggers and its rows of the reactions.
#include "src/aizomba.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiburn.h"
#include "src/aiflyer.h"
#include "src/aihelp.h"
#include "src/engine/geometry.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/sfx.h"

int gZombieHackClient = -1, gZombieSoundClient = -1;

#define S(id) (&gZombieStates[id])
// Rows follow ZombieStateId. A buried zombie goes through Rise and Risen into the search, a lying
// one through GetUp into Ponder, and a knocked-down one through StandUp into Ponder. Ponder is
// where the close fight is decided, so hacks and recoils return there too.
const AiState gZombieStates[kZombieStateCount] = {
    /* kZombieIdle */ {0, nullptr, 0, zombieEnterIdle, nullptr, aiLookForPlayers, nullptr},
    /* kZombieChase */ {8, nullptr, 0, nullptr, aiMoveAhead, zombieThinkChase, nullptr},
    /* kZombiePonder */ {0, nullptr, 0, nullptr, aiMoveTurnOnly, zombieThinkPonder, nullptr},
    /* kZombieGoto */ {8, nullptr, 1800, nullptr, aiMoveAhead, zombieThinkGoto, S(kZombieIdle)},
    /* kZombieHack */ {6, &gZombieHackClient, 80, nullptr, nullptr, nullptr, S(kZombiePonder)},
    /* kZombieSearch */ {8, nullptr, 1800, nullptr, aiMoveAhead, zombieThinkSearch, S(kZombieIdle)},
    /* kZombieRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kZombiePonder)},
    /* kZombieRecoil6 */ {4, nullptr, 0, nullptr, nullptr, nullptr, S(kZombiePonder)},
    /* kZombieKnockdown */ {1, nullptr, 360, nullptr, nullptr, nullptr, S(kZombieStandUp)},
    /* kZombieStandUp */ {11, &gZombieSoundClient, 0, nullptr, nullptr, nullptr, S(kZombiePonder)},
    /* kZombieBuried */ {12, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kZombieRisen */ {0, nullptr, 1, zombieEnterUpright, nullptr, nullptr, S(kZombieSearch)},
    /* kZombieRise */ {9, nullptr, 180, zombieEnterRise, nullptr, nullptr, S(kZombieRisen)},
    /* kZombieLying */ {10, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kZombieGetUp */ {11, &gZombieSoundClient, 0, zombieEnterUpright, nullptr, nullptr, S(kZombiePonder)},
};
static_assert(kZombieStateCount == kAiKindStates[kAiKindZombie]);

// A reference to the row itself, not a copy: states are told apart by address, so a copy would not
// compare equal to S(kZombieGoto).
const AiState& zombieGoto = gZombieStates[kZombieGoto];

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

bool InState(const XSprite* x, int id) { return aiCurrentState(x) == S(id); }

// Indexes gDudeInfo by type, so the sprite must be a dude; the hack trigger checks this for its
// target before calling.
int32_t EyeOffset(const SpriteRec* s) { return gDudeInfo[s->type - kDudeBase].eyeHeight * s->scaley * 4; }

const int16_t kZombieTypes[] = {203, 205, 244};

void ZombieRegisterClients() {
  gZombieHackClient = seqAddClient(zombieHackTrigger);
  gZombieSoundClient = seqAddClient(zombieSoundTrigger);
}

// The type placed in the map picks the waiting pose. Both special forms become type 203 on their
// way up and from then on share all of its reactions.
void ZombiePrepare(SpriteRec* s, XSprite* x) {
  switch (s->type) {
    case 205: Enter(s, x, kZombieBuried); break;
    case 244: Enter(s, x, kZombieLying); break;
    default: Enter(s, x, kZombieIdle); break;
  }
}

void ZombieAlert(SpriteRec* s, XSprite* x) {
  switch (s->type) {
    case 203:
      if (x->target() == -1) {
        Enter(s, x, kZombieSearch);
        return;
      }
      // The chance is 20480 in 32768, or 62.5 percent. Scaling a 15-bit number by 3 and shifting
      // gives 0 to 2, so the sound is 1103 to 1105; a draw of 16384 gives 49152 >> 15 = 1, hence
      // 1104.
      if (gameRand() < 20480) aiPlaySound(s, 1103 + int((int64_t(gameRand()) * 3) >> 15), 1, -1);
      Enter(s, x, kZombieChase);
      break;
    case 205:
      // The type stays 205 for the whole rise, so without this test a second alert would start the
      // rise over again.
      if (InState(x, kZombieBuried)) Enter(s, x, kZombieRise);
      break;
    case 244:
      // GetUp changes the type to 203 on entry, so later alerts take the first case and no longer
      // come here.
      if (InState(x, kZombieLying)) Enter(s, x, kZombieGetUp);
      break;
    default: break;
  }
}

void ZombieHurt(SpriteRec* s, XSprite* x, int damageType) {
  if (s->type != 203 && s->type != 205) return;
  // Only burn damage that leaves health at or below the threshold sets the zombie alight; other
  // damage, or a burn on a healthier zombie, is left to the recoil.
  if (damageType != kDamageBurn || x->health() > gDudeInfo[s->type - kDudeBase].burnThreshold) return;
  aiPlaySound(s, 361, 0, -1);
  aiPlaySound(s, 1106, 2, -1);
  aiCatchFire(s, x, 241, &burnZombieGoto);
}

void ZombieRecoil(SpriteRec* s, XSprite* x, bool) {
  // The lying form has no recoil of its own and takes the generic one, without the zombie's cry.
  if (s->type != 203 && s->type != 205) {
    aiEnterState(s, x, &genericRecoil);
    return;
  }
  aiPlaySound(s, 1106, 2, -1);
  // Heavy means strictly more than a third of the starting health, in whole numbers: with 100 the
  // limit is 33, so 33 is light and 34 is heavy.
  bool heavy = x->hitDamage() > gDudeInfo[s->type - kDudeBase].startHealth / 3;
  // This has to be tested before plain heavy, which would otherwise send these hits to the
  // knockdown too. A light hit with the flag set still gets the ordinary recoil.
  if (aiScratch[s->extra].type6Hit && heavy)
    Enter(s, x, kZombieRecoil6);
  else if (heavy)
    Enter(s, x, kZombieKnockdown);
  else
    Enter(s, x, kZombieRecoil);
}

}  // namespace

const AiKind gAiKindZombie = {gZombieStates, kZombieStateCount, kZombieTypes, 3,           ZombieRegisterClients,
                              ZombiePrepare, ZombieAlert,       ZombieHurt,   ZombieRecoil};

// Forgetting the target here means the next alert finds -1, and searches, unless a new target has
// been set by then.
void zombieEnterIdle(SpriteRec*, XSprite* pXSprite) { pXSprite->target(-1); }

// Turns the zombie toward the stored target point once, at the start; the rise state has no move
// or think that would turn it later.
void zombieEnterRise(SpriteRec* pSprite, XSprite* pXSprite) {
  sfxStartOnSprite(pSprite, 1100, -1, 0);
  pSprite->angle = int16_t(vectorangle(pXSprite->targetX() - pSprite->x, pXSprite->targetY() - pSprite->y));
}

// The new type makes every later gDudeInfo lookup and reaction use the data of the standing
// zombie. The flag is added with an or, so the other flags survive.
void zombieEnterUpright(SpriteRec* pSprite, XSprite*) {
  pSprite->type = 203;
  pSprite->flags2 |= kPhysMove;
}

// The search looks for victims through aiLookForVictims, where the idle and goto states look for
// players only.
void zombieThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkSearchWith(pSprite, pXSprite, aiLookForVictims);
}

void zombieThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 921, S(kZombieSearch), aiLookForPlayers);
}

// Each outcome but a target in reach and within the field of view leaves the chase. Passing both
// tests refreshes the target and may start a hack.
void zombieThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c = aiChaseLook(pSprite, pXSprite, AiHidden::Power13or31);
  const DudeInfo& info = gDudeInfo[pSprite->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget:
    case AiChaseOutcome::Dead: Enter(pSprite, pXSprite, kZombieSearch); return;
    case AiChaseOutcome::Hidden: Enter(pSprite, pXSprite, kZombieGoto); return;
    case AiChaseOutcome::InReach:
      if (std::abs(c.delta) <= info.fieldOfView) break;
      [[fallthrough]];
    default:
      Enter(pSprite, pXSprite, kZombieGoto);
      // Cleared after entering the goto state, so the zombie walks on without holding on to a
      // target it can no longer see.
      pXSprite->target(-1);
      return;
  }
  aiSetTargetSprite(pXSprite, c.nTarget);
  if (c.d < 1024 && std::abs(c.delta) < 85) Enter(pSprite, pXSprite, kZombieHack);
}

// Decides the next blow while the zombie stands still and turns. Unlike the chase, losing sight of
// the target here keeps it and goes back to chasing.
void zombieThinkPonder(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c = aiChaseLook(pSprite, pXSprite, AiHidden::Power13or31);
  const DudeInfo& info = gDudeInfo[pSprite->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget:
    case AiChaseOutcome::Dead: Enter(pSprite, pXSprite, kZombieSearch); return;
    case AiChaseOutcome::Hidden: Enter(pSprite, pXSprite, kZombieGoto); return;
    case AiChaseOutcome::InReach:
      if (std::abs(c.delta) <= info.fieldOfView) break;
      [[fallthrough]];
    default: Enter(pSprite, pXSprite, kZombieChase); return;
  }
  aiSetTargetSprite(pXSprite, c.nTarget);
  // Within 1024 but not yet facing the target, neither branch applies and the zombie stays here,
  // turning until it does.
  if (c.d >= 1024) {
    Enter(pSprite, pXSprite, kZombieChase);
  } else if (std::abs(c.delta) < 85) {
    sfxStartOnSprite(pSprite, 1101, 1, 0);
    Enter(pSprite, pXSprite, kZombieHack);
  }
}

// Aimed at the point where the target was last taken.
void zombieHackTrigger(int, int nXIndex) {
  SpriteRec* z = aiTriggerSprite(nXIndex);
  if (!z) return;
  XSprite* x = &xsprite[nXIndex];
  int nTarget = aiTargetSprite(x);
  if (nTarget < 0) return;
  const SpriteRec* t = &sprite[nTarget];
  int a = vectorangle(x->targetX() - z->x, x->targetY() - z->y);
  // The difference of the two eye heights tilts the blow. As z grows downward in this engine, a
  // zombie with the higher eye gets a positive value and strikes down; a target that is no dude
  // counts as height 0.
  int32_t dz = EyeOffset(z) - (actIsDudeType(t->type) ? EyeOffset(t) : 0);
  sfxStartOnSprite(z, 1101, 1, 0);
  actTraceVector(int(z - sprite), 0, 0, actor::Cos(a) >> 16, actor::Sin(a) >> 16, dz, 10);
}

void zombieSoundTrigger(int, int nXIndex) {
  if (SpriteRec* z = aiTriggerSprite(nXIndex)) sfxStartOnSprite(z, 1102, -1, 0);
}
