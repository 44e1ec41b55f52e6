/*
 * Builds the two test sounds in memory before main runs. The voice is mixed from four decaying
 * tones in a 32-bit buffer, then reduced to bytes between a header and a terminator. The song is
 * composed from a chord table and a tune table: each part collects its events in a Track in
 * whatever order is handy, and Chunk later sorts them and turns absolute ticks into delta times.
 * MakeTheme then joins the chunks behind the file header.
 */
#include "setup/testdata.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// The test voice

constexpr int32_t kVocSamples = 12628;
constexpr int32_t kVocRate = 10989;  // 1000000 / (256 - 165)
constexpr uint8_t kVocTimeConstant = 165;
constexpr int32_t kVocHeaderSize = 26;
constexpr uint16_t kVocVersion = 0x010A;

// One decaying triangle tone: frequency in Hz, start and length in samples;
// adds into the mix (16-bit scale).
void AddTone(std::vector<int32_t>& mix, uint32_t hertz, int32_t start, int32_t length, int32_t level) {
  // The 32-bit phase wraps once per wave, so the step is the tone's share of the sample rate times
  // 2^32. At 880 Hz a wave takes about 12.5 samples.
  const uint64_t step = (uint64_t(hertz) << 32) / kVocRate;
  uint32_t phase = 0;
  constexpr int32_t kAttack = 40;
  for (int32_t i = 0; i < length && start + i < int32_t(mix.size()); i++) {
    uint32_t p = phase >> 16;
    // The top 16 bits of the phase rise from -32768 to 32766 in the first half of the wave and
    // fall back in the second.
    int32_t wave = p < 32768 ? int32_t(p) * 2 - 32768 : int32_t(65535 - p) * 2 - 32768;
    // A fast rise, then a fall that slows towards silence.
    int32_t left = (length - i) * 256 / length;
    // The gain is in 256ths: it climbs over 40 samples, then falls with the square of the time
    // left. Halfway through the tone left is 128, so the gain is 64, a quarter.
    int32_t envelope = i < kAttack ? i * 256 / kAttack : left * left / 256;
    mix[size_t(start + i)] += int32_t(int64_t(wave) * envelope / 256 * level / 256);
    phase += uint32_t(step);
  }
}

std::vector<uint8_t> MakeTestVoc() {
  std::vector<int32_t> mix(kVocSamples, 0);
  AddTone(mix, 880, 0, 6400, 150);
  AddTone(mix, 1760, 0, 2400, 40);
  // The second note enters at sample 5600 while the first rings on to 6400, so the two overlap
  // instead of leaving a gap.
  AddTone(mix, 659, 5600, kVocSamples - 5600, 170);
  AddTone(mix, 1318, 5600, 3000, 40);
  const char kMagic[] = "Creative Voice File\x1A";
  // The 20 bytes leave out the literal's closing zero; with the three words below they make up the
  // 26 bytes of the header.
  std::vector<uint8_t> out(kMagic, kMagic + 20);
  auto put16 = [&](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  put16(kVocHeaderSize);
  put16(kVocVersion);
  // The check word is derived from the version: ~0x010A is 0xFEF5, and adding 0x1234 gives 0x1129
  // once cut to 16 bits. It has to change along with the version.
  put16(uint16_t(~kVocVersion + 0x1234));
  // Block 1: sound data, its length counting the time constant and packing.
  const uint32_t blockLength = kVocSamples + 2;
  out.push_back(1);
  out.push_back(uint8_t(blockLength));
  out.push_back(uint8_t(blockLength >> 8));
  out.push_back(uint8_t(blockLength >> 16));
  out.push_back(kVocTimeConstant);
  out.push_back(0);  // 8-bit unsigned
  // Silence sits at 128. The lowest mix value, -32768, would give 0 and is raised to 1; the
  // highest, 32767, gives 255.
  for (int32_t s : mix) out.push_back(uint8_t(std::clamp(128 + s / 256, 1, 255)));
  out.push_back(0);  // terminator
  return out;
}

// ---------------------------------------------------------------------------
// The test song

constexpr int32_t kTicksPerQuarter = 480;
constexpr int32_t kEighth = kTicksPerQuarter / 2;
constexpr int32_t kBar = kTicksPerQuarter * 4;
constexpr int32_t kBars = 8;
constexpr uint32_t kTempo = 500000;  // microseconds a quarter: 120 a minute
constexpr uint8_t kDrumChannel = 9;

// A complete MIDI message at an absolute tick, status byte included, so events can be sorted
// without depending on their neighbours.
struct Event {
  int32_t tick;
  int32_t order;  // at one tick: note-offs before anything else
  std::vector<uint8_t> bytes;
};

class Track {
 public:
  // The length is written as one byte, which is a valid variable-length number only below 128, so
  // data must stay shorter than that.
  void Meta(uint8_t type, const std::string& data) {
    std::vector<uint8_t> b = {0xFF, type, uint8_t(data.size())};
    b.insert(b.end(), data.begin(), data.end());
    events_.push_back({0, 1, b});
  }
  void Control(uint8_t channel, uint8_t control, uint8_t value) {
    events_.push_back({0, 1, {uint8_t(0xB0 | channel), control, value}});
  }
  void Program(uint8_t channel, uint8_t program) {
    events_.push_back({0, 1, {uint8_t(0xC0 | channel), program}});
  }
  // Adds both ends of the note at once. Order 0 for the end and 2 for the start matter when a note
  // is struck again on the tick where it stops: the other way round, the old end would silence the
  // new note.
  void Note(uint8_t channel, int32_t tick, int32_t length, uint8_t note, uint8_t velocity) {
    events_.push_back({tick, 2, {uint8_t(0x90 | channel), note, velocity}});
    events_.push_back({tick + length, 0, {uint8_t(0x80 | channel), note, 0}});
  }
  // The chunk: delta times as variable-length numbers, then the end.
  std::vector<uint8_t> Chunk() const {
    std::vector<Event> sorted = events_;
    // The sort is stable, so the name, program and controls, all at tick 0 with order 1, keep the
    // order in which they were added.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    int32_t last = 0;
    // Writes the distance from the previous event in groups of 7 bits, highest first, with the top
    // bit set on all but the last byte. 240 becomes 81 70, and 0 still takes one byte. Since last
    // moves on with each call, ticks must never go backwards; the sort sees to that.
    auto delta = [&](int32_t tick) {
      uint32_t v = uint32_t(tick - last);
      last = tick;
      uint8_t groups[5];
      int n = 0;
      do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
      } while (v);
      while (n-- > 0) body.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
    };
    for (const Event& e : sorted) {
      delta(e.tick);
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end lies no earlier than tick 15360, eight bars of 1920, so a part that falls silent
    // early, or the tempo track with no notes, still lasts the full tune.
    delta(std::max(last, kBars * kBar));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
    uint32_t size = uint32_t(body.size());
    // The size counts the body only, without the four letters and itself, high byte first.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(size >> shift));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
  }

 private:
  std::vector<Event> events_;
};

// A minor: one chord a bar, root in the bass octave and the chord's notes.
struct Chord {
  uint8_t root;
  uint8_t notes[3];
};
constexpr Chord kChords[kBars] = {
    {45, {57, 60, 64}},  // Am
    {41, {53, 57, 60}},  // F
    {48, {55, 60, 64}},  // C
    {43, {55, 59, 62}},  // G
    {45, {57, 60, 64}},  // Am
    {50, {57, 62, 65}},  // Dm
    {40, {56, 59, 64}},  // E
    {45, {57, 60, 64}},  // Am
};

// The tune: notes and lengths in eighths, a bar at a time.
struct TuneNote {
  uint8_t note;
  uint8_t eighths;
};
// The lengths in a bar must add up to 8 eighths. PlayTune starts each bar at its own tick, so a
// wrong sum overlaps the next bar or leaves a gap but does not shift the rest.
const std::vector<TuneNote> kTune[kBars] = {
    {{76, 2}, {72, 1}, {69, 1}, {71, 2}, {72, 2}},
    {{77, 2}, {76, 1}, {74, 1}, {72, 4}},
    {{72, 2}, {76, 2}, {79, 2}, {76, 2}},
    {{74, 3}, {71, 1}, {67, 4}},
    {{81, 2}, {79, 1}, {76, 1}, {77, 2}, {76, 2}},
    {{74, 2}, {77, 2}, {81, 2}, {77, 2}},
    {{76, 2}, {80, 2}, {83, 2}, {80, 2}},
    {{81, 8}},
};

// An instrument track: its name, channel, General MIDI program, volume and pan.
Track Instrument(const char* name, uint8_t channel, uint8_t program, uint8_t volume, uint8_t pan) {
  Track t;
  t.Meta(0x03, name);
  // On the drum channel the note number picks the instrument, so the program argument is ignored
  // there.
  if (channel != kDrumChannel) t.Program(channel, program);
  t.Control(channel, 7, volume);
  t.Control(channel, 10, pan);
  return t;
}

void PlayTune(Track& t, uint8_t channel, int32_t fromBar, int8_t octave, uint8_t velocity) {
  for (int32_t bar = fromBar; bar < kBars; bar++) {
    int32_t tick = bar * kBar;
    for (const TuneNote& n : kTune[bar]) {
      int32_t length = n.eighths * kEighth;
      // Notes stop 20 ticks early to keep them apart: a quarter of 480 ticks sounds for 460.
      t.Note(channel, tick, length - 20, uint8_t(n.note + 12 * octave), velocity);
      tick += length;
    }
  }
}

std::vector<uint8_t> MakeTheme() {
  std::vector<Track> tracks;

  Track tempo;
  tempo.Meta(0x03, kThemeName);
  tempo.Meta(0x58, std::string("\x04\x02\x18\x08", 4));
  // The tempo takes three bytes, high byte first: 500000 is 07 A1 20.
  tempo.Meta(0x51, std::string{char(kTempo >> 16), char((kTempo >> 8) & 0xFF), char(kTempo & 0xFF)});
  // The list receives a copy, so a part must be complete before it is added; notes put in
  // afterwards would be lost.
  tracks.push_back(tempo);

  Track lead = Instrument("Lead", 0, 80, 100, 64);
  PlayTune(lead, 0, 0, 0, 100);
  tracks.push_back(lead);

  Track counter = Instrument("Clarinet", 1, 71, 80, 40);
  for (int32_t bar = 0; bar < kBars; bar++)
    for (int32_t half = 0; half < 2; half++)
      counter.Note(1, bar * kBar + half * kBar / 2, kBar / 2 - 20, uint8_t(kChords[bar].notes[1 + half] + 12), 70);
  tracks.push_back(counter);

  Track bass = Instrument("Bass", 2, 33, 110, 64);
  // In ticks the steps fall at 0, 720, 960 and 1440 of each bar.
  static const int32_t kBassSteps[] = {0, 3, 4, 6};  // in eighths
  for (int32_t bar = 0; bar < kBars; bar++)
    for (int32_t step : kBassSteps) bass.Note(2, bar * kBar + step * kEighth, kEighth - 10, kChords[bar].root, 100);
  tracks.push_back(bass);

  Track strings = Instrument("Strings", 3, 48, 70, 88);
  for (int32_t bar = 0; bar < kBars; bar++)
    for (uint8_t n : kChords[bar].notes) strings.Note(3, bar * kBar, kBar - 10, n, 60);
  tracks.push_back(strings);

  Track harp = Instrument("Harp", 4, 46, 75, 100);
  for (int32_t bar = 0; bar < kBars; bar++)
    for (int32_t i = 0; i < 8; i++) {
      static const int kPattern[] = {0, 1, 2, 1, 0, 1, 2, 1};
      harp.Note(4, bar * kBar + i * kEighth, kEighth, uint8_t(kChords[bar].notes[kPattern[i]] + 12), 55);
    }
  tracks.push_back(harp);

  Track brass = Instrument("Brass", 5, 61, 85, 30);
  for (int32_t bar = 0; bar < kBars; bar += 2)
    for (uint8_t n : kChords[bar].notes) brass.Note(5, bar * kBar, kTicksPerQuarter, n, 90);
  tracks.push_back(brass);

  Track choir = Instrument("Choir", 6, 52, 70, 64);
  for (int32_t bar = 4; bar < kBars; bar++) {
    // The choir, which joins at bar 4, sings the root two octaves up and the fifth above it: 45
    // gives 69 and 76.
    choir.Note(6, bar * kBar, kBar - 10, uint8_t(kChords[bar].root + 24), 60);
    choir.Note(6, bar * kBar, kBar - 10, uint8_t(kChords[bar].root + 31), 60);
  }
  tracks.push_back(choir);

  Track bells = Instrument("Glockenspiel", 7, 9, 60, 80);
  PlayTune(bells, 7, 4, 1, 70);
  tracks.push_back(bells);

  Track timpani = Instrument("Timpani", 8, 47, 90, 64);
  for (int32_t bar = 0; bar < kBars; bar++) timpani.Note(8, bar * kBar, kTicksPerQuarter, kChords[bar].root, 90);
  tracks.push_back(timpani);

  Track drums = Instrument("Drums", kDrumChannel, 0, 100, 64);
  enum : uint8_t { kKick = 36, kSnare = 38, kHat = 42, kCrash = 49 };
  for (int32_t bar = 0; bar < kBars; bar++) {
    int32_t at = bar * kBar;
    // Bars 0 and 4 open with a crash; in each bar the kick takes beats 0 and 2 and the snare beats
    // 1 and 3.
    if (bar % 4 == 0) drums.Note(kDrumChannel, at, kTicksPerQuarter, kCrash, 100);
    for (int32_t beat = 0; beat < 4; beat++)
      drums.Note(kDrumChannel, at + beat * kTicksPerQuarter, kEighth, beat % 2 ? kSnare : kKick, beat % 2 ? 90 : 110);
    for (int32_t i = 0; i < 8; i++) drums.Note(kDrumChannel, at + i * kEighth, kEighth / 2, kHat, i % 2 ? 50 : 70);
  }
  tracks.push_back(drums);

  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  // The track count comes from the list, so a further part needs no change here. The count and the
  // ticks per quarter are both high byte first; 480 is 01 E0.
  out.push_back(uint8_t(tracks.size() >> 8));
  out.push_back(uint8_t(tracks.size()));
  out.push_back(uint8_t(kTicksPerQuarter >> 8));
  out.push_back(uint8_t(kTicksPerQuarter));
  for (const Track& t : tracks) {
    std::vector<uint8_t> chunk = t.Chunk();
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace

const std::vector<uint8_t> testvoc = MakeTestVoc();
// Objects in one source file are initialised from top to bottom, and kTune is filled at run time
// too, so this line has to stay below it. Start-up code in another source file cannot rely on
// either array being filled yet.
const std::vector<uint8_t> theme = MakeTheme();
