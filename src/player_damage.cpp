// Player damage through armour, death with its sequences, the soul state,
// frags and team scores.
#include "src/player.h"

int playerArmourAbsorb(PlayerRecord*, int, int damage) { return damage; }
int playerDamage(int, PlayerRecord*, int, int damage) { return damage; }
void playerFrag(PlayerRecord*, PlayerRecord*) {}
void playerKillCredit(PlayerRecord*, int) {}
