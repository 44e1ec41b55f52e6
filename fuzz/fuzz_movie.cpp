// The movie decoder against arbitrary files.  The check value is made to fit
// first (odd inputs keep theirs), so the frame records and picture codes
// behind it are reached; an accepted movie is decoded to its end, and every
// block it took must come back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/movie.h"

namespace {

int gBlocks = 0;
void* Take(uint32_t size) {
  void* p = plt::MovieHostMemory().allocate(size);
  if (p) gBlocks++;
  return p;
}
void Give(void* p) {
  if (p) gBlocks--;
  plt::MovieHostMemory().release(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratchFile file("fuzz_movie", "IN.DMV");
  std::vector<uint8_t> bytes(data, data + size);
  if (size >= 8 && (size & 1) == 0) {
    uint32_t crc = plt::DmvCheckValue(bytes.data(), size - 4);
    for (int i = 0; i < 4; i++) bytes[size - 4 + i] = uint8_t(crc >> (8 * i));
  }
  file.Write(bytes.data(), bytes.size());
  std::string why;
  {
    std::unique_ptr<plt::MovieDecoder> movie = plt::OpenMovie(file.path(), {Take, Give}, &why);
    if (movie) {
      for (int32_t f = 0; f < movie->FrameCount(); f++) {
        if (movie->FrameHasPalette() && !movie->Palette()) std::abort();
        movie->DecodeFrame();
        movie->NextFrame();
      }
    } else if (why.empty()) {
      std::abort();
    }
  }
  if (gBlocks != 0) std::abort();
  return 0;
}
