// STAND-IN for the gill (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Gill, 15, 1)
const AiState& gillGoto = gGillStates[0];
const AiState& gillSwimGoto = gGillStates[1];
