// The bat (flying dude type 219): states, thinks, moves and its bite.  It
// chases, bites (hit-scan 6), then dodges up or down; swoops on a target
// far below, climbs when it is out of sight, and roosts under the ceiling
// when it loses its target, settling with its movement flags cleared.
#pragma once

#include "src/ai.h"

enum BatStateId : int {
  kBatIdle, kBatFlyIdle, kBatChase, kBatPonder, kBatGoto, kBatBite, kBatRecoil, kBatSearch, kBatSwoop,
  kBatClimb, kBatReturn, kBatRoost, kBatDodgeUp, kBatDodgeDown, kBatStateCount
};
extern const AiState gBatStates[kBatStateCount];
extern int gBatBiteClient;

void batThinkIdle(SpriteRec* pSprite, XSprite* pXSprite);
void batThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void batThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void batThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
void batThinkPonder(SpriteRec* pSprite, XSprite* pXSprite);
void batMoveChase(SpriteRec* pSprite, XSprite* pXSprite);
void batMoveSwoop(SpriteRec* pSprite, XSprite* pXSprite);
void batMoveClimb(SpriteRec* pSprite, XSprite* pXSprite);
void batMoveRoost(SpriteRec* pSprite, XSprite* pXSprite);
void batMoveDodgeUp(SpriteRec* pSprite, XSprite* pXSprite);
void batMoveDodgeDown(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence client: (object type, extension record).
void batBiteTrigger(int nType, int nXIndex);
