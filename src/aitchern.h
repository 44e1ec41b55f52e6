// The tchern (dude type 229): from far away it sets its target on fire
// directly; at middle range it fires pairs of missiles (314) aimed over the
// dudes around.  Nothing close by.
#pragma once

#include "src/ai.h"

enum TchernStateId : int {
  kTchernIdle, kTchernSearch, kTchernChase, kTchernRecoil, kTchernGoto, kTchernFire, kTchernFire2, kTchernBurn,
  kTchernStateCount
};
extern const AiState gTchernStates[kTchernStateCount];
extern int gTchernFireClient, gTchernFire2Client, gTchernBurnClient;

void tchernThinkIdle(SpriteRec* pSprite, XSprite* pXSprite);
void tchernThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void tchernThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void tchernThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence clients: (object type, extension record).
void tchernFireTrigger(int nType, int nXIndex);
void tchernFire2Trigger(int nType, int nXIndex);
void tchernBurnTrigger(int nType, int nXIndex);
