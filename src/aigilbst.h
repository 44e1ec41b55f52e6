// The gill (amphibious dude type 217): a walking set of states on land and a
// swimming set in a sector whose record has the underwater flag, with moves
// that steer it up and down toward its target.  Its one attack is a bite of
// three hit-scans (type 8).
#pragma once

#include "src/ai.h"

enum GillStateId : int {
  kGillIdle, kGillChase, kGillDodge, kGillGoto, kGillBite, kGillSearch, kGillRecoil, kGillSwimIdle,
  kGillSwimChase, kGillSwimDodge, kGillSwimGoto, kGillSwimSearch, kGillSwimBite, kGillSwimRecoil,
  kGillSwimPursue, kGillStateCount
};
extern const AiState gGillStates[kGillStateCount];
extern int gGillBiteClient;

void gillThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void gillThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void gillThinkSwimGoto(SpriteRec* pSprite, XSprite* pXSprite);
void gillThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
void gillThinkSwimChase(SpriteRec* pSprite, XSprite* pXSprite);
void gillMoveSwimChase(SpriteRec* pSprite, XSprite* pXSprite);
void gillMoveSwimPursue(SpriteRec* pSprite, XSprite* pXSprite);
// The swimming acceleration: (forwardAccel less the difficulty's share) x 4.
int32_t gillSwimAccel(const SpriteRec* pSprite);
// Sequence client: (object type, extension record).
void gillBiteTrigger(int nType, int nXIndex);
