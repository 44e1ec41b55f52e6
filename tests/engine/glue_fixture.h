// A started glue over a recording software accelerator, with a resource heap
// for the textures and a scratch working directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/accel.h"
#include "src/engine/glide.h"
#include "src/engine/texcache.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "tests/support/tempdir.h"

class GlueTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void TearDown() override { Stop(); }

  void Start(const plt::SoftAccelConfig& config) {
    for (const char* v : {"VEXEL_640X480", "VEXEL_NOPAL", "VEXEL_TRICOUNT", "VEXEL_VERSION", "VEXEL_FPS",
                          "VEXEL_RESAMPLE", "VEXEL_NOFOG", "VEXEL_CONVTEXTURES", "VEXEL_MRED", "VEXEL_MGREEN",
                          "VEXEL_MBLUE", "VEXEL_GAMMA", "VEXEL_8X6GAMMASCALE"})
      unsetenv(v);
    heap = std::make_unique<QHeap>(24 << 20);
    // Fixtures that run later in the process keep the heap they set up.
    oldHeap = Resource::heap;
    Resource::heap = heap.get();
    soft = std::make_unique<plt::SoftAccel>(config);
    rec = std::make_unique<plt::RecordingAccel>(soft.get());
    plt::AccelInstall(rec.get());
    chdir = std::make_unique<ScopedChdir>(dir.path());
    glideForce512 = 1;
    glideMirror = 0;
    glideTriangleCount = 0;
    glideRenderTile = -1;
    glideTextureBytes = 0;
    std::memset(glideTileTextures, 0, sizeof glideTileTextures);
    glideStartup();
  }

  void Stop() {
    TexCache::Flush(&vexelCache);
    if (glideTwoCaches) TexCache::Flush(&vexelCache2);
    std::memset(glideTileTextures, 0, sizeof glideTileTextures);
    glideTextureBytes = 0;
    glideShutdown();
    plt::AccelInstall(nullptr);
    chdir.reset();
    rec.reset();
    soft.reset();
    Resource::heap = oldHeap;
    heap.reset();
  }

  bool Open(int w = 512, int h = 384) { return glideOpenWindow(w, h) == 1; }

  // A tile of w columns of h pixels: pixel (x, y) = f(x, y).
  template <typename F>
  static std::vector<uint8_t> Tile(int w, int h, F f) {
    std::vector<uint8_t> t(size_t(w) * h);
    for (int x = 0; x < w; x++)
      for (int y = 0; y < h; y++) t[size_t(x) * h + y] = uint8_t(f(x, y));
    return t;
  }

  // The texels of a converted tile.
  const uint16_t* Texels(int tile) {
    TexCache* c = (glideTwoCaches && (tile & 1)) ? &vexelCache2 : &vexelCache;
    return static_cast<const uint16_t*>(c->entries[glideTileTextures[tile].entry].texture->data);
  }

  TempDir dir;
  std::unique_ptr<ScopedChdir> chdir;
  std::unique_ptr<QHeap> heap;
  QHeap* oldHeap = nullptr;
  std::unique_ptr<plt::SoftAccel> soft;
  std::unique_ptr<plt::RecordingAccel> rec;
};
