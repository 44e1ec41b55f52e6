// Interpolation of what moved in a tick, and the local player's prediction.
//
// The prediction carries its own copy of the movement rules of the player
// update and of the dude move: those work on the world's arrays, and the
// prediction must run on a private state any number of times without
// touching the world, the random generator or the sound.  What acts on other
// objects (triggers, pick-ups, damage, portal passages, sounds) is left out;
// a tick whose result differs from the prediction restarts it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/actor.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/gameutil.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/resource.h"
#include "src/lib/trig.h"
#include "src/network.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/view.h"

// Two jobs share this code. For drawing, values about to move are listed with their start, the
// apply pass overwrites each with a blend of start and current, and the restore pass writes the
// current value back, so the two must run as a pair around a frame. For prediction, each input
// advances gPredict through Step, which applies the player rules, then conveyor, current and dude
// move, and the result goes into the history slot of that input. The correction compares the slot
// of the last finished tick with the world and, on a difference, copies the world's state and
// replays the inputs still waiting.
static constexpr char kSourceName[] = "src\\view";

InterpItem gInterpItems[kMaxInterpolations];
int32_t gInterpCount = 0;
ViewState gPrevViewState[8];
ViewState gPredict;
ViewState gPredictPrev;
ViewState gPredictHistory[256];
int32_t gPredictRestarts = 0;

namespace {

// One bit per wall and sector, so that each is listed once a tick. A value listed twice would be
// saved the second time already blended, and the restore pass would then leave that blend in the
// world.
uint8_t gWallTracked[kMaxWalls >> 3];
uint8_t gSectorTracked[kMaxSectors >> 3];
bool gTooManyLogged = false;

// Reports whether the bit was already set and sets it if not: n = 13 is byte 1, mask 0x20. Callers
// check the range of n first.
bool TestAndSet(uint8_t* bits, int32_t n) {
  uint8_t mask = uint8_t(1 << (n & 7));
  if (bits[n >> 3] & mask) return true;
  bits[n >> 3] |= mask;
  return false;
}

// ---- The movement rules on a ViewState ----------------------------------------

constexpr int32_t kSwimThrust = 0x5B05;
// z grows downwards, so upward speeds are negative. Speeds in z carry 8 fraction bits: -0xBAAAA
// moves the body up by about 2987 in its first tick.
constexpr int32_t kJumpSpeed = -0xBAAAA, kBootJumpSpeed = -0x175555;

// The local body placed at the predicted state, for the world's queries.
SpriteRec Body(const SpriteRec& s, const ViewState& v) {
  // Works on a copy, so the real sprite keeps its place. Fields that ViewState lacks, such as
  // clipradius, come from the real sprite.
  SpriteRec b = s;
  b.x = v.x;
  b.y = v.y;
  b.z = v.z;
  b.sectnum = v.sector;
  b.angle = int16_t(v.angle);
  b.flags2 = v.flags2;
  b.flags = 0;
  b.picnum = v.picnum;
  b.scalex = v.scalex;
  b.scaley = v.scaley;
  return b;
}

// The extents follow the predicted z, picture and scale, so they must be asked for again after any
// of these changes.
void TopBottom(const SpriteRec& s, const ViewState& v, int32_t* top, int32_t* bottom) {
  SpriteRec b = Body(s, v);
  trgSpriteTopBottom(&b, top, bottom);
}

// P[0] drives forward, P[2] backward and P[1] sideways. Cos and Sin carry 30 fraction bits and
// scale carries 16, so the products need 64 bits.
void Thrust(ViewState& v, const PlayerInput& in, const int32_t* P, int64_t scale) {
  int64_t ca = Cos(v.angle), sa = Sin(v.angle);
  if (in.forward) {
    int64_t f = int64_t(in.forward) * (in.forward > 0 ? P[0] : P[2]);
    f = (f * scale) >> 16;
    v.vx += int32_t((f * ca) >> 30);
    v.vy += int32_t((f * sa) >> 30);
  }
  if (in.strafe) {
    int64_t f = int64_t(in.strafe) * P[1];
    f = (f * scale) >> 16;
    v.vx += int32_t((f * sa) >> 30);
    v.vy -= int32_t((f * ca) >> 30);
  }
}

// A look key held during centring only suspends it: centring stays set and resumes once the key is
// released.
void Look(ViewState& v, const PlayerInput& in) {
  bool up = in.buttons & kButtonLookUp, down = in.buttons & kButtonLookDown;
  if (in.actions & kActionCenterView) v.centring = 1;
  if (v.centring && !up && !down) {
    // The bound at 0 stops the return from overshooting: a look of 3 becomes 0, not -1, and
    // centring then ends.
    if (v.look > 0) v.look = std::max(v.look - 4, 0);
    if (v.look < 0) v.look = std::min(v.look + 4, 0);
    if (v.look == 0) v.centring = 0;
  } else {
    if (up) v.look = std::min(v.look + 4, 60);
    if (down) v.look = std::max(v.look - 4, -60);
  }
  v.look = std::clamp(v.look + in.look / 4, -60, 60);
  // A circle has 2048 units, and the quarter turn of 512 makes this cosine a sine of look. A look
  // of 60 gives Cos(-32), about 0.995, and a horizon of 119.
  int64_t c = Cos(8 * v.look - 512);
  v.horizon = v.look > 0 ? int32_t((120 * c) >> 30) : v.look < 0 ? int32_t((180 * c) >> 30) : 0;
}

// Compares the floor under the body with the floor 64 units ahead and moves the tilt a quarter of
// the way to an eighth of the difference. If the point ahead lies in another sector, the tilt is
// left as it is.
void SlopeTilt(ViewState& v) {
  int nSector = v.sector;
  bool onSector = v.floorHit == 0 || (v.floorHit & 0xC000) == kHitSector;
  if (v.floorGap < 16 && onSector && nSector >= 0 && nSector < numsectors && (sector[nSector].floorflags & 2)) {
    int32_t z0 = floorzatpoint(nSector, v.x, v.y);
    int32_t ax = v.x + int32_t((64 * int64_t(Cos(v.angle))) >> 30);
    int32_t ay = v.y + int32_t((64 * int64_t(Sin(v.angle))) >> 30);
    int16_t there = int16_t(nSector);
    findsector(ax, ay, &there);
    if (there == nSector) {
      int32_t z1 = floorzatpoint(nSector, ax, ay);
      v.tilt += int32_t((int64_t(((z0 - z1) >> 3) - v.tilt) * 0x4000) >> 16);
    }
  } else {
    v.tilt -= int32_t((int64_t(v.tilt) * 0x4000) >> 16);
    // Without this the decay would stall just above level: for a tilt of 3, 3 * 0x4000 >> 16 is 0.
    if (std::abs(v.tilt) < 4) v.tilt = 0;
  }
}

// Each speed first follows the body's vz, then is pulled towards the stance's height above the
// body. A positive d means the eye or weapon is too high, and that pull is far stronger, so both
// sink quickly and rise slowly. The factor 256 matches the 8 fraction bits of the speeds.
void EyeAndWeapon(ViewState& v, const int32_t* P) {
  v.eyeZVel += int32_t((int64_t(v.vz - v.eyeZVel) * 0x7000) >> 16);
  int64_t d = int64_t(v.z) - P[9] - v.eyeZ;
  v.eyeZVel += int32_t(((d * 256) * (d > 0 ? 0xA000 : 0x1800)) >> 16);
  v.eyeZ += v.eyeZVel >> 8;
  v.weaponZVel += int32_t((int64_t(v.vz - v.weaponZVel) * 0x5000) >> 16);
  d = int64_t(v.z) - P[10] - v.weaponZ;
  v.weaponZVel += int32_t(((d * 256) * (d > 0 ? 0x8000 : 0xC00)) >> 16);
  v.weaponZ += v.weaponZVel >> 8;
  // viewSavePrevious and viewResetPrediction use the same formula; change all three together or
  // the weapon will jump between predicted and copied states.
  v.weaponOffset = v.weaponZ - v.eyeZ - 3072;
}

// The amplitude loses 4 a tick and gains with speed only near the ground, so a full running bob of
// 60 fades in 15 ticks after a stop. Heights use twice the phase and widths the phase itself,
// giving two dips for each swing from side to side.
void Bob(ViewState& v, const int32_t* P) {
  v.bobAmplitude = std::max(v.bobAmplitude - 4, 0);
  int32_t vi = OctagonalDistance(v.vx, v.vy) >> 16;
  if (v.stance == kStanceSwim) {
    v.bobPhase = (v.bobPhase + 17) & 2047;
    v.swayPhase = (v.swayPhase + 17) & 2047;
    // The fixed amplitude of 10 keeps a swimmer bobbing even when still, while the width and the
    // sway fade with bobAmplitude.
    v.bobHeight = int32_t((10 * int64_t(P[5]) * Cos(2 * v.bobPhase - 512)) >> 30);
  } else {
    if (v.floorGap < 256) {
      int32_t step = P[3 + (v.running ? 1 : 0)] * 4;
      v.bobPhase = (v.bobPhase + step) & 2047;
      v.swayPhase = (v.swayPhase + step / 2) & 2047;
      int32_t cap = v.running ? 60 : 30;
      // An amplitude above the cap, as after changing from running to walking, is not cut at once;
      // it falls by the 4 a tick above.
      if (v.bobAmplitude < cap) v.bobAmplitude = std::min(v.bobAmplitude + vi, cap);
    }
    v.bobHeight = int32_t((int64_t(P[5]) * v.bobAmplitude * Cos(2 * v.bobPhase - 512)) >> 30);
  }
  v.bobWidth = int32_t((int64_t(P[6]) * v.bobAmplitude * Cos(v.bobPhase - 768)) >> 30);
  v.swayHeight = int32_t((int64_t(P[7]) * v.bobAmplitude * Cos(2 * v.swayPhase - 512)) >> 30);
  v.swayWidth = int32_t((int64_t(P[8]) * v.bobAmplitude * Cos(v.swayPhase - 853)) >> 30);
}

void Breathing(ViewState& v) {
  v.headUnderwater = v.stance == kStanceSwim;
  if (v.stance == kStanceSwim && v.sector >= 0 && v.sector < kMaxSectors) {
    // A swimmer's head counts as out of the water when the sector has one of these ceiling markers
    // and the ceiling lies below the eye, that is, has the larger z.
    int marker = gCeilingPortal[v.sector];
    if (marker >= 0 && marker < kMaxSprites && (sprite[marker].type == 14 || sprite[marker].type == 10) &&
        ceilzatpoint(v.sector, v.x, v.y) > v.eyeZ)
      v.headUnderwater = 0;
  }
}

// The offset is a signed byte in bits 16 to 23, so 0xFF reads as -1. A tile out of range gives 0.
int TileYOffset(int nTile) { return nTile >= 0 && nTile < kMaxTiles ? int8_t(tileanim[nTile] >> 16) : 0; }

// The sequence the player update starts for the stance, with its first
// frame's picture: a taller or shorter picture sets the body falling, so
// the dude move settles it as the tick does.
void Animate(ViewState& v) {
  const int S = gDudeInfo[kDudePlayer1 - kDudeBase].seqStartID;
  int seq = S;
  if (v.stance == kStanceSwim)
    seq = S + kPlayerSeqSwim;
  else if (v.stance == kStanceCrouch)
    seq = S + kPlayerSeqCrouch;
  else if (OctagonalDistance(v.vx, v.vy) >= 0x10000)
    seq = S + kPlayerSeqRun;
  // Work is done only when the sequence changes, so the picture stays at the first frame until
  // then.
  if (seq == v.seq) return;
  DictEntry* h = gSysRes.Lookup(seq, "SEQ");
  const auto* data = h ? static_cast<const uint8_t*>(gSysRes.Load(h)) : nullptr;
  // The data must be long enough and pass seqCheck before its first frame is read. On failure
  // v.seq keeps its old value, so the next step tries again.
  if (!data || gSysRes.Size(h) < uint32_t(kSeqHeaderSize + kSeqFrameSize) ||
      seqCheck(data, gSysRes.Size(h)) != SeqFault::None)
    return;
  v.seq = seq;
  const uint32_t w0 = GetLE32(data + kSeqHeaderSize);
  const int16_t tile = int16_t(w0 & kFrameTileMask);
  const uint8_t xrepeat = uint8_t(w0 >> kFrameXRepeatShift), yrepeat = uint8_t(w0 >> kFrameYRepeatShift);
  const int16_t was = v.picnum >= 0 && v.picnum < kMaxTiles ? v.picnum : 0;
  // This compares the new frame with the old picture and scale, so it must come before they are
  // overwritten below. A zero repeat means that the frame leaves the scale alone.
  if ((v.flags2 & kPhysGravity) && (tileheight[tile] != tileheight[was] ||
                                    TileYOffset(tile) != TileYOffset(was) || (yrepeat && yrepeat != v.scaley)))
    v.flags2 = int16_t(v.flags2 | kPhysFalling);
  v.picnum = tile;
  if (xrepeat) v.scalex = xrepeat;
  if (yrepeat) v.scaley = yrepeat;
}

// The player update's rules for a living body.
void PlayerRules(ViewState& v, const PlayerRecord* p, const PlayerInput& in) {
  // The clamps keep both indexes inside the table. Thrust uses the stance held at the start of the
  // step, before the buttons change it.
  const int32_t* P = gStanceProps[std::clamp<int32_t>(p->lifeMode, 0, kMaxLifeModes - 1)]
                                 [std::clamp<int32_t>(v.stance, 0, kMaxStances - 1)];
  // Off the ground the thrust fades with the gap: a floorGap of 64 leaves 0x10000 - 16384, three
  // quarters, and from 256 up there is none.
  if (v.stance == kStanceSwim)
    Thrust(v, in, P, 0x10000);
  else if (v.floorGap < 256)
    Thrust(v, in, P, 0x10000 - int64_t(v.floorGap) * 256);
  if (in.turn) v.angle = (v.angle + (in.turn >> 2)) & 2047;
  // The count runs from -1024, half a circle, up to 0: 8 ticks at 128, or 16 at 64 when swimming.
  // The test for 0 keeps a held key from starting the turn afresh midway.
  if ((in.actions & kActionTurnAround) && v.quickTurn == 0) v.quickTurn = -1024;
  if (v.quickTurn < 0) {
    int step = v.stance == kStanceSwim ? 64 : 128;
    v.quickTurn = std::min(v.quickTurn + step, 0);
    v.angle = int16_t(v.angle + step);
  }
  bool jump = in.buttons & kButtonJump, crouch = in.buttons & kButtonCrouch;
  // jumpHeld is cleared only by letting go of the button, so one press gives one jump.
  if (!jump) v.jumpHeld = 0;
  switch (v.stance) {
    case kStanceSwim:
      if (jump) v.vz -= kSwimThrust;
      if (crouch) v.vz += kSwimThrust;
      break;
    case kStanceCrouch:
      if (!crouch) v.stance = kStanceStand;
      break;
    default:
      if (!v.jumpHeld && jump && v.floorGap == 0) {
        v.vz = playerPackIsOn(const_cast<PlayerRecord*>(p), kPackJumpBoots) ? kBootJumpSpeed : kJumpSpeed;
        v.jumpHeld = 1;
      }
      if (crouch) v.stance = kStanceCrouch;
      break;
  }
  Look(v, in);
  SlopeTilt(v);
  v.aimSlope = -v.horizon * 128;
  // The stance may have changed above, so the row is looked up again for the eye, weapon and bob.
  P = gStanceProps[std::clamp<int32_t>(p->lifeMode, 0, kMaxLifeModes - 1)]
                  [std::clamp<int32_t>(v.stance, 0, kMaxStances - 1)];
  EyeAndWeapon(v, P);
  Bob(v, P);
  Breathing(v);
  Animate(v);
}

void Conveyor(ViewState& v, const SpriteRec& s) {
  XSector* xs = actXSector(v.sector);
  if (!xs || xs->scrollSpeed() == 0) return;
  int32_t top, bottom;
  TopBottom(s, v, &top, &bottom);
  // A body whose feet are above the floor is not carried.
  if (bottom < floorzatpoint(v.sector, v.x, v.y)) return;
  int64_t speed = 0;
  if (xs->scrollAlways() || xs->state() || xs->motion()) {
    speed = int64_t(xs->scrollSpeed()) << 9;
    // A sector in motion carries at a share of its speed: a scrollSpeed of 10 gives 5120, and a
    // motion of 32768 halves that to 2560. With motion 0 and the state on, the full speed holds.
    if (!xs->scrollAlways() && xs->motion() != 0) speed = speed * xs->motion() / 65536;
  }
  int angle = xs->scrollAngle();
  if (sector[v.sector].floorflags & 0x40) angle += WallHeading(sector[v.sector].firstwall) + 512;
  v.vx += int32_t((speed * Cos(angle)) >> 30);
  v.vy += int32_t((speed * Sin(angle)) >> 30);
}

// Closes factor / 65536 of the gap between the body's velocity and the current: about 8 percent a
// tick for 5376 and 0.2 for 128. The vertical speed is damped even where nothing flows.
void SectorCurrent(ViewState& v, int32_t factor) {
  XSector* xs = actXSector(v.sector);
  if (xs && xs->flowSpeed() != 0 && (xs->flowAlways() || xs->motion() != 0)) {
    int64_t e = int64_t(xs->flowSpeed()) << 12;
    if (!xs->flowAlways()) e = e * xs->motion() / 65536;
    int64_t cx = (e * Cos(xs->flowAngle())) >> 30;
    int64_t cy = (e * Sin(xs->flowAngle())) >> 30;
    v.vy += int32_t(((cy - v.vy) * factor) >> 16);
    v.vx += int32_t(((cx - v.vx) * factor) >> 16);
  }
  v.vz -= int32_t((int64_t(v.vz) * factor) >> 16);
}

void FloorCeiling(const SpriteRec& s, const ViewState& v, int32_t radius, int32_t* ceilz, int32_t* ceilhit,
                  int32_t* floorz, int32_t* floorhit) {
  SpriteRec b = Body(s, v);
  SpriteFloorCeiling(&b, ceilz, ceilhit, floorz, floorhit, radius, 0x13001);
}

// The dude move of the actor update, for a player's body.
void DudeMove(ViewState& v, const SpriteRec& s) {
  const int32_t r4 = s.clipradius * 4;
  int32_t top, bottom;
  TopBottom(s, v, &top, &bottom);
  // Taken before the move, as the limit for how far above the body's origin a floor may lie and
  // still be stepped onto from the wider query.
  const int32_t reachBefore = (bottom - v.z) / 4;
  int nSector = v.sector;
  if (v.vx || v.vy) {
    if (gUnclippedMovement) {
      v.x += v.vx >> 12;
      v.y += v.vy >> 12;
      LocateSectorXY(v.x, v.y, &nSector);
    } else {
      int32_t mx = v.x, my = v.y, mz = v.z;
      v.moveHit =
          MoveWithClip(&mx, &my, &mz, &nSector, v.vx >> 12, v.vy >> 12, r4, (v.z - top) / 4, (bottom - v.z) / 4, 0x13001);
      v.x = mx;
      v.y = my;
      // A failed lookup falls back to the old sector, so that the index used next is valid.
      if (nSector < 0) nSector = v.sector;
      int type = sector[nSector].type;
      if (type >= 612 && type <= 617) {
        int16_t pushed = int16_t(nSector);
        int32_t pz = v.z;
        pushoutofwalls(&v.x, &v.y, &pz, &pushed, r4, (v.z - top) / 4, (bottom - v.z) / 4, 0x10001);
        if (pushed != -1) nSector = pushed;
      }
    }
    if ((v.moveHit & kHitTypeMask) == kHitWall) actBounceOffWall(&v.vx, &v.vy, v.moveHit & kHitIndexMask, 0);
  } else {
    LocateSectorXYZ(v.x, v.y, v.z, &nSector);
  }
  // Outside every sector the copy stays where the tick last put it.
  if (nSector < 0 || nSector >= numsectors) nSector = v.sector;
  if (nSector < 0 || nSector >= kMaxSectors) return;
  v.sector = int16_t(nSector);

  XSector* xs = actXSector(nSector);
  bool underwater = xs && xs->underwater();
  bool linked = actSectorWaterLinked(nSector);
  v.z += v.vz >> 8;
  int32_t ceilz, ceilhit, floorz, floorhit;
  // The radius is 16 wider than the body's here, so a floor just beyond its edge is found as well.
  FloorCeiling(s, v, r4 + 16, &ceilz, &ceilhit, &floorz, &floorhit);
  TopBottom(s, v, &top, &bottom);
  if (v.flags2 & kPhysGravity) {
    int32_t g = actGravityAt(v.sector, v.x, v.y, underwater, linked, top, bottom, floorz);
    if (g) {
      // Gravity moves the body in the same tick in which it changes the speed: a g of 256 adds 2
      // to z and 256 to vz.
      v.z += (4 * g / 2) >> 8;
      v.vz += g;
    }
  }
  TopBottom(s, v, &top, &bottom);
  if (bottom >= floorz) {
    int32_t c2, ch2, f2, fh2;
    FloorCeiling(s, v, r4, &c2, &ch2, &f2, &fh2);
    // The wider floor is kept only if the feet are not below the narrow one and it rises less than
    // reachBefore above the body's origin. Otherwise the floor found at the body's own radius
    // decides.
    bool keepWide = bottom <= f2 && v.z - floorz < reachBefore;
    if (!keepWide) {
      floorz = f2;
      floorhit = fh2;
    }
  }
  if (bottom < floorz) {
    v.floorHit = 0;
    if (v.flags2 & kPhysGravity) v.flags2 |= kPhysFalling;
  } else {
    v.floorHit = floorhit;
    v.z += floorz - bottom;
    int32_t floorVel = gSectorFloorVel[nSector];
    // The speed is taken relative to the floor, so landing on a moving floor depends on how fast
    // the two close. A rebound above 0xFFFF keeps the body falling; a smaller one gives it the
    // floor's own speed, so it rides along.
    int32_t dv = v.vz - floorVel;
    if (dv > 0) {
      actBounceOffFloor(&v.vx, &v.vy, &dv, nSector, 0);
      v.vz = dv;
      if (std::abs(dv) > 0xFFFF) {
        v.flags2 |= kPhysFalling;
      } else {
        v.vz = floorVel;
        v.flags2 &= ~kPhysFalling;
      }
    } else if (v.vz == 0) {
      v.flags2 &= ~kPhysFalling;
    }
  }
  if (ceilz < top) {
    v.ceilingHit = 0;
  } else {
    v.ceilingHit = ceilhit;
    v.z += std::max(0, ceilz - top);
    // A rising body that hits the ceiling comes back at an eighth of its speed: -0x8000 becomes
    // 0x1000.
    if (v.vz <= 0 && (v.flags2 & kPhysFalling)) v.vz = int32_t((-int64_t(v.vz) * 8192) >> 16);
  }
  TopBottom(s, v, &top, &bottom);
  // In units of 256 z, the scale that thrust, jumping and friction expect: feet 2560 above the
  // floor give 10.
  v.floorGap = (std::max(0, floorz - bottom) >> 8) & 0xFFFF;

  if (v.vx || v.vy) {
    if ((v.floorHit & kHitTypeMask) == kHitSprite) {
      int k = v.floorHit & kHitIndexMask;
      if (k < kMaxSprites && (sprite[k].flags & 0x30) == 0) {
        // Standing on a sprite pushes the body away from its centre by their offset, so it slides
        // off. The return skips friction, which would work against this.
        v.vx += v.x - sprite[k].x;
        v.vy += v.y - sprite[k].y;
        return;
      }
    }
    XSector* here = actXSector(v.sector);
    if (here && here->underwater()) return;
    int32_t gap = v.floorGap;
    if (gap >= 256) return;
    // Friction takes about 16 percent of the speed a tick on the ground and fades with the gap: at
    // 128 it is half, 5376. Adding 32768 rounds to the nearest value.
    int64_t G = 0x2A00;
    if (gap) G -= G * gap / 256;
    v.vx -= int32_t((v.vx * G + 32768) >> 16);
    v.vy -= int32_t((v.vy * G + 32768) >> 16);
    // Below 4096 the shift by 12 in the move gives less than one unit a tick. Clearing the rest
    // lets AtRest become true.
    if (OctagonalDistance(v.vx, v.vy) < 4096) v.vx = v.vy = 0;
  }
}

// A moving floor or ceiling counts as unrest, because the dude move must still carry or push a
// body that has no speed of its own.
bool AtRest(const ViewState& v) {
  return !(v.flags2 & kPhysFalling) && !v.vx && !v.vy && !v.vz && !gSectorFloorVel[v.sector] &&
         !gSectorCeilVel[v.sector];
}

void Step(const PlayerInput& in) {
  if (gLocalPlayer < 0 || gLocalPlayer >= kMaxPlayers) return;
  PlayerRecord* p = &gPlayerTable[gLocalPlayer];
  SpriteRec* s = playerSprite(p);
  XSprite* x = playerXSprite(p);
  if (!s || !x || gPredict.sector < 0 || gPredict.sector >= numsectors) return;
  ViewState& v = gPredict;
  // The body never blocks its own predicted moves.
  const uint16_t flags = s->flags;
  // Put back at the end of Step, so a return added in between would leave the world's sprite
  // changed.
  s->flags = 0;
  if (!gUnclippedMovement) {
    int32_t top, bottom;
    TopBottom(*s, v, &top, &bottom);
    int16_t nSector = v.sector;
    int32_t z = v.z;
    pushoutofwalls(&v.x, &v.y, &z, &nSector, s->clipradius * 4, (v.z - top) / 4, (bottom - v.z) / 4, 0x10001);
    if (nSector != -1) v.sector = nSector;
  }
  v.running = (in.flags & kInputRunning) ? 1 : 0;
  v.jumpButton = (in.buttons & kButtonJump) ? 1 : 0;
  // At zero health the input no longer counts, but the body below still slides and falls.
  if (x->health() != 0) PlayerRules(v, p, in);
  if (s->statnum == kStatDude) {
    Conveyor(v, *s);
    XSector* xs = actXSector(v.sector);
    SectorCurrent(v, xs && xs->underwater() ? 5376 : 128);
    if (!AtRest(v)) DudeMove(v, *s);
  }
  s->flags = flags;
}

}  // namespace

// ---- Interpolation -------------------------------------------------------------

int32_t interpValue(int32_t start, int32_t current, int32_t fraction) {
  // The difference is widened first, since two distant values can overflow 32 bits. From 1000 to
  // 1100 at 32768 gives 1050.
  return int32_t(start + ((int64_t(current) - start) * fraction >> 16));
}

int32_t interpAngle(int32_t start, int32_t current, int32_t fraction) {
  // Wraps the difference into -1024..1023: from 2040 to 8 it is 16, not -2032. Halfway gives 2048,
  // so the result may lie outside 0..2047.
  int32_t d = ((current - start + 1024) & 2047) - 1024;
  return int32_t(start + ((int64_t(d) * fraction) >> 16));
}

void viewClearInterpolations() {
  gInterpCount = 0;
  std::memset(gSpritePrevLocSet, 0, sizeof gSpritePrevLocSet);
  std::memset(gWallTracked, 0, sizeof gWallTracked);
  std::memset(gSectorTracked, 0, sizeof gSectorTracked);
}

// Call this before the value changes, because the start is read here. The address is used at every
// frame until the next clear and must stay valid until then.
void interpTrackValue(void* address, int32_t kind) {
  if (!address) return;
  if (gInterpCount >= kMaxInterpolations) {
    // Drawing aid only: the rest stays where the tick puts it.
    if (!gTooManyLogged) std::fprintf(stderr, "Too many interpolations: later values are not interpolated\n");
    gTooManyLogged = true;
    return;
  }
  InterpItem& item = gInterpItems[gInterpCount++];
  item.address = address;
  item.kind = kind;
  int32_t v;
  if (kind == kInterpInt16) {
    int16_t h;
    std::memcpy(&h, address, sizeof h);
    v = h;
  } else {
    std::memcpy(&v, address, sizeof v);
  }
  item.start = item.saved = v;
}

void interpWall(int32_t nWall, WallRec* pWall) {
  // The range and null tests come first, so a refused call leaves no bit set.
  if (nWall < 0 || nWall >= kMaxWalls || !pWall || TestAndSet(gWallTracked, nWall)) return;
  interpTrackValue(&pWall->x, kInterpInt32);
  interpTrackValue(&pWall->y, kInterpInt32);
}

void interpSector(int32_t nSector, SectorRec* pSector) {
  if (nSector < 0 || nSector >= kMaxSectors || !pSector || TestAndSet(gSectorTracked, nSector)) return;
  interpTrackValue(&pSector->floorheight, kInterpInt32);
  interpTrackValue(&pSector->ceilheight, kInterpInt32);
  // The kind must match the field's width, because that many bytes are written back: the slope has
  // 16 bits, the heights 32.
  interpTrackValue(&pSector->floorslope, kInterpInt16);
}

void interpBackupSpriteLoc(int32_t nSprite, const SpriteRec* s) {
  if (nSprite < 0 || nSprite >= kMaxSprites || !s) return;
  // Only the first call in a tick is stored; a later one would replace the starting place with one
  // already moved.
  if (TestAndSet(gSpritePrevLocSet, nSprite)) return;
  gSpritePrevLoc[nSprite] = {s->x, s->y, s->z, s->angle};
}

void viewApplyInterpolations() {
  for (int32_t i = 0; i < gInterpCount; i++) {
    InterpItem& item = gInterpItems[i];
    if (item.kind == kInterpInt16) {
      int16_t h;
      std::memcpy(&h, item.address, sizeof h);
      // Keeps the tick's true value for the restore pass. A second apply without a restore would
      // save the blend in its place.
      item.saved = h;
      h = int16_t(interpValue(item.start, h, gInterpolate));
      std::memcpy(item.address, &h, sizeof h);
    } else {
      int32_t v;
      std::memcpy(&v, item.address, sizeof v);
      item.saved = v;
      v = interpValue(item.start, v, gInterpolate);
      std::memcpy(item.address, &v, sizeof v);
    }
  }
}

void viewRestoreInterpolations() {
  for (int32_t i = 0; i < gInterpCount; i++) {
    const InterpItem& item = gInterpItems[i];
    if (item.kind == kInterpInt16) {
      int16_t h = int16_t(item.saved);
      std::memcpy(item.address, &h, sizeof h);
    } else {
      std::memcpy(item.address, &item.saved, sizeof item.saved);
    }
  }
}

// ---- Prediction ----------------------------------------------------------------

void viewSavePrevious(int32_t n) {
  if (n < 0 || n >= kMaxPlayers) return;
  const PlayerRecord& p = gPlayerTable[n];
  const SpriteRec* s = playerSprite(&p);
  // Only the fields set below are refreshed; the others, z and the sector among them, keep their
  // old contents.
  ViewState& v = gPrevViewState[n];
  if (s) {
    v.angle = s->angle;
    v.x = s->x;
    v.y = s->y;
  }
  v.eyeZ = p.eyeZ;
  v.weaponOffset = p.weaponZ - p.eyeZ - 3072;
  v.horizon = p.horizon;
  v.tilt = p.tilt;
  v.aimSlope = p.aimSlope;
  v.bobHeight = p.bobHeight;
  v.bobWidth = p.bobWidth;
  v.swayHeight = p.swayHeight;
  v.swayWidth = p.swayWidth;
}

void viewResetPrediction() {
  if (gLocalPlayer < 0 || gLocalPlayer >= kMaxPlayers) return;
  const PlayerRecord& p = gPlayerTable[gLocalPlayer];
  const SpriteRec* s = playerSprite(&p);
  const XSprite* x = playerXSprite(&p);
  ViewState& v = gPredict;
  v.bobAmplitude = p.bobAmplitude;
  v.bobPhase = p.bobPhase;
  v.bobHeight = p.bobHeight;
  v.bobWidth = p.bobWidth;
  v.swayAmplitude = p.swayAmplitude;
  v.swayPhase = p.swayPhase;
  v.swayHeight = p.swayHeight;
  v.swayWidth = p.swayWidth;
  v.look = p.look;
  v.horizon = p.horizon;
  v.tilt = p.tilt;
  v.aimSlope = p.aimSlope;
  v.weaponOffset = p.weaponZ - p.eyeZ - 3072;
  v.eyeZ = p.eyeZ;
  v.eyeZVel = p.eyeZVel;
  v.weaponZ = p.weaponZ;
  v.weaponZVel = p.weaponZVel;
  v.stance = p.stance;
  v.quickTurn = p.quickTurn;
  v.centring = (p.input.actions & kActionCenterView) ? 1 : 0;
  v.jumpHeld = p.jumpHeld;
  v.running = p.running;
  v.jumpButton = (p.input.buttons & kButtonJump) ? 1 : 0;
  v.headUnderwater = p.headUnderwater;
  if (s) {
    v.angle = s->angle;
    v.x = s->x;
    v.y = s->y;
    v.z = s->z;
    v.sector = s->sectnum;
    v.flags2 = s->flags2;
    const SeqInstance* seq = s->extra > 0 ? seqInstanceOf(kSeqSprite, s->extra) : nullptr;
    // With nothing playing, -1 matches no sequence, so the next Animate sets up the picture anew.
    v.seq = seq && seq->playing ? seq->nSeq : -1;
    v.picnum = s->picnum;
    v.scalex = s->scalex;
    v.scaley = s->scaley;
    int n = p.spriteIndex;
    v.vx = gVelocityX[n];
    v.vy = gVelocityY[n];
    v.vz = gVelocityZ[n];
  }
  if (x && s) {
    v.floorGap = x->floorGap();
    // The contact table is indexed by the sprite's extra, so it is read only when the XSprite
    // exists.
    const SpriteContact& c = gSpriteContact[s->extra];
    v.moveHit = c.moveHit;
    v.ceilingHit = c.ceilingHit;
    v.floorHit = c.floorHit;
  }
  // With both states equal, nothing appears to move until the next step.
  gPredictPrev = gPredict;
}

// A null input still uses up a slot: the unchanged state is stored and the tail moves on, which
// keeps history and inputs in line.
void viewUpdatePrediction(const PlayerInput* input) {
  gPredictPrev = gPredict;
  if (input) Step(*input);
  gPredictHistory[gPredictTail % kInputFifoSize] = gPredict;
  gPredictTail++;
}

void viewCorrectPrediction() {
  if (gGameSettings.gameType == 0) return;
  if (gLocalPlayer < 0 || gLocalPlayer >= kMaxPlayers) return;
  const PlayerRecord& p = gPlayerTable[gLocalPlayer];
  const SpriteRec* s = playerSprite(&p);
  if (!s) return;
  const ViewState& h = gPredictHistory[(gNetFifoTail - 1) % kInputFifoSize];
  // Speeds are not compared, so a difference in them alone restarts nothing until it shows in
  // position, angle or horizon.
  if (h.angle == s->angle && h.horizon == p.horizon && h.x == s->x && h.y == s->y && h.z == s->z) return;
  gPredictRestarts++;
  viewResetPrediction();
  // If no input waits, frames blend from the start of the finished tick; otherwise each replayed
  // input sets gPredictPrev again.
  gPredictPrev = gPrevViewState[myconnectindex];
  gPredictTail = gNetFifoTail;
  // Replays what the world has not yet used: with the head at 105 and the tail at 102, three
  // inputs.
  while (int32_t(gNetFifoHead[myconnectindex] - gPredictTail) > 0)
    viewUpdatePrediction(&gFifoInput[gPredictTail % kInputFifoSize][myconnectindex]);
}
