// STAND-IN for the hound (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Hound, 8, 2)

