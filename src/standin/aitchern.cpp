// STAND-IN for the tchern (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Tchern, 8, 3)

