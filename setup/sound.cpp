/*
 * Runs the card menus' set-up routines and the short sound, music and RTS tests. A set-up routine
 * stores the chosen card first; a sound card is then asked for its voices, bits and channels, and
 * only the menus that apply are opened. A test starts the library, plays under a message window
 * until a key or the end, and shuts the library down again. The tests share gClock: a hook in the
 * event pump moves the library's time on, but only between StartSoundClock and StopSoundClock.
 */
#include "setup/sound.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/audio.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "platform/timer.h"
#include "setup/config.h"
#include "setup/menu_lib.h"
#include "setup/menus.h"
#include "setup/rts.h"
#include "setup/testdata.h"
#include "setup/wndo_lib.h"
#include "src/lib/file_lib.h"
#include "src/lib/keyboard.h"
#include "src/lib/vidmsdos.h"

namespace {

constexpr int32_t kCardNone = 13, kCardSoundBlaster = 0, kCardAwe32 = 6, kCardGeneralMidi = 4,
                  kCardWaveBlaster = 7;
constexpr int32_t kVoicesEntries = 8;
constexpr int32_t kClockUnitsPerSecond = 120;
constexpr uint8_t kKeyF1 = 59, kKeyF10 = 68;
constexpr char kEscape = 27;
// A message window holds at most this much of a path.
constexpr size_t kShownPath = 56;

// ---------------------------------------------------------------------------
// The library's clock while a test runs.

struct SoundClock {
  // The hook stays installed between tests; this flag alone decides whether a tick does anything.
  bool running = false;
  bool hooked = false;
  uint64_t scriptMs = 0;
  int64_t carry = 0;  // thousandths of a clock unit not yet given
  std::chrono::steady_clock::time_point last;
};
SoundClock gClock;

void SoundClockTick() {
  SoundClock& c = gClock;
  if (!c.running) return;
  int64_t thousandths;
  if (plt::GetTimerMode() == plt::TimerMode::Manual) {
    uint64_t ms = plt::KbdScriptClockMs();
    // One whole unit for the pass plus 120 thousandths per scripted millisecond: a wait of 25 ms
    // gives 1000 + 3000, so 4 units.
    thousandths = 1000 + int64_t(ms - c.scriptMs) * kClockUnitsPerSecond;
    c.scriptMs = ms;
  } else {
    auto now = std::chrono::steady_clock::now();
    // Microseconds times 120 over 1000 are thousandths of a unit: 10 ms gives 1200, so one unit
    // goes out and 200 stay in the carry.
    thousandths = std::chrono::duration_cast<std::chrono::microseconds>(now - c.last).count() *
                  kClockUnitsPerSecond / 1000;
    c.last = now;
  }
  c.carry += thousandths;
  int64_t units = c.carry / 1000;
  c.carry %= 1000;
  if (units > 0) FX_AdvanceGameTime(int32_t(std::min<int64_t>(units, INT32_MAX)));
}

void StartSoundClock() {
  SoundClock& c = gClock;
  // The hook is added once and kept; a second copy would run the tick twice a pass.
  if (!c.hooked) {
    plt::AddPumpHook(SoundClockTick);
    c.hooked = true;
  }
  // Both time marks start afresh, or the first tick would hand over all the time since the last
  // test.
  c.scriptMs = plt::KbdScriptClockMs();
  c.carry = 0;
  c.last = std::chrono::steady_clock::now();
  c.running = true;
}

void StopSoundClock() { gClock.running = false; }

// ---------------------------------------------------------------------------

FxBlasterConfig KitBlaster() {
  // The values go in by position, so their order must follow the fields of FxBlasterConfig.
  const BlasterSettings& b = BlasterConfig;
  return {b.Address, b.Type, b.Interrupt, b.Dma8, b.Dma16, b.Midi, b.Emu};
}

bool KeyInQueue() { return Keyhead.load() != Keytail.load(); }

// A key without a character arrives as 0 followed by its code; both halves are taken, or the code
// would later be read as a key of its own.
void ConsumeKey() {
  if (KB_Getch() == 0) KB_Getch();
}

// Waits until a key comes (consumed; true) or until the end (false).
template <class Playing>
bool WaitForKeyOr(Playing playing) {
  for (;;) {
    // The key is looked at before the sound, so a key already waiting counts even when the sound
    // has just ended.
    if (KeyInQueue()) {
      ConsumeKey();
      return true;
    }
    if (!playing()) return false;
    // The event pump runs here, and with it SoundClockTick.
    ServiceEvents();
  }
}

std::string ShownPath(const std::string& path) {
  if (path.size() <= kShownPath) return path;
  // The end of the path is kept because it holds the file name: 60 characters become three dots
  // and the last 53, 56 in all.
  return "..." + path.substr(path.size() - (kShownPath - 3));
}

// Steps 1 and 2 of every sound test: the card's set-up, then the library.
int InitSoundForTest() {
  if (FXDevice == kCardSoundBlaster || FXDevice == kCardAwe32) {
    int voices, bits, channels;
    FX_SetupSoundBlaster(KitBlaster(), &voices, &bits, &channels);
  }
  int32_t message = MessageWindow("Initializing Sound FX");
  // A negative rate becomes 0 here; cast directly to unsigned it would turn into a huge one.
  int status = FX_Init(FXDevice, NumVoices, NumChannels, NumBits, unsigned(std::max(MixRate, 0)));
  // Opening a sound device may have made a library write to the terminal.
  plt::TextPresenterRepaint();
  if (status == FX_Ok) {
    // The flag starts from the kit's own state at every start, so the test
    // sounds the same each time it runs.
    FX_SetReverseStereo(0);
    if (ReverseStereo == 1) FX_SetReverseStereo(!FX_GetReverseStereo());
    StartSoundClock();
  }
  CloseWindow(message);
  return status;
}

int ShutdownSoundForTest() {
  // The clock stops first, so no later pump pass advances the time of a library that is already
  // down.
  StopSoundClock();
  return FX_Shutdown();
}

// Plays the test voice under the message; true when it ended by itself.
bool PlayTestVoice(const char* text, int vol, int left, int right) {
  int32_t message = MessageWindow(text);
  int voice = FX_PlayVOC(testvoc.data(), uint32_t(testvoc.size()), 0, vol, left, right, 255, 0);
  // A voice that could not start counts as ended by itself, so TestSound goes on to its next
  // channel.
  bool keyed = voice > 0 && WaitForKeyOr([voice] { return FX_SoundActive(voice) != 0; });
  CloseWindow(message);
  return !keyed;
}

}  // namespace

void SetVoicesMenuEntries(int32_t maxVoices) {
  if (!NumVoicesMenu) return;
  // A card without voices would leave a menu with nothing to choose.
  NumVoicesMenu->sections[0]->numentries = int16_t(std::clamp(maxVoices, 1, kVoicesEntries));
}

void SetupSound(int32_t card) {
  FXDevice = card;
  SettingChosen(&FXDevice);
  if (card == kCardNone) return;
  int status;
  int voices = 0, bits = 0, channels = 0;
  if (card == kCardSoundBlaster || card == kCardAwe32) {
    // This menu has to come before KitBlaster, which copies BlasterConfig as it stands. Leaving it
    // with Escape ends the set-up, but the card stored above stays chosen.
    if (HandleMenu(BlasterSetupMenu)) return;
    status = FX_SetupSoundBlaster(KitBlaster(), &voices, &bits, &channels);
  } else {
    FxCardInfo info{};
    status = FX_SetupCard(card, &info);
    voices = info.maxVoices;
    bits = info.maxSampleBits;
    channels = info.maxChannels;
  }
  // Trimmed before the voices menu can open: 32 voices still offer 8 entries, 4 voices offer 4.
  SetVoicesMenuEntries(voices);
  if (status != FX_Ok) {
    ErrorWindow(FX_ErrorString(FX_Error));
    FXDevice = kCardNone;
    return;
  }
  // Each menu opens only if the ones before it were not left with Escape; what was chosen up to
  // then stays.
  bool escaped = HandleMenu(NumVoicesMenu);
  if (!escaped && bits == 16) escaped = HandleMenu(NumBitsMenu);
  if (!escaped && channels == 2) escaped = HandleMenu(NumChannelsMenu);
  if (!escaped) HandleMenu(MixRateMenu);
}

void SetupMusic(int32_t card) {
  MusicDevice = card;
  SettingChosen(&MusicDevice);
  if (card == kCardNone) return;
  // Card 6 also lies in the range 4 to 7 below, so it gets the address menu and then the port
  // menu, unless the first is escaped.
  if (card == kCardAwe32 && HandleMenu(BlasterEmuAddressMenu)) return;
  if (card >= kCardGeneralMidi && card <= kCardWaveBlaster) HandleMenu(MidiPortMenu);
}

void TestSound(int32_t) {
  if (FXDevice == kCardNone) return;
  int status = InitSoundForTest();
  if (status == FX_Ok) {
    FX_SetVolume(FXVolume);
    bool ended = PlayTestVoice("       Center Channel\nPress any key to end testing", 255, 255, 255);
    // Left and right are tried only with more than one channel, and a key in one part skips the
    // parts after it.
    if (ended && NumChannels > 1) {
      ended = PlayTestVoice("       Left Channel\nPress any key to end testing", 0, 255, 0);
      if (ended) PlayTestVoice("       Right Channel\nPress any key to end testing", 0, 0, 255);
    }
  }
  // Runs after a failed start too, unlike in TestMusic, where only a started library is shut down.
  int shutdown = ShutdownSoundForTest();
  if (status != FX_Ok || shutdown != FX_Ok) ErrorWindow(FX_ErrorString(FX_Error));
}

void TestMusic(int32_t) {
  if (MusicDevice == kCardNone) return;
  // A later KitBlaster call then hands this port to the sound library as well.
  BlasterConfig.Midi = MidiPort;
  int32_t message = MessageWindow("Initializing Music");
  int status = MUSIC_Init(MusicDevice, MidiPort);
  plt::TextPresenterRepaint();
  CloseWindow(message);
  int shutdown = MUSIC_Ok;
  if (status == MUSIC_Ok) {
    StartSoundClock();
    MUSIC_SetVolume(MusicVolume);
    if (MUSIC_PlaySong(theme.data(), uint32_t(theme.size()), 0) == MUSIC_Ok) {
      char text[128];
      std::snprintf(text, sizeof text, "You should hear the %s\n     Press any key to end testing", kThemeName);
      message = MessageWindow(text);
      WaitForKeyOr([] { return MIDI_SongPlaying() != 0; });
      CloseWindow(message);
      MUSIC_StopSong();
    }
    StopSoundClock();
    shutdown = MUSIC_Shutdown();
  }
  if (status != MUSIC_Ok || shutdown != MUSIC_Ok) ErrorWindow(MUSIC_ErrorString(MUSIC_Error));
}

void TestRTS(int32_t) {
  if (FXDevice == kCardNone) return;
  int status = InitSoundForTest();
  bool opened = false;
  if (status == FX_Ok) {
    std::string path = RTSPath;
    // The separator is added only when missing, and an empty RTSPath gives a path that starts with
    // it.
    if (path.empty() || path.back() != '\\') path += '\\';
    path += RTSName;
    std::string fault;
    char text[256];
    if (!SafeFileExists(path.c_str())) {
      std::snprintf(text, sizeof text, "%s not found.\n", ShownPath(path).c_str());
      ErrorWindow(text);
    } else if (!RTS_CheckFile(path.c_str(), &fault)) {
      // A damaged file is named, and the settings made so far stay.
      ErrorWindow(fault.c_str());
    } else {
      RTS_Init(path.c_str());
      opened = true;
      FX_SetVolume(FXVolume);
      std::snprintf(text, sizeof text, "       RTS Test Mode\n       Using %s\nPress Escape to end testing",
                    ShownPath(path).c_str());
      int32_t message = MessageWindow(text);
      for (;;) {
        char ch = KB_Getch();
        if (ch == kEscape) break;
        if (ch != 0) continue;
        // The second half of a function key: F1 is 59 and becomes sound 0, F10 is 68 and becomes
        // sound 9.
        uint8_t code = uint8_t(KB_Getch());
        if (code < kKeyF1 || code > kKeyF10) continue;
        // The test below allows one lump fewer than numlumps: with 5 lumps, F1 to F4 play sounds 0
        // to 3 and F5 plays nothing.
        int32_t sound = code - kKeyF1;
        // A key past the file's last sound plays nothing.
        if (sound + 1 >= numlumps) continue;
        auto* data = static_cast<const uint8_t*>(RTS_GetSound(sound));
        uint32_t length = uint32_t(RTS_SoundLength(sound));
        // A Creative Voice File begins with the letter C, a WAV file with RIFF, so the first byte
        // tells them apart.
        if (data[0] == 'C')
          FX_PlayVOC(data, length, 0, 255, 255, 255, 255, 0);
        else
          FX_PlayWAV(data, length, 0, 255, 255, 255, 255, 0);
      }
      CloseWindow(message);
    }
  }
  int shutdown = ShutdownSoundForTest();
  // The file is closed only after the sound library is down, when no voice can be playing from it
  // any more.
  if (opened) RTS_Shutdown();
  if (status != FX_Ok || shutdown != FX_Ok) ErrorWindow(FX_ErrorString(FX_Error));
}

void InitializeSoundAndMusic() {
  for (auto [menu, device] : {std::pair{SoundFXMenu, FXDevice}, std::pair{MusicMenu, MusicDevice}}) {
    if (!menu) continue;
    MenuSection* s = menu->sections[0];
    // Without a match the current entry stays as it was; with several, the last one wins.
    for (int32_t i = 0; i < s->numentries; i++)
      if (s->entries[i]->argument == device) s->curentry = int16_t(i);
  }
}
