// The movie clock, host memory, the null decoder and the choice of decoder.
#include "platform/movie.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"

namespace plt {

namespace {

MovieClockRead gClock = nullptr;

uint32_t SteadyClock() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Multiplied in 64 bits, then cut to 32 so that the count wraps: 1500 ms is 1536.
  return uint32_t(uint64_t(ms) * kMovieClockRate / 1000);
}

// Malloc may return a block for size 0; here that case gives null on every host.
void* HostAllocate(uint32_t size) { return size == 0 ? nullptr : std::malloc(size); }
void HostRelease(void* block) { std::free(block); }

}  // namespace

MovieMemory MovieHostMemory() { return MovieMemory{HostAllocate, HostRelease}; }

void MovieSetClock(MovieClockRead read) { gClock = read; }
uint32_t MovieClock() { return gClock ? gClock() : SteadyClock(); }

bool NullMovieDecoder::Open(std::string_view, const MovieMemory&, std::string* why) {
  *why = "is not a movie this program can play";
  return false;
}

// Reads only the first bytes to choose a decoder, then closes the file, because the decoder opens
// the path again itself. An errno text is given only when the opening fails.
std::unique_ptr<MovieDecoder> OpenMovie(std::string_view path, const MovieMemory& memory, std::string* why) {
  int f = FileOpen(path, kFileRead);
  if (f < 0) {
    *why = std::string("cannot be opened: ") + std::strerror(errno);
    return nullptr;
  }
  char head[sizeof kDmvMagic] = {};
  bool got = FileReadExact(f, head, sizeof head);
  FileClose(f);
  if (!got) {
    *why = "is too short to be a movie";
    return nullptr;
  }
  std::unique_ptr<MovieDecoder> decoder;
  if (std::memcmp(head, kDmvMagic, sizeof head) == 0)
    decoder = MakeDmvDecoder();
  else
    decoder = std::make_unique<NullMovieDecoder>();
  // The decoder has set *why by now; returning destroys it, and with it whatever it still holds.
  if (!decoder->Open(path, memory, why)) return nullptr;
  return decoder;
}

}  // namespace plt
