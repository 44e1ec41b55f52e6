// The hand (dude type 212): it walks up to a player and, in a single-player
// game, leaps at it; at the leap's trigger frame it takes hold of the player
// (chokeHand) and leaves the world.
#pragma once

#include "src/ai.h"

enum HandStateId : int { kHandIdle, kHandSearch, kHandChase, kHandRecoil, kHandGoto, kHandJump, kHandStateCount };
extern const AiState gHandStates[kHandStateCount];
extern int gHandChokeClient;

void handThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void handThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void handThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence client: (object type, extension record).
void handChokeTrigger(int nType, int nXIndex);
