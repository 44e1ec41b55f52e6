// The engine's display set up over the software accelerator, with the sample
// content kit's tiles, palette and normal shade table.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/palette.h"
#include "src/engine/render.h"
#include "src/engine/tables.h"
#include "src/tile.h"
#include "tests/engine/glue_fixture.h"
#include "tests/support/build_paths.h"

inline const std::string kContent = DREKO_CONTENT_DIR;

inline std::vector<uint8_t> ReadContentFile(const std::string& name) {
  std::ifstream in(kContent + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Draw2dTest : public GlueTest {
 protected:
  static constexpr uint16_t kSentinel = 0xF81F;

  void SetUp() override {
    // Loaded afresh, and whatever another fixture cached leaves through the
    // heap it lives in, before the glue installs its own.
    tileEvictAll();
    tileCloseArt();
    GlueTest::SetUp();
    std::vector<uint8_t> tables = ReadContentFile("tables.dat");
    ASSERT_EQ(tables.size(), 8448u);
    ASSERT_TRUE(plt::WriteFileAtomic(dir.File("tables.dat"), tables.data(), tables.size()));
    ASSERT_GT(tileLoadArtSet(1, (kContent + "/TILES").c_str()), 0);
    // Read the kit's tables, whatever an earlier test installed.
    tablesloaded = 0;
    enginestartup();
    palette = ReadContentFile("rff/PAL/DREKO.PAL");
    ASSERT_EQ(palette.size(), 768u);
    std::memcpy(enginepalette, palette.data(), 768);
    normal = ReadContentFile("rff/PLU/NORMAL.PLU");
    ASSERT_EQ(normal.size(), 64u * 256u);
    shadelookup[0] = normal.data();
    shadecount = 64;
    displayset = 0;
    ASSERT_EQ(setdisplaymode(2, 320, 200), 0);
    ASSERT_EQ(xdim, 512);
    ASSERT_EQ(ydim, 384);
    permanenttilehead = permanenttiletail = 0;
    framepresented = 1;
    glideSetFilter(0);
  }

  void TearDown() override {
    shadelookup[0] = nullptr;
    shadecount = 64;
    permanenttilehead = permanenttiletail = 0;
    engineshutdown();
    // The tiles live in the heap that the glue's fixture drops; the worlds of
    // later tests expect no tile sizes.
    tileEvictAll();
    tileCloseArt();
    std::memset(tilewidth, 0, sizeof tilewidth);
    std::memset(tileheight, 0, sizeof tileheight);
    std::memset(tileanim, 0, sizeof tileanim);
    GlueTest::TearDown();
  }

  void FillBoth(uint16_t colour) {
    for (int b : {plt::kBufferFront, plt::kBufferBack}) {
      uint16_t* p = soft->buffer(b);
      std::fill(p, p + size_t(glideWindowWidth) * glideWindowHeight, colour);
    }
  }

  uint16_t Back(int x, int y) const { return soft->Pixel(plt::kBufferBack, x, y); }
  uint16_t Front(int x, int y) const { return soft->Pixel(plt::kBufferFront, x, y); }

  std::vector<uint8_t> palette;
  std::vector<uint8_t> normal;
};
