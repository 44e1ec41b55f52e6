// Whether two PNG files hold the same picture: the same size and the same
// pixels, decoded to 8-bit RGB, whatever their encoders chose (compression,
// filters, palette or not).
//   same_picture A.png B.png
// Exits 0 when they do, 1 when they differ (saying how), 2 when either
// cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/accel.h"

namespace {

struct Picture {
  std::vector<uint8_t> rgb;
  int32_t w = 0, h = 0;
};

bool Read(const char* path, Picture* p) {
  std::string error;
  if (plt::ReadPngRgb(path, &p->rgb, &p->w, &p->h, &error)) return true;
  std::fprintf(stderr, "same_picture: %s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: same_picture A.png B.png\n");
    return 2;
  }
  Picture a, b;
  if (!Read(argv[1], &a) || !Read(argv[2], &b)) return 2;
  if (a.w != b.w || a.h != b.h) {
    std::printf("%s is %d x %d, %s is %d x %d\n", argv[1], int(a.w), int(a.h), argv[2], int(b.w), int(b.h));
    return 1;
  }
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < size_t(a.w) * size_t(a.h); i++) {
    if (a.rgb[i * 3] == b.rgb[i * 3] && a.rgb[i * 3 + 1] == b.rgb[i * 3 + 1] && a.rgb[i * 3 + 2] == b.rgb[i * 3 + 2])
      continue;
    if (differ++ == 0) first = i;
  }
  if (differ == 0) return 0;
  std::printf("%s and %s differ in %zu pixels, the first at (%d, %d)\n", argv[1], argv[2], differ,
              int(first % size_t(a.w)), int(first / size_t(a.w)));
  return 1;
}
