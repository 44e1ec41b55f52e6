// The choke overlay and the grip of the choking hand.
#include "src/choke.h"

#include <algorithm>

#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/lib/error.h"
#include "src/settings.h"
#include "src/shell.h"

// Plays a looping animation over the view and, separately, runs a stored hit routine on choked
// players. The load functions find the animation in gSysRes, then a shared helper locks it and
// rewinds it. Drawing advances it by engineclock while the tick follows gLogicClock, so the frame
// rate does not change how often hits land.
static constexpr char kSourceName[] = "src\\choke";

Choke gChoke;

namespace {

constexpr int kChokeFlags = 10;
constexpr int kGripPeriod = 5;

// When the lock fails, entry stays null, so chokeDraw does nothing and a later load tries again.
void Start(Choke* pChoke, DictEntry* entry) {
  QAV* qav = qavLockEntry(entry);
  if (!qav) return;
  pChoke->entry = entry;
  pChoke->qav = qav;
  qav->x = pChoke->x;
  qav->y = pChoke->y;
  qavWarmTiles(qav);
  chokeReset(pChoke);
}

}  // namespace

void chokeLoadByName(Choke* pChoke, int x, int y, const char* name, ChokeHitFunc onHit) {
  pChoke->x = x;
  pChoke->y = y;
  pChoke->qavName = name;
  pChoke->onHit = onHit;
  if (pChoke->entry || !name) return;
  DictEntry* entry = gSysRes.Lookup(name, "QAV");
  if (!entry) {
    ThrowError("Could not load QAV %s\n", name);
    return;
  }
  Start(pChoke, entry);
}

void chokeLoad(Choke* pChoke, int qavId, ChokeHitFunc onHit) {
  pChoke->qavName = nullptr;
  pChoke->onHit = onHit;
  if (pChoke->entry) return;
  DictEntry* entry = gSysRes.Lookup(qavId, "QAV");
  if (!entry) {
    ThrowError("Could not load QAV %d\n", qavId);
    return;
  }
  Start(pChoke, entry);
}

void chokeSetName(Choke* pChoke, const char* name, ChokeHitFunc onHit) {
  chokeLoadByName(pChoke, pChoke->x, pChoke->y, name, onHit);
}

void chokeReset(Choke* pChoke) {
  if (!pChoke->qav) return;
  pChoke->timeLeft = pChoke->qav->duration;
  pChoke->lastClock = engineclock.load();
}

void chokeDraw(Choke* pChoke, int x, int y) {
  if (!pChoke->entry || !pChoke->qav) return;
  QAV* qav = pChoke->qav;
  int32_t savedLogicClock = gLogicClock;
  // Lent to the triggers and the drawing only; chokeTick reads gLogicClock, so it must be put back
  // before returning.
  gLogicClock = gGameClock.load();
  qav->x = x;
  qav->y = y;
  int32_t now = engineclock.load();
  int32_t elapsed = now - pChoke->lastClock;
  pChoke->lastClock = now;
  pChoke->timeLeft -= elapsed;
  // The overshoot is dropped on a restart: with duration 100, 3 left and 5 elapsed, -2 becomes 100
  // and t is 0.
  if (pChoke->timeLeft <= 0 || pChoke->timeLeft > qav->duration) pChoke->timeLeft = qav->duration;
  int32_t t = qav->duration - pChoke->timeLeft;
  qav->soundSprite = 0;
  qavRunTriggers(qav, t - elapsed, t, -1, nullptr);
  int32_t x1 = viewx1, y1 = viewy1, x2 = viewx2, y2 = viewy2;
  setviewwindow(0, 0, xdim - 1, ydim - 1);
  qavDrawAt(qav, t, kChokeFlags, 0, 0);
  setviewwindow(x1, y1, x2, y2);
  gLogicClock = savedLogicClock;
}

void chokeOnHit(Choke*, PlayerRecord* pPlayer) {
  int d = std::clamp<int>(gGameSettings.difficulty, 0, 4);
  if (pPlayer->chokeTime < 64) pPlayer->chokeTime = std::min(pPlayer->chokeTime + d + 2, 64);
  // Tests the time just raised: at difficulty 2, 24 becomes 28, which exceeds 25, so blindEffect
  // gains 16.
  if (pPlayer->chokeTime > 35 - 5 * d) pPlayer->blindEffect = std::min(pPlayer->blindEffect + (d + 2) * 4, 128);
}

void chokeTick(Choke* pChoke) {
  if (!pChoke->onHit) return;
  // The tick covers the logic clock's units (gLogicClock, gLogicClock + 4].
  if ((gLogicClock + 4) / kGripPeriod == gLogicClock / kGripPeriod) return;
  // Ends the walk after kMaxPlayers steps even if gConnectNext loops back on itself.
  int guard = 0;
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++)
    if (gPlayerTable[p].chokeHand == 1) pChoke->onHit(pChoke, &gPlayerTable[p]);
}
