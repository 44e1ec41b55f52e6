// The two-headed hound and its one-headed form: states, thinks, triggers and
// their rows of the reactions.
#include "src/aicerber.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/aiflyer.h"
#include "src/gameutil.h"
#include "src/lib/random.h"
#include "src/seq.h"

// Runs both forms of the hound from one state table and one set of thinks and triggers; the
// sprite's type picks the rows they move within. Alert starts a search or a chase, and the chase
// think picks bite or breath by distance. Each attack state then leads back to the chase. The
// attack itself comes from a trigger, reached through the client slot the state points to. The
// slots hold -1 until CerberRegisterClients has run, so that has to come before an attack state is
// entered.
int gCerberBiteClient = -1, gCerberFireClient = -1, gCerberFire2Client = -1;

#define S(id) (&gCerberStates[id])
// Rows follow the order of CerberStateId, because S(id) indexes the table with it. Attack rows
// hold the address of a client slot rather than its value, so the constant table sees the numbers
// filled in at registration.
const AiState gCerberStates[kCerberStateCount] = {
    /* kCerberIdle */ {0, nullptr, 0, nullptr, nullptr, cerberThinkIdle, nullptr},
    /* kCerberSearch */ {7, nullptr, 1800, nullptr, aiMoveAhead, cerberThinkSearch, S(kCerberIdle)},
    /* kCerberChase */ {7, nullptr, 0, nullptr, aiMoveAhead, cerberThinkChase, nullptr},
    /* kCerberRecoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kCerberSearch)},
    /* kCerberRecoil6 */ {4, nullptr, 0, nullptr, nullptr, nullptr, S(kCerberSearch)},
    /* kCerberGoto */ {7, nullptr, 600, nullptr, aiMoveAhead, cerberThinkGoto, S(kCerberIdle)},
    /* kCerberBite */ {6, &gCerberBiteClient, 60, nullptr, nullptr, nullptr, S(kCerberChase)},
    /* kCerberFire */ {6, &gCerberFireClient, 60, nullptr, nullptr, nullptr, S(kCerberChase)},
    /* kCerberFire2 */ {6, &gCerberFire2Client, 60, nullptr, nullptr, nullptr, S(kCerberChase)},
    /* kCerber2Idle */ {0, nullptr, 0, nullptr, nullptr, cerberThinkIdle, nullptr},
    /* kCerber2Search */ {7, nullptr, 1800, nullptr, aiMoveAhead, cerberThinkSearch, S(kCerber2Idle)},
    /* kCerber2Chase */ {7, nullptr, 0, nullptr, aiMoveAhead, cerberThinkChase, nullptr},
    /* kCerber2Recoil */ {5, nullptr, 0, nullptr, nullptr, nullptr, S(kCerber2Search)},
    /* kCerber2Goto */ {7, nullptr, 600, nullptr, aiMoveAhead, cerberThinkGoto, S(kCerber2Idle)},
    /* kCerber2Bite */ {6, &gCerberBiteClient, 60, nullptr, nullptr, nullptr, S(kCerber2Chase)},
    /* kCerber2Fire */ {6, &gCerberFireClient, 60, nullptr, nullptr, nullptr, S(kCerber2Chase)},
    /* kCerber2Fire2 */ {6, &gCerberFire2Client, 60, nullptr, nullptr, nullptr, S(kCerber2Chase)},
};
static_assert(kCerberStateCount == kAiKindStates[kAiKindCerber]);

namespace {

void Enter(SpriteRec* s, XSprite* x, int id) { aiEnterState(s, x, S(id)); }

// The state of a role for the hound's form: the 228 set for type 228.
enum Role { kIdle, kSearch, kChase, kGoto, kBite, kFire, kFire2 };
// Role doubles as the index into both lists, so a new role needs an entry at the same place in
// each. Any type but 228 gets the 227 states.
int StateOf(const SpriteRec* s, Role role) {
  static constexpr int k227[] = {kCerberIdle, kCerberSearch, kCerberChase, kCerberGoto,
                                 kCerberBite, kCerberFire,   kCerberFire2};
  static constexpr int k228[] = {kCerber2Idle, kCerber2Search, kCerber2Chase, kCerber2Goto,
                                 kCerber2Bite, kCerber2Fire,   kCerber2Fire2};
  return s->type == 228 ? k228[role] : k227[role];
}

// The two aims differ only in the seventh value. With Raw, a candidate out of sight sets the
// vertical aim to the plain height difference, not divided by distance.
constexpr AiAimOptions kFireAim = {false, 1, 256, 1747626, AiAimBlocked::Raw, false, false, true};
constexpr AiAimOptions kFire2Aim = {false, 1, 256, 1747626, AiAimBlocked::Raw, false, true, true};

// ---- Reactions ----

const int16_t kCerberTypes[] = {227, 228};

void CerberRegisterClients() {
  gCerberBiteClient = seqAddClient(cerberBiteTrigger);
  gCerberFireClient = seqAddClient(cerberFireTrigger);
  gCerberFire2Client = seqAddClient(cerberFire2Trigger);
}

// Only 227 has a start of its own; a 228 placed in a map stands idle.
void CerberPrepare(SpriteRec* s, XSprite* x) {
  // The breath starts from the stored aim: nothing left from the record's
  // earlier use.
  aiAimSlope[s->extra] = 0;
  if (s->type == 227)
    Enter(s, x, kCerberIdle);
  else
    aiEnterState(s, x, &genericIdle);
}

void CerberAlert(SpriteRec* s, XSprite* x) {
  if (x->target() == -1) {
    Enter(s, x, StateOf(s, kSearch));
    return;
  }
  aiPlaySound(s, 2300, 1, -1);
  Enter(s, x, StateOf(s, kChase));
}

void CerberRecoil(SpriteRec* s, XSprite* x, bool) {
  aiPlaySound(s, 2302 + aiRandomOf(2), 2, -1);
  if (s->type == 228) {
    Enter(s, x, kCerber2Recoil);
    return;
  }
  // Recoil6 needs both the type 6 mark and damage above a third of the starting health: with a
  // startHealth of 100, 33 is not enough and 34 is. The 228 form has left already, as it has a
  // single recoil state.
  bool heavy = x->hitDamage() > gDudeInfo[s->type - kDudeBase].startHealth / 3;
  Enter(s, x, aiScratch[s->extra].type6Hit && heavy ? kCerberRecoil6 : kCerberRecoil);
}

}  // namespace

const AiKind gAiKindCerber = {gCerberStates, kCerberStateCount, kCerberTypes, 2,            CerberRegisterClients,
                              CerberPrepare, CerberAlert,       nullptr,      CerberRecoil};

// ---- Thinks ----

void cerberThinkIdle(SpriteRec* pSprite, XSprite* pXSprite) { aiLookForPlayersWith(pSprite, pXSprite, {false, false}); }

void cerberThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void cerberThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  // Stays null for a type that is neither 227 nor 228.
  const AiState* search = nullptr;
  if (pSprite->type == 227) search = S(kCerberSearch);
  if (pSprite->type == 228) search = S(kCerber2Search);
  aiThinkGotoWith(pSprite, pXSprite, 512, search, aiLookForPlayers);
}

// Losing the target leads to Goto when there is none or it is out of reach, and to Search when it
// is dead or hidden. Attacks are weighed only while the hound faces within 85 of 2048 angle units
// of the target, about 15 degrees.
void cerberThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  SpriteRec* s = pSprite;
  XSprite* x = pXSprite;
  AiChase c = aiChaseLook(s, x, AiHidden::Power13);
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: Enter(s, x, StateOf(s, kGoto)); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: Enter(s, x, StateOf(s, kSearch)); return;
    // Being in reach is not enough: the target must also be inside this type's sight range and
    // field of view. Otherwise it is dropped like one out of reach.
    case AiChaseOutcome::InReach:
      if (c.d < info.sightRange && std::abs(c.delta) <= info.fieldOfView) break;
      [[fallthrough]];
    default:
      Enter(s, x, StateOf(s, kGoto));
      x->target(-1);
      return;
  }
  aiSetTargetSprite(x, c.nTarget);
  if (std::abs(c.delta) >= 85) return;
  // The bands are strict and leave gaps. At 3000 or at 1000 no attack starts and the hound keeps
  // running; at 5000 it enters Fire, at 2000 Fire2, and below 512 it tries to bite.
  if (c.d > 3328 && c.d < 6912) {
    Enter(s, x, StateOf(s, kFire));
  } else if (c.d > 1280 && c.d < 2816) {
    Enter(s, x, StateOf(s, kFire2));
  } else if (c.d < 512) {
    int hitType;
    switch (aiTraceFellow(s, c.dx, c.dy, &hitType)) {
      case kTraceNone:
      case kTraceFloor:
      case kTraceCeiling: Enter(s, x, StateOf(s, kBite)); break;
      // A hound of the same type or a 211 in the way holds back the bite, and so does a trace
      // result not listed here.
      case kTraceSprite:
        if (hitType != s->type && hitType != 211) Enter(s, x, StateOf(s, kBite));
        break;
      default: break;
    }
  }
}

// ---- Triggers ----

void cerberBiteTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  int nTarget = aiTargetSprite(&xsprite[nXIndex]);
  if (nTarget < 0) return;
  int32_t u = actor::Cos(s->angle) >> 16, v = actor::Sin(s->angle) >> 16;
  // Height is taken from the target as it stands now, while the direction stays the hound's own
  // heading, so a target that stepped aside can be missed.
  int32_t h = sprite[nTarget].z - s->z;
  int n = aiSpriteIndex(s);
  actTraceVector(n, 350, -100, u, v, h, 14);
  actTraceVector(n, -350, 0, u, v, h, 14);
  actTraceVector(n, 0, 0, u, v, h, 14);
}

void cerberFireTrigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  AiAim aim = aiAutoAim(s, &xsprite[nXIndex], kFireAim);
  int n = aiSpriteIndex(s);
  // One aim serves both missiles, so the two heads fire along parallel lines.
  if (s->type == 227) actLaunchMissile(n, -350, 0, aim.dx, aim.dy, aim.dz, 313);
  actLaunchMissile(n, 350, -100, aim.dx, aim.dy, aim.dz, 313);
}

void cerberFire2Trigger(int, int nXIndex) {
  SpriteRec* s = aiTriggerSprite(nXIndex);
  if (!s) return;
  // Aimed down at a target below, from eye to eye.
  AiAim aim = aiAutoAim(s, &xsprite[nXIndex], kFire2Aim);
  int n = aiSpriteIndex(s);
  actLaunchMissile(n, 350, -100, aim.dx, aim.dy, aim.dz, 308);
  // Only the first missile uses the aim; this second one flies level along the heading.
  if (s->type == 227)
    actLaunchMissile(n, -350, 0, actor::Cos(s->angle) >> 16, actor::Sin(s->angle) >> 16, 0, 308);
}
