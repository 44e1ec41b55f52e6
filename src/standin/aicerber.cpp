// STAND-IN for the two-headed hounds (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Cerber, 17, 3)

