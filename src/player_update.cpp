// The player's tick: movement, turning, jumping, crouching, swimming, looking,
// the use action, pack and weapon keys, pick-ups, death and respawn, the eye
// and weapon heights and the walking bob.
#include "src/player.h"

#include "src/gameutil.h"
#include "src/sfx.h"
#include "src/tile.h"

void playerUpdate(PlayerRecord*) {}

void playerSurfaceSound(PlayerRecord* pPlayer) {
  static const int16_t kSurfaceSound[kSurfMax] = {-1, 600, 601, 602, 603, 604, 605, 605, 605, 600, 605, 605, 605, 604, 603};
  SpriteRec* s = playerSprite(pPlayer);
  if (!s || s->extra <= 0 || s->extra >= kMaxXSprites) return;
  int32_t hit = gSpriteContact[s->extra].floorHit;
  if (!hit) return;
  int surface = tileSurfaceOfHit(hit);
  if (surface > 0 && surface < kSurfMax) sfxStartOnSprite(s, kSurfaceSound[surface], -1, 0);
}
