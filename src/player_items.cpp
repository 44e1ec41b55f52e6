// Power-ups, pack items and the pick-up routines.
#include "src/player.h"

int playerPowerupTime(int nPlayer, int n) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers || n < 0 || n >= kMaxPowerUps) return 0;
  return gPlayerTable[nPlayer].powerupTime[n];
}
bool playerPowerupOn(PlayerRecord*, int) { return false; }
void playerPowerupOff(PlayerRecord*, int) {}
void playerPowerupSet(PlayerRecord*, int, bool) {}
void playerClearPowerups(PlayerRecord*) {}
void playerPowerupCountdown(PlayerRecord*) {}
void playerSetInvulnerable(PlayerRecord* pPlayer, bool on) { pPlayer->invulnerable = on; }
int packToPowerup(int) { return -1; }
int powerupToPack(int) { return -1; }
bool playerGivePackItem(PlayerRecord*, int) { return false; }
bool playerPackIsOn(PlayerRecord* pPlayer, int k) { return k >= 0 && k < kMaxPackItems && pPlayer->pack[k].on; }
int playerPackPercent(PlayerRecord* pPlayer, int k) { return k >= 0 && k < kMaxPackItems ? pPlayer->pack[k].percent : 0; }
void playerUsePackItem(PlayerRecord* pPlayer, int k) {
  if (k < 1 || k >= kMaxPackItems || pPlayer->pack[k].percent == 0) return;
  pPlayer->pack[k].on ^= 1;
}
void playerPrevPackItem(PlayerRecord*) {}
void playerNextPackItem(PlayerRecord*) {}
bool playerPickupItem(PlayerRecord*, SpriteRec*) { return false; }
bool playerPickupAmmo(PlayerRecord*, SpriteRec*) { return false; }
bool playerPickupWeapon(PlayerRecord*, SpriteRec*) { return false; }
const char* playerPickupName(int) { return nullptr; }
bool playerOwnsLeech(PlayerRecord*, SpriteRec*) { return false; }
void playerDropFlag(PlayerRecord*, int) {}
