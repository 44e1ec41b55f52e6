// The rat (dude type 220): a small biter (hit-scan 16, players only).
#pragma once

#include "src/ai.h"

enum RatStateId : int { kRatIdle, kRatSearch, kRatChase, kRatDodge, kRatRecoil, kRatGoto, kRatBite, kRatStateCount };
extern const AiState gRatStates[kRatStateCount];
extern int gRatBiteClient;

void ratThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void ratThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void ratThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence client: (object type, extension record).
void ratBiteTrigger(int nType, int nXIndex);
