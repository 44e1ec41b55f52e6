// The cultists: states, thinks, triggers and their rows of the reactions.
#include "src/aicult.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiburn.h"
#include "src/aiflyer.h"
#include "src/aihelp.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"

// Wakes, moves and arms the cultists through one state table with rows for standing, crawling and
// swimming. The handlers and the chase think choose a row by immersion and, where posture matters,
// by the sequence being played, so no separate crawling flag exists here. The chase think stores
// the vertical aim in aiAimSlope, and the gun triggers, run later from the fire states, read it
// back by extension index. The throw trigger measures the target afresh instead.
// CultRegisterClients has to fill the client slots before a firing or throwing state is entered.
static constexpr char kSourceName[] = "src\\aicult";

int gCultTommyClient = -1, gCultShotgunClient = -1, gCultThrowClient = -1;

#define S(id) (&gCultStates[id])
// Recoil rows lead to a dodge, and a dodge leads to the chase of the same posture after 90 ticks.
// The Tommy fire rows name themselves as the next state and keep the chase think running, so
// firing goes on until that think picks another state. The shotgun rows have no think: they last
// 60 and fall back to the chase.
const AiState gCultStates[kCultStateCount] = {
    /* kCultIdle */ {0, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kCultProneIdle */ {17, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kCultProneIdle2 */ {17, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kCultChase */ {9, nullptr, 0, nullptr, aiMoveAhead, cultThinkChase, nullptr},
    /* kCultChaseStill */ {0, nullptr, 0, nullptr, aiMoveTurnOnly, cultThinkChase, nullptr},
    /* kCultDodge */ {9, nullptr, 90, nullptr, aiMoveSidestep, nullptr, S(kCultChase)},
    /* kCultGoto */ {9, nullptr, 600, nullptr, aiMoveAhead, cultThinkGoto, S(kCultIdle)},
    /* kCultProneChase */ {14, nullptr, 0, nullptr, aiMoveAhead, cultThinkChase, nullptr},
    /* kCultProneDodge */ {14, nullptr, 90, nullptr, aiMoveSidestep, nullptr, S(kCultProneChase)},
    /* kCultTommyThrow */ {7, &gCultThrowClient, 120, nullptr, nullptr, nullptr, S(kCultTommyFire)},
    /* kCultShotgunThrow */ {7, &gCultThrowClient, 120, nullptr, nullptr, nullptr, S(kCultShotgunFire)},
    /* kCultSearch */ {9, nullptr, 1800, nullptr, aiMoveAhead, cultThinkSearch, S(kCultIdle)},
    /* kCultShotgunFire */ {6, &gCultShotgunClient, 60, nullptr, nullptr, nullptr, S(kCultChase)},
    /* kCultTommyFire */ {6, &gCultTommyClient, 0, nullptr, aiMoveTurnOnly, cultThinkChase, S(kCultTommyFire)},
    /* kCultProneShotgunFire */ {8, &gCultShotgunClient, 60, nullptr, nullptr, nullptr, S(kCultProneChase)},
    /* kCultProneTommyFire */
    {8, &gCultTommyClient, 0, nullptr, aiMoveTurnOnly, cultThinkChase, S(kCultProneTommyFire)},
    /* kCultRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kCultDodge)},
    /* kCultProneRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kCultProneDodge)},
    /* kCultRecoil6 */ {4, nullptr, 0, nullptr, nullptr, nullptr, S(kCultDodge)},
    /* kCultSwimIdle */ {13, nullptr, 0, nullptr, nullptr, aiLookForPlayers, nullptr},
    /* kCultSwimChase */ {13, nullptr, 0, nullptr, aiMoveAhead, cultThinkChase, nullptr},
    /* kCultSwimDodge */ {13, nullptr, 90, nullptr, aiMoveSidestep, nullptr, S(kCultSwimChase)},
    /* kCultSwimGoto */ {13, nullptr, 600, nullptr, aiMoveAhead, cultThinkGoto, S(kCultSwimIdle)},
    /* kCultSwimSearch */ {13, nullptr, 1800, nullptr, aiMoveAhead, cultThinkSearch, S(kCultSwimIdle)},
    /* kCultSwimShotgunFire */ {8, &gCultShotgunClient, 60, nullptr, nullptr, nullptr, S(kCultSwimChase)},
    /* kCultSwimTommyFire */
    {8, &gCultTommyClient, 0, nullptr, aiMoveTurnOnly, cultThinkChase, S(kCultSwimTommyFire)},
    /* kCultSwimRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kCultSwimDodge)},
};
// The count here and the entry in kAiKindStates must change together when a state is added.
static_assert(kCultStateCount == kAiKindStates[kAiKindCult]);

const AiState& cultGoto = gCultStates[kCultGoto];
const AiState& cultSwimGoto = gCultStates[kCultSwimGoto];

namespace {

void Enter(SpriteRec* pSprite, XSprite* pXSprite, int id) { aiEnterState(pSprite, pXSprite, S(id)); }

// Land state, swimming state, or none (immersion 3).
void EnterByImmersion(SpriteRec* pSprite, XSprite* pXSprite, int land, int swim) {
  switch (pXSprite->immersion()) {
    case 0: Enter(pSprite, pXSprite, land); break;
    case 1:
    case 2: Enter(pSprite, pXSprite, swim); break;
    default: break;
  }
}

// The standing, crawling or swimming state of a triple; the swimming one,
// where asked, only while the dude plays sequence 13.
void EnterByPosture(SpriteRec* pSprite, XSprite* pXSprite, int standing, int prone, int swimming,
                    bool swimNeedsSeq13) {
  int immersion = pXSprite->immersion();
  // Crawling is read from the sequence, since the prone chase and prone dodge both play 14. If no
  // branch fits, as at immersion 3, the current state simply goes on.
  bool crawling = aiInSeq(pSprite, 14);
  if (immersion == 0)
    Enter(pSprite, pXSprite, crawling ? prone : standing);
  else if ((immersion == 1 || immersion == 2) && (!swimNeedsSeq13 || aiInSeq(pSprite, 13)))
    Enter(pSprite, pXSprite, swimming);
}

void TommyFire(SpriteRec* s, XSprite* x, bool swimNeedsSeq13) {
  EnterByPosture(s, x, kCultTommyFire, kCultProneTommyFire, kCultSwimTommyFire, swimNeedsSeq13);
}
void ShotgunFire(SpriteRec* s, XSprite* x) {
  EnterByPosture(s, x, kCultShotgunFire, kCultProneShotgunFire, kCultSwimShotgunFire, false);
}
void Dodge(SpriteRec* s, XSprite* x) { EnterByPosture(s, x, kCultDodge, kCultProneDodge, kCultSwimDodge, false); }

// Scales a 15-bit draw to 0 up to n - 1: a draw of 20000 with n = 5 gives 100000 >> 15 = 3.
int RandomOf(int n) { return int((int64_t(gameRand()) * n) >> 15); }

// The type test has to come first, because the player table is indexed by the type's offset from
// kDudePlayer1.
bool PlayerRunning(const SpriteRec* pTarget) {
  return actIsPlayerType(pTarget->type) && gPlayerTable[pTarget->type - kDudePlayer1].running;
}

// The throw toward the target, unless the trace finds a wall, or (for a
// swimmer) no ground, or a fellow cultist in the way.
void TryThrow(SpriteRec* s, XSprite* x, const AiChase& c, int throwState) {
  // Half of the calls end here, before the trace is made. The caller does not fall back to the gun
  // in that case, so the cultist just keeps chasing until a later think.
  if (gameRand() >= 16384) return;
  int hitType;
  int hit = aiTraceFellow(s, c.dx, c.dy, &hitType);
  bool swimming = x->immersion() == 1 || x->immersion() == 2;
  switch (hit) {
    case kTraceNone:
      if (!swimming) Enter(s, x, throwState);
      break;
    case kTraceFloor:
    case kTraceCeiling: Enter(s, x, throwState); break;
    case kTraceSprite:
      // Sprites of the thrower's own type and of type 202 block the throw; others do not, unless
      // the thrower is swimming.
      if (hitType != s->type && hitType != 202 && !swimming) Enter(s, x, throwState);
      break;
    default: break;
  }
}

// -s up to just under +s from two draws, or from one.
int32_t Jitter2(int32_t span) {
  // The sum of two draws gathers around the middle, so small errors are likelier than with the
  // flat spread of Jitter1. With a span of 3000, two draws of 16384 give exactly 0, and two draws
  // of 0 give -3000.
  int64_t r1 = gameRand();
  int64_t r2 = gameRand();
  return int32_t(((r1 + r2) * span) >> 15) - span;
}
int32_t Jitter1(int32_t span) { return int32_t((int64_t(gameRand()) * span) >> 14) - span; }

// ---- Reactions ----

const int16_t kCultTypes[] = {201, 202, 230, 246};

void CultRegisterClients() {
  gCultTommyClient = seqAddClient(cultTommyTrigger);
  gCultShotgunClient = seqAddClient(cultShotgunTrigger);
  gCultThrowClient = seqAddClient(cultThrowTrigger);
}

void CultPrepare(SpriteRec* s, XSprite* x) {
  switch (s->type) {
    case 230: Enter(s, x, kCultProneIdle2); break;
    case 246: Enter(s, x, kCultProneIdle); break;
    default: Enter(s, x, kCultIdle); break;
  }
}

void CultAlert(SpriteRec* s, XSprite* x) {
  // The type is rewritten just below, so the old one is kept here: sound and first state still
  // depend on having lain prone.
  int wakingFrom = s->type;
  // From here on the dude is an ordinary 201 or 202, which is what the hurt and recoil handlers
  // and the chase think test for.
  if (s->type == 230) s->type = 201;
  if (s->type == 246) s->type = 202;
  bool gun = s->type == 201;
  if (x->target() == -1) {
    EnterByImmersion(s, x, kCultSearch, kCultSwimSearch);
    if (x->immersion() == 0 && gameRand() < 16384) aiPlaySound(s, (gun ? 4008 : 1008) + RandomOf(5), 1, -1);
    return;
  }
  if (gameRand() < 16384) {
    int id = wakingFrom == 230 ? 4008 + RandomOf(5) : (gun ? 4003 : 1003) + RandomOf(4);
    aiPlaySound(s, id, 1, -1);
  }
  // Those woken from 230 or 246 start the chase crawling. A 201 that was already standing begins
  // with the state that only turns in place, and a 202 runs at once.
  int land = wakingFrom == 230 || wakingFrom == 246 ? kCultProneChase : gun ? kCultChaseStill : kCultChase;
  EnterByImmersion(s, x, land, kCultSwimChase);
}

void CultHurt(SpriteRec* s, XSprite* x, int damageType) {
  if (s->type != 201 && s->type != 202) return;
  int immersion = x->immersion();
  // Only a burn that leaves health at or below the type's threshold sets the cultist alight, and
  // not at immersion 1 or 2. The return matters: a dodge entered afterwards would replace the
  // burning state.
  if (damageType == kDamageBurn && x->health() <= gDudeInfo[s->type - kDudeBase].burnThreshold &&
      (immersion == 0 || immersion == 3)) {
    aiCatchFire(s, x, 240, &burnCultGoto);
    aiPlaySound(s, 361, 0, -1);
    aiPlaySound(s, 1031 + RandomOf(2), 2, -1);
    // Marks the next 360 ticks of the logic clock as taken by the scream just started.
    aiScratch[s->extra].soundUntil = gLogicClock + 360;
    return;
  }
  // A dude at immersion 1 or 2 dodges only while it plays sequence 13, so a swimmer in the middle
  // of firing, which plays 8, is not interrupted.
  bool crawling = aiInSeq(s, 14);
  if (!crawling && immersion == 0)
    Enter(s, x, kCultDodge);
  else if (crawling && immersion == 0)
    Enter(s, x, kCultProneDodge);
  else if (aiInSeq(s, 13) && (immersion == 1 || immersion == 2))
    Enter(s, x, kCultSwimDodge);
}

void CultRecoil(SpriteRec* s, XSprite* x, bool e) {
  // A 230 or 246 that has not been woken has no recoil row of its own and takes the generic one.
  if (s->type != 201 && s->type != 202) {
    aiEnterState(s, x, &genericRecoil);
    return;
  }
  aiPlaySound(s, (s->type == 201 ? 4013 : 1013) + RandomOf(2), 2, -1);
  bool hit6 = aiScratch[s->extra].type6Hit != 0;
  switch (x->immersion()) {
    case 0:
      // The type 6 mark wins over everything else on land. Without it, e together with a
      // difficulty above 0 picks the prone recoil. That plays the same sequence 5 but leads on to
      // the prone dodge and prone chase, which is how a standing cultist drops to a crawl.
      if (hit6)
        Enter(s, x, kCultRecoil6);
      else
        Enter(s, x, e && aiDifficulty() > 0 ? kCultProneRecoil : kCultRecoil);
      break;
    case 1:
    case 2: Enter(s, x, kCultSwimRecoil); break;
    default: Enter(s, x, hit6 ? kCultRecoil6 : kCultRecoil); break;
  }
}

}  // namespace

const AiKind gAiKindCult = {gCultStates, kCultStateCount, kCultTypes, 4, CultRegisterClients,
                            CultPrepare, CultAlert,       CultHurt,   CultRecoil};

// ---- Thinks ----

bool cultExplosiveNear(int nSprite) {
  int nSector = sprite[nSprite].sectnum;
  // A sprite outside every sector would index past the list heads, so it counts as having nothing
  // near.
  if (nSector < 0 || nSector >= kMaxSectors) return false;
  for (int n = sectorfirstsprite[nSector]; n >= 0; n = sectornextsprite[n])
    if (sprite[n].type == 418 || sprite[n].statnum == kStatExplode) return true;
  return false;
}

void cultThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  // Left null at any immersion but 0, 1 and 2.
  const AiState* search = nullptr;
  switch (pXSprite->immersion()) {
    case 0: search = S(kCultSearch); break;
    case 1:
    case 2: search = S(kCultSwimSearch); break;
    default: break;
  }
  aiThinkGotoWith(pSprite, pXSprite, 5120, search, aiLookForPlayers);
}

void cultThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForVictims); }

// Settles first whether the target can still be pursued, then stores the vertical aim, and only
// then chooses an attack by type, distance and facing. The aim is stored before any fire state is
// entered because the triggers read it from there.
void cultThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::Power13);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: EnterByImmersion(s, x, kCultGoto, kCultSwimGoto); return;
    case AiChaseOutcome::Dead:
      EnterByImmersion(s, x, kCultSearch, kCultSwimSearch);
      if (x->immersion() == 0) aiPlaySound(s, (s->type == 201 ? 4021 : 1021) + RandomOf(4), 1, -1);
      return;
    case AiChaseOutcome::Hidden: EnterByImmersion(s, x, kCultSearch, kCultSwimSearch); return;
    // In reach but beyond sight range or outside the field of view falls through to the default:
    // walk to the goal and forget the target.
    case AiChaseOutcome::InReach:
      if (c.d < info.sightRange && std::abs(c.delta) <= info.fieldOfView) break;
      [[fallthrough]];
    default:
      EnterByImmersion(s, x, kCultGoto, kCultSwimGoto);
      x->target(-1);
      return;
  }

  const SpriteRec* pTarget = &sprite[c.nTarget];
  aiSetTargetSprite(x, c.nTarget);
  // On the target's own spot there is no slope to take; the last one stays.
  if (c.d != 0) aiAimSlope[s->extra] = int32_t((int64_t(pTarget->z) - s->z) * 1024 / c.d);

  // Throws are meant for players on whom gravity acts, and not where an explosion or a 418 already
  // shares the target's sector. This keeps cultists from piling charges on the same spot.
  bool canThrowAt = !cultExplosiveNear(c.nTarget) && (pTarget->flags2 & kPhysGravity) &&
                    actIsPlayerType(pTarget->type);
  int hitType;
  if (s->type == 201) {
    // A 201 throws only at a running player and only above difficulty 2. Entering this branch
    // rules out the gun for this think, even when TryThrow declines.
    if (c.d > 3584 && c.d < 7680 && std::abs(c.delta) < 85 && canThrowAt && aiDifficulty() > 2 &&
        PlayerRunning(pTarget)) {
      TryThrow(s, x, c, kCultTommyThrow);
    } else if (c.d < 17920 && std::abs(c.delta) < 28) {
      // A cultist in the line of fire makes the shooter sidestep. When the trace meets nothing, a
      // swimmer must be playing 13 to start firing, so one already firing with sequence 8 is not
      // put into the state again.
      int hit = aiTraceFellow(s, c.dx, c.dy, &hitType);
      if (hit == kTraceSprite && (hitType == s->type || hitType == 202))
        Dodge(s, x);
      else
        TommyFire(s, x, hit == kTraceNone);
    }
  } else if (s->type == 202) {
    // The 202 does the opposite of the 201: it throws at players who are not running, from
    // difficulty 2 on, and without a facing test. Its gun still needs the target within 28 angle
    // units, about 5 degrees.
    if (c.d > 5120 && c.d < 11264 && canThrowAt && aiDifficulty() >= 2 && !PlayerRunning(pTarget)) {
      TryThrow(s, x, c, kCultShotgunThrow);
    } else if (c.d < 12800 && std::abs(c.delta) < 28) {
      int hit = aiTraceFellow(s, c.dx, c.dy, &hitType);
      if (hit == kTraceSprite && (hitType == s->type || hitType == 201))
        Dodge(s, x);
      else
        ShotgunFire(s, x);
    }
  }
}

// ---- Triggers ----

void cultTommyTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  int d = aiDifficulty();
  int a = s->angle;
  // The spread narrows as difficulty rises: at 0 the span is 5000, at 2 it is 3000 and at 4 it is
  // 1000. The vertical span is half of that.
  int32_t dx = (actor::Cos(a) >> 16) + Jitter2(5000 - 1000 * d);
  int32_t dy = (actor::Sin(a) >> 16) + Jitter2(5000 - 1000 * d);
  int32_t dz = aiAimSlope[nXIndex] + Jitter2(2500 - 500 * d);
  actTraceVector(int(s - sprite), 0, 0, dx, dy, dz, 2);
  sfxStartOnSprite(s, 4001, -1, 0);
}

void cultShotgunTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  int d = aiDifficulty();
  int a = s->angle;
  // This first draw shifts the whole blast and shrinks with difficulty, from a span of 4500 at 0
  // to 500 at 4. The scatter of the pellets around it does not depend on difficulty.
  int32_t dx = (actor::Cos(a) >> 16) + Jitter1(4500 - 1000 * d);
  int32_t dy = (actor::Sin(a) >> 16) + Jitter1(4500 - 1000 * d);
  int32_t dz = aiAimSlope[nXIndex] + Jitter1(2500 - 500 * d);
  for (int i = 0; i < 8; i++) {
    // The draws are taken in the order z, y, x; swapping these lines would give each axis
    // different numbers from the same random sequence.
    int32_t z = dz + Jitter2(500);
    int32_t y = dy + Jitter2(1000);
    int32_t x = dx + Jitter2(1000);
    actTraceVector(int(s - sprite), 0, 0, x, y, z, 1);
  }
  sfxStartOnSprite(s, gameRand() < 16384 ? 1001 : 1002, -1, 0);
}

void cultThrowTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  int thingType = aiDifficulty() > 2 ? 419 : 418;
  // Three in eight throws, 12288 of 32768, are meant to go off on impact.
  bool impact = gameRand() < 12288;
  sfxStartOnSprite(s, 455, -1, 0);
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  // With no target nothing is thrown, though the sound has already started.
  if (nTarget < 0) return;
  const SpriteRec* t = &sprite[nTarget];
  int32_t dx = t->x - s->x, dy = t->y - s->y, dz = t->z - s->z;
  int32_t d = aiDistance(dx, dy);
  // Far throws lose the impact setting and use the timer instead.
  if (d > 7680) impact = false;
  // Speed grows in steps of 540 units of distance, since the division comes first: 5400 up to 5939
  // all give (10 << 23) / 120 = 699050. Below 540 it is 0. The shift is done in 64 bits because it
  // would soon overflow 32.
  int32_t speed = int32_t((int64_t(d / 540) << 23) / 120);
  // The constant gives the throw an upward arc, as smaller z is higher; the target's height only
  // corrects it slightly, 12800 lower adding 100.
  int nThing = actThrowThing(int(s - sprite), 0, 0, dz / 128 - 14500, thingType, speed);
  XSprite* pXThing = actXSprite(nThing);
  if (!pXThing) return;
  // The thing gets either the impact trigger or a timer, never both. The timer sends it the on
  // command after 120 or 240 ticks.
  if (impact) {
    pXThing->impactTrigger(1);
  } else {
    evqSchedule(nThing, kObjSprite, uint32_t(120 + 120 * RandomOf(2)), kCommandOn);
  }
}
