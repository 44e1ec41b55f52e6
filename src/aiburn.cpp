// The burning dudes: states, thinks and their rows of the reactions.
#include "src/aiburn.h"

#include <cstdlib>

#include "src/actor.h"
#include "src/aicult.h"
#include "src/aihelp.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/shell.h"

// Drives five types of burning dude through shared thinks. Each type has its own states, and a
// role table turns goto, search, chase or attack into the state for the sprite's type. The type is
// read anew each time, so changing it, as happens when a liquid puts a cultist out, also changes
// which states apply. Running ahead is the one move; the attack states stand still.
int gBurnClient = -1;

#define S(id) (&gBurnStates[id])
// A search that names itself as next starts over after 3600 units; one with a null next simply
// lasts until a routine changes it. Rows must follow the enum, as S(id) indexes by it.
const AiState gBurnStates[kBurnStateCount] = {
    /* kBurnCultChase */ {3, nullptr, 0, nullptr, aiMoveAhead, burnThinkChase, nullptr},
    /* kBurnCultGoto */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkGoto, S(kBurnCultSearch)},
    /* kBurnCultSearch */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkSearch, S(kBurnCultSearch)},
    /* kBurnCultAttack */ {3, &gBurnClient, 120, nullptr, nullptr, nullptr, S(kBurnCultChase)},
    /* kBurnZombieChase */ {3, nullptr, 0, nullptr, aiMoveAhead, burnThinkChase, nullptr},
    /* kBurnZombieGoto */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkGoto, S(kBurnZombieSearch)},
    /* kBurnZombieSearch */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkSearch, nullptr},
    /* kBurnZombieAttack */ {3, &gBurnClient, 120, nullptr, nullptr, nullptr, S(kBurnZombieChase)},
    /* kBurnFatZombieChase */ {3, nullptr, 0, nullptr, aiMoveAhead, burnThinkChase, nullptr},
    /* kBurnFatZombieGoto */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkGoto, S(kBurnFatZombieSearch)},
    /* kBurnFatZombieSearch */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkSearch, nullptr},
    /* kBurnFatZombieAttack */ {3, &gBurnClient, 120, nullptr, nullptr, nullptr, S(kBurnFatZombieChase)},
    /* kBurnInnocGoto */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkGoto, S(kBurnInnocSearch)},
    /* kBurnInnocSearch */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkSearch, nullptr},
    /* kBurnBeastGoto */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkGoto, S(kBurnBeastSearch)},
    /* kBurnBeastSearch */ {3, nullptr, 3600, nullptr, aiMoveAhead, burnThinkSearch, S(kBurnBeastSearch)},
};
static_assert(kBurnStateCount == kAiKindStates[kAiKindBurn]);

// These are references into the table, not copies: aiStateIndex gives -1 for a state outside it,
// so a copy could not be stored in aiState.
const AiState& burnCultGoto = gBurnStates[kBurnCultGoto];
const AiState& burnZombieGoto = gBurnStates[kBurnZombieGoto];
const AiState& burnFatZombieGoto = gBurnStates[kBurnFatZombieGoto];
const AiState& burnInnocGoto = gBurnStates[kBurnInnocGoto];
const AiState& burnBeastGoto = gBurnStates[kBurnBeastGoto];

namespace {

// The states of a type's roles: goto, search, chase, attack (-1 none).
struct BurnRoles {
  int type;
  int role[4];
};
// These values index BurnRoles::role, so their order must match the columns of kRoles.
enum { kGoto, kSearch, kChase, kAttack };
constexpr BurnRoles kRoles[] = {
    {240, {kBurnCultGoto, kBurnCultSearch, kBurnCultChase, kBurnCultAttack}},
    {241, {kBurnZombieGoto, kBurnZombieSearch, kBurnZombieChase, kBurnZombieAttack}},
    {242, {kBurnFatZombieGoto, kBurnFatZombieSearch, kBurnFatZombieChase, kBurnFatZombieAttack}},
    {239, {kBurnInnocGoto, kBurnInnocSearch, -1, -1}},
    {253, {kBurnBeastGoto, kBurnBeastSearch, -1, -1}},
};

const AiState* RoleOf(const SpriteRec* s, int role) {
  for (const BurnRoles& r : kRoles)
    if (r.type == s->type) return r.role[role] < 0 ? nullptr : S(r.role[role]);
  return nullptr;
}

void EnterRole(SpriteRec* s, XSprite* x, int role) {
  // A null role leaves the dude in its present state. Type 239 asked for kChase finds -1, gets
  // null and carries on as before.
  if (const AiState* st = RoleOf(s, role)) aiEnterState(s, x, st);
}

const int16_t kBurnTypes[] = {239, 240, 241, 242, 253};

void BurnRegisterClients() { gBurnClient = seqAddClient(burnTrigger); }

// Burning cultists, zombies and fat zombies run at what woke them; the
// others only take the target.
void BurnAlert(SpriteRec* s, XSprite* x) {
  if (s->type < 240 || s->type > 242) return;
  EnterRole(s, x, x->target() == -1 ? kSearch : kChase);
}

// A burning cultist may scream, and is put out in a liquid.
void BurnHurt(SpriteRec* s, XSprite* x, int) {
  if (s->type != 240) return;
  DudeScratch& scratch = aiScratch[s->extra];
  // The first draw is made whether or not the last sound still holds; the second, which picks 1031
  // or 1032, comes only with a scream. A quarter of the hits can scream, and then not again for
  // 360 clock units.
  if (gameRand() < 8192 && gLogicClock > scratch.soundUntil) {
    aiPlaySound(s, 1031 + int((int64_t(gameRand()) * 2) >> 15), 2, -1);
    scratch.soundUntil = gLogicClock + 360;
  }
  // Drawn before the liquid test, so being in a liquid or not does not alter how many random
  // numbers are used.
  int32_t t = gameRand();
  if (x->immersion() == 1 || x->immersion() == 2) {
    // 768 of 32768 values, about one in 43, give type 201. The type must change before
    // aiEnterState, which counts the sequence from the type's seqStartID.
    s->type = int16_t(t < 768 ? 201 : 202);
    x->burnTimer(0);
    aiEnterState(s, x, &cultSwimGoto);
  }
}

void BurnRecoil(SpriteRec* s, XSprite* x, bool) {
  switch (s->type) {
    case 240: aiEnterState(s, x, S(kBurnCultGoto)); break;
    case 241:
      aiPlaySound(s, 1106, 2, -1);
      aiEnterState(s, x, S(kBurnZombieGoto));
      break;
    case 242:
      aiPlaySound(s, 1202, 2, -1);
      aiEnterState(s, x, S(kBurnFatZombieGoto));
      break;
    default: aiEnterState(s, x, &genericRecoil); break;
  }
}

}  // namespace

const AiKind gAiKindBurn = {gBurnStates, kBurnStateCount, kBurnTypes, 5,         BurnRegisterClients,
                            nullptr,     BurnAlert,       BurnHurt,   BurnRecoil};

void burnTrigger(int, int) {}

void burnThinkSearch(SpriteRec* pSprite, XSprite* pXSprite) { aiThinkSearchWith(pSprite, pXSprite, aiLookForPlayers); }

void burnThinkGoto(SpriteRec* pSprite, XSprite* pXSprite) {
  // The search state is looked up by type because the goto states of all five types share this
  // think.
  aiThinkGotoWith(pSprite, pXSprite, 512, RoleOf(pSprite, kSearch), aiLookForPlayers);
}

void burnThinkChase(SpriteRec* pSprite, XSprite* pXSprite) {
  AiChase c = aiChaseLook(pSprite, pXSprite, AiHidden::None);
  const DudeInfo& info = gDudeInfo[pSprite->type - kDudeBase];
  switch (c.outcome) {
    case AiChaseOutcome::NoTarget: EnterRole(pSprite, pXSprite, kGoto); return;
    case AiChaseOutcome::Dead:
    case AiChaseOutcome::Hidden: EnterRole(pSprite, pXSprite, kSearch); return;
    case AiChaseOutcome::InReach:
      if (c.d < info.sightRange && std::abs(c.delta) <= info.fieldOfView) break;
      [[fallthrough]];
    default:
      // Reached when the target is too far, blocked, or outside sight range or field of view. The
      // target is cleared but the goal point is not touched here, so the goto state still has a
      // place to run to.
      EnterRole(pSprite, pXSprite, kGoto);
      pXSprite->target(-1);
      return;
  }
  aiSetTargetSprite(pXSprite, c.nTarget);
  // At distance 800 and 60 angle units off, the dude stops for the attack's 120 units, then
  // returns to the chase, whose think can choose the attack again.
  if (c.d < 819 && std::abs(c.delta) < 85) EnterRole(pSprite, pXSprite, kAttack);
}
