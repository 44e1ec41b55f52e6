// The AI framework: driver, states, targets, navigation, moves, looks,
// sounds, the dispatch of the reactions by type and the AI saved-game block.
#include "src/ai.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aihelp.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/triggers.h"

// Runs the dudes as state machines: each one's extended record holds the number of its current
// state, and aiRunDudes calls that state's move and think handlers, follows its timer to the next
// state and starts recoils. Damage arrives between passes through aiDudeHurt, which adds it up per
// dude and may choose a new target; the pass compares the sum with the recoil threshold and then
// clears it. Looks and damage set a target before aiAlertDude wakes the dude and calls its kind's
// handler. The record arrays are indexed by the sprite's extra number, not by its sprite number.
static constexpr char kSourceName[] = "src\\ai";

using actor::Cos;
using actor::Sin;

// Working memory of each dude, such as sound priority and its expiry. It is not part of the saved
// block, unlike the two arrays below.
DudeScratch aiScratch[kMaxXSprites];
// Damage taken since the last aiRunDudes pass, which zeroes the whole array at its end.
int32_t aiTickDamage[kMaxXSprites];
int32_t aiAimSlope[kMaxXSprites];

// ---- The table of all states ------------------------------------------------

const AiState gGenericStates[2] = {
    {0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    {5, nullptr, 20, nullptr, nullptr, nullptr, &gGenericStates[0]},
};
const AiState& genericIdle = gGenericStates[0];
// Its duration of 20 falls by 4 a pass, so it leads back to idle after five passes. Both generic
// states must live in the table, or aiStateIndex could not number them.
const AiState& genericRecoil = gGenericStates[1];

const AiKind gAiKindGeneric = {gGenericStates, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr};

// The order matters: a state's number is the count of states in the kinds before it plus its place
// in its own table. Reordering kinds or resizing a table changes what the numbers in saved games
// refer to.
const AiKind* const gAiKinds[kAiKindCount] = {
    &gAiKindGeneric, &gAiKindCult,  &gAiKindGarg,  &gAiKindCerber, &gAiKindBat,    &gAiKindEel,
    &gAiKindBurn,    &gAiKindGill,  &gAiKindGhost, &gAiKindHand,   &gAiKindHound,  &gAiKindInnoc,
    &gAiKindRat,     &gAiKindSpid,  &gAiKindTchern, &gAiKindZombie, &gAiKindFatZombie,
};

// Checks at compile time that the per-kind counts add up to the total; aiStateTableValid compares
// each count with its real table at run time.
static_assert([] {
  int n = 0;
  for (int k : kAiKindStates) n += k;
  return n == kAiStateCount;
}());

bool aiStateTableValid() {
  for (int k = 0; k < kAiKindCount; k++)
    if (!gAiKinds[k]->states || gAiKinds[k]->stateCount != kAiKindStates[k]) return false;
  return true;
}

// Turns a state pointer into one number across the kinds' tables. The generic kind holds 2 states,
// so entry 3 of the next kind is number 5. A pointer outside the tables gives -1.
int aiStateIndex(const AiState* pState) {
  int base = 0;
  for (int k = 0; k < kAiKindCount; k++) {
    const AiState* first = gAiKinds[k]->states;
    if (first && pState >= first && pState < first + kAiKindStates[k]) return base + int(pState - first);
    base += kAiKindStates[k];
  }
  return -1;
}

const AiState* aiStateAt(int index) {
  if (index < 0) return nullptr;
  for (int k = 0; k < kAiKindCount; k++) {
    if (index < kAiKindStates[k]) return gAiKinds[k]->states ? &gAiKinds[k]->states[index] : nullptr;
    index -= kAiKindStates[k];
  }
  return nullptr;
}

// The stored word is the state number plus one, so 0 stands for no state and comes out as null
// here.
const AiState* aiCurrentState(const XSprite* pXSprite) { return aiStateAt(pXSprite->aiState() - 1); }

// The lookup table is built on the first call from each kind's type list; if two kinds named the
// same type, the later one would win. Types that no kind claims, and types that are not dudes,
// give null.
const AiKind* aiKindOfType(int type) {
  struct Table {
    const AiKind* kind[kDudeMax - kDudeBase] = {};
    Table() {
      for (const AiKind* k : gAiKinds)
        for (int i = 0; i < k->typeCount; i++)
          if (actIsDudeType(k->types[i])) kind[k->types[i] - kDudeBase] = k;
    }
  };
  static const Table table;
  return actIsDudeType(type) ? table.kind[type - kDudeBase] : nullptr;
}

void aiRegisterClients() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!aiStateTableValid()) ThrowError("AI state table has a kind of the wrong size");
  for (const AiKind* k : gAiKinds)
    if (k->registerClients) k->registerClients();
}

// ---- Helpers ---------------------------------------------------------------------

namespace {

// Indexes the table without a check, so the sprite must already be known to have a dude type.
const DudeInfo& InfoOf(const SpriteRec* s) { return gDudeInfo[s->type - kDudeBase]; }

void AssertDude(const SpriteRec* pSprite) { dassert(pSprite->type >= kDudeBase && pSprite->type < kDudeMax); }

int SpriteIndex(const SpriteRec* s) { return int(s - sprite); }

bool SpriteInUse(int n) {
  return n >= 0 && n < kMaxSprites && sprite[n].statnum >= 0 && sprite[n].statnum < kMaxStatus;
}

int32_t Bottom(const SpriteRec* s) {
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  return bottom;
}

// Gives -1 when there is no marker, which matches none of the marker types tested in
// aiStepAllowed.
int MarkerType(int nMarker) { return nMarker >= 0 && nMarker < kMaxSprites ? sprite[nMarker].type : -1; }

}  // namespace

// Approximates the length without a square root: the longer side plus three eighths of the
// shorter. For 300 and 400 it gives 400 + 112 = 512, where the true length is 500. Working in 64
// bits keeps the most negative input from overflowing.
int32_t aiDistance(int32_t dx, int32_t dy) {
  int64_t ax = std::llabs(int64_t(dx)), ay = std::llabs(int64_t(dy));
  return int32_t(ax > ay ? ax + (ay * 3) / 8 : ay + (ax * 3) / 8);
}

// Signed shortest turn in the range -1024 to 1023, correct across the wrap: from 2000 to 100 gives
// ((100 + 1024 - 2000) & 2047) - 1024 = 148.
int aiAngleDelta(int angle, int from) { return ((angle + 1024 - from) & 2047) - 1024; }

// Trusts the stored target only if its slot is in use and its extended record points back to it;
// otherwise the number is stale and the result is -1.
int aiTargetSprite(const XSprite* pXSprite) {
  int n = pXSprite->target();
  if (!SpriteInUse(n)) return -1;
  int nX = sprite[n].extra;
  if (nX <= 0 || nX >= kMaxXSprites || xsprite[nX].reference() != n) return -1;
  return n;
}

bool aiInSeq(SpriteRec* pSprite, int n) {
  if (pSprite->statnum != kStatDude || !actIsDudeType(pSprite->type)) return false;
  int nX = pSprite->extra;
  if (nX <= 0 || nX >= kMaxXSprites) return false;
  return seqIdOf(kObjSprite, nX) == InfoOf(pSprite).seqStartID + n && seqFrameOf(kObjSprite, nX) >= 0;
}

// Priority 0 plays at once and leaves the dude's sound record alone. Other sounds must outrank the
// current one or wait until it lapses: after priority 2 at clock 1000, another 1 or 2 is dropped
// until 1120, while a 3 cuts in.
void aiPlaySound(SpriteRec* pSprite, int soundId, int priority, int channel) {
  if (priority == 0) {
    sfxStartOnSprite(pSprite, soundId, channel, 2);
    return;
  }
  DudeScratch& scratch = aiScratch[pSprite->extra];
  if (priority <= scratch.soundPriority && gLogicClock < scratch.soundUntil) return;
  sfxStopAllSpriteSounds(pSprite);
  sfxStartOnSprite(pSprite, soundId, channel, 0);
  scratch.soundPriority = uint8_t(priority);
  scratch.soundUntil = gLogicClock + 120;
}

// ---- States and targets -------------------------------------------------------------

void aiEnterState(SpriteRec* pSprite, XSprite* pXSprite, const AiState* pState) {
  int index = aiStateIndex(pState);
  dassert(index >= 0);
  pXSprite->stateTimer(pState->duration);
  pXSprite->aiState(index + 1);
  // A negative seqOffset marks a state without a sequence of its own, so the dude's present
  // animation carries on.
  if (pState->seqOffset >= 0) {
    AssertDude(pSprite);
    int nSeq = InfoOf(pSprite).seqStartID + pState->seqOffset;
    // If the resource does not exist, the state and its timer remain set, but neither the sequence
    // nor onEnter is started.
    if (!gSysRes.Lookup(nSeq, "SEQ")) return;
    seqStart(nSeq, kObjSprite, pSprite->extra, pState->seqClient ? *pState->seqClient : -1);
  }
  if (pState->onEnter) pState->onEnter(pSprite, pXSprite);
}

// Gives the dude a place to go without a sprite to follow. The -1 also tells aiDudeHurt that the
// next attacker may be taken as target without a chance roll.
void aiSetGoalPoint(XSprite* pXSprite, int32_t x, int32_t y, int32_t z) {
  pXSprite->target(-1);
  pXSprite->targetX(x);
  pXSprite->targetY(y);
  pXSprite->targetZ(z);
}

// Leaves the old target in place when the candidate is not a dude or is this dude's own owner.
void aiSetTargetSprite(XSprite* pXSprite, int nTarget) {
  dassert(nTarget >= 0 && nTarget < kMaxSprites);
  SpriteRec* pTarget = &sprite[nTarget];
  if (!actIsDudeType(pTarget->type)) return;
  int nSelf = pXSprite->reference();
  if (nSelf >= 0 && nSelf < kMaxSprites && actOwnerSprite(nSelf) == nTarget) return;
  pXSprite->target(nTarget);
  pXSprite->targetX(pTarget->x);
  pXSprite->targetY(pTarget->y);
  // Aims at eye level. z grows downward, so the height is subtracted: an eyeHeight of 10 at scaley
  // 64 lies 2560 above the sprite's z.
  pXSprite->targetZ(pTarget->z - gDudeInfo[pTarget->type - kDudeBase].eyeHeight * pTarget->scaley * 4);
}

// ---- Navigation ------------------------------------------------------------------------

bool aiStepAllowed(SpriteRec* pSprite, int nTarget, int angle, int32_t distance) {
  // Decides whether a step of the given length is acceptable by tracing ahead and then judging the
  // floor, water and hazards at its end by dude type. It leaves its trace in gTraceHit.
  int32_t bottom = Bottom(pSprite);
  int32_t dx = Cos(angle) >> 16, dy = Sin(angle) >> 16;
  int hit = TraceRay(pSprite, pSprite->z, dx, dy, 0, 0x10001, distance);
  int32_t h = aiDistance(gTraceHit.hitx - pSprite->x, gTraceHit.hity - pSprite->y);
  // Four clip radii of room are wanted beyond the step: for distance 512 and radius 48, an
  // obstacle nearer than 704 blocks it. The one exception is when the obstacle is the target
  // itself, which the dude may approach.
  if (int64_t(h) - 4 * pSprite->clipradius < distance)
    return hit == kTraceSprite && nTarget >= 0 && gTraceHit.hitsprite == nTarget;

  int32_t x = pSprite->x + actor::AlongX(distance, angle);
  int32_t y = pSprite->y + actor::AlongY(distance, angle);
  int nSector = pSprite->sectnum;
  dassert(nSector >= 0 && nSector < kMaxSectors);
  // Updates nSector to the sector at the end of the step; if there is none, the step would leave
  // the map. The checks below concern that sector, not the one the dude stands in.
  if (!LocateSectorXYZ(x, y, pSprite->z, &nSector)) return false;
  int32_t floorZ = floorzatpoint(nSector, x, y);

  const XSector* pX = actXSector(nSector);
  bool underwater = pX && pX->underwater();
  bool deep = pX && pX->depth() != 0;
  int floorMarker = MarkerType(gFloorPortal[nSector]), ceilMarker = MarkerType(gCeilingPortal[nSector]);
  bool waterBelow = floorMarker == 9 || floorMarker == 13;
  bool water = deep || waterBelow || ceilMarker == 10 || ceilMarker == 14;
  bool hazard = sector[nSector].type == 618 || (pX && pX->damageType() != 0);
  // Positive when the floor ahead lies below the dude's feet. A step up gives a negative value and
  // passes the drop limit of 8192.
  int64_t drop = int64_t(floorZ) - bottom;

  switch (pSprite->type) {
    case 204: case 211: case 213: case 214: case 215: case 216: case 220: case 227: case 245:
      if (hazard || water || underwater) return false;
      return drop <= 8192;
    // These types are held back neither by a deep drop nor by a hazard, only by lack of room or by
    // water.
    case 206: case 207: case 219:
      if (h < pSprite->clipradius) return false;
      return !water;
    case 218:
      if (waterBelow) return false;
      return underwater;
    default:
      if (hazard) return false;
      // Water excuses a drop of any depth for the remaining types, but the hazard test above still
      // comes first.
      if (underwater || deep) return true;
      return drop <= 8192;
  }
}

void aiPickHeading(SpriteRec* pSprite, XSprite* pXSprite, int angle) {
  int nSprite = SpriteIndex(pSprite);
  int a = pSprite->angle;
  int64_t v = (int64_t(gVelocityX[nSprite]) * Cos(a) + int64_t(gVelocityY[nSprite]) * Sin(a)) >> 30;
  // The probe length follows the speed along the present facing, so a faster dude looks further
  // ahead: v = 65536 gives 240 / 2 = 120.
  int32_t probe = int32_t(((v * 15) >> 12) / 2);
  int delta = aiAngleDelta(angle, a);
  int side = delta >= 0 ? 341 : -341;
  int nTarget = pXSprite->target();
  // Tried in order of preference: the full turn, half of it, half the other way, 341 (about 60
  // degrees) towards the goal, straight on, and 341 away. Facing 0 with the goal at 512, that is
  // 512, 256, -256, 341, 0, -341.
  const int headings[6] = {a + delta, a + delta / 2, a - delta / 2, a + side, a, a - side};
  // Stands if every heading is refused, so a cornered dude turns on instead of freezing.
  pXSprite->goalAngle((a + 341) & 2047);
  for (int h : headings) {
    if (aiStepAllowed(pSprite, nTarget, h, probe)) {
      pXSprite->goalAngle(h & 2047);
      break;
    }
  }
  // Starts from a random side and tries the other if 512 units at a right angle are not free. With
  // neither free the value is 0, which makes aiMoveSidestep only turn.
  int sidestep = gameRand() < 16384 ? 1 : -1;
  if (!aiStepAllowed(pSprite, nTarget, a + sidestep * 512, 512)) {
    sidestep = -sidestep;
    if (!aiStepAllowed(pSprite, nTarget, a + sidestep * 512, 512)) sidestep = 0;
  }
  pXSprite->sidestep(sidestep);
}

// ---- Moves ------------------------------------------------------------------------------

int aiTurnTowardGoal(SpriteRec* pSprite, XSprite* pXSprite) {
  int delta = aiAngleDelta(pXSprite->goalAngle(), pSprite->angle);
  int limit = (InfoOf(pSprite).turnRate * 4) >> 4;
  pSprite->angle = int16_t((pSprite->angle + std::clamp(delta, -limit, limit)) & 2047);
  return delta;
}

// Splits velocity into f along the angle and g across it. At angle 0, f is vx and g is -vy.
void aiVelocityFrame(int nSprite, int angle, int32_t* f, int32_t* g) {
  int64_t vx = gVelocityX[nSprite], vy = gVelocityY[nSprite];
  *f = int32_t(((vx * Cos(angle)) >> 30) + ((vy * Sin(angle)) >> 30));
  *g = int32_t(((vx * Sin(angle)) >> 30) - ((vy * Cos(angle)) >> 30));
}

// Undoes aiVelocityFrame for the same angle. The formulas are the same because this transform is
// its own inverse, apart from rounding in the shifts.
void aiSetVelocityFrame(int nSprite, int angle, int32_t f, int32_t g) {
  gVelocityX[nSprite] = int32_t(((int64_t(f) * Cos(angle)) >> 30) + ((int64_t(g) * Sin(angle)) >> 30));
  gVelocityY[nSprite] = int32_t(((int64_t(f) * Sin(angle)) >> 30) - ((int64_t(g) * Cos(angle)) >> 30));
}

void aiMoveTurnOnly(SpriteRec* pSprite, XSprite* pXSprite) {
  AssertDude(pSprite);
  aiTurnTowardGoal(pSprite, pXSprite);
}

void aiMoveAhead(SpriteRec* pSprite, XSprite* pXSprite) {
  AssertDude(pSprite);
  int delta = aiTurnTowardGoal(pSprite, pXSprite);
  // More than about 60 degrees off the goal, the dude only turns and gains no speed in a wrong
  // direction.
  if (std::abs(delta) > 341) return;
  int nSprite = SpriteIndex(pSprite);
  int32_t accel = InfoOf(pSprite).forwardAccel;
  gVelocityX[nSprite] += actor::AlongX(accel, pSprite->angle);
  gVelocityY[nSprite] += actor::AlongY(accel, pSprite->angle);
}

void aiMoveSidestep(SpriteRec* pSprite, XSprite* pXSprite) {
  AssertDude(pSprite);
  aiTurnTowardGoal(pSprite, pXSprite);
  int side = pXSprite->sidestep();
  if (side == 0) return;
  int nSprite = SpriteIndex(pSprite);
  int32_t f, g;
  aiVelocityFrame(nSprite, pSprite->angle, &f, &g);
  int32_t accel = InfoOf(pSprite).sidestepAccel;
  // Only the part across the facing is changed, so the dude keeps its forward speed while stepping
  // aside.
  g = side > 0 ? g + accel : g - accel;
  aiSetVelocityFrame(nSprite, pSprite->angle, f, g);
}

// ---- Looks --------------------------------------------------------------------------------

int32_t aiEyeZ(const SpriteRec* pSprite) { return pSprite->z - InfoOf(pSprite).eyeHeight * pSprite->scaley * 4; }

bool aiLookForPlayersWith(SpriteRec* pSprite, XSprite* pXSprite, const AiLookRules& rules) {
  AssertDude(pSprite);
  const DudeInfo& info = InfoOf(pSprite);
  // Each call succeeds only by chance, so noticing a player can take several looks. An alertChance
  // of 32768 passes about half of them.
  if (gameRand() >= (info.alertChance >> 1)) return false;
  int nSelf = SpriteIndex(pSprite);
  int nOwner = rules.skipOwner ? actOwnerSprite(nSelf) : -1;
  // Takes the first player in connection order who qualifies, who need not be the nearest.
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers; p = gConnectNext[p]) {
    PlayerRecord* pPlayer = &gPlayerTable[p];
    SpriteRec* pBody = playerSprite(pPlayer);
    XSprite* pXBody = playerXSprite(pPlayer);
    if (!pBody || !pXBody) continue;
    int nBody = SpriteIndex(pBody);
    if (rules.skipOwner && nBody == nOwner) continue;
    if (pXBody->health() == 0 || playerPowerupTime(p, 13) > 0) continue;
    int32_t d = aiDistance(pBody->x - pSprite->x, pBody->y - pSprite->y);
    if (d > info.sightRange && d > info.hearingRange) continue;
    if (!lineofsight(pBody->x, pBody->y, pBody->z, pBody->sectnum, pSprite->x, pSprite->y, aiEyeZ(pSprite),
                     pSprite->sectnum))
      continue;
    int delta = aiAngleDelta(vectorangle(pBody->x - pSprite->x, pBody->y - pSprite->y), pSprite->angle);
    // A player in range and within the field of view becomes the target. One outside the view but
    // within hearing range only gives a point to walk to. Both need the clear line of sight tested
    // above.
    if (d < info.sightRange && std::abs(delta) <= info.fieldOfView) {
      aiSetTargetSprite(pXSprite, nBody);
    } else if (d < info.hearingRange) {
      aiSetGoalPoint(pXSprite, pBody->x, pBody->y, pBody->z);
    } else {
      continue;
    }
    if (rules.resetScratchOnTake) aiScratch[pSprite->extra].scratchWord = 0;
    aiAlertDude(nSelf, pSprite->extra);
    return true;
  }
  return false;
}

void aiLookForPlayers(SpriteRec* pSprite, XSprite* pXSprite) {
  aiLookForPlayersWith(pSprite, pXSprite, {true, false});
}

void aiLookForVictims(SpriteRec* pSprite, XSprite* pXSprite) {
  // Other victims are considered only if no player was taken and the dude is already awake.
  if (aiLookForPlayersWith(pSprite, pXSprite, {true, false}) || !pXSprite->state()) return;
  const DudeInfo& innocent = gDudeInfo[245 - kDudeBase];
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    if (sprite[n].type != 245) continue;
    int32_t d = aiDistance(sprite[n].x - pSprite->x, sprite[n].y - pSprite->y);
    // The ranges are those of type 245, not of the looking dude, and neither view angle nor line
    // of sight is tested.
    if (d > innocent.sightRange && d > innocent.hearingRange) continue;
    aiSetTargetSprite(pXSprite, n);
    aiAlertDude(SpriteIndex(pSprite), pSprite->extra);
    return;
  }
}

// ---- Entry points -------------------------------------------------------------------------

void aiClearRecords() {
  std::fill(std::begin(aiScratch), std::end(aiScratch), DudeScratch{});
  std::fill(std::begin(aiTickDamage), std::end(aiTickDamage), 0);
  std::fill(std::begin(aiAimSlope), std::end(aiAimSlope), 0);
}

void aiPrepareLevel() {
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) aiPrepareDude(n);
}

void aiPrepareDude(int nSprite) {
  XSprite* pXSprite = actXSprite(nSprite);
  SpriteRec* pSprite = &sprite[nSprite];
  if (!pXSprite || !actIsDudeType(pSprite->type)) return;
  DudeScratch& scratch = aiScratch[pSprite->extra];
  scratch.soundUntil = 0;
  scratch.type6Hit = 0;
  const AiKind* kind = aiKindOfType(pSprite->type);
  if (kind && kind->prepare)
    kind->prepare(pSprite, pXSprite);
  else
    aiEnterState(pSprite, pXSprite, &genericIdle);
  aiSetGoalPoint(pXSprite, 0, 0, 0);
  // Overrides the duration set on entering the first state, so a state that has a duration and a
  // successor can move on in the first pass.
  pXSprite->stateTimer(0);
  switch (pSprite->type) {
    case 205:
    case 244: actSetFlags2(nSprite, 7); break;
    case 206: case 207: case 210: case 218: case 219: pSprite->flags2 |= 9; break;
    case 213:
    case 214:
    case 215:
      // The |= form adds bits to flags2 and keeps those already there. Flag bit 8 picks it for
      // these types, and being submerged picks it for type 217.
      if (pSprite->flags & 8)
        pSprite->flags2 |= 9;
      else
        actSetFlags2(nSprite, 15);
      break;
    case 217:
      if (actSpriteSubmerged(nSprite))
        pSprite->flags2 |= 9;
      else
        actSetFlags2(nSprite, 15);
      break;
    default: actSetFlags2(nSprite, 15); break;
  }
}

void aiAlertDude(int nSprite, int nXSprite) {
  if (nSprite < 0 || nSprite >= kMaxSprites || nXSprite <= 0 || nXSprite >= kMaxXSprites) return;
  SpriteRec* pSprite = &sprite[nSprite];
  XSprite* pXSprite = &xsprite[nXSprite];
  AssertDude(pSprite);
  // The heading is chosen only on waking, towards the stored target point, so the target or goal
  // must be set before this call. The kind's alert handler below runs on later alerts as well.
  if (!pXSprite->state()) {
    aiPickHeading(pSprite, pXSprite,
                  vectorangle(pXSprite->targetX() - pSprite->x, pXSprite->targetY() - pSprite->y));
    pXSprite->state(1);
  }
  const AiKind* kind = aiKindOfType(pSprite->type);
  if (kind && kind->alert) kind->alert(pSprite, pXSprite);
}

// Takes the damage from health, then lets the dude react to its source. It returns 0 for a dude
// already dead and for self-inflicted damage, though the latter still costs health and counts
// towards recoil.
int aiDudeHurt(SpriteRec* pSprite, XSprite* pXSprite, int nSource, int damageType, int damage) {
  dassert(nSource < kMaxSprites);
  AssertDude(pSprite);
  if (pXSprite->health() == 0) return 0;
  pXSprite->health(actHealthField(pXSprite->health() - damage));
  aiTickDamage[pSprite->extra] += damage;
  // Damage without a source has nobody to turn on, and it skips the kind's hurt handler too.
  if (nSource < 0) return damage;
  int nSprite = SpriteIndex(pSprite);
  if (nSource == nSprite) return 0;
  if (pXSprite->target() == -1) {
    aiSetTargetSprite(pXSprite, nSource);
    aiAlertDude(nSprite, pSprite->extra);
  } else if (nSource != pXSprite->target()) {
    const DudeInfo& info = InfoOf(pSprite);
    int32_t chance = sprite[nSource].type == pSprite->type ? info.retargetKinChance : info.retargetChance;
    // Harder hits are likelier to draw the dude away from its present target: damage 160 with
    // chance 100 gives 16000 / 2 = 8000 to beat a 15-bit draw, about one in four. Attackers of the
    // same type use their own chance.
    int64_t k = int64_t(damage) * chance;
    if (k / 2 > gameRand()) {
      aiSetTargetSprite(pXSprite, nSource);
      aiAlertDude(nSprite, pSprite->extra);
    }
  }
  if (damageType == kDamageTesla) aiScratch[pSprite->extra].type6Hit = 1;
  const AiKind* kind = aiKindOfType(pSprite->type);
  if (kind && kind->hurt) kind->hurt(pSprite, pXSprite, damageType);
  return damage;
}

void aiDudeRecoil(SpriteRec* pSprite, XSprite* pXSprite) {
  // Drawn before the tests, so a call consumes this random number even when the sprite turns out
  // not to be a live dude type.
  bool e = gameRand() < 16384;
  if (pSprite->statnum != kStatDude || !actIsDudeType(pSprite->type)) return;
  const AiKind* kind = aiKindOfType(pSprite->type);
  if (kind && kind->recoil)
    kind->recoil(pSprite, pXSprite, e);
  else
    aiEnterState(pSprite, pXSprite, &genericRecoil);
  // Cleared only after the handler has run, so that the handler can still see that a tesla hit
  // came in.
  aiScratch[pSprite->extra].type6Hit = 0;
}

void aiRunDudes() {
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    SpriteRec* pSprite = &sprite[n];
    if ((pSprite->flags2 & kStatusPending) || actIsPlayerType(pSprite->type) || !actIsDudeType(pSprite->type))
      continue;
    XSprite* pXSprite = actXSprite(n);
    if (!pXSprite || pXSprite->health() == 0) continue;
    // Counts down by 4 a pass and stops at 0, the value the transition below waits for.
    pXSprite->stateTimer(std::max(pXSprite->stateTimer() - 4, 0));
    const AiState* pState = aiCurrentState(pXSprite);
    if (pState && pState->onMove) pState->onMove(pSprite, pXSprite);
    // The state is read again after each handler, because a handler may have entered another one.
    pState = aiCurrentState(pXSprite);
    // Thinking is spread over four ticks by sprite number: sprite 6 thinks when the low two bits
    // of the tick count are 2. Moving happens on every pass.
    if (pState && pState->onThink && (gLogicTicks & 3) == (n & 3)) pState->onThink(pSprite, pXSprite);
    pState = aiCurrentState(pXSprite);
    if (pState && pXSprite->stateTimer() == 0 && pState->next) {
      // A timed state ends with its timer. A state of duration 0 has its timer at 0 from the
      // start, so it waits until its sequence has finished.
      if (pState->duration > 0 || seqFrameOf(kObjSprite, pSprite->extra) < 0)
        aiEnterState(pSprite, pXSprite, pState->next);
    }
    // Health is tested again because the handlers above may have killed the dude. The threshold is
    // scaled to sixteenths like the damage: 15 means 240 within one pass. hitDamage is set first
    // so that the recoil handler can read it.
    if (pXSprite->health() != 0 && actIsDudeType(pSprite->type) &&
        aiTickDamage[pSprite->extra] >= InfoOf(pSprite).recoilThreshold * 16) {
      pXSprite->hitDamage(aiTickDamage[pSprite->extra]);
      aiDudeRecoil(pSprite, pXSprite);
    }
  }
  std::fill(std::begin(aiTickDamage), std::end(aiTickDamage), 0);
}

// ---- Saved games ------------------------------------------------------------------------

namespace {

// Writes the low byte first whatever the machine's byte order, so 0x01020304 is stored as 04 03 02
// 01. The buffer must hold four bytes for each extended sprite.
void PutWords(uint8_t* out, const int32_t* words) {
  for (int i = 0; i < kMaxXSprites; i++)
    for (int b = 0; b < 4; b++) out[i * 4 + b] = uint8_t(uint32_t(words[i]) >> (8 * b));
}

void GetWords(const uint8_t* in, int32_t* words) {
  for (int i = 0; i < kMaxXSprites; i++) {
    uint32_t v = 0;
    for (int b = 0; b < 4; b++) v |= uint32_t(in[i * 4 + b]) << (8 * b);
    words[i] = int32_t(v);
  }
}

class AiSave : public SaveHandler {
 public:
  AiSave() : SaveHandler(SaveBlock::Ai) {}
  void Load() override {
    static uint8_t block[kAiBlockSize];
    ReadBytes(block, kAiBlockSize);
    aiLoadBlock(block);
  }
  void Save() override {
    static uint8_t block[kAiBlockSize];
    aiSaveBlock(block);
    WriteBytes(block, kAiBlockSize);
  }
};
// Constructing this one instance at startup passes SaveBlock::Ai to the SaveHandler base; the two
// methods then work through a static buffer that stays off the stack.
AiSave gAiSave;

}  // namespace

// The block is the tick damage followed by the aim slopes, each kMaxXSprites words long;
// aiLoadBlock must read them in the same order.
void aiSaveBlock(uint8_t out[kAiBlockSize]) {
  PutWords(out, aiTickDamage);
  PutWords(out + kMaxXSprites * 4, aiAimSlope);
}

// The sprite lists and extended records must be restored before this call, since it walks them to
// check each dude's state word. The check comes before any copying, so a bad word leaves both
// arrays untouched.
bool aiLoadBlock(const uint8_t in[kAiBlockSize]) {
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    XSprite* pXSprite = actXSprite(n);
    if (!pXSprite) continue;
    int32_t word = pXSprite->aiState();
    // kAiStateCount itself is allowed because the words are state numbers plus one.
    if (word < kAiStateNone || word > kAiStateCount) {
      ThrowError("Saved game has a damaged AI state (sprite %d)", n);
      return false;
    }
  }
  GetWords(in, aiTickDamage);
  GetWords(in + kMaxXSprites * 4, aiAimSlope);
  return true;
}
