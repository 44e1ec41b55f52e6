// STAND-IN for the ghost (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Ghost, 11, 2)

