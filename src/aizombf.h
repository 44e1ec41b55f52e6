// The fat zombie (type 204): hacks up close, spits and throws at a distance.
#pragma once

#include "src/ai.h"

// The values index gFatZombieStates; keep the table rows in this order and the count last.
enum FatZombieStateId : int {
  kFatZombieIdle, kFatZombieChase, kFatZombieGoto, kFatZombieDodge, kFatZombieHack, kFatZombieSpit,
  kFatZombieThrow, kFatZombieSearch, kFatZombieRecoil, kFatZombieRecoil6, kFatZombieStateCount
};
extern const AiState gFatZombieStates[kFatZombieStateCount];
extern int gFatZombieHackClient, gFatZombieSpitClient, gFatZombieThrowClient;

void fatZombieThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void fatZombieThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
// Serves the dodge state as well as the chase, so changes to it affect both.
void fatZombieThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
// The sequences call these at the moment of the blow, so each finds its sprite again from the
// extension record and ignores the type.
void fatZombieHackTrigger(int nType, int nXIndex);
void fatZombieSpitTrigger(int nType, int nXIndex);
void fatZombieThrowTrigger(int nType, int nXIndex);
