// STAND-IN for the bats (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Bat, 14, 1)

