/*
 * Sits between the game's callers and the wrapped routines. With the linker's --wrap, a call to a
 * symbol lands in its __wrap_ function here, and the __real_ name leads to the routine itself.
 * Each wrapper adds one entry to a single shared list and passes its arguments on unchanged, so
 * the game behaves as it would without the spy. Most log before the real call, so wrapped calls
 * made inside it follow their cause in the list; the creators log afterwards because they need the
 * result. Tests reset the list, run game code, then query it by name.
 */
#include "tests/support/actor_spy.h"

#include "src/db.h"
#include "src/player.h"

namespace {
// Grows until actorSpyReset; nothing else trims it.
std::vector<SpyCall> gCalls;
// The name is the plain routine name, the same string a test hands to actorSpyCount and
// actorSpyArgs.
void Log(const char* name, std::vector<int32_t> args) { gCalls.push_back({name, std::move(args)}); }
}  // namespace

// This is the live list: a later wrapped call can move its entries, so don't hold a reference to
// one while game code runs.
const std::vector<SpyCall>& actorSpyCalls() { return gCalls; }
void actorSpyReset() { gCalls.clear(); }

// The match is exact and case-sensitive; a misspelt name gives 0, just as a routine that was never
// called does.
int actorSpyCount(const std::string& name) {
  int n = 0;
  for (const SpyCall& c : gCalls) n += c.name == name;
  return n;
}

// Returns copies, which stay valid after a reset or further calls.
std::vector<std::vector<int32_t>> actorSpyArgs(const std::string& name) {
  std::vector<std::vector<int32_t>> out;
  for (const SpyCall& c : gCalls)
    if (c.name == name) out.push_back(c.args);
  return out;
}

// The mangled names of the wrapped routines; __real_ reaches the routine itself.
extern "C" {
// extern "C" keeps the compiler from mangling these names a second time. In
// _Z14actApplyDamageiiii, 14 is the length of the name and iiii its four int parameters; j is
// unsigned, b bool, v no parameters, and P9SpriteRec a pointer to SpriteRec. A routine whose
// parameters change gets a new symbol, so its __real_ and __wrap_ names and its --wrap option must
// change with it. The return type is not part of the symbol, so nothing at link time checks it:
// keep it equal by hand.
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
int __real__Z10aiDudeHurtP9SpriteRecP7XSpriteiii(SpriteRec*, XSprite*, int, int, int);
int __real__Z12playerDamageiP12PlayerRecordii(int, PlayerRecord*, int, int);
void __real__Z15sfxStartAtPointiiiii(int, int, int, int, int);
void __real__Z16sfxStartOnSpriteP9SpriteReciii(SpriteRec*, int, int, int);
void __real__Z19evqScheduleCallbackiiji(int, int, unsigned, int);
void __real__Z13trgPokeSpriteiP7XSpritei(int, XSprite*, int);
void __real__Z11trgPokeWalliP5XWalli(int, XWall*, int);
// After the name, iii ss a hh iiii reads as three int32_t, two int16_t, an int8_t, two uint8_t and
// four int32_t: twelve parameters.
void __real__Z10drawtile2diiissahhiiii(int32_t, int32_t, int32_t, int16_t, int16_t, int8_t, uint8_t, uint8_t, int32_t,
                                       int32_t, int32_t, int32_t);
int __real__Z16actLaunchMissileiiiiiii(int, int, int, int, int, int, int);
int __real__Z13actThrowThingiiiiii(int, int, int, int, int, int);
void __real__Z11evqScheduleiiji(int, int, unsigned, int);
void __real__Z14evqSendChanneliiii(int, int, int, int);
void __real__Z18sfxStopSpriteSoundP9SpriteRecii(SpriteRec*, int, int);
void __real__Z10sndPlaySfxiiib(int, int, int, bool);
void __real__Z11EjectCasingP9SpriteReciii(SpriteRec*, int, int, int);
void __real__Z10EjectShellP9SpriteReciii(SpriteRec*, int, int, int);

// Tiles: x, y, zoom, angle, tile, shade, lookup, flags, then the clip box.
void __wrap__Z10drawtile2diiissahhiiii(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                                       uint8_t lookup, uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The narrow types widen without loss: a shade of -8 is logged as -8, a lookup of 200 as 200.
  // The tile is args[4].
  Log("drawtile2d", {x, y, zoom, angle, tile, shade, lookup, flags, x1, y1, x2, y2});
  __real__Z10drawtile2diiissahhiiii(x, y, zoom, angle, tile, shade, lookup, flags, x1, y1, x2, y2);
}
// The launches log their result last.
int __wrap__Z16actLaunchMissileiiiiiii(int n, int xo, int zo, int dx, int dy, int dz, int type) {
  // Runs first because the entry needs m, so wrapped calls made during the launch stand before it
  // in the list. The result is args[7].
  int m = __real__Z16actLaunchMissileiiiiiii(n, xo, zo, dx, dy, dz, type);
  Log("actLaunchMissile", {n, xo, zo, dx, dy, dz, type, m});
  return m;
}
int __wrap__Z13actThrowThingiiiiii(int n, int side, int height, int slope, int type, int speed) {
  int t = __real__Z13actThrowThingiiiiii(n, side, height, slope, type, speed);
  // The result is args[6], after the six arguments.
  Log("actThrowThing", {n, side, height, slope, type, speed, t});
  return t;
}
void __wrap__Z11evqScheduleiiji(int index, int type, unsigned delay, int command) {
  // The cast is needed because a braced list refuses to narrow unsigned to int32_t. A delay above
  // 0x7FFFFFFF is logged as negative, 0xFFFFFFFF as -1, while the real routine gets the unsigned
  // value.
  Log("evqSchedule", {index, type, int32_t(delay), command});
  __real__Z11evqScheduleiiji(index, type, delay, command);
}
void __wrap__Z14evqSendChanneliiii(int index, int type, int channel, int command) {
  Log("evqSendChannel", {index, type, channel, command});
  __real__Z14evqSendChanneliiii(index, type, channel, command);
}
void __wrap__Z18sfxStopSpriteSoundP9SpriteRecii(SpriteRec* s, int channel, int id) {
  // The distance from the start of the sprite table is the index, so &sprite[5] logs 5; s must
  // point into that table.
  Log("sfxStopSpriteSound", {int32_t(s - sprite), channel, id});
  __real__Z18sfxStopSpriteSoundP9SpriteRecii(s, channel, id);
}
void __wrap__Z10sndPlaySfxiiib(int id, int volume, int channel, bool loop) {
  // loop is logged as 1 or 0.
  Log("sndPlaySfx", {id, volume, channel, loop});
  __real__Z10sndPlaySfxiiib(id, volume, channel, loop);
}
void __wrap__Z11EjectCasingP9SpriteReciii(SpriteRec* s, int z, int a, int b) {
  Log("EjectCasing", {int32_t(s - sprite), z, a, b});
  __real__Z11EjectCasingP9SpriteReciii(s, z, a, b);
}
void __wrap__Z10EjectShellP9SpriteReciii(SpriteRec* s, int z, int a, int b) {
  Log("EjectShell", {int32_t(s - sprite), z, a, b});
  __real__Z10EjectShellP9SpriteReciii(s, z, a, b);
}
int __real__Z13actCreateDudeiiii(int, int, int, int);

// Sprites, records and players are logged by their index.
int __wrap__Z10aiDudeHurtP9SpriteRecP7XSpriteiii(SpriteRec* s, XSprite* x, int source, int type, int damage) {
  // The sprite comes first and the source second, the reverse of actApplyDamage. x is passed on
  // but not logged.
  Log("aiDudeHurt", {int32_t(s - sprite), source, type, damage});
  return __real__Z10aiDudeHurtP9SpriteRecP7XSpriteiii(s, x, source, type, damage);
}
int __wrap__Z12playerDamageiP12PlayerRecordii(int source, PlayerRecord* p, int type, int damage) {
  // p must point into gPlayerTable for the difference to be a player number.
  Log("playerDamage", {source, int32_t(p - gPlayerTable), type, damage});
  return __real__Z12playerDamageiP12PlayerRecordii(source, p, type, damage);
}
void __wrap__Z15sfxStartAtPointiiiii(int x, int y, int z, int id, int sector) {
  Log("sfxStartAtPoint", {x, y, z, id, sector});
  __real__Z15sfxStartAtPointiiiii(x, y, z, id, sector);
}
void __wrap__Z16sfxStartOnSpriteP9SpriteReciii(SpriteRec* s, int id, int channel, int flags) {
  Log("sfxStartOnSprite", {int32_t(s - sprite), id, channel, flags});
  __real__Z16sfxStartOnSpriteP9SpriteReciii(s, id, channel, flags);
}
void __wrap__Z19evqScheduleCallbackiiji(int index, int type, unsigned delay, int id) {
  // Same cast and same limit as in evqSchedule; the last value is the callback's id, not a
  // command.
  Log("evqScheduleCallback", {index, type, int32_t(delay), id});
  __real__Z19evqScheduleCallbackiiji(index, type, delay, id);
}
void __wrap__Z13trgPokeSpriteiP7XSpritei(int n, XSprite* x, int command) {
  // Two values only: the record x is left out, so the command is args[1].
  Log("trgPokeSprite", {n, command});
  __real__Z13trgPokeSpriteiP7XSpritei(n, x, command);
}
void __wrap__Z11trgPokeWalliP5XWalli(int n, XWall* x, int command) {
  // As for sprites: the wall's index, then the command.
  Log("trgPokeWall", {n, command});
  __real__Z11trgPokeWalliP5XWalli(n, x, command);
}

int __wrap__Z14actApplyDamageiiii(int source, int target, int type, int amount) {
  // Logs the amount asked for; the value the routine returns goes to the caller only.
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
  // An empty list still makes an entry, so the call is counted and actorSpyArgs gives an empty
  // vector for it.
  Log("aiPrepareLevel", {});
  __real__Z14aiPrepareLevelv();
}
void __wrap__Z11actKillDudeiiii(int source, int nSprite, int type, int amount) {
  Log("actKillDude", {source, nSprite, type, amount});
  __real__Z11actKillDudeiiii(source, nSprite, type, amount);
}
// The result is logged last.
int __wrap__Z13actCreateDudeiiii(int source, int type, int distance, int zOffset) {
  // Whatever the routine returns is logged as args[4], also when it made nothing.
  int n = __real__Z13actCreateDudeiiii(source, type, distance, zOffset);
  Log("actCreateDude", {source, type, distance, zOffset, n});
  return n;
}
}
