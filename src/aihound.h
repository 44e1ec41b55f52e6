// The hound (dude type 211): it bites players close by (hit-scan 15) and
// spits a missile (308) straight ahead at middle range.
#pragma once

#include "src/ai.h"

enum HoundStateId : int {
  kHoundIdle, kHoundSearch, kHoundChase, kHoundRecoil, kHoundRecoil6, kHoundGoto, kHoundBite, kHoundBurn,
  kHoundStateCount
};
extern const AiState gHoundStates[kHoundStateCount];
extern int gHoundBiteClient, gHoundBurnClient;

void houndThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void houndThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void houndThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence clients: (object type, extension record).
void houndBiteTrigger(int nType, int nXIndex);
void houndBurnTrigger(int nType, int nXIndex);
