// STAND-IN for the bone eels (issue 26) (src/standin/ai_kind.h).
#include "src/standin/ai_kind.h"

AI_KIND_STANDIN(Eel, 9, 1)

