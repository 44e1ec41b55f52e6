// STAND-IN for the gargoyles (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Garg, 16, 3)

