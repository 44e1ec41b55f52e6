/*
 * Plays sounds placed in the world through a table of voice records. A start call looks up the
 * sound, takes or reuses a record, locks the sample, computes the ear mix and starts one or two
 * mixer voices. Each tick sfxUpdate3D moves the ears, frees records whose voices have ended, and
 * recomputes the mix of the others. Each lock taken at a start is matched by one unlock, when the
 * record is killed, reused or found finished. Loops that may remove several records run from the
 * end of the table, because a removal moves the last entry into the gap.
 */
#include "src/sfx.h"

#include <algorithm>
#include <cstdlib>

#include "src/engine/geometry.h"
#include "src/engine/world.h"
#include "src/gameutil.h"
#include "src/lib/error.h"
#include "src/lib/resource.h"
#include "src/lib/trig.h"
#include "src/sound.h"

static constexpr char kSourceName[] = "src\\sfx.cpp";

uint8_t Doppler = 1;

namespace {

constexpr int32_t kEarOffset = 43;  // half the distance between the ears
constexpr int32_t kEarAngle = 85;   // each ear turned this far from ahead
constexpr int32_t kDelay11k = 4114;  // bytes per map unit, 16.16, format 1
constexpr int32_t kDelay22k = 8228;  // every other format

Voice3D gVoices[kMaxVoices3D];

struct Ear {
  int32_t x = 0, y = 0;
  int32_t prevX = 0, prevY = 0;
  int32_t vx = 0, vy = 0;
};
Ear gLeftEar, gRightEar;
SpriteRec* gListener = nullptr;

struct Listener {
  int32_t x, y, z, angle;
};

Listener ListenerNow() {
  if (!gListener) return {0, 0, 0, 0};
  return {gListener->x, gListener->y, gListener->z, gListener->angle};
}

// Moves both ears and takes the distance moved since the previous call as their speed, so it has
// to run once a tick for that speed to be per tick. A full circle is 2048 and Cos is scaled by
// 2^30. Facing angle 0, the left ear lands at y - 43 and the right at y + 43.
void PlaceEars() {
  Listener l = ListenerNow();
  int32_t ox = int32_t((int64_t(kEarOffset) * Cos(l.angle + 512)) >> 30);
  int32_t oy = int32_t((int64_t(kEarOffset) * Cos(l.angle)) >> 30);
  auto place = [](Ear& e, int32_t x, int32_t y) {
    e.prevX = e.x;
    e.prevY = e.y;
    e.x = x;
    e.y = y;
    e.vx = e.x - e.prevX;
    e.vy = e.y - e.prevY;
  };
  place(gLeftEar, l.x - ox, l.y - oy);
  place(gRightEar, l.x + ox, l.y + oy);
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Between vol straight ahead and 3/4 vol straight behind.
int32_t EarVolume(int64_t vol, int32_t angle) {
  // With vol 80 the result is 80 ahead, 70 at the side (Cos 0 takes off 8192/65536, an eighth) and
  // 60 behind.
  return Clamp32(vol - ((vol * (8192 - (Cos(angle) >> 17))) >> 16));
}

int32_t EarDelay(const Voice3D& v, const Ear& e) {
  int64_t ax = std::llabs(int64_t(v.x) - e.x), ay = std::llabs(int64_t(v.y) - e.y);
  // Distance without a square root: the longer axis plus 3/8 of the shorter. For 800 and 400 that
  // is 800 + 150 = 950, where the exact value is about 894.
  int64_t distance = ay < ax ? ax + (3 * ay >> 3) : (3 * ax >> 3) + ay;
  int64_t k = v.format == 1 ? kDelay11k : kDelay22k;
  // Adding 0x8000 rounds the 16.16 product to the nearest byte: 950 units at 8228 give 119.
  return Clamp32((distance * k + 0x8000) >> 16);
}

// A speed toward or away from the listener, kept short of the speed of
// sound: a sprite slot that jumps would otherwise divide by zero.
int32_t Speed(int32_t ux, int32_t uy, int32_t dx, int32_t dy) {
  // Projects the movement (dx, dy) on the direction (ux, uy), which is scaled by 2^30; the added
  // 2^29 rounds to nearest.
  int64_t s = (int64_t(ux) * dx + int64_t(uy) * dy + (int64_t(1) << 29)) >> 30;
  // Adding kSoundSpeed to the result gives 1 to 11705, so it can serve as a divisor in
  // sfxCalcEars.
  return int32_t(std::clamp<int64_t>(s, 1 - kSoundSpeed, kSoundSpeed - 1));
}

// The caller checks first that gVoiceCount is below kMaxVoices3D. The record counts as active from
// here on, with both handles cleared of what its last use left.
Voice3D* TakeRecord() {
  Voice3D* v = gVoiceTable[gVoiceCount++];
  v->left = 0;
  v->right = 0;
  return v;
}

// Clears the sample pointer without unlocking it, so the unlock has to come first. Swapping keeps
// each record in the table exactly once: removing entry 2 of 5 puts entry 4 in its place and the
// freed record at 4, ready for TakeRecord.
void RemoveRecord(int i) {
  Voice3D* v = gVoiceTable[i];
  v->sample = nullptr;
  gVoiceTable[i] = gVoiceTable[gVoiceCount - 1];
  gVoiceTable[gVoiceCount - 1] = v;
  gVoiceCount--;
}

void StopVoices(Voice3D* v, bool endLooping) {
  for (std::atomic<int32_t>* h : {&v->left, &v->right}) {
    // Read once, so that the test and both calls use the same handle even if the atomic changes
    // meanwhile.
    int32_t handle = *h;
    if (handle <= 0) continue;
    if (endLooping) FX_EndLooping(handle);
    FX_StopSound(handle);
  }
}

// The voices stop before the unlock because they play straight from the locked sample memory.
void Kill(int i) {
  Voice3D* v = gVoiceTable[i];
  StopVoices(v, true);
  if (v->sample) gSoundRes.Unlock(v->sample);
  RemoveRecord(i);
}

// The voices of a record whose ears are computed: two with Doppler, one
// otherwise; looping from loopStart when it is >= 0.
void StartVoices(Voice3D* v, const uint8_t* d, int32_t n, const EarMix& e, int32_t loopStart) {
  // Both ears share the priority of the louder one; a silent sound still gets 1.
  int32_t priority = std::max({1, e.leftVol, e.rightVol});
  // Leaves at least one byte to play. This needs n >= 1, which both start routines check before
  // they come here.
  int32_t leftSkip = std::clamp(e.leftSkip, 0, n - 1);
  int32_t rightSkip = std::clamp(e.rightSkip, 0, n - 1);
  auto play = [&](int32_t skip, int32_t pitch, int32_t vol, int32_t left, int32_t right, std::atomic<int32_t>& h) {
    unsigned rate = unsigned(std::max(pitch, 0));
    // The skip shortens only the first pass: the loop bounds count from the start of the sample,
    // and the end bound is its last byte.
    if (loopStart >= 0)
      return FX_PlayLoopedRaw(d + skip, uint32_t(n - skip), d + loopStart, d + n - 1, rate, 0, vol, left, right,
                              priority, sndHandleValue(h));
    return FX_PlayRaw(d + skip, uint32_t(n - skip), rate, 0, vol, left, right, priority, sndHandleValue(h));
  };
  // Both ears start in the same mixing interval.
  SoundLock lock;
  if (Doppler) {
    v->left = play(leftSkip, e.leftPitch, e.leftVol, e.leftVol, 0, v->left);
    v->right = play(rightSkip, e.rightPitch, e.rightVol, 0, e.rightVol, v->right);
  } else {
    v->left = play(leftSkip, v->pitch, e.leftVol, e.leftVol, e.rightVol, v->left);
    // A right handle of 0 tells sfxUpdate3D that the left voice serves both ears.
    v->right = 0;
  }
}

struct Sound {
  SFX sfx;
  DictEntry* hRaw;
  int32_t pitch;
};

// Returns false when the descriptor or its RAW resource is missing, and the start routines then
// return without a sound. The descriptor's pitch is a 16.16 factor on the format's rate: a rate of
// 10000 with 0x18000 gives 15000.
bool FindSound(int32_t soundId, Sound* s) {
  if (!sndGetSfx(soundId, &s->sfx)) return false;
  s->hRaw = gSoundRes.Lookup(s->sfx.rawName, "RAW");
  if (!s->hRaw) return false;
  s->pitch = Clamp32((int64_t(sndRateOfFormat(s->sfx.format)) * s->sfx.pitch) >> 16);
  return true;
}

int32_t SampleLength(const Sound& s) { return int32_t(std::min<uint32_t>(s.hRaw->size, INT32_MAX)); }

// Only stores the resource pointer; the caller does the locking.
void Describe(Voice3D* v, int32_t soundId, const Sound& s) {
  v->soundId = soundId;
  v->sample = s.hRaw;
  v->volume = s.sfx.relVol;
  v->pitch = s.pitch;
  v->format = s.sfx.format;
}

// Fills the table before main runs. gVoiceTable and gVoiceCount below have static initialization
// only, so nothing overwrites the result later.
struct TableInit {
  TableInit() { sfxInit(); }
} gTableInit;

}  // namespace

Voice3D* gVoiceTable[kMaxVoices3D];
int32_t gVoiceCount = 0;

// Stops no voices and unlocks no samples; if sounds are active, sfxStopAll has to come first.
void sfxInit() {
  for (int i = 0; i < kMaxVoices3D; i++) gVoiceTable[i] = &gVoices[i];
  gVoiceCount = 0;
}

void sfxSetListener(SpriteRec* listener) {
  gListener = listener;
  PlaceEars();
  // PlaceEars has just measured the jump from the old place as movement; without this reset it
  // would bend the pitch of sounds started before the next update.
  for (Ear* e : {&gLeftEar, &gRightEar}) {
    e->prevX = e->x;
    e->prevY = e->y;
    e->vx = e->vy = 0;
  }
}

SpriteRec* sfxListener() { return gListener; }

void sfxCalcEars(const Voice3D& v, EarMix* mix) {
  Listener l = ListenerNow();
  int32_t dx = v.x - l.x, dy = v.y - l.y, dz = v.z - l.z;
  int32_t angle = vectorangle(dx, dy);
  // The smaller shift for x and y brings them to the scale of z, whose units are 16 times finer.
  // The distance d is thus in steps of 16 map units.
  int64_t sx = dx >> 4, sy = dy >> 4, sz = dz >> 8;
  int64_t squares = std::min<int64_t>(sx * sx + sy * sy + sz * sz, UINT32_MAX);
  int32_t d = isqrt(uint32_t(squares));
  // Volume falls with 3/8 of the distance, and the floor of 64 keeps it level close by and the
  // divisor above zero. With relVol 80, a source 16000 map units away has d = 1000 and dd = 375,
  // giving 17; close up it is 6400 / 64 = 100.
  int32_t dd = std::max((d >> 2) + (d >> 3), 64);
  int64_t vol = int64_t(v.volume) * 80 / dd;
  mix->leftVol = EarVolume(vol, angle - l.angle + kEarAngle);
  mix->rightVol = EarVolume(vol, angle - l.angle - kEarAngle);

  int32_t leftDelay = EarDelay(v, gLeftEar), rightDelay = EarDelay(v, gRightEar);
  int32_t nearest = std::min(leftDelay, rightDelay);
  // Each ear skips by the other's extra delay. With delays of 100 left and 130 right, the left ear
  // starts 30 bytes into the sample and the right at its beginning.
  mix->leftSkip = rightDelay - nearest;
  mix->rightSkip = leftDelay - nearest;

  // The unit vector from listener to source. Movement along it takes the source away, which lowers
  // the pitch, but brings an ear closer, which raises it. A source of pitch 11000 receding at 585
  // is heard by a still ear at 11000 * 5853 / 6438 = 10000.
  int32_t ux = Cos(angle), uy = Cos(angle - 512);
  int64_t s = Speed(ux, uy, v.x - v.prevX, v.y - v.prevY) + kSoundSpeed;
  int64_t ql = Speed(ux, uy, gLeftEar.vx, gLeftEar.vy) + kSoundSpeed;
  int64_t qr = Speed(ux, uy, gRightEar.vx, gRightEar.vy) + kSoundSpeed;
  mix->leftPitch = Clamp32(v.pitch * ql / s);
  mix->rightPitch = Clamp32(v.pitch * qr / s);
}

void sfxStartAtPoint(int32_t x, int32_t y, int32_t z, int32_t soundId, int32_t sector) {
  if (soundId < 0) {
    ThrowError("Invalid sound ID");
    return;
  }
  Sound s;
  if (!FindSound(soundId, &s)) return;
  if (FXDevice == -1 || gVoiceCount >= kMaxVoices3D) return;
  int32_t n = SampleLength(s);
  if (n < 1) return;
  Voice3D* v = TakeRecord();
  v->sprite = v->source = nullptr;
  v->channel = -1;
  // Equal old and new positions mean no source speed, so at the start only the ears' movement can
  // shift the pitch.
  v->x = v->prevX = x;
  v->y = v->prevY = y;
  v->z = v->prevZ = z;
  int nSector = sector;
  LocateSectorXYZ(x, y, z, &nSector);
  v->sector = nSector;
  Describe(v, soundId, s);
  const uint8_t* d = static_cast<const uint8_t*>(gSoundRes.Lock(s.hRaw));
  EarMix e;
  sfxCalcEars(*v, &e);
  // A sound at a point plays once, even if its descriptor has a loop start.
  StartVoices(v, d, n, e, -1);
}

void sfxStartOnSprite(SpriteRec* sprite, int32_t soundId, int32_t channel, int32_t flags) {
  if (!sprite || soundId < 0) return;
  Sound s;
  if (!FindSound(soundId, &s)) return;
  int32_t n = SampleLength(s);
  if (n < 1 || FXDevice == -1) return;
  Voice3D* v = nullptr;
  if (channel >= 0) {
    for (int i = 0; i < gVoiceCount && !v; i++) {
      Voice3D* p = gVoiceTable[i];
      if (p->channel != channel || (!(flags & 1) && p->sprite != sprite)) continue;
      // Leaves before anything is stopped or unlocked, so the running sound goes on untouched.
      if ((flags & 4) || ((flags & 2) && p->soundId == soundId)) return;
      // The record is taken over in place, which works even with a full table. Its old sample is
      // unlocked once the voices have stopped; the new one is locked further down.
      StopVoices(p, false);
      gSoundRes.Unlock(p->sample);
      p->sample = nullptr;
      v = p;
    }
  }
  if (!v) {
    if (gVoiceCount >= kMaxVoices3D) return;
    v = TakeRecord();
  }
  // Unbound sounds get no sprite to follow, but source still lets sfxStopAllSpriteSounds find
  // them.
  v->sprite = channel >= 0 ? sprite : nullptr;
  v->source = sprite;
  v->channel = channel >= 0 ? channel : -1;
  v->x = v->prevX = sprite->x;
  v->y = v->prevY = sprite->y;
  v->z = v->prevZ = sprite->z;
  v->sector = sprite->sectnum;
  Describe(v, soundId, s);
  EarMix e;
  sfxCalcEars(*v, &e);
  const uint8_t* d = static_cast<const uint8_t*>(gSoundRes.Lock(s.hRaw));
  // Only a bound sound may loop, and only from a position inside the sample.
  bool loop = channel >= 0 && s.sfx.loopStart >= 0 && s.sfx.loopStart < n;
  StartVoices(v, d, n, e, loop ? s.sfx.loopStart : -1);
}

void sfxStopSpriteSound(SpriteRec* sprite, int32_t channel, int32_t soundId) {
  if (FXDevice == -1 || !sprite) return;
  for (int i = gVoiceCount - 1; i >= 0; i--) {
    Voice3D* v = gVoiceTable[i];
    if (v->sprite == sprite && (channel == -1 || v->channel == channel) && (soundId == -1 || v->soundId == soundId)) {
      Kill(i);
      return;
    }
  }
}

void sfxStopAllSpriteSounds(SpriteRec* sprite) {
  if (FXDevice == -1 || !sprite) return;
  // Going down, the entry that Kill moves into slot i has already been looked at; going up would
  // skip it.
  for (int i = gVoiceCount - 1; i >= 0; i--) {
    Voice3D* v = gVoiceTable[i];
    if (v->sprite == sprite || v->source == sprite) Kill(i);
  }
}

void sfxStopAll() {
  if (FXDevice == -1) return;
  for (int i = gVoiceCount - 1; i >= 0; i--) Kill(i);
}

void sfxUpdate3D() {
  // The ears move first, so that each mix below uses this tick's ear positions and speeds.
  PlaceEars();
  for (int i = gVoiceCount - 1; i >= 0; i--) {
    Voice3D* v = gVoiceTable[i];
    if (v->left <= 0 && v->right <= 0) {
      gSoundRes.Unlock(v->sample);
      RemoveRecord(i);
      continue;
    }
    // Records without a sprite keep equal old and new positions, hence no source speed.
    if (v->sprite) {
      v->prevX = v->x;
      v->prevY = v->y;
      v->prevZ = v->z;
      v->x = v->sprite->x;
      v->y = v->sprite->y;
      v->z = v->sprite->z;
      v->sector = v->sprite->sectnum;
    }
    EarMix e;
    sfxCalcEars(*v, &e);
    // Held from reading the handles to the last change, so that both ears change together.
    SoundLock lock;
    int32_t left = v->left, right = v->right;
    if (left > 0) {
      // The handles decide here, not Doppler, so a running sound keeps the form it was started in
      // when the option changes.
      if (right <= 0) {
        FX_SetPan(left, e.leftVol, e.leftVol, e.rightVol);
      } else {
        FX_SetPan(left, e.leftVol, e.leftVol, 0);
        FX_SetFrequency(left, unsigned(std::max(e.leftPitch, 0)));
      }
    }
    if (right > 0) {
      FX_SetPan(right, e.rightVol, 0, e.rightVol);
      FX_SetFrequency(right, unsigned(std::max(e.rightPitch, 0)));
    }
  }
}
