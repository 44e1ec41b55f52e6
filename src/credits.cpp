/*
 * Plays movies with their sound and runs palette fades, both paced by the game clock and cut short
 * by typed keys. Both public movie calls end in PlayMovie, which checks the disc, opens the
 * decoder, fits the picture to the screen and then repeats decode, draw, show and wait for each
 * frame. Both fades share RunFade and differ in the setup and the direction of the amount. Waits
 * are bounded by poll counts, so a clock that stands still cannot hang them. The decoder's memory
 * comes through movieAlloc and movieFree, which must be used as a pair.
 */
#include "src/credits.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "platform/movie.h"
#include "platform/ports.h"
#include "src/cdaudio.h"
#include "src/controls.h"
#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/glide.h"
#include "src/lib/console.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/screen.h"
#include "src/shell.h"
#include "src/sound.h"

static constexpr char kSourceName[] = "src\\credits";

namespace {

constexpr uint8_t kKeyEscape = 1;
constexpr int32_t kMaxDiscTracks = 20;
constexpr int32_t kFadeStep = 2;
constexpr int32_t kFull = 0x10000;
constexpr uint32_t kAlign = 16;
// Polls of a wait before it gives up on a clock that does not move.
constexpr int kWaitPollLimit = 1000;
constexpr int kRetraceLimit = 1 << 16;

// Drive 0 is A, so 3 matches "D:" or "d:"; a negative gMovieDrive matches nothing. The second
// character is read only after the first has matched, so an empty name is not read past its end.
bool OnDisc(const char* file) {
  return gMovieDrive >= 0 && file && std::toupper(static_cast<unsigned char>(file[0])) == 'A' + gMovieDrive &&
         file[1] == ':';
}

// The host path to open: a file on the disc lies under its folder.
std::string HostName(const char* file) {
  std::string onDisc = OnDisc(file) ? CDHostPath(file) : std::string();
  return onDisc.empty() ? std::string(file) : onDisc;
}

// Waits for the vertical retrace bit, then for the blanking bit. Both loops are bounded, so a port
// that never sets them only costs time.
void WaitRetrace() {
  for (int i = 0; i < kRetraceLimit && !(plt::InPort(0x3DA) & 0x08); i++) {
  }
  for (int i = 0; i < kRetraceLimit && !(plt::InPort(0x3DA) & 0x01); i++) {
  }
}

// Steps the DAC every 2 clock units; amount(t) gives the fade amount for the
// clock t (0..nTicks).
template <typename Amount>
bool RunFade(int32_t nTicks, Amount amount) {
  gGameClock.exchange(0);
  gLogicClock = 0;
  int32_t seen = 0;
  for (int still = 0;;) {
    int32_t clock = gGameClock.load();
    // gLogicClock holds the time of the next step. With nTicks 5 the steps fall at 0, 2, 4 and 6,
    // the last one cut to 5 so that it lands on the full amount.
    if (clock >= gLogicClock) {
      gLogicClock = clock + kFadeStep;
      WaitRetrace();
      scrFadeAmount(amount(std::min(clock, nTicks)));
      if (clock >= nTicks) return true;
    }
    if (keyReadTyped() != 0) return false;
    timerIdlePoll();
    // A clock that does not run still ends the fade.
    still = gGameClock.load() == seen ? still + 1 : 0;
    seen = gGameClock.load();
    if (still >= kWaitPollLimit) gGameClock.fetch_add(1);
  }
}

// The product needs 64 bits: clock x 65536 passes the 32-bit range from clock 32768 on. Clock 2 of
// 5 gives 26214.
int32_t FadeAmount(int32_t clock, int32_t nTicks) { return int32_t(int64_t(clock) * kFull / nTicks); }

// Scale and place of the movie on the screen; false when it does not fit.
bool SetupScreen(int32_t width, int32_t height, int32_t* x, int32_t* y, int32_t* scale) {
  // Example: 320 x 200 on a 640 x 480 screen gives scale 2, x 0 and y 40.
  if (displayset != 200 || width > xdim || height > ydim) return false;
  *scale = std::max(1, std::min(xdim / width, ydim / height));
  *x = (xdim - width * *scale) / 2;
  *y = (ydim - height * *scale) / 2;
  return true;
}

int32_t PlayMovie(const char* file, int32_t sound, const char* wavFile) {
  if (!file || !*file) return kMovieCannotOpen;
  if (gMovieDrive >= 0) {
    // Tested before CD audio is stopped, so a refused movie leaves the music playing.
    if (OnDisc(file)) {
      int32_t tracks = CDHighestTrack();
      if (tracks == 0 || tracks > kMaxDiscTracks) return kMovieNotOnDisc;
    }
    CDStopAudio();
  }
  // An Esc typed before the movie would otherwise end it at its first frame.
  ctrlClearKeys();
  std::string why;
  std::unique_ptr<plt::MovieDecoder> movie = plt::OpenMovie(HostName(file), {movieAlloc, movieFree}, &why);
  if (!movie) {
    conPrintf("Movie %s %s.", file, why.c_str());
    return kMovieCannotOpen;
  }
  int32_t x = 0, y = 0, scale = 1;
  if (!SetupScreen(movie->Width(), movie->Height(), &x, &y, &scale)) {
    conPrintf("Movie %s (%d x %d) does not fit the screen.", file, int(movie->Width()), int(movie->Height()));
    return kMovieNoScreen;
  }
  if (wavFile && *wavFile)
    sndPlayWaveFile(HostName(wavFile).c_str(), 255, -1);
  else if (sound >= 0)
    sndPlaySfx(sound, 255, -1, false);
  // Kept across frames: a frame without a palette is drawn with the last one received.
  uint8_t palette[768] = {};
  int32_t soundClock = gGameClock.load();
  const int32_t count = movie->FrameCount();
  for (int32_t frame = 0; frame < count && !gQuitGame; frame++) {
    if (movie->FrameHasPalette()) std::memcpy(palette, movie->Palette(), sizeof palette);
    movie->DecodeFrame();
    glideDrawPicture(movie->Pixels(), movie->Width(), movie->Height(), palette, x, y, scale);
    scrShowPage();
    // Not asked for after the last frame, which still gets its waiting time below.
    if (frame + 1 < count) movie->NextFrame();
    for (int polls = 0; movie->Wait() && polls < kWaitPollLimit && !gQuitGame; polls++) timerIdlePoll();
    // Outputs without a device of their own mix by game time.
    int32_t clock = gGameClock.load();
    // Hands on only the units passed since the previous frame, so no stretch of time is mixed
    // twice.
    if (clock > soundClock) FX_AdvanceGameTime(clock - soundClock);
    soundClock = clock;
    bool escape = false;
    // Empties the whole queue, so an Esc behind other keys still counts and the other keys are
    // dropped.
    for (int code; (code = keyReadTyped()) != 0;) escape = escape || code == kKeyEscape;
    if (escape) {
      sndStopAll();
      break;
    }
  }
  movie->Close();
  sndStopAll();
  ctrlClearKeys();
  // The screen kept its size: the movie was scaled into it.
  return kMoviePlayed;
}

}  // namespace

int32_t creditsMoviePlay(const char* file, int32_t sound) { return PlayMovie(file, sound, nullptr); }

int32_t creditsMoviePlayWithAudioFile(const char* file, const char* wavFile) { return PlayMovie(file, -1, wavFile); }

void creditsClear() {
  fillview(0);
  scrShowPage();
  FadePalette(0, 0, 0, 1);
  UnfadePalette(1);
}

bool FadePalette(int32_t red, int32_t green, int32_t blue, int32_t nTicks) {
  dassert(nTicks > 0);
  scrSetupFade(uint8_t(red), uint8_t(green), uint8_t(blue));
  return RunFade(nTicks, [&](int32_t clock) { return FadeAmount(clock, nTicks); });
}

// The reverse of FadePalette: the amount runs from 65536 down to 0.
bool UnfadePalette(int32_t nTicks) {
  dassert(nTicks > 0);
  scrSetupUnfade();
  return RunFade(nTicks, [&](int32_t clock) { return kFull - FadeAmount(clock, nTicks); });
}

void* movieAlloc(uint32_t size) {
  if (size == 0 || size == 0xFFFFFFFFu || Resource::heap == nullptr) return nullptr;
  // More than the heap could ever give is not asked for: it would be fatal.
  if (uint64_t(size) + kAlign > uint64_t(Resource::heap->heapSize)) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(Resource::CacheAlloc(int64_t(size) + kAlign));
  if (!block) return nullptr;
  // At least one byte is skipped, leaving room for the distance: a block at 0x1004 gives 0x1010
  // (12), one at 0x1000 gives 0x1010 as well (16).
  uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + kAlign) & ~uintptr_t(kAlign - 1));
  p[-1] = uint8_t(p - block);
  return p;
}

// Takes only pointers from movieAlloc, since the byte before the block leads back to the heap's
// own address.
void movieFree(void* block) {
  if (!block) return;
  uint8_t* p = static_cast<uint8_t*>(block);
  Resource::CacheFree(p - p[-1]);
}

uint32_t movieClockRead() { return uint32_t(gGameClock.load()) * 1024u / 120u; }

void movieSetTimerHooks() { plt::MovieSetClock(movieClockRead); }
