// STAND-IN for the fat zombie (issue 25) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(FatZombie, 10, 3)
const AiState& fatZombieGoto = gFatZombieStates[2];
