// The weapons' fire routines: the QAV clients that the animations' trigger
// frames call, their helpers, and the tesla missile's burst.
#include "src/weapon.h"

#include <algorithm>

#include "src/actor_services.h"
#include "src/engine/geometry.h"
#include "src/engine/world.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/sfx.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\weapon";

namespace {

// Things, missiles and hit-scans the weapons make.
enum : int {
  kThingProximityBomb = 401,
  kThingRemoteBomb = 402,
  kThingTNTBundle = 419,
  kThingSprayCan = 420,
  kMissileFlare = 301,
  kMissileTeslaBall = 302,
  kMissileFlareAlt = 303,
  kMissileSprayFlame = 304,
  kMissileTeslaBolt = 306,
  kMissileNapalm = 312,
  kMissileLeech = 315,
  kVectorPitchfork = 0,
  kVectorShell = 1,
  kVectorSpread = 3,
  kVectorBuckshot = 4,
  kVectorBullet = 5,
  kVectorClaw = 9,
};

enum : int {
  kSoundShotgun = 411,
  kSoundShotgunPair = 412,
  kSoundFlare = 420,
  kSoundTommy = 431,
  kSoundSprayLoop = 441,
  kSoundThrow = 455,
  kSoundVoodoo = 460,
  kSoundVoodooHard = 463,
  kSoundTeslaAlt = 471,
  kSoundNapalm = 480,
};

// FireRemote sends on this base plus the player number, and TuneRemote must come to the same
// number from the sprite type, or the bombs don't hear their owner.
constexpr int kRemoteChannelBase = 90;
constexpr int kProximityArmTime = 240;
// Added to the player's aimSlope by playerThrowThing, so a throw follows the aim with a fixed
// tilt; Drop passes 0 instead.
constexpr int kThrowSlope = -9460;
constexpr int kSprayCanLoad = 480;  // one spray-can pick-up
// Serves three times in the burst: as the reach of the sector search, as the limit in the nearness
// test and as the base of the damage.
constexpr int kTeslaBurstRange = 300;
constexpr int kTeslaAltCharges = 35;
constexpr int kCanExplodeQav = 15;
constexpr int kBundleExplodeQav = 24;
constexpr int kTeslaEmptyQav = 76;

// One way of firing the tesla gun. The charges field is both the least ammo the shot needs and
// what it costs.
struct TeslaShot {
  int32_t xOffset, missile, charges, sound, visibility, flash;
};
// Indexed by trigger frame minus one. Row 0 must stay the cheapest, centred shot, because
// FireTesla falls back to it when the wanted row costs too much.
constexpr TeslaShot kTeslaShots[6] = {
    {0, 306, 1, 470, 20, 1},   {-140, 306, 1, 470, 30, 1}, {140, 306, 1, 470, 30, 1},
    {0, 302, 35, 471, 40, 1},  {-140, 302, 35, 471, 50, 1}, {140, 302, 35, 471, 50, 1},
};

// -K .. K-1, one draw.
int32_t Uniform(int32_t k) { return int32_t(((int64_t(gameRand()) * k) >> 14) - k); }
// -K .. K peaking at 0, two draws.
int32_t Triangle(int32_t k) {
  int64_t a = gameRand();
  int64_t b = gameRand();
  // The sum of two draws clusters around the middle: a + b = 32768 gives exactly k, and taking k
  // away leaves 0.
  return int32_t((((a + b) * k) >> 15) - k);
}

// Direction drawn axis by axis, x first: the order of the draws is part of
// the game.
struct Dir {
  int32_t x, y, z;
};
// Strays from the aim with small errors likelier than large ones. The vertical limit kz is
// separate, so a pattern can be wider than it is high.
Dir Spread(const PlayerRecord* p, int32_t k, int32_t kz) {
  Dir d;
  d.x = p->aim[0] + Triangle(k);
  d.y = p->aim[1] + Triangle(k);
  d.z = p->aim[2] + Triangle(kz);
  return d;
}
// Same layout as Spread, but flat: every offset within the limits is about equally likely, and
// each axis takes one draw instead of two.
Dir Scatter(const PlayerRecord* p, int32_t k, int32_t kz) {
  Dir d;
  d.x = p->aim[0] + Uniform(k);
  d.y = p->aim[1] + Uniform(k);
  d.z = p->aim[2] + Uniform(kz);
  return d;
}

// May give null, so the helpers and clients here test the result before they use it.
SpriteRec* Body(PlayerRecord* p) { return playerSprite(p); }

void Sound(PlayerRecord* p, int id, int channel, int flags = 0) {
  if (SpriteRec* s = Body(p)) sfxStartOnSprite(s, id, channel, flags);
}
// Callers name the sound either by channel or by id and pass -1 for the other.
void StopSound(PlayerRecord* p, int channel, int id) {
  if (SpriteRec* s = Body(p)) sfxStopSpriteSound(s, channel, id);
}

// The trace's height is passed relative to the sprite, hence weaponZ less the sprite's own z.
// Without a body no trace is made.
void Vector(PlayerRecord* p, int xOffset, const Dir& d, int type) {
  SpriteRec* s = Body(p);
  if (!s) return;
  actTraceVector(p->spriteIndex, xOffset, p->weaponZ - s->z, d.x, d.y, d.z, type);
}

// The speed rises in a straight line from 419430 at no charge; a throwPower of 65536 gives 1537911
// + 419430 = 1957341. The product is taken in 64 bits because it passes the 32-bit range long
// before that.
int ChargedSpeed(const PlayerRecord* p) { return int32_t((int64_t(p->throwPower) * 1537911) >> 16) + 419430; }

// A thing with a fuse: command 1 after delay, or on impact for a negative one.
void Arm(int nThing, int32_t delay) {
  if (delay >= 0) {
    // A delay of 0 also comes this way and queues the command with no wait; only negative values
    // mean impact.
    evqSchedule(nThing, kObjSprite, uint32_t(delay), kCommandOn);
  } else if (XSprite* x = actXSprite(nThing)) {
    x->impactTrigger(1);
  }
}

// Reads throwPower through ChargedSpeed, so a client must clear the charge after this call, not
// before.
int Throw(PlayerRecord* p, int type) { return playerThrowThing(p, 0, kThrowSlope, type, ChargedSpeed(p)); }
// No speed and no added slope: the thing is let go at the weapon's height.
int Drop(PlayerRecord* p, int type) { return playerThrowThing(p, 0, 0, type, 0); }

void Flash(PlayerRecord* p) { p->flashEffect = 1; }

// A dude with a record that auto-aim chose earlier: its slot may have been
// reused since.
bool StillADude(int n) {
  // The range test has to come first, since the tests after it index the sprite array with n.
  return n >= 0 && n < kMaxSprites && sprite[n].statnum == kStatDude && actIsDudeType(sprite[n].type) &&
         actXSprite(n) != nullptr;
}

// Player types run consecutively from kDudePlayer1, so the distance from it is the index in the
// player table. Gives null for other types; nSprite must already be a valid index.
PlayerRecord* PlayerOf(int nSprite) {
  int type = sprite[nSprite].type;
  return actIsPlayerType(type) ? &gPlayerTable[type - kDudePlayer1] : nullptr;
}

}  // namespace

// ---- Helpers --------------------------------------------------------------------

int playerLaunchMissile(PlayerRecord* pPlayer, int xOffset, int dx, int dy, int dz, int missileType) {
  // A result of -1 means there was no body to fire from; callers that go on to use the missile
  // test for a negative index.
  SpriteRec* s = Body(pPlayer);
  if (!s) return -1;
  return actLaunchMissile(pPlayer->spriteIndex, xOffset, pPlayer->weaponZ - s->z, dx, dy, dz, missileType);
}

int playerThrowThing(PlayerRecord* pPlayer, int xOffset, int dz, int thingType, int speed) {
  // An unknown thing type is a programming error and stops here, while a missing body is an
  // ordinary case that returns -1.
  dassert(thingType >= kThingBase && thingType < kThingMax);
  SpriteRec* s = Body(pPlayer);
  if (!s) return -1;
  // The aim slope is added here, so callers pass only their own extra tilt.
  return actThrowThing(pPlayer->spriteIndex, xOffset, pPlayer->weaponZ - s->z, dz + pPlayer->aimSlope, thingType,
                       speed);
}

namespace {
void SetEyeFromStance(PlayerRecord* p, const SpriteRec* s) {
  // Mode and stance index the table directly, so both are forced into its bounds first.
  int mode = std::clamp<int32_t>(p->lifeMode, 0, kMaxLifeModes - 1);
  int stance = std::clamp<int32_t>(p->stance, 0, kMaxStances - 1);
  // The table entry is a height above the sprite's z, and z grows downwards, so it is subtracted.
  p->eyeZ = s->z - gStanceProps[mode][stance][9];
}
}  // namespace

void weaponEjectCasing(PlayerRecord* pPlayer, int a, int b) {
  SpriteRec* s = Body(pPlayer);
  if (!s) return;
  // Refreshes eyeZ from the body's present position, because the next line measures from it.
  SetEyeFromStance(pPlayer, s);
  // Halfway between weapon and eyes: with weaponZ 1000 and eyeZ 600 the casing starts at 800.
  EjectCasing(s, pPlayer->weaponZ - (pPlayer->weaponZ - pPlayer->eyeZ) / 2, a, b);
}

void weaponEjectShell(PlayerRecord* pPlayer, int a, int b) {
  SpriteRec* s = Body(pPlayer);
  if (!s) return;
  // Updates the player's eyeZ as weaponEjectCasing does, although the shell itself leaves from
  // weaponZ.
  SetEyeFromStance(pPlayer, s);
  // Thrown out at the weapon's height: a quarter of the way down from the
  // eyes puts the shell just before the camera, over the view.
  EjectShell(s, pPlayer->weaponZ, a, b);
}

// ---- The clients ------------------------------------------------------------------

void FirePitchfork(int, PlayerRecord* pPlayer) {
  // One draw per axis serves all four tines.
  const int32_t r1 = gameRand(), r2 = gameRand(), r3 = gameRand();
  // The draws are held in locals so that their order is fixed and the tines stay parallel. A draw
  // of 0 gives -2000 and one of 16384 gives no error at all.
  const Dir d{pPlayer->aim[0] + int32_t(((int64_t(r1) * 2000) >> 14) - 2000),
              pPlayer->aim[1] + int32_t(((int64_t(r2) * 2000) >> 14) - 2000),
              pPlayer->aim[2] + int32_t(((int64_t(r3) * 2000) >> 14) - 2000)};
  // The tines sit 80 apart, evenly on both sides of the centre.
  for (int xOffset : {-120, -40, 40, 120}) Vector(pPlayer, xOffset, d, kVectorPitchfork);
}

void FireSprayFlame(int, PlayerRecord* pPlayer) {
  playerLaunchMissile(pPlayer, 0, pPlayer->aim[0], pPlayer->aim[1], pPlayer->aim[2], kMissileSprayFlame);
  // Charged before the test below, so the sound depends on what is left after this puff.
  playerUseAmmo(pPlayer, kAmmoSpray, 4);
  // While fuel remains the loop is started again on channel 1; once it is gone the loop is stopped
  // by its id.
  if (weaponAmmoOk(pPlayer, kAmmoSpray, 1))
    Sound(pPlayer, kSoundSprayLoop, 1, 2);
  else
    StopSound(pPlayer, -1, kSoundSprayLoop);
}

void ThrowCan(int, PlayerRecord* pPlayer) {
  // The hiss leaves the player here and starts again on the can below, so that it travels with the
  // can.
  StopSound(pPlayer, -1, kSoundSprayLoop);
  Sound(pPlayer, kSoundThrow, 1);
  int n = Throw(pPlayer, kThingSprayCan);
  if (n >= 0) {
    sfxStartOnSprite(&sprite[n], kSoundSprayLoop, 0, 0);
    sprite[n].shading = -128;
    // Arm is not used because a thrown can gets both triggers: the timer when a fuse is set, and
    // impact in either case.
    if (pPlayer->fuseStart >= 0) evqSchedule(n, kObjSprite, uint32_t(pPlayer->fuseStart), kCommandOn);
    if (XSprite* x = actXSprite(n)) x->impactTrigger(1);
    // The can goes with a whole pick-up's load, and only if the thing was really made.
    playerUseAmmo(pPlayer, kAmmoSpray, kSprayCanLoad);
  }
  // Cleared even when the throw failed, so that the next throw starts from no charge.
  pPlayer->throwPower = 0;
}

void DropCan(int, PlayerRecord* pPlayer) {
  StopSound(pPlayer, -1, kSoundSprayLoop);
  int n = Drop(pPlayer, kThingSprayCan);
  if (n >= 0) {
    // Unlike a thrown can, a dropped one gets a single trigger: the timer, or impact when
    // fuseStart is negative.
    Arm(n, pPlayer->fuseStart);
    playerUseAmmo(pPlayer, kAmmoSpray, kSprayCanLoad);
  }
}

void ExplodeCan(int, PlayerRecord* pPlayer) {
  StopSound(pPlayer, -1, kSoundSprayLoop);
  int n = Drop(pPlayer, kThingSprayCan);
  if (n >= 0) {
    // No delay: the can goes off at the player's own position, whatever fuseStart says.
    evqSchedule(n, kObjSprite, 0, kCommandOn);
    playerUseAmmo(pPlayer, kAmmoSpray, kSprayCanLoad);
  }
  weaponStartQav(pPlayer, kCanExplodeQav, -1, 0);
  // The weapon is out of the hands once it has blown up, so none is left selected and no charge
  // carries over.
  pPlayer->weapon = 0;
  pPlayer->throwPower = 0;
}

void ThrowBundle(int, PlayerRecord* pPlayer) {
  // Stopped by channel with no id, whereas the spray loop is stopped by id with no channel.
  StopSound(pPlayer, 16, -1);
  Sound(pPlayer, kSoundThrow, 1);
  int n = Throw(pPlayer, kThingTNTBundle);
  // fuseStart chooses the trigger: 0 or more is a delay, a negative value means the bundle waits
  // for an impact.
  if (n >= 0) Arm(n, pPlayer->fuseStart);
  playerUseAmmo(pPlayer, kAmmoTNT, 1);
  pPlayer->throwPower = 0;
}

void DropBundle(int, PlayerRecord* pPlayer) {
  StopSound(pPlayer, 16, -1);
  int n = Drop(pPlayer, kThingTNTBundle);
  // Same choice of trigger as for a throw, but throwPower plays no part because Drop uses speed 0.
  if (n >= 0) Arm(n, pPlayer->fuseStart);
  playerUseAmmo(pPlayer, kAmmoTNT, 1);
}

void ExplodeBundle(int, PlayerRecord* pPlayer) {
  StopSound(pPlayer, 16, -1);
  int n = Drop(pPlayer, kThingTNTBundle);
  // Queued with no delay, so the bundle bursts where it was dropped instead of waiting for the
  // fuse.
  if (n >= 0) evqSchedule(n, kObjSprite, 0, kCommandOn);
  playerUseAmmo(pPlayer, kAmmoTNT, 1);
  weaponStartQav(pPlayer, kBundleExplodeQav, -1, 0);
  pPlayer->weapon = 0;
  pPlayer->throwPower = 0;
}

// The player's fuse plays no part here: the bomb gets its On command after the fixed
// kProximityArmTime, which leaves the thrower time to get away.
void ThrowProximity(int, PlayerRecord* pPlayer) {
  Sound(pPlayer, kSoundThrow, 1);
  int n = Throw(pPlayer, kThingProximityBomb);
  if (n >= 0) evqSchedule(n, kObjSprite, kProximityArmTime, kCommandOn);
  playerUseAmmo(pPlayer, kAmmoProximity, 1);
  pPlayer->throwPower = 0;
}

void DropProximity(int, PlayerRecord* pPlayer) {
  // Dropped bombs wait the same arming time as thrown ones.
  int n = Drop(pPlayer, kThingProximityBomb);
  if (n >= 0) evqSchedule(n, kObjSprite, kProximityArmTime, kCommandOn);
  playerUseAmmo(pPlayer, kAmmoProximity, 1);
}

namespace {
// The remote bomb listens on its owner's channel.
void TuneRemote(PlayerRecord* p, int n) {
  // A throw that failed hands over -1, which is caught here so that the callers needn't test it.
  XSprite* x = n >= 0 ? actXSprite(n) : nullptr;
  SpriteRec* s = Body(p);
  // Must equal the channel that FireRemote sends on: a body of type 231 gives 90, which is
  // kRemoteChannelBase for player 0.
  if (x && s) x->receiveChannel(s->type - 141);
}
}  // namespace

void ThrowRemote(int, PlayerRecord* pPlayer) {
  Sound(pPlayer, kSoundThrow, 1);
  // No event is queued and no impact trigger is set, so the bomb lies idle until its channel is
  // called.
  TuneRemote(pPlayer, Throw(pPlayer, kThingRemoteBomb));
  playerUseAmmo(pPlayer, kAmmoRemote, 1);
  pPlayer->throwPower = 0;
}

void DropRemote(int, PlayerRecord* pPlayer) {
  TuneRemote(pPlayer, Drop(pPlayer, kThingRemoteBomb));
  playerUseAmmo(pPlayer, kAmmoRemote, 1);
}

void FireRemote(int, PlayerRecord* pPlayer) {
  // Addressed to a channel, not to one bomb, so it reaches whatever listens there. Player 2 sends
  // on 92.
  evqSendChannel(pPlayer->spriteIndex, kObjSprite, kRemoteChannelBase + pPlayer->playerNumber, kCommandOn);
}

void FireShotgun(int nTrigger, PlayerRecord* pPlayer) {
  // The trigger is the number of barrels fired and scales both the pellets and the shells spent.
  dassert(nTrigger > 0 && nTrigger <= kMaxShotgunBarrels);
  int32_t k, l, z, type;
  if (nTrigger == 1) {
    Sound(pPlayer, kSoundShotgun, 2);
    pPlayer->tiltEffect = 30;
    pPlayer->visibility = 20;
    // k bounds the sideways error. l scales the vertical draw and z centres it, so they must be
    // equal for the pattern to centre on the aim.
    k = 1500, l = 500, z = 500, type = kVectorShell;
  } else {
    Sound(pPlayer, kSoundShotgunPair, 2);
    pPlayer->tiltEffect = 50;
    pPlayer->visibility = 40;
    // Both barrels at once spread wider: up to 2500 sideways and 1500 vertically, against 1500 and
    // 500 for one.
    k = 2500, l = 1500, z = 1500, type = kVectorBuckshot;
  }
  // Sixteen pellets a barrel, so 16 or 32 traces, each with its own six draws.
  for (int i = 0; i < nTrigger * 16; i++) {
    Dir d;
    d.x = pPlayer->aim[0] + Triangle(k);
    d.y = pPlayer->aim[1] + Triangle(k);
    int64_t a = gameRand();
    int64_t b = gameRand();
    // Triangle's formula with the scale and the centre kept apart; with l = z = 500 it is the same
    // as Triangle(500).
    d.z = pPlayer->aim[2] + int32_t((((a + b) * l) >> 15) - z);
    Vector(pPlayer, 0, d, type);
  }
  playerUseAmmo(pPlayer, pPlayer->weaponAmmoType, nTrigger);
  Flash(pPlayer);
}

void EjectShells(int, PlayerRecord* pPlayer) {
  // One shell for each barrel; the two differ only in their first value.
  weaponEjectShell(pPlayer, 25, 35);
  weaponEjectShell(pPlayer, 48, 35);
}

// Trigger 1 fires the single gun and any other value fires a pair, one gun after the other, so
// that each shot makes its draws in a fixed order.
void FireTommy(int nTrigger, PlayerRecord* pPlayer) {
  Sound(pPlayer, kSoundTommy, -1);
  if (nTrigger == 1) {
    Vector(pPlayer, 0, Spread(pPlayer, 1200, 400), kVectorBullet);
    weaponEjectCasing(pPlayer, -15, -45);
    pPlayer->visibility = 20;
  } else {
    Vector(pPlayer, -120, Spread(pPlayer, 1200, 400), kVectorBullet);
    weaponEjectCasing(pPlayer, -140, -45);
    Vector(pPlayer, 120, Spread(pPlayer, 1200, 400), kVectorBullet);
    weaponEjectCasing(pPlayer, 140, 45);
    pPlayer->visibility = 30;
  }
  // The trigger doubles as the number of rounds: 1 for the single gun, 2 for the pair.
  playerUseAmmo(pPlayer, pPlayer->weaponAmmoType, nTrigger);
  Flash(pPlayer);
}

void FireTommySpread(int nTrigger, PlayerRecord* pPlayer) {
  dassert(nTrigger > 0 && nTrigger <= kMaxSpread);
  // The frames sweep a fan around the aim in steps of 112 / 14 = 8: trigger 1 is at -56, trigger 8
  // at 0 and trigger 15 at +56. The mask wraps the result into the 2048-step circle.
  const int angle = (vectorangle(pPlayer->aim[0], pPlayer->aim[1]) + (nTrigger - 1) * 112 / 14 - 56) & 2047;
  Sound(pPlayer, kSoundTommy, -1);
  Dir d;
  // The sideways direction is rebuilt from the fan's angle, while the vertical part below still
  // comes from the aim.
  d.x = (Cos(angle) >> 16) + Triangle(600);
  d.y = (Sin(angle) >> 16) + Triangle(600);
  d.z = pPlayer->aim[2] + Triangle(300);
  Vector(pPlayer, 0, d, kVectorSpread);
  // Drawn into locals because C++ leaves the order in which arguments are evaluated open, and
  // these draws must keep theirs.
  const int32_t a = Uniform(30);
  const int32_t b = Uniform(90);
  weaponEjectCasing(pPlayer, a, b);
  pPlayer->visibility = 20;
  playerUseAmmo(pPlayer, pPlayer->weaponAmmoType, 1);
  Flash(pPlayer);
}

void FireUnused(int, PlayerRecord*) {}

namespace {
// The pistol or the one of a pair that the trigger names.
int GunOffset(int nTrigger, int side) { return nTrigger == 2 ? -side : nTrigger == 3 ? side : 0; }

// Shared by both flare shots. Trigger 2 fires from -120, trigger 3 from 120 and any other from the
// centre.
void Flare(int nTrigger, PlayerRecord* p, int missile, int flares, int visibility) {
  playerLaunchMissile(p, GunOffset(nTrigger, 120), p->aim[0], p->aim[1], p->aim[2], missile);
  playerUseAmmo(p, kAmmoFlares, flares);
  Sound(p, kSoundFlare, 2);
  p->visibility = visibility;
  Flash(p);
}
}  // namespace

void FireFlare(int nTrigger, PlayerRecord* pPlayer) { Flare(nTrigger, pPlayer, kMissileFlare, 1, 30); }
// Costs eight flares where the plain shot costs one, and sets a higher visibility.
void FireFlareAlt(int nTrigger, PlayerRecord* pPlayer) { Flare(nTrigger, pPlayer, kMissileFlareAlt, 8, 45); }

void FireVoodoo(int nTrigger, PlayerRecord* pPlayer) {
  SpriteRec* s = Body(pPlayer);
  if (!s) return;
  // The slip of the pin hurts the player, not the victim, so it is handled before the target is
  // looked at and needs none.
  if (nTrigger == 5) {
    actApplyDamage(pPlayer->spriteIndex, pPlayer->spriteIndex, kDamageBullet, 16);
    return;
  }
  // The target was chosen when the animation started.
  const int t = pPlayer->voodooTarget;
  // Frames pass between the choice and the prick, so the record is checked again before it is
  // used.
  if (!StillADude(t)) return;
  static const struct {
    int sound, amount;
  } kPricks[4] = {{kSoundVoodoo, 272}, {kSoundVoodoo, 144}, {kSoundVoodoo, 176}, {kSoundVoodooHard, 784}};
  // The table has rows for triggers 1 to 4 only; anything else must leave before the index is
  // formed.
  if (nTrigger < 1 || nTrigger > 4) return;
  const auto& prick = kPricks[nTrigger - 1];
  Sound(pPlayer, prick.sound, 2);
  SpatterDrop(&sprite[t]);
  int dealt = actApplyDamage(pPlayer->spriteIndex, t, kDamageSpirit, prick.amount);
  // The cost follows the damage really dealt, not the amount asked for: 272 dealt costs 68, and no
  // damage costs nothing.
  playerUseAmmo(pPlayer, kAmmoVoodoo, dealt / 4);
  // Only players suffer the side effects: the second prick lowers the victim's weapon and the
  // third blinds.
  if (PlayerRecord* victim = PlayerOf(t)) {
    if (nTrigger == 2) weaponLower(victim);
    if (nTrigger == 3) victim->blindEffect = 128;
  }
}

void FireVoodooAlt(int, PlayerRecord* pPlayer) {
  SpriteRec* s = Body(pPlayer);
  if (!s) return;
  // With no ammo or no targets the attack is skipped, yet the doll is still lost below.
  if (weaponAmmoAtLeast(pPlayer, kAmmoVoodoo, 1) && pPlayer->aimTargetCount > 0) {
    const int count = std::min<int32_t>(pPlayer->aimTargetCount, 16);
    for (int i = 0; i < count; i++) {
      const int t = pPlayer->aimTargets[i];
      // The target list holds stored indices, so a slot that is out of range, free or without an
      // extra record is passed over.
      if (t < 0 || t >= kMaxSprites || sprite[t].statnum >= kMaxStatus || !actXSprite(t)) continue;
      const int32_t d = OctagonalDistance(sprite[t].x - s->x, sprite[t].y - s->y);
      if (d <= 0 || d >= 51200) continue;
      // Read again for each target, after the earlier ones were charged, so the order of the list
      // affects the damage.
      const int64_t g = pPlayer->ammo[kAmmoVoodoo];
      const int64_t r = gameRand();
      // About twice the ammo, give or take an eighth of it: 80 gives 150 at a draw of 0, 160 at
      // 16384 and 169 at 32767.
      const int64_t points = ((r * (g >> 3)) >> 14) + 2 * g - (g >> 3);
      // Falls off in a straight line with distance: 160 points make 2560 close by and 1280 at d =
      // 25600.
      const int64_t amount = ((51201 - d) * (points * 16)) / 51200;
      int dealt = actApplyDamage(pPlayer->spriteIndex, t, kDamageSpirit, int(std::min<int64_t>(amount, INT32_MAX)));
      playerUseAmmo(pPlayer, kAmmoVoodoo, dealt);
      if (PlayerRecord* victim = PlayerOf(t)) {
        // A victim whose invulnerability is still running is spared the delirium.
        if (!(victim->invulnerable && playerPowerupTime(victim->playerNumber, kPowerUpInvulnerability) > 0))
          playerPowerupOn(victim, kPowerUpDelirium);
      }
      SpatterDrop(&sprite[t]);
    }
  }
  // The doll is used up.
  playerUseAmmo(pPlayer, kAmmoVoodoo, pPlayer->ammo[kAmmoVoodoo]);
  // Runs whether or not anyone was hit.
  pPlayer->hasWeapon[kWeaponVoodoo] = 0;
  pPlayer->weaponState = -1;
}

void FireTesla(int nTrigger, PlayerRecord* pPlayer) {
  int k = std::clamp(nTrigger, 1, 6) - 1;
  const int type = pPlayer->weaponAmmoType;
  // A shot that costs too much becomes the plain centred one: trigger 4 needs 35 charges, so with
  // 10 left it fires row 0 for 1.
  if (!weaponAmmoAtLeast(pPlayer, type, kTeslaShots[k].charges)) k = 0;
  // Tests again because k may have changed; failing now means that even the cheapest shot can't be
  // paid for, and the empty animation takes over.
  if (!weaponAmmoAtLeast(pPlayer, type, kTeslaShots[k].charges)) {
    pPlayer->weaponState = -1;
    pPlayer->qavId = kTeslaEmptyQav;
    pPlayer->flashEffect = 0;
    return;
  }
  const TeslaShot& shot = kTeslaShots[k];
  playerLaunchMissile(pPlayer, shot.xOffset, pPlayer->aim[0], pPlayer->aim[1], pPlayer->aim[2], shot.missile);
  playerUseAmmo(pPlayer, type, shot.charges);
  Sound(pPlayer, shot.sound, 1);
  pPlayer->visibility = shot.visibility;
  pPlayer->flashEffect = shot.flash;
}

// Fires the same ball for the same 35 charges as the last three rows of kTeslaShots, but from the
// centre and with its sound on channel 2.
void FireTeslaAlt(int, PlayerRecord* pPlayer) {
  playerLaunchMissile(pPlayer, 0, pPlayer->aim[0], pPlayer->aim[1], pPlayer->aim[2], kMissileTeslaBall);
  playerUseAmmo(pPlayer, pPlayer->weaponAmmoType, kTeslaAltCharges);
  Sound(pPlayer, kSoundTeslaAlt, 2);
  pPlayer->visibility = 40;
  Flash(pPlayer);
}

void FireNapalm(int nTrigger, PlayerRecord* pPlayer) {
  // Triggers 2 and 3 name the left and right gun of a pair, at -50 and 50; any other fires from
  // the centre.
  playerLaunchMissile(pPlayer, GunOffset(nTrigger, 50), pPlayer->aim[0], pPlayer->aim[1], pPlayer->aim[2],
                      kMissileNapalm);
  Sound(pPlayer, kSoundNapalm, 2);
  playerUseAmmo(pPlayer, kAmmoGasoline, 1);
  Flash(pPlayer);
}

void FireNapalmPair(int, PlayerRecord* pPlayer) {
  for (int xOffset : {-120, 120})
    playerLaunchMissile(pPlayer, xOffset, pPlayer->aim[0], pPlayer->aim[1], pPlayer->aim[2], kMissileNapalm);
  Sound(pPlayer, kSoundNapalm, 2);
  // One sound and one flash cover both missiles, but each costs its own unit of fuel.
  playerUseAmmo(pPlayer, kAmmoGasoline, 2);
  Flash(pPlayer);
}

void FireLifeLeech(int nTrigger, PlayerRecord* pPlayer) {
  if (!weaponAmmoOk(pPlayer, kAmmoSouls, 1)) return;
  const Dir d = Scatter(pPlayer, 2000, 1000);
  int n = playerLaunchMissile(pPlayer, 0, d.x, d.y, d.z, kMissileLeech);
  if (n >= 0) {
    // Gives the missile the player's current aim target, which it can't get from the launch
    // direction.
    if (XSprite* x = actXSprite(n)) x->target(pPlayer->aimTarget);
    sprite[n].angle = int16_t(nTrigger == 2 ? 1024 : 0);
  }
  // This test is stricter in its purpose than the one at the top: it decides how the shot is paid
  // for, with a soul if there is one and otherwise with the player's own health.
  if (weaponAmmoAtLeast(pPlayer, kAmmoSouls, 1))
    playerUseAmmo(pPlayer, kAmmoSouls, 1);
  else
    actApplyDamage(pPlayer->spriteIndex, pPlayer->spriteIndex, kDamageSpirit, 16);
  // Builds up by 5 with each shot and stops at 50, so 48 becomes 50.
  pPlayer->visibility = std::min(pPlayer->visibility + 5, 50);
}

void FireBeast(int, PlayerRecord* pPlayer) { Vector(pPlayer, 0, Scatter(pPlayer, 2000, 2000), kVectorClaw); }

// ---- The tesla missile's burst ------------------------------------------------------

void weaponTeslaBurst(int nSprite, int hitKind) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  const SpriteRec& m = sprite[nSprite];
  const int owner = actOwnerSprite(nSprite);
  // The hit is read from the shared trace result, so the burst must run before another trace
  // overwrites it.
  const int hit = gTraceHit.hitsprite;
  const bool directHit = hitKind == kTraceSprite && hit >= 0 && hit < kMaxSprites && sprite[hit].statnum == kStatDude;
  // One bit for each sector: sector 10 is bit 2 of byte 1.
  static uint8_t sectorMap[kMaxSectors / 8];
  gBlastSectors[0] = -1;
  gBlastWalls[0] = -1;
  CollectBlastSectors(m.sectnum, m.x, m.y, kTeslaBurstRange, gBlastSectors, sectorMap, gBlastWalls);
  auto reached = [&](int n) {
    const SpriteRec& t = sprite[n];
    // The sector range is tested before the bitmap is indexed, and the distance test comes last,
    // for sprites that passed the rest.
    return t.sectnum >= 0 && t.sectnum < kMaxSectors && (sectorMap[t.sectnum >> 3] & (1 << (t.sectnum & 7))) &&
           !(t.flags2 & kStatusPending) && SpriteNear(&t, m.x, m.y, m.z, m.sectnum, kTeslaBurstRange);
  };
  auto strength = [&](int n) {
    const int64_t dx = int64_t(m.x) - sprite[n].x, dy = int64_t(m.y) - sprite[n].y;
    // The squared distance is capped before the cast, since far sprites would otherwise wrap round
    // to a small value and look near.
    const int64_t d = isqrt(uint32_t(std::min<int64_t>(dx * dx + dy * dy, UINT32_MAX)));
    // 320 less a sixteenth of the flat distance: 320 at the centre, 220 at 1600, and negative
    // beyond 5120.
    return int32_t(kTeslaBurstRange - (d >> 4) + 20);
  };
  for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
    // The owner is spared when the missile struck a dude directly; after hitting anything else,
    // the owner can be hurt by the burst.
    if (!reached(n) || (n == owner && directHit)) continue;
    // Dudes take half strength and the owner half of that: at the centre 160 * 16 = 2560, or 1280
    // for the owner.
    int32_t v = strength(n) / 2;
    // The flat distance can outrun the formula while the sprite still counts as reached, so a
    // negative result becomes a small fixed hit.
    if (v < 0) v = 10;
    if (n == owner) v /= 2;
    actApplyDamage(owner, n, kDamageTesla, v * 16);
  }
  for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n]) {
    XSprite* x = actXSprite(n);
    // Locked things are immune; a thing without an extra record can't be locked and is hit.
    if (!reached(n) || (x && x->locked())) continue;
    int32_t v = strength(n);
    if (v < 0) v = 20;
    actApplyDamage(owner, n, kDamageTesla, v * 16);
  }
}
