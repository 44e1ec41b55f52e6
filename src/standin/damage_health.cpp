// STAND-IN for the damage module's healing entry (issue 23), under its real
// name (src/actor.h), with its full rule: the damage module replaces this
// file with its own.
#include "src/actor.h"
#include "src/lib/error.h"
#include "src/sfx.h"

static constexpr char kSourceName[] = "src\\actor";

bool actRestoreHealth(XSprite* pXDude, int amount, int cap) {
  dassert(pXDude != NULL);
  int32_t limit = cap << 4;
  if (pXDude->health() >= limit) return false;
  int nSprite = pXDude->reference();
  if (nSprite >= 0 && nSprite < kMaxSprites && actIsPlayerType(sprite[nSprite].type)) {
    const SpriteRec& s = sprite[nSprite];
    sfxStartAtPoint(s.x, s.y, s.z, 780, s.sectnum);
  }
  int32_t health = pXDude->health() + (amount << 4);
  pXDude->health(actHealthField(health < limit ? health : limit));
  return true;
}
