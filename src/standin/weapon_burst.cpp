// STAND-IN for the weapons' entry points the actors call (issue 24), under
// the real names and signatures (src/weapon.h): a tesla strike bursts without
// hurting anything around it.  See standin.h.
#include "src/weapon.h"

void weaponTeslaBurst(int, int) {}
