/*
 * ParseMidiSong checks the header, walks the chunks and gives the body of each MTrk chunk to
 * ReadTrack, which appends events stamped with absolute ticks to one shared list. The list is then
 * sorted across tracks, and a single pass turns ticks into microseconds while following the tempo
 * changes. The song is not touched until every track has been read, so a refused file leaves the
 * caller's song as it was. Failures go through Fail, which sets the message when there is a place
 * for it and returns false.
 */
#include "platform/midi.h"

#include <algorithm>
#include <cstring>

namespace plt {
namespace {

constexpr int64_t kDefaultTempo = 500000;  // microseconds a quarter note
constexpr size_t kMaxTracks = 256;

uint32_t Get16BE(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Get32BE(const uint8_t* p) { return Get16BE(p) << 16 | Get16BE(p + 2); }

// One event before sorting, at its absolute tick. The pair of track and order is unique, which
// settles ties between events at the same tick.
struct RawEvent {
  uint64_t tick;
  uint32_t track, order;
  uint8_t status, data1, data2;
  // With status 0xFF, data1 holds the meta type: 0x51 for a tempo change, 0x2F for the end of the
  // track.
  int32_t tempo;  // a tempo change when status is 0xFF, else unused
};

class TrackReader {
 public:
  TrackReader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool Byte(uint8_t* out) {
    if (p_ >= end_) return false;
    *out = *p_++;
    return true;
  }
  // A variable-length number of at most four bytes.
  bool Number(uint32_t* out) {
    uint32_t v = 0;
    // Seven bits a byte, high part first, with the top bit set on all but the last: 81 48 gives 1
    // << 7 | 0x48 = 200. A fourth byte that still has the top bit set is refused.
    for (int i = 0; i < 4; i++) {
      uint8_t b;
      if (!Byte(&b)) return false;
      v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) {
        *out = v;
        return true;
      }
    }
    return false;
  }
  bool Skip(uint32_t n) {
    // Compared with the bytes left, so no pointer past the end is formed for a huge length.
    if (size_t(end_ - p_) < n) return false;
    p_ += n;
    return true;
  }
  const uint8_t* at() const { return p_; }
  bool done() const { return p_ >= end_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

bool ReadTrack(const uint8_t* data, size_t size, uint32_t track, std::vector<RawEvent>* out, std::string* error) {
  TrackReader r(data, size);
  uint64_t tick = 0;
  uint8_t running = 0;
  uint32_t order = 0;
  while (!r.done()) {
    uint32_t delta;
    if (!r.Number(&delta)) return Fail(error, "MIDI track ends inside an event time");
    tick += delta;
    uint8_t status;
    if (!r.Byte(&status)) return Fail(error, "MIDI track ends before an event");
    uint8_t d1 = 0, d2 = 0;
    if (status < 0x80) {
      // Channel statuses start at 0x80, so 0 can mean that none has been seen yet.
      if (!running) return Fail(error, "MIDI data byte without a status");
      d1 = status;
      // Running status: the byte just read was already the first data byte, so only the second may
      // still have to be read.
      status = running;
    } else if (status < 0xF0) {
      running = status;
      if (!r.Byte(&d1)) return Fail(error, "MIDI track ends inside an event");
    } else if (status == 0xFF) {
      uint8_t type;
      uint32_t length;
      if (!r.Byte(&type) || !r.Number(&length)) return Fail(error, "MIDI track ends inside a meta event");
      const uint8_t* body = r.at();
      if (!r.Skip(length)) return Fail(error, "MIDI meta event runs past its track");
      // The end event closes the track even when bytes follow it in the chunk.
      if (type == 0x2F) {
        out->push_back({tick, track, order++, 0xFF, 0x2F, 0, 0});
        return true;
      }
      if (type == 0x51 && length == 3) {
        // Three bytes, high first: 07 A1 20 is 500000. A tempo of 0 is ignored.
        int32_t tempo = int32_t(body[0]) << 16 | body[1] << 8 | body[2];
        if (tempo > 0) out->push_back({tick, track, order++, 0xFF, 0x51, 0, tempo});
      }
      continue;
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length;
      if (!r.Number(&length) || !r.Skip(length)) return Fail(error, "MIDI system exclusive runs past its track");
      continue;
    } else {
      return Fail(error, "MIDI system message in a file");
    }
    uint8_t kind = status & 0xF0;
    // Program change (Cx) and channel pressure (Dx) carry one data byte; d2 then stays 0.
    if (kind != 0xC0 && kind != 0xD0 && !r.Byte(&d2)) return Fail(error, "MIDI track ends inside an event");
    if ((d1 | d2) & 0x80) return Fail(error, "MIDI data byte above 127");
    out->push_back({tick, track, order++, status, d1, d2, 0});
  }
  // A track without its end event ends where its bytes do.
  out->push_back({tick, track, order, 0xFF, 0x2F, 0, 0});
  return true;
}

}  // namespace

bool ParseMidiSong(const uint8_t* data, size_t size, MidiSong* song, std::string* error) {
  if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) return Fail(error, "not a standard MIDI file");
  uint32_t headerLength = Get32BE(data + 4);
  // Size is at least 14 here, so the subtraction cannot wrap.
  if (headerLength < 6 || headerLength > size - 8) return Fail(error, "MIDI header runs past the end");
  uint32_t format = Get16BE(data + 8), tracks = Get16BE(data + 10), division = Get16BE(data + 12);
  if (format > 1) return Fail(error, "only MIDI file formats 0 and 1 are supported");
  if (tracks == 0 || tracks > kMaxTracks) return Fail(error, "MIDI track count out of range");
  // Microseconds per tick as a fraction: metrical time uses the tempo,
  // SMPTE time does not.
  bool smpte = division & 0x8000;
  int64_t ticksPerQuarter = division;
  int64_t smpteTicksPerSecond = 0;
  if (smpte) {
    // The high byte is the frame rate negated, the low byte the ticks per frame: E7 28 is 25
    // frames of 40 ticks, 1000 ticks a second.
    int fps = -int8_t(division >> 8);
    int perFrame = division & 0xFF;
    if (fps <= 0 || perFrame == 0) return Fail(error, "MIDI time division out of range");
    smpteTicksPerSecond = int64_t(fps == 29 ? 30 : fps) * perFrame;
  } else if (ticksPerQuarter == 0) {
    return Fail(error, "MIDI time division out of range");
  }

  std::vector<RawEvent> events;
  size_t pos = 8 + headerLength;
  uint32_t found = 0;
  // Chunks of other types are stepped over without being counted. Fewer tracks than the header
  // promises are accepted, as long as there is one.
  while (found < tracks && pos + 8 <= size) {
    uint32_t length = Get32BE(data + pos + 4);
    if (length > size - pos - 8) return Fail(error, "MIDI track runs past the end");
    if (std::memcmp(data + pos, "MTrk", 4) == 0) {
      if (!ReadTrack(data + pos + 8, length, found, &events, error)) return false;
      found++;
    }
    pos += 8 + size_t(length);
  }
  if (found == 0) return Fail(error, "MIDI file has no track");

  std::stable_sort(events.begin(), events.end(), [](const RawEvent& a, const RawEvent& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.track != b.track) return a.track < b.track;
    return a.order < b.order;
  });
  // Time in microseconds x ticks per quarter, so the tempo map keeps exact.
  song->events.clear();
  song->length = 0;
  int64_t tempo = kDefaultTempo;
  uint64_t lastTick = 0;
  __int128 acc = 0;
  for (const RawEvent& e : events) {
    uint64_t dt = e.tick - lastTick;
    lastTick = e.tick;
    int64_t time;
    if (smpte) {
      time = int64_t(__int128(e.tick) * 1000000 / smpteTicksPerSecond);
    } else {
      // The stretch up to this event runs at the tempo before it, so a tempo change counts only
      // from its own tick on. Dividing only the running sum keeps rounding from piling up: at 96
      // ticks a quarter and tempo 500000, tick 1 is 5208 and tick 96 exactly 500000.
      acc += __int128(dt) * tempo;
      time = int64_t(acc / ticksPerQuarter);
    }
    // Taken before meta events are dropped, so silence up to the end of a track counts.
    song->length = std::max(song->length, time);
    if (e.status == 0xFF) {
      if (e.data1 == 0x51) tempo = e.tempo;
      continue;
    }
    song->events.push_back({time, e.status, e.data1, e.data2});
  }
  return true;
}

}  // namespace plt
