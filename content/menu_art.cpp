/*
 * Draws the menu's pictures in code and packs them into the formats that the game reads. Each
 * drawing function fills a Picture, a grid of palette indices that starts out transparent. From
 * there a picture goes either through Build into the tile list that MenuTiles hands out, or
 * through Qbm into the GUI archive. The help and credits pages need both MenuTiles and
 * MakeMenuQavs: the QAVs hold just a tile number, and the two sides agree because both count from
 * kTilePageFirst in the order of kPages.
 */
#include "content/menu_art.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "content/glyphs.h"
#include "content/kit.h"
#include "content/palette.h"
#include "src/lib/bytes.h"

namespace content {

namespace {

struct Picture {
  int w, h;
  Bytes px;
  Picture(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), kTransparent) {}
  // Pixels outside the picture are dropped, so the shapes built on this may run over an edge
  // without harm.
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  // x1 and y1 are exclusive: Rect(3, 2, 5, 8, c) fills columns 3 and 4 of rows 2 to 7. An empty or
  // reversed range draws nothing.
  void Rect(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) Set(x, y, c);
  }
  // One-pixel frame just inside the exclusive corner x1, y1. The sides are drawn after the top and
  // bottom and so own the corners: top right ends dark, bottom left ends light.
  void Bevel(int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark) {
    for (int x = x0; x < x1; x++) {
      Set(x, y0, light);
      Set(x, y1 - 1, dark);
    }
    for (int y = y0; y < y1; y++) {
      Set(x0, y, light);
      Set(x1 - 1, y, dark);
    }
  }
  // The kit's 5 x 7 glyphs, scale pixels a dot, 6 x scale apart.
  void Print(int x, int y, const char* text, uint8_t colour, int scale = 1) {
    CheckText(text);
    for (const char* p = text; *p; p++, x += 6 * scale) {
      // Seven bytes, top row first; bit 4 is the leftmost dot and bit 0 the rightmost.
      const uint8_t* rows = GlyphRows(*p);
      for (int r = 0; r < 7; r++)
        for (int b = 0; b < 5; b++)
          if (rows[r] & (0x10 >> b)) Rect(x + b * scale, y + r * scale, x + (b + 1) * scale, y + (r + 1) * scale, colour);
    }
  }
  void PrintCentred(int y, const char* text, uint8_t colour, int scale = 1) {
    // The last character needs no gap after it, hence the minus scale. "ITEMS AND MAP" at scale 3
    // is 13 * 18 - 3 = 231 pixels and starts at (256 - 231) / 2 = 12 on a page.
    int width = int(std::strlen(text)) * 6 * scale - scale;
    // Keeps at least 4 pixels free on each side. On a 256-pixel page that allows 41 characters at
    // scale 1 and 13 at scale 3.
    if (width > w - 8) Fail("the text \"%s\" is wider than its %d-pixel picture", text, w);
    Print((w - width) / 2, y, text, colour, scale);
  }
};

// Tiles of the menus; 2028, 2204 and 2050 are the numbers the menus use.
enum MenuTile : int {
  kTileKnob = 2028,
  kTileSliderBar = 2204,
  kTileSavePicture = 2050,
  // Page i of kPages gets tile 2910 + i, so the five pages take 2910 to 2914 and a further page
  // would take the next number.
  kTilePageFirst = 2910,
};

// A page is drawn 1:1 on the 320 x 200 screen; at most 256 pixels wide, as
// the accelerator shrinks a wider tile to fit its textures, which loses
// columns of the small letters ("F9" read "F5").
constexpr int kPageW = 256, kPageH = 176;

// Page draws lines up to the first nullptr, so at most eight of the nine places may hold text.
struct PageDef {
  const char* qav;
  const char* title;
  const char* lines[9];
};

// The order sets only the tile numbers. The picture and the QAV of a page both derive from its
// index, so entries can be moved without the two parting.
const PageDef kPages[] = {
    {"HELP4",
     "MOVING",
     {"UP, DOWN: WALK FORWARD, BACK", "LEFT, RIGHT: TURN", "ALT: STRAFE WITH THE TURN KEYS",
      ", AND .: STEP LEFT, RIGHT", "SHIFT: RUN    CAPS LOCK: ALWAYS RUN", "A: JUMP    Z: CROUCH",
      "SPACE: OPEN, PRESS, PULL", "PAGE UP, PAGE DOWN: LOOK UP, DOWN", nullptr}},
    {"HELP5",
     "FIGHTING",
     {"CTRL: FIRE    X: SPECIAL FIRE", "1 TO 0: CHOOSE A WEAPON", "' AND ;: NEXT, PREVIOUS WEAPON",
      "SCROLL LOCK: HOLSTER THE WEAPON", "HOME, END: AIM UP, DOWN", "U: MOUSE AIMING    I: CROSSHAIR", nullptr}},
    {"HELP3",
     "ITEMS AND MAP",
     {"ENTER: USE THE ITEM", "THE BRACKET KEYS: CHOOSE AN ITEM", "B: BEAST VISION    C: CRYSTAL BALL",
      "J: JUMP BOOTS    M: MEDICINE", "TAB: MAP    F: THE MAP FOLLOWS YOU", "- AND THE EQUALS KEY: VIEW SIZE",
      nullptr}},
    {"HELP3B",
     "GAME KEYS",
     {"ESC: MENU    F1: HELP", "F2: SAVE    F3: LOAD", "F4: SOUND    F5: OPTIONS",
      "F6: QUICK SAVE    F9: QUICK LOAD", "F10: QUIT    F11: GAMMA", "F12: SCREENSHOT    T: MESSAGE",
      "PAUSE: PAUSE THE GAME", "LEFT, RIGHT: TURN THE PAGE", nullptr}},
    {"CREDITS",
     "DREKO",
     {"REBUILT FOR LINUX", "", "EVERY PICTURE, SOUND AND LEVEL", "IS MADE BY THE GAME'S OWN CODE", "",
      "THANK YOU FOR PLAYING!", nullptr}},
};

Picture Page(const PageDef& page) {
  Picture c(kPageW, kPageH);
  // A checkerboard of 4 x 4 squares in shades 1 and 2, dark enough to keep the text readable.
  for (int y = 0; y < kPageH; y++)
    for (int x = 0; x < kPageW; x++) c.Set(x, y, RampColor(kBrown, 1 + ((x / 4 + y / 4) % 2)));
  c.Bevel(0, 0, kPageW, kPageH, RampColor(kBrown, 12), RampColor(kBrown, 5));
  c.Bevel(2, 2, kPageW - 2, kPageH - 2, RampColor(kBrown, 8), RampColor(kBrown, 8));
  c.PrintCentred(10, page.title, RampColor(kYellow, 14), 3);
  int y = 44;
  // Rows are 15 pixels apart from y = 44. An eighth line starts at 149 and ends above 156, well
  // inside the 176-pixel page.
  for (const char* const* line = page.lines; *line; line++, y += 15) c.PrintCentred(y, *line, GreyColor(14));
  return c;
}

// A knob that slides along the bar.
Picture Knob() {
  Picture c(8, 10);
  c.Rect(0, 0, 8, 10, RampColor(kSteel, 9));
  c.Bevel(0, 0, 8, 10, RampColor(kSteel, 14), RampColor(kSteel, 4));
  c.Rect(3, 2, 5, 8, RampColor(kSteel, 5));
  return c;
}

Picture SliderBar() {
  Picture c(72, 8);
  c.Rect(0, 2, 72, 6, RampColor(kBrown, 3));
  // The two shades run the other way round from the knob's bevel, low on the top and left, so the
  // bar looks sunken and the knob raised.
  c.Bevel(0, 2, 72, 6, RampColor(kBrown, 1), RampColor(kBrown, 9));
  // Nine marks under the bar, at x = 4, 12 and so on to 68.
  for (int x = 4; x < 72; x += 8) c.Set(x, 7, RampColor(kBrown, 8));
  return c;
}

// What a save slot shows without a saved picture.
Picture SavePicture() {
  Picture c(320, 200);
  c.Rect(0, 0, 320, 200, GreyColor(2));
  c.Bevel(0, 0, 320, 200, GreyColor(8), GreyColor(1));
  c.PrintCentred(90, "NO PICTURE", GreyColor(10), 3);
  return c;
}

// Takes the picture by value so that its pixels can be moved into the list rather than copied.
void Add(std::vector<PaintedTile>* out, int tile, Picture c) {
  out->push_back({tile, c.w, c.h, 0, std::move(c.px)});
}

std::vector<PaintedTile> Build() {
  std::vector<PaintedTile> out;
  Add(&out, kTileKnob, Knob());
  Add(&out, kTileSliderBar, SliderBar());
  Add(&out, kTileSavePicture, SavePicture());
  for (size_t i = 0; i < std::size(kPages); i++) Add(&out, kTilePageFirst + int(i), Page(kPages[i]));
  return out;
}

// ---- QAVs ----------------------------------------------------------------------

constexpr int kQavHeader = 36, kQavFrame = 204, kQavLayer = 24, kQavLayers = 8;

// One tile placed in a QAV frame.
struct Layer {
  int tile, x, y;
};

// Header, then fixed-size frames of 12 + 8 * 24 = 204 bytes, all little-endian. layers needs an
// entry for every frame, as it is indexed without a check; layers beyond the eighth are left out
// and unused places stay zero.
Bytes Qav(int frames, int ticksPerFrame, const std::vector<std::vector<Layer>>& layers) {
  Bytes out(size_t(kQavHeader + kQavFrame * frames), 0);
  PutLE32(&out[8], uint32_t(frames));
  PutLE32(&out[12], uint32_t(ticksPerFrame));
  // Length of the whole animation: one frame of 120 ticks gives 120.
  PutLE32(&out[16], uint32_t(frames * ticksPerFrame));
  for (int f = 0; f < frames; f++) {
    uint8_t* frame = &out[size_t(kQavHeader + kQavFrame * f)];
    const std::vector<Layer>& list = layers[size_t(f)];
    for (size_t k = 0; k < list.size() && k < size_t(kQavLayers); k++) {
      uint8_t* layer = frame + 12 + kQavLayer * int(k);
      PutLE32(layer + 0, uint32_t(list[k].tile));
      PutLE32(layer + 4, uint32_t(list[k].x));
      PutLE32(layer + 8, uint32_t(list[k].y));
      PutLE32(layer + 12, 0x10000);
    }
  }
  return out;
}

// ---- The GUI archive -----------------------------------------------------------

constexpr char kOnlinePages[] =
    "; The online services' pages of the ONLINE menu.\r\n"
    "[DWANGO]\r\nTitle=DWANGO\r\nLine1=THE DWANGO SERVICE\r\nLine2=\r\nLine3=NO ONLINE SERVICE CAN BE\r\n"
    "Line4=REACHED FROM THIS VERSION.\r\nLine5=\r\nLine6=PLAY A NETWORK GAME\r\nLine7=FROM THE MAIN MENU.\r\n"
    "[ENGAGE]\r\nTitle=ENGAGE\r\nLine1=THE ENGAGE SERVICE\r\nLine2=\r\nLine3=NO ONLINE SERVICE CAN BE\r\n"
    "Line4=REACHED FROM THIS VERSION.\r\n"
    "[HEAT]\r\nTitle=HEAT\r\nLine1=THE HEAT SERVICE\r\nLine2=\r\nLine3=NO ONLINE SERVICE CAN BE\r\n"
    "Line4=REACHED FROM THIS VERSION.\r\n"
    "[KALI]\r\nTitle=KALI\r\nLine1=KALI\r\nLine2=\r\nLine3=PLAY OVER THE INTERNET AS IF\r\n"
    "Line4=ON ONE LOCAL NETWORK.\r\nLine5=\r\nLine6=START A NETWORK GAME\r\nLine7=FROM THE MAIN MENU.\r\n"
    "[MPATH]\r\nTitle=MPATH\r\nLine1=THE MPATH SERVICE\r\nLine2=\r\nLine3=NO ONLINE SERVICE CAN BE\r\n"
    "Line4=REACHED FROM THIS VERSION.\r\n";

// The glyph data starts right after the records: 32 + 256 * 8 = 2080.
constexpr int kFontHeader = 32, kFontRecords = 256, kFontData = 2080;
constexpr int kGlyphW = 5, kGlyphH = 7;

// Glyph format 0 (one bit a dot, bands of 8 rows, a byte a column) of the
// kit's 5 x 7 glyphs for every character.
Bytes DialogFont() {
  Bytes out(size_t(kFontData), 0);
  PutLE16(&out[6], 0);
  out[15] = kGlyphH;  // baseline
  out[16] = 0;
  out[17] = 1;  // spacing
  for (int c = 0; c < kFontRecords; c++) {
    // Fetched anew for each character and filled before the push_back below, which may move the
    // buffer and leave the pointer dangling.
    uint8_t* rec = &out[size_t(kFontHeader + 8 * c)];
    // Counted from the start of the glyph data, not of the file. Each glyph adds five bytes, so
    // character 65 gets 325.
    uint32_t offset = uint32_t(out.size() - kFontData);
    PutLE32(rec, offset);
    rec[4] = kGlyphW;
    rec[5] = kGlyphH;
    rec[6] = kGlyphW;
    // Minus 7 as a signed byte, stored as 0xF9.
    rec[7] = uint8_t(int8_t(-kGlyphH));
    const uint8_t* rows = GlyphRows(char(c));
    // Turns the row bytes into column bytes, with the top row in bit 0. A lone dot in the top left
    // corner, 0x10 in row 0, becomes 1 in the first column. Seven rows fit one band, so a byte a
    // column is enough.
    for (int x = 0; x < kGlyphW; x++) {
      uint8_t column = 0;
      for (int r = 0; r < kGlyphH; r++)
        if (rows[r] & (0x10 >> x)) column |= uint8_t(1 << r);
      out.push_back(column);
    }
  }
  return out;
}

// A keyed picture: type 1, key colour, width, height, stride, then pixels.
Bytes Qbm(const Picture& p) {
  Bytes out(12 + p.px.size(), 0);
  out[0] = 1;
  out[1] = kTransparent;
  PutLE16(&out[2], uint16_t(p.w));
  PutLE16(&out[4], uint16_t(p.h));
  PutLE16(&out[6], uint16_t(p.w));
  std::copy(p.px.begin(), p.px.end(), out.begin() + 12);
  return out;
}

// Widens by a column a row to the full 8 at row 7; rows 9 to 11 keep just columns 0 to 3 as the
// stem.
Picture Pointer() {
  Picture c(8, 12);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x <= std::min(y, 7); x++) {
      bool edge = x == 0 || x == std::min(y, 7) || y == 11;
      if (y > 8 && x > 3) continue;
      c.Set(x, y, edge ? GreyColor(0) : GreyColor(15));
    }
  return c;
}

Picture Arrow(bool up) {
  Picture c(11, 8);
  for (int r = 0; r < 6; r++) {
    // Row r is 2r + 1 pixels wide around column 5, from 1 to 11. The tip lies at y = 1 when
    // pointing up and at y = 6 when pointing down.
    int y = up ? 1 + r : 6 - r;
    c.Rect(5 - r, y, 6 + r, y + 1, GreyColor(1));
  }
  return c;
}

}  // namespace

// Built on the first call and kept, so later calls return the same list and the reference stays
// valid while the program runs.
const std::vector<PaintedTile>& MenuTiles() {
  static const std::vector<PaintedTile> tiles = Build();
  return tiles;
}

// Each page is a QAV of one frame with one layer at 0, 0.
void MakeMenuQavs(Kit& kit) {
  constexpr int kPageTicks = 120;
  for (size_t i = 0; i < std::size(kPages); i++)
    kit.WriteEntry(kPages[i].qav, "QAV", Qav(1, kPageTicks, {{{kTilePageFirst + int(i), 0, 0}}}));
}

void MakeGuiArchive(Kit& gui) {
  // The minus 1 leaves the string's closing zero byte out of the entry.
  gui.WriteEntry("qelu", "MNU", Bytes(kOnlinePages, kOnlinePages + sizeof kOnlinePages - 1));
  gui.WriteEntry("FONT1", "QFN", DialogFont());
  gui.WriteEntry("MOUSE1", "QBM", Qbm(Pointer()));
  gui.WriteEntry("UPARROW", "QBM", Qbm(Arrow(true)));
  gui.WriteEntry("DNARROW", "QBM", Qbm(Arrow(false)));
}

}  // namespace content
