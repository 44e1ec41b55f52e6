// STAND-IN for the online services (none exist here; issue 30).  See
// standin.h.
#include "src/standin/standin.h"

int32_t mpathInit() { return -1; }
int32_t engageInit() { return -1; }
int32_t heatInit() { return -1; }
int32_t tenDrekoInit() { return -1; }
void tenPreGame() {}
