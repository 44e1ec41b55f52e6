// The virtual disc: a host folder of track files played through the audio
// output.  See cdrom.h.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio_formats.h"
#include "platform/audio_out.h"
#include "platform/cdrom.h"
#include "platform/file.h"

namespace plt {

namespace {

constexpr uint16_t kCdGeneralFailure = 0x800C;
constexpr int32_t kDataSectorBytes = 2048;
// Two seconds, in sectors.
constexpr int32_t kShortestTrack = 2 * kCdSectorsPerSecond;
// Data tracks are silence at this rate.
constexpr uint32_t kSilenceRate = 44100;
// Enough of a WAV file to find its format and its data chunk.
constexpr int64_t kHeadBytes = 64 * 1024;

// Assembles the bytes little-endian, as RIFF stores its sizes, whatever the byte order of the
// host.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One track of the disc. Start and length count sectors, while frames counts sample frames at the
// track's own rate. The pcm pointer looks into file, so the two must be changed together, and it
// is null while nothing is loaded.
struct Track {
  std::string path;
  bool audio = false;
  int32_t start = 0;   // sector
  int32_t length = 0;  // sectors
  uint32_t rate = kSilenceRate;
  uint8_t bits = 16, channels = 2;
  uint32_t frames = 0;
  std::vector<uint8_t> file;         // loaded while a play covers the track
  const uint8_t* pcm = nullptr;      // its first frame, in file
};

// "TRACKnn.ext" -> nn, else 0.
int TrackNumber(const std::string& name, std::string* ext) {
  // Eight characters are the least that hold TRACK, two digits and the dot, which keeps the
  // indexing below in range.
  if (name.size() < 8) return 0;
  std::string upper = name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (upper.compare(0, 5, "TRACK") != 0 || !std::isdigit(static_cast<unsigned char>(upper[5])) ||
      !std::isdigit(static_cast<unsigned char>(upper[6])) || upper[7] != '.')
    return 0;
  *ext = upper.substr(8);
  // For example "track07.wav" gives 7, with "WAV" in *ext.
  return (upper[5] - '0') * 10 + (upper[6] - '0');
}

// Rounds up, so that a partly filled last sector still counts: at 75 sectors a second, 44101
// frames at 44100 Hz take 76. The rate must not be zero, and the result is at least 1.
int32_t SectorsOf(uint64_t frames, uint32_t rate) {
  uint64_t s = (frames * kCdSectorsPerSecond + rate - 1) / rate;
  return int32_t(std::clamp<uint64_t>(s, 1, 0x7FFFFFF));
}

// Makes a silent track of at least kShortestTrack. The frame count is worked out from the length,
// so the silence lasts just as long as its sectors: at 75 sectors a second, 150 sectors are 150 *
// 588 = 88200 frames.
void DataTrack(Track* t, int32_t sectors) {
  t->audio = false;
  t->length = std::max(sectors, kShortestTrack);
  t->rate = kSilenceRate;
  t->frames = uint32_t(int64_t(t->length) * (kSilenceRate / kCdSectorsPerSecond));
}

// Format and length of a WAV file from its head; false with *why.
bool ReadWavHead(const std::string& path, Track* t, const char** why) {
  int f = FileOpen(path, kFileRead);
  if (f < 0) {
    *why = "cannot be opened";
    return false;
  }
  int64_t size = FileSize(f);
  // A negative size is clamped to zero, which gives an empty head for ParseWave to judge.
  std::vector<uint8_t> head(size_t(std::clamp<int64_t>(size, 0, kHeadBytes)));
  int64_t got = head.empty() ? 0 : FileRead(f, head.data(), int64_t(head.size()));
  FileClose(f);
  AudioClip clip;
  if (got != int64_t(head.size()) || !ParseWave(head.data(), head.size(), &clip, why)) {
    if (got != int64_t(head.size())) *why = "cannot be read";
    return false;
  }
  // The chunk's own length says how much follows; the file may hold less.
  int64_t offset = clip.data - head.data();
  // The four bytes before the samples are the size field of the data chunk. It is read from there
  // because the head may hold only the beginning of the samples.
  uint64_t claimed = Get32(clip.data - 4);
  uint64_t bytes = std::min<uint64_t>(claimed, uint64_t(size - offset));
  uint32_t frameBytes = uint32_t(clip.channels) * clip.bits / 8;
  t->audio = true;
  t->rate = clip.rate;
  t->bits = clip.bits;
  t->channels = clip.channels;
  t->frames = uint32_t(std::min<uint64_t>(bytes / frameBytes, 0x7FFFFFFF));
  t->length = SectorsOf(t->frames, t->rate);
  return true;
}

// The tracks from the lowest number found to the highest; *lowest its number.
std::vector<Track> ReadFolder(const std::string& folder, int* lowest) {
  struct Found {
    int number;
    std::string path, ext;
  };
  std::vector<Found> found;
  for (const DirectoryEntry& e : ListDirectory(folder)) {
    std::string ext;
    int n = e.directory ? 0 : TrackNumber(e.name, &ext);
    // Drops folders, names that are not tracks, and TRACK00.
    if (n < 1) continue;
    // Two files of one number: the first by name is the track.
    if (std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.number == n; })) continue;
    found.push_back({n, folder + "/" + e.name, ext});
  }
  std::vector<Track> tracks;
  if (found.empty()) return tracks;
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.number < b.number; });
  *lowest = found.front().number;
  int32_t at = 0;
  size_t next = 0;
  // Walks every number in the range, gaps included, so that a track's index in the vector is its
  // number minus *lowest. ReadTrackInfo and ReadPosition count on that.
  for (int n = *lowest; n <= found.back().number; n++) {
    Track t;
    if (next < found.size() && found[next].number == n) {
      const Found& f = found[next++];
      t.path = f.path;
      const char* why = nullptr;
      if (f.ext != "WAV") {
        // Anything but a WAV is a data track, sized as if its bytes filled sectors of 2048: a file
        // of 1,024,000 bytes is 500 sectors.
        DataTrack(&t, int32_t(std::min<long long>(FileLength(f.path), 0x7FFFFFFF) / kDataSectorBytes));
      } else if (!ReadWavHead(f.path, &t, &why)) {
        std::fprintf(stderr, "virtual CD: %s: %s; a data track stands in\n", f.path.c_str(), why);
        DataTrack(&t, 0);
      }
    } else {
      std::fprintf(stderr, "virtual CD: %s has no TRACK%02d; a data track stands in\n", folder.c_str(), n);
      DataTrack(&t, 0);
    }
    // Tracks lie end to end from sector 0, so each one starts where the one before it stops.
    // LeadOut and the search in Play rely on it.
    t.start = at;
    at += t.length;
    tracks.push_back(std::move(t));
  }
  return tracks;
}

// Returns one sample in the signed 16-bit range. A channel the track lacks falls back to channel
// 0, so mono is heard on both sides. Eight-bit samples are unsigned around 128: 128 becomes 0 and
// 255 becomes 32512.
int32_t Sample(const Track& t, uint32_t frame, int channel) {
  if (channel >= t.channels) channel = 0;
  size_t at = (size_t(frame) * t.channels + size_t(channel)) * (t.bits / 8);
  if (t.bits == 8) return (int32_t(t.pcm[at]) - 128) * 256;
  return int16_t(uint16_t(t.pcm[at] | t.pcm[at + 1] << 8));
}

}  // namespace

// The disc and its playback position, shared between the caller's methods and the audio output,
// which pulls sound through Mix. Mix takes no lock itself; the methods of VirtualDisc hold
// AudioLock while they change what it reads.
struct VirtualDisc::State : AudioSource {
  std::string folder;
  bool read = false;
  bool doorOpen = false;
  bool locked = false;
  bool acquired = false;
  std::vector<Track> tracks;
  int lowest = 0;
  CdChannels channels;
  // Playback: the track and frame (16.16) being played, up to endSector.
  bool playing = false, paused = false;
  size_t track = 0;
  // The low 16 bits are the fraction of a frame and the rest is the frame number, so long tracks
  // do not overflow it.
  uint64_t pos = 0;
  int32_t endSector = 0;
  int32_t headSector = 0;  // where a seek left the head
  int32_t outRate = 44100;

  bool Ready() const { return read && !doorOpen && !tracks.empty(); }
  int32_t LeadOut() const { return tracks.empty() ? 0 : tracks.back().start + tracks.back().length; }
  // The sector under the head, worked out from the frame position. It is capped at the track's
  // last sector, so it never reports the next track before Mix has moved there.
  int32_t SectorNow() const {
    if (track >= tracks.size()) return LeadOut();
    const Track& t = tracks[track];
    return t.start + int32_t(std::min<uint64_t>((pos >> 16) * kCdSectorsPerSecond / t.rate, uint64_t(t.length - 1)));
  }

  void SetRate(int32_t rate) override { outRate = rate > 0 ? rate : 44100; }

  // Adds the disc's sound to mix and moves the position on by one step per output frame. With a
  // null mix, a data track or a track that has no samples loaded, nothing is added but time still
  // passes, so position reports keep moving.
  void Mix(int32_t* mix, int32_t frames) override {
    int32_t i = 0;
    while (i < frames && playing && !paused) {
      if (track >= tracks.size()) {
        headSector = LeadOut();
        playing = false;
        break;
      }
      const Track& t = tracks[track];
      uint64_t f = pos >> 16;
      // The end of a track leads straight into the next one, without using up an output frame.
      if (f >= t.frames) {
        track++;
        pos = 0;
        continue;
      }
      // The end is checked by sector, so a play can stop in the middle of a track.
      if (t.start + int32_t(f * kCdSectorsPerSecond / t.rate) >= endSector) {
        headSector = endSector;
        playing = false;
        break;
      }
      if (mix && t.audio && t.pcm) {
        uint32_t frac = uint32_t(pos & 0xFFFF);
        // The last frame has no successor and is interpolated with itself.
        uint32_t g = f + 1 < t.frames ? uint32_t(f + 1) : uint32_t(f);
        int32_t in[2];
        for (int c = 0; c < 2; c++) {
          int32_t a = Sample(t, uint32_t(f), c), b = Sample(t, g, c);
          // Linear interpolation: a = 100, b = 200 and frac = 0x8000 give 100 + 50 = 150.
          in[c] = a + int32_t((int64_t(b - a) * frac) >> 16);
        }
        for (int out = 0; out < 2; out++) {
          // Each output has a pair: the input it listens to, then a volume where 255 is full. An
          // input of 2 or more mutes the output.
          uint8_t input = channels.pairs[2 * out];
          if (input < 2) mix[2 * i + out] += in[input] * channels.pairs[2 * out + 1] / 255;
        }
      }
      // The step is the ratio of the rates in 16.16: a 22050 Hz track on a 44100 Hz output moves
      // 0x8000, half a frame, each time.
      pos += (uint64_t(t.rate) << 16) / uint64_t(outRate);
      i++;
    }
  }

  // Notes the sector before clearing the flags, since ReadPosition reports headSector once nothing
  // plays.
  void Stop() {
    if (playing) headSector = SectorNow();
    playing = paused = false;
  }

  // Loads the files of the tracks a play from start to end covers, and lets
  // the others go.  Runs outside the output's lock; Swap installs them.
  std::vector<std::vector<uint8_t>> LoadRange(int32_t start, int32_t end) const {
    // One entry per track. An entry stays empty when the track is not needed or its file is still
    // loaded.
    std::vector<std::vector<uint8_t>> files(tracks.size());
    for (size_t k = 0; k < tracks.size(); k++) {
      const Track& t = tracks[k];
      // Both ranges exclude their end, so a track that only touches the play at a border is
      // skipped.
      if (!t.audio || t.start >= end || t.start + t.length <= start) continue;
      if (!t.file.empty()) continue;  // still loaded
      if (!ReadWholeFile(t.path, &files[k]))
        std::fprintf(stderr, "virtual CD: %s cannot be read; it plays silence\n", t.path.c_str());
    }
    return files;
  }

  // Puts the files from LoadRange in place and frees those of tracks outside the range. The caller
  // holds the lock, because Mix reads through pcm, and passes the same start and end as it gave
  // LoadRange.
  void Swap(std::vector<std::vector<uint8_t>>& files, int32_t start, int32_t end) {
    for (size_t k = 0; k < tracks.size(); k++) {
      Track& t = tracks[k];
      bool covered = t.audio && t.start < end && t.start + t.length > start;
      if (!covered) {
        t.file.clear();
        t.file.shrink_to_fit();
        t.pcm = nullptr;
        continue;
      }
      // Nothing new for this track: it keeps the samples it has, or stays silent if it has none.
      if (files[k].empty()) continue;
      // The move comes before the parse, so that clip.data points into the vector the track keeps.
      t.file = std::move(files[k]);
      AudioClip clip;
      const char* why = nullptr;
      // The track's sectors and the step in Mix were worked out from the format first read, so a
      // file in another format cannot be used.
      if (ParseWave(t.file.data(), t.file.size(), &clip, &why) && clip.rate == t.rate && clip.bits == t.bits &&
          clip.channels == t.channels) {
        t.pcm = clip.data;
        // A file that shrank since the disc was read plays what is left.
        t.frames = std::min(t.frames, clip.frames);
      } else {
        std::fprintf(stderr, "virtual CD: %s changed since the disc was read; it plays silence\n", t.path.c_str());
        t.file.clear();
        t.pcm = nullptr;
      }
    }
  }
};

VirtualDisc::VirtualDisc(std::string folder) : s_(std::make_unique<State>()) { s_->folder = std::move(folder); }

// The output holds a plain pointer to the state, so Close has to take it back before the state is
// freed.
VirtualDisc::~VirtualDisc() { Close(); }

bool VirtualDisc::Open() {
  // Only the first open reads the folder; later ones keep the tracks and the position.
  if (!s_->read) CloseDoor();
  return true;
}

void VirtualDisc::Close() {
  {
    AudioLock lock;
    s_->Stop();
  }
  if (s_->acquired) {
    // Undone in the reverse order of Play, which acquires the output and then adds the source.
    AudioOut::Get().RemoveSource(s_.get());
    AudioOut::Get().Release();
    s_->acquired = false;
  }
}

std::string VirtualDisc::Root() const { return s_->folder; }

bool VirtualDisc::OpenDoor() {
  AudioLock lock;
  // A locked door stays shut, and a play in progress goes on.
  if (s_->locked) return false;
  s_->Stop();
  s_->doorOpen = true;
  return true;
}

void VirtualDisc::CloseDoor(std::string_view folder) {
  if (!folder.empty()) s_->folder = std::string(folder);
  int lowest = 0;
  // The folder is read before the lock is taken, so the output does not wait on the disk. Only the
  // exchange of the track lists happens under the lock.
  std::vector<Track> tracks = ReadFolder(s_->folder, &lowest);
  AudioLock lock;
  s_->Stop();
  s_->tracks = std::move(tracks);
  s_->lowest = lowest;
  s_->headSector = 0;
  s_->doorOpen = false;
  s_->read = true;
}

uint16_t VirtualDisc::ReadDiscInfo(CdDiscInfo* info) {
  AudioLock lock;
  if (!s_->Ready()) return kCdNotReady;
  info->lowest = uint8_t(s_->lowest);
  info->highest = uint8_t(s_->lowest + int(s_->tracks.size()) - 1);
  info->leadOut = CdSectorToMsf(s_->LeadOut());
  // The busy bit is added only while sound is running; a paused disc is not busy.
  return s_->playing && !s_->paused ? kCdDone | kCdBusy : kCdDone;
}

uint16_t VirtualDisc::ReadTrackInfo(int32_t track, CdTrackInfo* info) {
  AudioLock lock;
  if (!s_->Ready()) return kCdNotReady;
  int32_t k = track - s_->lowest;
  if (k < 0 || k >= int32_t(s_->tracks.size())) return kCdSectorNotFound;
  const Track& t = s_->tracks[size_t(k)];
  info->start = CdSectorToMsf(t.start);
  info->control = t.audio ? 0 : kCdDataTrack;
  return kCdDone;
}

uint16_t VirtualDisc::ReadChannels(CdChannels* channels) {
  AudioLock lock;
  *channels = s_->channels;
  return kCdDone;
}

uint16_t VirtualDisc::ReadStatus(uint32_t* status) {
  AudioLock lock;
  uint32_t st = kCdPlaysAudio;
  if (s_->doorOpen) st |= kCdDoorOpen;
  if (!s_->locked) st |= kCdDoorUnlocked;
  // An open door also counts as no disc, because Ready fails for it.
  if (!s_->Ready()) st |= kCdNoDisc;
  *status = st;
  return kCdDone;
}

uint16_t VirtualDisc::ReadPosition(CdPosition* position) {
  AudioLock lock;
  if (!s_->Ready()) return kCdNotReady;
  CdPosition p;
  p.playing = s_->playing && !s_->paused;
  p.paused = s_->paused;
  // A paused play still has playing set, so it reports where it was halted; otherwise the head is
  // where a stop, a seek or the end of a play left it.
  p.sector = s_->playing ? s_->SectorNow() : s_->headSector;
  if (s_->playing && s_->track < s_->tracks.size()) p.track = uint8_t(s_->lowest + int(s_->track));
  *position = p;
  return kCdDone;
}

uint16_t VirtualDisc::SetChannels(const CdChannels& channels) {
  AudioLock lock;
  s_->channels = channels;
  return kCdDone;
}

uint16_t VirtualDisc::LockDoor(bool lock) {
  AudioLock hold;
  if (s_->doorOpen) return kCdNotReady;
  s_->locked = lock;
  return kCdDone;
}

uint16_t VirtualDisc::Seek(int32_t sector) {
  AudioLock lock;
  if (!s_->Ready()) return kCdNotReady;
  if (sector < 0 || sector >= s_->LeadOut()) return kCdSectorNotFound;
  // A seek ends the current play, paused or not, and does not start another.
  s_->Stop();
  s_->headSector = sector;
  return kCdDone;
}

// Plays count sectors from start, cut off at the lead-out. It works in three stages: check under
// the lock, load the files without it, then take it again to install them and set the position. A
// count of zero or less succeeds and leaves a running play alone.
uint16_t VirtualDisc::Play(int32_t start, int32_t count) {
  int32_t end;
  std::vector<std::vector<uint8_t>> files;
  {
    AudioLock lock;
    if (!s_->Ready()) return kCdNotReady;
    if (start < 0 || start >= s_->LeadOut()) return kCdSectorNotFound;
    if (count <= 0) return kCdDone;
    end = int32_t(std::min<int64_t>(int64_t(start) + count, s_->LeadOut()));
  }
  // The files are read before the lock is taken, so the output never waits on the disk.
  files = s_->LoadRange(start, end);
  // The output is claimed by the first play and kept until Close, so later plays skip this.
  if (!s_->acquired) {
    AudioOut::Get().Acquire(AudioFormat{}, false);
    AudioOut::Get().AddSource(s_.get());
    s_->acquired = true;
  }
  AudioLock lock;
  // Checked again because the door may have been opened while the files were loading.
  if (!s_->Ready()) return kCdNotReady;
  s_->Swap(files, start, end);
  // Finds the last track that begins at or before start.
  size_t k = 0;
  while (k + 1 < s_->tracks.size() && s_->tracks[k + 1].start <= start) k++;
  const Track& t = s_->tracks[k];
  s_->track = k;
  // Rounded up, so that the frame does not fall in the sector before start. With 75 sectors a
  // second and a rate of 8000, sector 1 begins at frame 107; frame 106 would still count as sector
  // 0.
  s_->pos = ((uint64_t(start - t.start) * t.rate + kCdSectorsPerSecond - 1) / kCdSectorsPerSecond) << 16;
  s_->endSector = end;
  s_->headSector = start;
  s_->playing = true;
  s_->paused = false;
  return kCdDone;
}

uint16_t VirtualDisc::StopAudio() {
  AudioLock lock;
  if (!s_->read) return kCdNotReady;
  // The first stop pauses and can be resumed. A second one drops the play, and ResumeAudio then
  // fails.
  if (s_->playing && !s_->paused) {
    s_->paused = true;
  } else {
    s_->Stop();
  }
  return kCdDone;
}

uint16_t VirtualDisc::ResumeAudio() {
  AudioLock lock;
  if (!s_->paused) return kCdGeneralFailure;
  s_->paused = false;
  return kCdDone;
}

}  // namespace plt
