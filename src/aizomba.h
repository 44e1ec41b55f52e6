// The axe zombie (type 203) and its buried (205) and lying (244) forms, which
// become 203 when they rise or get up.
#pragma once

#include "src/ai.h"

// The values index gZombieStates, so a new state needs its row at the same place in the table,
// ahead of kZombieStateCount.
enum ZombieStateId : int {
  kZombieIdle, kZombieChase, kZombiePonder, kZombieGoto, kZombieHack, kZombieSearch, kZombieRecoil,
  kZombieRecoil6, kZombieKnockdown, kZombieStandUp, kZombieBuried, kZombieRisen, kZombieRise, kZombieLying,
  kZombieGetUp, kZombieStateCount
};
extern const AiState gZombieStates[kZombieStateCount];
// Both are -1 until the kind registers its clients.
extern int gZombieHackClient, gZombieSoundClient;

// Entry functions, named in the state table and run once as a state begins; the thinks below run
// repeatedly while it lasts.
void zombieEnterIdle(SpriteRec* pSprite, XSprite* pXSprite);
void zombieEnterRise(SpriteRec* pSprite, XSprite* pXSprite);
void zombieEnterUpright(SpriteRec* pSprite, XSprite* pXSprite);
void zombieThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void zombieThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void zombieThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
void zombieThinkPonder(SpriteRec* pSprite, XSprite* pXSprite);
void zombieHackTrigger(int nType, int nXIndex);
void zombieSoundTrigger(int nType, int nXIndex);
