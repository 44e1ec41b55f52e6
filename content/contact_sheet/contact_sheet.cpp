// Lays pictures of a run side by side on one PNG, each shrunk by a factor
// and labelled with its tick (the number in its name, as DREKO_SHOTS names
// them "tickNNNNNN.png"), in rows of four.  Unless -shrink says, the factor
// is the smallest that fits the widest picture into 320 pixels, so the
// game's 320 x 200 frames keep every pixel and the status bar stays legible.
//   contact_sheet [-shrink N] OUT.png PICTURE.png...
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "content/glyphs.h"
#include "platform/accel.h"

namespace {

constexpr int kColumns = 4;
constexpr int kGap = 4;      // between pictures and round the sheet
constexpr int kLabel = 12;   // the label's strip under a picture
constexpr int kCellWidth = 320;  // the widest picture without -shrink

struct Picture {
  std::vector<uint8_t> rgb;
  int32_t w = 0, h = 0;
  std::string label;
};

uint16_t Pack(int r, int g, int b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// "tick000120.png" is labelled "TICK 120"; other names by their file name.
std::string LabelOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t digits = name.find_first_of("0123456789");
  if (name.rfind("tick", 0) == 0 && digits != std::string::npos) {
    size_t end = name.find_first_not_of("0123456789", digits);
    std::string n = name.substr(digits, end - digits);
    n.erase(0, std::min(n.find_first_not_of('0'), n.size() - 1));
    return "TICK " + n;
  }
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

class Sheet {
 public:
  Sheet(int w, int h) : w_(w), h_(h), px_(size_t(w) * size_t(h), Pack(24, 24, 28)) {}
  void Set(int x, int y, uint16_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * size_t(w_) + size_t(x)] = c;
  }
  // The picture shrunk by averaging each shrink x shrink block.
  void Place(const Picture& p, int x0, int y0, int shrink) {
    for (int y = 0; y < p.h / shrink; y++)
      for (int x = 0; x < p.w / shrink; x++) {
        int sum[3] = {0, 0, 0};
        for (int dy = 0; dy < shrink; dy++)
          for (int dx = 0; dx < shrink; dx++)
            for (int k = 0; k < 3; k++)
              sum[k] += p.rgb[(size_t(y * shrink + dy) * size_t(p.w) + size_t(x * shrink + dx)) * 3 + size_t(k)];
        int n = shrink * shrink;
        Set(x0 + x, y0 + y, Pack(sum[0] / n, sum[1] / n, sum[2] / n));
      }
  }
  void Text(int x, int y, const std::string& text) {
    for (char ch : text) {
      const uint8_t* rows = content::GlyphRows(ch);
      for (int r = 0; r < 7; r++)
        for (int b = 0; b < 5; b++)
          if (rows[r] & (0x10 >> b)) Set(x + b, y + r, Pack(255, 255, 255));
      x += 6;
    }
  }
  bool Write(const std::string& path, std::string* error) const { return plt::WritePng565(path, px_.data(), w_, h_, error); }

 private:
  int w_, h_;
  std::vector<uint16_t> px_;
};

}  // namespace

int main(int argc, char** argv) {
  int first = 1, shrink = 0;  // 0: chosen from the pictures
  if (argc > 2 && std::string(argv[1]) == "-shrink") {
    shrink = std::atoi(argv[2]);
    first = 3;
  }
  if (argc < first + 2 || (first == 3 && (shrink < 1 || shrink > 16))) {
    std::fprintf(stderr, "usage: contact_sheet [-shrink 1..16] OUT.png PICTURE.png...\n");
    return 2;
  }
  std::vector<Picture> pictures;
  for (int i = first + 1; i < argc; i++) {
    Picture p;
    std::string error;
    if (!plt::ReadPngRgb(argv[i], &p.rgb, &p.w, &p.h, &error)) {
      std::fprintf(stderr, "contact_sheet: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    if (p.w < shrink || p.h < shrink || p.w < 1 || p.h < 1 || p.w > 4096 || p.h > 4096) {
      std::fprintf(stderr, "contact_sheet: %s: a picture of %d x %d does not fit a sheet\n", argv[i], int(p.w),
                   int(p.h));
      return 1;
    }
    p.label = LabelOf(argv[i]);
    pictures.push_back(std::move(p));
  }
  if (shrink == 0) {
    int32_t widest = 0;
    for (const Picture& p : pictures) widest = std::max(widest, p.w);
    shrink = int((widest + kCellWidth - 1) / kCellWidth);
  }
  int32_t cellW = 0, cellH = 0;
  for (const Picture& p : pictures) {
    cellW = std::max(cellW, p.w / shrink);
    cellH = std::max(cellH, p.h / shrink);
  }
  int columns = std::min(kColumns, int(pictures.size()));
  int rows = (int(pictures.size()) + kColumns - 1) / kColumns;
  Sheet sheet(kGap + columns * (cellW + kGap), kGap + rows * (cellH + kLabel + kGap));
  for (size_t i = 0; i < pictures.size(); i++) {
    int x = kGap + int(i % kColumns) * (cellW + kGap), y = kGap + int(i / kColumns) * (cellH + kLabel + kGap);
    sheet.Place(pictures[i], x, y, shrink);
    sheet.Text(x, y + cellH + 3, pictures[i].label);
  }
  std::string error;
  if (!sheet.Write(argv[first], &error)) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", argv[first], error.c_str());
    return 1;
  }
  return 0;
}
