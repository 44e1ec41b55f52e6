#include "tests/support/actor_spy.h"

namespace {
std::vector<SpyCall> gCalls;
void Log(const char* name, std::vector<int32_t> args) { gCalls.push_back({name, std::move(args)}); }
}  // namespace

const std::vector<SpyCall>& actorSpyCalls() { return gCalls; }
void actorSpyReset() { gCalls.clear(); }

int actorSpyCount(const std::string& name) {
  int n = 0;
  for (const SpyCall& c : gCalls) n += c.name == name;
  return n;
}

std::vector<std::vector<int32_t>> actorSpyArgs(const std::string& name) {
  std::vector<std::vector<int32_t>> out;
  for (const SpyCall& c : gCalls)
    if (c.name == name) out.push_back(c.args);
  return out;
}

// The mangled names of the wrapped routines; __real_ reaches the routine itself.
extern "C" {
int __real__Z14actApplyDamageiiii(int, int, int, int);
void __real__Z14actTraceVectoriiiiiii(int, int, int, int, int, int, int);
void __real__Z11aiAlertDudeii(int, int);
void __real__Z13aiPrepareDudei(int);
void __real__Z11actDetonatei(int);
void __real__Z22playerUpdateEyeHeightsi(int);
void __real__Z16actImpactMissileii(int, int);
void __real__Z11actKillDudeiiii(int, int, int, int);
void __real__Z14aiPrepareLevelv();
void __real__Z13ConcussSpriteiiiiii(int, int, int, int, int, int);

int __wrap__Z14actApplyDamageiiii(int source, int target, int type, int amount) {
  Log("actApplyDamage", {source, target, type, amount});
  return __real__Z14actApplyDamageiiii(source, target, type, amount);
}
void __wrap__Z14actTraceVectoriiiiiii(int source, int xo, int zo, int dx, int dy, int dz, int type) {
  Log("actTraceVector", {source, xo, zo, dx, dy, dz, type});
  __real__Z14actTraceVectoriiiiiii(source, xo, zo, dx, dy, dz, type);
}
void __wrap__Z11aiAlertDudeii(int nSprite, int nXSprite) {
  Log("aiAlertDude", {nSprite, nXSprite});
  __real__Z11aiAlertDudeii(nSprite, nXSprite);
}
void __wrap__Z13aiPrepareDudei(int nSprite) {
  Log("aiPrepareDude", {nSprite});
  __real__Z13aiPrepareDudei(nSprite);
}
void __wrap__Z11actDetonatei(int nSprite) {
  Log("actDetonate", {nSprite});
  __real__Z11actDetonatei(nSprite);
}
void __wrap__Z22playerUpdateEyeHeightsi(int nPlayer) {
  Log("playerUpdateEyeHeights", {nPlayer});
  __real__Z22playerUpdateEyeHeightsi(nPlayer);
}
void __wrap__Z16actImpactMissileii(int nSprite, int kind) {
  Log("actImpactMissile", {nSprite, kind});
  __real__Z16actImpactMissileii(nSprite, kind);
}
void __wrap__Z13ConcussSpriteiiiiii(int source, int target, int x, int y, int z, int damage) {
  Log("ConcussSprite", {source, target, x, y, z, damage});
  __real__Z13ConcussSpriteiiiiii(source, target, x, y, z, damage);
}
void __wrap__Z14aiPrepareLevelv() {
  Log("aiPrepareLevel", {});
  __real__Z14aiPrepareLevelv();
}
void __wrap__Z11actKillDudeiiii(int source, int nSprite, int type, int amount) {
  Log("actKillDude", {source, nSprite, type, amount});
  __real__Z11actKillDudeiiii(source, nSprite, type, amount);
}
}
