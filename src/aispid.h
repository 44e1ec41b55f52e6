// The spiders (dude types 213 to 216): they hang from ceilings until woken,
// then chase and bite players (hit-scan 17; a 213 may poison, 214 and 215
// blind); 213 and 215 leap, and the mother (216) gives birth to spiders of
// types 213 and 214, at most ten living at once (scratchWord counts them).
#pragma once

#include "src/ai.h"

enum SpidStateId : int {
  kSpidIdle, kSpidChase, kSpidDodge, kSpidGoto, kSpidSearch, kSpidBite, kSpidJump, kSpidBirth, kSpidStateCount
};
extern const AiState gSpidStates[kSpidStateCount];
extern int gSpidBiteClient, gSpidJumpClient, gSpidBirthClient;

void spidThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void spidThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void spidThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence clients: (object type, extension record).
void spidBiteTrigger(int nType, int nXIndex);
void spidJumpTrigger(int nType, int nXIndex);
void spidBirthTrigger(int nType, int nXIndex);
// Raises a struck player's blindEffect by step x 16 up to cap x 16; false
// when the sprite is no player's or is blinded to the cap already.
bool spidBlindPlayer(XSprite* pXDude, int step, int cap);
