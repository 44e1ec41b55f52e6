/*
 * Paints in code the art drawn over the game view: fonts, status display, loading screen,
 * first-person overlays and small sprites, plus the lookup table of a lens. Most painters fill a
 * Canvas, a grid of palette indices that starts transparent, and return it. Build gathers the
 * results as numbered tiles, moving each pixel buffer into the list, and ViewTiles keeps that list
 * for the rest of the run. The grain comes from a hash of position and seed, so no random state is
 * shared and the order of painting tiles does not change them. MakeLens stands apart and writes
 * its table to the kit.
 */
#include "content/view_art.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "content/palette.h"
#include "src/lib/bytes.h"

namespace content {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A pixel not painted stays kTransparent, so painters draw only what should show. Rows lie one
// after another, w bytes each. Set drops points outside the canvas, which lets a shape such as
// Glint run over the edge; Get has no such check and needs a point inside.
struct Canvas {
  int w, h;
  Bytes px;
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), kTransparent) {}
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  uint8_t Get(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
  // x1 and y1 are one past the last pixel, here and in Bevel: Rect(3, 5, 13, 13) covers columns
  // 3..12 and rows 5..12. An x1 at or below x0 draws nothing.
  void Rect(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) Set(x, y, c);
  }
  void Fill(uint8_t c) { std::fill(px.begin(), px.end(), c); }
  // A frame of width t, light above and left, dark below and right.
  void Bevel(int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark) {
    // The frame is one pixel wide. The sides are drawn after the top and bottom, so they decide
    // the corners: light at bottom left, dark at top right.
    for (int x = x0; x < x1; x++) {
      Set(x, y0, light);
      Set(x, y1 - 1, dark);
    }
    for (int y = y0; y < y1; y++) {
      Set(x0, y, light);
      Set(x1 - 1, y, dark);
    }
  }
};

uint32_t Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Both ends are reachable: 65535 gives exactly 1.0. So int(Rand01(...) * 3) is 0, 1 or 2 and, very
// rarely, 3.
double Rand01(int x, int y, int seed) { return (Hash(x, y, seed) & 0xFFFF) / 65535.0; }

constexpr uint32_t Anim(int frames, int kind, int speed) {
  // Frames go in bits 0..4, kind in bits 6..7, speed in bits 24..27, and the masks drop what does
  // not fit. Anim(3, 2, 3) gives 0x03000083.
  return uint32_t(frames & 31) | uint32_t(kind & 3) << 6 | uint32_t(speed & 15) << 24;
}

// ---- the font ----

// Glyphs of 5 columns and 9 rows (rows 7 and 8 below the baseline), bit 4
// the leftmost column, for the characters 32..126.
struct Glyph {
  char c;
  // Rows left out of an entry are zero, so letters without a descender list just seven.
  uint8_t rows[9];
};

const Glyph kGlyphs[] = {
    {' ', {}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'"', {0x0A, 0x0A, 0x0A}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'$', {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
    {'\'', {0x04, 0x04, 0x08}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
    {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'@', {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}},
    {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {'\\', {0x10, 0x10, 0x08, 0x04, 0x02, 0x01, 0x01}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {'^', {0x04, 0x0A, 0x11}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'`', {0x08, 0x04, 0x02}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'j', {0x02, 0x00, 0x06, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x11, 0x11, 0x1E, 0x10, 0x10}},
    {'q', {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x01}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
    {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
    {'{', {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02}},
    {'|', {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'}', {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08}},
    {'~', {0x00, 0x00, 0x08, 0x15, 0x02}},
};

// Returns null for a character without a glyph, which AddFont checks. Digit and Sign do not, as
// they ask for '0'..'9' and 'R'; those must stay in the table.
const Glyph* FindGlyph(int c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// A font's look: pixel scale, the gap column carried in the glyph, and the
// colour of each glyph row from top to bottom.
struct FontStyle {
  int scale;
  bool gap;
  uint8_t (*colour)(int row, int rows);
};

// The shade falls with the row: with rows at 7, row 0 gives 15 and row 6 gives 13, and the
// descender rows 7 and 8 go on to 12. The max guards against dividing by zero.
uint8_t WhiteText(int row, int rows) { return GreyColor(15 - 3 * row / std::max(rows, 1)); }
uint8_t TitleText(int row, int rows) { return RampColor(kYellow, 14 - 6 * row / std::max(rows, 1)); }
uint8_t MenuText(int row, int rows) { return RampColor(kRed, 13 - 5 * row / std::max(rows, 1)); }
uint8_t MessageText(int row, int rows) { return RampColor(kStone, 15 - 3 * row / std::max(rows, 1)); }
uint8_t NameText(int, int) { return GreyColor(15); }

// The index is the font number, and AddFont derives the tile range from it too, so the order of
// these rows is part of the tile layout.
const FontStyle kFontStyles[kViewFontCount] = {
    {1, true, WhiteText}, {2, false, TitleText}, {2, false, MenuText}, {1, false, MessageText}, {1, true, NameText},
};

void AddFont(std::vector<PaintedTile>* out, int font) {
  const FontStyle& st = kFontStyles[font];
  const int h = 9 * st.scale;
  for (int ch = 32; ch < 32 + kViewFontGlyphs; ch++) {
    // Each font owns kViewFontGlyphs consecutive tiles, with the character less 32 as the offset:
    // 'A' lies 33 tiles after the font's blank.
    const int tile = kViewFontBase + kViewFontGlyphs * font + ch - 32;
    const Glyph* g = FindGlyph(ch);
    if (!g) continue;  // no glyph: the tile stays empty, the character absent
    // The rows are joined bit by bit to find which columns hold ink, and the tile is cut to those,
    // giving proportional widths. '!' joins to 0x04, only column 2, so ink is 1: two pixels wide
    // in font 0 with its gap, and two in font 1, which doubles the dots. A right of -1 means no
    // inked column was found yet.
    uint8_t used = 0;
    for (uint8_t r : g->rows) used |= r;
    int left = 0, right = -1;
    for (int b = 0; b < 5; b++)
      if (used & (0x10 >> b)) {
        if (right < 0) left = b;
        right = b;
      }
    // A blank is as wide as a narrow letter.
    int ink = right < 0 ? 3 : right - left + 1;
    if (right < 0) left = 0;
    int w = ink * st.scale + (st.gap ? 1 : 0);
    Canvas c(w, h);
    // For a blank, right is still -1, so the inner loop does not run and the tile stays fully
    // transparent.
    for (int r = 0; r < 9; r++)
      for (int b = left; b <= right; b++)
        if (g->rows[r] & (0x10 >> b))
          c.Rect((b - left) * st.scale, r * st.scale, (b - left + 1) * st.scale, (r + 1) * st.scale,
                 st.colour(r, 7));
    out->push_back({tile, w, h, 0, std::move(c.px)});
  }
}

// ---- the status display ----

void Digit(Canvas& c, int d, int x0, int y0, int scale, uint8_t ink, uint8_t glow) {
  const Glyph* g = FindGlyph('0' + d);
  for (int r = 0; r < 7; r++)
    for (int b = 0; b < 5; b++)
      if (g->rows[r] & (0x10 >> b)) {
        c.Rect(x0 + b * scale, y0 + r * scale, x0 + (b + 1) * scale, y0 + (r + 1) * scale, ink);
        // The glow pixel is the top left pixel of the next cell down and to the right. That cell
        // is drawn later, so if it holds ink it covers the glow, which remains just where the
        // stroke has no neighbour there.
        if (glow != kTransparent) c.Set(x0 + b * scale + scale, y0 + r * scale + scale, glow);
      }
}

// Digits drawn from the dot font, doubled and shaded, or a 3 x 5 face.
const uint8_t kSmallDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void AddBigDigits(std::vector<PaintedTile>* out, int base, Ramp ramp) {
  for (int d = 0; d < 10; d++) {
    // Five columns and seven rows doubled are 10 x 14; the extra column and row take the glow.
    Canvas c(11, 15);
    Digit(c, d, 0, 0, 2, RampColor(ramp, 13), RampColor(ramp, 5));
    out->push_back({base + d, c.w, c.h, 0, std::move(c.px)});
  }
}

void AddSmallDigits(std::vector<PaintedTile>* out, int base, uint8_t ink) {
  for (int d = 0; d < 10; d++) {
    Canvas c(3, 5);
    // Three bits a row, 4 being the left column: the digit 2 starts with 7, 1, 7, a full row, a
    // dot at the right and another full row.
    for (int r = 0; r < 5; r++)
      for (int b = 0; b < 3; b++)
        if (kSmallDigits[d][r] & (4 >> b)) c.Set(b, r, ink);
    out->push_back({base + d, c.w, c.h, 0, std::move(c.px)});
  }
}

// Brushed metal with a little noise.
void Metal(Canvas& c, int x0, int y0, int x1, int y1, int shade, int seed) {
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      // The noise adds 0 or 1, rarely 2, and is shared by pairs of rows; the last term takes 1 off
      // in the lower half. On the status bar's 42 metal rows that half starts at canvas row 35.
      int s = shade + int(Rand01(x, y / 2, seed) * 2.0) - ((y - y0) * 2 / std::max(y1 - y0, 1));
      c.Set(x, y, RampColor(kSteel, s));
    }
}

void Recess(Canvas& c, int x0, int y0, int x1, int y1) {
  c.Rect(x0, y0, x1, y1, GreyColor(1));
  // Dark above and left, bright below and right, the reverse of a raised panel, makes the box look
  // sunk. The fill has to come first, as it covers the frame's pixels too.
  c.Bevel(x0, y0, x1, y1, GreyColor(2), RampColor(kSteel, 10));
}

// The full bar: transparent at the top for the pack list, metal below with
// recesses where the numbers, meters, keys and lamps go.
Canvas StatusBar() {
  Canvas c(320, 56);
  const int top = 14;  // bar rows start here (screen row 158)
  Metal(c, 0, top, 320, 56, 6, 7);
  for (int x = 0; x < 320; x++) {
    c.Set(x, top, RampColor(kSteel, 12));
    c.Set(x, top + 1, RampColor(kSteel, 9));
  }
  // The boxes are given in rows of a 200-row screen whose last 56 rows are this canvas, so screen
  // row 144 is canvas row 0. The first box, 171 to 197, fills canvas rows 27..52.
  auto box = [&](int cx0, int cy0, int cx1, int cy1) { Recess(c, cx0, cy0 - 144, cx1, cy1 - 144); };
  box(40, 171, 68, 197);   // armour meters and numbers
  box(68, 165, 80, 199);   // keys, left column
  box(240, 165, 252, 199); // keys, right column
  // Some boxes overlap and the later one wins: this one covers columns 78 and 79 of the left key
  // column, so the order of the calls shapes the picture.
  box(78, 174, 116, 193);  // health
  box(128, 177, 198, 198); // the ammunition list
  box(112, 180, 124, 191); // run lamp
  box(195, 180, 207, 191); // run lamp
  box(208, 174, 246, 193); // ammunition
  box(255, 176, 276, 197); // selected pack item
  box(284, 189, 318, 199); // bombs
  box(7, 188, 33, 200);    // version
  return c;
}

Canvas SmallPanel(int w, int h) {
  Canvas c(w, h);
  Metal(c, 0, 0, w, h, 6, 11);
  c.Bevel(0, 0, w, h, RampColor(kSteel, 12), GreyColor(2));
  return c;
}

Canvas Meter(Ramp ramp, int w, int h) {
  Canvas c(w, h);
  // Brightens from 6 at the left to 14 at the right, with the bottom row 2 darker. The max keeps a
  // width of 1 from dividing by zero.
  for (int x = 0; x < w; x++)
    for (int y = 0; y < h; y++) c.Set(x, y, RampColor(ramp, 6 + 8 * x / std::max(w - 1, 1) - (y == h - 1 ? 2 : 0)));
  return c;
}

Canvas Key(Ramp ramp) {
  Canvas c(9, 9);
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 9; x++) {
      // A ring around (2.5, 4) with an open middle; the two rectangles after the loop add the
      // shaft and one tooth.
      double d = std::hypot(x - 2.5, y - 4.0);
      if (d < 2.6 && d > 1.1) c.Set(x, y, RampColor(ramp, 12));
    }
  c.Rect(5, 3, 9, 5, RampColor(ramp, 11));
  c.Rect(7, 5, 8, 7, RampColor(ramp, 10));
  return c;
}

Canvas Lamp() {
  Canvas c(6, 6);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 6; x++) {
      double d = std::hypot(x - 2.5, y - 2.5);
      if (d < 2.9) c.Set(x, y, RampColor(kGreen, d < 1.2 ? 15 : 11));
    }
  return c;
}

Canvas NameBox() {
  Canvas c(80, 9);
  c.Rect(0, 0, 80, 9, GreyColor(2));
  c.Bevel(0, 0, 80, 9, GreyColor(5), GreyColor(0));
  return c;
}

Canvas Border() {
  Canvas c(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      // Each 16-row course shifts the vertical joints by 8 columns. After four courses the shift
      // is 32, the full stone width, so the joints of the 64 x 64 tile meet when it is repeated in
      // either direction.
      bool joint = y % 16 == 0 || (x + (y / 16) * 8) % 32 == 0;
      c.Set(x, y, joint ? GreyColor(1) : RampColor(kStone, 3 + int(Rand01(x / 2, y / 2, 31) * 3)));
    }
  return c;
}

// Pack items, 16 x 16.
Canvas PackItem(int k) {
  Canvas c(16, 16);
  c.Rect(0, 0, 16, 16, GreyColor(1));
  c.Bevel(0, 0, 16, 16, GreyColor(4), GreyColor(0));
  // The case numbers follow the order of kPackTiles in Build, so the two have to change together.
  switch (k) {
    case 0:  // the doctor's bag: a white case with a red cross
      c.Rect(3, 5, 13, 13, GreyColor(13));
      c.Rect(6, 3, 10, 5, GreyColor(9));
      c.Rect(7, 6, 9, 12, RampColor(kRed, 11));
      c.Rect(5, 8, 11, 10, RampColor(kRed, 11));
      break;
    case 1:  // the diving suit's helmet
      for (int y = 2; y < 14; y++)
        for (int x = 2; x < 14; x++) {
          double d = std::hypot(x - 7.5, y - 7.5);
          if (d < 5.8) c.Set(x, y, d < 3.5 ? RampColor(kCyan, 12) : RampColor(kBlue, 8));
        }
      break;
    case 2:  // the crystal ball
      for (int y = 2; y < 14; y++)
        for (int x = 2; x < 14; x++) {
          double d = std::hypot(x - 7.5, y - 7.0);
          if (d < 5.5) c.Set(x, y, RampColor(kPurple, 13 - int(d)));
        }
      c.Rect(4, 12, 12, 14, RampColor(kBrown, 8));
      break;
    case 3:  // beast vision: an eye; also the backing of the pack list
      c.Rect(1, 1, 15, 15, RampColor(kRed, 3));
      for (int x = 3; x < 13; x++) {
        // Half the eye's height, following half a sine wave: 0 at columns 3 and 12 and 3 in the
        // middle, so the eye opens from one pixel to seven.
        int half = int(3.5 * std::sin((x - 2.5) * kPi / 10.0));
        for (int y = 8 - half; y <= 8 + half; y++) c.Set(x, y, RampColor(kYellow, 10));
      }
      c.Rect(7, 6, 9, 11, GreyColor(0));
      break;
    default:  // jump boots
      c.Rect(5, 3, 9, 11, RampColor(kGreen, 9));
      c.Rect(5, 10, 13, 13, RampColor(kGreen, 11));
      c.Rect(4, 13, 13, 14, GreyColor(3));
      break;
  }
  return c;
}

Canvas PackFrame() {
  // Two nested one-pixel frames, leaving the inner 14 x 14 pixels transparent.
  Canvas c(18, 18);
  c.Bevel(0, 0, 18, 18, RampColor(kYellow, 14), RampColor(kYellow, 12));
  c.Bevel(1, 1, 17, 17, RampColor(kYellow, 10), RampColor(kYellow, 10));
  return c;
}

// ---- the loading screen ----

Canvas LoadingBackdrop() {
  Canvas c(320, 200);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      double glow = std::max(0.0, 1.0 - std::hypot((x - 160) / 200.0, (y - 120) / 110.0));
      double n = Rand01(x / 4, y / 4, 41) * 0.3;
      // The glow falls from 1 at (160, 120) to 0 on an ellipse around it and gives shades up to 9.
      // n * 3 is at most 0.9, so the noise lifts a 4 x 4 block by one shade at most.
      c.Set(x, y, RampColor(kRed, int(glow * 9 + n * 3)));
    }
  // A row of spires against the glow.
  for (int x = 0; x < 320; x++) {
    // A height of 30 to 55 rows, plus 20 where the hash of a 12-column strip exceeds 0.8, about
    // one strip in five.
    int spire = int(30 + 25 * std::fabs(std::sin(x * 0.045)) + 20 * (Rand01(x / 12, 0, 43) > 0.8));
    for (int y = 200 - spire; y < 200; y++) c.Set(x, y, GreyColor(1));
  }
  return c;
}

Canvas TitlePlate() {
  Canvas c(240, 26);
  for (int y = 0; y < 26; y++)
    for (int x = 0; x < 240; x++) {
      // Distance to the nearest side, 0 on the outermost pixels; values below 2 make the rim. The
      // grain below uses min(y, 25 - y), so the lower half mirrors the upper.
      int edge = std::min({x, 239 - x, y, 25 - y});
      if (edge < 2)
        c.Set(x, y, RampColor(kBrown, 12));
      else
        c.Set(x, y, RampColor(kBrown, 3 + int(Rand01(x / 3, std::min(y, 25 - y), 47) * 2)));
    }
  return c;
}

// ---- first-person overlays ----

// A quarter of the diving mask: row 0 and column 0 at the screen's edges.
Canvas DivingMask() {
  Canvas c(160, 100);
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 160; x++) {
      // Distances from the screen's middle, just past this quarter's lower right corner, scaled so
      // that r = 1 is an ellipse with half axes 150 and 90. Its inside stays transparent: in row
      // 99 only columns 0..10 are painted. Up to r = 1.06 a single grey marks the rim.
      double dx = (160 - x) / 150.0, dy = (100 - y) / 90.0;
      double r = std::sqrt(dx * dx + dy * dy);
      if (r > 1.0) c.Set(x, y, r > 1.06 ? GreyColor(1 + int(Rand01(x / 2, y / 2, 53) * 2)) : GreyColor(4));
    }
  return c;
}

Canvas Glint(int w, int h) {
  Canvas c(w, h);
  for (int x = 0; x < w; x++) {
    // The line climbs from bottom left to top right, with a bright core and a dimmer pixel above
    // and below it.
    int y = h - 1 - x * (h - 1) / std::max(w - 1, 1);
    for (int t = -1; t <= 1; t++) c.Set(x, y + t, GreyColor(t == 0 ? 15 : 12));
  }
  return c;
}

// The asbestos suit's visor edge: row 0 at the bottom of the screen.
Canvas AsbestosEdge() {
  Canvas c(160, 48);
  for (int x = 0; x < 160; x++) {
    // Falls from 48 rows at column 0 to 8 at column 159, steeply at first because of the square
    // root.
    int rise = int(48 - 40 * std::sqrt(x / 160.0));
    for (int y = 0; y < rise; y++) c.Set(x, y, RampColor(kOrange, 3 + int(Rand01(x / 3, y / 3, 59) * 3)));
  }
  return c;
}

Canvas Reticle() {
  Canvas c(16, 16);
  for (int i = 0; i < 16; i++) {
    // Leaves positions 6..9 of both arms open; the single dot at (7, 7) is set after the loop.
    if (i < 6 || i > 9) {
      c.Set(i, 7, RampColor(kGreen, 13));
      c.Set(7, i, RampColor(kGreen, 13));
    }
  }
  c.Set(7, 7, RampColor(kGreen, 15));
  return c;
}

Canvas CrystalFrame() {
  Canvas c(96, 96);
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 96; x++) {
      double d = std::hypot(x - 47.5, y - 47.5);
      // The cosine peaks in the middle of the ring, at radius 42.5, with shade 12 and falls to 8
      // at radii 38 and 47, so the ring looks rounded.
      if (d >= 38 && d < 47) c.Set(x, y, RampColor(kYellow, 8 + int(4 * std::cos((d - 42.5) / 4.5 * kPi / 2))));
    }
  c.Rect(30, 86, 66, 96, RampColor(kBrown, 7));
  return c;
}

// ---- view sprites ----

Canvas Flame(int frame) {
  Canvas c(40, 80);
  for (int y = 0; y < 80; y++)
    for (int x = 0; x < 40; x++) {
      double v = 1.0 - y / 79.0;  // 0 at the bottom
      // frame shifts the phase of this sine and of the one in width, which makes the four pictures
      // differ. The sway is multiplied by v further down, so the foot stays put and the tip moves
      // most.
      double sway = 3 * std::sin(y * 0.15 + frame * 1.6);
      double width = 18 * std::pow(1.0 - v, 0.7) * (0.85 + 0.15 * std::sin(v * 11 + frame));
      double u = std::fabs(x - 19.5 - sway * v);
      if (u < width) {
        double core = u / std::max(width, 1.0);
        // Shade 14 in the middle of the foot, darker with height and towards the sides. The max
        // above keeps the division defined near the tip, where the width closes to 0.
        int shade = int(14 - 10 * v - 4 * core);
        c.Set(x, y, v < 0.35 && core < 0.6 ? RampColor(kYellow, shade) : RampColor(kOrange, shade));
      }
    }
  return c;
}

Canvas Disc(int size, Ramp ramp, int bright, bool grey = false) {
  Canvas c(size, size);
  double r = size / 2.0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Adding 0.5 measures from pixel centres, which keeps the disc symmetric at an even size.
      // With grey set, the ramp argument is ignored.
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
      if (d < 1) c.Set(x, y, grey ? GreyColor(bright - int(d * 8)) : RampColor(ramp, bright - int(d * 9)));
    }
  return c;
}

Canvas Puff(int size, int seed) {
  Canvas c(size, size);
  double r = size / 2.0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // The noise moves the distance by up to a quarter either way in 3 x 3 blocks, which frays
      // the edge and mottles the grey.
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r + (Rand01(x / 3, y / 3, seed) - 0.5) * 0.5;
      if (d < 1) c.Set(x, y, GreyColor(12 - int(d * 8)));
    }
  return c;
}

Canvas Star(int size, Ramp ramp) {
  Canvas c(size, size);
  double r = size / 2.0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      double dx = std::fabs(x + 0.5 - r), dy = std::fabs(y + 0.5 - r);
      // The smaller offset counts threefold, so the rays reach far along the axes and little
      // between them. At size 32, r is 16: offsets (15.5, 0.5) give about 9.25 and are drawn,
      // (4.5, 4.5) give about 16.7 and are not.
      double d = std::min(dx, dy) * 3 + std::hypot(dx, dy) * 0.5;
      if (d < r) c.Set(x, y, RampColor(ramp, 15 - int(d / r * 8)));
    }
  return c;
}

Canvas Spark() {
  Canvas c(16, 32);
  for (int y = 0; y < 32; y++) {
    int x = 8 + int(2 * std::sin(y * 0.7));
    c.Set(x, y, RampColor(kYellow, 14));
    c.Set(x + 1, y, RampColor(kOrange, 11));
  }
  return c;
}

Canvas Aura() {
  Canvas c(48, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 48; x++) {
      double d = std::hypot((x - 23.5) / 24.0, (y - 31.5) / 32.0);
      if (d < 1 && d > 0.75) c.Set(x, y, RampColor(kCyan, 12));
    }
  return c;
}

Canvas Sign(int mode) {
  // Build passes m / 2, so tiles 2272 and 2273 are the same green sign and each later pair takes
  // the next colour. The mask keeps the index inside these four ramps.
  const Ramp kRamps[4] = {kGreen, kYellow, kRed, kBlue};
  Canvas c(24, 24);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) {
      double d = std::hypot(x - 11.5, y - 11.5);
      if (d < 11.5 && d > 9.5) c.Set(x, y, RampColor(kRamps[mode & 3], 12));
    }
  const Glyph* g = FindGlyph('R');
  for (int r = 0; r < 7; r++)
    for (int b = 0; b < 5; b++)
      if (g->rows[r] & (0x10 >> b)) c.Rect(7 + 2 * b, 5 + 2 * r, 9 + 2 * b, 7 + 2 * r, RampColor(kRamps[mode & 3], 14));
  return c;
}

Canvas Trap(int kind) {
  Canvas c(32, 32);
  c.Rect(4, 20, 28, 32, RampColor(kSteel, 6));
  c.Bevel(4, 20, 28, 32, RampColor(kSteel, 11), RampColor(kSteel, 3));
  // A kind other than 0 or 1, such as the 2 in Build, leaves the box without a lamp.
  if (kind == 0) c.Rect(12, 8, 20, 20, RampColor(kRed, 13));     // lit
  if (kind == 1) c.Rect(12, 14, 20, 20, RampColor(kOrange, 8));  // armed
  return c;
}

// A gun seen from the side: barrel, body and grip in the weapon's colours.
Canvas Gun(int barrel, Ramp ramp) {
  Canvas c(32, 12);
  c.Rect(0, 2, barrel, 5, RampColor(kSteel, 10));
  // The body ends at column 26 whatever the barrel, so a longer barrel shortens it: 10 leaves 20
  // columns, 24 leaves 6, and from 30 on nothing would be drawn. It covers the barrel's last four
  // columns.
  c.Rect(barrel - 4, 2, 26, 8, RampColor(ramp, 8));
  c.Rect(20, 7, 25, 12, RampColor(kBrown, 7));
  return c;
}

void Add(std::vector<PaintedTile>* out, int tile, Canvas c, uint32_t anim = 0) {
  out->push_back({tile, c.w, c.h, anim, std::move(c.px)});
}

std::vector<PaintedTile> Build() {
  std::vector<PaintedTile> out;
  for (int f = 0; f < kViewFontCount; f++) AddFont(&out, f);
  // The status display.
  Add(&out, 230, Border());
  Add(&out, 2200, StatusBar());
  Add(&out, 2201, SmallPanel(68, 26));
  Add(&out, 2173, SmallPanel(72, 26));
  // Each digit set takes ten tiles from its base, 2190..2199 here, right below the status bar's
  // 2200. Build does not check for a number used twice.
  AddBigDigits(&out, 2190, kRed);
  AddBigDigits(&out, 2240, kYellow);
  AddSmallDigits(&out, 2230, GreyColor(15));
  AddSmallDigits(&out, 2250, RampColor(kYellow, 13));
  Add(&out, 2202, Lamp());
  Add(&out, 2207, Meter(kBlue, 24, 5));
  Add(&out, 2209, Meter(kRed, 24, 5));
  Add(&out, 2208, Meter(kGreen, 24, 5));
  Add(&out, 2260, Meter(kOrange, 72, 4));
  const Ramp kKeyRamps[6] = {kSkin, kRed, kBlue, kGreen, kYellow, kPurple};
  for (int i = 0; i < 6; i++) Add(&out, 2220 + i, Key(kKeyRamps[i]));
  Add(&out, 2229, NameBox());
  const int kPackTiles[5] = {2569, 2564, 2566, 2568, 2560};
  for (int k = 0; k < 5; k++) Add(&out, kPackTiles[k], PackItem(k));
  Add(&out, 2559, PackFrame());
  // The loading screen.
  Add(&out, 2038, TitlePlate());
  Add(&out, 2049, LoadingBackdrop());
  // First-person overlays.
  Add(&out, 2319, Reticle());
  Add(&out, 2344, DivingMask());
  Add(&out, 2346, Glint(40, 20));
  Add(&out, 2347, Glint(60, 30));
  Add(&out, 2358, AsbestosEdge());
  Add(&out, 1683, CrystalFrame());
  // The view sprites' effects.
  for (int f = 0; f < 4; f++) Add(&out, 2101 + f, Flame(f), f == 0 ? Anim(3, 2, 3) : 0);
  Add(&out, 2427, Disc(32, kOrange, 14));
  Add(&out, 624, Disc(64, kOrange, 12));
  Add(&out, 672, Puff(32, 61));
  Add(&out, 754, Puff(32, 67));
  Add(&out, 908, Star(32, kYellow));
  Add(&out, 775, Spark());
  Add(&out, 626, Disc(16, kOrange, 15));
  Add(&out, 2089, Aura());
  Add(&out, 2605, Star(32, kOrange));
  Add(&out, 2135, Disc(16, kBlue, 15));
  Add(&out, 1720, Disc(8, kCyan, 15, true));
  for (int m = 0; m < 8; m++) Add(&out, 2272 + m, Sign(m / 2));
  Add(&out, 772, Trap(0));
  Add(&out, 773, Trap(1));
  Add(&out, 656, Trap(2));
  // Carried weapons (800 is the thing picture already).
  const struct {
    int tile, barrel;
    Ramp ramp;
  } kGuns[] = {{524, 10, kBrown}, {559, 18, kSteel}, {558, 22, kStone}, {526, 16, kRed},
               {589, 20, kOrange}, {618, 14, kCyan}, {539, 24, kGreen}, {525, 12, kPurple}};
  for (const auto& g : kGuns) Add(&out, g.tile, Gun(g.barrel, g.ramp));
  return out;
}

}  // namespace

const std::vector<PaintedTile>& ViewTiles() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls do no painting.
  static const std::vector<PaintedTile> tiles = Build();
  return tiles;
}

Bytes LensTable() {
  constexpr int kLens = 80, kSource = 128;
  // One 32-bit entry for each lens pixel, 25600 bytes, column after column. The source index is
  // laid out by columns too, 128 to a column, and -1 marks a pixel outside the lens.
  Bytes out(size_t(kLens) * kLens * 4);
  for (int cx = 0; cx < kLens; cx++)
    for (int cy = 0; cy < kLens; cy++) {
      double dx = (cx + 0.5 - kLens / 2.0) / (kLens / 2.0), dy = (cy + 0.5 - kLens / 2.0) / (kLens / 2.0);
      double r = std::hypot(dx, dy);
      int32_t index = -1;
      if (r < 1.0) {
        // Magnified at the centre, squeezed towards the rim.
        double k = 0.55 + 0.45 * r;
        // k is about 0.55 in the middle and nears 1 at the rim, so the lens still reaches the
        // source's edges. For cx = cy = 40, dx and dy are 0.0125, sx and sy come to 64, and the
        // index is 64 * 128 + 64 = 8256.
        int sx = std::clamp(int(kSource / 2 + dx * k * (kSource / 2)), 0, kSource - 1);
        int sy = std::clamp(int(kSource / 2 + dy * k * (kSource / 2)), 0, kSource - 1);
        index = sx * kSource + sy;
      }
      PutLE32(&out[size_t(cx * kLens + cy) * 4], uint32_t(index));
    }
  return out;
}

void MakeLens(Kit& kit) { kit.WriteEntry("LENS", "DAT", LensTable()); }

}  // namespace content
