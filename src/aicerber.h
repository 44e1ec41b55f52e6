// The two-headed hound (dude type 227) and the one-headed form (228) it
// rises as after its first death: states, thinks and attack triggers.  Both
// bite close by and breathe missiles at middle range (313 aimed over the
// dudes around, 308 nearer); 227 fires from both heads, 228 from one.
#pragma once

#include "src/ai.h"

enum CerberStateId : int {
  kCerberIdle, kCerberSearch, kCerberChase, kCerberRecoil, kCerberRecoil6, kCerberGoto, kCerberBite,
  kCerberFire, kCerberFire2,
  kCerber2Idle, kCerber2Search, kCerber2Chase, kCerber2Recoil, kCerber2Goto, kCerber2Bite, kCerber2Fire,
  kCerber2Fire2, kCerberStateCount
};
extern const AiState gCerberStates[kCerberStateCount];
extern int gCerberBiteClient, gCerberFireClient, gCerberFire2Client;

void cerberThinkIdle(SpriteRec* pSprite, XSprite* pXSprite);
void cerberThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
void cerberThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void cerberThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
// Sequence clients: (object type, extension record).
void cerberBiteTrigger(int nType, int nXIndex);
void cerberFireTrigger(int nType, int nXIndex);
void cerberFire2Trigger(int nType, int nXIndex);
