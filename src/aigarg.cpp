// The gargoyles and their statues: states, thinks, moves, triggers and their
// rows of the reactions.
#include "src/aigarg.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/engine/geometry.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/sfx.h"

// Drives two flying dude types and the two statue types that wake as them. A static state table
// names the sequence, duration, move, think and following state of each stage, and one chase think
// picks attacks, swoops and climbs by distance, angle and height. Attack states only start a
// sequence; the harm is done later, when that sequence calls a trigger through a client id. Those
// ids stay -1 until GargRegisterClients has run, so registration has to come before the first
// attack.
int gGargClawClient = -1, gGargThrowClient = -1, gGargStoneClient = -1;

// Gives the address of a row, which lets rows name later rows as their follow-up while the table
// is still being defined.
#define S(id) (&gGargStates[id])
// Rows must stand in the order of GargStateId, since S(id) indexes by it; a missing last row would
// be zero-filled without an error. Client ids are held by address because their values are known
// only after registration.
const AiState gGargStates[kGargStateCount] = {
    /* kGargIdle */ {0, nullptr, 0, nullptr, nullptr, gargThinkIdle, nullptr},
    /* kGargStatue */ {0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    /* kGargChase */ {0, nullptr, 0, nullptr, gargMoveChase, gargThinkChase, S(kGargIdle)},
    /* kGargGoto */ {0, nullptr, 600, nullptr, gargMoveChase, gargThinkGoto, S(kGargIdle)},
    /* kGargClaw */ {6, &gGargClawClient, 120, nullptr, nullptr, nullptr, S(kGargChase)},
    /* kGargThrow */ {6, &gGargThrowClient, 120, nullptr, nullptr, nullptr, S(kGargChase)},
    /* kGargStoneFire */ {7, &gGargStoneClient, 60, nullptr, gargMoveStone, nullptr, S(kGargChase)},
    /* kGargRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kGargChase)},
    /* kGargSearch */ {0, nullptr, 120, nullptr, gargMoveChase, gargThinkSearch, S(kGargIdle)},
    /* kGargAwaken */ {-1, nullptr, 0, gargEnterAwaken, nullptr, nullptr, S(kGargIdle)},
    /* kGargStatueWake */ {6, nullptr, 0, nullptr, nullptr, nullptr, S(kGargAwaken)},
    /* kGargAwaken2 */ {-1, nullptr, 0, gargEnterAwaken2, nullptr, nullptr, S(kGargIdle)},
    /* kGargStatueWake2 */ {6, nullptr, 0, nullptr, nullptr, nullptr, S(kGargAwaken2)},
    /* kGargSwoop */ {0, nullptr, 120, nullptr, gargMoveSwoop, gargThinkChase, S(kGargChase)},
    /* kGargClimb */ {0, nullptr, 120, nullptr, gargMoveClimb, gargThinkChase, S(kGargChase)},
    /* kGargReturn */ {0, nullptr, 120, nullptr, aiMoveTurnOnly, nullptr, S(kGargChase)},
};
// A new state needs the count in kAiKindStates raised as well.
static_assert(kGargStateCount == kAiKindStates[kAiKindGarg]);

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

// The moves: chase, stones (by type), swoop and climb.
constexpr AiFlyMove kChase = {AiWideTurn::Stop, 256, true, 16384, 1024, AiForward::Add, 0, 2, 4, false,
                              AiVertical::Keep, 0, 0, 0};
// The two stone sets differ only in the vertical constant and the closing type pair. Forward speed
// is Set here, where the other moves Add to it.
constexpr AiFlyMove kStone206 = {AiWideTurn::GoalPlus512, 0, true, 768, 1024, AiForward::Set, 0, 2, 2, true,
                                 AiVertical::Constant, 279620, 206, 206};
constexpr AiFlyMove kStone207 = {AiWideTurn::GoalPlus512, 0, true, 768, 1024, AiForward::Set, 0, 2, 2, true,
                                 AiVertical::Constant, 218453, 207, 207};
// z grows downward, so a vertical speed that follows the forward speed sinks the gargoyle; kClimb
// takes the opposite sign and lifts it.
constexpr AiFlyMove kSwoop = {AiWideTurn::GoalPlus512, 0, true, 768, 1024, AiForward::Add, 0, 2, 2, false,
                              AiVertical::Forward, 0, 206, 207};
constexpr AiFlyMove kClimb = {AiWideTurn::AnglePlus512, 0, true, 8192, 1024, AiForward::Add, 0, 2, 2, false,
                              AiVertical::MinusForward, 0, 206, 207};

// Read once per shot in gargStoneTrigger, so a change here bends both stones of the pair alike.
constexpr AiAimOptions kStoneAim = {true, 4, 256, 1747626, AiAimBlocked::Slope, true, false, true};

// The trace along the target's direction: nothing, the floor or the
// ceiling, or a sprite other than a gargoyle lets the attack go.
bool ClearOfFellows(SpriteRec* s, const AiChase& c, int otherGargoyle) {
  // Filled by the trace and read only after a sprite hit. A statue (208 or 209) in the line is no
  // fellow, so the attack goes ahead.
  int hitType;
  switch (aiTraceFellow(s, c.dx, c.dy, &hitType)) {
    case kTraceNone:
    case kTraceFloor:
    case kTraceCeiling: return true;
    case kTraceSprite: return hitType != s->type && hitType != otherGargoyle;
    // Whatever else the trace reports, such as a wall, holds the attack back; the chase goes on
    // and tries again at a later think.
    default: return false;
  }
}

// ---- Reactions ----

const int16_t kGargTypes[] = {206, 207, 208, 209};

void GargRegisterClients() {
  gGargClawClient = seqAddClient(gargClawTrigger);
  gGargThrowClient = seqAddClient(gargThrowTrigger);
  gGargStoneClient = seqAddClient(gargStoneTrigger);
}

// Statues go to a state without move or think and stay there until GargAlert. The flying types
// start with a zero idle count and a clear activeFlag, so gargThinkIdle does not send them home
// before an alert.
void GargPrepare(SpriteRec* s, XSprite* x) {
  if (s->type == 208 || s->type == 209) {
    Enter(s, x, kGargStatue);
    return;
  }
  aiScratch[s->extra].scratchWord = 0;
  aiScratch[s->extra].activeFlag = 0;
  Enter(s, x, kGargIdle);
}

void GargAlert(SpriteRec* s, XSprite* x) {
  switch (s->type) {
    case 206:
    case 207: {
      // Restarts the ten idle thinks that gargThinkIdle counts before it turns for home.
      aiScratch[s->extra].scratchWord = 0;
      aiScratch[s->extra].activeFlag = 1;
      if (x->target() == -1) {
        Enter(s, x, kGargSearch);
        return;
      }
      // Drawn once for either type, and only when there is a target: 8192 of 32768 values, a
      // quarter, give the first sound.
      bool first = gameRand() < 8192;
      aiPlaySound(s, s->type == 206 ? (first ? 1401 : 1400) : (first ? 1451 : 1450), 1, -1);
      Enter(s, x, kGargChase);
      break;
    }
    case 208:
    case 209:
      aiPlaySound(s, gameRand() < 8192 ? 1401 : 1400, 1, -1);
      // The wake state leads to the matching awaken state, whose enter hook changes the type, and
      // from there to idle: 208 ends as 206, 209 as 207.
      Enter(s, x, s->type == 208 ? kGargStatueWake : kGargStatueWake2);
      break;
    default: break;
  }
}

void GargHurt(SpriteRec* s, XSprite* x, int) {
  // Damage turns only a 206 straight back to the chase; 207 and the statues keep their state.
  if (s->type == 206) Enter(s, x, kGargChase);
}

// Statues take no recoil.
void GargRecoil(SpriteRec* s, XSprite* x, bool) {
  if (s->type != 206 && s->type != 207) return;
  aiPlaySound(s, 1402, 2, -1);
  Enter(s, x, kGargRecoil);
}

}  // namespace

// The 4 must match the length of kGargTypes.
const AiKind gAiKindGarg = {gGargStates, kGargStateCount, kGargTypes, 4,         GargRegisterClients,
                            GargPrepare, GargAlert,       GargHurt,   GargRecoil};

// ---- Thinks ----

void gargThinkIdle(SpriteRec* pSprite, XSprite* pXSprite) {
  // The way home runs through several states: kGargReturn turns for 120, kGargChase finds no
  // target and hands over to kGargGoto, which moves toward the stored home point. The false leaves
  // the idle count as it is at home.
  aiThinkIdleHome(pSprite, pXSprite, {false, S(kGargReturn), {false, true}});
}

void gargThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForVictims); }

void gargThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  aiThinkGotoWith(pSprite, pXSprite, 512, S(kGargSearch), aiLookForPlayers);
}

// Also the think of the swoop and climb states, so an attack can cut either short. Losing the
// target leads to goto or search, a blocked view to the climb; only a target within range and view
// reaches the attack choice.
void gargThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::Power13);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: Enter(s, x, kGargGoto); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: Enter(s, x, kGargSearch); return;
    case AiChaseOutcome::TooFar:
      Enter(s, x, kGargGoto);
      // Clears the target itself, while its last point stays for the goto state to head for.
      x->target(-1);
      return;
    case AiChaseOutcome::Blocked: Enter(s, x, kGargClimb); return;
    case AiChaseOutcome::InReach:
      // Too far or too far aside leaves the state running and the target unrefreshed; a delta
      // equal to fieldOfView still passes.
      if (c.d >= info.sightRange || std::abs(c.delta) > info.fieldOfView) return;
      break;
  }

  const SpriteRec* t = &sprite[c.nTarget];
  aiSetTargetSprite(x, c.nTarget);
  const int64_t floorZ = floorzatpoint(s->sectnum, s->x, s->y);
  const int64_t above = floorZ - aiSpriteBottom(s);  // F - B
  // Both scales are multiplied by the gargoyle's own eyeHeight, so equal scales give 0 and the
  // swoop then depends on the height above the floor.
  const int64_t E = int64_t(t->scaley - s->scaley) * info.eyeHeight * 4;
  const bool facing = std::abs(c.delta) < 85;
  if (s->type == 206) {
    // The first matching distance band decides, even if a fellow then blocks the attack. At 4000
    // and facing, a 206 throws or does nothing; at 2800, between the bands, it may swoop if high
    // enough.
    if (c.d > 3072 && c.d < 6144 && facing) {
      if (ClearOfFellows(s, c, 207)) {
        sfxStartOnSprite(s, 1408, 0, 0);
        Enter(s, x, kGargThrow);
      }
    } else if (c.d < 1024 && facing) {
      if (ClearOfFellows(s, c, 207)) {
        sfxStartOnSprite(s, 1406, 0, 0);
        Enter(s, x, kGargClaw);
      }
    } else if ((E > 8192 || above > 8192) && c.d > 2560 && c.d < 5120) {
      aiPlaySound(s, 1400, 1, -1);
      Enter(s, x, kGargSwoop);
    } else if ((E < 8192 || above < 8192) && facing) {
      aiPlaySound(s, 1400, 1, -1);
    }
  } else if (s->type == 207) {
    if (c.d > 3072 && c.d < 6144 && facing) {
      if (ClearOfFellows(s, c, 206)) {
        sfxStartOnSprite(s, 1457, 0, 0);
        Enter(s, x, kGargStoneFire);
      }
    } else if (c.d < 1024 && facing) {
      if (ClearOfFellows(s, c, 206)) Enter(s, x, kGargClaw);
    } else if ((E > 8192 || above > 8192) && c.d > 2048 && c.d < 5120) {
      aiPlaySound(s, s->type == 206 ? 1400 : 1450, 1, -1);
      Enter(s, x, kGargSwoop);
    } else if ((E < 8192 || above > 8192) && facing) {
      aiPlaySound(s, 1450, 1, -1);
    }
  }
}

// ---- Moves ----

void gargMoveChase(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kChase); }

void gargMoveStone(SpriteRec* pSprite, XSprite* pXSprite) {
  aiFlyMoveWith(pSprite, pXSprite, pSprite->type == 207 ? kStone207 : kStone206);
}

void gargMoveSwoop(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kSwoop); }

void gargMoveClimb(SpriteRec* pSprite, XSprite* pXSprite) { aiFlyMoveWith(pSprite, pXSprite, kClimb); }

// ---- Waking statues ----

namespace {
// Health is looked up by the new type because the sprite still carries the statue's. Changing
// s->type then makes the thinks and moves treat it as a gargoyle.
void Awaken(SpriteRec* s, XSprite* x, int type) {
  int h = gDudeInfo[type - kDudeBase].startHealth;
  actRestoreHealth(x, h, h);
  s->type = int16_t(type);
}
}  // namespace

void gargEnterAwaken(SpriteRec* pSprite, XSprite* pXSprite) { Awaken(pSprite, pXSprite, 206); }
void gargEnterAwaken2(SpriteRec* pSprite, XSprite* pXSprite) { Awaken(pSprite, pXSprite, 207); }

// ---- Triggers ----

void gargClawTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // The claws reach from the gargoyle's eyes to the target's.
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  // Comes from type and scale alone, not from the two z values; equal offsets give a level trace.
  int32_t h = aiEyeOffset(s) - aiEyeOffset(&sprite[nTarget]);
  int32_t u = actor::Cos(s->angle) >> 16, v = actor::Sin(s->angle) >> 16;
  int n = aiSpriteIndex(s);
  actTraceVector(n, 0, 0, u, v, h, 13);
  // Separate declarators fix the order of the draws, which function arguments would not. Each draw
  // becomes 0 to 49, so 16384 gives 25; the second trace strays one way and the third the other.
  int32_t r1 = gameRand(), r2 = gameRand();
  actTraceVector(n, 0, 0, u + ((r2 * 50) >> 15), v - ((r1 * 50) >> 15), h, 13);
  int32_t r3 = gameRand(), r4 = gameRand();
  actTraceVector(n, 0, 0, u - ((r4 * 50) >> 15), v + ((r3 * 50) >> 15), h, 13);
}

void gargThrowTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // Needs no target, only the stored slope. Taking 7500 off raises the throw, as negative z points
  // up: a slope of 0 becomes -7500.
  actThrowThing(aiSpriteIndex(s), 0, 0, aiAimSlope[nXIndex] - 7500, 421, 978670);
}

void gargStoneTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  AiAim aim = aiAutoAim(s, &xsprite[nXIndex], kStoneAim);
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  // The index test must come first, as it guards the sprite lookup. Stones leave only for a
  // player.
  if (nTarget < 0 || !actIsPlayerType(sprite[nTarget].type)) return;
  int n = aiSpriteIndex(s);
  // Both stones share one direction and differ only in the offset, so their paths do not converge.
  actLaunchMissile(n, -120, 0, aim.dx, aim.dy, aim.dz, 311);
  actLaunchMissile(n, 120, 0, aim.dx, aim.dy, aim.dz, 311);
}
