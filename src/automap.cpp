/*
 * Keeps the overhead map's position, zoom and angle in gAutomap and draws the map from them.
 * automapProcess first updates that state, copying the followed sprite or adding the scroll
 * inputs, then draws the engine's map, the wall lines, the player pictures and the caption, so
 * that later layers lie on top. Lines and pictures share one transform, which yields 16.16 pixels
 * from the screen's centre. What counts as explored comes from the engine's seen bits, unless the
 * full-map cheat overrides them.
 */
#include "src/automap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "src/engine/draw2d.h"
#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/engine/tables.h"
#include "src/gameutil.h"
#include "src/levels.h"
#include "src/lib/trig.h"
#include "src/messages.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/view.h"
#include "src/viewfont.h"

Automap gAutomap;

namespace {

constexpr int32_t kMinPlayerZoom = 8000;
constexpr int32_t kMaxPlayerZoom = 65536;
constexpr int kCoopGame = 1;

// One bit per sector, eight to a byte: sector 10 is bit 2 of byte 1. An index outside the range
// counts as unseen.
bool Seen(int32_t nSector) {
  return nSector >= 0 && nSector < kMaxSectors && (seensectors[nSector >> 3] & (1 << (nSector & 7)));
}

// The map transform of the engine's overhead map: zoom z of 256 is one pixel
// per 64 world units, aspect from the view's vertical scale.
struct Transform {
  int64_t fx, fy, fxv, fyv;
};

// At the default zoom of 1024, z is 256 and a sine of 16384 makes fx 4194304. ToScreen then turns
// 64 world units into 64 * 4194304 >> 12 = 65536, one pixel.
Transform MakeTransform() {
  const int64_t z = gAutomap.zoom / 4;
  Transform t;
  t.fx = int64_t(sinetable[(2048 - gAutomap.angle) & 2047]) * z;
  t.fy = int64_t(sinetable[(1536 - gAutomap.angle) & 2047]) * z;
  t.fxv = (t.fx * viewyscale) >> 16;
  t.fyv = (t.fy * viewyscale) >> 16;
  return t;
}

void ToScreen(const Transform& t, int32_t x, int32_t y, int64_t* sx, int64_t* sy) {
  int64_t ox = int64_t(x) - gAutomap.x, oy = int64_t(y) - gAutomap.y;
  *sx = (ox * t.fx - oy * t.fy) >> 12;
  *sy = (oy * t.fxv + ox * t.fyv) >> 12;
}

// In 1/4096 pixel on the screen, as the line drawing takes them.
int32_t LineX(int64_t sx) { return int32_t((sx + (int64_t(xdim) << 15)) >> 4); }
// Half the screen is ydim << 15 in 16.16, and dropping 4 bits leaves 12 of fraction: with ydim 200
// the centre is 100 * 4096 = 409600.
int32_t LineY(int64_t sy) { return int32_t((sy + (int64_t(ydim) << 15)) >> 4); }

void DrawLines() {
  const Transform t = MakeTransform();
  const int32_t sectors = std::clamp<int32_t>(numsectors, 0, kMaxSectors);
  for (int32_t ns = 0; ns < sectors; ns++) {
    if (!automapSectorShown(ns)) continue;
    const SectorRec& s = sector[ns];
    for (int32_t w = s.firstwall; w < s.firstwall + s.wallcount; w++) {
      if (w < 0 || w >= numwalls) break;
      // This test also proves nextpoint in range, which the read of the wall's other end below
      // relies on.
      if (!automapWallLine(w)) continue;
      const WallRec& wl = wall[w];
      const WallRec& w2 = wall[wl.nextpoint];
      int64_t x1, y1, x2, y2;
      ToScreen(t, wl.x, wl.y, &x1, &y1);
      ToScreen(t, w2.x, w2.y, &x2, &y2);
      drawline2d(LineX(x1), LineY(y1), LineX(x2), LineY(y2), kAutomapLineColour);
    }
  }
}

void DrawPlayers() {
  const Transform t = MakeTransform();
  const bool underwater = gViewedPlayer >= 0 && gViewedPlayer < kMaxPlayers &&
                          gPlayerTable[gViewedPlayer].headUnderwater;
  int guard = 0;
  // The guard ends the walk after kMaxPlayers steps even if gConnectNext runs in a circle.
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++) {
    bool viewed = p == gViewedPlayer;
    if (viewed && !gAutomap.follow) continue;
    if (!viewed && gGameSettings.gameType != kCoopGame) continue;
    SpriteRec* s = playerSprite(&gPlayerTable[p]);
    if (!s) continue;
    int64_t sx = 0, sy = 0;
    int32_t angle = s->angle - gAutomap.angle;
    // The followed player keeps offset 0, 0 and angle 0: the map moves and turns beneath it while
    // its picture stays fixed in the centre.
    if (!(viewed && gAutomap.follow)) ToScreen(t, s->x, s->y, &sx, &sy);
    if (viewed && gAutomap.follow) angle = 0;
    int32_t zoom = automapPlayerZoom(s, underwater);
    gViewTileDrawer(int32_t(sx + (int64_t(xdim) << 15)), int32_t(sy + (int64_t(ydim) << 15)), zoom, int16_t(angle & 2047),
               s->picnum, s->shading, s->lookup, (s->flags & 2) ? kTile2dTranslucent : 0, gViewWindow.left,
               gViewWindow.top, gViewWindow.right, gViewWindow.bottom);
  }
}

void DrawCaption() {
  const int32_t x = gScaledWindow.right;
  const int32_t y = gViewSize < 4 ? gScaledWindow.top + 1 : gScaledWindow.bottom - 16;
  char text[200];
  const char* title = levelCurrentTitle();
  // A level without a title of its own has its file name for one.
  if (title && *title && strcasecmp(title, gGameSettings.mapFile) != 0)
    std::snprintf(text, sizeof text, "%s: %s", gGameSettings.mapFile, title);
  else
    std::snprintf(text, sizeof text, "%s", gGameSettings.mapFile);
  viewDrawText(3, text, x, y, -128, 0, kAlignRight, false);
  viewDrawText(3, gAutomap.follow ? "MAP FOLLOW MODE" : "MAP SCROLL MODE", x, y + 8, -128, 0, kAlignRight, false);
}

}  // namespace

bool automapSectorShown(int32_t nSector) {
  return gFullMap || Seen(nSector);
}

bool automapWallLine(int32_t nWall) {
  if (nWall < 0 || nWall >= numwalls) return false;
  const WallRec& wl = wall[nWall];
  if (wl.nextpoint < 0 || wl.nextpoint >= numwalls) return false;
  if (wl.nextwall >= 0 && wl.nextwall < numwalls && wl.othersector >= 0 && wl.othersector < numsectors) {
    // The neighbour wall's othersector is the sector on this wall's own side.
    int nSector = wall[wl.nextwall].othersector;
    if (nSector < 0 || nSector >= numsectors) return false;
    const SectorRec& s = sector[nSector];
    const SectorRec& o = sector[wl.othersector];
    bool step = s.ceilheight != o.ceilheight || s.floorheight != o.floorheight || (wl.flags & 0x30) ||
                (wall[wl.nextwall].flags & 0x30);
    // The line marks the border while the far sector is unseen; once both sides have been seen,
    // neither draws it.
    return step && !gFullMap && !Seen(wl.othersector);
  }
  return wl.picnum >= 0 && wl.picnum < kMaxTiles && tilewidth[wl.picnum] > 0 && tileheight[wl.picnum] > 0;
}

void automapInit(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t follow) {
  gAutomap.active = 1;
  gAutomap.x = x;
  gAutomap.y = y;
  gAutomap.zoom = zoom;
  gAutomap.angle = int16_t(angle & 2047);
  gAutomap.follow = uint8_t(follow ? 1 : 0);
  gAutomap.forward = gAutomap.turn = gAutomap.strafe = 0;
}

void automapSetFollow(int32_t follow) { gAutomap.follow = uint8_t(follow ? 1 : 0); }

void automapToScreen(int32_t x, int32_t y, int64_t* sx, int64_t* sy) { ToScreen(MakeTransform(), x, y, sx, sy); }

int32_t automapPlayerZoom(SpriteRec* s, bool underwater) {
  if (underwater) return kMinPlayerZoom;
  int32_t ceilz, ceilhit, floorz, floorhit;
  SpriteFloorCeiling(s, &ceilz, &ceilhit, &floorz, &floorhit, s->clipradius * 4 + 16, 0x13001);
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  int64_t gap = floorz > bottom ? int64_t(floorz) - bottom : int64_t(bottom) - floorz;
  // Distance from the floor enlarges the picture. At zoom 1024 and viewyscale 65536, a scaley of
  // 64 on the floor gives 64 * 256 = 16384; a gap of 4096 adds 16 to the 64 and gives 20480.
  int64_t k = (((gap >> 8) + s->scaley) * (gAutomap.zoom / 4) * int64_t(viewyscale)) >> 16;
  return int32_t(std::clamp<int64_t>(k, kMinPlayerZoom, kMaxPlayerZoom));
}

void automapUpdate(const SpriteRec* s) {
  gAutomap.zoom = gMapZoom;
  if (gAutomap.follow) {
    // With no sprite to follow, the map stays where it was, though the zoom has already been taken
    // over.
    if (!s) return;
    gAutomap.x = s->x;
    gAutomap.y = s->y;
    gAutomap.angle = s->angle;
    return;
  }
  gAutomap.angle = int16_t((gAutomap.angle + (gAutomap.turn >> 3)) & 2047);
  const int64_t a = gAutomap.angle;
  // Forward runs along the angle and strafe a quarter turn (512) from it. The turn was applied
  // first, so this frame's movement uses the new angle.
  gAutomap.x += int32_t((int64_t(gAutomap.forward) * cosineTable[a & 2047]) >> 24);
  gAutomap.y += int32_t((int64_t(gAutomap.forward) * cosineTable[(a - 512) & 2047]) >> 24);
  gAutomap.x += int32_t((int64_t(gAutomap.strafe) * cosineTable[(a + 512) & 2047]) >> 24);
  gAutomap.y += int32_t((int64_t(gAutomap.strafe) * cosineTable[a & 2047]) >> 24);
}

void automapDraw() {
  if (!gAutomap.active) return;
  const int32_t size = gViewSize;
  if (size > 2) viewSetWindow(2);
  // Over the 3-D picture when the overlay option asks for it.
  if (!OverlayMap) fillview(0);
  // The engine's map goes by the seen bits, so the cheat sets them for that one call and then
  // restores them. DrawLines can run after the restore because automapSectorShown tests gFullMap
  // itself.
  uint8_t seen[sizeof seensectors];
  if (gFullMap) {
    std::memcpy(seen, seensectors, sizeof seen);
    std::memset(seensectors, 0xFF, sizeof seensectors);
  }
  drawmap2d(gAutomap.x, gAutomap.y, int32_t(gAutomap.zoom / 4), gAutomap.angle);
  if (gFullMap) std::memcpy(seensectors, seen, sizeof seen);
  DrawLines();
  DrawPlayers();
  DrawCaption();
  if (size > 2) viewSetWindow(size);
}

void automapProcess(SpriteRec* pViewed) {
  automapUpdate(pViewed);
  automapDraw();
}
