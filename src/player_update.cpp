// The player's tick: movement, turning, jumping, crouching, swimming, looking,
// the use action, pack and weapon keys, pick-ups, death and respawn, the eye
// and weapon heights and the walking bob.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "src/actor.h"
#include "src/demo.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/trig.h"
#include "src/network.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/settings.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/weapon.h"

// Runs one tick of a player: playerUpdate counts powerups down, pushes the body out of walls and
// processes the weapon, then hands over to the dead or the living branch. The living branch turns
// the input record into velocity, angle, stance, look and actions, clearing one-shot action bits
// as it handles them. After either branch come the eye and weapon heights, the bob and the fading
// effects, worked out from the stance and velocity it left. Breathing and the body's animation
// follow unless health is zero. Velocities are 16.16, angles run 2048 to the circle, and z grows
// downward.
static constexpr char kSourceName[] = "src\\player";

namespace {

enum : int {
  kSoundJump = 700,
  kSoundLocked = 3062,
  kSoundNeedsKey = 3063,
};

enum : int {
  kCommandUseSprite = 30,
  kCommandPickedUp = 32,
  kCommandUseWall = 50,
};

constexpr int kDudeHand = 212;
constexpr int kThingCorpse = 426;
constexpr int kThingLifeLeech = 431;
constexpr uint32_t kUseClipMask = 0x10000040;
constexpr int32_t kUseRange = 128;
constexpr int32_t kSwimThrust = 0x5B05;
constexpr int32_t kJumpSpeed = -0xBAAAA, kBootJumpSpeed = -0x175555;
constexpr int32_t kPickupReach = 48;

// Both indices are clamped, so a life mode or stance outside the table reads its nearest row.
// Thrust uses entries 0 to 2, the bob 3 to 8, the eye and weapon heights 9 and 10.
const int32_t* StanceOf(const PlayerRecord* p) {
  int mode = std::clamp<int32_t>(p->lifeMode, 0, kMaxLifeModes - 1);
  int stance = std::clamp<int32_t>(p->stance, 0, kMaxStances - 1);
  return gStanceProps[mode][stance];
}

bool IsLocal(const PlayerRecord* p) { return p->playerNumber == gLocalPlayer; }

XWall* WallRecord(int nWall) {
  if (nWall < 0 || nWall >= kMaxWalls) return nullptr;
  int n = wall[nWall].extra;
  return n > 0 && n < kMaxXWalls ? &xwall[n] : nullptr;
}

void Refuse(const PlayerRecord* p, const char* text, int soundId) {
  if (!IsLocal(p)) return;
  viewPostMessage(text);
  sndPlaySfx(soundId, 255, 2, false);
}

bool HoldsKey(const PlayerRecord* p, int key) { return key == 0 || p->keys[key & 7]; }

// What the use action aims at: a wall, a sector or a sprite (-1 none each).
struct UseTarget {
  int nWall = -1, nSector = -1, nSprite = -1;
  bool Any() const { return nWall >= 0 || nSector >= 0 || nSprite >= 0; }
};

// False when nothing at all may happen (a second life leech in a battle).
bool ChooseTarget(PlayerRecord* p, SpriteRec* s, UseTarget* target) {
  int a = s->angle;
  int hit = TraceRay(s, p->eyeZ, Cos(a) >> 16, Sin(a) >> 16, p->aimSlope, kUseClipMask, kUseRange);
  // The hit must also be less than 64 * 16 = 1024 world units away. A farther one counts as no
  // target, which lets Use fall back to the player's own sector.
  bool near = hit >= kTraceWall && hit <= kTraceMasked &&
              (OctagonalDistance(s->x - gTraceHit.hitx, s->y - gTraceHit.hity) >> 4) < 64;
  if (!near) return true;
  switch (hit) {
    case kTraceCeiling:
    case kTraceFloor: {
      XSector* xs = actXSector(gTraceHit.hitsect);
      if (xs && xs->pushTrigger()) target->nSector = gTraceHit.hitsect;
      break;
    }
    case kTraceWall:
    case kTraceMasked: {
      int w = gTraceHit.hitwall;
      XWall* xw = WallRecord(w);
      if (xw && xw->pushTrigger()) {
        target->nWall = w;
      } else if (w >= 0 && w < kMaxWalls) {
        XSector* xs = actXSector(wall[w].othersector);
        if (xs && xs->wallPushTrigger()) target->nSector = wall[w].othersector;
      }
      break;
    }
    case kTraceSprite: {
      int n = gTraceHit.hitsprite;
      if (n < 0 || n >= kMaxSprites) break;
      SpriteRec* t = &sprite[n];
      XSprite* tx = actXSprite(n);
      if (t->statnum == kStatThing && t->type == kThingLifeLeech && tx) {
        // Returning false ends the whole use action, including the fallback to the own sector and
        // the struggle against a choking hand.
        if (gGameSettings.gameType >= 2 && playerOwnsLeech(p, t)) return false;
        tx->param4(p->playerNumber);
        tx->noTouchTrigger(0);
      }
      if (tx && tx->pushTrigger()) {
        target->nSprite = n;
      } else if (t->statnum == kStatDude && actIsDudeType(t->type)) {
        int32_t m = gDudeInfo[t->type - kDudeBase].mass;
        // The push shrinks with mass, and the test keeps zero out of the division. With mass 100,
        // w is 2147481; facing along x, Cos >> 16 is 16384 and the body gains 536870, about 8.2 in
        // 16.16.
        if (m > 0) {
          int64_t w = 214748160 / m;
          gVelocityX[n] += int32_t(((Cos(a) >> 16) * w) >> 16);
          gVelocityY[n] += int32_t(((Sin(a) >> 16) * w) >> 16);
          gVelocityZ[n] += int32_t((int64_t(p->aimSlope) * w) >> 16);
        }
        if (tx && tx->pushTrigger() && !tx->state() && !tx->noTouchTrigger()) trgPokeSprite(n, tx, kCommandUseSprite);
      }
      break;
    }
    default: break;
  }
  return true;
}

void Use(PlayerRecord* p, SpriteRec* s) {
  UseTarget target;
  if (!ChooseTarget(p, s, &target)) return;
  if (!target.Any()) {
    XSector* own = actXSector(s->sectnum);
    if (own && own->pushTrigger()) target.nSector = s->sectnum;
  }
  if (target.nWall >= 0) {
    XWall* xw = WallRecord(target.nWall);
    if (xw->locked()) Refuse(p, "It's locked", kSoundLocked);
    if (HoldsKey(p, xw->key()))
      trgPokeWall(target.nWall, xw, kCommandUseWall);
    else
      Refuse(p, "That requires a key.", kSoundNeedsKey);
  } else if (target.nSprite >= 0) {
    // Not null here: ChooseTarget sets nSprite only for a sprite whose extra record it has tested.
    // The same holds for the wall above.
    XSprite* tx = actXSprite(target.nSprite);
    if (tx->locked() && IsLocal(p) && tx->lockedMessage()) trgShowLevelMessage(tx->lockedMessage());
    if (HoldsKey(p, tx->key()))
      trgPokeSprite(target.nSprite, tx, kCommandUseSprite);
    else
      Refuse(p, "That requires a key.", kSoundNeedsKey);
  } else if (target.nSector >= 0) {
    XSector* xs = actXSector(target.nSector);
    if (xs->locked()) Refuse(p, "It's locked", kSoundLocked);
    if (HoldsKey(p, xs->key()))
      trgPokeSector(target.nSector, xs, kCommandUseSprite);
    else
      Refuse(p, "That requires a key.", kSoundNeedsKey);
  }

  // Struggling against a choking hand: free when the count runs out.
  if (p->chokeTime > 0) p->chokeTime = std::max(p->chokeTime - (6 - gGameSettings.difficulty) * 4, 0);
  // One use takes 24 off chokeTime at difficulty 0 and 8 at difficulty 4. At 0 the hand becomes a
  // creature of its own, facing back and thrown forward at about 21.3 units on top of the player's
  // velocity. chokeHand is cleared even if no creature could be made, so the player comes free
  // either way.
  if (p->chokeTime <= 0 && p->chokeHand) {
    int nSprite = p->spriteIndex;
    int hand = actCreateDude(nSprite, kDudeHand, s->clipradius * 2, 0);
    if (hand >= 0) {
      int a = s->angle;
      sprite[hand].angle = int16_t((a + 1024) & 2047);
      gVelocityX[hand] = gVelocityX[nSprite] + int32_t((int64_t(Cos(a) >> 16) * 0x155555) >> 14);
      gVelocityY[hand] = gVelocityY[nSprite] + int32_t((int64_t(Sin(a) >> 16) * 0x155555) >> 14);
      gVelocityZ[hand] = gVelocityZ[nSprite];
    }
    p->chokeHand = 0;
  }
}

// Adds to the velocity, with P[0] for forward, P[2] for backward and P[1] for strafing. Products
// stay in 64 bits because Cos and Sin carry 30 fraction bits. At angle 0, forward input changes x
// alone and positive strafe lowers y alone.
void Thrust(SpriteRec* s, int nSprite, const PlayerInput& in, const int32_t* P, int64_t scale) {
  int a = s->angle;
  int64_t ca = Cos(a), sa = Sin(a);
  if (in.forward) {
    int64_t f = int64_t(in.forward) * (in.forward > 0 ? P[0] : P[2]);
    f = (f * scale) >> 16;
    gVelocityX[nSprite] += int32_t((f * ca) >> 30);
    gVelocityY[nSprite] += int32_t((f * sa) >> 30);
  }
  if (in.strafe) {
    int64_t f = int64_t(in.strafe) * P[1];
    f = (f * scale) >> 16;
    gVelocityX[nSprite] += int32_t((f * sa) >> 30);
    gVelocityY[nSprite] -= int32_t((f * ca) >> 30);
  }
}

void Look(PlayerRecord* p) {
  PlayerInput& in = p->input;
  bool up = in.buttons & kButtonLookUp, down = in.buttons & kButtonLookDown;
  // Centring moves the look 4 a tick towards 0 and keeps its action bit until it arrives: without
  // other look input, 10 goes to 6, 2, 0. Looking up or down suspends it without clearing the bit.
  if ((in.actions & kActionCenterView) && !up && !down) {
    if (p->look > 0) p->look = std::max(p->look - 4, 0);
    if (p->look < 0) p->look = std::min(p->look + 4, 0);
    if (p->look == 0) in.actions &= ~kActionCenterView;
  } else {
    if (up) p->look = std::min(p->look + 4, 60);
    if (down) p->look = std::max(p->look - 4, -60);
  }
  p->look = std::clamp(p->look + in.look / 4, -60, 60);
  // The offset of 512, a quarter circle, makes this the sine of 8 * look. Look 60 gives a horizon
  // of 119 and look -60 gives -180, so the view bends further down than up.
  int64_t c = Cos(8 * p->look - 512);
  p->horizon = p->look > 0 ? int32_t((120 * c) >> 30) : p->look < 0 ? int32_t((180 * c) >> 30) : 0;
}

void SlopeTilt(PlayerRecord* p, SpriteRec* s, XSprite* x) {
  int32_t floorHit = gSpriteContact[s->extra].floorHit;
  int nSector = s->sectnum;
  bool onSector = floorHit == 0 || (floorHit & 0xC000) == kHitSector;
  // Off the floor, or resting on something other than a sector, there is no slope to follow and
  // the tilt fades out below.
  if (x->floorGap() < 16 && onSector && (sector[nSector].floorflags & 2)) {
    int32_t z0 = floorzatpoint(nSector, s->x, s->y);
    int a = s->angle;
    int32_t ax = s->x + int32_t((64 * int64_t(Cos(a))) >> 30);
    int32_t ay = s->y + int32_t((64 * int64_t(Sin(a))) >> 30);
    int16_t there = int16_t(nSector);
    findsector(ax, ay, &there);
    // The probe 64 units ahead must lie in the same sector. Across a border the height difference
    // could be a step rather than a slope, so the tilt is left as it was.
    if (there == nSector) {
      int32_t z1 = floorzatpoint(nSector, ax, ay);
      p->tilt += int32_t((int64_t(((z0 - z1) >> 3) - p->tilt) * 0x4000) >> 16);
    }
  } else {
    p->tilt -= int32_t((int64_t(p->tilt) * 0x4000) >> 16);
    // A quarter of a tilt of 1 to 3 rounds down to 0, so without this the fade would stick there.
    if (std::abs(p->tilt) < 4) p->tilt = 0;
  }
}

// Uses pack item k when it has something left.
void UsePackIfAny(PlayerRecord* p, int k) {
  if (k >= 0 && playerPackPercent(p, k) > 0) playerUsePackItem(p, k);
}

void PackAndWeaponKeys(PlayerRecord* p) {
  PlayerInput& in = p->input;
  // Bits are cleared once handled, so one press acts once even if the input record is still in
  // place next tick.
  if (in.actions & kActionInvLeft) {
    playerPrevPackItem(p);
    in.actions &= ~kActionInvLeft;
  }
  if (in.actions & kActionInvRight) {
    playerNextPackItem(p);
    in.actions &= ~kActionInvRight;
  }
  if (in.actions & kActionInvUse) {
    UsePackIfAny(p, p->packCurrent);
    in.actions &= ~kActionInvUse;
  }
  static const struct {
    uint32_t bit;
    int pack;
  } kItemKeys[] = {{kItemBeastVision, kPackBeastVision},
                   {kItemCrystalBall, kPackCrystalBall},
                   {kItemJumpBoots, kPackJumpBoots},
                   {kItemMedKit, kPackDoctorsBag}};
  for (const auto& key : kItemKeys) {
    if (!(in.items & key.bit)) continue;
    UsePackIfAny(p, key.pack);
    in.items &= ~key.bit;
  }
  if (in.actions & kActionHolster) {
    if (p->weapon) {
      weaponLower(p);
      viewPostMessage("Holstering weapon");
    }
    in.actions &= ~kActionHolster;
  }
}

// The pick-up routine of a type, or null.
bool (*PickupRoutine(int type))(PlayerRecord*, SpriteRec*) {
  if (type >= kItemBase && type < kItemMax) return playerPickupItem;
  if (type >= kItemAmmoBase && type < kItemAmmoMax) return playerPickupAmmo;
  if (type >= kItemWeaponBase && type < kItemWeaponMax) return playerPickupWeapon;
  return nullptr;
}

bool InReach(const SpriteRec* s, const SpriteRec* item) {
  int32_t dx = std::abs(s->x - item->x) >> 4, dy = std::abs(s->y - item->y) >> 4;
  if (dx > kPickupReach || dy > kPickupReach) return false;
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  // Zero while the item's z lies within the body's height, otherwise the distance to the nearer
  // end. From 33 * 256 = 8448 z units on, the item is out of reach.
  int32_t dz = item->z < top ? top - item->z : item->z > bottom ? item->z - bottom : 0;
  if ((dz >> 8) > 32) return false;
  uint32_t hi = uint32_t(std::max(dx, dy)), lo = uint32_t(std::min(dx, dy));
  // Cuts the corners off the box tested above: 40 by 20 gives 40 + 7 = 47 and is in reach, 40 by
  // 24 gives 49 and is not.
  if (hi + ((3 * lo) >> 3) > uint32_t(kPickupReach)) return false;
  int32_t itemTop, itemBottom;
  trgSpriteTopBottom(item, &itemTop, &itemBottom);
  for (int32_t z : {item->z, itemTop, itemBottom})
    if (lineofsight(s->x, s->y, s->z, s->sectnum, item->x, item->y, z, item->sectnum)) return true;
  return false;
}

void Pickups(PlayerRecord* p, SpriteRec* s) {
  // The link to the next item is read after the body has run, so the body must not unlink item n
  // there and then. Items with a pending status are passed over.
  for (int n = statusfirstsprite[kStatItem]; n >= 0; n = statusnextsprite[n]) {
    SpriteRec* item = &sprite[n];
    if (item->flags2 & kStatusPending) continue;
    if (!InReach(s, item)) continue;
    auto routine = PickupRoutine(item->type);
    if (!routine) continue;
    char text[64];
    std::snprintf(text, sizeof text, "Picked up %s", playerPickupName(item->type));
    // A refused item stays where it is, with no trigger, message or effect.
    if (!routine(p, item)) continue;
    XSprite* x = actXSprite(n);
    if (x && x->onPickup()) trgPokeSprite(n, x, kCommandPickedUp);
    if (!actArrangeRespawn(n)) actQueueStatus(n, kStatFree);
    p->pickupEffect = 30;
    if (IsLocal(p)) viewPostMessage(text);
  }
}

void Alive(PlayerRecord* p, SpriteRec* s, XSprite* x) {
  int nSprite = p->spriteIndex;
  PlayerInput& in = p->input;
  const int32_t* P = StanceOf(p);
  // On foot, control fades with height: a floor gap of 0 gives the full scale 0x10000, 128 gives
  // half, and from 256 on input no longer pushes the body.
  if (p->stance == kStanceSwim) {
    Thrust(s, nSprite, in, P, 0x10000);
  } else if (x->floorGap() < 256) {
    Thrust(s, nSprite, in, P, 0x10000 - int64_t(x->floorGap()) * 256);
  }

  if (in.turn) s->angle = int16_t((s->angle + (in.turn >> 2)) & 2047);
  if (in.actions & kActionTurnAround) {
    // The half turn is spread out: quickTurn climbs from -1024 to 0 by 128 a tick, eight ticks, or
    // by 64 in water, sixteen. A press during the turn is dropped because the counter is not 0.
    if (p->quickTurn == 0) p->quickTurn = -1024;
    in.actions &= ~kActionTurnAround;
  }
  if (p->quickTurn < 0) {
    int step = p->stance == kStanceSwim ? 64 : 128;
    p->quickTurn = std::min(p->quickTurn + step, 0);
    s->angle = int16_t(s->angle + step);
  }

  bool jump = in.buttons & kButtonJump, crouch = in.buttons & kButtonCrouch;
  // Jumping from the floor needs the button released first, so holding it gives one jump. Swimming
  // ignores this flag and keeps thrusting.
  if (!jump) p->jumpHeld = 0;
  switch (p->stance) {
    case kStanceSwim:
      if (jump) gVelocityZ[nSprite] -= kSwimThrust;
      if (crouch) gVelocityZ[nSprite] += kSwimThrust;
      break;
    case kStanceCrouch:
      // The new stance reaches the eye, weapon and bob heights in this same tick, while the thrust
      // above still used the old one. Jump does nothing while crouched.
      if (!crouch) p->stance = kStanceStand;
      break;
    default:
      if (!p->jumpHeld && jump && x->floorGap() == 0) {
        sfxStartOnSprite(s, kSoundJump, -1, 0);
        gVelocityZ[nSprite] = playerPackIsOn(p, kPackJumpBoots) ? kBootJumpSpeed : kJumpSpeed;
        p->jumpHeld = 1;
      }
      if (crouch) p->stance = kStanceCrouch;
      break;
  }

  if (in.actions & kActionOpen) {
    // Runs ahead of Look, so it aims with the slope set in the previous tick.
    Use(p, s);
    in.actions &= ~kActionOpen;
  }
  Look(p);
  SlopeTilt(p, s, x);
  p->aimSlope = -p->horizon * 128;
  PackAndWeaponKeys(p);
  Pickups(p, s);
}

void Dead(PlayerRecord* p, SpriteRec* s) {
  PlayerInput& in = p->input;
  if (p->killer >= 0 && p->killer < kMaxSprites) {
    const SpriteRec& k = sprite[p->killer];
    s->angle = int16_t(vectorangle(k.x - s->x, k.y - s->y) & 2047);
  }
  p->deathTime += 4;
  bool soul = playerInSeq(p->playerNumber, kPlayerSeqSoul);
  // The view swings along a cosine: the horizon is 0 at deathTime 0, 60 at 64 and 120 from 128 on,
  // which is 32 ticks.
  if (!soul) p->horizon = int32_t(((0x8000 - (Cos(std::min(8 * p->deathTime, 1024)) >> 15)) * 120) >> 16);
  if (p->weapon) in.weapon = int8_t(p->weapon);
  if (!(in.actions & kActionOpen)) return;
  // The press is used up even when it comes too early, before deathTime passes 360 in the soul
  // sequence or while the body's sequence still plays. The player has to press again.
  in.actions &= ~kActionOpen;
  int seqStartID = gDudeInfo[kDudePlayer1 + p->playerNumber - kDudeBase].seqStartID;
  if (soul) {
    if (p->deathTime > 360) seqStart(seqStartID + kPlayerSeqRise, kSeqSprite, s->extra, gPlayerRiseClient);
    return;
  }
  if (seqFrameOf(kSeqSprite, s->extra) >= 0) return;
  s->type = kThingCorpse;
  actQueueStatus(p->spriteIndex, kStatThing);
  seqStart(seqStartID + kPlayerSeqCorpse, kSeqSprite, s->extra, -1);
  playerResetInventory(p);
  // A lone player restarts through an action bit, after a demo being recorded is closed. Otherwise
  // the player is spawned at a start and leaves this corpse behind.
  if (gGameSettings.gameType == 0 && gNetPlayers == 1) {
    if (gDemo.recording) gDemo.Finish();
    in.actions |= kActionRestart;
  } else {
    playerSpawnAtStart(p->playerNumber);
  }
}

// Works as a spring: the velocity closes 7/16 of its gap to the body's, then the height error d
// pulls on it. From rest, an eye 1000 too high drops 625 in one tick, while one 1000 too low rises
// only 94, so steps up are eased more than steps down.
void EyeAndWeapon(PlayerRecord* p, const SpriteRec* s, int32_t vz) {
  const int32_t* P = StanceOf(p);
  p->eyeZVel += int32_t((int64_t(vz - p->eyeZVel) * 0x7000) >> 16);
  int64_t d = int64_t(s->z) - P[9] - p->eyeZ;
  p->eyeZVel += int32_t(((d * 256) * (d > 0 ? 0xA000 : 0x1800)) >> 16);
  p->eyeZ += p->eyeZVel >> 8;

  // The same spring with weaker pulls, 500 down and 47 up for those errors, so the weapon trails
  // the eye.
  p->weaponZVel += int32_t((int64_t(vz - p->weaponZVel) * 0x5000) >> 16);
  d = int64_t(s->z) - P[10] - p->weaponZ;
  p->weaponZVel += int32_t(((d * 256) * (d > 0 ? 0x8000 : 0xC00)) >> 16);
  p->weaponZ += p->weaponZVel >> 8;
}

// Returns the body's speed (16.16).
int32_t Bob(PlayerRecord* p, int nSprite, const XSprite* x) {
  const int32_t* P = StanceOf(p);
  p->bobAmplitude = std::max(p->bobAmplitude - 4, 0);
  int32_t v = OctagonalDistance(gVelocityX[nSprite], gVelocityY[nSprite]);
  int32_t vi = v >> 16;
  if (p->stance == kStanceSwim) {
    p->bobPhase = (p->bobPhase + 17) & 2047;
    p->swayPhase = (p->swayPhase + 17) & 2047;
    // The height swings with a fixed amplitude of 10 here. Nothing raises bobAmplitude in water,
    // so the width and sway below die out.
    p->bobHeight = int32_t((10 * int64_t(P[5]) * Cos(2 * p->bobPhase - 512)) >> 30);
  } else {
    if (x->floorGap() < 256) {
      int32_t step = P[3 + (p->running ? 1 : 0)] * 4;
      p->bobPhase = (p->bobPhase + step) & 2047;
      p->swayPhase = (p->swayPhase + step / 2) & 2047;
      int32_t cap = p->running ? 60 : 30;
      // Speed fills the amplitude up to the cap, but an amplitude above it is not cut: slowing
      // from a run, 60 falls by 4 a tick to 28 before walking can raise it again, to 30 at most.
      if (p->bobAmplitude < cap) p->bobAmplitude = std::min(p->bobAmplitude + vi, cap);
    }
    p->bobHeight = int32_t((int64_t(P[5]) * p->bobAmplitude * Cos(2 * p->bobPhase - 512)) >> 30);
  }
  // Heights run at twice the phase of widths, giving two dips for one full swing from side to
  // side.
  p->bobWidth = int32_t((int64_t(P[6]) * p->bobAmplitude * Cos(p->bobPhase - 768)) >> 30);
  p->swayHeight = int32_t((int64_t(P[7]) * p->bobAmplitude * Cos(2 * p->swayPhase - 512)) >> 30);
  p->swayWidth = int32_t((int64_t(P[8]) * p->bobAmplitude * Cos(p->swayPhase - 853)) >> 30);
  return v;
}

void Effects(PlayerRecord* p, const XSprite* x) {
  p->shake = 0;
  for (int32_t* e : {&p->quakeEffect, &p->tiltEffect, &p->visibility, &p->painEffect, &p->blindEffect,
                     &p->pickupEffect})
    *e = std::max(*e - 4, 0);
  // A dead player loses the hand, so a later use cannot set one loose.
  if (x->health() == 0) p->chokeHand = 0;
}

void Breathing(PlayerRecord* p, const SpriteRec* s) {
  p->headUnderwater = p->stance == kStanceSwim;
  if (p->stance == kStanceSwim) {
    // With z downward, an eyeZ smaller than the ceiling's z means the eye is above this sector.
    // With a marker of an accepted type, the head then counts as dry although the stance is still
    // swimming.
    int marker = gCeilingPortal[s->sectnum];
    if (marker >= 0 && (sprite[marker].type == 14 || sprite[marker].type == 10) &&
        ceilzatpoint(s->sectnum, s->x, s->y) > p->eyeZ)
      p->headUnderwater = 0;
  }
  if (!p->headUnderwater) {
    p->airTime = 1200;
    p->drownEffect = 0;
    if (playerPackIsOn(p, kPackDivingSuit)) playerPowerupOff(p, packToPowerup(kPackDivingSuit));
  }
}

void Animate(const PlayerRecord* p, const SpriteRec* s, int32_t v) {
  int S = gDudeInfo[kDudePlayer1 - kDudeBase].seqStartID;
  // Swimming wins over crouching, and crouching over running. The run sequence needs a speed of at
  // least 0x10000, one unit in 16.16.
  int seq = S;
  if (p->stance == kStanceSwim)
    seq = S + kPlayerSeqSwim;
  else if (p->stance == kStanceCrouch)
    seq = S + kPlayerSeqCrouch;
  else if (v >= 0x10000)
    seq = S + kPlayerSeqRun;
  seqStart(seq, kSeqSprite, s->extra, -1);
}

// Pushes the body out of walls it stands in; stuck or pushed out of every
// sector, it dies.
void PushOut(int nSprite, SpriteRec* s) {
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  int16_t nSector = s->sectnum;
  int32_t z = s->z;
  if (pushoutofwalls(&s->x, &s->y, &z, &nSector, s->clipradius * 4, (s->z - top) / 4, (bottom - s->z) / 4,
                     0x10001) == -1)
    actApplyDamage(nSprite, nSprite, kDamageFall, 8000);
  if (nSector == s->sectnum) return;
  if (nSector == -1) {
    // Keeps the old sector when none was found, so the assertion holds and the body stays linked
    // where it was.
    nSector = s->sectnum;
    actApplyDamage(nSprite, nSprite, kDamageFall, 8000);
  }
  dassert(nSector >= 0 && nSector < kMaxSectors);
  if (nSector != s->sectnum) dbMoveSpriteSector(nSprite, nSector);
}

}  // namespace

void playerUpdate(PlayerRecord* pPlayer) {
  SpriteRec* s = playerSprite(pPlayer);
  XSprite* x = playerXSprite(pPlayer);
  if (!s || !x) return;
  PlayerInput& in = pPlayer->input;
  playerPowerupCountdown(pPlayer);
  if (!gUnclippedMovement) PushOut(pPlayer->spriteIndex, s);
  pPlayer->running = (in.flags & kInputRunning) ? 1 : 0;
  // Without input idleTime grows by 4 a tick, but a negative value stays put until input sets it
  // to 0.
  if ((in.buttons & 0xFF) || in.forward || in.strafe || in.turn)
    pPlayer->idleTime = 0;
  else if (pPlayer->idleTime >= 0)
    pPlayer->idleTime += 4;
  // Comes before this tick's turn and look, so the angle and slope in force are those of the
  // previous tick.
  weaponProcess(pPlayer);

  if (x->health() == 0)
    Dead(pPlayer, s);
  else
    Alive(pPlayer, s, x);

  // A respawn gives the player a new body.
  s = playerSprite(pPlayer);
  x = playerXSprite(pPlayer);
  if (!s || !x) return;
  int nSprite = pPlayer->spriteIndex;
  EyeAndWeapon(pPlayer, s, gVelocityZ[nSprite]);
  int32_t v = Bob(pPlayer, nSprite, x);
  Effects(pPlayer, x);
  // Stopping here leaves a dead body its death sequence, which Animate would replace.
  if (x->health() == 0) return;
  Breathing(pPlayer, s);
  Animate(pPlayer, s, v);
}

void playerSurfaceSound(PlayerRecord* pPlayer) {
  static const int16_t kSurfaceSound[kSurfMax] = {-1, 600, 601, 602, 603, 604, 605, 605, 605, 600, 605, 605, 605, 604, 603};
  SpriteRec* s = playerSprite(pPlayer);
  // The record index is checked before it selects a contact entry. No floor contact, or surface 0,
  // means no sound.
  if (!s || s->extra <= 0 || s->extra >= kMaxXSprites) return;
  int32_t hit = gSpriteContact[s->extra].floorHit;
  if (!hit) return;
  int surface = tileSurfaceOfHit(hit);
  if (surface > 0 && surface < kSurfMax) sfxStartOnSprite(s, kSurfaceSound[surface], -1, 0);
}
