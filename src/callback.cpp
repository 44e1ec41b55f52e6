/*
 * Holds the routines that run on a sprite or sector when its queued event falls due, and fills the
 * table that finds them by number. A repeating routine queues its own number again, so a chain
 * ends when it leaves that out or when RemoveNow cancels the sprite's events. Fragments,
 * FlagReturns and DrainPull queue their sprite's removal with no delay instead of calling it, so
 * the sprite still exists while they finish. Spawning an effect can give a negative index, which
 * has to be tested before the effect is written to.
 */
#include "src/callback.h"

#include "src/actor_services.h"
#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/lib/trig.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/tile.h"
#include "src/triggers.h"

static constexpr char kSourceName[] = "src\\callback";

CallbackFunc gCallback[kCallbackMax];

namespace {

constexpr int kDudePlayer1 = 231;
constexpr int kDudePlayer8 = 238;
constexpr uint32_t kClipMask0 = 0x00010001;

int32_t R() { return gameRand(); }
// + ((R x J) >> 14) - J
int32_t Jitter(int32_t j) { return int32_t((int64_t(R()) * j) >> 14) - j; }
int32_t MulR(int32_t v, int shift) { return int32_t((int64_t(R()) * v) >> shift); }
// Cos has 30 bits of fraction, and Cos(a - 512) serves as the sine, so two calls give a point at
// distance d in direction a.
int32_t Scale30(int32_t d, int a) { return int32_t((int64_t(d) * Cos(a)) >> 30); }

bool InUse(int n) { return n >= 0 && n < kMaxSprites && sprite[n].statnum >= 0 && sprite[n].statnum < kMaxStatus; }
XSprite* XOf(int n) {
  int x = sprite[n].extra;
  return x > 0 && x < kMaxXSprites ? &xsprite[x] : nullptr;
}
bool IsPlayer(const SpriteRec& s) { return s.type >= kDudePlayer1 && s.type <= kDudePlayer8; }
int TileWidth(int nTile) { return nTile >= 0 && nTile < kMaxTiles ? tilewidth[nTile] : 0; }

void Queue(int n, uint32_t delay, int id) { evqScheduleCallback(n, kObjSprite, delay, id); }

int Spawn(int type, const SpriteRec* s, int32_t x, int32_t y, int32_t z) {
  return EffectPool::Spawn(type, s->sectnum, x, y, z, 0);
}

// Spreads sprites over channels 28 and 30 by bit 1 of the index: sprite 5 gets 28, sprite 6 gets
// 30.
int SoundChannel(const SpriteRec* s) { return 28 + (s->index & 2); }

// Rests the sprite's bottom on the floor under it.
int32_t SettleOnFloor(int n) {
  SpriteRec* s = &sprite[n];
  int32_t ceilz, ceilhit, floorz, floorhit, top, bottom;
  SpriteFloorCeiling(s, &ceilz, &ceilhit, &floorz, &floorhit, s->clipradius, kClipMask0);
  trgSpriteTopBottom(s, &top, &bottom);
  // z grows downward, so this lowers a sprite whose bottom is above the floor and lifts one that
  // has sunk into it.
  s->z += floorz - bottom;
  return floorz;
}

// ---- the routines ----

void Burning(int n) {
  SpriteRec* s = &sprite[n];
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  for (int i = 0; i < 3; i++) {
    int a = R() >> 4;
    // Half the picture's width, scaled: a tile 64 wide at scalex 64 gives 32 * 64 >> 3 = 256. The
    // random angle picks a point on that circle.
    int32_t dist = (TileWidth(s->picnum) / 2 * s->scalex) >> 3;
    int32_t h = Scale30(dist, a), e = Scale30(dist, a - 512);
    int32_t z = bottom - MulR(bottom - top, 15);
    int fx = Spawn(32, s, s->x + h, s->y + e, z);
    if (fx >= 0) {
      // h less a random part of twice h: the flame drifts by between -h and h on top of the
      // sprite's own velocity.
      gVelocityX[fx] = gVelocityX[n] + h - MulR(h, 14);
      gVelocityY[fx] = gVelocityY[n] + e - MulR(e, 14);
      gVelocityZ[fx] = gVelocityZ[n] - MulR(109226, 15);
    }
  }
  XSprite* x = XOf(n);
  // The chain ends once burnLeft is 0 or the sprite has no record.
  if (x && x->burnLeft() != 0) Queue(n, 5, kCallbackBurning);
}

// An event can find its sprite already gone, hence the test. Events, sequence and sound are ended
// before the sprite is destroyed, because they are found through its index and record.
void RemoveNow(int n) {
  if (!InUse(n)) return;
  evqCancel(n, kObjSprite);
  if (sprite[n].extra > 0) seqStop(kObjSprite, sprite[n].extra);
  sfxStopSpriteSound(&sprite[n], -1, -1);
  dbDestroySprite(n);
}

// Throws eight pieces in an upright ring across the sprite's heading. Steps of 256 make the full
// circle of 2048: piece 0 goes straight up at 349525, piece 2 sideways at the same speed, and the
// odd ones at half speed. RotateXY then turns the sideways part to the heading.
void Fragments(int n) {
  dassert(n >= 0 && n < kMaxSprites);
  SpriteRec* s = &sprite[n];
  int a = vectorangle(gVelocityX[n], gVelocityY[n]);
  for (int i = 0; i < 8; i++) {
    int f = actCreateSpriteAt(n, 5);
    if (f < 0 || f >= kMaxSprites) continue;
    SpriteRec* p = &sprite[f];
    p->picnum = 2424;
    p->shading = -128;
    p->scalex = p->scaley = 32;
    p->type = 303;
    p->clipradius = 2;
    p->owner = s->owner;
    int32_t cs = Cos(i * 256), sn = Cos(i * 256 - 512);
    int32_t y0 = int32_t((int64_t(349525) * sn + (1 << 29)) >> 30);
    int32_t z0 = int32_t((int64_t(-349525) * cs + (1 << 29)) >> 30);
    if (i & 1) y0 >>= 1, z0 >>= 1;
    int32_t x0 = 0;
    RotateXY(&x0, &y0, a);
    gVelocityX[f] += x0;
    gVelocityY[f] += y0;
    gVelocityZ[f] += z0;
    Queue(f, 960, kCallbackRemove);
  }
  Queue(n, 0, kCallbackRemove);
}

void DripOnce(int n) {
  SpriteRec* s = &sprite[n];
  int fx = Spawn(28, s, s->x, s->y, s->z);
  if (fx >= 0) {
    gVelocityX[fx] = gVelocityX[n] + Jitter(109226);
    gVelocityY[fx] = gVelocityY[n] + Jitter(109226);
    gVelocityZ[fx] = gVelocityZ[n] - MulR(109226, 15);
  }
}
void Drip(int n) {
  DripOnce(n);
  Queue(n, 4, kCallbackDrip);
}
void SlowDrip(int n) {
  DripOnce(n);
  Queue(n, 12, kCallbackSlowDrip);
}

// Works in bursts, with param2 holding the refills left. A param1 of 40 makes ten passes 4 apart,
// falling by 4 each time; the pass that finds it 0 waits 60, refills it to 40 and takes one off
// param2. With both at 0 nothing is queued and the spurting ends.
void Spurt(int n) {
  dassert(n >= 0 && n < kMaxSprites);
  SpriteRec* s = &sprite[n];
  int nXSprite = s->extra;
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  int fx = Spawn(27, s, s->x, s->y, top);
  if (fx >= 0) {
    gVelocityX[fx] = gVelocityX[n] + Jitter(69905);
    gVelocityY[fx] = gVelocityY[n] + Jitter(69905);
    gVelocityZ[fx] = gVelocityZ[n] - 436906;
  }
  XSprite* x = &xsprite[nXSprite];
  if (x->param1() > 0) {
    Queue(n, 4, kCallbackSpurt);
    x->param1(x->param1() - 4);
  } else if (x->param2() > 0) {
    Queue(n, 60, kCallbackSpurt);
    x->param1(40);
    x->param2(x->param2() - 1);
  }
}

void Trail(int n, int type, int id) {
  SpriteRec* s = &sprite[n];
  int fx = Spawn(type, s, s->x, s->y, s->z);
  if (fx >= 0) {
    // Lands plays the drop sound for an angle of 1024, so 0 also keeps a trail piece from giving
    // that cue.
    sprite[fx].angle = 0;
    gVelocityX[fx] = gVelocityX[n] >> 8;
    gVelocityY[fx] = gVelocityY[n] >> 8;
    gVelocityZ[fx] = gVelocityZ[n] >> 8;
  }
  Queue(n, 6, id);
}
void DropTrail(int n) { Trail(n, 27, kCallbackDropTrail); }
void PodTrail(int n) { Trail(n, sprite[n].type == 53 ? 53 : 54, kCallbackPodTrail); }

void Spray(int n) {
  SpriteRec* s = &sprite[n];
  int fx = Spawn(15, s, s->x, s->y, s->z);
  if (fx >= 0) {
    gVelocityX[fx] = gVelocityX[n] + R() * 4 - 65536;
    gVelocityY[fx] = gVelocityY[n] + R() * 4 - 65536;
    gVelocityZ[fx] = gVelocityZ[n] - MulR(109226, 15);
  }
  Queue(n, 3, kCallbackSpray);
}

void HeavySpray(int n) {
  SpriteRec* s = &sprite[n];
  int fx = Spawn(49, s, s->x, s->y, s->z);
  if (fx >= 0) {
    gVelocityX[fx] = gVelocityX[n] + Jitter(109226);
    gVelocityY[fx] = gVelocityY[n] + Jitter(109226);
    gVelocityZ[fx] = gVelocityZ[n] - MulR(109226, 15);
  }
  Queue(n, 3, kCallbackHeavySpray);
}

void SidePuffs(int n) {
  SpriteRec* s = &sprite[n];
  // Without vertical speed there is no puff, but the event is queued either way, so the puffs
  // resume when the sprite rises or falls again.
  if (gVelocityZ[n] != 0) {
    int a = s->angle;
    int32_t d = (TileWidth(s->picnum) / 2 * s->scalex) >> 2;
    // The offset is sin a, -cos a, a quarter turn from the facing, which puts the puff at the
    // sprite's side.
    int fx = Spawn(7, s, s->x + Scale30(d, a - 512), s->y + Scale30(d, a + 1024), s->z);
    if (fx >= 0) {
      gVelocityX[fx] = gVelocityX[n];
      gVelocityY[fx] = gVelocityY[n];
      gVelocityZ[fx] = gVelocityZ[n];
    }
  }
  Queue(n, 12, kCallbackSidePuffs);
}

// Runs in three passes told apart by respawnPending. The first two wait a quarter and an eighth of
// actRespawnDelay, so a delay of 800 gives 200 and then 100; the third brings the sprite back.
// Until then owner holds the status list to return to and gamefield2 the type.
void RespawnSprite(int n) {
  SpriteRec* s = &sprite[n];
  int nXSprite = s->extra;
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  XSprite* x = &xsprite[nXSprite];
  if (s->statnum != kStatRespawn && s->statnum != kStatThing) {
    ThrowError("Sprite %d is not on Respawn or Thing list\n", n);
    return;
  }
  if (!(s->flags2 & 0x10)) {
    ThrowError("Sprite %d does not have the respawn attribute\n", n);
    return;
  }
  switch (x->respawnPending()) {
    case 1:
      x->respawnPending(2);
      Queue(n, uint32_t(actRespawnDelay(n) >> 2), kCallbackRespawnSprite);
      break;
    case 2:
      x->respawnPending(3);
      Queue(n, uint32_t(actRespawnDelay(n) >> 3), kCallbackRespawnSprite);
      break;
    case 3: {
      dassert(s->owner != kStatRespawn);
      dassert(s->owner >= 0 && s->owner < kMaxStatus);
      // owner must be read here before it is cleared, and the type restored before the dude test
      // below.
      dbMoveSpriteStatus(n, s->owner);
      s->type = s->gamefield2;
      s->owner = -1;
      s->flags2 = int16_t(s->flags2 & ~0x10);
      gVelocityX[n] = gVelocityY[n] = gVelocityZ[n] = 0;
      x->respawnPending(0);
      x->burnLeft(0);
      x->usedUp(0);
      if (s->type >= kDudeBase && s->type < kDudeMax) {
        s->x = gSpriteBase[n].x;
        s->y = gSpriteBase[n].y;
        s->z = gSpriteBase[n].z;
        int16_t nSector = s->sectnum;
        // The dude has jumped to its starting place, so its sector is looked up again; if none is
        // found it stays on its old sector's list.
        findsector(s->x, s->y, &nSector);
        if (nSector >= 0 && nSector != s->sectnum) dbMoveSpriteSector(n, nSector);
        s->flags = uint16_t(s->flags | 0x1101);
        const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
        s->clipradius = uint8_t(info.clipDist);
        x->health(actHealthField(info.startHealth << 4));
        if (gSysRes.Lookup(info.seqStartID, "SEQ")) seqStart(info.seqStartID, kObjSprite, nXSprite, -1);
        aiPrepareDude(n);
        x->key(0);
      }
      if (s->type == 400) s->flags = uint16_t((s->flags | 0x101) & ~0x8000);
      Spawn(29, s, s->x, s->y, s->z);
      sfxStartOnSprite(s, 350, -1, 0);
      break;
    }
    default: ThrowError("Unexpected respawnPending value = %d", x->respawnPending()); break;
  }
}

// Puffs of smoke 23-25 around the sprite's side.
void SmokePuffs(int n, int count) {
  SpriteRec* s = &sprite[n];
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  for (int i = 0; i < count; i++) {
    int a = R() >> 4;
    int32_t d = (TileWidth(s->picnum) / 2 * s->scalex) >> 2;
    int32_t z = bottom - MulR(bottom - top, 15);
    int type = 23 + MulR(3, 15);
    int fx = Spawn(type, s, s->x + Scale30(d, a), s->y + Scale30(d, a - 512), z);
    if (fx >= 0) {
      gVelocityX[fx] = gVelocityX[n] + Jitter(109226);
      gVelocityY[fx] = gVelocityY[n] + Jitter(109226);
      gVelocityZ[fx] = gVelocityZ[n] + Jitter(109226);
    }
  }
}

void PlayerSmoke(int n) {
  SpriteRec* s = &sprite[n];
  // A body that died since the puff was queued is no player's any more.
  if (!IsPlayer(*s)) return;
  PlayerRecord* pPlayer = &gPlayerTable[s->type - kDudePlayer1];
  int32_t k = pPlayer->landingTime;
  if (k == 0) return;
  // One puff per 64 of landingTime: 128 gives two. Below 64 there are none, yet the routine keeps
  // coming back until the value is 0.
  SmokePuffs(n, k >> 6);
  Queue(n, 4, kCallbackPlayerSmoke);
}

void FallingSmoke(int n) {
  int32_t vz = gVelocityZ[n];
  // One puff per 262144 of speed, so 524288 gives two. Negating in 64 bits keeps the lowest 32-bit
  // value from overflowing.
  SmokePuffs(n, int(uint32_t(vz < 0 ? -int64_t(vz) : vz) >> 18));
  Queue(n, 4, kCallbackFallingSmoke);
}

// Waits until a sector of type 619 holds holdTimeOn sprites of type param, counting again after 5
// while there are too few. Clearing holdTimeOn before the poke makes it fire once, since a later
// run returns at the test for 0.
void CountSector(int nSector) {
  dassert(nSector >= 0 && nSector < kMaxSectors);
  SectorRec* pSector = &sector[nSector];
  if (pSector->type != 619 || pSector->extra <= 0 || pSector->extra >= kMaxXSectors) return;
  XSector* x = &xsector[pSector->extra];
  if (x->param() == 0 || x->holdTimeOn() == 0) return;
  int count = 0;
  for (int i = sectorfirstsprite[nSector]; i >= 0; i = sectornextsprite[i]) count += sprite[i].type == x->param();
  if (count < x->holdTimeOn()) {
    evqScheduleCallback(nSector, kObjSector, 5, kCallbackCountSector);
  } else {
    x->holdTimeOn(0);
    trgPokeSector(nSector, x, kCommandOn);
  }
}

void TargetSound(int n) {
  SpriteRec* s = &sprite[n];
  XSprite* x = XOf(n);
  if (!IsPlayer(*s) || !x) return;
  int nPlayer = s->type - kDudePlayer1;
  // The sound plays when the local player is the one being targeted, so other machines stay
  // silent.
  if (playerInSeq(nPlayer, 16) && x->target() == gPlayerTable[gLocalPlayer].spriteIndex)
    sndPlaySfx(3313, -1, 1, false);  // -1: the sample's own volume
}

void DropSound(int n) {
  SpriteRec* s = &sprite[n];
  sfxStartOnSprite(s, 385, SoundChannel(s), 1);
}

void Lands(int n, bool pod) {
  SpriteRec* s = &sprite[n];
  int32_t floorz = SettleOnFloor(n);
  int a = R() >> 4;
  // The draw's top four bits give 0 to 15, so d is 0 to 240. Shifting by 28 instead of 30 below
  // multiplies by 4, which puts the mark up to 960 units away.
  int32_t d = (R() >> 11) * 16;
  int32_t px = s->x + int32_t((int64_t(d) * Cos(a)) >> 28);
  int32_t py = s->y + int32_t((int64_t(d) * Cos(a - 512)) >> 28);
  if (!pod) {
    Spawn(48, s, px, py, s->z);
    if (s->angle == 1024) DropSound(n);
    if (R() < 10240) {
      int fx = Spawn(36, s, px, py, floorz - 64);
      if (fx >= 0) sprite[fx].angle = int16_t(a);
    }
  } else {
    if (s->angle == 1024 && s->type == 53) DropSound(n);
    int fx;
    if (s->type == 53 || s->type == 430) {
      // Drawn for type 430 as well, which spawns its effect whatever the draw; type 53 does so for
      // 640 draws in 32768, about 2 in 100.
      int32_t r = R();
      fx = (r < 640 || s->type == 430) ? Spawn(55, s, px, py, floorz - 64) : -1;
    } else {
      fx = Spawn(32, s, px, py, floorz - 64);
    }
    if (fx >= 0) sprite[fx].angle = int16_t(a);
  }
  // Comes last because the lines above still read the sprite.
  EffectPool::Expire(n);
}
void DropLands(int n) { Lands(n, false); }
void PodLands(int n) { Lands(n, true); }

void CasingBounce(int n) {
  SpriteRec* s = &sprite[n];
  SettleOnFloor(n);
  int32_t floorVel = s->sectnum >= 0 && s->sectnum < kMaxSectors ? gSectorFloorVel[s->sectnum] : 0;
  // Speed measured against the floor's own. Above 0 the casing is moving into the floor and
  // bounces; otherwise it comes to rest, but only if its own vertical speed is 0.
  int32_t rel = gVelocityZ[n] - floorVel;
  if (rel > 0) {
    actBounceOffFloor(&gVelocityX[n], &gVelocityY[n], &gVelocityZ[n], s->sectnum, 0x9000);
    int32_t vz = gVelocityZ[n];
    // Tested after the bounce, so a weak bounce is silent unless the floor itself is moving.
    if (floorVel != 0 || vz > 0x1FFFF || vz < -0x1FFFF) {
      int sound;
      if (s->type >= 37 && s->type <= 39) {
        // The result is dropped, but the draw still moves gameRand on; taking it out would change
        // the draws that follow.
        R();
        sound = 608 + (R() >> 14);
      } else {
        sound = 610 + 2 * (R() >> 14);
      }
      sfxStartOnSprite(s, sound, SoundChannel(s), 1);
    }
    return;
  }
  if (gVelocityZ[n] != 0) return;
  gVelocityX[n] = gVelocityY[n] = 0;
  if (s->extra > 0) seqStop(kObjSprite, s->extra);
  sfxStopSpriteSound(s, -1, -1);
  // The picture depends on the old type, so it has to be chosen before the type becomes 51.
  if (s->type >= 37 && s->type <= 39)
    s->picnum = 2465;
  else if (s->type >= 40 && s->type <= 42)
    s->picnum = 2464;
  s->type = 51;
  s->scalex = s->scaley = 10;
}

void FlagReturns(int n) {
  SpriteRec* s = &sprite[n];
  if (XOf(n) && (s->type == 147 || s->type == 148)) {
    int nBase = s->owner;
    // The base is poked only when it is a sprite in use with its record.
    if (InUse(nBase) && XOf(nBase)) trgPokeSprite(nBase, XOf(nBase), kCommandOn);
    if (s->type == 147) {
      sndPlaySfx(8003, 255, 2, false);
      viewPostMessage("Blue Flag returned to base.");
    } else {
      sndPlaySfx(8002, 255, 2, false);
      viewPostMessage("Red Flag returned to base.");
    }
  }
  // Queued even when the type or record did not match and no base was poked.
  Queue(n, 0, kCallbackRemove);
}

void ResetThing(int n) {
  SpriteRec* s = &sprite[n];
  XSprite* x = XOf(n);
  if (s->statnum == kStatThing && s->type == 431 && !(s->flags2 & 0x20) && x) x->stateClock(0);
}

// Whether the candidate is taken; draws one R.
bool TakeMonster(const SpriteRec& c, bool last) {
  int t = c.type;
  if (t == 205 || (t >= 221 && t <= 229) || (t >= 239 && t <= 245) || t == 252 || t == 253) return false;
  // The draw must fall below half of this: 4915 of 32768 is about 15 in 100, and 163 about 1 in
  // 200. R() stands before last in the test, so a draw is made even when the last candidate is
  // taken regardless.
  int32_t chance = ((t >= 218 && t <= 220) || t == 250 || t == 251) ? 327 : 9830;
  return R() < chance / 2 || last;
}

// Turns toward its owner, who must be a player, and looks through the dudes for one to bring to
// this spot. param1 is the strength left: it sets the damage to a player, falls with each pass
// that takes nobody, and at 0 ends the sprite. A successful catch ends it too.
void DrainPull(int n) {
  SpriteRec* s = &sprite[n];
  int o = actOwnerSprite(n);
  if (!InUse(o) || !IsPlayer(sprite[o])) {
    Queue(n, 0, kCallbackRemove);
    return;
  }
  s->angle = int16_t(vectorangle(sprite[o].x - s->x, sprite[o].y - s->y) & 2047);
  XSprite* x = XOf(n);
  if (!x) return;
  if (x->param1() == 0) {
    Queue(n, 0, kCallbackRemove);
    return;
  }
  const PlayerRecord& owner = gPlayerTable[sprite[o].type - kDudePlayer1];
  for (int c = statusfirstsprite[kStatDude]; c >= 0; c = statusnextsprite[c]) {
    SpriteRec& cand = sprite[c];
    XSprite* cx = XOf(c);
    if (c == o || !cx || (cand.flags2 & 0x20) || cx->health() == 0) continue;
    bool player = IsPlayer(cand);
    if (!player && cx->key() != 0) continue;
    // True at the end of the dude list, where a candidate that passes the tests is taken whatever
    // the draw. If that last dude is skipped, the pass may take nobody.
    bool last = statusnextsprite[c] < 0;
    bool taken;
    if (player) {
      int nPlayer = cand.type - kDudePlayer1;
      const PlayerRecord& pl = gPlayerTable[nPlayer];
      if (gGameSettings.gameType == 1 || (gGameSettings.gameType == 3 && pl.team == owner.team)) continue;
      int32_t others = gConnectCount < 2 ? 1 : gConnectCount - 1;
      // With three players connected, others is 2 and p starts at 16384. Armour of 1600 out of
      // 3200 adds another 16384, and half of the 32768 total means a draw below 16384, an even
      // chance.
      int32_t p = 0x8000 / others;
      if (playerPowerupTime(nPlayer, 14) == 0) p += int32_t((int64_t(3200 - pl.armour[1]) << 15) / 3200);
      taken = R() < p / 2 || last;
      if (taken) {
        int dealt = actApplyDamage(o, c, 5, x->param1() * 16);
        int left = x->param1() - dealt;
        x->param1(left < 0 ? 0 : left);
      }
    } else {
      taken = TakeMonster(cand, last);
    }
    if (!taken) continue;
    int32_t top, bottom;
    trgSpriteTopBottom(&cand, &top, &bottom);
    cand.x = s->x;
    cand.y = s->y;
    // bottom was measured at the old height, and z has not changed since, so the difference sets
    // the dude's feet on this sector's floor.
    cand.z += sector[s->sectnum].floorheight - bottom;
    cand.angle = s->angle;
    if (cand.sectnum != s->sectnum) dbMoveSpriteSector(c, s->sectnum);
    sfxStartOnSprite(s, 201, -1, 0);
    gVelocityX[c] = gVelocityY[c] = gVelocityZ[c] = 0;
    // The previous location is set to the new one, so the two show no movement across the jump.
    gSpritePrevLoc[c] = {cand.x, cand.y, cand.z, cand.angle};
    gSpritePrevLocSet[c >> 3] = uint8_t(gSpritePrevLocSet[c >> 3] | (1 << (c & 7)));
    if (player) {
      PlayerRecord& pl = gPlayerTable[cand.type - kDudePlayer1];
      playerUpdateEyeHeights(cand.type - kDudePlayer1);
      pl.eyeZVel = pl.weaponZVel = 0;
    }
    Queue(n, 0, kCallbackRemove);
    return;
  }
  // A pass that takes nobody costs 1: a param1 of 30 lasts 30 passes, or 300 of delay, before the
  // sprite is removed.
  x->param1(x->param1() > 0 ? x->param1() - 1 : 0);
  Queue(n, 10, kCallbackDrainPull);
}

// A routine's position is its CallbackID: entry 15 must be HeavySpray because kCallbackHeavySpray
// is 15. An entry left out at the end would compile and leave a null pointer.
constexpr CallbackFunc kRoutines[kCallbackMax] = {
    Burning,      RemoveNow,    Fragments,  Drip,        SlowDrip,     Spurt,       DropTrail, Spray,
    SidePuffs,    RespawnSprite, PlayerSmoke, FallingSmoke, CountSector, TargetSound, DropLands, HeavySpray,
    CasingBounce, FlagReturns,  PodTrail,   PodLands,    ResetThing,   DrainPull,
};

}  // namespace

// Until this has run, gCallback holds null pointers.
void cbRegisterAll() {
  for (int i = 0; i < kCallbackMax; i++) gCallback[i] = kRoutines[i];
}
