// The DMV movie format: decoder and writer (docs/movies.md).
//
// Header (32 bytes, little-endian): "DMOV", u16 version, u16 width, u16
// height, u16 frame count, u32 frame time in microseconds, u32 size of the
// frame records, 12 zero bytes.  Then the frame records, then the CRC-32 of
// everything before it.  A frame record: u8 flags (bit 0: a palette of 768
// bytes follows), u32 size of the picture codes, the codes.  The codes fill
// the picture row by row: 00-7F copy c + 1 bytes that follow; 80-BF repeat
// the next byte c - 126 times; C0-FF keep c - 191 pixels of the frame before
// (all 0 before the first).
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/movie.h"

namespace plt {

namespace {

constexpr int kPaletteBytes = 768;
constexpr int kTrailerBytes = 4;
constexpr uint8_t kLiteralLast = 0x7F;
constexpr uint8_t kRepeatLast = 0xBF;
constexpr int kMaxLiteral = 128;
// 64 repeat codes starting at a length of 2 reach 65; the 64 skip codes start at 1 and reach 64.
constexpr int kMaxRepeat = 65;
constexpr int kMaxSkip = 64;
constexpr uint32_t kMicroseconds = 1000000;

uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

uint32_t Crc(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    // zlib takes the length as a uInt, so a larger size_t is fed in pieces of at most 1 GiB.
    uInt n = uInt(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, data, n);
    data += n;
    size -= n;
  }
  return uint32_t(crc);
}

// Runs the codes over a picture of count pixels; with out set, writes them.
// False when they run past the codes or the picture, or leave it unfilled.
bool RunCodes(const uint8_t* codes, uint32_t size, uint8_t* out, uint32_t count) {
  // at is the place in the codes and p the place in the picture. Neither passes its limit, so size
  // - at and count - p cannot wrap, and the tests below compare n with what is left.
  uint32_t at = 0, p = 0;
  while (at < size) {
    uint8_t c = codes[at++];
    uint32_t n;
    if (c <= kLiteralLast) {
      n = c + 1u;
      if (n > size - at || n > count - p) return false;
      if (out) std::memcpy(out + p, codes + at, n);
      at += n;
    } else if (c <= kRepeatLast) {
      // 0x81 repeats the next byte 3 times.
      n = c - 0x80u + 2;
      if (at >= size || n > count - p) return false;
      if (out) std::memset(out + p, codes[at], n);
      at++;
    } else {
      // A skip writes nothing, so out must still hold the frame before: C4 leaves 5 pixels as they
      // are.
      n = c - 0xC0u + 1;
      if (n > count - p) return false;
    }
    p += n;
  }
  return p == count;
}

// Holds the whole file, a table of frame offsets and one picture buffer, all from the caller's
// callbacks. Open runs Check over every frame first; the other methods rely on that and index the
// file without testing again.
class DmvDecoder : public MovieDecoder {
 public:
  ~DmvDecoder() override { Close(); }

  bool Open(std::string_view path, const MovieMemory& memory, std::string* why) override;
  void Close() override;
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  int32_t FrameCount() const override { return count_; }
  int32_t Frame() const override { return frame_; }
  // The test of frame_ comes first because offsets_ has no entry past the last frame, and is null
  // after Close, when count_ is 0.
  bool FrameHasPalette() const override { return frame_ < count_ && (file_[offsets_[frame_]] & kDmvFramePalette); }
  const uint8_t* Palette() const override { return FrameHasPalette() ? file_ + offsets_[frame_] + 1 : nullptr; }
  void DecodeFrame() override;
  const uint8_t* Pixels() const override { return pixels_; }
  void NextFrame() override {
    if (frame_ < count_) frame_++;
  }
  bool Wait() const override;

 private:
  bool Fail(std::string* why, std::string text) {
    *why = std::move(text);
    // Gives back whatever Open had taken so far. The file handle is not part of that, so Open
    // closes it before failing.
    Close();
    return false;
  }
  bool Check(std::string* why);

  MovieMemory memory_;
  uint8_t* file_ = nullptr;
  uint32_t size_ = 0;
  uint32_t* offsets_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int32_t width_ = 0, height_ = 0, count_ = 0;
  uint32_t frameTime_ = 0;
  int32_t frame_ = 0;
  // The frame decoded last. At -1 the due time in Wait is the moment of Open, so the first frame
  // is not held back.
  int32_t decoded_ = -1;
  uint32_t openedAt_ = 0;
};

bool DmvDecoder::Open(std::string_view path, const MovieMemory& memory, std::string* why) {
  // Must come before memory_ is replaced: the old blocks go back to the callbacks that gave them.
  Close();
  memory_ = memory;
  int f = FileOpen(path, kFileRead);
  if (f < 0) return Fail(why, std::string("cannot be opened: ") + std::strerror(errno));
  int64_t size = FileSize(f);
  if (size < kDmvHeaderSize + kTrailerBytes) {
    FileClose(f);
    return Fail(why, "is too short to be a movie");
  }
  if (size > kDmvMaxFileSize) {
    FileClose(f);
    return Fail(why, "is too large to play (more than 64 MB)");
  }
  size_ = uint32_t(size);
  file_ = static_cast<uint8_t*>(memory_.allocate(size_));
  if (!file_) {
    FileClose(f);
    return Fail(why, "does not fit in the memory there is");
  }
  bool read = FileReadExact(f, file_, size);
  FileClose(f);
  if (!read) return Fail(why, "cannot be read");
  if (!Check(why)) return false;
  // Check has bounded both sizes: at most 65535 offsets, and 1600 x 1200 = 1920000 pixels.
  offsets_ = static_cast<uint32_t*>(memory_.allocate(uint32_t(count_) * sizeof(uint32_t)));
  pixels_ = static_cast<uint8_t*>(memory_.allocate(uint32_t(width_ * height_)));
  // One of the two may have been had; Close releases it and passes null for the other.
  if (!offsets_ || !pixels_) return Fail(why, "does not fit in the memory there is");
  // Skip codes in the first frame keep these zeros.
  std::memset(pixels_, 0, size_t(width_) * size_t(height_));
  uint32_t at = kDmvHeaderSize;
  for (int32_t i = 0; i < count_; i++) {
    offsets_[i] = at;
    // Steps over the flags and palette, then over the size field and the codes. A first frame at
    // 32 with a palette and 100 bytes of codes goes 32, 801, 905, so the second starts at 905.
    // Check has walked the same path within bounds.
    at += 1 + ((file_[at] & kDmvFramePalette) ? kPaletteBytes : 0);
    at += 4 + Get32(file_ + at);
  }
  frame_ = 0;
  decoded_ = -1;
  // Read last, so the time spent loading does not use up the first frame's time.
  openedAt_ = MovieClock();
  return true;
}

// Everything about the file, before anything is taken from it.
bool DmvDecoder::Check(std::string* why) {
  const uint8_t* h = file_;
  if (std::memcmp(h, kDmvMagic, sizeof kDmvMagic) != 0) return Fail(why, "is not a DMV movie");
  uint32_t version = Get16(h + 4);
  if (version != kDmvVersion)
    return Fail(why, "is a DMV movie of version " + std::to_string(version) + ", which this program cannot play");
  width_ = int32_t(Get16(h + 6));
  height_ = int32_t(Get16(h + 8));
  count_ = int32_t(Get16(h + 10));
  frameTime_ = Get32(h + 12);
  uint32_t records = Get32(h + 16);
  // Added in 64 bits, since a damaged size near 4 GB would wrap and might match. Together with the
  // smallest size tested in Open, this settles where the check value lies.
  if (uint64_t(records) + kDmvHeaderSize + kTrailerBytes != size_)
    return Fail(why, "is " + std::to_string(size_) + " bytes long, but its header says " +
                         std::to_string(uint64_t(records) + kDmvHeaderSize + kTrailerBytes) + " (cut short or damaged)");
  if (Get32(h + size_ - kTrailerBytes) != Crc(h, size_ - kTrailerBytes))
    return Fail(why, "is damaged: its check value does not match its contents");
  if (width_ < 1 || width_ > kDmvMaxWidth || height_ < 1 || height_ > kDmvMaxHeight)
    return Fail(why, "has a picture size of " + std::to_string(width_) + " x " + std::to_string(height_) +
                         " (1 x 1 to 1600 x 1200 can be played)");
  if (count_ < 1) return Fail(why, "has no frames");
  if (frameTime_ < kDmvMinFrameTime || frameTime_ > kDmvMaxFrameTime)
    return Fail(why, "has a frame time of " + std::to_string(frameTime_) + " microseconds (1000 to 1000000 can be played)");
  for (int i = 20; i < kDmvHeaderSize; i++)
    if (h[i] != 0) return Fail(why, "has header bytes this program does not know");
  uint32_t end = size_ - kTrailerBytes;
  uint32_t at = kDmvHeaderSize;
  uint32_t pixels = uint32_t(width_) * uint32_t(height_);
  for (int32_t i = 0; i < count_; i++) {
    std::string frame = "frame " + std::to_string(i + 1);
    // at never passes end, which keeps the end - at differences below from wrapping.
    if (at >= end) return Fail(why, "ends before " + frame);
    uint8_t flags = h[at++];
    if (flags & ~kDmvFramePalette) return Fail(why, "has unknown flags in " + frame);
    if (i == 0 && !(flags & kDmvFramePalette)) return Fail(why, "has no palette in its first frame");
    if (flags & kDmvFramePalette) {
      if (end - at < uint32_t(kPaletteBytes)) return Fail(why, "ends inside the palette of " + frame);
      at += kPaletteBytes;
    }
    if (end - at < 4) return Fail(why, "ends inside " + frame);
    uint32_t codes = Get32(h + at);
    at += 4;
    if (codes > end - at) return Fail(why, "ends inside the picture of " + frame);
    // A dry run with no output, over the same codes and pixel count as DecodeFrame uses, which is
    // why DecodeFrame can ignore the result.
    if (!RunCodes(h + at, codes, nullptr, pixels)) return Fail(why, "has a picture in " + frame + " that does not fill it");
    at += codes;
  }
  if (at != end) return Fail(why, "has bytes after its last frame");
  return true;
}

// Can be called again or before any Open: the release callback is null until then, and the
// pointers are cleared after their release.
void DmvDecoder::Close() {
  if (memory_.release) {
    memory_.release(pixels_);
    memory_.release(offsets_);
    memory_.release(file_);
  }
  file_ = pixels_ = nullptr;
  offsets_ = nullptr;
  width_ = height_ = count_ = 0;
  frame_ = 0;
  decoded_ = -1;
}

// Decodes over the picture already in pixels_, so frames have to be decoded in order with none
// left out. Past the last frame it does nothing and the last picture stays.
void DmvDecoder::DecodeFrame() {
  if (frame_ >= count_) return;
  uint32_t at = offsets_[frame_];
  at += 1 + ((file_[at] & kDmvFramePalette) ? kPaletteBytes : 0);
  uint32_t codes = Get32(file_ + at);
  RunCodes(file_ + at + 4, codes, pixels_, uint32_t(width_) * uint32_t(height_));
  decoded_ = frame_;
}

bool DmvDecoder::Wait() const {
  // Worked out from the frame number and not added up frame by frame, so rounding does not drift.
  // With 40000 microseconds a frame and frame 24 decoded, it is 25 * 40000 * 1024 / 1000000 =
  // 1024, one second after Open.
  uint64_t due = uint64_t(decoded_ + 1) * frameTime_ * kMovieClockRate / kMicroseconds;
  // The signed difference survives the clock's wrap: at clock 0x10 with a due time of 0xFFFFFFF0
  // it is 32, so the frame is due.
  return int32_t(MovieClock() - (openedAt_ + uint32_t(due))) < 0;
}

}  // namespace

std::unique_ptr<MovieDecoder> MakeDmvDecoder() { return std::make_unique<DmvDecoder>(); }

uint32_t DmvCheckValue(const uint8_t* data, size_t size) { return Crc(data, size); }

// ---- Writer --------------------------------------------------------------------

DmvWriter::DmvWriter(int32_t width, int32_t height, uint32_t frameTime)
    : width_(width), height_(height), frameTime_(frameTime), previous_(size_t(width) * size_t(height), 0) {}

// Codes the picture greedily, trying at each position a skip, then a run, then literal bytes. The
// same pixels go into previous_ at the end, just as the decoder's buffer will hold them.
void DmvWriter::AddFrame(const uint8_t* pixels, const uint8_t* palette) {
  // The header stores the frame count in 16 bits.
  if (frames_ == 0xFFFF) return;
  data_.push_back(palette ? kDmvFramePalette : 0);
  if (palette) data_.insert(data_.end(), palette, palette + kPaletteBytes);
  std::vector<uint8_t> codes;
  const size_t n = previous_.size();
  size_t p = 0;
  auto kept = [&](size_t i) { return pixels[i] == previous_[i]; };
  // Length of the run of equal pixels starting at i, counting i itself, cut at what one code can
  // hold.
  auto repeats = [&](size_t i) {
    size_t r = 1;
    while (i + r < n && r < size_t(kMaxRepeat) && pixels[i + r] == pixels[i]) r++;
    return r;
  };
  while (p < n) {
    if (kept(p)) {
      size_t r = 1;
      while (p + r < n && r < size_t(kMaxSkip) && kept(p + r)) r++;
      // Five kept pixels give C4.
      codes.push_back(uint8_t(0xC0 + r - 1));
      p += r;
      continue;
    }
    size_t r = repeats(p);
    // A run of two would cost two bytes, no less than as literals, and could split a literal
    // stretch.
    if (r >= 3) {
      codes.push_back(uint8_t(0x80 + r - 2));
      codes.push_back(pixels[p]);
      p += r;
      continue;
    }
    // Literal bytes up to where a skip of two or a run of three begins.
    size_t q = p;
    while (q < n && q - p < size_t(kMaxLiteral)) {
      // The first byte is taken without this test, so each literal code holds at least one byte
      // and the loop moves on. A single kept pixel stays among the literals, because stopping for
      // it would save nothing and need a new literal code after it.
      if (q > p && ((q + 1 < n && kept(q) && kept(q + 1)) || repeats(q) >= 3)) break;
      q++;
    }
    codes.push_back(uint8_t(q - p - 1));
    codes.insert(codes.end(), pixels + p, pixels + q);
    p = q;
  }
  // The size stands before the codes in the record, so they are gathered in a vector of their own
  // first.
  Put32(data_, uint32_t(codes.size()));
  data_.insert(data_.end(), codes.begin(), codes.end());
  std::memcpy(previous_.data(), pixels, n);
  frames_++;
}

std::vector<uint8_t> DmvWriter::Finish() const {
  std::vector<uint8_t> out(kDmvMagic, kDmvMagic + sizeof kDmvMagic);
  Put16(out, kDmvVersion);
  Put16(out, uint32_t(width_));
  Put16(out, uint32_t(height_));
  Put16(out, uint32_t(frames_));
  Put32(out, frameTime_);
  Put32(out, uint32_t(data_.size()));
  // Fills the header up to 32 bytes with the zeros that Check insists on.
  out.resize(kDmvHeaderSize, 0);
  out.insert(out.end(), data_.begin(), data_.end());
  // The check value is computed before Put32 appends it, so it covers everything but itself.
  Put32(out, Crc(out.data(), out.size()));
  return out;
}

}  // namespace plt
