// Pieces every fuzz target needs: errors that return instead of ending the
// process, a resource heap, a scratch file holding the input, and a row of
// plain rooms to load saved blocks over.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/db.h"
#include "src/lib/error.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"

// A raised error is dropped and returns, so a bad input ends that input, not
// the fuzzer.  Called before each input to clear the last one's state.
inline void FuzzIgnoreErrors() {
  errResetState();
  errSetHandler([](const ErrorInfo&) {});
}

// Gives the resource manager a heap of its own, once.
inline void FuzzUseResourceHeap(int32_t bytes) {
  static QHeap heap(bytes);
  Resource::heap = &heap;
}

// A file in a private directory under /tmp, removed with the directory when
// the fuzzer exits; each input is written over it.
class FuzzScratchFile {
 public:
  FuzzScratchFile(const char* target, const char* name) {
    std::string dir = std::string("/tmp/") + target + "_XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    dir_ = dir;
    path_ = dir_ + "/" + name;
  }
  ~FuzzScratchFile() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  FuzzScratchFile(const FuzzScratchFile&) = delete;
  FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& path() const { return path_; }
  void Write(const uint8_t* data, size_t size) const {
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, data, size) != ssize_t(size)) std::abort();
    close(fd);
  }

 private:
  std::string dir_, path_;
};

// Empties the map and lays count square rooms 1024 wide side by side along x
// (sector n from x = n * 1024), ceilings at -8192, walls unjoined.
inline void FuzzRowOfRooms(int count) {
  std::memset(sector, 0, sizeof sector);
  std::memset(wall, 0, sizeof wall);
  numsectors = numwalls = 0;
  dbResetWorld();
  for (int n = 0; n < count; n++) {
    SectorRec& s = sector[numsectors++];
    s.firstwall = int16_t(numwalls);
    s.wallcount = 4;
    s.ceilheight = -8192;
    const int32_t px[4] = {n * 1024, n * 1024 + 1024, n * 1024 + 1024, n * 1024}, py[4] = {0, 0, 1024, 1024};
    for (int i = 0; i < 4; i++) {
      WallRec& w = wall[numwalls + i];
      w.x = px[i];
      w.y = py[i];
      w.nextpoint = int16_t(numwalls + (i + 1) % 4);
      w.nextwall = w.othersector = -1;
    }
    numwalls += 4;
  }
}
