// The movie library: decoders of palettised (8-bit) movies behind one
// interface, the clock that paces them, and the writer of our own format.
//
// A decoder is used in this order: Open (its memory comes from the caller's
// callbacks, and every byte of the file is checked before it says yes), then
// for each frame: FrameHasPalette / Palette, DecodeFrame, Pixels, NextFrame
// (not after the last), and Wait until the next frame is due; then Close.
// A decoder never reads outside the file it was given or the buffers it took.
//
// Decoders:
// - DMV, the format of docs/movies.md: header, frames of run codes with an
//   optional palette, and a CRC-32 over the whole file;
// - the null decoder for anything else: Open fails.
// OpenMovie picks one by the file's first bytes.
//
// The clock counts 1/1024 seconds and is read through the hook the game
// points at its own clock; without one it is the host's steady clock.  Due
// times follow the clock from Open, wrapping as a 32-bit counter does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plt {

// The allocation callbacks: allocate gives null when there is nothing to be
// had; release takes what allocate gave (or null).
struct MovieMemory {
  void* (*allocate)(uint32_t size) = nullptr;
  void (*release)(void* block) = nullptr;
};
// Plain host memory, for tools and tests.
MovieMemory MovieHostMemory();

using MovieClockRead = uint32_t (*)();
// Null goes back to the steady clock.
void MovieSetClock(MovieClockRead read);
uint32_t MovieClock();
constexpr uint32_t kMovieClockRate = 1024;

class MovieDecoder {
 public:
  virtual ~MovieDecoder() = default;

  // False with *why (a sentence about the file) when it cannot be played.
  virtual bool Open(std::string_view path, const MovieMemory& memory, std::string* why) = 0;
  virtual void Close() = 0;

  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual int32_t FrameCount() const = 0;
  // The frame to be decoded next, from 0.
  virtual int32_t Frame() const = 0;
  // The next frame brings a palette: 256 R, G, B with 8-bit components.
  virtual bool FrameHasPalette() const = 0;
  virtual const uint8_t* Palette() const = 0;
  // Decodes the frame into Pixels(): Width() x Height() indexes, row by row.
  virtual void DecodeFrame() = 0;
  virtual const uint8_t* Pixels() const = 0;
  // Moves on to the next frame.
  virtual void NextFrame() = 0;
  // True while the frame after the one decoded last is not yet due.
  virtual bool Wait() const = 0;
};

class NullMovieDecoder : public MovieDecoder {
 public:
  bool Open(std::string_view path, const MovieMemory& memory, std::string* why) override;
  void Close() override {}
  int32_t Width() const override { return 0; }
  int32_t Height() const override { return 0; }
  int32_t FrameCount() const override { return 0; }
  int32_t Frame() const override { return 0; }
  bool FrameHasPalette() const override { return false; }
  const uint8_t* Palette() const override { return nullptr; }
  void DecodeFrame() override {}
  const uint8_t* Pixels() const override { return nullptr; }
  void NextFrame() override {}
  bool Wait() const override { return false; }
};

std::unique_ptr<MovieDecoder> MakeDmvDecoder();

// The decoder for the file, opened; null with *why when it cannot be played.
std::unique_ptr<MovieDecoder> OpenMovie(std::string_view path, const MovieMemory& memory, std::string* why);

// ---- The DMV format ------------------------------------------------------------

constexpr char kDmvMagic[4] = {'D', 'M', 'O', 'V'};
constexpr uint16_t kDmvVersion = 1;
constexpr int32_t kDmvHeaderSize = 32;
constexpr int32_t kDmvMaxWidth = 1600;
constexpr int32_t kDmvMaxHeight = 1200;
constexpr uint32_t kDmvMinFrameTime = 1000;     // microseconds
constexpr uint32_t kDmvMaxFrameTime = 1000000;
constexpr int64_t kDmvMaxFileSize = 64 << 20;
constexpr uint8_t kDmvFramePalette = 0x01;

// The check value a DMV file ends with: the CRC-32 of the bytes before it.
uint32_t DmvCheckValue(const uint8_t* data, size_t size);

// Builds a DMV file in memory, each frame coded against the one before.
class DmvWriter {
 public:
  DmvWriter(int32_t width, int32_t height, uint32_t frameTime);
  // pixels: width x height, row by row; palette: 768 bytes, or null for none
  // (the first frame must have one).  Frames past 65535 are dropped.
  void AddFrame(const uint8_t* pixels, const uint8_t* palette);
  // The whole file.
  std::vector<uint8_t> Finish() const;

 private:
  int32_t width_, height_;
  uint32_t frameTime_;
  int32_t frames_ = 0;
  std::vector<uint8_t> previous_;
  std::vector<uint8_t> data_;
};

}  // namespace plt
