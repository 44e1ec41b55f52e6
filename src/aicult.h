// The cultists (dude types 201 and 202, and 230 and 246 that wake as them):
// their states, thinks and attack triggers.  Standing, crawling (sequences 14
// and 17) and swimming (sequence 13 while immersion is 1 or 2).
#pragma once

#include "src/ai.h"

// The states in table order.
enum CultStateId : int {
  kCultIdle, kCultProneIdle, kCultProneIdle2, kCultChase, kCultChaseStill, kCultDodge, kCultGoto,
  kCultProneChase, kCultProneDodge, kCultTommyThrow, kCultShotgunThrow, kCultSearch, kCultShotgunFire,
  kCultTommyFire, kCultProneShotgunFire, kCultProneTommyFire, kCultRecoil, kCultProneRecoil, kCultRecoil6,
  kCultSwimIdle, kCultSwimChase, kCultSwimDodge, kCultSwimGoto, kCultSwimSearch, kCultSwimShotgunFire,
  kCultSwimTommyFire, kCultSwimRecoil, kCultStateCount
};
extern const AiState gCultStates[kCultStateCount];

// Client slots of the triggers, filled at registration.
extern int gCultTommyClient, gCultShotgunClient, gCultThrowClient;

void cultThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
void cultThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void cultThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence clients: (object type, extension record).
void cultTommyTrigger(int nType, int nXIndex);
void cultShotgunTrigger(int nType, int nXIndex);
void cultThrowTrigger(int nType, int nXIndex);
// A thing of type 418 or an explosion in the sprite's sector.
bool cultExplosiveNear(int nSprite);
