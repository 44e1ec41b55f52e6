/*
 * Plays looping background sounds whose loudness depends on how near the listener is to generator
 * sprites. Generators with the same sound share one channel and one voice. ambientInit gives each
 * usable generator a channel, kept in the sprite's owner field, and must run before
 * ambientProcess, which adds up the generators' volumes per channel and then starts or adjusts the
 * voices. ambientStopAll ends the voices and gives back the locked samples.
 */
#include "src/asound.h"

#include <algorithm>

#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/lib/error.h"
#include "src/lib/resource.h"
#include "src/sfx.h"
#include "src/sound.h"

static constexpr char kSourceName[] = "src\\asound.cpp";

AmbientChannel gAmbChannels[kMaxAmbChannels];
int32_t gAmbChannelCount = 0;

namespace {

// The generators' X-sprites: the sprite's record, or null.
XSprite* GeneratorOf(int nSprite) {
  // Record 0 counts as none, like a negative index.
  int nXSprite = sprite[nSprite].extra;
  return nXSprite > 0 && nXSprite < kMaxXSprites ? &xsprite[nXSprite] : nullptr;
}

int64_t Sq(int64_t v) { return v * v; }

}  // namespace

void ambientStopAll() {
  for (int i = 0; i < gAmbChannelCount; i++) {
    AmbientChannel& c = gAmbChannels[i];
    int32_t voice = c.voice;
    if (voice > 0) {
      FX_EndLooping(voice);
      FX_StopSound(voice);
    }
    // Each channel holds one lock on its sample, however many generators share it, so one unlock
    // is enough.
    if (c.sample) gSoundRes.Unlock(c.sample);
    c.sample = nullptr;
    c.data = nullptr;
  }
  gAmbChannelCount = 0;
}

void ambientInit() {
  // Comes before the fields are cleared, since it needs the old voices and samples to release
  // them.
  ambientStopAll();
  for (AmbientChannel& c : gAmbChannels) {
    c.voice = 0;
    c.volume = 0;
    c.soundId = 0;
    c.sample = nullptr;
    c.data = nullptr;
    c.size = 0;
    c.format = 0;
  }
  for (int nSprite = statusfirstsprite[kStatAmbience]; nSprite >= 0; nSprite = statusnextsprite[nSprite]) {
    XSprite* pXSprite = GeneratorOf(nSprite);
    if (!pXSprite) continue;
    // Set first, so a generator skipped further down keeps -1 and ambientProcess passes over it.
    sprite[nSprite].owner = -1;
    if (pXSprite->param1() >= pXSprite->param2()) continue;
    int32_t soundId = pXSprite->param3();
    int nChannel = -1;
    for (int i = 0; i < gAmbChannelCount && nChannel < 0; i++)
      if (gAmbChannels[i].soundId == soundId) nChannel = i;
    // With all channels taken, a new sound gets none and the generator stays silent, while sounds
    // already loaded can still be shared.
    if (nChannel < 0 && gAmbChannelCount < kMaxAmbChannels) {
      SFX sfx;
      if (!sndGetSfx(soundId, &sfx)) {
        ThrowError("Missing sound #%d used in ambient sound generator %d\n", soundId, nSprite);
        return;
      }
      DictEntry* hRaw = gSoundRes.Lookup(sfx.rawName, "RAW");
      if (!hRaw) {
        ThrowError("Missing RAW sound '%s' used in ambient sound generator %d\n", sfx.rawName, nSprite);
        return;
      }
      if (hRaw->size == 0 || hRaw->size > INT32_MAX) continue;
      AmbientChannel& c = gAmbChannels[gAmbChannelCount];
      c.soundId = soundId;
      c.sample = hRaw;
      c.size = int32_t(hRaw->size);
      c.data = static_cast<const uint8_t*>(gSoundRes.Lock(hRaw));
      c.format = sfx.format;
      nChannel = gAmbChannelCount++;
    }
    sprite[nSprite].owner = int16_t(nChannel);
  }
}

void ambientProcess() {
  // Without a listener the distances are measured from the origin.
  SpriteRec listener{};
  if (const SpriteRec* l = sfxListener()) listener = *l;
  for (int nSprite = statusfirstsprite[kStatAmbience]; nSprite >= 0; nSprite = statusnextsprite[nSprite]) {
    const SpriteRec* s = &sprite[nSprite];
    XSprite* pXSprite = GeneratorOf(nSprite);
    if (!pXSprite || s->owner < 0 || s->owner >= gAmbChannelCount || !pXSprite->state()) continue;
    int32_t first = pXSprite->param1(), second = pXSprite->param2();
    // Triggers may have changed the distances since the level started.
    if (second <= first) continue;
    // Heights are 16 times finer than x and y in this engine, so z is shifted by four bits more to
    // bring all three to one scale.
    int64_t squares = Sq((int64_t(s->z) - listener.z) >> 8) + Sq((int64_t(s->x) - listener.x) >> 4) +
                      Sq((int64_t(s->y) - listener.y) >> 4);
    // Capped before narrowing, because a wrapped sum would make a far generator sound near.
    int32_t d = isqrt(uint32_t(std::min<int64_t>(squares, UINT32_MAX)));
    int32_t m = int32_t((int64_t(pXSprite->param4()) * pXSprite->motion()) >> 16);
    // Falls in a straight line from m at first to 0 at second. With first 100, second 300 and m
    // 80, a distance of 200 gives 100 * -80 / 200 + 80 = 40. Nearer than first gives more than m
    // and beyond second less than 0, hence the clamp.
    int32_t a = int32_t(int64_t(d - first) * -m / (second - first)) + m;
    gAmbChannels[s->owner].volume += std::clamp(a, 0, m);
  }
  for (int i = 0; i < gAmbChannelCount; i++) {
    AmbientChannel& c = gAmbChannels[i];
    int32_t v = c.volume;
    {
      SoundLock lock;
      if (c.voice <= 0) {
        c.voice = FX_PlayLoopedRaw(c.data, uint32_t(c.size), c.data, c.data + std::max(c.size - 1, 0),
                                   unsigned(sndRateOfFormat(c.format)), 0, v, v, v, v, sndHandleValue(c.voice));
      } else {
        FX_SetPan(c.voice, v, v, v);
      }
    }
    // The sum must start from zero on the next call, or the volumes would pile up.
    c.volume = 0;
  }
}
