// The digital mixer behind the FX_ routines: up to 32 voices resampled to
// the output's rate by a 16.16 step with linear interpolation, panned, summed
// on one bus, echoed and scaled by the master volume.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_formats.h"
#include "platform/audio_out.h"

namespace {

// The values index kFaultText, so both lists must keep the same order.
enum Fault {
  kFaultNone,
  kFaultNotStarted,
  kFaultCard,
  kFaultBlasterType,
  kFaultVoices,
  kFaultNoVoice,
  kFaultSample,
  kFaultRate,
  kFaultHandle,
};

const char* const kFaultText[] = {
    "No error.",
    "The sound mixer is not started.",
    "Invalid sound card number.",
    "Unsupported Sound Blaster type (1 to 6 are known).",
    "Invalid number of voices.",
    "All voices are busy with sounds of higher priority.",
    "Invalid sample data.",
    "Invalid sample rate.",
    "No voice has that handle.",
};

constexpr int32_t kMaxStep = 64 << 16;  // 64 times the output rate
constexpr int32_t kMaxDelay = 100;      // hundredths of a second

// One playing sound. Positions count frames from base, the lower of the sample's start and its
// loop's start, so they are never negative. Only handle tells whether the slot is free; the other
// fields keep old values until StartVoice rewrites the slot.
struct Voice {
  int32_t handle = 0;  // 0: free
  const uint8_t* base = nullptr;
  uint8_t bits = 8, channels = 1, frameBytes = 1;
  int64_t end = 0;  // frames after the last, from base
  bool loop = false;
  int64_t loopStart = 0, loopEnd = 0;  // frames from base, loopEnd inclusive
  // One and a half frames in is 0x18000. The 64 bits leave room for a large frame number above the
  // 16 fraction bits.
  int64_t pos = 0;                     // 16.16 frames from base
  uint32_t rate = 0;
  int32_t pitchOffset = 0;
  int32_t step = 0;
  int32_t vol = 0, left = 0, right = 0, priority = 0;
  uintptr_t callbackValue = 0;
  uint64_t serial = 0;  // start order, for stealing the oldest
};

// 0..255 to 0..256, so that 255 passes a sample unchanged.
int32_t Gain(int32_t v) { return v + (v >> 7); }
int32_t Clamp255(int v) { return std::clamp(v, 0, 255); }

// Holds the voices and the settings they share. StartVoice fills a slot got from Slot, Mix moves
// each busy voice on through Run, and End frees it. Mix may run in the device's thread, so code
// that changes this state takes the audio lock first.
class FxMixer : public plt::AudioSource {
 public:
  void Mix(int32_t* mix, int32_t frames) override;
  void SetRate(int32_t rate) override;

  Voice* Find(int handle);
  Voice* Slot(int32_t priority);
  void End(Voice& v);
  void SetStep(Voice& v);
  int32_t NewHandle();
  void ResetEcho();

  bool started = false;
  FxMixFormat format{};
  int32_t outRate = 44100;
  Voice voices[kFxMaxVoices];
  int32_t nextHandle = 1;
  uint64_t serial = 0;
  void (*callback)(uintptr_t) = nullptr;
  int32_t volume = 255;
  bool reverse = false;
  int32_t reverbLevel = 0;
  int32_t reverbDelay = 10;
  // Left and right interleaved, two entries per frame even when the format is mono.
  std::vector<int32_t> bus;
  std::vector<int32_t> echo;
  size_t echoPos = 0;

 private:
  // With kRender false the voice only moves on and ends in time; out is not touched and may be
  // null.
  template <bool kRender>
  void Run(Voice& v, int32_t* out, int32_t frames);
};

FxMixer gMixer;
Fault gFault = kFaultNone;
char gFaultText[160];

// Keeps the text for FX_ErrorString until the next failure and hands back code, so callers can
// report and return in one statement.
int Failed(Fault fault, int code = FX_Error, const char* detail = nullptr) {
  gFault = fault;
  if (detail)
    std::snprintf(gFaultText, sizeof gFaultText, "%s (%s)", kFaultText[fault], detail);
  else
    std::snprintf(gFaultText, sizeof gFaultText, "%s", kFaultText[fault]);
  return code;
}

// Brings both widths to the 16-bit scale: an 8-bit 128 gives 0 and 255 gives 127 * 256 = 32512.
int32_t Sample(const Voice& v, int64_t frame, int channel) {
  const uint8_t* p = v.base + frame * v.frameBytes;
  if (v.bits == 8) return (int32_t(p[channel]) - 128) * 256;
  p += 2 * channel;
  return int16_t(uint16_t(p[0] | p[1] << 8));
}

// Works out how many sample frames one output frame covers, in 16.16. At 11025 Hz into 44100 the
// step is 16384, a quarter frame; a pitch offset of 1200 doubles it. The lower limit of 1 keeps a
// very slow voice moving, so that it still reaches its end.
void FxMixer::SetStep(Voice& v) {
  double rate = v.rate;
  if (v.pitchOffset != 0) rate *= std::exp2(v.pitchOffset / 1200.0);
  int64_t step = int64_t(std::llround(rate * 65536.0 / outRate));
  v.step = int32_t(std::clamp<int64_t>(step, 1, kMaxStep));
}

// The slot is freed before the callback runs, and the value is copied first, so the callback finds
// the voice already gone. Each place that ends a voice comes through here, which gives one
// callback per start.
void FxMixer::End(Voice& v) {
  uintptr_t value = v.callbackValue;
  v.handle = 0;
  if (callback) callback(value);
}

Voice* FxMixer::Find(int handle) {
  // Free slots hold handle 0, so a search for 0 would return one of them as a playing voice.
  if (handle <= 0) return nullptr;
  for (int i = 0; i < format.voices; i++)
    if (voices[i].handle == handle) return &voices[i];
  return nullptr;
}

// Takes the first free slot, or ends a voice to make one. If all voices have priority 50, a
// request of 50 takes the oldest and a request of 49 gets null. The victim's callback runs here,
// before the new sound is written into the slot.
Voice* FxMixer::Slot(int32_t priority) {
  Voice* victim = nullptr;
  for (int i = 0; i < format.voices; i++) {
    Voice& v = voices[i];
    if (v.handle == 0) return &v;
    if (!victim || v.priority < victim->priority || (v.priority == victim->priority && v.serial < victim->serial))
      victim = &v;
  }
  if (!victim || victim->priority > priority) return nullptr;
  End(*victim);
  return victim;
}

// After INT32_MAX the count starts again at 1, so numbers still held by a long-running voice are
// passed over.
int32_t FxMixer::NewHandle() {
  for (;;) {
    int32_t h = nextHandle;
    nextHandle = nextHandle == INT32_MAX ? 1 : nextHandle + 1;
    if (!Find(h)) return h;
  }
}

// Sizes the echo to the delay: 10 hundredths at 44100 Hz are 4410 frames, or 8820 entries. The
// position must go back to 0 as well, since it could lie outside a shorter buffer.
void FxMixer::ResetEcho() {
  int32_t frames = std::max<int32_t>(1, int32_t(int64_t(reverbDelay) * outRate / 100));
  echo.assign(size_t(frames) * 2, 0);
  echoPos = 0;
}

// Steps and echo length depend on the output rate and are worked out again. Voice positions count
// the sample's own frames and stay as they are.
void FxMixer::SetRate(int32_t rate) {
  outRate = rate;
  for (Voice& v : voices)
    if (v.handle) SetStep(v);
  ResetEcho();
}

template <bool kRender>
void FxMixer::Run(Voice& v, int32_t* out, int32_t frames) {
  int32_t l = v.left, r = v.right;
  if (format.channels == 1) l = r = v.vol;
  if (reverse) std::swap(l, r);
  const int32_t gl = Gain(l), gr = Gain(r);
  const bool stereoOut = format.channels != 1;
  for (int32_t i = 0; i < frames; i++) {
    int64_t idx = v.pos >> 16;
    if (v.loop) {
      // The overshoot is carried into the loop: for a loop of 100 to 199, idx 203 becomes 100 + 3
      // % 100 = 103. The remainder also covers a step longer than the whole loop. The fraction is
      // kept, so the pitch stays even across the seam.
      if (idx > v.loopEnd) {
        int64_t length = v.loopEnd - v.loopStart + 1;
        idx = v.loopStart + (idx - v.loopEnd - 1) % length;
        v.pos = idx << 16 | (v.pos & 0xFFFF);
      }
    } else if (idx >= v.end) {
      // Reached when FX_EndLooping clears the loop after the last step had already carried pos
      // beyond the sample's end.
      End(v);
      return;
    }
    if constexpr (kRender) {
      // The second frame for interpolation. At the loop's end it is the loop's first frame, which
      // joins the seam smoothly; at the sample's end it is the same frame again, so nothing past
      // the data is read.
      int64_t next = idx + 1;
      if (v.loop && idx == v.loopEnd) next = v.loopStart;
      else if (next >= v.end) next = idx;
      int32_t frac = int32_t(v.pos & 0xFFFF);
      auto at = [&](int channel) {
        int32_t s0 = Sample(v, idx, channel), s1 = Sample(v, next, channel);
        // Halfway between 0 and 1000, frac is 0x8000 and the result 500. Two full-scale samples
        // can differ by 65535, which times frac would overflow 32 bits.
        return s0 + int32_t((int64_t(s1 - s0) * frac) >> 16);
      };
      int32_t sl = at(0), sr = sl;
      if (v.channels == 2) {
        sr = at(1);
        // Mono output halves the sum, so that a stereo sample is no louder than a mono one.
        if (!stereoOut) sl = sr = (sl + sr) / 2;
      }
      out[2 * i] += (sl * gl) >> 8;
      out[2 * i + 1] += (sr * gr) >> 8;
    }
    v.pos += v.step;
    // Ends with its last frame, not one frame later.
    if (!v.loop && (v.pos >> 16) >= v.end) {
      End(v);
      return;
    }
  }
}

void FxMixer::Mix(int32_t* mix, int32_t frames) {
  if (!started) return;
  // No buffer means that only time passes: voices still run out and their callbacks still come.
  // The echo buffer does not move.
  if (!mix) {
    for (int i = 0; i < format.voices; i++)
      if (voices[i].handle) Run<false>(voices[i], nullptr, frames);
    return;
  }
  bus.assign(size_t(frames) * 2, 0);
  for (int i = 0; i < format.voices; i++)
    if (voices[i].handle) Run<true>(voices[i], bus.data(), frames);
  // The master volume is applied after the echo, so it scales the echo's tail as well as the
  // voices.
  const int32_t master = Gain(volume);
  for (int32_t i = 0; i < 2 * frames; i += 2) {
    for (int c = 0; c < 2; c++) {
      int32_t y = bus[i + c];
      if (reverbLevel > 0) {
        int32_t& e = echo[echoPos + c];
        // The entry holds the output of one full delay ago. Level 1 adds half of it and level 3 an
        // eighth; since y goes back into the buffer with its echo, each repeat is fainter than the
        // last.
        y += e >> reverbLevel;
        e = std::clamp(y, -(1 << 20), 1 << 20);
      }
      // Added to what is there, because other sources write into the same buffer.
      mix[i + c] += int32_t((int64_t(y) * master) >> 8);
    }
    if (reverbLevel > 0) echoPos = (echoPos + 2) % echo.size();
  }
}

// A request to StartVoice. The defaults describe 8-bit mono, and loopEnd points at the last frame
// of the loop, not past it.
struct Play {
  const uint8_t* start;
  uint32_t frames;
  uint32_t rate;
  uint8_t bits = 8, channels = 1;
  bool loop = false;
  const uint8_t* loopStart = nullptr;
  const uint8_t* loopEnd = nullptr;
};

int StartVoice(const Play& p, int pitchOffset, int vol, int left, int right, int priority, uintptr_t callbackValue) {
  plt::AudioLock lock;
  FxMixer& m = gMixer;
  // All checks on the request come before Slot, so a bad one never costs a playing voice its
  // place.
  if (!m.started) return Failed(kFaultNotStarted);
  if (!p.start || p.frames == 0) return Failed(kFaultSample);
  if (p.rate == 0) return Failed(kFaultRate);
  Voice* v = m.Slot(Clamp255(priority));
  if (!v) return Failed(kFaultNoVoice, FX_Warning);
  uint8_t frameBytes = uint8_t(p.channels * p.bits / 8);
  const uint8_t* base = p.start;
  // The loop's end must lie inside the sample, but its start may come before it. The byte count is
  // taken in 64 bits, as frames times frame size can pass 32.
  bool loop = p.loop && p.loopStart && p.loopEnd && p.loopStart <= p.loopEnd && p.loopEnd >= p.start &&
              p.loopEnd < p.start + uint64_t(p.frames) * frameBytes;
  // If the loop starts 100 bytes before 8-bit mono data, base moves back by 100, first becomes 100
  // and loopStart 0.
  if (loop && p.loopStart < base) base = p.loopStart;
  *v = Voice{};
  v->base = base;
  v->bits = p.bits;
  v->channels = p.channels;
  v->frameBytes = frameBytes;
  int64_t first = (p.start - base) / frameBytes;
  v->end = first + p.frames;
  v->loop = loop;
  if (loop) {
    v->loopStart = (p.loopStart - base) / frameBytes;
    v->loopEnd = (p.loopEnd - base) / frameBytes;
  }
  // Playing begins at the sample's own first frame, even when base was moved back to the loop.
  v->pos = first << 16;
  v->rate = p.rate;
  v->pitchOffset = pitchOffset;
  m.SetStep(*v);
  v->vol = Clamp255(vol);
  v->left = Clamp255(left);
  v->right = Clamp255(right);
  v->priority = Clamp255(priority);
  v->callbackValue = callbackValue;
  v->serial = ++m.serial;
  v->handle = m.NewHandle();
  return v->handle;
}

int PlayClip(const plt::AudioClip& clip, int pitchOffset, int vol, int left, int right, int priority,
             uintptr_t callbackValue) {
  Play p{clip.data, clip.frames, clip.rate, clip.bits, clip.channels};
  return StartVoice(p, pitchOffset, vol, left, right, priority, callbackValue);
}

}  // namespace

// Reports what a card of this type could do and changes nothing in the mixer. Only the type is
// looked at, and null result pointers are skipped.
int FX_SetupSoundBlaster(FxBlasterConfig blaster, int* maxVoices, int* maxSampleBits, int* maxChannels) {
  if (blaster.type < 1 || blaster.type > 6) return Failed(kFaultBlasterType);
  if (maxVoices) *maxVoices = kFxMaxVoices;
  if (maxSampleBits) *maxSampleBits = blaster.type == 6 ? 16 : 8;
  if (maxChannels) *maxChannels = blaster.type == 1 || blaster.type == 3 ? 1 : 2;
  return FX_Ok;
}

// Only reports: cards 10 to 12 give 8 voices of 8-bit mono, the others the full set. FX_Init takes
// its own numbers and does not consult these.
int FX_SetupCard(int card, FxCardInfo* info) {
  if (card < 0 || card >= kFxCardCount) return Failed(kFaultCard);
  // The Sound Sources and the PC speaker were 8-bit mono.
  bool small = card >= 10;
  if (info) *info = {small ? 8 : kFxMaxVoices, small ? 8 : 16, small ? 1 : 2};
  return FX_Ok;
}

int FX_Init(int card, int voices, int channels, int bits, unsigned mixRate) {
  // Comes before the checks, so the old voices end and their callbacks run even if this call then
  // fails.
  if (gMixer.started) FX_Shutdown();
  if (card < 0 || card >= kFxCardCount) return Failed(kFaultCard);
  if (voices < 1) return Failed(kFaultVoices);
  // A request for 40 voices gets 32 and one for 50000 Hz gets 48000; FX_GetMixFormat tells the
  // caller what was chosen.
  FxMixFormat f{std::min(voices, kFxMaxVoices), channels == 1 ? 1 : 2, bits == 8 ? 8 : 16,
                int32_t(std::clamp(mixRate, 4000u, 48000u))};
  {
    plt::AudioLock lock;
    gMixer.format = f;
    for (Voice& v : gMixer.voices) v = Voice{};
  }
  plt::AudioOut& out = plt::AudioOut::Get();
  out.Acquire({f.rate, f.channels, f.bits}, true);
  out.AddSource(&gMixer);
  plt::AudioLock lock;
  // Set last: until then Mix returns at once, so the source can be added to the output before
  // everything is ready.
  gMixer.started = true;
  return FX_Ok;
}

int FX_Shutdown() {
  {
    plt::AudioLock lock;
    // A second call leaves here, so the output is released once for each successful FX_Init.
    if (!gMixer.started) return FX_Ok;
    for (int i = 0; i < gMixer.format.voices; i++)
      if (gMixer.voices[i].handle) gMixer.End(gMixer.voices[i]);
    gMixer.started = false;
    plt::AudioOut::Get().RemoveSource(&gMixer);
  }
  // Releasing may close the device, which must not happen under the lock.
  plt::AudioOut::Get().Release();
  return FX_Ok;
}

// Errors and warnings share one text, that of the latest failure; a later success does not clear
// it.
const char* FX_ErrorString(int code) {
  if (code == FX_Ok) return kFaultText[kFaultNone];
  if (code == FX_Error || code == FX_Warning) return gFaultText[0] ? gFaultText : kFaultText[gFault];
  return "Unknown sound error code.";
}

int FX_GetMixFormat(FxMixFormat* format) {
  plt::AudioLock lock;
  if (!gMixer.started) return Failed(kFaultNotStarted);
  if (format) *format = gMixer.format;
  return FX_Ok;
}

// Takes effect for voices already playing too, since End reads the function when a voice ends. The
// value passed to it stays the one given at the start.
int FX_SetCallBack(void (*function)(uintptr_t)) {
  plt::AudioLock lock;
  gMixer.callback = function;
  return FX_Ok;
}

void FX_SetVolume(int volume) {
  plt::AudioLock lock;
  gMixer.volume = Clamp255(volume);
}

int FX_GetVolume() { return gMixer.volume; }

void FX_SetReverseStereo(int on) {
  plt::AudioLock lock;
  gMixer.reverse = on != 0;
}

int FX_GetReverseStereo() { return gMixer.reverse ? 1 : 0; }

void FX_SetFastReverb(int level) {
  plt::AudioLock lock;
  int32_t l = std::clamp(level, 0, 8);
  // Turning the echo on clears the buffer, which would otherwise play back sound from when it was
  // last on. Moving between two levels above 0 keeps the tail.
  if (l && !gMixer.reverbLevel) gMixer.ResetEcho();
  gMixer.reverbLevel = l;
}

// A new delay needs a buffer of another length, so an echo still sounding is cut off.
void MV_SetReverbDelay(int delay) {
  plt::AudioLock lock;
  gMixer.reverbDelay = std::clamp(delay, 1, kMaxDelay);
  gMixer.ResetEcho();
}

int FX_PlayRaw(const uint8_t* data, uint32_t length, unsigned rate, int pitchOffset, int vol, int left, int right,
               int priority, uintptr_t callbackValue) {
  // The defaults of Play make one byte one frame, so length serves as the frame count.
  return StartVoice({data, length, rate}, pitchOffset, vol, left, right, priority, callbackValue);
}

int FX_PlayLoopedRaw(const uint8_t* data, uint32_t length, const uint8_t* loopStart, const uint8_t* loopEnd,
                     unsigned rate, int pitchOffset, int vol, int left, int right, int priority,
                     uintptr_t callbackValue) {
  Play p{data, length, rate};
  p.loop = true;
  p.loopStart = loopStart;
  p.loopEnd = loopEnd;
  return StartVoice(p, pitchOffset, vol, left, right, priority, callbackValue);
}

int FX_PlayWAV(const uint8_t* data, uint32_t length, int pitchOffset, int vol, int left, int right, int priority,
               uintptr_t callbackValue) {
  plt::AudioClip clip;
  const char* why = nullptr;
  // The reader's reason ends up in brackets after the general text, as in "Invalid sample data.
  // (no data chunk)".
  if (!plt::ParseWave(data, length, &clip, &why)) return Failed(kFaultSample, FX_Error, why);
  return PlayClip(clip, pitchOffset, vol, left, right, priority, callbackValue);
}

int FX_PlayVOC(const uint8_t* data, uint32_t length, int pitchOffset, int vol, int left, int right, int priority,
               uintptr_t callbackValue) {
  plt::AudioClip clip;
  const char* why = nullptr;
  if (!plt::ParseVoc(data, length, &clip, &why)) return Failed(kFaultSample, FX_Error, why);
  return PlayClip(clip, pitchOffset, vol, left, right, priority, callbackValue);
}

int FX_SoundActive(int handle) {
  plt::AudioLock lock;
  return gMixer.Find(handle) ? 1 : 0;
}

int FX_SoundsPlaying() {
  plt::AudioLock lock;
  int n = 0;
  for (int i = 0; i < gMixer.format.voices; i++) n += gMixer.voices[i].handle != 0;
  return n;
}

// The callback runs before this returns, in the caller's thread and under the lock.
int FX_StopSound(int handle) {
  plt::AudioLock lock;
  Voice* v = gMixer.Find(handle);
  if (!v) return Failed(kFaultHandle, FX_Warning);
  gMixer.End(*v);
  return FX_Ok;
}

int FX_StopAllSounds() {
  plt::AudioLock lock;
  for (int i = 0; i < gMixer.format.voices; i++)
    if (gMixer.voices[i].handle) gMixer.End(gMixer.voices[i]);
  return FX_Ok;
}

// The voice goes on from where it is to the sample's end, so anything after the loop is heard once
// before the callback comes.
int FX_EndLooping(int handle) {
  plt::AudioLock lock;
  Voice* v = gMixer.Find(handle);
  if (!v) return Failed(kFaultHandle, FX_Warning);
  v->loop = false;
  return FX_Ok;
}

// Run reads the levels at the start of each pass, so the change is heard from the next mix on.
int FX_SetPan(int handle, int vol, int left, int right) {
  plt::AudioLock lock;
  Voice* v = gMixer.Find(handle);
  if (!v) return Failed(kFaultHandle, FX_Warning);
  v->vol = Clamp255(vol);
  v->left = Clamp255(left);
  v->right = Clamp255(right);
  return FX_Ok;
}

int FX_SetFrequency(int handle, unsigned rate) {
  plt::AudioLock lock;
  Voice* v = gMixer.Find(handle);
  if (!v) return Failed(kFaultHandle, FX_Warning);
  if (rate == 0) return Failed(kFaultRate);
  v->rate = rate;
  // The pitch offset given at the start still applies on top of the new rate.
  gMixer.SetStep(*v);
  return FX_Ok;
}

void FX_AdvanceGameTime(int32_t clockUnits) { plt::AudioOut::Get().Advance(clockUnits); }

// Each call needs its own MV_Unlock from the same thread; until then no mixing gets through.
void MV_Lock() { plt::AudioOut::Get().mutex().lock(); }
void MV_Unlock() { plt::AudioOut::Get().mutex().unlock(); }
