// STAND-IN for the burning dudes (issue 25) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Burn, 16, 1)
const AiState& burnCultGoto = gBurnStates[1];
const AiState& burnInnocGoto = gBurnStates[12];
const AiState& burnBeastGoto = gBurnStates[14];
