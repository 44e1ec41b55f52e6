// The spiders: states, thinks, triggers and their rows of the reactions.
#include "src/aispid.h"

#include <algorithm>
#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/engine/geometry.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/shell.h"

// Controls four spider types that share one state table and differ by type checks inside the think
// and the triggers. spidThinkChase picks a bite, a leap or a birth by type and distance, and the
// sequence of the chosen state calls the matching trigger through its client id. The per-dude
// scratchWord counts the children a spider has produced. Random draws come from one shared stream,
// so their number and order affect everything that draws later.
static constexpr char kSourceName[] = "src\\aispid";

int gSpidBiteClient = -1, gSpidJumpClient = -1, gSpidBirthClient = -1;

#define S(id) (&gSpidStates[id])
// Bite and leap return to the chase, while a birth returns to idle, where the spider has to find a
// player anew.
const AiState gSpidStates[kSpidStateCount] = {
    /* kSpidIdle */ {0, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kSpidChase */ {7, nullptr, 0, nullptr, aiMoveAhead, spidThinkChase, nullptr},
    /* kSpidDodge */ {7, nullptr, 90, nullptr, aiMoveSidestep, nullptr, S(kSpidChase)},
    /* kSpidGoto */ {7, nullptr, 600, nullptr, aiMoveAhead, spidThinkGoto, S(kSpidIdle)},
    /* kSpidSearch */ {7, nullptr, 1800, nullptr, aiMoveAhead, spidThinkSearch, S(kSpidIdle)},
    /* kSpidBite */ {6, &gSpidBiteClient, 60, nullptr, nullptr, nullptr, S(kSpidChase)},
    /* kSpidJump */ {8, &gSpidJumpClient, 60, nullptr, aiMoveAhead, nullptr, S(kSpidChase)},
    /* kSpidBirth */ {0, &gSpidBirthClient, 60, nullptr, nullptr, nullptr, S(kSpidIdle)},
};
static_assert(kSpidStateCount == kAiKindStates[kAiKindSpid]);

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

// Power-ups of the bites: poison (28) and the one that wards it off (14).
constexpr int kPowerupPoison = 28;
constexpr int kPowerupPoisonWard = 14;
// The limit is per parent: spidBirthTrigger compares it with that spider's own scratchWord, so a
// parent at 9 may produce one more and at 10 none.
constexpr int kMaxChildren = 10;

// -span .. span - 1 from one draw.
int32_t Spread(int32_t span) { return int32_t((int64_t(gameRand()) * span) >> 14) - span; }

// ---- Reactions ----

const int16_t kSpidTypes[] = {213, 214, 215, 216};

void SpidRegisterClients() {
  gSpidBiteClient = seqAddClient(spidBiteTrigger);
  gSpidJumpClient = seqAddClient(spidJumpTrigger);
  gSpidBirthClient = seqAddClient(spidBirthTrigger);
}

void SpidPrepare(SpriteRec* s, XSprite* x) {
  // The child count must start at zero here, since spidBirthTrigger only ever raises it.
  aiScratch[s->extra].scratchWord = 0;
  Enter(s, x, kSpidIdle);
}

// Woken, a spider lets go of the ceiling.
void SpidAlert(SpriteRec* s, XSprite* x) {
  actSetFlags2(aiSpriteIndex(s), s->flags2 | kPhysGravity);
  s->flags = uint16_t(s->flags & ~8);
  if (x->target() == -1) {
    Enter(s, x, kSpidSearch);
    return;
  }
  if (s->type == 216) {
    // The drawn value is thrown away, but the draw still advances the random stream; dropping it
    // would change later results.
    gameRand();
    aiPlaySound(s, 1853, 1, -1);
  } else {
    aiPlaySound(s, 1800, 1, -1);
  }
  Enter(s, x, kSpidChase);
}

void SpidRecoil(SpriteRec* s, XSprite* x, bool) {
  gameRand();
  aiPlaySound(s, s->type == 216 ? 1851 : 1802, 2, -1);
  // There is no separate recoil state. A hurt spider sidesteps for the dodge state's time of 90
  // and then takes up the chase again.
  Enter(s, x, kSpidDodge);
}

}  // namespace

const AiKind gAiKindSpid = {gSpidStates, kSpidStateCount, kSpidTypes, 4,         SpidRegisterClients,
                            SpidPrepare, SpidAlert,       nullptr,    SpidRecoil};

// ---- Thinks ----

void spidThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void spidThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kSpidSearch), aiLookForPlayers);
}

void spidThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c;
  if (!aiChaseSight(pSprite, pXSprite, AiHidden::Power13, S(kSpidGoto), S(kSpidSearch), &c)) return;
  const bool facing = std::abs(c.delta) < 85;
  switch (pSprite->type) {
    case 213:
    case 215:
      // Both comparisons with 921 are strict, so at exactly 921 these types neither leap nor bite
      // and simply walk on.
      if (c.d > 921 && c.d < 1843 && facing)
        Enter(pSprite, pXSprite, kSpidJump);
      else if (c.d < 921 && facing)
        Enter(pSprite, pXSprite, kSpidBite);
      break;
    case 214:
      if (c.d < 921 && facing) Enter(pSprite, pXSprite, kSpidBite);
      break;
    case 216:
      if (c.d > 921 && c.d < 1843 && facing)
        Enter(pSprite, pXSprite, kSpidJump);
      else if (gameRand() < 16384)
        Enter(pSprite, pXSprite, kSpidBirth);
      break;
    default: break;
  }
}

// ---- Triggers ----

bool spidBlindPlayer(XSprite* pXDude, int step, int cap) {
  dassert(pXDude != nullptr);
  // The player is found through the extension record's reference back to its sprite, and an index
  // outside the array is refused.
  int n = pXDude->reference();
  if (n < 0 || n >= kMaxSprites) return false;
  PlayerRecord* pPlayer = aiPlayerOfType(sprite[n].type);
  if (!pPlayer || pPlayer->blindEffect >= cap * 16) return false;
  // Step and cap are in units of 16. With step 8 and cap 16, an effect of 200 would become 328 and
  // is held at 256; the next call returns false and changes nothing.
  pPlayer->blindEffect = std::min(pPlayer->blindEffect + step * 16, cap * 16);
  return true;
}

void spidBiteTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // All three offsets are drawn before the target is examined, so a trigger that bites nobody uses
  // up the same three draws. Each offset runs from -2000 to 1999 against a direction of length
  // 16384.
  int32_t dx = (actor::Cos(s->angle) >> 16) + Spread(2000);
  int32_t dy = (actor::Sin(s->angle) >> 16) + Spread(2000);
  int32_t spread = Spread(2000);
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  SpriteRec* t = &sprite[nTarget];
  PlayerRecord* pPlayer = aiPlayerOfType(t->type);
  if (!pPlayer) return;
  // Only a player first on the level trace is bitten.
  int hitType;
  if (aiTraceFellow(s, dx, dy, &hitType) != kTraceSprite || !actIsPlayerType(hitType)) return;
  // The trace above was level, but the bite itself slopes by the raw height difference plus the
  // third offset.
  int32_t dz = spread + t->z - s->z;
  int n = aiSpriteIndex(s);
  switch (s->type) {
    case 213:
      actTraceVector(n, 0, 0, dx, dy, dz, 17);
      // The draw stands last in the condition, so it is made only for a player who is neither
      // invulnerable nor warded. 8192 of 32768 gives poison one chance in four.
      if (!pPlayer->invulnerable && playerPowerupTime(t->type - kDudePlayer1, kPowerupPoisonWard) <= 0 &&
          gameRand() < 8192)
        playerPowerupOn(pPlayer, kPowerupPoison);
      break;
    case 214:
      actTraceVector(n, 0, 0, dx, dy, dz, 17);
      // 10240 of 32768 is a chance of about 31 percent to add 64 to the blindness, up to 256.
      if (gameRand() < 10240) spidBlindPlayer(&xsprite[t->extra], 4, 16);
      break;
    case 215:
      actTraceVector(n, 0, 0, dx, dy, dz, 17);
      // This type needs no draw: each bite that gets here adds 128, with the same ceiling of 256.
      spidBlindPlayer(&xsprite[t->extra], 8, 16);
      break;
    default: break;
  }
}

void spidJumpTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  int32_t cx = (actor::Cos(s->angle) >> 16) + Spread(200);
  int32_t cy = (actor::Sin(s->angle) >> 16) + Spread(200);
  int32_t cz = Spread(200);
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0 || !actIsPlayerType(sprite[nTarget].type)) return;
  // The sum is done in unsigned words because signed overflow is undefined in C++.
  cz = int32_t(uint32_t(cz) + uint32_t(sprite[nTarget].z) - uint32_t(s->z));
  if (s->type != 213 && s->type != 215) return;
  // The leap's speed wraps as 32-bit words do.
  int n = aiSpriteIndex(s);
  // The direction becomes a velocity by a shift of 16 bits: 16384 turns into 2^30, while a cz of
  // 32768 wraps to the most negative value.
  gVelocityX[n] = int32_t(uint32_t(cx) * 65536u);
  gVelocityY[n] = int32_t(uint32_t(cy) * 65536u);
  gVelocityZ[n] = int32_t(uint32_t(cz) * 65536u);
}

void spidBirthTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  XSprite* x = &xsprite[nXIndex];
  int nTarget = aiTargetSprite(x);
  if (nTarget < 0) return;
  // Distance and bearing are measured to the stored target point, whereas the player check below
  // uses the target sprite itself.
  int32_t dx = x->targetX() - s->x, dy = x->targetY() - s->y;
  int a = vectorangle(dx, dy);
  int32_t d = aiDistance(dx, dy);
  // The difference is not wrapped, so a heading of 2040 and a bearing of 10 count as 2030 apart
  // and no child is produced.
  bool facing = std::abs(s->angle - a) < gDudeInfo[s->type - kDudeBase].fieldOfView;
  DudeScratch& scratch = aiScratch[nXIndex];
  if (!actIsPlayerType(sprite[nTarget].type) || scratch.scratchWord >= kMaxChildren || !facing) return;
  int type;
  // At 6000 the child is a 214, and at 4000 or 1000 a 213. Exactly 3072 or 5120, and 6656 or more,
  // produce nothing.
  if (d > 5120 && d < 6656)
    type = 214;
  else if ((d > 3072 && d < 5120) || d < 3072)
    type = 213;
  else
    return;
  int n = aiSpriteIndex(s);
  int nChild = actCreateDude(n, type, s->clipradius, 0);
  // A failed creation leaves before the count and the tally change, so it does not use up one of
  // the ten children.
  if (nChild < 0) return;
  scratch.scratchWord++;
  // The child keeps its parent's sprite index as owner.
  sprite[nChild].owner = int16_t(n);
  // The kill tally's total grows with each birth, so that it takes in dudes added during play.
  gKillTally.AddTotal(1);
}
