// The monsters' AI as the actors and the world call it: the driver run once
// per tick, the preparation of dudes, alerting, targets and the constant
// state records.  Until the AI module exists these are stand-ins
// (src/standin/ai.cpp): dudes stand still and never react.
#pragma once

#include <cstdint>

#include "src/db.h"

struct AiState;
using AiFunc = void (*)(SpriteRec* pSprite, XSprite* pXSprite);

// A state of a monster's machine.  Saved games keep the state as an index
// into one table of all states, never as an address.
struct AiState {
  int32_t seqOffset;   // from the type's seqStartID; negative keeps the running one
  int32_t seqClient;   // -1 none
  int32_t duration;    // clock units; 0 until the sequence ends
  AiFunc onEnter;
  AiFunc onMove;
  AiFunc onThink;
  const AiState* next;
};

// Per dude (by extension record) a scratch record of the AI, not saved.
// What scratchWord and activeFlag count is each monster kind's own (a
// type-216 spider counts its living children in scratchWord).
struct DudeScratch {
  int32_t soundUntil;     // gLogicClock until which the last prioritised sound holds
  uint8_t type6Hit;       // took damage of type 6 since the last recoil
  uint8_t soundPriority;
  int32_t scratchWord;
  uint8_t activeFlag;
};
extern DudeScratch aiScratch[kMaxXSprites];

// The states a burning death turns monsters into.
extern const AiState burnCultGoto;
extern const AiState burnBeastGoto;
extern const AiState burnInnocGoto;

// The states the actors' water passages send monsters into.
extern const AiState cultSwimGoto;
extern const AiState cultGoto;
extern const AiState zombieGoto;
extern const AiState fatZombieGoto;
extern const AiState gillSwimGoto;
extern const AiState gillGoto;

void aiRunDudes();
// aiPrepareDude for every dude, in list order.
void aiPrepareLevel();
void aiPrepareDude(int nSprite);
void aiEnterState(SpriteRec* pSprite, XSprite* pXSprite, const AiState* pState);
void aiAlertDude(int nSprite, int nXSprite);
// A monster's share of damage (already scaled by its factor): takes it from
// health and returns what was dealt, 0 when the dude was dead already or hurt
// itself; a hurt from another sprite may turn the dude on its source.
int aiDudeHurt(SpriteRec* pSprite, XSprite* pXSprite, int nSource, int damageType, int damage);
void aiSetTargetSprite(XSprite* pXSprite, int nTarget);
