// The ART reader against arbitrary files: load the set, then fetch, lock and
// walk the views of every tile it declares.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "src/tile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzUseResourceHeap(8 << 20);
  static const FuzzScratchFile file("fuzz_art", "TILES000.ART");
  file.Write(data, size);
  FuzzIgnoreErrors();
  tileEvictAll();
  tileCloseArt();
  if (tileLoadArtSet(0, (file.dir() + "/TILES").c_str()) > 0) {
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
