// The weapons: the per-tick state machine each player's weapon runs from the
// player update, raising, lowering and the pick-up switch choice, the
// weapon animations drawn over the view, and what the actors call.  Weapons
// are 1..13 (0 none).
//
// Until the weapon module exists these are stand-ins
// (src/standin/weapon.cpp, src/standin/weapon_burst.cpp): a requested weapon
// that the player holds comes up at once, nothing fires and no animation
// plays.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Start-up: loads and locks the 125 weapon animations.
void weaponLoadQavs();
// The per-tick state machine (from the player update).
void weaponProcess(PlayerRecord* pPlayer);
// Takes the input's weapon request as the new weapon.
void weaponRaise(PlayerRecord* pPlayer);
// Puts the weapon away.
void weaponLower(PlayerRecord* pPlayer);
// The weapon a pick-up of newWeapon switches to: newWeapon or the current one.
uint8_t weaponPickupChoice(PlayerRecord* pPlayer, int newWeapon);
// Draws the weapon's animation at (x, y) of the 320 x 200 screen (the view).
void weaponDrawView(PlayerRecord* pPlayer, int shade, int x, int y, int palette);

// The electric burst of a tesla missile's strike: type-6 damage from the
// missile's owner to the dudes and things around it.
void weaponTeslaBurst(int nSprite, int hitKind);
