// STAND-IN for the spiders (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Spid, 8, 3)

