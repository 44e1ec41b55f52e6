// Building blocks the monster kinds share: the search and goto thinks, the
// look for players with its options, the chase preamble, the trace for a
// fellow in the line of fire, the auto-aim search over the dude list, the
// flyers' moves and the split of a velocity into forward and sideways parts.
//
// Contract:
// - Each helper makes its random draws exactly where the kinds' thinks make
//   them (documented per helper), so a kind built on a helper draws in the
//   written order.
// - Heights of an aim search start from the shooter's own z plus the aim
//   offset the kind names (the same rule in every aim routine).
// - Divisions by a distance are guarded: a distance of 0 leaves the value
//   that would be divided as it was.
// - Targets are read through aiTargetSprite: a stale or invalid one counts
//   as dead.
#pragma once

#include <cstdint>

#include "src/ai.h"

// ---- Looks ---------------------------------------------------------------------

struct AiLookRules {
  bool skipOwner;           // never take the player whose body owns the dude
  bool resetScratchOnTake;  // scratchWord := 0 when a player is taken
};
// One draw; then the first player seen (target sprite) or heard (target
// point) is taken and the dude alerted.  True when a player was taken.
bool aiLookForPlayersWith(SpriteRec* pSprite, XSprite* pXSprite, const AiLookRules& rules);

// aiPickHeading toward goalAngle, then the look.
void aiThinkSearchWith(SpriteRec* pSprite, XSprite* pXSprite, AiFunc look);
// aiPickHeading toward the target point; within radius and facing it
// (unwrapped angle difference below fieldOfView) enter search; then the look.
void aiThinkGotoWith(SpriteRec* pSprite, XSprite* pXSprite, int32_t radius, const AiState* search, AiFunc look);

// ---- The chase preamble -------------------------------------------------------

enum class AiHidden { None, Power13, Power13or31 };
enum class AiChaseOutcome {
  NoTarget,  // target -1
  Dead,      // health 0, or no valid target sprite
  Hidden,    // a player with the invisibility power-up(s) running
  TooFar,    // d > sightRange
  Blocked,   // no line of sight from the target to the dude's eyes
  InReach,   // d <= sightRange with a line of sight; the kind tests d and delta
};
struct AiChase {
  AiChaseOutcome outcome;
  int nTarget;        // -1 unless a valid target sprite
  int32_t dx, dy;     // target - dude
  int32_t d;          // octagonal distance (set from TooFar on)
  int delta;          // target's angle off the heading, -1024..1023
};
// In the kinds' fixed order: no target; aiPickHeading toward the target (its
// one draw); dead; hidden; too far; line of sight.
AiChase aiChaseLook(SpriteRec* pSprite, XSprite* pXSprite, AiHidden hidden);
// Dude eyes' z: z - eyeHeight x vertical scale x 4.
int32_t aiEyeZ(const SpriteRec* pSprite);
// Line of sight from the sprite's position and sector to the dude's eyes.
bool aiSeesFrom(const SpriteRec* pTarget, const SpriteRec* pSprite);
// A player of the game (type 231..238) with power-up 13, or 13 or 31, running.
bool aiTargetHidden(const SpriteRec* pTarget, AiHidden hidden);

// ---- The fellow in the line of fire --------------------------------------------

// TraceRay from the dude at its z along (dx, dy), no vertical part, clip
// mask 0x1000040, no range.  The kind of hit (kTraceNone ... kTraceMasked);
// *pHitType gets the struck sprite's type, -1 when no sprite was struck.
int aiTraceFellow(SpriteRec* pSprite, int32_t dx, int32_t dy, int* pHitType);

// ---- Auto-aim over the dude list (the kinds that fire missiles) -----------------
// Defined in src/aiflyer.cpp.

// What a candidate behind cover does to the vertical aim before it is
// passed over.
enum class AiAimBlocked {
  Skip,   // nothing
  Slope,  // the height difference x 1024 / its distance
  Raw,    // the height difference itself
};
struct AiAimOptions {
  bool drawFirst;          // one draw, value unused, before the search
  int eyeFactor;           // 4 or 1: eye offset eyeHeight x vertical scale x eyeFactor
  int32_t maxAngle;        // largest angle off the heading considered
  int32_t leadSpeed;       // missile speed used to lead a moving dude
  AiAimBlocked blocked;
  bool slopeCorrection;    // the +9460 / -7500 correction by height
  bool eyeToEye;           // vertical aim from the shooter's eyes to the candidate's (led) eyes
  bool probeWithStored;    // the probe follows aiAimSlope rather than the aim found so far
};
struct AiAim {
  int32_t dx, dy, dz;  // 16384 to a horizontal unit
  int nChosen;         // the dude aimed at, -1 for the default aim
};
// Dudes farther than this (or at 0) are no candidates.
constexpr int32_t kAiAimRange = 10240;
// Among the dudes flagged for aiming (flags2 bit 3) the one nearest to where
// a shot along the heading and the current aim would pass, within maxAngle
// of the heading and in sight; moving ones are led by their velocity over
// the shot's flight.  The default aim is the heading with vertical
// aiAimSlope.  Heights are absolute: the probe and the line of sight start
// at the shooter's eyes (its z less the eye offset).
AiAim aiAutoAim(SpriteRec* pSprite, XSprite* pXSprite, const AiAimOptions& options);

// ---- Moves --------------------------------------------------------------------------

// Turns toward goalAngle by at most turnRate / 4; the difference before the
// turn.
int aiTurnTowardGoal(SpriteRec* pSprite, XSprite* pXSprite);
// The velocity along heading angle (f) and to its side (g), each product
// with 2^30 cosines shifted right by 30; aiSetVelocityFrame rebuilds it.
void aiVelocityFrame(int nSprite, int angle, int32_t* f, int32_t* g);
void aiSetVelocityFrame(int nSprite, int angle, int32_t f, int32_t g);

// The flyers' and swimmers' moves differ only in these (src/aiflyer.cpp).
enum class AiWideTurn { Stop, GoalPlus512, AnglePlus512 };  // |delta| > 341
enum class AiForward { Add, Set };
enum class AiVertical {
  Keep,
  Constant,
  Forward,        // the new forward speed, downward
  MinusForward,   // the same upward
  EyeDifference,  // (target z + its eyeHeight - z - own eyeHeight) x 8
};
struct AiFlyMove {
  AiWideTurn wideTurn;
  int32_t extraTurnWithoutTarget;  // added to the angle with no target sprite
  bool stopDraws;             // the early stop draws r (else distance alone decides)
  int32_t stopChance;         // r < stopChance and the target point within stopRadius: stop
  int32_t stopRadius;
  AiForward forward;
  // Acceleration: forwardAccel less ((4 - difficulty) << reductionShift) /
  // 120 / 120 (none for 0), times the multiplier.
  int reductionShift;
  int32_t multWithTarget;
  int32_t multWithout;        // with a target point only
  bool halveSide;
  AiVertical vertical;
  int32_t verticalConstant;
  int16_t verticalFirstType;  // the vertical change only for these types (0, 0: all)
  int16_t verticalLastType;
};
// Turns toward goalAngle; then by the record.  The difference before the
// turn decides the wide turn.
void aiFlyMoveWith(SpriteRec* pSprite, XSprite* pXSprite, const AiFlyMove& move);
// forwardAccel less the difficulty's reduction.
int32_t aiFlyAccel(const SpriteRec* pSprite, int reductionShift);

// ---- Catching fire ---------------------------------------------------------------

// The dude becomes its burning type: enters the burning kind's goto state,
// gets that type's full start health and loses its queued flame callbacks.
// The kinds play their own cries.
void aiCatchFire(SpriteRec* pSprite, XSprite* pXSprite, int burningType, const AiState* gotoState);
// The game's difficulty, 0..4.
int aiDifficulty();
