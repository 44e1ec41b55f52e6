// The burning dudes (types 240, 241, 242 from the cultists and zombies, 239
// from the innocent, 253 from the beast): every state plays sequence 3 of
// the type, so changing state never restarts the burning.
#pragma once

#include "src/ai.h"

enum BurnStateId : int {
  kBurnCultChase, kBurnCultGoto, kBurnCultSearch, kBurnCultAttack,
  kBurnZombieChase, kBurnZombieGoto, kBurnZombieSearch, kBurnZombieAttack,
  kBurnFatZombieChase, kBurnFatZombieGoto, kBurnFatZombieSearch, kBurnFatZombieAttack,
  kBurnInnocGoto, kBurnInnocSearch, kBurnBeastGoto, kBurnBeastSearch, kBurnStateCount
};
extern const AiState gBurnStates[kBurnStateCount];
extern const AiState& burnZombieGoto;
extern const AiState& burnFatZombieGoto;
extern int gBurnClient;

void burnThinkChase(SpriteRec* pSprite, XSprite* pXSprite);
void burnThinkGoto(SpriteRec* pSprite, XSprite* pXSprite);
void burnThinkSearch(SpriteRec* pSprite, XSprite* pXSprite);
// The attack states' client: the burning dudes have no attack of their own.
void burnTrigger(int nType, int nXIndex);
