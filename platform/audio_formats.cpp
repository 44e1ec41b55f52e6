/*
 * Finds the PCM samples in a RIFF WAVE or Creative Voice File held in memory. Each reader walks
 * the chunks or blocks, refusing or shortening what runs past the given size, and hands the first
 * sound it meets to SetPcm, which checks the format and fills the clip. Nothing is copied, so the
 * clip is valid only as long as the caller's bytes. A failure leaves the clip untouched.
 */
#include "platform/audio_formats.h"

#include <cstring>

namespace plt {
namespace {

uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get24(const uint8_t* p) { return Get16(p) | uint32_t(p[2]) << 16; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

bool Fail(const char** why, const char* text) {
  if (why) *why = text;
  return false;
}

// Frames of a block of PCM bytes, its format already checked.
bool SetPcm(AudioClip* clip, const uint8_t* data, size_t bytes, uint32_t rate, uint32_t bits, uint32_t channels,
            const char** why) {
  if (bits != 8 && bits != 16) return Fail(why, "only 8 and 16-bit samples are supported");
  if (channels != 1 && channels != 2) return Fail(why, "only mono and stereo samples are supported");
  if (rate < 1 || rate > 192000) return Fail(why, "sample rate out of range");
  // 16-bit stereo has frames of 4 bytes, so 10 bytes give 2 frames and the 2 left over are
  // dropped.
  uint32_t frameBytes = channels * bits / 8;
  size_t frames = bytes / frameBytes;
  if (frames == 0) return Fail(why, "no sample data");
  if (frames > 0x7FFFFFFF) frames = 0x7FFFFFFF;
  clip->data = data;
  clip->frames = uint32_t(frames);
  clip->rate = rate;
  clip->bits = uint8_t(bits);
  clip->channels = uint8_t(channels);
  return true;
}

}  // namespace

bool ParseWave(const uint8_t* data, size_t size, AudioClip* clip, const char** why) {
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return Fail(why, "not a RIFF WAVE file");
  // The RIFF size may only shorten what we look at.
  size_t end = size;
  // Added in 64 bits, since a size field near 2^32 would wrap to a tiny end in 32.
  uint64_t riffEnd = uint64_t(Get32(data + 4)) + 8;
  if (riffEnd < end) end = size_t(riffEnd);
  bool haveFormat = false;
  uint32_t format = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
  size_t pos = 12;
  while (pos + 8 <= end) {
    const uint8_t* chunk = data + pos;
    uint64_t length = Get32(chunk + 4);
    size_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || body + length > end) return Fail(why, "format chunk runs past the end");
      format = Get16(data + body);
      channels = Get16(data + body + 2);
      rate = Get32(data + body + 4);
      blockAlign = Get16(data + body + 12);
      bits = Get16(data + body + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Fail(why, "data chunk before the format chunk");
      if (format != 1) return Fail(why, "only PCM WAVE data is supported");
      if (blockAlign != channels * bits / 8) return Fail(why, "block size does not match the format");
      // The loop condition keeps body at or below end, so the subtraction cannot go below zero.
      size_t bytes = body + length > end ? end - body : size_t(length);
      return SetPcm(clip, data + body, bytes, rate, bits, channels, why);
    }
    // Chunks are padded to an even length.
    uint64_t next = uint64_t(body) + length + (length & 1);
    if (next > end) break;
    pos = size_t(next);
  }
  return Fail(why, haveFormat ? "no data chunk" : "no format chunk");
}

bool ParseVoc(const uint8_t* data, size_t size, AudioClip* clip, const char** why) {
  static const char kMagic[] = "Creative Voice File\x1A";
  if (!data || size < 26 || std::memcmp(data, kMagic, 20) != 0) return Fail(why, "not a Creative Voice File");
  // The header says where the first block starts; anything below 26 would lie inside the header
  // itself.
  size_t pos = Get16(data + 20);
  if (pos < 26 || pos > size) return Fail(why, "voice file header size out of range");
  while (pos < size) {
    uint8_t type = data[pos];
    // The end mark is a single byte without a length, so it is tested before the 4-byte block head
    // is required.
    if (type == 0) break;
    if (pos + 4 > size) return Fail(why, "block head runs past the end");
    size_t length = Get24(data + pos + 1);
    size_t body = pos + 4;
    size_t avail = size - body;
    if (length > avail) length = avail;  // the last block may be cut short
    if (type == 1) {
      if (length < 2) return Fail(why, "sound block too short");
      uint32_t timeConstant = data[body];
      if (data[body + 1] != 0) return Fail(why, "only 8-bit unpacked voice data is supported");
      // The time constant is one byte, so the divisor is at least 1. A value of 131 gives 1000000
      // / 125 = 8000 Hz; from 251 up the rate passes 192000 and SetPcm refuses it.
      uint32_t rate = 1000000 / (256 - timeConstant);
      return SetPcm(clip, data + body + 2, length - 2, rate, 8, 1, why);
    }
    if (type == 9) {
      if (length < 12) return Fail(why, "sound block too short");
      uint32_t rate = Get32(data + body);
      uint32_t bits = data[body + 4], channels = data[body + 5], codec = Get16(data + body + 6);
      if (codec != 0 && codec != 4) return Fail(why, "only PCM voice data is supported");
      // Codec 0 goes with 8 bits and codec 4 with more; a width such as 12 passes here and is
      // refused by SetPcm.
      if ((bits == 8) != (codec == 0)) return Fail(why, "sample size does not match the codec");
      return SetPcm(clip, data + body + 12, length - 12, rate, bits, channels, why);
    }
    // Other block types are skipped. With length cut to what is there, pos never passes size, and
    // it grows by at least 4 each time.
    pos = body + length;
  }
  return Fail(why, "no sound block");
}

}  // namespace plt
