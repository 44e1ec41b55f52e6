// The monsters' AI framework: the constant state records, the one table of
// all states, the driver run once per tick, entering states, targets, the
// path test and heading choice, the common moves and looks, the AI sound
// routine, the reactions by dude type and the AI block of saved games.
//
// Contract:
// - Runs on the main thread inside the game tick (and at level start); every
//   chance comes from gameRand() in the order the routines document, so
//   demos and lock-step games replay it exactly.
// - A dude's state lives in its XSprite's aiState word as an index into one
//   table of all states (0 none, else 1 + the table index), never as an
//   address: saved games and the network checksum carry the word.  The table
//   is the kinds' ranges in AiKindId order, each range a kind's own array in
//   its own order; that order is part of the saved-game format and never
//   changes silently (kAiKindStates fixes each range's size).
// - A state's seqClient points at its module's client slot, which the module
//   fills when aiRegisterClients runs (once, from worldRegisterClients).
// - Targets read from a record (maps, saved games, a slot freed since) are
//   checked before use: aiTargetSprite gives -1 for anything that is not a
//   sprite in use with a record.
// - Routines that require a dude assert the sprite's type is 200..253.
#pragma once

#include <cstdint>

#include "src/db.h"

struct AiState;
using AiFunc = void (*)(SpriteRec* pSprite, XSprite* pXSprite);

// A state of a monster's machine (constant).
struct AiState {
  int32_t seqOffset;      // from the type's seqStartID; negative keeps the running one
  const int* seqClient;   // the module's client slot; null for none
  int32_t duration;       // clock units; 0 until the sequence ends
  AiFunc onEnter;         // after the sequence has started
  AiFunc onMove;          // every tick
  AiFunc onThink;         // every fourth tick, staggered by sprite index
  const AiState* next;    // null: the state lasts until a routine changes it
};

// Per dude (by extension record) the AI's scratch, not saved.  What
// scratchWord and activeFlag hold is each kind's own (a type-216 spider
// counts its living children in scratchWord).
struct DudeScratch {
  int32_t soundUntil;     // gLogicClock until which the last prioritised sound holds
  uint8_t type6Hit;       // took damage of type 6 since the last recoil
  uint8_t soundPriority;
  int32_t scratchWord;
  uint8_t activeFlag;
};
extern DudeScratch aiScratch[kMaxXSprites];
// Damage of this tick (cleared after every driver run) and the vertical aim
// of the kinds that shoot; both saved.
extern int32_t aiTickDamage[kMaxXSprites];
extern int32_t aiAimSlope[kMaxXSprites];

// ---- The table of all states ------------------------------------------------

// The kinds in table order.  Each kind owns one range of the table: its
// module's array of states, of exactly kAiKindStates[kind] entries.
enum AiKindId : int {
  kAiKindGeneric,
  kAiKindCult,
  kAiKindGarg,
  kAiKindCerber,
  kAiKindBat,
  kAiKindEel,
  kAiKindBurn,
  kAiKindGill,
  kAiKindGhost,
  kAiKindHand,
  kAiKindHound,
  kAiKindInnoc,
  kAiKindRat,
  kAiKindSpid,
  kAiKindTchern,
  kAiKindZombie,
  kAiKindFatZombie,
  kAiKindCount
};
inline constexpr int kAiKindStates[kAiKindCount] = {2, 27, 16, 17, 14, 9, 16, 15, 11, 6, 8, 6, 7, 8, 8, 15, 10};
inline constexpr int kAiStateCount = 195;
// The aiState word of a dude without a state (a fresh record).
inline constexpr int32_t kAiStateNone = 0;

// A kind: its range of the table, the dude types whose reactions it gives,
// its sequence clients and its rows of the four reaction tables.  Routines
// left null fall back to the framework's (genericIdle, no alert, no hurt
// reaction, genericRecoil).  The driver calls prepare after the scratch
// reset of aiPrepareDude; it resets the kind's scratch and enters the start
// state.  recoil gets e = (r0 < 16384) of the draw the dispatcher made; the
// dispatcher clears type6Hit afterwards.
struct AiKind {
  const AiState* states;
  int32_t stateCount;
  const int16_t* types;
  int32_t typeCount;
  void (*registerClients)();
  AiFunc prepare;
  AiFunc alert;
  void (*hurt)(SpriteRec* pSprite, XSprite* pXSprite, int damageType);
  void (*recoil)(SpriteRec* pSprite, XSprite* pXSprite, bool e);
};
// Defined by each kind's module (src/ai.cpp for the generic one).
extern const AiKind gAiKindGeneric, gAiKindCult, gAiKindGarg, gAiKindCerber, gAiKindBat, gAiKindEel, gAiKindBurn,
    gAiKindGill, gAiKindGhost, gAiKindHand, gAiKindHound, gAiKindInnoc, gAiKindRat, gAiKindSpid, gAiKindTchern,
    gAiKindZombie, gAiKindFatZombie;
// The kinds in AiKindId order.
extern const AiKind* const gAiKinds[kAiKindCount];
// The kind whose reactions a dude type takes; null for the framework's.
const AiKind* aiKindOfType(int type);

// The table index of a state (0..kAiStateCount-1), -1 for one outside it.
int aiStateIndex(const AiState* pState);
// The state at a table index, null outside the table.
const AiState* aiStateAt(int index);
// The dude's current state; null for none or a word outside the table.
const AiState* aiCurrentState(const XSprite* pXSprite);
// True when every range has its fixed size (checked at registration).
bool aiStateTableValid();

// The framework's states.
extern const AiState gGenericStates[2];
extern const AiState& genericIdle;    // sequence 0, no routines
extern const AiState& genericRecoil;  // sequence 5, 20 units, then genericIdle

// States other modules enter: the burning deaths and the water passages of
// the actors.  Each is defined by its kind's module.
extern const AiState& burnCultGoto;
extern const AiState& burnBeastGoto;
extern const AiState& burnInnocGoto;
extern const AiState& cultSwimGoto;
extern const AiState& cultGoto;
extern const AiState& zombieGoto;
extern const AiState& fatZombieGoto;
extern const AiState& gillSwimGoto;
extern const AiState& gillGoto;

// Every kind's sequence clients, in kind order; from worldRegisterClients,
// once, before the player's and the actors'.
void aiRegisterClients();

// ---- Entry points ----------------------------------------------------------------

void aiRunDudes();
// aiPrepareDude for every dude, in list order.
void aiPrepareLevel();
// Empties the per-record tables above: a new level's records are not the
// old level's dudes.
void aiClearRecords();
// Start state, scratch, goal point (0, 0, 0) with no target, timer 0 and the
// movement flags.  Nothing for a sprite without record or of no dude type.
void aiPrepareDude(int nSprite);
// A missing sequence leaves state and timer set and skips onEnter.
void aiEnterState(SpriteRec* pSprite, XSprite* pXSprite, const AiState* pState);
// Wakes the dude (heading toward the target point the first time) and gives
// its type's alert reaction.
void aiAlertDude(int nSprite, int nXSprite);
// A monster's share of damage (already scaled by its factor): takes it from
// health, counts it for the recoil and returns what was dealt; 0 when the dude
// was dead already or hurt itself.  A source other than itself may turn the
// dude on it and gives the type's hurt reaction.
int aiDudeHurt(SpriteRec* pSprite, XSprite* pXSprite, int nSource, int damageType, int damage);
// Draws r0 first, always; then the type's recoil for a dude on the dude list.
void aiDudeRecoil(SpriteRec* pSprite, XSprite* pXSprite);

void aiSetTargetSprite(XSprite* pXSprite, int nTarget);
void aiSetGoalPoint(XSprite* pXSprite, int32_t x, int32_t y, int32_t z);
// The dude's target when it names a sprite in use with a record, else -1.
int aiTargetSprite(const XSprite* pXSprite);

// ---- Navigation and moves ------------------------------------------------------

// May the dude step distance along angle?  A block by the given target
// sprite counts as allowed.
bool aiStepAllowed(SpriteRec* pSprite, int nTarget, int angle, int32_t distance);
// goalAngle from the first open heading toward angle; one draw for sidestep.
void aiPickHeading(SpriteRec* pSprite, XSprite* pXSprite, int angle);
void aiMoveAhead(SpriteRec* pSprite, XSprite* pXSprite);
void aiMoveTurnOnly(SpriteRec* pSprite, XSprite* pXSprite);
void aiMoveSidestep(SpriteRec* pSprite, XSprite* pXSprite);

// ---- Looks -------------------------------------------------------------------------

void aiLookForPlayers(SpriteRec* pSprite, XSprite* pXSprite);
// aiLookForPlayers, then (once awake) the first innocent (245) within reach.
void aiLookForVictims(SpriteRec* pSprite, XSprite* pXSprite);

// ---- Other ----------------------------------------------------------------------------

// On the dude list, of a dude type, playing seqStartID + n with a frame.
bool aiInSeq(SpriteRec* pSprite, int n);
// Priority 0 plays at once; else only above the held priority or after the
// held second, stopping the sprite's other sounds first.
void aiPlaySound(SpriteRec* pSprite, int soundId, int priority, int channel);
// max + 3/8 min of |dx|, |dy|.
int32_t aiDistance(int32_t dx, int32_t dy);
// ((angle + 1024 - from) & 2047) - 1024: -1024..1023.
int aiAngleDelta(int angle, int from);

// The AI block of saved games: aiTickDamage then aiAimSlope, little-endian.
constexpr int32_t kAiBlockSize = 2 * kMaxXSprites * 4;
static_assert(kAiBlockSize == 16384);
void aiSaveBlock(uint8_t out[kAiBlockSize]);
// False, after a fatal report and with nothing changed, when a dude on the
// dude list has an aiState word outside the table (the main block, loaded
// before, carries the records).
bool aiLoadBlock(const uint8_t in[kAiBlockSize]);
