// STAND-IN for the monsters' AI (issue 25), under the real names and
// signatures (src/ai.h): dudes stand where they are.  Preparing one sets its
// goal and movement flags but no start state; alerting and the driver do
// nothing; entering a state starts its sequence and runs its entry routine
// but keeps no state.  The states the water passages and burning deaths name
// are empty.  A hurt takes health and turns the dude on its source, without
// the per-kind reactions or the tick's damage sum.  See standin.h.
#include "src/actor.h"
#include "src/ai.h"
#include "src/eventq.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/seq.h"

static constexpr char kSourceName[] = "src\\ai";

const AiState cultSwimGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState cultGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState zombieGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState fatZombieGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState gillSwimGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState gillGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState burnCultGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState burnBeastGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};
const AiState burnInnocGoto = {-1, -1, 0, nullptr, nullptr, nullptr, nullptr};

DudeScratch aiScratch[kMaxXSprites];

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


int aiDudeHurt(SpriteRec* pSprite, XSprite* pXSprite, int nSource, int damageType, int damage) {
  dassert(nSource < kMaxSprites);
  if (pXSprite->health() == 0) return 0;
  pXSprite->health(actHealthField(pXSprite->health() - damage));
  if (nSource < 0) return damage;
  int nSprite = int(pSprite - sprite);
  if (nSource == nSprite) return 0;
  if (pXSprite->target() == -1) {
    aiSetTargetSprite(pXSprite, nSource);
    aiAlertDude(nSprite, pSprite->extra);
  } else if (nSource != pXSprite->target()) {
    const DudeInfo& info = gDudeInfo[pSprite->type - kDudeBase];
    int64_t k = int64_t(damage) * (sprite[nSource].type == pSprite->type ? info.retargetKinChance : info.retargetChance);
    if (k / 2 > gameRand()) {
      aiSetTargetSprite(pXSprite, nSource);
      aiAlertDude(nSprite, pSprite->extra);
    }
  }
  if (damageType == kDamageTesla) aiScratch[pSprite->extra].type6Hit = 1;
  return damage;
}
