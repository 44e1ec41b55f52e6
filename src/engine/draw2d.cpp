// Rotated and scaled 2-D tiles, the permanent tile queue, lines and text.
#include "src/engine/draw2d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/accel.h"
#include "platform/file.h"
#include "platform/mouse.h"
#include "src/engine/display.h"
#include "src/engine/fixmath.h"
#include "src/engine/game_interface.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/engine/render_internal.h"
#include "src/engine/tables.h"

// A ring of queued tiles: the oldest is at permanenttiletail and the next free slot at
// permanenttilehead. Equal indices mean empty, so one slot is always left unused.
PermanentTile permanenttilequeue[kPermanentTiles];
int32_t permanenttiletail;
int32_t permanenttilehead;

namespace {

constexpr int32_t kMaxScreenColumns = kMaxViewColumns;

// Top and bottom rows of the tile's area per screen column.
int32_t gColumnTop[kMaxScreenColumns];
// Scratch space for one DrawScaled call; only the columns it resets for its own outline hold valid
// values.
int32_t gColumnBottom[kMaxScreenColumns];

struct Point {
  int64_t x, y;  // 16.16
};

// Clips a polygon against one bound: keeps the points on the inside and adds
// the crossings of the bound.  axis 0: x, 1: y; keepBelow: inside is < bound.
int ClipAgainst(const Point* in, int n, Point* out, int axis, int64_t bound, bool keepBelow) {
  // The test is half-open: a point on the bound is inside when the upper side is kept and outside
  // when the lower side is kept.
  auto inside = [&](const Point& p) {
    int64_t v = axis == 0 ? p.x : p.y;
    return keepBelow ? v < bound : v >= bound;
  };
  int m = 0;
  for (int i = 0; i < n; i++) {
    const Point& a = in[i];
    const Point& b = in[(i + 1) % n];
    bool ia = inside(a), ib = inside(b);
    // The start point goes out before the crossing on its edge, which keeps the corners in order
    // around the outline.
    if (ia) out[m++] = a;
    if (ia != ib) {
      // The crossing is found by proportion: from (0, 0) to (10, 20) with x bound 5, the other
      // coordinate is 20 * 5 / 10 = 10. An edge gets here only with ends on opposite sides, so bv
      // - av is not zero.
      int64_t av = axis == 0 ? a.x : a.y, bv = axis == 0 ? b.x : b.y;
      int64_t ao = axis == 0 ? a.y : a.x, bo = axis == 0 ? b.y : b.x;
      // The crossing lies strictly between the ends.
      int64_t o = ao + DivTrunc64((bo - ao) * (bound - av), bv - av);
      out[m++] = axis == 0 ? Point{bound, o} : Point{o, bound};
    }
  }
  return m;
}

// Clips the quadrilateral to x1 <= x < x2 + 1, y1 <= y < y2 + 1 (pixels);
// the number of corners left.
int clipquad(Point* poly, int n, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // A convex outline gains at most one corner per bound, so four corners become at most eight,
  // well within 16.
  Point tmp[16];
  // Points on the far bound are outside; one 16.16 step below it is inside.
  n = ClipAgainst(poly, n, tmp, 0, int64_t(x1) << 16, false);
  // The passes alternate between poly and tmp; an even number of them leaves the result in poly.
  n = ClipAgainst(tmp, n, poly, 0, int64_t(x2 + 1) << 16, true);
  n = ClipAgainst(poly, n, tmp, 1, int64_t(y1) << 16, false);
  n = ClipAgainst(tmp, n, poly, 1, int64_t(y2 + 1) << 16, true);
  return n;
}

// The frame-buffer byte of a screen pixel (of the tile while one is the target).
uint8_t* FramePixel(int32_t x, int32_t y) {
  // The column routines accept the null result and then write nothing to memory.
  if (framebuffer == nullptr || x < 0 || y < 0 || y >= kMaxRowOffsets) return nullptr;
  return framebuffer + rowoffset[y] + x;
}

// The first pixel whose centre lies at or after v (16.16).
inline int32_t FirstCentre(int64_t v) { return int32_t((v - 32768 + 65535) >> 16); }

// Maps a position and zoom from the 320 x 200 design space, centred on (160, 100), to pixels;
// without the flag they stay as given. Offsets from the centre are scaled and added to the centre
// of the screen or of the given window.
void ScaleOf(int32_t* x, int32_t* y, int32_t* zoom, uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!(flags & kTile2dDesignSpace)) return;
  int64_t px = int64_t(*x) - (160 << 16), py = int64_t(*y) - (100 << 16);
  int64_t s;
  if (flags & kTile2dWholeScreen) {
    // For xdim 640 and viewyscale 65536, s is 131072, a doubling. An x of 170 lies 10 right of the
    // centre and lands 20 pixels right of it, at 340.5 with the half pixel added.
    s = int64_t(xdim) * viewyscale / 320;
    *x = Narrow32(int64_t(xdim) * 32768 + 32768 + px * xdim / 320);
    *y = Narrow32(int64_t(ydim) * 32768 + 32768 + ((py * s) >> 16));
  } else {
    // The scale follows the view's width here, while the centre comes from the x1..x2 and y1..y2
    // rectangle.
    s = int64_t(viewyscale) * viewwidth / 320;
    *x = Narrow32(int64_t(x1 + x2 + 2) * 32768 + px * viewwidth / 320);
    *y = Narrow32(int64_t(y1 + y2 + 2) * 32768 + ((py * s) >> 16));
  }
  *zoom = Narrow32((int64_t(*zoom) * s) >> 16);
}

// Draws one tile straight away: it maps the tile's corners to the screen, clips them, turns the
// outline into a row range per column, and draws each column as a textured strip through the tile
// column routines. x, y and zoom are 16.16, angle has 2048 steps to a turn, and x1..y2 are
// inclusive pixels. Any input that leaves nothing to draw returns early.
void DrawScaled(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
                uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (tile < 0 || tile >= kMaxTiles) return;
  const int32_t w = tilewidth[tile], h = tileheight[tile];
  if (w <= 0 || h <= 0 || xdim <= 0 || ydim <= 0) return;
  // 1. Pivot.
  int32_t px = 0, py = 0;
  if (!(flags & kTile2dTopLeft)) {
    // The pivot is the tile's middle moved by two signed bytes of tileanim. With a width of 64 and
    // an offset byte of 0xFC (-4), px is 28.
    px = w / 2 + int8_t(tileanim[tile] >> 8);
    py = h / 2 + int8_t(tileanim[tile] >> 16);
  }
  // 2. Design space.
  ScaleOf(&x, &y, &zoom, flags, x1, y1, x2, y2);
  // Scaling can round a small zoom down to zero, so it is tested after ScaleOf.
  if (zoom <= 0) return;
  // The per-column tables cover the screen only.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  // The last limit keeps each column index inside gColumnTop and gColumnBottom.
  x2 = std::min({x2, xdim - 1, kMaxScreenColumns - 1});
  y2 = std::min(y2, ydim - 1);
  // Drawing into a tile never leaves the tile's window.
  if (tiletargetactive) {
    x1 = std::max(x1, viewx1);
    y1 = std::max(y1, viewy1);
    x2 = std::min(x2, viewx2);
    y2 = std::min(y2, viewy2);
  }
  if (x1 > x2 || y1 > y2) return;
  // 3. Steps per texel: along the tile's x (ux, uy) and y (vx, vy), 16.16.
  const int32_t sn = sinetable[angle & 2047], cs = sinetable[(angle + 512) & 2047];
  // The sine table's 1.0 is 16384, hence the shift by 14: at angle 0 and zoom 65536, ux and vy are
  // 65536, one pixel per texel, and uy and vx are 0.
  int64_t ux = (int64_t(cs) * zoom) >> 14, uy = (int64_t(sn) * zoom) >> 14;
  int64_t vx = -((int64_t(sn) * zoom) >> 14), vy = (int64_t(cs) * zoom) >> 14;
  // Divides only the horizontal steps by viewyscale. In design space ScaleOf has already put that
  // factor into zoom, so this takes it back out of x and leaves it in y. A viewyscale of 131072
  // gives recip 32768, which halves the steps.
  if (!(flags & kTile2dWholeScreen) || (flags & kTile2dDesignSpace)) {
    int64_t recip = viewyscale > 0 ? (int64_t(1) << 32) / viewyscale : 65536;
    ux = (ux * recip) >> 16;
    vx = (vx * recip) >> 16;
  }
  // A vertical flip mirrors the tile about its pivot.
  if (flags & kTile2dFlipY) {
    vx = -vx;
    vy = -vy;
  }
  // 4. Corners.
  auto corner = [&](int32_t u, int32_t v) {
    return Point{int64_t(x) + (int64_t(u) - px) * ux + (int64_t(v) - py) * vx,
                 int64_t(y) + (int64_t(u) - px) * uy + (int64_t(v) - py) * vy};
  };
  // The pivot texel maps to (x, y) exactly. The array has 16 places because clipquad writes the
  // clipped outline, with its extra corners, back into it.
  Point poly[16] = {corner(0, 0), corner(w, 0), corner(w, h), corner(0, h)};
  const int64_t L = int64_t(x1) << 16, R = int64_t(x2 + 1) << 16, T = int64_t(y1) << 16, B = int64_t(y2 + 1) << 16;
  bool allLeft = true, allRight = true, allAbove = true, allBelow = true;
  for (int i = 0; i < 4; i++) {
    allLeft &= poly[i].x < L;
    allRight &= poly[i].x >= R;
    allAbove &= poly[i].y < T;
    allBelow &= poly[i].y >= B;
  }
  // With all corners beyond the same side, nothing can be visible, and the clipping is spared.
  if (allLeft || allRight || allAbove || allBelow) return;
  // 5. Clip.
  int n = clipquad(poly, 4, x1, y1, x2, y2);
  if (n < 3) return;
  // 6. Per-column top and bottom rows (pixel centres inside the outline).
  int64_t minx = poly[0].x, maxx = poly[0].x;
  for (int i = 1; i < n; i++) {
    minx = std::min(minx, poly[i].x);
    maxx = std::max(maxx, poly[i].x);
  }
  // A column counts when its centre is inside the outline: minx 2.5 gives first column 2, and maxx
  // 5.5 gives last column 4. A centre exactly on the right edge is left out, so adjoining tiles do
  // not both draw it.
  const int32_t c1 = std::max(FirstCentre(minx), x1), c2 = std::min(FirstCentre(maxx) - 1, x2);
  if (c1 > c2) return;
  for (int32_t c = c1; c <= c2; c++) {
    // These start values make an empty range, so a column that no edge reaches is skipped later by
    // the top > bottom test.
    gColumnTop[c] = INT32_MAX;
    gColumnBottom[c] = INT32_MIN;
  }
  for (int i = 0; i < n; i++) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % n];
    // A vertical edge would divide by zero below, and the edges that meet it already bound its
    // column.
    if (a.x == b.x) continue;
    const Point& lo = a.x < b.x ? a : b;
    const Point& hi = a.x < b.x ? b : a;
    int32_t e1 = std::max(FirstCentre(lo.x), c1), e2 = std::min(FirstCentre(hi.x) - 1, c2);
    for (int32_t c = e1; c <= e2; c++) {
      int64_t cx = (int64_t(c) << 16) + 32768;
      int64_t ey = lo.y + DivTrunc64((hi.y - lo.y) * (cx - lo.x), hi.x - lo.x);
      // Each edge offers both a top and a bottom, and the minimum and maximum sort them out. Edges
      // at rows 10.2 and 20.7 offer 10 and 9, then 21 and 20, leaving rows 10 to 20.
      int32_t top = FirstCentre(ey), bottom = FirstCentre(ey) - 1;
      gColumnTop[c] = std::min(gColumnTop[c], top);
      gColumnBottom[c] = std::max(gColumnBottom[c], bottom);
    }
  }
  // 7. Tile, texture, shade row and colour mode.
  const uint8_t* pixels = waloff[tile] ? waloff[tile] : gGame.tileEngineFetch(tile);
  if (pixels == nullptr) return;
  // Must come before settilescales, which works from the size of the current glide texture.
  if (!bindtiletexture(tile, 1)) return;
  settiledrawn(tile);
  const uint8_t* table = ShadeTable(lookup);
  if (table == nullptr) return;
  // A shade row is 256 bytes, one per colour index, so shade row 3 starts at byte 768.
  const uint8_t* row = table + size_t(std::clamp(gGame.tileShadeLookup(0, shade), 0, 255)) * 256;
  // The texture position of a screen point: the inverse of the corner map.
  const Int128 det = Int128(ux) * vy - Int128(vx) * uy;
  // A zero determinant means the tile has collapsed to a line; the map has no inverse and texel
  // would divide by zero.
  if (det == 0) return;
  const int64_t uMax = (int64_t(w) << 16) - 1, vMax = (int64_t(h) << 16) - 1;
  auto texel = [&](int32_t c, int32_t r, int64_t* u, int64_t* v) {
    // Measures from the pixel's centre. The products of 16.16 values are shifted up by another 16
    // bits before the division, which can go past 64 bits.
    Int128 dx = (Int128(c) << 16) + 32768 - x, dy = (Int128(r) << 16) + 32768 - y;
    *u = std::clamp(int64_t((Int128(px) << 16) + ((dx * vy - dy * vx) << 16) / det), int64_t(0), uMax);
    *v = std::clamp(int64_t((Int128(py) << 16) + ((dy * ux - dx * uy) << 16) / det), int64_t(0), vMax);
  };
  settilescales(tile);
  void (*draw)(int32_t, uint8_t*);
  // Translucent is tested first and so wins when the opaque flag is set as well.
  if (flags & kTile2dTranslucent) {
    settranstilecolumn(row, pixels, h);
    // Replaces the mode that settranstilecolumn has just selected, so it has to come after that
    // call.
    if (!(flags & kTile2dHalfOpacity)) glideModeMaskedAlt();
    draw = drawtranstilecolumn;
  } else if (flags & kTile2dOpaque) {
    settilecolumn(row, pixels, h);
    draw = drawtilecolumn;
  } else {
    setmaskedtilecolumn(row, pixels, h);
    draw = drawmaskedtilecolumn;
  }
  // 8. Columns.
  int32_t pixelsDrawn = 0;
  for (int32_t c = c1; c <= c2; c++) {
    int32_t top = gColumnTop[c], bottom = gColumnBottom[c];
    if (!(flags & kTile2dWholeScreen)) {
      // windowtop and windowbottom limit each column further unless the tile is drawn over the
      // whole screen; windowbottom is the first row outside.
      top = std::max(top, int32_t(windowtop[c]));
      bottom = std::min(bottom, int32_t(windowbottom[c]) - 1);
    }
    top = std::max(top, y1);
    bottom = std::min(bottom, y2);
    if (top > bottom) continue;
    // Texture positions (16.16 texels) at the centres of the end pixels,
    // kept inside the tile.
    int64_t u0, v0, u1, v1;
    texel(c, top, &u0, &v0);
    texel(c, bottom, &u1, &v1);
    int32_t rows = bottom - top;
    // The steps divide by the gaps between pixels, not by the pixels: from texel 0 to 10 over 5
    // gaps the step is 2. A single pixel has no gap, and its step is 0.
    int32_t du = rows ? int32_t((u1 - u0) / rows) : 0, dv = rows ? int32_t((v1 - v0) / rows) : 0;
    settilecoords(int32_t(u0), int32_t(v0), du, dv);
    // The column routines take the pixel count plus one: rows 10 to 12 are three pixels and pass
    // 4.
    draw(bottom - top + 2, FramePixel(c, top));
    glideTexturedColumn(c, top, c, bottom + 1);
    pixelsDrawn += bottom - top + 1;
    gGame.netPollInput();
  }
  // 9.
  addpixelcount(overdrawpixels, pixelsDrawn);
}

// Decides whether a queued tile is hidden by a newer one. Either both share position, zoom and
// angle and the older is no larger, or both are unscaled and unrotated and the older's rectangle
// lies within the newer's. In both cases the older's clip rectangle must also lie inside the
// newer's.
bool CoveredBy(const PermanentTile& old, const PermanentTile& n) {
  auto clipInside = [&] { return old.x1 >= n.x1 && old.y1 >= n.y1 && old.x2 <= n.x2 && old.y2 <= n.y2; };
  auto size = [](int16_t t, int32_t* w, int32_t* h) {
    bool ok = t >= 0 && t < kMaxTiles;
    *w = ok ? tilewidth[t] : 0;
    *h = ok ? tileheight[t] : 0;
  };
  int32_t ow, oh, nw, nh;
  size(old.tile, &ow, &oh);
  size(n.tile, &nw, &nh);
  if (old.x == n.x && old.y == n.y && old.zoom == n.zoom && old.angle == n.angle && ow <= nw && oh <= nh &&
      clipInside())
    return true;
  if (n.zoom == 65536 && n.angle == 0 && old.zoom == 65536 && old.angle == 0 && clipInside()) {
    // Compares whole pixels, with the far edges summed in 64 bits so that large positions cannot
    // overflow.
    int32_t ox = old.x >> 16, oy = old.y >> 16, nx = n.x >> 16, ny = n.y >> 16;
    if (ox >= nx && oy >= ny && int64_t(ox) + ow <= int64_t(nx) + nw && int64_t(oy) + oh <= int64_t(ny) + nh)
      return true;
  }
  return false;
}

// Draws a tile now, queues it for the coming frames, or both. A permanent tile is not drawn here
// while framepresented is 0 and there are at least two pages; drawpermanenttiles then draws it
// from the queue.
void Draw2d(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
            uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // 1.
  if (x1 > x2 || y1 > y2 || zoom <= 16) return;
  if (tile < 0 || tile >= kMaxTiles) return;
  // 2.
  if (tileanim[tile] & 0xC0) tile = int16_t(tile + gGame.tileAnimOffset(tile, -16384));
  // The animation offset can move the tile number out of range, so it is checked again before it
  // indexes the size tables.
  if (tile < 0 || tile >= kMaxTiles) return;
  // 3.
  if (tilewidth[tile] <= 0 || tileheight[tile] <= 0) return;
  const bool permanent = (flags & kTile2dPermanent) != 0;
  // 4.
  if (!(permanent && pagecount >= 2 && framepresented == 0))
    DrawScaled(x, y, zoom, angle, tile, shade, lookup, flags, x1, y1, x2, y2);
  // 5. A full-screen opaque background hides everything queued before.
  if ((flags & kTile2dOpaque) && !(flags & kTile2dTranslucent) && x1 <= 0 && y1 <= 0 && x2 >= xdim - 1 &&
      y2 >= ydim - 1 && x == (160 << 16) && y == (100 << 16) && zoom == 65536 && angle == 0)
    permanenttilehead = permanenttiletail = 0;
  // 6.
  if (!(permanent && pagecount >= 2)) return;
  // A full ring refuses the new entry rather than losing every live one.
  int32_t next = (permanenttilehead + 1) % kPermanentTiles;
  if (next == permanenttiletail) return;
  // 7.
  PermanentTile& e = permanenttilequeue[permanenttilehead];
  // The low seven bits of pages count the presentations left, and bit 7 records that
  // framepresented was set and the tile has already been drawn once. With two pages the value is 2
  // or 0x82.
  e = {x, y, zoom, angle, tile, shade, lookup, flags, uint8_t(pagecount + 128 * framepresented), x1, y1, x2, y2};
  // 8.
  if (flags & kTile2dOpaque) {
    // Stops short of the head, so the new entry is not compared with itself. Covered entries are
    // only marked with pages 0 and keep their slots until the tail reaches them.
    for (int32_t i = permanenttiletail; i != permanenttilehead; i = (i + 1) % kPermanentTiles) {
      PermanentTile& old = permanenttilequeue[i];
      if ((old.pages & 0x7F) != 0 && CoveredBy(old, e)) old.pages = 0;
    }
  }
  // 9.
  permanenttilehead = next;
}

}  // namespace

// Draws immediately and bypasses the permanent queue, the animation offset and the minimum zoom
// that drawtile2d applies.
void drawtilescaled(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
                    uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawScaled(x, y, zoom, angle, tile, shade, lookup, flags, x1, y1, x2, y2);
}

void drawtilescaledalt(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                       uint8_t lookup, uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawScaled(x, y, zoom, angle, tile, shade, lookup, flags, x1, y1, x2, y2);
}

void drawtile2d(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
                uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Draw2d(x, y, zoom, angle, tile, shade, lookup, flags, x1, y1, x2, y2);
}

void drawtile2dalt(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t lookup,
                   uint8_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Draw2d(x, y, zoom, angle, tile, shade, lookup, flags, x1, y1, x2, y2);
}

// Pass 1 draws entries whose bit 7 is clear; pass 2 draws those at 0x82 or above and then counts
// every entry down. With two pages, a value of 2 is drawn in pass 1 of two successive frames, once
// per page. A value of 0x82 is drawn in one pass 2, on the page that did not get the first
// drawing, and then falls to 0x81 and 0x80.
void drawpermanenttiles(int32_t pass) {
  for (int32_t i = permanenttiletail; i != permanenttilehead; i = (i + 1) % kPermanentTiles) {
    PermanentTile& e = permanenttilequeue[i];
    if (pass == 1) {
      if (e.pages >= 1 && e.pages <= pagecount)
        DrawScaled(e.x, e.y, e.zoom, e.angle, e.tile, e.shade, e.lookup, e.flags, e.x1, e.y1, e.x2, e.y2);
      continue;
    }
    if (e.pages >= 0x82)
      DrawScaled(e.x, e.y, e.zoom, e.angle, e.tile, e.shade, e.lookup, e.flags, e.x1, e.y1, e.x2, e.y2);
    if (e.pages & 0x7F) e.pages = uint8_t((e.pages & 0x80) | ((e.pages & 0x7F) - 1));
    // Slots are released only from the tail, which keeps the ring contiguous. Several spent
    // entries in a row go in one pass, while one behind a live entry waits for it.
    if ((e.pages & 0x7F) == 0 && i == permanenttiletail) permanenttiletail = (permanenttiletail + 1) % kPermanentTiles;
  }
}

// Coordinates have 12 fraction bits: 4096 is one pixel. The line is clipped to the view window,
// whose far bounds are one pixel past viewx2 and viewy2.
void drawline2d(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
  const int64_t L = int64_t(viewx1) << 12, T = int64_t(viewy1) << 12;
  const int64_t R = int64_t(viewx2 + 1) << 12, B = int64_t(viewy2 + 1) << 12;
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  if ((ax < L && bx < L) || (ax >= R && bx >= R) || (ay < T && by < T) || (ay >= B && by >= B)) return;
  // Moves an end outside onto the bound it crosses, x first, then y.
  auto clipEnd = [&](int64_t& px, int64_t& py, int64_t qx, int64_t qy) {
    // Moves the end along the line by proportion: with px 0, qx 100 and a bound of 25, py goes a
    // quarter of the way to qy.
    if (px < L || px > R) {
      int64_t bound = px < L ? L : R;
      py += DivTrunc64((qy - py) * (bound - px), qx - px);
      px = bound;
    }
    if (py < T || py > B) {
      int64_t bound = py < T ? T : B;
      px += DivTrunc64((qx - px) * (bound - py), qy - py);
      py = bound;
    }
  };
  clipEnd(ax, ay, bx, by);
  clipEnd(bx, by, ax, ay);
  // A line that passes outside a corner of the window still has both ends beyond one side after
  // clipping, and is dropped here.
  if ((ax < L && bx < L) || (ax > R && bx > R) || (ay < T && by < T) || (ay > B && by > B)) return;
  const uint8_t* normal = ShadeTable(0);
  glideFlatLine(Narrow32(ax), Narrow32(ay), Narrow32(bx), Narrow32(by), normal ? normal[colour] : colour);
}

// Only the position and the text are used; the unnamed arguments have no effect.
void drawtext2d(int32_t x, int32_t y, int32_t, int32_t, const char* text, int32_t) { glideDrawText(x, y, text); }

// ---- Mouse and screen capture -----------------------------------------------------

int32_t mousepresent;
int32_t capturecount;

// Mouse interrupt function 0 resets the driver and returns zero in AX when there is none.
int32_t mouseinit() {
  plt::DosRegs r;
  r.ax = 0;
  plt::Int33(r);
  mousepresent = r.ax != 0 ? 1 : 0;
  return mousepresent;
}

// Function 0Bh returns the movement since its previous call, so each reading is consumed here;
// function 03h gives the buttons in BX. Without a mouse all values are zero, and a null pointer
// skips that output.
void mouseread(int16_t* dx, int16_t* dy, int16_t* buttons) {
  int16_t mx = 0, my = 0, b = 0;
  if (mousepresent) {
    plt::DosRegs r;
    r.ax = 0x0B;
    plt::Int33(r);
    mx = int16_t(r.cx);
    my = int16_t(r.dx);
    r = plt::DosRegs();
    r.ax = 0x03;
    plt::Int33(r);
    b = int16_t(r.bx);
  }
  if (dx) *dx = mx;
  if (dy) *dy = my;
  if (buttons) *buttons = b;
}

// Saves the back buffer as a TGA file. name must be writable and at least 8 characters long,
// because characters 4 to 7 are overwritten with the capture number.
bool capturescreen(char* name) {
  if (name == nullptr || std::strlen(name) < 8) return false;
  const int32_t w = glideWindowWidth, h = glideWindowHeight;
  if (w <= 0 || h <= 0) return false;
  plt::LfbInfo lfb;
  if (!plt::Accel().LfbLock(plt::kBufferBack, plt::kLfb565, &lfb)) return false;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; y++) {
    // Rows are strideBytes apart, which may be more than the width's two bytes per pixel.
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lfb.base) + size_t(y) * lfb.strideBytes);
    for (int32_t x = 0; x < w; x++) {
      uint16_t p = row[x];
      uint8_t* o = &rgb[(size_t(y) * w + x) * 3];
      // Repeats each component's top bits in the freed low bits, so full red 31 becomes 248 + 7 =
      // 255 and black stays 0.
      o[0] = uint8_t((p >> 11) << 3 | (p >> 13));
      o[1] = uint8_t(((p >> 5) & 63) << 2 | ((p >> 9) & 3));
      o[2] = uint8_t((p & 31) << 3 | ((p >> 2) & 7));
    }
  }
  // The pixels are now copied, so the buffer is unlocked before the slower filtering and file
  // work.
  plt::Accel().LfbUnlock(plt::kBufferBack);
  uint8_t gamma[256];
  // Brightens the middle tones with an exponent of 1 / 1.7; 0 and 255 stay as they are.
  for (int i = 0; i < 256; i++) gamma[i] = uint8_t(std::lround(255.0 * std::pow(i / 255.0, 1.0 / 1.7)));
  // A 1-2-1 smoothing in both directions softens the 565 steps.
  std::vector<uint8_t> out(18 + rgb.size());
  uint8_t* head = out.data();
  head[2] = 2;  // uncompressed true colour
  // Sizes are stored low byte first: a width of 640 becomes 0x80, 0x02.
  head[12] = uint8_t(w), head[13] = uint8_t(w >> 8);
  head[14] = uint8_t(h), head[15] = uint8_t(h >> 8);
  head[16] = 24;
  head[17] = 0x20;  // top row first
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        int32_t sum = 0, weight = 0;
        for (int32_t j = -1; j <= 1; j++)
          for (int32_t i = -1; i <= 1; i++) {
            int32_t xx = x + i, yy = y + j;
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            // The centre weighs 4, direct neighbours 2 and diagonal ones 1, 16 in total. At a
            // corner of the picture only 9 remain, and dividing by the weight actually used keeps
            // the borders from darkening.
            int32_t k = (2 - std::abs(i)) * (2 - std::abs(j));
            sum += k * rgb[(size_t(yy) * w + xx) * 3 + c];
            weight += k;
          }
        // TGA stores blue, green, red.
        out[18 + (size_t(y) * w + x) * 3 + (2 - c)] = gamma[sum / weight];
      }
  char digits[8];
  // The remainder holds the number to four digits: 12 gives 0012, and 10000 starts again at 0000.
  // Only the digits are copied, without the terminator, so the rest of the name survives.
  std::snprintf(digits, sizeof digits, "%04d", int(capturecount % 10000));
  std::memcpy(name + 4, digits, 4);
  capturecount++;
  return plt::WriteFileAtomic(name, out.data(), out.size());
}
