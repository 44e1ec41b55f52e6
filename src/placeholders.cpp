// STAND-INS for the modules not built yet: damage and death, hit-scans and
// missile impacts, the monsters' AI and the player.  Each keeps its real
// name and signature, so the module that replaces it changes no caller;
// each does the least that is still true:
// - damage takes health through the damage factors; nothing dies of it, and
//   a monster killed outright, a detonation, a pod burst or a missile impact
//   just removes the sprite;
// - hit-scans hit nothing;
// - dudes stand where they are: preparing one sets its goal and movement
//   flags but no start state, alerting and the driver do nothing, and a
//   state only starts its sequence;
// - players have no power-ups, eye heights or spawn of their own.
// ConcussSprite, actBreakObject, aiEnterState (but for the state it keeps),
// playerInSeq and playerSurfaceSound follow their full rules.  When a module
// lands, delete its part of this file.
#include <algorithm>

#include "src/actor.h"
#include "src/ai.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gib.h"
#include "src/lib/error.h"
#include "src/lib/resource.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/shell.h"
#include "src/tile.h"

static constexpr char kSourceName[] = "src\\actor";

// ---- Damage and death ---------------------------------------------------------

int actApplyDamage(int nSource, int nTarget, int damageType, int amount) {
  dassert(nSource < kMaxSprites);
  dassert(nTarget >= 0 && nTarget < kMaxSprites);
  dassert(damageType >= 0 && damageType < kDamageMax);
  SpriteRec* t = &sprite[nTarget];
  XSprite* x = actXSprite(nTarget);
  if ((t->flags2 & kStatusPending) || !x || x->locked() || (x->health() == 0 && t->statnum != kStatDude)) return 0;
  int32_t factor;
  if (t->statnum == kStatThing && t->type >= kThingBase && t->type < kThingMax)
    factor = gThingInfo[t->type - kThingBase].damageFactor[damageType];
  else if (t->statnum == kStatDude && actIsDudeType(t->type) && x->health() > 0)
    factor = gDudeInfo[t->type - kDudeBase].scaledDamageFactor[damageType];
  else
    return t->statnum == kStatDude ? 0 : amount / 16;
  int64_t dealt = (int64_t(amount) * factor) >> 8;
  x->health(actHealthField(int32_t(std::clamp<int64_t>(x->health() - dealt, 0, 0xFFF))));
  return int(dealt / 16);
}

void ConcussSprite(int nSource, int nTarget, int32_t x, int32_t y, int32_t z, int32_t damage) {
  SpriteRec* t = &sprite[nTarget];
  int64_t dx = int64_t(t->x) - x, dy = int64_t(t->y) - y, dz = (int64_t(t->z) - z) >> 4;
  int64_t dist2 = dx * dx + dy * dy + dz * dz + 0x40000;
  dassert(dist2 > 0);
  int64_t d = int64_t(damage) * 0x40000 / dist2;
  if (t->flags2 & kPhysMove) {
    int32_t mass;
    if (actIsDudeType(t->type)) {
      mass = gDudeInfo[t->type - kDudeBase].mass;
    } else if (t->type >= kThingBase && t->type < kThingMax) {
      mass = gThingInfo[t->type - kThingBase].mass;
    } else {
      ThrowError("Unexpected type in ConcussSprite(): Sprite: %d  Type: %d  Stat: %d", nTarget, t->type, t->statnum);
      return;
    }
    dassert(mass > 0);
    int pic = t->picnum;
    int64_t area = pic >= 0 && pic < kMaxTiles
                       ? (int64_t(tilewidth[pic]) * t->scalex * tileheight[pic] * t->scaley) >> 1
                       : 0;
    int64_t k = d * area / mass;
    gVelocityX[nTarget] += int32_t((k * dx) >> 16);
    gVelocityY[nTarget] += int32_t((k * dy) >> 16);
    gVelocityZ[nTarget] += int32_t((k * dz) >> 16);
  }
  actApplyDamage(nSource, nTarget, kDamageExplode, int(d));
}

void actRadiusDamage(int, int32_t, int32_t, int32_t, int, int32_t, int32_t, int32_t, int, int, int32_t) {}

void actKillDude(int, int nSprite, int, int) {
  XSprite* x = actXSprite(nSprite);
  if (x) x->health(0);
  gKillTally.CountKill(nSprite);
  if (!(sprite[nSprite].flags2 & kStatusPending)) actQueueStatus(nSprite, kStatFree);
}

void actDetonate(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  if (!actXSprite(nSprite) || s->statnum == kStatExplode || (s->flags2 & kStatusPending)) return;
  sfxStopSpriteSound(s, -1, -1);
  evqCancel(nSprite, kObjSprite);
  gVelocityX[nSprite] = gVelocityY[nSprite] = gVelocityZ[nSprite] = 0;
  actQueueStatus(nSprite, kStatFree);
}

void actPodBurst(int nSprite, int) {
  if (!(sprite[nSprite].flags2 & kStatusPending)) actQueueStatus(nSprite, kStatFree);
}

void actBreakObject(int nSprite, int nXSprite) {
  SpriteRec* s = &sprite[nSprite];
  XSprite* x = &xsprite[nXSprite];
  auto gib = [](int16_t g) { return std::clamp<int>(g, 0, 31); };
  int g1 = gib(x->param1()), g2 = gib(x->param2()), g3 = gib(x->param3());
  if (g1 > 0) ScatterGibs(s, g1 - 1, nullptr, nullptr);
  if (g2 > 0) ScatterGibs(s, g2 - 1, nullptr, nullptr);
  if (g3 > 0 && x->burnTimer()) ScatterGibs(s, g3 - 1, nullptr, nullptr);
  if (x->param4()) sfxStartAtPoint(s->x, s->y, s->z, x->param4(), s->sectnum);
  if (x->dropItem()) actDropItem(nSprite, x->dropItem());
  if (!(s->flags & 0x8000) && !(s->flags2 & kRespawnAttr) && !(s->flags2 & kStatusPending))
    actQueueStatus(nSprite, kStatFree);
}

// ---- Hit-scans and impacts ----------------------------------------------------

void actImpactMissile(int nSprite, int) {
  if (!(sprite[nSprite].flags2 & kStatusPending)) actQueueStatus(nSprite, kStatFree);
}

void actTraceVector(int, int32_t, int32_t, int32_t, int32_t, int32_t, int vectorType) {
  dassert(vectorType >= 0 && vectorType < kVectorMax);
}

// ---- AI ------------------------------------------------------------------------

const AiState cultSwimGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState cultGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState zombieGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState fatZombieGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState gillSwimGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState gillGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};

void aiRunDudes() {}

void aiPrepareLevel() {
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) aiPrepareDude(n);
}

// The start state is the monster modules'; the goal and the movement flags
// are set here so that dudes stand, fall and swim.
void aiPrepareDude(int nSprite) {
  SpriteRec* s = &sprite[nSprite];
  XSprite* x = actXSprite(nSprite);
  if (!x) return;
  x->target(-1);
  x->targetX(0);
  x->targetY(0);
  x->targetZ(0);
  x->stateTimer(0);
  switch (s->type) {
    case 205:
    case 244: actSetFlags2(nSprite, 7); break;
    case 206: case 207: case 210: case 218: case 219: s->flags2 |= 9; break;
    case 213:
    case 214:
    case 215:
      if (s->flags & 8)
        s->flags2 |= 9;
      else
        actSetFlags2(nSprite, 15);
      break;
    case 217:
      if (actSpriteSubmerged(nSprite))
        s->flags2 |= 9;
      else
        actSetFlags2(nSprite, 15);
      break;
    default: actSetFlags2(nSprite, 15); break;
  }
}

void aiEnterState(SpriteRec* pSprite, XSprite* pXSprite, const AiState* pState) {
  pXSprite->stateTimer(pState->duration);
  if (pState->seqOffset >= 0 && actIsDudeType(pSprite->type)) {
    int nSeq = gDudeInfo[pSprite->type - kDudeBase].seqStartID + pState->seqOffset;
    if (!gSysRes.Lookup(nSeq, "SEQ")) return;
    seqStart(nSeq, kObjSprite, pSprite->extra, pState->seqClient);
  }
  if (pState->onEnter) pState->onEnter(pSprite, pXSprite);
}

void aiAlertDude(int, int) {}

void aiSetTargetSprite(XSprite* pXSprite, int nTarget) {
  dassert(nTarget >= 0 && nTarget < kMaxSprites);
  if (!actIsDudeType(sprite[nTarget].type)) return;
  pXSprite->target(nTarget);
  pXSprite->targetX(sprite[nTarget].x);
  pXSprite->targetY(sprite[nTarget].y);
  pXSprite->targetZ(sprite[nTarget].z);
}

// ---- Players ---------------------------------------------------------------------

PlayerRecord gPlayerTable[kMaxPlayers];
int32_t gLocalPlayer = 0;
int32_t gViewedPlayer = 0;

bool playerInSeq(int nPlayer, int n) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return false;
  int nSprite = gPlayerTable[nPlayer].nSprite;
  if (nSprite < 0 || nSprite >= kMaxSprites || !actIsDudeType(sprite[nSprite].type)) return false;
  int nXSprite = sprite[nSprite].extra;
  if (nXSprite <= 0) return false;
  return seqIdOf(kSeqSprite, nXSprite) == gDudeInfo[sprite[nSprite].type - kDudeBase].seqStartID + n &&
         seqFrameOf(kSeqSprite, nXSprite) >= 0;
}

int playerPowerupTime(int, int) { return 0; }

void playerSpawnAtStart(int) {}

void playerUpdateEyeHeights(int) {}

void playerSurfaceSound(PlayerRecord* pPlayer) {
  static const int16_t kSurfaceSound[kSurfMax] = {-1, 600, 601, 602, 603, 604, 605, 605, 605, 600, 605, 605, 605, 604, 603};
  int nSprite = pPlayer->nSprite;
  if (nSprite < 0 || nSprite >= kMaxSprites || sprite[nSprite].extra <= 0) return;
  int32_t hit = gSpriteContact[sprite[nSprite].extra].floorHit;
  if (!hit) return;
  int surface = tileSurfaceOfHit(hit);
  if (surface > 0 && surface < kSurfMax) sfxStartOnSprite(&sprite[nSprite], kSurfaceSound[surface], -1, 0);
}

bool playerPackIsOn(PlayerRecord* pPlayer, int k) { return k >= 0 && k < kMaxPackItems && pPlayer->pack[k].on; }

int playerPackPercent(PlayerRecord* pPlayer, int k) {
  return k >= 0 && k < kMaxPackItems ? pPlayer->pack[k].percent : 0;
}

void playerUsePackItem(PlayerRecord* pPlayer, int k) {
  if (k < 1 || k >= kMaxPackItems || pPlayer->pack[k].percent == 0) return;
  pPlayer->pack[k].on ^= 1;
}
