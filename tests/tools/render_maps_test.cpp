// The render command over the sample kit: one picture per map of the
// archive, each the accelerator's presented frame at 640 x 480 as the
// player sees it, and a start view of the sky map that shows sky.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "src/lib/resource.h"
#include "tests/support/kit_archive.h"
#include "tests/support/tempdir.h"

namespace {

struct Picture {
  std::vector<uint8_t> rgb;
  int32_t w = 0, h = 0;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

class RenderMaps : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string cmd = "DREKO_HEADLESS=1 '" + std::string(DREKO_BINARY_DIR) + "/content/render_maps' '" +
                      std::string(DREKO_CONTENT_DIR) + "' '" + gDir->path() + "' > /dev/null 2>&1";
    int status = std::system(cmd.c_str());
    gExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static Picture Load(const std::string& map) {
    Picture p;
    std::string error;
    plt::ReadPngRgb(gDir->File(map + ".png"), &p.rgb, &p.w, &p.h, &error);
    return p;
  }
  static inline TempDir* gDir = new TempDir;
  static inline int gExit = -1;
};

TEST_F(RenderMaps, EveryMapOfTheKitAt640By480) {
  EXPECT_EQ(gExit, 0);
  ASSERT_TRUE(OpenKitArchive());
  std::vector<std::string> maps;
  for (int32_t i = 0; i < gSysRes.count; i++)
    if (std::strncmp(gSysRes.dict[i].type, "MAP", 3) == 0)
      maps.emplace_back(gSysRes.dict[i].name, strnlen(gSysRes.dict[i].name, 8));
  for (const char* effects : {"EFFECTS", "FXROOM"})
    EXPECT_NE(std::find(maps.begin(), maps.end(), effects), maps.end()) << effects;
  for (const std::string& map : maps) {
    SCOPED_TRACE(map);
    Picture p = Load(map);
    EXPECT_EQ(p.w, 640);
    EXPECT_EQ(p.h, 480);
  }
}

// The box room from its start: the eye 2048 below the ceiling and 512 from
// the wall it faces.  In the 640 x 480 frame, whose pixels are square, the
// ceiling meets that wall about 76 rows above the middle; a picture
// squashed to the 320 x 200 proportions puts it 10 rows lower.
TEST_F(RenderMaps, PixelsAreSquare) {
  Picture p = Load("BOXROOM");
  ASSERT_EQ(p.h, 480);
  auto same = [&](int y1, int y2) { return std::memcmp(p.At(320, y1), p.At(320, y2), 3) == 0; };
  int edge = -1;
  for (int y = 100; y < 240 && edge < 0; y++)
    if (!same(y, 100) && !same(y + 1, 100) && !same(y + 2, 100)) edge = y;
  EXPECT_GE(edge, 160);
  EXPECT_LE(edge, 167);
}

// The sky map's start view is mostly sky, and the top of the frame shows the
// sky tile's sky, not its hills again (the tile is tall enough).
TEST_F(RenderMaps, TheSkyMapStartsUnderTheSky) {
  Picture p = Load("SKY");
  ASSERT_EQ(p.h, 480);
  int sky = 0, hills = 0;
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 640; x += 4) {
      const uint8_t* c = p.At(x, y);
      bool grey = std::abs(c[0] - c[1]) < 12 && std::abs(c[1] - c[2]) < 12 && c[0] > 100;
      if (c[2] >= c[1] && c[2] > c[0]) sky++;
      else if (grey) sky++;
      else if (c[1] > c[2] && c[1] > c[0]) hills++;
    }
  EXPECT_EQ(hills, 0);
  EXPECT_GT(sky, 60 * 160 * 9 / 10);
}

// The grass of the sky map runs from the eye to walls 4096 away: far from
// the eye it is shaded clearly darker than at its feet.
TEST_F(RenderMaps, DistanceShadingShows) {
  Picture p = Load("SKY");
  ASSERT_EQ(p.h, 480);
  auto brightness = [&](int y1, int y2) {
    double sum = 0;
    for (int y = y1; y < y2; y++)
      for (int x = 0; x < 640; x++) {
        const uint8_t* c = p.At(x, y);
        sum += c[0] + c[1] + c[2];
      }
    return sum / ((y2 - y1) * 640);
  };
  double far = brightness(272, 282), near = brightness(468, 478);
  EXPECT_LT(far, near * 0.7) << far << " against " << near;
}

}  // namespace
