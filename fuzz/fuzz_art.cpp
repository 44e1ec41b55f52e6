// The ART reader against arbitrary files: load the set, then fetch, lock and
// walk the views of every tile it declares.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "lib/error.h"
#include "lib/qheap.h"
#include "lib/resource.h"
#include "tile.h"

namespace {

std::string gDir;

void IgnoreError(const ErrorInfo&) {}

void Setup() {
  static QHeap heap(8 << 20);
  Resource::heap = &heap;
  char dir[] = "/tmp/fuzz_art_XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  gDir = dir;
  std::atexit([] {
    unlink((gDir + "/TILES000.ART").c_str());
    rmdir(gDir.c_str());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gDir.empty()) Setup();
  int fd = open((gDir + "/TILES000.ART").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, data, size) != ssize_t(size)) std::abort();
  close(fd);
  errResetState();
  errSetHandler(IgnoreError);
  tileEvictAll();
  tileCloseArt();
  if (tileLoadArtSet(0, (gDir + "/TILES").c_str()) > 0) {
    for (int t = 0; t < kMaxTiles; t++) {
      if (tilewidth[t] == 0) continue;
      if (int64_t(tilewidth[t]) * tileheight[t] > (1 << 20)) continue;
      if (tileLock(t)) tileUnlock(t);
      tileLoadWithViews(t);
      tileQueueWithViews(t);
      tileAnimOffset(t, 0x8000 | t);
    }
  }
  tileEvictAll();
  return 0;
}
