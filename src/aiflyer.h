// Pieces the monster kinds of the second set share beside src/aihelp.h
// (whose auto-aim and flyer moves src/aiflyer.cpp defines): the idle think
// that sends an active dude home, sprite extents and eye offsets, the dude
// behind a trigger's record and random picks.
//
// Contract:
// - Same rules as src/aihelp.h: draws where documented, targets through
//   aiTargetSprite, divisions by a distance guarded.
// - aiTriggerSprite gives null for a record that names no dude whose record
//   it is, so a trigger left on a sprite that changed never acts on another.
#pragma once

#include <cstdint>

#include "src/aihelp.h"

struct PlayerRecord;

// After ten idle thinks (scratchWord) of an active dude (activeFlag) the
// idle turns 256, takes the home position (the sprite's start) as target
// point and enters returnState; until then it counts and looks.  The count
// is reset at home only where the kind says so.
struct AiIdleHome {
  bool resetCountAtHome;
  const AiState* returnState;
  AiLookRules look;
};
void aiThinkIdleHome(SpriteRec* pSprite, XSprite* pXSprite, const AiIdleHome& rules);

// The walkers' chase: no target enters gotoState; a dead or hidden one
// searchState; one too far, out of sight or out of view gotoState with the
// target dropped (its point stays).  Otherwise the target is taken again
// and the answer is true.
bool aiChaseSight(SpriteRec* pSprite, XSprite* pXSprite, AiHidden hidden, const AiState* gotoState,
                  const AiState* searchState, AiChase* pChase);

// The extents rule: top and bottom from the picture, its offset and scale;
// both z for a floor-aligned sprite.
int32_t aiSpriteTop(const SpriteRec* pSprite);
int32_t aiSpriteBottom(const SpriteRec* pSprite);
// eyeHeight of the sprite's own type x its vertical scale x 4; 0 for a
// sprite of no dude type.
int32_t aiEyeOffset(const SpriteRec* pSprite);

// The dude sprite whose record nXIndex is, or null.
SpriteRec* aiTriggerSprite(int nXIndex);
inline int aiSpriteIndex(const SpriteRec* pSprite) { return int(pSprite - sprite); }
// random n: (rand x n) >> 15, one draw.
int aiRandomOf(int n);
// The player record behind a player's body type, or null for another type.
PlayerRecord* aiPlayerOfType(int type);
