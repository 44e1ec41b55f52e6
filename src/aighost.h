// The ghost (flying dude type 210): states, thinks, moves and attack
// triggers.  It slashes close by (three hit-scans of type 12), fires an
// aimed missile (307) at middle range, dives on a target below, rises while
// the target is behind cover, and flies home after a while without anyone.
#pragma once

#include "src/ai.h"

enum GhostStateId : int {
  kGhostIdle, kGhostChase, kGhostGoto, kGhostSlash, kGhostFire, kGhostRecoil, kGhostRecoil6, kGhostSearch,
  kGhostDive, kGhostRise, kGhostTurnHome, kGhostStateCount
};
extern const AiState gGhostStates[kGhostStateCount];
extern int gGhostSlashClient, gGhostFireClient;

void ghostThinkIdle(SpriteRec* pSprite, XSprite* pXSprite);
void ghostThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void ghostThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void ghostThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
void ghostMoveForward(SpriteRec* pSprite, XSprite* pXSprite);
void ghostMoveFire(SpriteRec* pSprite, XSprite* pXSprite);
void ghostMoveDive(SpriteRec* pSprite, XSprite* pXSprite);
void ghostMoveRise(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence clients: (object type, extension record).
void ghostSlashTrigger(int nType, int nXIndex);
void ghostFireTrigger(int nType, int nXIndex);
