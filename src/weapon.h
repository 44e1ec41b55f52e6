// The weapons as the actors call them.  Until the weapon module exists the
// entry points are stand-ins (src/standin/weapon_burst.cpp).
#pragma once

// The electric burst of a tesla missile's strike: type-6 damage from the
// missile's owner to the dudes and things around it.
void weaponTeslaBurst(int nSprite, int hitKind);
