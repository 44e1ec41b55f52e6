// STAND-IN for the weapon module (issue 24), under its real names
// (src/weapon.h): no animation is loaded or played and nothing fires; a
// weapon request for a weapon the player holds raises it at once, and a
// pick-up switches when the hands are empty or hold the pitchfork.
#include "src/player.h"
#include "src/weapon.h"

void weaponLoadQavs() {}

void weaponRaise(PlayerRecord* pPlayer) {
  int w = pPlayer->input.weapon;
  pPlayer->input.weapon = 0;
  pPlayer->weapon = uint8_t(w >= 0 && w < kMaxWeapons ? w : 0);
  pPlayer->weaponAmmoType = pPlayer->weapon >= 2 && pPlayer->weapon <= 12 ? pPlayer->weapon - 1 : -1;
  pPlayer->weaponState = 0;
}

void weaponLower(PlayerRecord* pPlayer) {
  pPlayer->weapon = 0;
  pPlayer->weaponState = 0;
  pPlayer->qavId = -1;
}

void weaponProcess(PlayerRecord* pPlayer) {
  if (pPlayer->nextWeapon) {
    pPlayer->input.weapon = int8_t(pPlayer->nextWeapon);
    pPlayer->nextWeapon = 0;
  }
  int w = pPlayer->input.weapon;
  if (w > 0 && w < kMaxWeapons && pPlayer->hasWeapon[w] && w != pPlayer->weapon)
    weaponRaise(pPlayer);
  else
    pPlayer->input.weapon = 0;
}

uint8_t weaponPickupChoice(PlayerRecord* pPlayer, int newWeapon) {
  return pPlayer->weapon <= 1 ? uint8_t(newWeapon) : pPlayer->weapon;
}

void weaponDrawView(PlayerRecord*, int, int, int, int) {}
