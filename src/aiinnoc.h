// The innocent (dude type 245): no attack.  It screams and wanders, gives up
// on players at once, and walks up to a monster that became its target.
// Burning while nearly dead it becomes the burning type 239.
#pragma once

#include "src/ai.h"

enum InnocStateId : int {
  kInnocIdle, kInnocSearch, kInnocChase, kInnocRecoil, kInnocRecoil6, kInnocGoto, kInnocStateCount
};
extern const AiState gInnocStates[kInnocStateCount];

void innocThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void innocThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void innocThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
