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
void aiSetTargetSprite(XSprite* pXSprite, int nTarget);
