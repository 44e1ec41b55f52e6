// STAND-IN for a monster kind whose module is not built yet: its range of
// the AI state table (every state plays the kind's sequence 0 and does
// nothing, as genericIdle does), its sequence clients as routines that do
// nothing, so that the client numbers after them stay where they will be,
// and no dude types, so its types take the framework's reactions.  Each
// kind's file in src/standin/ is deleted when its module lands.
#pragma once

#include "src/ai.h"
#include "src/seq.h"

#define AI_KIND_STANDIN(Kind, kStates, kClients)                                            \
  namespace {                                                                               \
  void Kind##NoTrigger(int, int) {}                                                         \
  void Kind##RegisterClients() {                                                            \
    for (int i = 0; i < (kClients); i++) seqAddClient(Kind##NoTrigger);                     \
  }                                                                                         \
  }                                                                                         \
  extern const AiState g##Kind##States[kStates];                                            \
  const AiState g##Kind##States[kStates] = {};                                              \
  const AiKind gAiKind##Kind = {g##Kind##States, kStates, nullptr, 0, Kind##RegisterClients, \
                                nullptr,          nullptr, nullptr, nullptr};
