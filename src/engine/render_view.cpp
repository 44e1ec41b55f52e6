// View window, projection tables, the render entry and the mirror bracket.
#include <algorithm>
#include <cstring>

#include "src/engine/display.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render_internal.h"
#include "src/engine/tables.h"
#include "src/lib/error.h"

// Prepares and draws one view. setviewwindow and setviewscale store the window and the scales
// derived from it, beginview combines those with the eye into gView, the lookup tables and emptied
// work lists, and renderview draws bunches front to back until none is left or opencolumns reaches
// zero. coltop and colbottom hold the rows still free in a view column, and the wall code narrows
// them. A window must be set before beginview, which reads gView fields filled by the setters. A
// probe is latched in beginview and completed in ProbeEndMasked.
static constexpr char kSourceName[] = "src\\engine\\view";

SpriteRec viewsprite[kMaxViewSprites];
int32_t spritesortcnt;
uint8_t* shadelookup[256];
uint8_t* transtable;
int32_t transreverse;

int32_t viewx1, viewy1, viewx2, viewy2;
int32_t viewwidth = 1, viewheight = 1, halfviewwidth;
int32_t viewx1fix, viewy1fix, viewx2fix, viewy2fix;
int16_t windowtop[kMaxViewColumns], windowbottom[kMaxViewColumns];
int32_t windowoffset;
int32_t viewxscale = 65536, viewyscale = 65536;
int16_t columnangle[kMaxViewColumns];
int32_t viewtablebuilds;

int32_t viewposx, viewposy, viewposz;
int16_t viewangle, viewsector;
int32_t horizonrow;
uint8_t* windowframe;
// Rows relative to the window's top, with colbottom one past the last free row. A column is closed
// once coltop exceeds colbottom.
int16_t coltop[kMaxViewColumns], colbottom[kMaxViewColumns];
int16_t opencolumns;
uint8_t eyebelowceiling, eyeabovefloor;
uint8_t drawnsectors[(kMaxSectors + 7) >> 3];
uint8_t tilelock[kMaxTiles];
uint8_t showinvisible;
int32_t skyvisibility = 512;
int32_t shadecount = 64;
int32_t skyyscale = 65536, skyyoffset;

ViewFrame gView;

namespace {
// The setters keep the scales above one, so -1 never matches a real value and forces a rebuild.
int64_t gCachedVInv = -1;
int32_t gCachedWidth = -1, gCachedXScale = -1;
constexpr int kRowCentre = 2 * kMaxViewRows;
int32_t gRowDist[4 * kMaxViewRows];
int32_t gRowInv[4 * kMaxViewRows];

// Rebuilds a table only when a value it depends on has changed, so the setters may be called
// repeatedly at no cost here. widthinv needs no key of its own, as it follows from viewwidth.
void updateviewtables() {
  int64_t v = gView.yscaleinv;
  if (v != gCachedVInv) {
    gCachedVInv = v;
    int64_t d = int64_t(Narrow32(v * 320));
    for (int i = 4 * kMaxViewRows - 1; i >= 0; i--) {
      // This row lies at offset zero, where the division below would fail. It gets twice the
      // distance of offset one, as if it were half a row away: at yscale 65536, d is 20971520 and
      // the two distances are 419430 and 209715.
      if (i == kRowCentre - 1) {
        gRowDist[i] = DivTrunc32(int64_t(1) << 43, d);
        gRowInv[i] = 0;
        continue;
      }
      gRowInv[i] = DivTrunc32(int64_t(1) << 28, i - kRowCentre + 1);
      gRowDist[i] = DivTrunc32(Abs64(gRowInv[i]) << 14, d);
    }
    viewtablebuilds++;
  }
  if (viewwidth != gCachedWidth || viewxscale != gCachedXScale) {
    gCachedWidth = viewwidth;
    gCachedXScale = viewxscale;
    // s is the step through arctantable per column in 16.16. A view 256 wide at xscale 65536 gives
    // 81920, or 1.25 entries, and p starts at entry 480 so that the view is centred on entry 640.
    int64_t s = (int64_t(viewxscale) * 320 * gView.widthinv) >> 32;
    int64_t p = int64_t(640) * 65536 - ((s * viewwidth) >> 1);
    for (int i = 0; i < viewwidth && i < kMaxViewColumns; i++) {
      int64_t k = p >> 16, f = p & 0xFFFF;
      // The upper bound is 1278 because the interpolation also reads entry k + 1.
      k = std::clamp<int64_t>(k, 0, 1278);
      int32_t a = arctantable[k];
      if (f != 0) a += int32_t(((int64_t(arctantable[k + 1]) - arctantable[k]) * f) >> 16);
      columnangle[i] = int16_t(a >> 6);
      p += s;
    }
    viewtablebuilds++;
  }
}
}  // namespace

void RowDistanceTables(int32_t** dist, int32_t** inv, int32_t* centre) {
  *dist = gRowDist;
  *inv = gRowInv;
  *centre = kRowCentre;
}

void resetviewtables() {
  gCachedVInv = -1;
  gCachedXScale = -1;
}

int32_t probestate;
int32_t probex = -1, probey = -1;
int32_t probekind = kProbeNone;
int32_t probehit;
int32_t probesector = -1;
bool gProbeLive;
int32_t gProbeWX, gProbeWY;
ProbeTarget gProbeTarget;

// Puts the probe in the middle of the window, unless a point is already set; a negative probex
// means unset.
void placeprobepoint() {
  if (probex >= 0) return;
  probex = viewx1 + halfviewwidth;
  probey = viewy1 + viewheight / 2;
}

namespace {
// The screen view being drawn was armed; stays set through its masked layer.
bool gProbeArmedView;
bool ProbeScreenView() { return !tiletargetactive && !glideMirror; }
}  // namespace

// The masked layer is drawn after beginview has returned, and a mirror or tile pass may have
// switched gProbeLive off in between, so it is derived afresh from the latched flag.
void ProbeBeginMasked() { gProbeLive = gProbeArmedView && ProbeScreenView(); }

void ProbeEndMasked() {
  if (!gProbeLive) return;
  // State 2 is armed, as beginview tests it; 1 marks the probe as finished, so the next view
  // doesn't latch it again.
  probestate = 1;
  gProbeArmedView = false;
  gProbeLive = false;
}

void probereset() {
  probestate = 0;
  probex = -1;
  probey = -1;
  probekind = kProbeNone;
  probehit = 0;
  probesector = -1;
  gProbeLive = false;
  gProbeArmedView = false;
}

void ProbeRecord(const ProbeTarget& t) {
  probekind = t.kind;
  probehit = t.hit;
  probesector = t.sector;
}

void renderreset() {
  probereset();
  skyyoffset = 0;
  skyyscale = 65536;
  showinvisible = 0;
  // With slot 0 empty too, ShadeTable returns null and drawwallcolumns draws nothing until a table
  // is set again.
  std::fill(std::begin(shadelookup), std::end(shadelookup), nullptr);
  mapvisibility = 512;
  skyvisibility = 512;
  resetviewtables();
}

void setviewscale(int32_t xrange, int32_t yscale) {
  dassert(xrange > 1 && yscale > 1);
  // Raising small values keeps the divisions below away from zero and negative divisors.
  if (xrange <= 1) xrange = 2;
  if (yscale <= 1) yscale = 2;
  viewxscale = xrange;
  viewyscale = yscale;
  gView.xscaleinv = (int64_t(1) << 32) / xrange;
  gView.yscaleinv = (int64_t(1) << 32) / yscale;
  // The pair depends on viewwidth, which must therefore be up to date: at yscale 65536 a width of
  // 640 gives yscalew 131072 and yscalewinv 32768.
  gView.yscalew = Narrow32(Mul64(yscale, viewwidth) / 320);
  gView.yscalewinv = Narrow32(320 * gView.yscaleinv / std::max(viewwidth, 1));
}

void setviewwindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The per-column tables bound the window.
  x1 = std::clamp(x1, 0, kMaxViewColumns - 1);
  // Clamping against x1 makes the window at least one column wide, so the division by viewwidth is
  // valid.
  x2 = std::clamp(x2, x1, kMaxViewColumns - 1);
  y1 = std::clamp(y1, 0, kMaxViewRows - 1);
  y2 = std::clamp(y2, y1, kMaxViewRows - 1);
  viewx1 = x1;
  viewy1 = y1;
  viewx2 = x2;
  viewy2 = y2;
  viewwidth = x2 - x1 + 1;
  viewheight = y2 - y1 + 1;
  halfviewwidth = viewwidth >> 1;
  gView.widthinv = (int64_t(1) << 32) / viewwidth;
  viewx1fix = x1 << 12;
  viewy1fix = y1 << 12;
  viewx2fix = (x2 + 1) << 12;
  viewy2fix = (y2 + 1) << 12;
  int32_t xd = std::max<int32_t>(xdim, 1), yd = std::max<int32_t>(ydim, 1);
  // The default scale corrects for the screen's shape: 320 by 200 gives 65536, 640 by 480 gives
  // 78643. A caller wanting another scale has to set it after the window.
  setviewscale(65536, int32_t((int64_t(yd) * 320 * 65536) / (int64_t(xd) * 200)));
  int32_t columns = std::clamp<int32_t>(std::max(xdim, x2 + 1), 0, kMaxViewColumns);
  for (int32_t i = 0; i < columns; i++) {
    bool in = i >= x1 && i <= x2;
    // Columns outside the window get top 1 and bottom 0, which reads as closed. Inside, the bottom
    // is exclusive.
    windowtop[i] = int16_t(in ? y1 : 1);
    windowbottom[i] = int16_t(in ? y2 + 1 : 0);
  }
  windowoffset = y1 * bytesperrow + x1;
}

void settiledrawn(int32_t tile) {
  tile = ClampTile(tile);
  // Values of 200 and above are left alone; lower ones are set to 199.
  if (tilelock[tile] < 200) tilelock[tile] = 199;
  drawntiles[tile >> 3] |= uint8_t(1 << (tile & 7));
}

void clearpermanenttiles() {}

// Smallest n with 1 << n at least v: 48 and 64 both give 6, and 1 or less gives 0. The cap at 30
// avoids shifting into the sign bit.
int32_t CeilLog2(int32_t v) {
  int32_t n = 0;
  while (n < 30 && (1 << n) < v) n++;
  return n;
}

const uint8_t* ShadeTable(int32_t lookup) {
  const uint8_t* t = shadelookup[lookup & 255];
  // An unset lookup falls back to table 0, which may itself be null, so callers must check.
  if (t == nullptr) t = shadelookup[0];
  return t;
}

int32_t ShadeRow(int32_t distance, int32_t shade) {
  // Without fog the shade also stands in for the distance, so depth has no influence on the row.
  int32_t row = glideNoFog ? gGame.tileShadeLookup(shade, shade) : gGame.tileShadeLookup(distance, shade);
  return std::clamp(row, 0, 255);
}

int32_t AnimatedTile(int32_t tile, int32_t object) {
  tile = ClampTile(tile);
  // The offset can lead past the tile range, hence the second clamp.
  if (tileanim[tile] & 0xC0) tile = ClampTile(tile + gGame.tileAnimOffset(tile, object));
  return tile;
}

const uint8_t* TilePixels(int32_t tile) {
  tile = ClampTile(tile);
  if (tilewidth[tile] <= 0 || tileheight[tile] <= 0) return nullptr;
  if (waloff[tile] == nullptr) gGame.tileEngineFetch(int16_t(tile));
  return waloff[tile];
}

// TilePixels comes first, as it loads the pixels that bindtiletexture hands on. A tile target
// needs no binding because the software drawers read the pixels directly.
bool BindForDraw(int32_t tile, int32_t mode) {
  const uint8_t* p = TilePixels(tile);
  if (p == nullptr) return false;
  if (tiletargetactive) return true;
  return bindtiletexture(tile, mode) != 0;
}

int32_t SectorVisibility(int32_t base, int32_t nSector) {
  int32_t vf = sector[nSector].visfactor;
  // The factor works in sixteenths with 16 added: a visfactor of 16 doubles the base, and 240
  // wraps to zero.
  if (vf != 0) return Narrow32(Mul64(base, ((vf + 16) & 255) >> 4));
  return base;
}

int32_t beginview(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nSector) {
  framepresented = 0;
  addpixelcount(viewpixels, int64_t(viewwidth) * viewheight);
  // A mirror pass is drawn reflected and a tile is no part of the screen;
  // an armed probe waits for the screen's own view.
  if (ProbeScreenView()) {
    gProbeArmedView = probestate == 2;
    if (gProbeArmedView) {
      gProbeWX = probex - viewx1;
      gProbeWY = probey - viewy1;
      gProbeTarget = {kProbeNone, 0, -1};
      ProbeRecord(gProbeTarget);
    }
  }
  gProbeLive = gProbeArmedView && ProbeScreenView();
  viewposx = x;
  viewposy = y;
  viewposz = z;
  viewangle = int16_t(angle & 2047);
  ViewFrame& v = gView;
  // A horizon of 100 lands on the middle row. With yscalew 65536, 120 moves it 20 rows down.
  horizonrow = Narrow32(Mul64(horizon - 100, v.yscalew) >> 16) + viewheight / 2;
  int64_t s = (int64_t(v.yscalew) * ((int64_t(1) << 32) / viewxscale)) >> 16;
  v.skyvis = Narrow32((int64_t(skyvisibility) * s) >> 16);
  v.visibility = Narrow32((int64_t(mapvisibility) * s) >> 16);
  v.flatvis = Narrow32((((int64_t(v.visibility) * v.yscaleinv) >> 16) * 320) >> 8);
  // edgetop and edgebottom are the slopes of the window's upper and lower limits; FillEdge
  // multiplies them by a depth to get the visible height range there.
  int32_t edge = Narrow32(320 * v.yscaleinv / viewwidth);
  v.edgetop = WrapMul(-horizonrow, edge);
  v.edgebottom = WrapMul(viewheight - horizonrow, edge);
  v.cosang = sinetable[(viewangle + 512) & 2047];
  v.sinang = sinetable[viewangle];
  v.cosx = MulShr(v.cosang, viewxscale, 16);
  v.sinx = MulShr(v.sinang, viewxscale, 16);
  updateviewtables();
  windowframe = framebuffer ? framebuffer + windowoffset : nullptr;
  std::memset(drawnsectors, 0, size_t((numsectors + 7) >> 3));
  for (int32_t i = 0; i < viewwidth; i++) {
    // The window arrays hold screen rows; the drawing code works in rows from the window's top.
    coltop[i] = int16_t(windowtop[viewx1 + i] - viewy1);
    colbottom[i] = int16_t(windowbottom[viewx1 + i] - viewy1);
  }
  opencolumns = int16_t(viewwidth);
  scancount = bunchcount = maskwallcount = clipreccount = clipcellcount = 0;
  spritesortcnt = 0;
  int16_t sect = int16_t(nSector);
  // Adding 1024 to a sector number makes the caller's choice binding and skips the search.
  if (sect >= 1024) {
    sect = int16_t(sect - 1024);
  } else {
    // An eye outside every sector keeps the caller's.
    int16_t found = sect;
    findsector(x, y, &found);
    if (found >= 0) sect = found;
  }
  // The work lists are already empty here, so a failed start leaves no pieces from the previous
  // view behind.
  if (sect < 0 || sect >= numsectors) return -1;
  viewsector = sect;
  int32_t cz, fz;
  ceilfloorzatpoint(sect, x, y, &cz, &fz);
  // Heights grow downwards, so z < cz puts the eye above the ceiling.
  eyebelowceiling = z < cz ? 0 : 1;
  eyeabovefloor = z > fz ? 0 : 1;
  return sect;
}

// Needs at least one bunch. bunchinfront gives a negative result when two bunches can't be
// ordered, and 0 when bunch i lies in front of closest. The first pass skips unordered bunches;
// the second tries them against the current winner.
int32_t closestbunch() {
  uint8_t compared[kMaxBunches];
  std::memset(compared, 0, size_t(bunchcount));
  compared[0] = 1;
  int32_t closest = 0;
  for (int32_t i = 1; i < bunchcount; i++) {
    int32_t r = bunchinfront(i, closest);
    if (r < 0) continue;
    compared[i] = 1;
    if (r == 0) {
      compared[closest] = 1;
      closest = i;
    }
  }
  for (int32_t i = 0; i < bunchcount; i++) {
    if (compared[i]) continue;
    int32_t r = bunchinfront(i, closest);
    if (r < 0) continue;
    compared[i] = 1;
    if (r == 0) {
      compared[closest] = 1;
      closest = i;
      // A new winner may be comparable with bunches skipped earlier, so the scan starts over. It
      // ends because each restart marks one more bunch as compared.
      i = -1;
    }
  }
  return closest;
}

// The last bunch fills the gap, so indices are not stable across a call.
void dropbunch(int32_t bunch) {
  bunchcount--;
  bunchhead[bunch] = bunchhead[bunchcount];
  bunchtail[bunch] = bunchtail[bunchcount];
}

void renderview(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nSector) {
  int32_t sect = beginview(x, y, z, angle, horizon, nSector);
  if (sect < 0) return;
  scansectorwalls(sect);
  while (bunchcount > 0 && opencolumns > 0) {
    int32_t closest = closestbunch();
    drawbunch(closest);
    if (trackseen) {
      for (int32_t p = bunchhead[closest]; p >= 0; p = scannext[p])
        seenwalls[scanwall[p] >> 3] |= uint8_t(1 << (scanwall[p] & 7));
    }
    // Dropping comes last because both drawbunch and the seenwalls loop follow this bunch's chain.
    dropbunch(closest);
  }
}

// Reflects the eye across the wall's line. For a wall from (0, 0) to (100, 0) and an eye at (30,
// 40), l is 10000 and m is 6000, giving (30, -40). A wall angle of 512 and a view angle of 256
// give 768. On a bad wall or zero length the outputs stay untouched, yet glideMirror is set and
// needs mirrorend.
void mirrorbegin(int32_t x, int32_t y, int32_t, int32_t angle, int32_t, int32_t nWall, int32_t, int32_t* outX,
                 int32_t* outY, int32_t* outAngle) {
  glideMirror = 1;
  if (nWall < 0 || nWall >= kMaxWalls) return;
  const WallRec& w = wall[nWall];
  const WallRec& w2 = wall[w.nextpoint & (kMaxWalls - 1)];
  int32_t x1 = w.x, y1 = w.y;
  int32_t dx = WrapSub(w2.x, x1), dy = WrapSub(w2.y, y1);
  int32_t l = WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy));
  if (l == 0) return;
  int32_t m = WrapMul(WrapAdd(WrapMul(WrapSub(x, x1), dx), WrapMul(WrapSub(y, y1), dy)), 2);
  *outX = Narrow32(2 * int64_t(x1) + DivTrunc64(Mul64(dx, m), l) - x);
  *outY = Narrow32(2 * int64_t(y1) + DivTrunc64(Mul64(dy, m), l) - y);
  *outAngle = (2 * vectorangle(dx, dy) - angle) & 2047;
}

void mirrorend() { glideMirror = 0; }
