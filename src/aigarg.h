// The gargoyles (flying dude types 206 and 207) and their statues (208 and
// 209, which wake as them): states, thinks, moves and attack triggers.  Both
// claw close by; at middle range a 206 throws a bone (thing 421) and a 207
// fires a pair of stones (missile 311) aimed over the dudes around; both
// swoop on a target below and climb when it is out of sight.
#pragma once

#include "src/ai.h"

enum GargStateId : int {
  kGargIdle, kGargStatue, kGargChase, kGargGoto, kGargClaw, kGargThrow, kGargStoneFire, kGargRecoil,
  kGargSearch, kGargAwaken, kGargStatueWake, kGargAwaken2, kGargStatueWake2, kGargSwoop, kGargClimb,
  kGargReturn, kGargStateCount
};
extern const AiState gGargStates[kGargStateCount];
extern int gGargClawClient, gGargThrowClient, gGargStoneClient;

void gargThinkIdle(SpriteRec* pSprite, XSprite* pXSprite);
void gargThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void gargThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void gargThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
void gargMoveChase(SpriteRec* pSprite, XSprite* pXSprite);
void gargMoveStone(SpriteRec* pSprite, XSprite* pXSprite);
void gargMoveSwoop(SpriteRec* pSprite, XSprite* pXSprite);
void gargMoveClimb(SpriteRec* pSprite, XSprite* pXSprite);
// The statues' wake: full health of the flying type, and that type.
void gargEnterAwaken(SpriteRec* pSprite, XSprite* pXSprite);
void gargEnterAwaken2(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence clients: (object type, extension record).
void gargClawTrigger(int nType, int nXIndex);
void gargThrowTrigger(int nType, int nXIndex);
void gargStoneTrigger(int nType, int nXIndex);
