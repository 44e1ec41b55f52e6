// STAND-IN for the cheat flags of the messages module (issue 28): the flags
// exist and start clear; no typed cheat sets them yet.  See standin.h.
#include "src/standin/standin.h"

uint8_t gInfiniteAmmo = 0;
uint8_t gFullMap = 0;
