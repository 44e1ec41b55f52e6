// The tiles: painters that draw original art in code, the ART files that
// hold them, and the three per-tile property files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/glyphs.h"
#include "content/kit.h"
#include "content/menu_art.h"
#include "content/palette.h"
#include "content/view_art.h"
#include "src/engine/artfile.h"
#include "src/lib/bytes.h"
#include "src/tile.h"

namespace content {

namespace {

// ---- drawing helpers ----

struct Canvas {
  // Width and height in texels. Together with px they must agree, since Set and Get work out an
  // offset from w alone.
  int w, h;
  Bytes px;  // row by row while painting; ART stores columns
  // Every texel starts transparent, so a painter that sets only part of its tile leaves a
  // see-through ground without clearing anything.
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), kTransparent) {}
  // Texels outside the canvas are dropped silently. The painters lean on this: discs, lines and
  // leaning figures may run past an edge without clipping themselves.
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  // Unlike Set this has no bounds test, so the caller must keep x in 0..w-1 and y in 0..h-1.
  uint8_t Get(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
  void Fill(uint8_t c) { std::fill(px.begin(), px.end(), c); }
  // x1 and y1 are exclusive: Rect(2, 8, 5, 15, c) fills columns 2..4 and rows 8..14. A rectangle
  // with x1 <= x0 or y1 <= y0 draws nothing.
  void Rect(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) Set(x, y, c);
  }
};

// Mixes a position and a seed into 32 bits. The sums are unsigned, so they wrap by definition, and
// the same arguments give the same value on every run; the tiles therefore come out identical each
// time they are made.
uint32_t Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Uses the low 16 bits. Dividing by 65535 makes 1.0 itself possible, so int(Rand01(...) * 3) is
// 0..2 and, once in 65536 values, 3.
double Rand01(int x, int y, int seed) { return (Hash(x, y, seed) & 0xFFFF) / 65535.0; }

// Smooth noise 0..1 on a lattice of the given cell size that wraps every
// period pixels, so textures tile.
double Noise(int x, int y, int cell, int period, int seed) {
  // How many lattice cells fit in the period: 64 / 16 gives 4. A period smaller than the cell
  // would give 0 and a division by zero in the wrapping below, hence the minimum of 1.
  int cells = std::max(1, period / cell);
  int cx = x / cell, cy = y / cell;
  double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
  // Wraps the lattice indices. With 4 cells index 4 becomes 0, so the last cell blends towards the
  // first column's values and the right edge meets the left one. Adding cells before the second %
  // keeps a negative index in range.
  auto at = [&](int i, int j) { return Rand01(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
  // Eases the fractions so that the slope is zero at the lattice points and no creases show
  // between cells: 0.25 becomes 0.0625 * 2.5 = 0.156, while 0, 0.5 and 1 stay put.
  double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  // Blends along x on the cell's upper and lower edges, then between the two along y. A blend of
  // values in 0..1 stays in 0..1.
  double top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * sx;
  double bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Two octaves, 0..1.
double Fractal(int x, int y, int period, int seed) {
  // Broad patches from 16-texel cells and fine detail from 4-texel cells. The weights add up to 1,
  // which keeps the sum in 0..1, and the second seed stops the two layers from sharing lattice
  // values.
  return 0.65 * Noise(x, y, 16, period, seed) + 0.35 * Noise(x, y, 4, period, seed + 1);
}

// Draws from (x, y) as the top left corner. A glyph is 5 x 7 and the pen moves on by 6, one blank
// column between letters, so n letters take (6n - 1) * scale texels across.
void Text(Canvas& c, int x, int y, const char* text, uint8_t color, int scale) {
  CheckText(text);
  for (; *text; text++, x += 6 * scale) {
    const uint8_t* rows = GlyphRows(*text);
    // Bit 0x10 of a row is its leftmost column: a row of 0x11 lights columns 0 and 4. Each lit bit
    // becomes a block of scale x scale texels.
    for (int r = 0; r < 7; r++)
      for (int b = 0; b < 5; b++)
        if (rows[r] & (0x10 >> b)) c.Rect(x + b * scale, y + r * scale, x + (b + 1) * scale, y + (r + 1) * scale, color);
  }
}

// Measures from the texels' centres, so a whole-numbered centre gives an even, symmetric disc:
// centre 32 with radius 8 covers columns 24..39. Drawing with kTransparent cuts a hole, as
// PaintKey does.
void Disc(Canvas& c, double cx, double cy, double r, uint8_t color) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++)
      if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) c.Set(x, y, color);
}

// ---- painters; param selects a variant ----

using Painter = void (*)(Canvas& c, int param);

void PaintFallback(Canvas& c, int) {
  // Squares of 16 texels, coloured by the parity of their column plus row.
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, ((x / 16 + y / 16) & 1) ? RampColor(kPurple, 9) : GreyColor(1));
  // At scale 4 the glyph is 20 x 28, so stepping back 10 and 14 from the middle centres it.
  Text(c, c.w / 2 - 10, c.h / 2 - 14, "?", GreyColor(15), 4);
}

// Running bond: bricks of 32 x 16 whose odd rows are shifted by half a brick. The top two rows and
// left two columns of each brick are its mortar; the next brick supplies the other two sides.
void PaintBricks(Canvas& c, int ramp) {
  const int bw = 32, bh = 16;
  for (int y = 0; y < c.h; y++) {
    int row = y / bh;
    int shift = (row & 1) ? bw / 2 : 0;
    for (int x = 0; x < c.w; x++) {
      // The shifted column wraps at the tile's width, so a brick cut by the right edge carries on
      // at the left. On a 64-wide tile's odd rows columns 48..63 give bx 0..15 and columns 0..15
      // give 16..31: one brick.
      int bx = (x + shift) % c.w;
      bool mortar = (y % bh) < 2 || (bx % bw) < 2;
      if (mortar) {
        c.Set(x, y, GreyColor(5 + int(Rand01(x, y, 7) * 2)));
      } else {
        // A number shared by every texel of a brick, which gives the brick one random base shade.
        // Two bricks fit in a row of a 64-wide tile, so steps of 7 keep the rows' numbers apart.
        int brick = (bx / bw) + row * 7;
        int shade = 6 + int(Rand01(brick, 0, 3) * 3) + int(Fractal(x, y, c.w, 11) * 4) - 2;
        c.Set(x, y, RampColor(Ramp(ramp), shade));
      }
    }
  }
}

void PaintStone(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // Blocks of 32 x 32 with joints one texel wide. The second row is moved by 16, putting its
      // upright joints at x = 16 and 48 instead of 0 and 32.
      bool joint = (y % 32) < 1 || ((x + (y / 32) * 16) % 32) < 1;
      int shade = joint ? 3 : 5 + int(Fractal(x, y, c.w, 21) * 7);
      c.Set(x, y, RampColor(kStone, shade));
    }
}

void PaintWood(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      int plank = x / 16;
      bool gap = x % 16 == 0;
      // The grain is a sine running down the plank. The random term gives each plank its own
      // phase, so the grain breaks at the gaps, and the noise bends the lines sideways.
      double grain = std::sin((y + Rand01(plank, 0, 5) * 64) * 0.35 + Noise(x, y, 8, c.w, 31) * 3);
      // The cast cuts towards zero, so the grain adds -2..2 to the base of 7 and the plank's own
      // number lightens it further. The gaps stay at a flat dark 2.
      int shade = gap ? 2 : 7 + int(grain * 2) + int(Rand01(plank, 1, 5) * 3);
      c.Set(x, y, RampColor(kBrown, shade));
    }
}

void PaintMetal(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // Position inside a 32 x 32 panel. The seam is the panel's first row and column, and the
      // four rivets sit at 4 and 28 each way.
      int px = x % 32, py = y % 32;
      bool seam = px == 0 || py == 0;
      bool rivet = (px == 4 || px == 28) && (py == 4 || py == 28);
      int shade = seam ? 3 : rivet ? 13 : 8 + int(Noise(x, y, 4, c.w, 41) * 2);
      c.Set(x, y, RampColor(kSteel, shade));
    }
}

void PaintFloorTiles(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // Grout lies on the first row and column of each 16-texel square, so repeated tiles show
      // single lines and not double ones.
      bool grout = x % 16 == 0 || y % 16 == 0;
      // A 64-texel tile holds four squares each way, an even number, so the light and dark pattern
      // continues across the joins between tiles.
      bool dark = ((x / 16) + (y / 16)) & 1;
      uint8_t col = grout ? GreyColor(4) : dark ? RampColor(kTeal, 7) : RampColor(kStone, 11);
      c.Set(x, y, col);
    }
}

// Noise in one ramp; param = ramp * 16 + lowest shade.
void PaintNoise(Canvas& c, int param) {
  // Unpacks the parameter: kGreen * 16 + 4 gives the green ramp from shade 4 up. The low part must
  // stay below 16, or it would spill into the ramp's number.
  Ramp ramp = Ramp(param / 16);
  int low = param % 16;
  // The noise adds 0..7, or 8 at the very top of its range, so a low shade of 6 reaches 13 or 14.
  // The whole param is also the seed, which gives each ramp and shade pair a pattern of its own.
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, RampColor(ramp, low + int(Fractal(x, y, c.w, param) * 8)));
}

void PaintWater(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // Diagonal waves 32 texels long, a length that divides the 64-texel tile and so repeats
      // without a break. The noise lifts the range from -1..1 to -1..2.
      double wave = std::sin((x + y) * 2 * 3.14159265358979 / 32) + Noise(x, y, 8, c.w, 51);
      // With wave between -1 and 2 the offset is -2..5, which keeps the shades in 4..11.
      c.Set(x, y, RampColor(kBlue, 6 + int(wave * 2.5)));
    }
}

void PaintLava(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      double v = Fractal(x, y, c.w, 61);
      // The 0.55 level splits crust from melt. Below it red runs from shade 4 to 10; above it
      // yellow runs from 8 to 14, brightest where the noise peaks.
      c.Set(x, y, v > 0.55 ? RampColor(kYellow, 8 + int((v - 0.55) * 15)) : RampColor(kRed, 4 + int(v * 12)));
    }
}

void PaintCeiling(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      bool grid = x % 32 < 2 || y % 32 < 2;
      c.Set(x, y, grid ? GreyColor(3) : RampColor(kIndigo, 5 + int(Noise(x, y, 8, c.w, 71) * 3)));
    }
}

void PaintGradient(Canvas& c, int) {
  // Shade 0 in the top row to 15 in the bottom one: with 64 rows, 63 * 15 / 63 = 15. The minimum
  // divisor of 1 covers a canvas one row high.
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, RampColor(kSteel, y * 15 / std::max(1, c.h - 1)));
}

void PaintDoor(Canvas& c, int) {
  // The wood goes down first over the whole tile; the steel bands and edges below then overwrite
  // it.
  PaintWood(c, 0);
  // Bands four rows high every 24 rows, plus three columns at each side. The comparison counts as
  // 0 or 1, so the second row of each band gets shade 11 against 6 elsewhere and reads as a
  // highlight.
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++)
      if (y % 24 < 4 || x < 3 || x >= c.w - 3) c.Set(x, y, RampColor(kSteel, 6 + (y % 24 == 1) * 5));
}

void PaintLift(Canvas& c, int) {
  // Texels with the same x + y share a colour, giving diagonal stripes. The pattern repeats every
  // 16 texels, so it runs on across 64-texel tiles.
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, ((x + y) / 8) & 1 ? GreyColor(1) : RampColor(kYellow, 11));
}

void PaintSwitch(Canvas& c, int) {
  // Painted back to front: metal, then the dark plate, then the button. The fixed coordinates
  // centre both on a 64 x 64 tile.
  PaintMetal(c, 0);
  c.Rect(20, 16, 44, 48, GreyColor(2));
  Disc(c, 32, 32, 8, RampColor(kRed, 11));
}

// Here param is the texel value itself, not a ramp number; the cast keeps its low byte.
void PaintSolid(Canvas& c, int color) { c.Fill(uint8_t(color)); }

// Axis and flip tests read positions back from the texels.
void PaintCoords(Canvas& c, int) {
  // On the 16 x 15 tile the values run from 0 to 15 + 16 * 14 = 239, all different and all within
  // a byte. A value v comes from column v % 16 and row v / 16.
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, uint8_t(x + 16 * y));
}
void PaintColumns(Canvas& c, int) {
  // Each column holds its own number; the tile is 128 wide, so the value fits a byte. PaintRows
  // does the same for the other axis.
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, uint8_t(x));
}
void PaintRows(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, uint8_t(y));
}

void PaintChecker(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, ((x / 8 + y / 8) & 1) ? GreyColor(0) : GreyColor(15));
}

void PaintFramed(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // A two-texel frame marks all four edges. Inside it the shade grows from left to right, so a
      // mirrored tile can be told from an upright one.
      bool border = x < 2 || y < 2 || x >= c.w - 2 || y >= c.h - 2;
      c.Set(x, y, border ? RampColor(kRed, 12) : RampColor(kCyan, x * 15 / std::max(1, c.w - 1)));
    }
}

void PaintStripes(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) c.Set(x, y, (y / 10) & 1 ? RampColor(kGreen, 10) : RampColor(kOrange, 10));
}

// Sky gradient over rolling hills.  The renderer puts a sky tile's middle
// row at the horizon: the hills rise a little above it, and the tile is
// tall enough that the sky above them fills a 640 x 480 view looking up
// without the tile repeating.
void PaintLandscape(Canvas& c, int offset) {
  // An offset of 0 or more makes the tile one slice of a wide panorama, with noise that wraps at
  // the panorama's full width. A negative offset makes a picture of its own that wraps at its own
  // width.
  int period = offset >= 0 ? 256 * kSkyTiles : c.w;
  int x0 = std::max(offset, 0);
  for (int x = 0; x < c.w; x++) {
    // Noise is read at the panorama's column, so the last column of the slice at 0 (255) and the
    // first of the slice at 256 are neighbours and the hills join up.
    int gx = x0 + x;
    // The ridge lies 0.40 to 0.51 of the way down. On a 512-high sky tile that is row 204 to 261,
    // about the middle row.
    double ridge = 0.40 + 0.08 * Noise(gx, 0, 64, period, 81) + 0.03 * Noise(gx, 0, 16, period, 82);
    int top = int(ridge * c.h);
    for (int y = 0; y < c.h; y++) {
      if (y < top) {
        // y stays below top, so the step is 0..9 and the sky goes from shade 13 at the top to 4
        // just above the ridge.
        int shade = 13 - y * 10 / std::max(1, top);
        bool cloud = Noise(gx, y, 32, period, 83) > 0.72;
        c.Set(x, y, cloud ? GreyColor(14) : RampColor(kCyan, shade));
      } else {
        c.Set(x, y, RampColor(kDarkGreen, 9 - (y - top) * 8 / std::max(1, c.h - top)));
      }
    }
  }
}

void PaintGrate(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // Uprights four texels wide every 16 columns and crossbars four high every 32 rows.
      // Everything else is written as transparent, and column 1 of each upright is lightened from
      // 5 to 11.
      bool bar = x % 16 < 4 || y % 32 < 4;
      c.Set(x, y, bar ? RampColor(kSteel, 5 + (x % 16 == 1) * 6) : kTransparent);
    }
}

void PaintFace(Canvas& c, int) {
  // The head's disc must come first, since the eyes and mouth are drawn over it. The corners
  // around it stay transparent.
  Disc(c, c.w / 2.0, c.h / 2.0 + 4, c.w / 2.0 - 1, RampColor(kSkin, 10));
  Disc(c, c.w / 2.0 - 6, c.h / 2.0, 3, GreyColor(0));
  Disc(c, c.w / 2.0 + 6, c.h / 2.0, 3, GreyColor(0));
  c.Rect(c.w / 2 - 6, c.h / 2 + 10, c.w / 2 + 6, c.h / 2 + 12, RampColor(kRed, 8));
}

void PaintSign(Canvas& c, int) {
  c.Rect(2, 8, c.w - 2, c.h - 8, RampColor(kDarkGreen, 8));
  // Four letters at scale 1 take 23 x 7 texels, so they fill columns 4..26 and rows 13..19, inside
  // the plate on this 32 x 32 tile.
  Text(c, 4, 13, "EXIT", GreyColor(15), 1);
}

void PaintRune(Canvas& c, int) {
  // Half the width serves as the centre on both axes, so the tile has to be square. The ring is
  // the outer four texels, and the diagonal cross stops at its inner edge.
  double r = c.w / 2.0;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      if (d < r && d > r - 4) c.Set(x, y, RampColor(kPurple, 12));
      if (std::abs(x - y) < 2 || std::abs(x + y - c.w) < 2)
        if (d < r - 4) c.Set(x, y, RampColor(kPurple, 9));
    }
}

void PaintLetterDisc(Canvas& c, int letter) {
  Disc(c, c.w / 2.0, c.h / 2.0, c.w / 2.0, RampColor(kBlue, 10));
  // Text reads up to a zero byte, so the single letter needs one after it.
  char text[2] = {char(letter), 0};
  Text(c, c.w / 2 - 2, c.h / 2 - 3, text, GreyColor(15), 1);
}

void PaintKey(Canvas& c, int) {
  Disc(c, c.w / 2.0, 6, 5, RampColor(kYellow, 11));
  // Drawing in kTransparent reopens the middle of the bow. It has to follow the yellow disc, which
  // would otherwise fill the hole again.
  Disc(c, c.w / 2.0, 6, 2, kTransparent);
  c.Rect(c.w / 2 - 1, 10, c.w / 2 + 2, c.h - 1, RampColor(kYellow, 10));
  c.Rect(c.w / 2 + 2, c.h - 6, c.w / 2 + 5, c.h - 4, RampColor(kYellow, 10));
}

// Frames of animations: param is the frame.
void PaintBlink(Canvas& c, int frame) {
  c.Fill(GreyColor(2));
  // Frames 0, 1 and 2 give shades 5, 10 and 15; a fourth frame would ask for 20, past the 0..15
  // the other painters keep to.
  Disc(c, c.w / 2.0, c.h / 2.0, c.w / 3.0, RampColor(kRed, 5 + 5 * frame));
}
void PaintPulse(Canvas& c, int frame) {
  c.Fill(GreyColor(1));
  // Frames 0..4 grow the radius from 6 to 26 and the shade from 6 to 14, so the largest disc still
  // fits the 64-texel tile.
  Disc(c, c.w / 2.0, c.h / 2.0, 6 + 5 * frame, RampColor(kCyan, 6 + 2 * frame));
}

// number is the tile's own number, printed on a checkerboard. snprintf keeps at most seven
// characters, so a longer number is cut short and does not overrun the buffer.
void PaintLabel(Canvas& c, int number) {
  PaintChecker(c, 0);
  char text[8];
  std::snprintf(text, sizeof text, "%d", number);
  c.Rect(2, c.h / 2 - 6, c.w - 2, c.h / 2 + 6, RampColor(kOrange, 9));
  Text(c, 4, c.h / 2 - 3, text, GreyColor(0), 1);
}

void PaintMirrorMark(Canvas& c, int) { c.Fill(GreyColor(8)); }

// The view's pictures come painted (content/view_art.h); param is the index.
void PaintViewTile(Canvas& c, int index) { c.px = ViewTiles()[size_t(index)].pixels; }
// Replaces the whole pixel buffer, so the canvas must have the picture's own size. MakeTiles
// ensures that by taking w, h and the index from the same entry. The pixels must be row by row, as
// Get reads them.
void PaintMenuTile(Canvas& c, int index) { c.px = MenuTiles()[size_t(index)].pixels; }

// The name's plate sits where the menus' title plate (240 x 26 about
// (160, 20)) covers it, so it is never under a menu's items.
void PaintBackground(Canvas& c, int) {
  // An offset of -1 asks for a landscape of its own, not a slice of the panorama. The plate is
  // drawn over it, then its one-texel frame.
  PaintLandscape(c, -1);
  c.Rect(100, 8, 220, 32, GreyColor(1));
  c.Rect(100, 8, 220, 9, RampColor(kOrange, 8));
  c.Rect(100, 31, 220, 32, RampColor(kOrange, 8));
  c.Rect(100, 8, 101, 32, RampColor(kOrange, 8));
  c.Rect(219, 8, 220, 32, RampColor(kOrange, 8));
  // Five letters at scale 3 are 5 * 18 - 3 = 87 wide and 21 high, so the name fills columns
  // 117..203 and rows 10..30, within the frame.
  Text(c, 117, 10, "DREKO", RampColor(kOrange, 12), 3);
}

void PaintPuff(Canvas& c, int ramp) {
  double r = c.w / 2.0;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // Distance as a share of the radius, 0 in the middle and 1 at the edge. The noise moves it
      // by up to 0.2 either way, which makes the outline ragged.
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r + (Noise(x, y, 4, c.w, 91) - 0.5) * 0.4;
      // A negative ramp means grey. The shade falls from the middle outwards to 5; where noise
      // pushes d a little below zero in the middle it reaches 15.
      if (d < 1) c.Set(x, y, ramp < 0 ? GreyColor(14 - int(d * 10)) : RampColor(Ramp(ramp), 14 - int(d * 10)));
    }
}

// A splash of blood thrown off a struck body: a red blot with ragged
// spikes, the rest see-through.
void PaintSplash(Canvas& c, int) {
  double r = c.w / 2.0;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      double dx = x + 0.5 - r, dy = y + 0.5 - r;
      double a = std::atan2(dy, dx);
      // The cosine makes five spikes around the turn, and cutting it off at zero leaves plain gaps
      // between them. Reach lies within 0.30..0.95 of the radius, so the blot stays inside the
      // tile.
      double reach = 0.45 + 0.35 * std::max(0.0, std::cos(a * 5 + 0.7)) + (Noise(x, y, 4, c.w, 97) - 0.5) * 0.3;
      double d = std::hypot(dx, dy) / r;
      if (d < reach) c.Set(x, y, RampColor(kRed, 12 - int(d * 6)));
    }
}

// A drop of blood, a texel wide: its effect draws it at a large scale.
void PaintDrop(Canvas& c, int) {
  c.Set(0, 0, RampColor(kRed, 11));
  c.Set(0, 1, RampColor(kRed, 8));
}

void PaintSpark(Canvas& c, int) {
  int m = c.w / 2;
  // Upright, level and both diagonal lines in one pass. It assumes a square tile, as c.w limits
  // both directions.
  for (int i = 0; i < c.w; i++) {
    c.Set(i, m, RampColor(kYellow, 13));
    c.Set(m, i, RampColor(kYellow, 13));
    c.Set(i, i, RampColor(kOrange, 11));
    c.Set(i, c.w - 1 - i, RampColor(kOrange, 11));
  }
}

void PaintSignedMark(Canvas& c, int) {
  Disc(c, c.w / 2.0, c.h / 2.0, c.w / 2.0, RampColor(kYellow, 9));
  // At scale 2 the letter is 10 x 14, centred by stepping back 5 and 7.
  Text(c, c.w / 2 - 5, c.h / 2 - 7, "S", GreyColor(0), 2);
}

// The fire module paints this tile; it starts dark with a few embers.
void PaintFire(Canvas& c, int) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++)
      c.Set(x, y, y > c.h - 8 && Rand01(x, y, 101) > 0.7 ? RampColor(kRed, 6) : GreyColor(0));
}

// ---- the actors' pictures ----

// The weapons in hand seen from behind and what they show over the view:
// their sizes (the pictures are painted by PaintWeaponView).
struct ViewPicture {
  // PaintPickup searches these by tile for the size a weapon must be painted at before it is laid
  // down, and MakeTiles lists each one as a tile too.
  int tile, w, h;
};
// Each tile named here needs a case in PaintWeaponView. That switch has no default, so an entry
// without a case would come out fully transparent.
constexpr ViewPicture kViewPictures[] = {
    {kTileViewHand, 32, 40}, {kTileViewPitchfork, 40, 110}, {kTileViewFlarePistol, 32, 72},
    {kTileViewShotgun, 40, 96}, {kTileViewTommyGun, 48, 100}, {kTileViewNapalm, 40, 96},
    {kTileViewTNT, 32, 48}, {kTileViewSprayCan, 24, 56}, {kTileViewTesla, 40, 100}, {kTileViewLeech, 32, 110},
    {kTileViewVoodoo, 40, 64}, {kTileViewProximity, 32, 40}, {kTileViewRemote, 32, 40},
    {kTileViewDetonator, 24, 48}, {kTileViewClaw, 40, 80}, {kTileViewLighter, 24, 48},
    {kTileViewMuzzleFlash, 48, 48}, {kTileViewFlameJet, 40, 64}, {kTileViewSpark, 32, 32},
    {kTileViewShell, 12, 24}, {kTileViewDrip, 8, 20},
};

// Declared ahead of its body because PaintLyingWeapon calls it.
void PaintWeaponView(Canvas& c, int kind);

// A weapon pick-up: the weapon's picture in hand, lying on its side and
// fitted into the tile.  kind: the picture, w and h its size.
void PaintLyingWeapon(Canvas& c, int kind, int w, int h) {
  // The upright picture goes on a scratch canvas of its own size first; the loop below then picks
  // one source texel for each texel of the tile.
  Canvas up(w, h);
  PaintWeaponView(up, kind);
  // The picture's height runs along the tile's width.
  double scale = std::max(double(h) / c.w, double(w) / c.h);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // A quarter turn: the tile's rows walk the picture's columns and its columns walk the
      // picture's rows backwards, so the butt lies left and the muzzle right. For a 48 x 100
      // picture in a 48 x 24 tile the scale is 100 / 48 = 2.08, and x = 0 reads row 98. The
      // subtracted halves centre the side that has room to spare.
      int ux = int((y + 0.5) * scale - (c.h * scale - w) / 2), uy = int((c.w - x - 0.5) * scale - (c.w * scale - h) / 2);
      // The bounds tests must stand before Get, which does not check. Transparent source texels
      // are skipped.
      if (ux >= 0 && uy >= 0 && ux < w && uy < h && up.Get(ux, uy) != kTransparent) c.Set(x, y, up.Get(ux, uy));
    }
}

// Pick-ups drawn by kind; param of each shape is the pick-up type, which
// varies its colours.
void PaintCartridges(Canvas& c, int n, int width, Ramp body, Ramp base) {
  // Centres the row. Four rounds of width 3 take 4 * 4 = 16 texels, so in a 24-wide tile they
  // start at column 4.
  int x0 = (c.w - n * (width + 1)) / 2;
  for (int i = 0; i < n; i++) {
    // Every second round stands two texels lower and is one shade lighter, which keeps neighbours
    // apart.
    int x = x0 + i * (width + 1), top = 6 + (i % 2) * 2;
    c.Rect(x, top, x + width, c.h - 6, RampColor(body, 9 + (i % 2)));
    c.Rect(x, top, x + 1, c.h - 6, RampColor(body, 13));
    // The base is drawn last, over the foot of the body, and sticks out two rows below it.
    c.Rect(x, c.h - 9, x + width, c.h - 4, RampColor(base, 12));
  }
}

void PaintDynamite(Canvas& c, int sticks) {
  for (int i = 0; i < sticks; i++) {
    // Sticks are four wide and centred as a bundle: five of them in a 24-wide tile fill columns
    // 2..21.
    int x = c.w / 2 - sticks * 2 + i * 4;
    c.Rect(x, 8, x + 4, c.h - 3, RampColor(kRed, 8 + (i % 2) * 2));
    c.Rect(x, 8, x + 1, c.h - 3, RampColor(kRed, 12));
  }
  c.Rect(c.w / 2 - sticks * 2, 13, c.w / 2 + sticks * 2, 15, RampColor(kBrown, 6));
  // y % 3 - 1 steps through -1, 0 and 1, so the fuse wiggles about the middle column up to the
  // spark at row 1.
  for (int y = 2; y < 8; y++) c.Set(c.w / 2 + (y % 3) - 1, y, GreyColor(12));
  c.Set(c.w / 2, 1, RampColor(kYellow, 15));
}

void PaintAmmoBox(Canvas& c, Ramp ramp) {
  c.Rect(3, 10, c.w - 3, c.h - 3, RampColor(ramp, 6));
  // One texel smaller on every side, so the darker rectangle beneath shows as an outline.
  c.Rect(4, 11, c.w - 4, c.h - 4, RampColor(ramp, 9));
  c.Rect(4, 15, c.w - 4, 17, RampColor(ramp, 4));
  for (int i = 0; i < 4; i++) c.Rect(5 + i * 4, 6, 8 + i * 4, 10, RampColor(kYellow, 11));
}

// A skull on a key's bow for key 100, other keys by colour.
void PaintKeyItem(Canvas& c, int type) {
  const Ramp kRamps[] = {kSkin, kSteel, kYellow, kRed, kGreen, kBlue};
  // type must be at least 100, as a smaller one could give a negative index. PaintPickup sends
  // 100..105, which take the six ramps in order.
  Ramp ramp = kRamps[(type - 100) % 6];
  Disc(c, c.w / 2.0, 7, 6, RampColor(ramp, 12));
  c.Rect(c.w / 2 - 4, 8, c.w / 2 + 4, 13, RampColor(ramp, 12));
  c.Set(c.w / 2 - 2, 7, GreyColor(1));
  c.Set(c.w / 2 - 3, 7, GreyColor(1));
  c.Set(c.w / 2 + 1, 7, GreyColor(1));
  c.Set(c.w / 2 + 2, 7, GreyColor(1));
  c.Rect(c.w / 2 - 1, 13, c.w / 2 + 1, c.h - 2, RampColor(ramp, 10));
  c.Rect(c.w / 2 + 1, c.h - 6, c.w / 2 + 5, c.h - 4, RampColor(ramp, 10));
  c.Rect(c.w / 2 + 1, c.h - 3, c.w / 2 + 4, c.h - 2, RampColor(ramp, 10));
}

void PaintMedicine(Canvas& c, int type) {
  Ramp ramp = type == 108 ? kBrown : kRed;
  c.Rect(4, 7, c.w - 4, c.h - 3, RampColor(ramp, 7));
  c.Rect(5, 8, c.w - 5, c.h - 4, RampColor(ramp, 10));
  c.Rect(8, 4, c.w - 8, 8, RampColor(ramp, 5));
  // This bar and the next make a white cross on the box.
  c.Rect(c.w / 2 - 1, 10, c.w / 2 + 2, c.h - 6, GreyColor(15));
  c.Rect(c.w / 2 - 4, 13, c.w / 2 + 5, 16, GreyColor(15));
}

// A vest: shoulders, a collar cut-out and plates.
void PaintArmour(Canvas& c, int type) {
  const Ramp kRamps[] = {kSteel, kBlue, kRed, kGreen, kPurple};
  // Types 140..144 each get their own ramp; a type below 140 could give a negative index.
  Ramp ramp = kRamps[(type - 140) % 5];
  c.Rect(4, 4, c.w - 4, c.h - 2, RampColor(ramp, 8));
  // The collar is cut after the body is filled, since it works by painting transparent texels over
  // it.
  c.Rect(9, 3, c.w - 9, 9, kTransparent);
  c.Rect(2, 8, 5, 15, RampColor(ramp, 6));
  c.Rect(c.w - 5, 8, c.w - 2, 15, RampColor(ramp, 6));
  for (int y = 11; y < c.h - 3; y += 4) c.Rect(6, y, c.w - 6, y + 2, RampColor(ramp, 12));
}

void PaintBoots(Canvas& c, int) {
  for (int side = 0; side < 2; side++) {
    // The two boots start at columns 3 and 13. Soles are nine wide, which leaves one column
    // between them, and the second boot is a shade lighter.
    int x = 3 + side * 10;
    c.Rect(x, 4, x + 5, c.h - 6, RampColor(kBrown, 8 + side));
    c.Rect(x, c.h - 7, x + 9, c.h - 3, RampColor(kBrown, 6 + side));
    c.Rect(x, 10, x + 5, 12, RampColor(kYellow, 12));
  }
}

// Anything else carried: a stoppered flask glowing in a colour of its own.
void PaintFlask(Canvas& c, int type) {
  const Ramp kRamps[] = {kPurple, kTeal, kOrange, kGreen, kBlue, kPink, kYellow};
  // Consecutive types get different colours: 110 % 7 = 5 gives pink and 111 % 7 = 6 yellow.
  Ramp ramp = kRamps[type % 7];
  Disc(c, c.w / 2.0, c.h - 9, 7, RampColor(ramp, 9));
  Disc(c, c.w / 2.0 - 2, c.h - 11, 2, RampColor(ramp, 14));
  c.Rect(c.w / 2 - 2, 3, c.w / 2 + 2, c.h - 14, RampColor(ramp, 8));
  c.Rect(c.w / 2 - 3, 2, c.w / 2 + 3, 4, RampColor(kBrown, 7));
}

// A pick-up by its type: a weapon shows itself, ammunition its rounds, keys,
// medicine, armour and boots their shapes, the rest a flask.
void PaintPickup(Canvas& c, int type) {
  // Pick-ups 41..50 by picture.
  static const int kWeapons[] = {kTileViewShotgun, kTileViewTommyGun, kTileViewFlarePistol, kTileViewVoodoo,
                                 kTileViewTesla,   kTileViewNapalm,   kTileViewPitchfork,   kTileViewSprayCan,
                                 kTileViewTNT,     kTileViewLeech};
  // The picture number found here leads to its entry in kViewPictures, whose size PaintLyingWeapon
  // needs.
  if (type >= 41 && type <= 50)
    for (const ViewPicture& v : kViewPictures)
      if (v.tile == kWeapons[type - 41]) return PaintLyingWeapon(c, v.tile, v.w, v.h);
  // From here the order of the tests matters, because each assumes that the earlier ones have
  // returned. This one takes 40 and 51..59.
  if (type < 60) return PaintAmmoBox(c, kSteel);
  if (type >= 62 && type <= 66) return PaintDynamite(c, type == 62 ? 5 : 3);
  if (type == 67) return PaintCartridges(c, 4, 3, kRed, kYellow);
  if (type == 68) return PaintAmmoBox(c, kRed);
  if (type == 69 || type == 70) return PaintAmmoBox(c, type == 69 ? kBrown : kDarkGreen);
  // What is left below 100 shows three to five rounds in a colour taken from the type: 72 gives
  // three rounds, 73 four.
  if (type < 100) return PaintCartridges(c, 3 + type % 3, 3, Ramp(type % 6), kSteel);
  // Types under 100 have all returned by now, so this means 100..105, the range PaintKeyItem can
  // index.
  if (type <= 105) return PaintKeyItem(c, type);
  if (type == 107 || type == 108 || type == 109) return PaintMedicine(c, type);
  if (type >= 140 && type <= 144) return PaintArmour(c, type);
  if (type == 115) return PaintBoots(c, type);
  PaintFlask(c, type);
}

// A thing: a barrel-like block in one of a few colours, with bands.
void PaintThing(Canvas& c, int picture) {
  const Ramp kRamps[] = {kRed, kBrown, kSteel, kDarkGreen, kPurple, kTeal};
  // The picture's number chooses the colour: 907 % 6 = 1 gives brown.
  Ramp ramp = kRamps[picture % 6];
  for (int y = 1; y < c.h - 1; y++)
    for (int x = 2; x < c.w - 2; x++) {
      // Distance to the nearer side, 0 at the outline. Capped at 6 it lifts the shade from 5 to
      // 11, so the block looks round; the bands are three shades darker.
      int edge = std::min(x - 2, c.w - 3 - x);
      int shade = 5 + std::min(edge, 6) + ((y % 12) < 2 ? -3 : 0);
      c.Set(x, y, RampColor(ramp, shade));
    }
}

// A spent shell or casing lying on its side: a tube of the ramp's colour
// with a brass head on the left.
void PaintSpent(Canvas& c, int ramp) {
  // A quarter of the length but at least one texel: 2 of 8 for the shell, 1 of 4 for the casing.
  int head = std::max(1, c.w / 4);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // Light on top, dark below. A tile two rows high has no room for a middle, so its lower row
      // keeps the middle shade of 10.
      int light = y == 0 ? 13 : y == c.h - 1 && c.h > 2 ? 7 : 10;
      c.Set(x, y, x < head ? RampColor(kYellow, light + 1) : RampColor(Ramp(ramp), light));
    }
}

// A dark hole with a rim of dust, on a transparent ground.
void PaintHole(Canvas& c, int) {
  double r = c.w / 2.0;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
      // The hole takes the inner 0.45 of the radius and the rim goes out to 0.7. Texels beyond
      // that are left transparent.
      if (d < 0.45)
        c.Set(x, y, GreyColor(1));
      else if (d < 0.7)
        c.Set(x, y, GreyColor(5));
    }
}

// A glowing orb for the missiles; param is the ramp.
void PaintOrb(Canvas& c, int ramp) {
  double r = c.w / 2.0;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
      // Shade 15 in the middle falls to 5 at the edge, as d stays below 1 and the step below 11.
      if (d < 1) c.Set(x, y, RampColor(Ramp(ramp), 15 - int(d * 11)));
    }
}

// A fireball: frame 0..3 grows and darkens.
void PaintBlast(Canvas& c, int frame) {
  // The fireball's share of the tile's half width: 0.45, 0.63, 0.81 and 0.99 for frames 0..3.
  double r = c.w / 2.0, size = 0.45 + 0.18 * frame;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // 1 marks the fireball's edge, not the tile's. The frame is part of the seed, so the ragged
      // outline changes from frame to frame.
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / (r * size) + (Noise(x, y, 4, c.w, 111 + frame) - 0.5) * 0.5;
      // Yellow core, orange ring, red rim. Later frames are darker: the core goes from 14 to 11
      // and the rest from 12 to 6.
      if (d < 1) c.Set(x, y, d < 0.4 ? RampColor(kYellow, 14 - frame) : RampColor(d < 0.75 ? kOrange : kRed, 12 - frame * 2));
    }
}

void PaintFlame(Canvas& c, int frame) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      // u runs from -0.5 to 0.5 across the tile and v from 0 at the bottom to 1 at the top.
      double u = (x + 0.5) / c.w - 0.5, v = 1.0 - (y + 0.5) / c.h;
      // Half the flame's width, shrinking to nothing at the tip. The sine makes the sides wave,
      // and the frame shifts the wave so that the four frames flicker.
      double width = 0.5 * (1 - v) * (0.8 + 0.2 * std::sin(v * 9 + frame * 1.7));
      if (std::abs(u) < width) c.Set(x, y, v < 0.4 ? RampColor(kYellow, 13) : RampColor(kOrange, 12 - int(v * 6)));
    }
}

// A robed figure: frame 0 stands, 1 and 2 step, 3..5 fall over.
void PaintFigure(Canvas& c, int frame) {
  // Frames 3, 4 and 5 lean by 10, 20 and 30 texels.
  int lean = frame >= 3 ? (frame - 2) * 10 : 0;
  int cx = c.w / 2;
  for (int y = 0; y < c.h; y++) {
    // The shift is full at the top row and falls to nothing at the feet, so the body tips over
    // about its base.
    int shift = lean * (c.h - y) / c.h;
    double t = double(y) / c.h;
    // The top fifth has half = 0, which draws a single column as a neck behind the head; below it
    // the robe widens from 6 to about 17 texels each side.
    int half = t < 0.2 ? 0 : int(6 + 14 * (t - 0.2));
    for (int x = cx - half; x <= cx + half; x++) c.Set(x + shift, y, RampColor(kBrown, 5 + (x - cx + half) * 4 / (2 * half + 1)));
  }
  // The head follows the full lean. In the last frames it passes the right edge, where Set cuts it
  // off.
  Disc(c, cx + lean, c.h * 0.1 + 2, 7, RampColor(kSkin, 9));
  int step = frame == 1 ? 4 : frame == 2 ? -4 : 0;
  // The feet are drawn for the upright frames and move apart or together by 4 texels each.
  if (frame < 3) {
    c.Rect(cx - 8 + step, c.h - 6, cx - 2 + step, c.h, GreyColor(2));
    c.Rect(cx + 2 - step, c.h - 6, cx + 8 - step, c.h, GreyColor(2));
  }
}

// ---- the weapons in hand (drawn over the view, seen from behind) ----

// A shaded vertical bar: the barrels, shafts and handles.
void Bar(Canvas& c, int x0, int y0, int x1, int y1, Ramp ramp, int light) {
  for (int x = x0; x < x1; x++) {
    // Columns lighten from light - 3 at the sides to light three texels in: light 9 gives 6, 7, 8,
    // 9. A bar narrower than seven does not reach full light, as its middle is too near both
    // sides.
    int edge = std::min(x - x0, x1 - 1 - x);
    c.Rect(x, y0, x + 1, y1, RampColor(ramp, light - 3 + std::min(edge, 3)));
  }
}

void Hand(Canvas& c, int cx, int top) {
  c.Rect(cx - 9, top, cx + 9, c.h, RampColor(kSkin, 8));
  // Fingers at -7.5, -2.5, 2.5 and 7.5 from the middle, so the four lie evenly about cx.
  for (int f = 0; f < 4; f++) Disc(c, cx - 7.5 + 5 * f, top + 2, 3, RampColor(kSkin, 10));
  c.Rect(cx - 9, c.h - 10, cx + 9, c.h, RampColor(kBrown, 6));  // the sleeve
}

// param: which weapon; see the kTileView... names.
void PaintWeaponView(Canvas& c, int kind) {
  // Row 0 is the far end, such as a muzzle, and the bottom row is nearest the player. Parts are
  // drawn back to front, which is why Hand comes last where it holds something: its fingers must
  // cover the grip.
  const int w = c.w, h = c.h, cx = w / 2;
  switch (kind) {
    case kTileViewHand: Hand(c, cx, h / 3); break;
    case kTileViewPitchfork:
      Bar(c, cx - 3, 18, cx + 3, h, kBrown, 9);
      c.Rect(cx - 16, 16, cx + 16, 20, RampColor(kSteel, 9));
      for (int t = -1; t <= 1; t++) Bar(c, cx + 14 * t - 2, 0, cx + 14 * t + 2, 18, kSteel, 12);
      Hand(c, cx, h - 30);
      break;
    case kTileViewFlarePistol:
      Bar(c, cx - 8, 0, cx + 8, h - 20, kOrange, 11);
      Disc(c, cx, 6, 6, GreyColor(1));
      Hand(c, cx, h - 24);
      break;
    case kTileViewShotgun:
      Bar(c, cx - 13, 0, cx - 1, h - 30, kSteel, 8);
      Bar(c, cx + 1, 0, cx + 13, h - 30, kSteel, 8);
      Disc(c, cx - 7, 5, 4, GreyColor(0));
      Disc(c, cx + 7, 5, 4, GreyColor(0));
      // The stock starts four rows above the end of the barrels and covers them, so no gap shows
      // between the two.
      Bar(c, cx - 15, h - 34, cx + 15, h, kBrown, 8);
      break;
    case kTileViewTommyGun:
      Bar(c, cx - 5, 0, cx + 5, h - 20, kSteel, 7);
      Disc(c, cx, h * 0.55, 18, GreyColor(3));
      Disc(c, cx, h * 0.55, 8, GreyColor(6));
      Bar(c, cx - 12, h - 24, cx + 12, h, kBrown, 9);
      break;
    case kTileViewNapalm:
      Bar(c, cx - 16, 0, cx + 16, h - 20, kRed, 8);
      Disc(c, cx, 10, 10, GreyColor(1));
      c.Rect(cx - 16, h / 2, cx + 16, h / 2 + 4, RampColor(kYellow, 10));
      Hand(c, cx, h - 24);
      break;
    case kTileViewTNT:
      for (int s = -1; s <= 1; s++) Bar(c, cx + 8 * s - 4, 10, cx + 8 * s + 4, h - 8, kRed, 10);
      c.Rect(cx - 12, h / 2, cx + 12, h / 2 + 3, RampColor(kBrown, 5));
      c.Rect(cx - 1, 0, cx + 1, 10, GreyColor(12));
      break;
    case kTileViewSprayCan:
      Bar(c, cx - 10, 10, cx + 10, h, kDarkGreen, 10);
      c.Rect(cx - 4, 2, cx + 4, 10, GreyColor(10));
      c.Rect(cx - 10, 24, cx + 10, 30, RampColor(kYellow, 12));
      break;
    case kTileViewTesla:
      Bar(c, cx - 10, 0, cx + 10, h - 20, kSteel, 10);
      // Coils every ten rows, stopping at h - 24, where the hand begins.
      for (int y = 12; y < h - 24; y += 10) c.Rect(cx - 16, y, cx + 16, y + 4, RampColor(kYellow, 9));
      Disc(c, cx, 6, 5, RampColor(kCyan, 14));
      Hand(c, cx, h - 24);
      break;
    case kTileViewLeech:
      Bar(c, cx - 3, 20, cx + 3, h, kBrown, 7);
      Disc(c, cx, 12, 11, GreyColor(13));
      Disc(c, cx - 4, 10, 3, GreyColor(0));
      Disc(c, cx + 4, 10, 3, GreyColor(0));
      Hand(c, cx, h - 28);
      break;
    case kTileViewVoodoo:
      Disc(c, cx, 10, 9, RampColor(kBrown, 11));
      Bar(c, cx - 8, 18, cx + 8, h - 14, kBrown, 10);
      c.Rect(cx - 18, 24, cx + 18, 30, RampColor(kBrown, 9));
      c.Rect(cx - 3, 8, cx - 1, 10, GreyColor(0));
      c.Rect(cx + 1, 8, cx + 3, 10, GreyColor(0));
      break;
    case kTileViewProximity:
      c.Rect(4, 8, w - 4, h - 4, RampColor(kSteel, 6));
      Disc(c, cx, 14, 5, RampColor(kRed, 13));
      break;
    case kTileViewRemote:
      c.Rect(4, 10, w - 4, h - 4, RampColor(kDarkGreen, 7));
      c.Rect(cx - 1, 0, cx + 1, 12, GreyColor(11));
      break;
    case kTileViewDetonator:
      Bar(c, cx - 8, 8, cx + 8, h, kSteel, 6);
      Disc(c, cx, 6, 5, RampColor(kRed, 12));
      break;
    case kTileViewClaw:
      c.Rect(cx - 14, h / 3, cx + 14, h, RampColor(kDarkGreen, 6));
      for (int f = -1; f <= 1; f++) Bar(c, cx + 10 * f - 3, 0, cx + 10 * f + 3, h / 3 + 4, kStone, 13);
      break;
    case kTileViewLighter:
      Bar(c, cx - 6, h / 2, cx + 6, h, kSteel, 11);
      Disc(c, cx, h / 4, 6, RampColor(kYellow, 13));
      Disc(c, cx, h / 4 + 2, 3, RampColor(kOrange, 14));
      break;
    case kTileViewMuzzleFlash:
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0, r = std::hypot(dx, dy);
          // The absolute cosine of four times the angle peaks eight times in a turn, making eight
          // spikes that reach between 0.55 and 1 of the half width.
          double spikes = 0.55 + 0.45 * std::abs(std::cos(4 * std::atan2(dy, dx)));
          if (r < w / 2.0 * spikes) c.Set(x, y, RampColor(r < w / 6.0 ? kYellow : kOrange, 15 - int(r * 8 / w)));
        }
      break;
    case kTileViewFlameJet:
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          // The jet widens from 0.15 of the tile's width to each side at the top to 0.5 at the
          // bottom. The noise then trims up to a fifth off its edge.
          double u = double(y) / h, half = (0.15 + 0.35 * u) * w;
          if (std::abs(x + 0.5 - w / 2.0) < half * (0.8 + 0.2 * Noise(x, y, 4, w, 121)))
            c.Set(x, y, u > 0.6 ? RampColor(kYellow, 13) : RampColor(kOrange, 9 + int(u * 6)));
        }
      break;
    case kTileViewSpark:
      // Reuses the effect's star for its rays and then covers the middle with a bright disc.
      PaintSpark(c, 0);
      Disc(c, cx, h / 2.0, w / 5.0, RampColor(kCyan, 15));
      break;
    case kTileViewShell:
      c.Rect(2, 6, w - 2, h, RampColor(kRed, 10));
      c.Rect(2, h - 6, w - 2, h, RampColor(kYellow, 11));
      break;
    case kTileViewDrip:
      // The drop's round end, with its centre w / 2 above the bottom. The loop below adds the
      // tail, one column wide at the top and spreading until it meets the disc's centre row.
      Disc(c, cx, h - w / 2.0, w / 2.0, RampColor(kRed, 7));
      for (int y = 0; y < h - w / 2; y++) {
        int half = y * w / (2 * h);
        c.Rect(cx - half, y, cx + half + 1, y + 1, RampColor(kRed, 7));
      }
      break;
  }
}

// The other monsters' frames: 0 at rest, 1 moving, 2 attacking, 3 dead.
// Grey and brown, so the sequences' palettes tint them per kind.

// Inside the triangle (a, b, c)?
bool InTriangle(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
  // The sign tells on which side of the line from (x0, y0) to (x1, y1) the point lies; zero means
  // on the line.
  auto side = [](double x0, double y0, double x1, double y1, double x, double y) {
    return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
  };
  double d1 = side(ax, ay, bx, by, px, py), d2 = side(bx, by, cx, cy, px, py), d3 = side(cx, cy, ax, ay, px, py);
  // Inside unless the three signs disagree. Zero counts as either sign, so the edges belong to the
  // triangle, and corners may be given in either turning direction, as PaintWinged's mirrored
  // wings are.
  return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

void Ellipse(Canvas& c, double cx, double cy, double rx, double ry, Ramp ramp, int shade) {
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      // The outline is where u * u + v * v is 1. The bonus grows from 0 there to about 4 in the
      // middle, which makes the shape look rounded.
      if (u * u + v * v <= 1) c.Set(x, y, RampColor(ramp, shade + int((1 - u * u - v * v) * 4)));
    }
}

void Line(Canvas& c, double x0, double y0, double x1, double y1, uint8_t color) {
  // One step more than the longer axis needs, so neighbouring points are less than a texel apart
  // and the line has no holes. It also keeps the divisor at 1 or more for a line of no length.
  int steps = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
  for (int i = 0; i <= steps; i++) {
    double t = double(i) / steps;
    c.Set(int(x0 + (x1 - x0) * t), int(y0 + (y1 - y0) * t), color);
  }
}

void PaintWinged(Canvas& c, int frame) {
  // The dead frame is a low mound near the bottom edge and shares nothing with the poses below.
  if (frame == 3) {
    Ellipse(c, c.w / 2.0, c.h - 6, 22, 5, kStone, 3);
    return;
  }
  double cx = c.w / 2.0;
  // Row of the wing tips: raised at rest, low when moving, between the two when attacking. The
  // shoulders stay at rows 16..30.
  double tipY = frame == 0 ? 4 : frame == 1 ? 38 : 14;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      bool wing = InTriangle(x + 0.5, y + 0.5, cx - 6, 16, cx - 6, 30, 2, tipY) ||
                  InTriangle(x + 0.5, y + 0.5, cx + 6, 16, cx + 6, 30, c.w - 2, tipY);
      if (wing) c.Set(x, y, RampColor(kStone, 4 + (x + y) % 3));
    }
  // Body and head follow the wings so that they cover the wings' inner edges.
  Ellipse(c, cx, 26, 8, 13, kStone, 6);
  Disc(c, cx, 10, 6, RampColor(kStone, 10));
  c.Set(int(cx) - 2, 9, RampColor(kRed, 14));
  c.Set(int(cx) + 2, 9, RampColor(kRed, 14));
  // k is -1 and then 1, drawing one claw on each side.
  if (frame == 2)
    for (int k = -1; k <= 1; k += 2) Line(c, cx + 6 * k, 30, cx + 14 * k, 42, GreyColor(14));
}

void PaintBeast(Canvas& c, int frame) {
  if (frame == 3) {
    Ellipse(c, c.w / 2.0, c.h - 6, 26, 5, kBrown, 3);
    return;
  }
  Ellipse(c, 28, 20, 18, 9, kBrown, 5);
  for (int leg = 0; leg < 4; leg++) {
    // When moving, even legs go back three texels and odd ones forward three, so neighbours swing
    // opposite ways.
    int x = 14 + leg * 9 + (frame == 1 ? (leg % 2 ? 3 : -3) : 0);
    c.Rect(x, 24, x + 4, c.h - 1, RampColor(kBrown, 4));
  }
  // The attack lowers the head by five rows; the mouth below follows headY.
  double headY = frame == 2 ? 18 : 13;
  Disc(c, 50, headY, 8, RampColor(kBrown, 8));
  c.Set(52, int(headY) - 3, RampColor(kYellow, 14));
  if (frame == 2) c.Rect(48, int(headY) + 2, 58, int(headY) + 5, RampColor(kRed, 4));
}

void PaintSpider(Canvas& c, int frame) {
  double cx = c.w / 2.0, cy = c.h / 2.0;
  // Dead legs are drawn in to 6 texels from 20. The lift changes sign between frames 1 and 2,
  // which swaps the raised legs for the lowered ones.
  double reach = frame == 3 ? 6 : 20, lift = frame == 1 ? 3 : frame == 2 ? -3 : 0;
  for (int k = 0; k < 4; k++) {
    double ly = cy - 6 + k * 4;
    for (int side = -1; side <= 1; side += 2) {
      // The parity of the leg's number plus its side makes neighbouring and opposite legs move
      // against each other. The knee stands above the root and the foot eight rows below it.
      double kneeX = cx + side * (reach * 0.6), kneeY = ly - 6 + ((k + (side > 0)) % 2 ? lift : -lift);
      Line(c, cx, ly, kneeX, kneeY, GreyColor(2));
      Line(c, kneeX, kneeY, cx + side * reach, ly + 8, GreyColor(2));
    }
  }
  Disc(c, cx, cy - 2, 6, GreyColor(3));
  Disc(c, cx, cy + 6, 8, GreyColor(4));
  c.Set(int(cx) - 2, int(cy) - 4, RampColor(kRed, 14));
  c.Set(int(cx) + 1, int(cy) - 4, RampColor(kRed, 14));
}

void PaintHand(Canvas& c, int frame) {
  uint8_t skin = RampColor(kSkin, frame == 3 ? 4 : 8);
  if (frame == 3) {
    c.Rect(6, c.h - 8, c.w - 6, c.h - 2, skin);
    return;
  }
  c.Rect(10, 14, 23, 28, skin);
  // Moving shortens the fingers to a crawl, attacking fans them out. With a spread of 2 the first
  // finger moves two texels left and the last four right.
  int length = frame == 1 ? 6 : 11, spread = frame == 2 ? 2 : 0;
  for (int f = 0; f < 4; f++) {
    int x = 10 + f * 3 + (f - 1) * spread;
    c.Rect(x, 14 - length, x + 2, 14, skin);
  }
  c.Rect(23, 18, 28, 21, skin);
  c.Rect(12, 28, 21, 31, RampColor(kRed, 5));
}

void PaintEel(Canvas& c, int frame) {
  double phase = frame * 1.6;
  for (int x = 4; x < c.w - 4; x++) {
    // Each frame moves the wave on by 1.6 radians, and the dead eel lies straight. The head below
    // stays at mid-height in every frame.
    double y = c.h / 2.0 + (frame == 3 ? 0 : std::sin(x * 0.2 + phase) * 4);
    c.Rect(x, int(y) - 1, x + 1, int(y) + 2, GreyColor(12));
    if (x % 5 == 0) Line(c, x, y - 5, x, y + 5, GreyColor(10));
  }
  Disc(c, c.w - 8, c.h / 2.0, 5, GreyColor(13));
  c.Set(c.w - 7, c.h / 2 - 2, RampColor(kRed, 14));
}

// ---- the table of tiles ----

constexpr uint32_t Anim(int frames, int kind, int xoff, int yoff, int speed) {
  // Packs frames into bits 0..4, kind into 6..7, the offsets into 8..15 and 16..23 and speed into
  // 24..27. The offsets go through int8_t and uint8_t so that a negative one fills its own byte
  // and not the bits above: Anim(0, 0, 2, -4, 0) is 0x00FC0200.
  return uint32_t(frames & 31) | uint32_t(kind & 3) << 6 | uint32_t(uint8_t(int8_t(xoff))) << 8 |
         uint32_t(uint8_t(int8_t(yoff))) << 16 | uint32_t(speed & 15) << 24;
}

// The hit-scans' marks and sounds tell these apart; flesh bleeds and holds a
// flare.
enum Surface : uint8_t { kSurfNone, kSurfStone, kSurfWood, kSurfMetal, kSurfFlesh, kSurfWater, kSurfEarth, kSurfLava = 14 };

struct TileDef {
  int tile;
  int w, h;
  // Stored as it is in the ART directory; see Anim for the layout.
  uint32_t anim;
  // ArtFile calls this with a fresh transparent canvas of w x h and the param, whose meaning is
  // the painter's own.
  Painter paint;
  int param;
  // Goes to SURFACE.DAT; MakeTiles refuses values of kSurfaceTypes or more. The shade below goes
  // to SHADE.DAT.
  uint8_t surface;
  uint8_t shade;
};

// A tile number may appear once over this table and all the lists MakeTiles adds to it. In an
// animation the first tile carries the Anim word, whose frame count leaves that tile out:
// kTileBlink says 2 and has three tiles. The sky tiles' params are the panorama columns they start
// at.
const TileDef kTiles[] = {
    {kTileFallback, 64, 64, 0, PaintFallback, 0, kSurfNone, 0},
    {kTileBricks, 64, 64, 0, PaintBricks, kRed, kSurfStone, 0},
    {kTileStone, 64, 64, 0, PaintStone, 0, kSurfStone, 0},
    {kTileWood, 64, 64, 0, PaintWood, 0, kSurfWood, 0},
    {kTileMetal, 64, 64, 0, PaintMetal, 0, kSurfMetal, 0},
    {kTileFloorTiles, 64, 64, 0, PaintFloorTiles, 0, kSurfStone, 0},
    {kTileGrass, 64, 64, 0, PaintNoise, kGreen * 16 + 4, kSurfEarth, 0},
    {kTileWater, 64, 64, 0, PaintWater, 0, kSurfWater, 0},
    {kTileLava, 64, 64, 0, PaintLava, 0, kSurfLava, 16},
    {kTileCeiling, 64, 64, 0, PaintCeiling, 0, kSurfStone, 0},
    {kTileDirt, 64, 64, 0, PaintNoise, kBrown * 16 + 3, kSurfEarth, 0},
    {kTileGradient, 64, 64, 0, PaintGradient, 0, kSurfMetal, 0},
    {kTileDoor, 64, 64, 0, PaintDoor, 0, kSurfWood, 0},
    {kTileLift, 64, 64, 0, PaintLift, 0, kSurfMetal, 0},
    {kTileSwitch, 64, 64, 0, PaintSwitch, 0, kSurfMetal, 0},
    {kTileMarble, 64, 64, 0, PaintNoise, kPink * 16 + 6, kSurfStone, 0},
    {16, 32, 32, 0, PaintSolid, 0, kSurfNone, 0},
    {17, 32, 32, 0, PaintSolid, 15, kSurfNone, 0},
    {18, 32, 32, 0, PaintSolid, 16 + 16 * kRed + 11, kSurfNone, 0},
    {19, 32, 32, 0, PaintSolid, 16 + 16 * kGreen + 11, kSurfNone, 0},
    {20, 32, 32, 0, PaintSolid, 16 + 16 * kBlue + 11, kSurfNone, 0},
    {21, 32, 32, 0, PaintSolid, 16 + 16 * kYellow + 11, kSurfNone, 0},
    {22, 32, 32, 0, PaintSolid, 16 + 16 * kPurple + 11, kSurfNone, 0},
    {23, 32, 32, 0, PaintSolid, 8, kSurfNone, 0},
    {kTileCoords, 16, 15, 0, PaintCoords, 0, kSurfNone, 0},
    {kTileColumns, 128, 8, 0, PaintColumns, 0, kSurfNone, 0},
    {kTileRows, 8, 128, 0, PaintRows, 0, kSurfNone, 0},
    {kTileChecker, 64, 64, 0, PaintChecker, 0, kSurfNone, 0},
    {kTilePadding, 100, 60, 0, PaintFramed, 0, kSurfNone, 0},
    {kTileElongated, 4, 100, 0, PaintStripes, 0, kSurfNone, 0},
    {kTileLarge, 320, 200, 0, PaintLandscape, -1, kSurfNone, 0},
    {kTileGrate, 64, 64, 0, PaintGrate, 0, kSurfMetal, 0},
    {kTileFace, 32, 48, Anim(0, 0, 2, -4, 0), PaintFace, 0, kSurfNone, 0},
    {kTileSign, 32, 32, 0, PaintSign, 0, kSurfMetal, 0},
    {kTileRune, 32, 32, 0, PaintRune, 0, kSurfNone, 0},
    {kTileStartMark, 16, 16, 0, PaintLetterDisc, 'P', kSurfNone, 0},
    {kTileKey, 16, 24, Anim(0, 0, 0, 2, 0), PaintKey, 0, kSurfNone, 0},
    {kTileBlink, 32, 32, Anim(2, 2, 0, 0, 4), PaintBlink, 0, kSurfMetal, 8},
    {kTileBlink + 1, 32, 32, 0, PaintBlink, 1, kSurfMetal, 8},
    {kTileBlink + 2, 32, 32, 0, PaintBlink, 2, kSurfMetal, 8},
    {kTilePulse, 64, 64, Anim(4, 1, 0, 0, 3), PaintPulse, 0, kSurfNone, 8},
    {kTilePulse + 1, 64, 64, 0, PaintPulse, 1, kSurfNone, 8},
    {kTilePulse + 2, 64, 64, 0, PaintPulse, 2, kSurfNone, 8},
    {kTilePulse + 3, 64, 64, 0, PaintPulse, 3, kSurfNone, 8},
    {kTilePulse + 4, 64, 64, 0, PaintPulse, 4, kSurfNone, 8},
    {kTileSky + 0, 256, 512, 0, PaintLandscape, 0, kSurfNone, 0},
    {kTileSky + 1, 256, 512, 0, PaintLandscape, 256, kSurfNone, 0},
    {kTileSky + 2, 256, 512, 0, PaintLandscape, 512, kSurfNone, 0},
    {kTileSky + 3, 256, 512, 0, PaintLandscape, 768, kSurfNone, 0},
    {kTileResampleA, 48, 48, 0, PaintLabel, kTileResampleA, kSurfNone, 0},
    {kTileMirror, 16, 16, 0, PaintMirrorMark, 0, kSurfNone, 0},
    {kTileEffectPuff, 32, 32, Anim(0, 0, 0, 16, 0), PaintPuff, -1, kSurfNone, 0},
    {kTileEffectSplash, 16, 16, Anim(0, 0, 0, 8, 0), PaintSplash, 0, kSurfNone, 0},
    {kTileEffectDrop, 1, 2, 0, PaintDrop, 0, kSurfNone, 0},
    {kTileEffectSpark, 16, 16, 0, PaintSpark, 0, kSurfNone, 0},
    {kTileBackground, 320, 200, 0, PaintBackground, 0, kSurfNone, 0},
    {kTileSignedMark, 32, 32, 0, PaintSignedMark, 0, kSurfNone, 0},
    {kTileEffectSmoke, 24, 24, 0, PaintPuff, kStone, kSurfNone, 0},
    {kTileFire, 128, 128, 0, PaintFire, 0, kSurfNone, 16},
    {kTileResampleB, 48, 48, 0, PaintLabel, kTileResampleB, kSurfNone, 0},
    {kTileResampleC, 48, 48, 0, PaintLabel, kTileResampleC, kSurfNone, 0},
    // The actors' animation frames.
    {kTileBlast + 0, 64, 64, 0, PaintBlast, 0, kSurfNone, 16},
    {kTileBlast + 1, 64, 64, 0, PaintBlast, 1, kSurfNone, 16},
    {kTileBlast + 2, 64, 64, 0, PaintBlast, 2, kSurfNone, 16},
    {kTileBlast + 3, 64, 64, 0, PaintBlast, 3, kSurfNone, 16},
    {kTileFlame + 0, 24, 40, 0, PaintFlame, 0, kSurfNone, 16},
    {kTileFlame + 1, 24, 40, 0, PaintFlame, 1, kSurfNone, 16},
    {kTileFlame + 2, 24, 40, 0, PaintFlame, 2, kSurfNone, 16},
    {kTileFlame + 3, 24, 40, 0, PaintFlame, 3, kSurfNone, 16},
    {kTileBolt + 0, 16, 16, 0, PaintOrb, kCyan, kSurfNone, 16},
    {kTileBolt + 1, 16, 16, 0, PaintOrb, kBlue, kSurfNone, 16},
    {kTileFigure + 0, 48, 96, 0, PaintFigure, 0, kSurfFlesh, 0},
    {kTileFigure + 1, 48, 96, 0, PaintFigure, 1, kSurfFlesh, 0},
    {kTileFigure + 2, 48, 96, 0, PaintFigure, 2, kSurfFlesh, 0},
    {kTileFigure + 3, 48, 96, 0, PaintFigure, 3, kSurfFlesh, 0},
    {kTileFigure + 4, 48, 96, 0, PaintFigure, 4, kSurfFlesh, 0},
    {kTileFigure + 5, 48, 96, 0, PaintFigure, 5, kSurfFlesh, 0},
    {kTileWinged + 0, 64, 48, 0, PaintWinged, 0, kSurfFlesh, 0},
    {kTileWinged + 1, 64, 48, 0, PaintWinged, 1, kSurfFlesh, 0},
    {kTileWinged + 2, 64, 48, 0, PaintWinged, 2, kSurfFlesh, 0},
    {kTileWinged + 3, 64, 48, 0, PaintWinged, 3, kSurfFlesh, 0},
    {kTileBeast + 0, 64, 40, 0, PaintBeast, 0, kSurfFlesh, 0},
    {kTileBeast + 1, 64, 40, 0, PaintBeast, 1, kSurfFlesh, 0},
    {kTileBeast + 2, 64, 40, 0, PaintBeast, 2, kSurfFlesh, 0},
    {kTileBeast + 3, 64, 40, 0, PaintBeast, 3, kSurfFlesh, 0},
    {kTileSpider + 0, 48, 32, 0, PaintSpider, 0, kSurfFlesh, 0},
    {kTileSpider + 1, 48, 32, 0, PaintSpider, 1, kSurfFlesh, 0},
    {kTileSpider + 2, 48, 32, 0, PaintSpider, 2, kSurfFlesh, 0},
    {kTileSpider + 3, 48, 32, 0, PaintSpider, 3, kSurfFlesh, 0},
    {kTileHand + 0, 32, 32, 0, PaintHand, 0, kSurfFlesh, 0},
    {kTileHand + 1, 32, 32, 0, PaintHand, 1, kSurfFlesh, 0},
    {kTileHand + 2, 32, 32, 0, PaintHand, 2, kSurfFlesh, 0},
    {kTileHand + 3, 32, 32, 0, PaintHand, 3, kSurfFlesh, 0},
    {kTileEel + 0, 64, 24, 0, PaintEel, 0, kSurfFlesh, 0},
    {kTileEel + 1, 64, 24, 0, PaintEel, 1, kSurfFlesh, 0},
    {kTileEel + 2, 64, 24, 0, PaintEel, 2, kSurfFlesh, 0},
    {kTileEel + 3, 64, 24, 0, PaintEel, 3, kSurfFlesh, 0},
};

// Pictures the actors' tables name: every pick-up, every thing with a
// picture and every missile with one.
struct ActorPicture {
  int tile;
  int w, h;
  Painter paint;
  int param;
  // Entries that give five values fall back on this.
  uint8_t surface = kSurfNone;
};
std::vector<ActorPicture> ActorPictures() {
  std::vector<ActorPicture> out;
  // Tiles follow the types in order, from 40 at kTileWeaponItems to 50 ten tiles later. They are
  // twice as wide as other pick-ups to hold a weapon lying down.
  for (int type = 40; type <= 50; type++) out.push_back({kTileWeaponItems + type - 40, 48, 24, PaintPickup, type});
  for (int type = 60; type <= 80; type++) out.push_back({kTileAmmoItems + type - 60, 24, 24, PaintPickup, type});
  // Items 100..148 by their pictures (106 has none; 145/146 and 147/148 share).
  const int kItemPictures[][2] = {
      {100, 2552}, {101, 2553}, {102, 2554}, {103, 2555}, {104, 2556}, {105, 2557}, {107, 519},  {108, 822},
      {109, 2169}, {110, 2433}, {111, 517},  {112, 783},  {113, 896},  {114, 825},  {115, 827},  {116, 828},
      {117, 829},  {118, 830},  {119, 831},  {120, 863},  {121, 760},  {122, 836},  {123, 851},  {124, 2428},
      {125, 839},  {126, 768},  {127, 840},  {128, 841},  {129, 842},  {130, 843},  {131, 683},  {132, 521},
      {133, 604},  {134, 520},  {135, 803},  {136, 518},  {137, 522},  {138, 523},  {139, 837},  {140, 2628},
      {141, 2586}, {142, 2578}, {143, 2602}, {144, 2594}, {145, 753},  {147, 3558}};
  // The pairs are type and tile: the tile places the picture and the type tells PaintPickup what
  // to draw.
  for (const auto& item : kItemPictures) out.push_back({item[1], 24, 24, PaintPickup, item[0]});
  const int kThingPictures[] = {907,  3444, 3457, 739,  642,  462,  266,  796,  1127, 1142, 1069,
                                483,  3422, 3433, 3467, 1462, 1147, 1160, 3405, 800,  2443};
  // The barrel rings, the crate splinters, the head bleeds.
  const std::map<int, uint8_t> kThingSurfaces = {{907, kSurfMetal}, {739, kSurfWood}, {642, kSurfStone}, {3405, kSurfFlesh}};
  for (int pic : kThingPictures) {
    auto it = kThingSurfaces.find(pic);
    // The picture's number is also the param, from which PaintThing takes its colour. The cast
    // gives both arms the type uint8_t; without it the result would be int, which braces refuse to
    // narrow.
    out.push_back({pic, 32, 48, PaintThing, pic, it == kThingSurfaces.end() ? uint8_t(kSurfNone) : it->second});
  }
  const int kMissilePictures[][2] = {{2138, kRed}, {2424, kYellow}, {3056, kCyan}, {870, kOrange}, {2130, kBlue}, {2446, kPurple}};
  for (const auto& m : kMissilePictures) out.push_back({m[0], 16, 16, PaintOrb, m[1]});
  // What shots leave: a bullet hole laid on walls, a flare stuck in flesh.
  out.push_back({kTileBulletHole, 16, 16, PaintHole, 0});
  out.push_back({kTileStuckFlare, 16, 16, PaintOrb, kYellow});
  // The spent shells and casings the guns throw out, which land as they are.
  out.push_back({kTileSpentShell, 8, 4, PaintSpent, kRed});
  out.push_back({kTileSpentCasing, 4, 2, PaintSpent, kYellow});
  return out;
}

// The ART files and the tiles each covers; 4077..4095 stay empty for the
// tiles the game makes at run time.
struct ArtFileDef {
  // Both ends are included.
  int first, last;
};
// The position in this list becomes the number in the file's name, so the order counts.
const ArtFileDef kArtFiles[] = {{0, 1023}, {1024, 2047}, {2048, 3071}, {3072, 4095}, {4096, 5119}};

// Builds one file: header, directory, then the texels of its tiles in rising order of number. The
// directory entries carry sizes and no offsets, so the texels must follow in the directory's
// order.
Bytes ArtFile(const ArtFileDef& file, const std::map<int, const TileDef*>& byTile) {
  int n = file.last - file.first + 1;
  Bytes out(size_t(ArtDirectorySize(file.first, file.last)));
  PutArtHeader(&out[0], {kArtVersion, n, file.first, file.last});
  for (int k = 0; k < n; k++) {
    auto it = byTile.find(file.first + k);
    // A number without a tile adds no texels, and its directory entry stays as it was allocated.
    if (it == byTile.end()) continue;
    const TileDef& t = *it->second;
    // The address is taken anew for each tile, because the push_back calls below can move the
    // buffer and leave an older pointer dangling. Entries are counted from the file's first tile.
    PutArtTile(&out[kArtHeaderSize], n, t.tile - file.first, {int16_t(t.w), int16_t(t.h), int32_t(t.anim)});
    Canvas c(t.w, t.h);
    t.paint(c, t.param);
    // x is the outer loop: this turns the canvas's rows into the columns that ART stores.
    for (int x = 0; x < t.w; x++)
      for (int y = 0; y < t.h; y++) out.push_back(c.Get(x, y));
  }
  return out;
}

}  // namespace

// Gathers every tile into one list, checks the numbers, then writes the ART files and the three
// property tables into the kit.
void MakeTiles(Kit& kit) {
  std::vector<TileDef> all(std::begin(kTiles), std::end(kTiles));
  const std::vector<PaintedTile>& view = ViewTiles();
  // The index passed as param must be the entry's place in ViewTiles, since PaintViewTile looks
  // the picture up again by it.
  for (size_t i = 0; i < view.size(); i++)
    all.push_back({view[i].tile, view[i].w, view[i].h, view[i].anim, PaintViewTile, int(i), kSurfNone, 0});
  const std::vector<PaintedTile>& menu = MenuTiles();
  for (size_t i = 0; i < menu.size(); i++)
    all.push_back({menu[i].tile, menu[i].w, menu[i].h, menu[i].anim, PaintMenuTile, int(i), kSurfNone, 0});
  for (const ActorPicture& p : ActorPictures()) all.push_back({p.tile, p.w, p.h, 0, p.paint, p.param, p.surface, 0});
  for (const ViewPicture& v : kViewPictures) all.push_back({v.tile, v.w, v.h, 0, PaintWeaponView, v.tile, kSurfNone, 0});
  // Holds pointers into all, so nothing may be added to that vector from here on: growing it would
  // move the entries.
  std::map<int, const TileDef*> byTile;
  for (const TileDef& t : all) {
    // emplace reports false for a number already present, which catches clashes between the
    // separate lists.
    if (t.tile < 0 || t.tile >= kMaxTiles || !byTile.emplace(t.tile, &t).second) Fail("tile %d listed twice or out of range", t.tile);
    bool covered = false;
    for (const ArtFileDef& f : kArtFiles) covered |= t.tile >= f.first && t.tile <= f.last;
    // Without this a tile outside all the ranges would be left out silently, as ArtFile looks up
    // just the numbers in its own range.
    if (!covered) Fail("tile %d lies in no ART file", t.tile);
  }
  for (size_t i = 0; i < sizeof kArtFiles / sizeof *kArtFiles; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "TILES%03d.ART", int(i));
    kit.WriteLoose(name, ArtFile(kArtFiles[i], byTile));
  }
  // One byte a tile for surface and shade, two for the voxel. Tiles not listed keep surface 0,
  // which is kSurfNone, and shade 0. The voxel bytes are all 0xFF, which reads as -1 in 16 bits
  // for every tile.
  Bytes surface(kMaxTiles, 0), shade(kMaxTiles, 0), voxel(2 * kMaxTiles, 0xFF);
  for (const TileDef& t : all) {
    // The loop over byTile's numbers has already checked their range, so they can index these
    // tables directly; the surface type still needs its own check.
    if (t.surface >= kSurfaceTypes) Fail("tile %d has surface type %d", t.tile, t.surface);
    surface[size_t(t.tile)] = t.surface;
    shade[size_t(t.tile)] = t.shade;
  }
  kit.WriteLoose("SURFACE.DAT", surface);
  kit.WriteLoose("VOXEL.DAT", voxel);
  kit.WriteLoose("SHADE.DAT", shade);
}

}  // namespace content
