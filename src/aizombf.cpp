// The fat zombie: states, thinks, triggers and its rows of the reactions.
#include "src/aizombf.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiburn.h"
#include "src/aiflyer.h"
#include "src/aihelp.h"
#include "src/engine/geometry.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/sfx.h"

int gFatZombieHackClient = -1, gFatZombieSpitClient = -1, gFatZombieThrowClient = -1;

#define S(id) (&gFatZombieStates[id])
// Dodge shares its think with the chase, so a sidestepping zombie may attack as soon as its line
// is clear. Both recoils and all three attacks return to the chase.
const AiState gFatZombieStates[kFatZombieStateCount] = {
    /* kFatZombieIdle */ {0, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kFatZombieChase */ {8, nullptr, 0, nullptr, aiMoveAhead, fatZombieThinkChase, nullptr},
    /* kFatZombieGoto */ {8, nullptr, 600, nullptr, aiMoveAhead, fatZombieThinkGoto, S(kFatZombieIdle)},
    /* kFatZombieDodge */ {8, nullptr, 0, nullptr, aiMoveSidestep, fatZombieThinkChase, S(kFatZombieChase)},
    /* kFatZombieHack */ {6, &gFatZombieHackClient, 120, nullptr, nullptr, nullptr, S(kFatZombieChase)},
    /* kFatZombieSpit */ {9, &gFatZombieSpitClient, 120, nullptr, nullptr, nullptr, S(kFatZombieChase)},
    /* kFatZombieThrow */ {6, &gFatZombieThrowClient, 120, nullptr, nullptr, nullptr, S(kFatZombieChase)},
    /* kFatZombieSearch */ {8, nullptr, 1800, nullptr, aiMoveAhead, fatZombieThinkSearch, S(kFatZombieIdle)},
    /* kFatZombieRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kFatZombieChase)},
    /* kFatZombieRecoil6 */ {4, nullptr, 0, nullptr, nullptr, nullptr, S(kFatZombieChase)},
};
static_assert(kFatZombieStateCount == kAiKindStates[kAiKindFatZombie]);

const AiState& fatZombieGoto = gFatZombieStates[kFatZombieGoto];

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

// Unscaled height, with 0 for anything that is no dude, so that gDudeInfo is never indexed out of
// the dude types. Callers multiply by scaley where they need the scale.
int32_t EyeHeight(int type) { return actIsDudeType(type) ? gDudeInfo[type - kDudeBase].eyeHeight : 0; }

const int16_t kFatZombieTypes[] = {204};

// Fills in the ids that the three attack rows read through their pointers, so it must come before
// any attack.
void FatZombieRegisterClients() {
  gFatZombieHackClient = seqAddClient(fatZombieHackTrigger);
  gFatZombieSpitClient = seqAddClient(fatZombieSpitTrigger);
  gFatZombieThrowClient = seqAddClient(fatZombieThrowTrigger);
}

void FatZombiePrepare(SpriteRec* s, XSprite* x) { Enter(s, x, kFatZombieIdle); }

void FatZombieAlert(SpriteRec* s, XSprite* x) {
  if (x->target() == -1) {
    Enter(s, x, kFatZombieSearch);
    return;
  }
  // One time in four, 8192 of 32768, the rarer sound 1201 is played.
  aiPlaySound(s, gameRand() < 8192 ? 1201 : 1200, 1, -1);
  Enter(s, x, kFatZombieChase);
}

void FatZombieHurt(SpriteRec* s, XSprite* x, int damageType) {
  // Anything but burn damage, and burns that leave health above the threshold, do no more than the
  // ordinary recoil.
  if (damageType != kDamageBurn || x->health() > gDudeInfo[s->type - kDudeBase].burnThreshold) return;
  aiPlaySound(s, 361, 0, -1);
  aiPlaySound(s, 1202, 2, -1);
  aiCatchFire(s, x, 242, &burnFatZombieGoto);
}

void FatZombieRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 1202, 2, -1);
  // Only the kind of hit chooses the recoil; its strength plays no part, and there is no knockdown
  // as with the axe zombie.
  Enter(s, x, aiScratch[s->extra].type6Hit ? kFatZombieRecoil6 : kFatZombieRecoil);
}

}  // namespace

// The 1 is the length of kFatZombieTypes and must change with it.
const AiKind gAiKindFatZombie = {gFatZombieStates, kFatZombieStateCount, kFatZombieTypes, 1,
                                 FatZombieRegisterClients, FatZombiePrepare, FatZombieAlert, FatZombieHurt,
                                 FatZombieRecoil};

void fatZombieThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers);
}

void fatZombieThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kFatZombieSearch), aiLookForPlayers);
}

// Runs for both the chase and the dodge. It first drops out when there is nothing to fight, then
// picks an attack by distance, and last checks that no fellow stands in the way.
void fatZombieThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c = aiChaseLook(pSprite, pXSprite, AiHidden::Power13or31);
  const DudeInfo& info = gDudeInfo[pSprite->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: Enter(pSprite, pXSprite, kFatZombieGoto); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: Enter(pSprite, pXSprite, kFatZombieSearch); return;
    case AiChaseOutcome::InReach:
      // Being in reach is not enough: the target must also be inside the sight range and the field
      // of view, or it is given up below.
      if (c.d < info.sightRange && std::abs(c.delta) <= info.fieldOfView) break;
      [[fallthrough]];
    default:
      Enter(pSprite, pXSprite, kFatZombieSearch);
      // The target is dropped as the search begins, so that the search starts afresh and does not
      // follow one out of view.
      pXSprite->target(-1);
      return;
  }
  aiSetTargetSprite(pXSprite, c.nTarget);
  bool facing = std::abs(c.delta) < 85;
  int attack;
  // The throw band lies inside the spit band, so it must be tested first. Facing the target, 4000
  // throws, 3584 and 2000 spit, 900 hacks, and 1200 does nothing, which lets the zombie walk
  // closer.
  if (c.d > 3584 && c.d < 5120 && facing)
    attack = kFatZombieThrow;
  else if (c.d > 1536 && c.d < 5120 && facing)
    attack = kFatZombieSpit;
  else if (c.d < 1024 && facing)
    attack = kFatZombieHack;
  else
    return;
  int hitType;
  // Traced only once an attack is chosen. If the line toward the target meets a sprite of the
  // zombie's own type, it sidesteps instead of hitting its fellow.
  int hit = aiTraceFellow(pSprite, c.dx, c.dy, &hitType);
  Enter(pSprite, pXSprite, hit == kTraceSprite && hitType == pSprite->type ? kFatZombieDodge : attack);
}

// Along the zombie's own heading, not toward the target.
void fatZombieHackTrigger(int, int nXIndex) {
  SpriteRec* z = aiTriggerSprite(nXIndex);
  // The type is checked again because the zombie may have become something else, such as a burning
  // one, before the sequence reached this point.
  if (!z || z->type != 204) return;
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  const SpriteRec* t = &sprite[nTarget];
  // The target serves only for this slope: a zombie with the higher eye gets a positive value and
  // strikes downward.
  int32_t dz = EyeHeight(204) * z->scaley - EyeHeight(t->type) * t->scaley;
  actTraceVector(int(z - sprite), 0, 0, actor::Cos(z->angle) >> 16, actor::Sin(z->angle) >> 16, dz, 11);
}

// Toward the point where the target was last taken.
void fatZombieSpitTrigger(int, int nXIndex) {
  SpriteRec* z = aiTriggerSprite(nXIndex);
  if (!z) return;
  XSprite* x = &xsprite[nXIndex];
  int nTarget = aiTargetSprite(x);
  if (nTarget < 0) return;
  const SpriteRec* t = &sprite[nTarget];
  int a = vectorangle(x->targetX() - z->x, x->targetY() - z->y);
  sfxStartOnSprite(z, 1203, 1, 0);
  // The height difference goes into the launch offset and the slope is 0, so the missile starts
  // near the level of the target's eye and leaves level.
  actLaunchMissile(int(z - sprite), 0, EyeHeight(t->type) * t->scaley - EyeHeight(204) * z->scaley,
                   actor::Cos(a) >> 16, actor::Sin(a) >> 16, 0, 309);
}

// Needs no target: the throw goes along the zombie's present heading, so turning away after the
// decision makes it miss.
void fatZombieThrowTrigger(int, int nXIndex) {
  SpriteRec* z = aiTriggerSprite(nXIndex);
  if (!z) return;
  actLaunchMissile(int(z - sprite), 0, -EyeHeight(z->type), actor::Cos(z->angle) >> 16, actor::Sin(z->angle) >> 16,
                   0, 300);
}
