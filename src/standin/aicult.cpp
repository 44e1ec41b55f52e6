// STAND-IN for the cultists (issue 25) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Cult, 27, 3)
const AiState& cultGoto = gCultStates[6];
const AiState& cultSwimGoto = gCultStates[22];
