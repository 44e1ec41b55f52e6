// The bone eel (swimming dude type 218): states, thinks, moves and its bite
// (hit-scan 7).  It never leaves the water; its moves are weaker on the
// easier difficulties.
#pragma once

#include "src/ai.h"

enum EelStateId : int {
  kEelIdle, kEelChase, kEelGoto, kEelBite, kEelRecoil, kEelSearch, kEelSwoop, kEelClimb, kEelReturn,
  kEelStateCount
};
extern const AiState gEelStates[kEelStateCount];
extern int gEelBiteClient;

void eelThinkIdle(SpriteRec* pSprite, XSprite* pXSprite);
void eelThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void eelThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void eelThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
void eelMoveChase(SpriteRec* pSprite, XSprite* pXSprite);
void eelMoveSwoop(SpriteRec* pSprite, XSprite* pXSprite);
void eelMoveClimb(SpriteRec* pSprite, XSprite* pXSprite);
// forwardAccel less the difficulty's share: the eel's step.
int32_t eelAccel(const SpriteRec* pSprite);
// Sequence client: (object type, extension record).
void eelBiteTrigger(int nType, int nXIndex);
