// STAND-IN for the zombie (issue 25) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Zombie, 15, 2)
const AiState& zombieGoto = gZombieStates[3];
