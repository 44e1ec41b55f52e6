// STAND-IN for the player's damage and death (issue 21), under the real name
// and signature (src/player.h): the damage comes off the dude's health and a
// fatal one names the killer; no armour, immunity, pain, death sequence or
// frags.  See standin.h.
#include "src/actor.h"
#include "src/lib/error.h"
#include "src/player.h"

static constexpr char kSourceName[] = "src\\player";

int playerDamage(int nSource, PlayerRecord* pPlayer, int damageType, int damage) {
  dassert(nSource < kMaxSprites);
  dassert(pPlayer != NULL);
  dassert(damageType >= 0 && damageType < kDamageMax);
  XSprite* x = actXSprite(pPlayer->nSprite);
  if (!x || x->health() == 0) return 0;
  x->health(actHealthField(x->health() - damage));
  if (x->health() == 0) {
    pPlayer->deathTime = 0;
    pPlayer->killer = nSource;
  }
  return damage;
}
