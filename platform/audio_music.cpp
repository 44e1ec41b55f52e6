// The song player behind the MUSIC_ routines: one song at a time, its events
// sent to the synth between blocks of 64 frames (1.5 ms at 44100 Hz), its
// sound scaled by the music volume and its fade.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_out.h"
#include "platform/midi.h"

namespace {

constexpr int32_t kBlockFrames = 64;
// A song shorter than this does not loop: it would restart in every block.
constexpr int64_t kShortestLoop = 10000;

enum Fault { kFaultNone, kFaultNotStarted, kFaultCard, kFaultSong };

const char* const kFaultText[] = {
    "No error.",
    "The music player is not started.",
    "Invalid music card number.",
    "Invalid MIDI song.",
};

// Plays a song against a clock of output frames: pos is the time and next the first event not yet
// sent. Without a synth both still advance, so a song ends on time in silence.
class MusicPlayer : public plt::AudioSource {
 public:
  void Mix(int32_t* mix, int32_t frames) override;
  void SetRate(int32_t rate) override;

  void Play(plt::MidiSong&& song, bool loop);
  void Stop();
  void MakeSynth();

  bool started = false;
  plt::MidiSong song;
  bool playing = false, loop = false;
  size_t next = 0;
  int64_t pos = 0;  // frames since the song (or its last loop) began
  int32_t rate = 44100;
  int32_t volume = 255;
  bool fading = false;
  int32_t fadeFrom = 0, fadeTo = 0;
  int64_t fadeTotal = 0, fadeDone = 0;
  std::unique_ptr<plt::MidiSynth> synth;

 private:
  void Send(const plt::MidiEvent& e);
  void Fade(int32_t frames);
  // What a new synth must be told to sound like the old one: per channel the
  // bank, program and the controllers songs set up once.
  struct ChannelState {
    int16_t program = -1;
    int16_t bank = -1;
    int16_t volume = -1, pan = -1, expression = -1;
  } channels_[16];
  std::vector<float> left_, right_;
};

MusicPlayer gMusic;
Fault gFault = kFaultNone;
char gFaultText[160];

int Failed(Fault fault, const std::string& detail = std::string()) {
  gFault = fault;
  if (detail.empty())
    std::snprintf(gFaultText, sizeof gFaultText, "%s", kFaultText[fault]);
  else
    std::snprintf(gFaultText, sizeof gFaultText, "%s (%s)", kFaultText[fault], detail.c_str());
  return MUSIC_Error;
}

// Notes the channel's settings even when there is no synth, so that MakeSynth can pass them to one
// built in mid-song.
void MusicPlayer::Send(const plt::MidiEvent& e) {
  ChannelState& c = channels_[e.status & 0x0F];
  uint8_t kind = e.status & 0xF0;
  if (kind == 0xC0) c.program = e.data1;
  if (kind == 0xB0) {
    if (e.data1 == 0) c.bank = e.data2;
    if (e.data1 == 7) c.volume = e.data2;
    if (e.data1 == 10) c.pan = e.data2;
    if (e.data1 == 11) c.expression = e.data2;
  }
  if (synth) synth->Send(e.status, e.data1, e.data2);
}

void MusicPlayer::MakeSynth() {
  // An output that nobody hears gets no synth; SetRate tries again when the output changes.
  if (synth || !plt::AudioOut::Get().Audible()) return;
  synth = plt::CreateMidiSynth(rate);
  if (!synth) return;
  for (int ch = 0; ch < 16; ch++) {
    const ChannelState& c = channels_[ch];
    uint8_t cc = uint8_t(0xB0 | ch);
    // The bank goes before the program, since in MIDI a bank choice takes effect with the next
    // program change. Values of -1 were never set by the song and are left at the synth's
    // defaults.
    if (c.bank >= 0) synth->Send(cc, 0, uint8_t(c.bank));
    if (c.program >= 0) synth->Send(uint8_t(0xC0 | ch), uint8_t(c.program), 0);
    if (c.volume >= 0) synth->Send(cc, 7, uint8_t(c.volume));
    if (c.pan >= 0) synth->Send(cc, 10, uint8_t(c.pan));
    if (c.expression >= 0) synth->Send(cc, 11, uint8_t(c.expression));
  }
}

void MusicPlayer::SetRate(int32_t newRate) {
  // Goes on at an unchanged rate too if the output is now audible and there is no synth yet.
  if (newRate == rate && (synth || !plt::AudioOut::Get().Audible())) return;
  // Keeps the time, not the frame count: 44100 frames at 44100 Hz become 22050 at 22050 Hz, still
  // one second. The fade below is scaled the same way.
  pos = pos * newRate / rate;
  if (fading) {
    fadeTotal = fadeTotal * newRate / rate;
    fadeDone = fadeDone * newRate / rate;
  }
  // Changed only after the scaling above, which needs the old rate, and before MakeSynth, which
  // needs the new one.
  rate = newRate;
  // The synth renders at one rate for its life.
  synth.reset();
  if (playing) MakeSynth();
}

void MusicPlayer::Play(plt::MidiSong&& s, bool looping) {
  // Clears the old song's channel settings and resets the synth before the new song's first
  // events.
  Stop();
  song = std::move(s);
  loop = looping;
  next = 0;
  pos = 0;
  playing = true;
  MakeSynth();
}

// Leaves song and pos alone, so the position and length can still be asked for after the end.
void MusicPlayer::Stop() {
  playing = false;
  for (ChannelState& c : channels_) c = ChannelState{};
  if (synth) synth->Reset();
}

// Works from the fade's start each time, so rounding does not add up: from 200 to 100, half done,
// gives 200 - 50 = 150. The last step sets the target exactly.
void MusicPlayer::Fade(int32_t frames) {
  if (!fading) return;
  fadeDone += frames;
  if (fadeDone >= fadeTotal) {
    volume = fadeTo;
    fading = false;
  } else {
    volume = fadeFrom + int32_t((fadeTo - fadeFrom) * fadeDone / fadeTotal);
  }
}

void MusicPlayer::Mix(int32_t* mix, int32_t frames) {
  if (!started) return;
  while (frames > 0) {
    // A fade goes on with no song playing, so code waiting on MUSIC_FadeActive sees it finish.
    if (!playing) {
      Fade(frames);
      return;
    }
    // Time in microseconds at the start of the block; one block at 44100 Hz adds about 1451.
    // Events due by now are sent before the block is rendered.
    int64_t now = pos * 1000000 / rate;
    while (next < song.events.size() && song.events[next].time <= now) Send(song.events[next++]);
    // The song lasts its full length even after its last event has been sent.
    if (next == song.events.size() && now >= song.length) {
      if (loop && song.length >= kShortestLoop) {
        if (synth) synth->Reset();
        next = 0;
        pos = 0;
        // Goes round again without using up frames, so the events at time 0 are sent before the
        // next block.
        continue;
      }
      Stop();
      continue;
    }
    int32_t n = std::min(frames, kBlockFrames);
    if (mix && synth) {
      left_.resize(kBlockFrames);
      right_.resize(kBlockFrames);
      synth->Render(left_.data(), right_.data(), n);
      // Read once per block, so a fade changes the level in steps of at most 64 frames.
      float gain = 32767.0f * float(volume) / 255.0f;
      for (int32_t i = 0; i < n; i++) {
        mix[2 * i] += int32_t(left_[i] * gain);
        mix[2 * i + 1] += int32_t(right_[i] * gain);
      }
    }
    Fade(n);
    pos += n;
    frames -= n;
    if (mix) mix += 2 * n;
  }
}

}  // namespace

int MUSIC_Init(int card, int port) {
  (void)port;
  // Checked before the shutdown, so a bad card number leaves a running player and its song alone.
  if (card < 0 || card >= kFxCardCount) return Failed(kFaultCard);
  if (gMusic.started) MUSIC_Shutdown();
  plt::AudioOut& out = plt::AudioOut::Get();
  out.Acquire(plt::AudioFormat{}, false);
  out.AddSource(&gMusic);
  plt::AudioLock lock;
  gMusic.started = true;
  gMusic.volume = 255;
  gMusic.fading = false;
  return MUSIC_Ok;
}

int MUSIC_Shutdown() {
  {
    plt::AudioLock lock;
    if (!gMusic.started) return MUSIC_Ok;
    gMusic.Stop();
    gMusic.started = false;
    gMusic.synth.reset();
    plt::AudioOut::Get().RemoveSource(&gMusic);
  }
  // Stands outside the lock's scope, because closing the device waits for its thread, which may
  // itself be waiting for the lock.
  plt::AudioOut::Get().Release();
  return MUSIC_Ok;
}

const char* MUSIC_ErrorString(int code) {
  if (code == MUSIC_Ok) return kFaultText[kFaultNone];
  if (code == MUSIC_Error || code == MUSIC_Warning) return gFaultText[0] ? gFaultText : kFaultText[gFault];
  return "Unknown music error code.";
}

// Also ends a running fade, which would otherwise overwrite the new volume in the next block.
void MUSIC_SetVolume(int volume) {
  plt::AudioLock lock;
  gMusic.volume = std::clamp(volume, 0, 255);
  gMusic.fading = false;
}

int MUSIC_GetVolume() {
  plt::AudioLock lock;
  return gMusic.volume;
}

int MUSIC_PlaySong(const uint8_t* song, uint32_t length, int loop) {
  if (!gMusic.started) return Failed(kFaultNotStarted);
  plt::MidiSong parsed;
  std::string why;
  // Parsed before the lock is taken, so a long song does not hold up the mixing, and a bad one
  // leaves the current song playing.
  if (!plt::ParseMidiSong(song, length, &parsed, &why)) return Failed(kFaultSong, why);
  plt::AudioLock lock;
  gMusic.Play(std::move(parsed), loop != 0);
  return MUSIC_Ok;
}

void MUSIC_StopSong() {
  plt::AudioLock lock;
  gMusic.Stop();
}

int MUSIC_SongPlaying() {
  plt::AudioLock lock;
  return gMusic.started && gMusic.playing ? 1 : 0;
}

int MIDI_SongPlaying() { return MUSIC_SongPlaying(); }

// A new fade starts from wherever a running one has got to. 2000 ms at 44100 Hz are 88200 frames;
// a time of zero or below sets the volume at once.
void MUSIC_FadeVolume(int toVolume, int milliseconds) {
  plt::AudioLock lock;
  MusicPlayer& m = gMusic;
  m.fadeTo = std::clamp(toVolume, 0, 255);
  m.fadeFrom = m.volume;
  m.fadeTotal = int64_t(milliseconds) * m.rate / 1000;
  m.fadeDone = 0;
  m.fading = m.fadeTotal > 0;
  if (!m.fading) m.volume = m.fadeTo;
}

int MUSIC_FadeActive() {
  plt::AudioLock lock;
  return gMusic.fading ? 1 : 0;
}

void MUSIC_RegisterTimbreBank(const uint8_t*) {}

// Goes back to 0 at each loop and keeps its last value once the song has stopped.
int32_t MUSIC_SongPosition() {
  plt::AudioLock lock;
  return int32_t(gMusic.pos * 1000 / gMusic.rate);
}

int32_t MUSIC_SongLength() {
  plt::AudioLock lock;
  return int32_t(gMusic.song.length / 1000);
}

int MUSIC_SynthAvailable() { return plt::MidiSoundFont().empty() ? 0 : 1; }
