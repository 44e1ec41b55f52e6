// STAND-IN for the hand (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Hand, 6, 1)

