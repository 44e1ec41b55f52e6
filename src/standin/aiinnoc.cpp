// STAND-IN for the innocent (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Innoc, 6, 0)

