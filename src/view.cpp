// The view's frame, window, modes, start-up and saved-game block.
#include "src/view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/actor.h"
#include "src/automap.h"
#include "src/choke.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/gameutil.h"
#include "src/gametick.h"
#include "src/levels.h"
#include "src/lib/bytes.h"
#include "src/lib/console.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/resource.h"
#include "src/lib/shown.h"
#include "src/lib/trig.h"
#include "src/menu.h"
#include "src/mirrors.h"
#include "src/network.h"
#include "src/player.h"
#include "src/screen.h"
#include "src/sectorfx.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/status.h"
#include "src/tile.h"
#include "src/viewfont.h"
#include "src/viewmsg.h"
#include "src/viewsprite.h"
#include "src/warp.h"
#include "src/weapon.h"
#include "src/weather.h"

// Draws one whole frame of the player's view and keeps the state that lasts between frames.
// viewInit loads fonts, the lens table and the message list, viewSetWindow derives the window and
// its scales, and viewDrawScreen then runs once for each picture. In that frame a Camera is built
// from the player, interpolated, shaken, moved by bobbing or by ChaseBack, and handed to the
// renderer before the overlays, status bar, texts and palette follow. World data changed for the
// picture, such as sector shades, interpolated positions and sprite flags, must be put back before
// the frame ends. The saved block carries the mirror bits, the screen tilt and the delirium values
// across a load.
static constexpr char kSourceName[] = "src\\view";

int32_t gViewSize = 0;
int32_t Interpolation = 1;
int32_t ViewHBobbing = 1;
int32_t ViewVBobbing = 1;
int32_t SlopeTilting = 1;
int32_t OverlayMap = 0;
int32_t RotateMap = 0;
int32_t MessageState = 1;
int32_t MessageCount = 4;
int32_t MessageTime = 5;
int32_t MessageFont = 0;

int32_t gViewMode = kViewModeNormal;
int32_t gMapZoom = 1024;
// How far the frame lies between the last tick and the next, as a 16.16 fraction from 0 to 65536.
// It keeps its value while the game is paused.
int32_t gInterpolate = 0;
int32_t gScreenTilt = 0;
int32_t gDeliriumTurn = 0;
int32_t gDeliriumPitch = 0;
int32_t gDeliriumReserved = 0;
// A 16.16 fraction of the full pull-back, not a length: 65536 puts the camera the whole 1280 units
// behind the player. First person sets it to -1, so a switch to the chase view starts at the eye.
// gCrystalDistance is the same kind of value for the crystal ball's camera.
int32_t gChaseDistance = -1;
int32_t gCrystalDistance = 1280;
int32_t gShowFrameRate = 0;
char gMessageLine[256];

ViewWindow gViewWindow;
// gViewWindow in units of a 320 by 200 screen, used to place the messages.
ViewWindow gScaledWindow;
// 16.16 factors from 320 by 200 units to screen pixels, and their inverses; 65536 means 1.
int32_t gViewXScale = 65536, gViewYScale = 65536, gViewXScaleInv = 65536, gViewYScaleInv = 65536;

namespace {

enum : int {
  kTileReticle = 2319,
  kTileMask = 2344,
  kTileMaskGlint1 = 2346,
  kTileMaskGlint2 = 2347,
  kTileAsbestos = 2358,
  kTileCrystalFrame = 1683,
  kTileSignature = 2048,
  kTileNameBox = 2229,
};

constexpr int32_t kLensCells = kLensSize * kLensSize;
constexpr int32_t kCrystalSize = 128;
constexpr int32_t kCrystalPixels = kCrystalSize * kCrystalSize;
constexpr int kCoopGame = 1, kBattleGame = 2;
// One bit for each tile, so tile 4080 is bit 0 of byte 510 and tile 4095 is bit 7 of byte 511.
constexpr int kMirrorBitsByte = 4080 >> 3;  // tiles 4080..4095: two bytes
// The upper half, 0x100, is the same bit as kHitscanFlag, which ChaseBack takes off the viewed
// sprite during its trace.
constexpr int32_t kChaseClipMask = 0x1000040;
constexpr uint16_t kHitscanFlag = 0x100;

int32_t gLens[kLensCells];
int32_t gLastFrameClock = 0;
int32_t gChaseClock = 0;
int32_t gCrystalClock = 0;
// The mirror tiles' drawn bits as the crystal ball's last render left them. They are kept apart
// from the main view's bits, since the two cameras see different mirrors.
uint16_t gCrystalMirrorBits = 0;
uint16_t gSavedMirrorBits = 0;
int32_t gLastPaletteEffect = 0;
int32_t gLensPalette = 0;
int32_t gWeatherCount = 0;
// Bytes of the saved block that viewLoadBlock stores and viewSaveBlock writes back unchanged.
uint8_t gSaved4[4];
uint8_t gSaved256[256];
bool gLensReady = false;

// A render-target tile, made blank on first use (or when its size differs).
uint8_t* RenderTarget(int nTile, int width, int height) {
  // A buffer of the right size is handed back with its old picture still in it. The callers test
  // the result for null before they draw into it.
  if (waloff[nTile] && tilewidth[nTile] == width && tileheight[nTile] == height) return waloff[nTile];
  return tileCreateBlank(nTile, width, height, 0, 0);
}

// The eye for one frame, a copy that can be moved without touching the player. Angles count 2048
// to the circle, and horizon is 0 when looking level, with 90 added just before rendering.
// weaponOffset is 0 when weaponZ is 3072 above eyeZ in value, and every 128 units shift the weapon
// by one row.
struct Camera {
  int32_t x, y, z;
  int32_t weaponOffset;
  int32_t angle, horizon, tilt;
  int32_t bobWidth, bobHeight, swayWidth, swayHeight;
  int sector;
};

// The lit sectors' shades as the world holds them; the frame's lighting is
// taken off again by putting them back.
class LightSnapshot {
 public:
  // Must run before UpdateSectorShading, or the frame's lighting would be recorded as the world's
  // own and build up from frame to frame. Clearing the vectors keeps their memory, so later frames
  // seldom allocate.
  void Take() {
    sectors_.clear();
    walls_.clear();
    for (int i = 0; i < gLitXSectorCount; i++) {
      int nXSector = gLitXSectors[i];
      // Index 0 means no extra sector record, so it is skipped along with values out of range.
      if (nXSector <= 0 || nXSector >= kMaxXSectors) continue;
      int nSector = xsector[nXSector].reference();
      if (nSector < 0 || nSector >= kMaxSectors) continue;
      const SectorRec& s = sector[nSector];
      sectors_.push_back({nSector, nXSector, s.floorshading, s.ceilshading, s.floorlookup, s.ceillookup,
                          xsector[nXSector].lightShade()});
      for (int w = s.firstwall; w >= 0 && w < s.firstwall + s.wallcount && w < kMaxWalls; w++)
        walls_.push_back({w, wall[w].shading, wall[w].lookup});
    }
  }
  // Writes back what the last Take recorded. viewDrawScreen calls the two under the same
  // condition, so each frame restores its own snapshot.
  void Restore() {
    for (const SectorShade& s : sectors_) {
      sector[s.sector].floorshading = s.floorShade;
      sector[s.sector].ceilshading = s.ceilShade;
      sector[s.sector].floorlookup = s.floorLookup;
      sector[s.sector].ceillookup = s.ceilLookup;
      xsector[s.xsector].lightShade(s.lightShade);
    }
    for (const WallShade& w : walls_) {
      wall[w.wall].shading = w.shade;
      wall[w.wall].lookup = w.lookup;
    }
  }

 private:
  struct SectorShade {
    int sector, xsector;
    int8_t floorShade, ceilShade;
    uint8_t floorLookup, ceilLookup;
    int32_t lightShade;
  };
  struct WallShade {
    int wall;
    int8_t shade;
    uint8_t lookup;
  };
  std::vector<SectorShade> sectors_;
  std::vector<WallShade> walls_;
};
LightSnapshot gLight;

// A player without an extra sprite record counts as having no health, which also keeps
// viewDrawScreen from using the predicted view for him.
int32_t Health(const PlayerRecord* p) {
  const XSprite* x = playerXSprite(p);
  return x ? x->health() : 0;
}

// Jitter of a shake: -a .. a from a fresh 15-bit number.
int32_t Jitter(int32_t a) { return int32_t((int64_t(ShiftRandom()) * a) >> 14) - a; }

// Adds random offsets to the values it is given, so two calls for two causes add up. The strength
// is 8 * value, capped at 2000, and is scaled down for each target. A value of 100 gives 800:
// horizon and angle move by up to 3, x and y by up to 50, z and the sway by up to 800. The sway
// pointers may be null, as for the crystal ball, which draws no weapon.
void Shake(int32_t value, int32_t* horizon, int32_t* angle, int32_t* x, int32_t* y, int32_t* z, int32_t* swayWidth,
           int32_t* swayHeight) {
  // Returning here also draws no random numbers when there is no shake.
  if (value == 0) return;
  int32_t s = std::min(8 * value, 2000);
  *horizon += Jitter(s >> 8);
  *angle += Jitter(s >> 8);
  *x += Jitter(s >> 4);
  *y += Jitter(s >> 4);
  *z += Jitter(s);
  if (swayWidth) *swayWidth += Jitter(s);
  if (swayHeight) *swayHeight += Jitter(s);
}

// The chase camera's pull-back along d, stopped 64 units short of what is in
// the way; fraction grows at 1024 a clock unit.
void ChaseBack(SpriteRec* viewed, int32_t dx, int32_t dy, int32_t dz, int32_t* fraction, int32_t* clock, int32_t* x,
               int32_t* y, int32_t* z, int* nSector) {
  // The trace starts at the viewed sprite itself, so its hitscan flag is taken off for the trace
  // and the saved flags are put back right after it.
  uint16_t flags = 0;
  if (viewed) {
    flags = viewed->flags;
    viewed->flags = uint16_t(flags & ~kHitscanFlag);
  }
  dassert(*nSector >= 0 && *nSector < kMaxSectors);
  LocateSectorXYZ(*x, *y, *z, nSector);
  // The trace limits are globals shared with other callers; they are opened wide for this one
  // trace and then restored.
  const int32_t savedX = tracelimitx, savedY = tracelimity;
  tracelimitx = tracelimity = 0x1FFFFFFF;
  int16_t hitSector = -1, hitWall = -1, hitSprite = -1;
  int32_t hx = *x, hy = *y, hz = *z;
  tracehit(*x, *y, *z, *nSector, dx, dy, dz, &hitSector, &hitWall, &hitSprite, &hx, &hy, &hz, kChaseClipMask);
  tracelimitx = savedX;
  tracelimity = savedY;
  if (viewed) viewed->flags = flags;
  // A hit counts when it is nearer than the full pull-back, with both distances taken as |x| +
  // |y|. The hit's sector then becomes the start for the search at the end.
  if (hitSector >= 0 && std::abs(hx - *x) + std::abs(hy - *y) < std::abs(dx) + std::abs(dy)) {
    *nSector = hitSector;
    int32_t ox = hx - *x - (dx > 0 ? 64 : dx < 0 ? -64 : 0);
    int32_t oy = hy - *y - (dy > 0 ? 64 : dy < 0 ? -64 : 0);
    // The fraction is taken along the longer axis, which keeps the division precise and away from
    // zero. With dx = 1280 and a wall 640 units off, ox is 576 and f is 576 * 65536 / 1280 =
    // 29491, which moves the camera 575 units.
    int64_t f = std::abs(dx) > std::abs(dy) ? (int64_t(ox) << 16) / dx : (dy ? (int64_t(oy) << 16) / dy : 0);
    // A wall nearer than 64 units leaves the camera at the eye, not in front.
    *fraction = int32_t(std::min<int64_t>(*fraction, std::max<int64_t>(f, 0)));
  }
  *x += int32_t((int64_t(dx) * *fraction) >> 16);
  *y += int32_t((int64_t(dy) * *fraction) >> 16);
  *z += int32_t((int64_t(dz) * *fraction) >> 16);
  // The fraction grows after it has been used, so the new value shows in the next frame. From 0 it
  // takes 64 clock units to reach 65536, and an obstacle that cuts it back makes the camera glide
  // out again.
  const int32_t now = gGameClock.load();
  *fraction = int32_t(std::min<int64_t>(int64_t(*fraction) + int64_t(now - *clock) * 1024, 65536));
  *clock = now;
  dassert(*nSector >= 0 && *nSector < kMaxSectors);
  LocateSectorXYZ(*x, *y, *z, nSector);
}

// Keeps z at least 128 units off the floor and ceiling at this point; z grows downwards. With the
// floor at 0 and a z of -50 the result is -128. The ceiling is tested last, so it decides where
// the gap is too low for both. A sector out of range leaves z alone.
void ClampToSector(int nSector, int32_t x, int32_t y, int32_t* z) {
  if (nSector < 0 || nSector >= numsectors) return;
  int32_t ceilz, floorz;
  ceilfloorzatpoint(nSector, x, y, &ceilz, &floorz);
  if (*z >= floorz - 128) *z = floorz - 128;
  if (*z <= ceilz + 128) *z = ceilz + 128;
}

// One bit for each sector: sector 13 is bit 5 of byte 1.
bool InDrawnSector(const SpriteRec& s) {
  return s.sectnum >= 0 && s.sectnum < kMaxSectors && (drawnsectors[s.sectnum >> 3] & (1 << (s.sectnum & 7)));
}

// Starts from the map's visibility and lowers it for the player's own flash, for explosions and
// for four missile types, as long as they are in drawn sectors. The main view asks before its own
// render, so the sector bits come from an earlier one. The sum is kept in 64 bits and clamped at
// 0, so many explosions cannot wrap it.
int32_t MainVisibility(const PlayerRecord* p) {
  int64_t v = int64_t(gMapVisibility) - 32 * int64_t(p->visibility);
  for (int n = statusfirstsprite[kStatExplode]; n >= 0; n = statusnextsprite[n]) {
    const SpriteRec& s = sprite[n];
    if (!InDrawnSector(s)) continue;
    int nXSprite = s.extra;
    dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
    if (nXSprite <= 0 || nXSprite >= kMaxXSprites) continue;
    // The cast reads the field as unsigned, so a large value lowers the visibility instead of
    // raising it.
    v -= int64_t(uint16_t(xsprite[nXSprite].param3())) * 32;
  }
  for (int n = statusfirstsprite[kStatMissile]; n >= 0; n = statusnextsprite[n]) {
    const SpriteRec& s = sprite[n];
    if ((s.type == 301 || s.type == 302 || s.type == 303 || s.type == 306) && InDrawnSector(s)) v -= 256;
  }
  return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX));
}

// The other player the crystal ball shows, changing every 2 seconds.
int CrystalTarget(int nViewed) {
  int players = gNetPlayers;
  if (players < 2) return -1;
  // Counts the players other than the viewed one. With three players and a clock of 500, 500 / 240
  // is 2, and 2 % 2 is 0, which picks the first other player in the chain. The test for at least
  // two players above keeps the divisor from being zero.
  int n = (gGameClock.load() / 240) % (players - 1);
  // Ends the walk after kMaxPlayers steps even if the chain runs in a circle.
  int guard = 0;
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++) {
    if (p == nViewed) continue;
    if (n-- == 0) return p;
  }
  return -1;
}

uint16_t MirrorBits() { return uint16_t(drawntiles[kMirrorBitsByte] | drawntiles[kMirrorBitsByte + 1] << 8); }
void SetMirrorBits(uint16_t bits) {
  drawntiles[kMirrorBitsByte] = uint8_t(bits);
  drawntiles[kMirrorBitsByte + 1] = uint8_t(bits >> 8);
}

// Renders the target player's chase view into kCrystalTile, which DrawLens later bends through the
// lens table. It must run before the main view's set-up, because it leaves its own mapvisibility
// and view scale behind.
void DrawCrystalBall(int nViewed) {
  int nTarget = CrystalTarget(nViewed);
  if (nTarget < 0) return;
  PlayerRecord* t = &gPlayerTable[nTarget];
  SpriteRec* s = playerSprite(t);
  if (!s || !RenderTarget(kCrystalTile, 128, 128)) return;
  int32_t x = s->x, y = s->y, z = t->eyeZ, angle = s->angle, horizonOffset = 0;
  int nSector = s->sectnum;
  Shake(t->shake, &horizonOffset, &angle, &x, &y, &z, nullptr, nullptr);
  Shake(t->quakeEffect, &horizonOffset, &angle, &x, &y, &z, nullptr, nullptr);
  // Cos and Sin are scaled by 1 << 30, so the shift leaves whole units: at angle 0, dx is -1280,
  // straight behind the player.
  int32_t dx = int32_t(-(1280 * int64_t(Cos(angle))) >> 30), dy = int32_t(-(1280 * int64_t(Sin(angle))) >> 30);
  ChaseBack(s, dx, dy, -4096, &gCrystalDistance, &gCrystalClock, &x, &y, &z, &nSector);
  warpPassView(&x, &y, &z, &nSector);
  // Taken from the sector where the camera ends up, after warpPassView, and used as the lens
  // picture's palette in DrawLens.
  gLensPalette = actSectorSubmerged(nSector) ? 10 : 0;
  rendertotile(kCrystalTile, 128, 128);
  setviewscale(65536, 0x13333);
  // The main view's mirror bits are swapped out for the crystal ball's during this render, so
  // mirRenderVisible works from the mirrors this camera saw last time. Both sets are put away
  // again after the render.
  gSavedMirrorBits = MirrorBits();
  SetMirrorBits(gCrystalMirrorBits);
  mapvisibility = int32_t(std::max<int64_t>(int64_t(gMapVisibility) - 32 * int64_t(t->visibility), 0));
  ClampToSector(nSector, x, y, &z);
  int32_t horizon = 90 + std::clamp(horizonOffset, -200, 200);
  angle &= 2047;
  mirRenderVisible(x, y, z, angle, horizon);
  gRenderPasses.renderview(x, y, z, angle, horizon, nSector);
  viewDecorate(x, y, z);
  gRenderPasses.rendermaskedlayer();
  rendertoscreen();
  gCrystalMirrorBits = MirrorBits();
  SetMirrorBits(gSavedMirrorBits);
}

// Copies the crystal picture through gLens into the lens tile and draws it with its frame on top.
// Cells of -1 are not written, so they keep the 255 that viewInit filled in. Needs a table
// accepted by LoadLens, since the indexes are used here without a check.
void DrawLens() {
  uint8_t* d = tileLock(kLensTile);
  const uint8_t* s = waloff[kCrystalTile];
  dassert(d != NULL);
  dassert(s != NULL);
  if (d && s) {
    for (int i = 0; i < kLensCells; i++)
      if (gLens[i] >= 0) d[i] = s[gLens[i]];
    // The pixels were changed in place, so Glide's copy of the tile has to be dropped or it would
    // go on showing the old picture.
    glideInvalidateTile(kLensTile);
  }
  if (d) tileUnlock(kLensTile);
  setviewscale(65536, 0xD555);
  viewDrawSprite(280 << 16, 35 << 16, 0xD000, 512, kLensTile, 0, gLensPalette, 6, 0, 0, xdim - 1, ydim - 1);
  viewDrawSprite(280 << 16, 35 << 16, 0xD000, 0, kTileCrystalFrame, 0, 0, 0x23, 0, 0, xdim - 1, ydim - 1);
  // Gives the view scale back to match the screen's shape: 640 by 400 yields 65536, and 640 by 480
  // yields 78643, which is 1.2.
  setviewscale(65536, int32_t((int64_t(320) * ydim * 65536) / (200 * int64_t(std::max(xdim, 1)))));
}

// The lens table's data, locked; null, with what went wrong in fault, when
// it cannot be read.  A damaged entry (its data past the archive's end, a
// read that fails) is fatal where the game needs the data; the lens table
// only costs the crystal ball's view, so the manager's error is caught.
const uint8_t* LockLens(DictEntry* h, char* fault, size_t size) {
  // The trap lasts until this function returns, so it covers the Lock call and nothing of the
  // caller's work. A non-null result stays locked, and LoadLens unlocks it.
  ErrorTrap trap;
  const uint8_t* lens = static_cast<const uint8_t*>(gSysRes.Lock(h));
  if (!lens) std::snprintf(fault, size, " cannot be read (%.64s)", trap.raised() ? trap.message() : "no data");
  return lens;
}

// The lens table: for each cell of the lens the crystal-ball picture's
// pixel it shows, or -1 for none.  A damaged table is named and left out
// (an index outside the picture would be read beyond it): the game goes on
// without the crystal ball's view.  True when the table is taken.
bool LoadLens() {
  // What is wrong, after the entry's name.
  char fault[96] = "";
  // An empty fault string means success all the way through: each check that fails writes the end
  // of the message, and the loop stops at the first bad cell. The table may then be partly filled,
  // but the false result keeps gLensReady off and DrawLens is not called.
  DictEntry* h = gSysRes.Lookup("LENS", "DAT");
  if (!h) {
    std::snprintf(fault, sizeof fault, " is missing");
  } else if (uint32_t size = gSysRes.Size(h); size != uint32_t(kLensCells) * 4) {
    std::snprintf(fault, sizeof fault, ": %u bytes, not %d", unsigned(size), kLensCells * 4);
  } else if (const uint8_t* lens = LockLens(h, fault, sizeof fault)) {
    for (int i = 0; i < kLensCells && !fault[0]; i++) {
      gLens[i] = int32_t(GetLE32(lens + 4 * i));
      if (gLens[i] < -1 || gLens[i] >= kCrystalPixels)
        std::snprintf(fault, sizeof fault, ": cell %d holds %ld, not -1 or a pixel of the %d x %d picture", i,
                      long(gLens[i]), kCrystalSize, kCrystalSize);
    }
    gSysRes.Unlock(h);
  }
  if (!fault[0]) return true;
  ShownPrintf(stderr, "LENS.DAT in %s%s; the crystal ball's view is not shown\n", gSysRes.archiveName.c_str(), fault);
  return false;
}

// Fades the weather in and out through gWeatherCount, which rises by 8 and falls by 64 for each
// clock unit. A count of 800 takes 100 units to build up and 13 to vanish.
void Weather(SpriteRec* s, const Camera& c, int32_t frameDelta) {
  int32_t ceilz, ceilhit, floorz, floorhit;
  SpriteFloorCeiling(s, &ceilz, &ceilhit, &floorz, &floorhit, s->clipradius * 4, 0x13001);
  // Uses the sector of the floor found under the sprite, and the camera's sector when something
  // other than a sector was hit.
  int nSector = (floorhit & kHitTypeMask) == kHitSector ? (floorhit & kHitIndexMask) : c.sector;
  int weather = 0;
  const GameSettings& g = gGameSettings;
  if (g.episode >= 0 && g.episode < kMaxEpisodes && g.level >= 0 && g.level < kMaxLevels)
    weather = gEpisodeInfo[g.episode].levels[g.level].weather;
  bool on = weather > 0 && nSector >= 0 && nSector < numsectors && (sector[nSector].ceilflags & 1);
  // Also drawn after the weather has stopped, until the count has run down to 0.
  if (gWeatherCount > 0 || on) weatherDrawView(weather, c.x, c.y, c.z, c.angle, gWeatherCount);
  gWeatherCount += on ? 8 * frameDelta : -64 * frameDelta;
  gWeatherCount = std::clamp(gWeatherCount, 0, kMaxVectors - 1);
}

// Runs while the frame's lighting is still applied, so the weapon takes the lit floor shade. The
// floor's palette is passed on when the sector's lightPalettes is set; otherwise it stays 0.
void FirstPersonOverlays(PlayerRecord* p, const Camera& c) {
  if (AimReticle)
    viewDrawSprite(160 << 16, 90 << 16, 65536, 0, kTileReticle, 0, 0, 2, gViewWindow.left, gViewWindow.top,
                   gViewWindow.right, gViewWindow.bottom);
  int32_t shade = 0, palette = 0;
  if (c.sector >= 0 && c.sector < numsectors) {
    const SectorRec& s = sector[c.sector];
    shade = s.floorshading;
    int n = s.extra;
    if (n > 0 && n < kMaxXSectors && xsector[n].lightPalettes()) palette = s.floorlookup;
  }
  weaponDrawView(p, shade, 160 + (c.swayWidth >> 8), 220 + (c.swayHeight >> 8) + (c.weaponOffset >> 7), palette);
  const XSprite* x = playerXSprite(p);
  if (x && x->burnTimer() > 60) viewDrawBurning(x->burnTimer());
}

void Overlays(PlayerRecord* p, int nPlayer) {
  // One corner picture serves all four corners. The right-hand ones are turned by 1024, half a
  // circle, and flag 4 is added for the top right and bottom left. These overlays span the whole
  // screen rather than the view window.
  if (playerPackIsOn(p, kPackDivingSuit)) {
    viewDrawSprite(0, 0, 65536, 0, kTileMask, 0, 0, 0x12, 0, 0, xdim - 1, ydim - 1);
    viewDrawSprite(320 << 16, 0, 65536, 1024, kTileMask, 0, 0, 0x16, 0, 0, xdim - 1, ydim - 1);
    viewDrawSprite(0, 200 << 16, 65536, 0, kTileMask, 0, 0, 0x16, 0, 0, xdim - 1, ydim - 1);
    viewDrawSprite(320 << 16, 200 << 16, 65536, 1024, kTileMask, 0, 0, 0x12, 0, 0, xdim - 1, ydim - 1);
    if (Detail >= 4) {
      viewDrawSprite(15 << 16, 3 << 16, 65536, 0, kTileMaskGlint1, 32, 0, 0x13, 0, 0, xdim - 1, ydim - 1);
      viewDrawSprite(212 << 16, 77 << 16, 65536, 0, kTileMaskGlint2, 32, 0, 0x13, 0, 0, xdim - 1, ydim - 1);
    }
  }
  if (playerPowerupTime(nPlayer, kPowerUpAsbestosArmour) > 0) {
    viewDrawSprite(0, 200 << 16, 65536, 0, kTileAsbestos, 0, 0, 0x16, 0, 0, xdim - 1, ydim - 1);
    viewDrawSprite(320 << 16, 200 << 16, 65536, 1024, kTileAsbestos, 0, 0, 0x12, 0, 0, xdim - 1, ydim - 1);
  }
  if (playerPowerupTime(nPlayer, kPowerUpCrystalBall) > 0 && gNetPlayers > 1 && gLensReady) DrawLens();
}

// Right-aligned by hand at 4 pixels a character: the three digits start 12 pixels from the edge,
// and a position text of 20 characters starts 80 pixels from it. Without a sprite the position is
// left out.
void FrameRateText(const SpriteRec* s) {
  const bool map = gViewMode == kViewModeMap;
  int32_t x = map ? xdim : gViewWindow.right;
  int32_t y = map ? (20 * viewyscale) >> 16 : gViewWindow.top;
  char text[64];
  std::snprintf(text, sizeof text, "%3i", int(gFrameRate));
  drawtext2d(x - 12, y, 0, 0, text, 31);
  if (!s) return;
  std::snprintf(text, sizeof text, "pos=%d,%d,%d", int(s->x), int(s->y), int(s->z));
  drawtext2d(x - 4 * int32_t(std::strlen(text)), y + 8, 0, 0, text, 31);
}

// Changes the base palette when the effect differs from the last frame's, then adds the player's
// tint to each colour and clamps it to 0..255. The base palette must be set first, because the
// tint is laid over the current one. Glide receives the untinted colours.
void Palette(int nPlayer) {
  int32_t effect = viewPaletteEffect(nPlayer);
  if (effect != gLastPaletteEffect) {
    scrSetPalette(effect);
    gLastPaletteEffect = effect;
  }
  int32_t offset[3];
  viewTintOffsets(nPlayer, offset);
  const uint8_t* current = scrCurrentPalette();
  uint8_t tinted[kPaletteBytes];
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) tinted[3 * i + c] = uint8_t(std::clamp(current[3 * i + c] + offset[c], 0, 255));
  // Loads the colours when they differ from those already set, which spares the work in frames
  // without a change.
  if (std::memcmp(tinted, scrDacPalette(), kPaletteBytes) != 0) scrLoadDac(tinted);
  // The picture shows the tint where it is presented.
  scrSetFrameTint(offset[0], offset[1], offset[2]);
  glideLoadPalette(current);
}

}  // namespace

void viewInit() {
  conPrintf("Initializing status bar");
  tileFetch(kStatusBar);
  viewSetFont(0, 4096, 0);
  viewSetFont(1, 4192, 1);
  viewSetFont(2, 4288, 1);
  viewSetFont(3, 4384, 1);
  viewSetFont(4, 4480, 0);
  // Settles once whether the crystal ball's view can be shown; the lens tile is then filled with
  // 255, the value its uncovered cells keep.
  gLensReady = LoadLens();
  if (uint8_t* p = tileCreateBlank(kLensTile, kLensSize, kLensSize, 0, 0)) std::memset(p, 255, kLensCells);
  gMessageList.Enable(MessageState != 0);
  gMessageList.SetPosition(1, 1);
  gMessageList.SetFont(MessageFont == 0 ? 3 : 0);
  gMessageList.SetMaxLines(MessageCount);
  gMessageList.SetTime(MessageTime);
  viewMakeOrbits();
  automapInit(0, 0, gMapZoom, 0, FollowMap);
}

void viewSetWindow(int32_t size) {
  // The size is kept even when there is no screen mode yet and the rest is skipped. viewToggleMap
  // can pass it in again later.
  gViewSize = std::clamp(size, 0, 6);
  if (xdim <= 0 || ydim <= 0) return;
  gViewXScale = int32_t((int64_t(xdim) << 16) / 320);
  gViewYScale = int32_t((int64_t(ydim) << 16) / 200);
  gViewXScaleInv = int32_t((int64_t(320) << 16) / xdim);
  gViewYScaleInv = int32_t((int64_t(200) << 16) / ydim);
  gViewWindow = {0, 0, xdim - 1, ydim - 1};
  int type = gGameSettings.gameType;
  if (type == kCoopGame || type == kBattleGame) {
    // One row of name boxes for every four players, rounded up: 4 players need one row and 5 need
    // two. The window's top moves down by the rows' height, scaled from 200 lines to the screen.
    int rows = (gNetPlayers + 3) / 4;
    gViewWindow.top = int32_t(int64_t(ydim) * tileheight[kTileNameBox] * rows / 200);
  }
  // Turns a pixel edge into 320 by 200 units: at a width of 640 the scale is 131072, and the right
  // edge 639 becomes 319.
  auto scaled = [](int32_t edge, int32_t scale) { return int32_t((int64_t(edge) << 16) / scale); };
  gScaledWindow = {scaled(gViewWindow.left, gViewXScale), scaled(gViewWindow.top, gViewYScale),
                   scaled(gViewWindow.right, gViewXScale), scaled(gViewWindow.bottom, gViewYScale)};
  setviewwindow(gViewWindow.left, gViewWindow.top, gViewWindow.right, gViewWindow.bottom);
  gMessageList.SetPosition(gScaledWindow.left + 1, gScaledWindow.top + 1);
}

// Decides by the mode passed in, not by gViewMode. Leaving the map sets the window up again.
void viewToggleMap(int32_t mode) {
  if (mode == kViewModeNormal) {
    gViewMode = kViewModeMap;
  } else {
    gViewMode = kViewModeNormal;
    viewSetWindow(gViewSize);
  }
}

void viewSetMessageLine(const char* text) {
  // Longer text is cut to 255 characters, and null clears the line just as an empty text does.
  std::snprintf(gMessageLine, sizeof gMessageLine, "%s", text ? text : "");
  // Also in the log of headless runs (sync warnings).
  if (gMessageLine[0]) std::printf("%s\n", ShownName(gMessageLine).c_str());
}

// The order of the tests is the order of precedence. With the head under water the medium alone
// decides, so the beast palette does not show there even when the medium is 0.
int32_t viewPaletteEffect(int32_t nPlayer) {
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return 0;
  const PlayerRecord& p = gPlayerTable[nPlayer];
  if (playerPowerupTime(nPlayer, kPowerUpInvulnerability) > 0) return kPalInvuln;
  if (playerPowerupTime(nPlayer, kPowerUpReflectShots) > 0) return kPalWater;
  if (p.headUnderwater) {
    const XSprite* x = playerXSprite(&p);
    int medium = x ? x->immersion() : 0;
    return medium == 1 ? kPalWater : medium == 2 ? kPalSewer : kPalNormal;
  }
  if (p.lifeMode == kModeBeast) return kPalBeast;
  return kPalNormal;
}

// Pickup tints towards yellow, pain towards red, and blindness darkens all three colours alike.
// Pain is capped at 85, because 3 * 85 = 255 already removes a whole colour: with pain at 100 and
// nothing else, the result is 170, -255, -255. An invalid player gets zeros.
void viewTintOffsets(int32_t nPlayer, int32_t rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (nPlayer < 0 || nPlayer >= kMaxPlayers) return;
  const PlayerRecord& p = gPlayerTable[nPlayer];
  int32_t q = std::min(p.painEffect, 85);
  rgb[0] = p.pickupEffect + 2 * q - p.blindEffect - (p.drownEffect >> 6);
  rgb[1] = p.pickupEffect - 3 * q - p.blindEffect - (p.drownEffect >> 5);
  rgb[2] = -p.pickupEffect - 3 * q - p.blindEffect - (p.drownEffect >> 6);
}

void viewDrawScreen() {
  const int32_t clock = gGameClock.load();
  // The lower bound of 0 covers a clock that has been set back since the last frame.
  const int32_t frameDelta = std::max(0, clock - gLastFrameClock);
  gLastFrameClock = clock;
  const bool menuStops = menuIsOpen() && gGameSettings.gameType == 0;
  // A tick lasts 4 clock units. With the next one due at 100 and the clock at 98, the result is
  // (98 - 100 + 4) * 65536 / 4 = 32768, half way. The value stands still while paused and while a
  // menu is open in a game of type 0, so the picture does not slide on.
  if (!gPaused && !menuStops)
    gInterpolate = int32_t(std::clamp<int64_t>(((int64_t(clock) - gNextInputTime + 4) * 65536) / 4, 0, 65536));
  if (Interpolation) viewApplyInterpolations();

  const int nPlayer = std::clamp(gViewedPlayer, 0, kMaxPlayers - 1);
  PlayerRecord* p = &gPlayerTable[nPlayer];
  SpriteRec* ps = playerSprite(p);
  // With OverlayMap set, the 3D view is drawn in map mode as well, under the map.
  const bool draw3d = gViewMode == kViewModeNormal || OverlayMap;
  const bool shading = gViewMode == kViewModeNormal || gViewMode == kViewModeMap || OverlayMap;
  if (shading) {
    gLight.Take();
    UpdateSectorShading();
  }

  if (draw3d && ps) {
    // The camera from the player's eye.
    Camera c{ps->x, ps->y, p->eyeZ, p->weaponZ - p->eyeZ - 3072, ps->angle, p->horizon, p->tilt,
             p->bobWidth, p->bobHeight, p->swayWidth, p->swayHeight, ps->sectnum};
    if (Interpolation) {
      // In a network game the living local player is drawn from the predicted state. Other views
      // run from the previous tick's saved state to the player's current one.
      const bool predicted = gNetPlayers > 1 && nPlayer == gLocalPlayer && Health(p) > 0;
      const ViewState& from = predicted ? gPredictPrev : gPrevViewState[nPlayer];
      Camera to = c;
      if (predicted) {
        to = {gPredict.x,         gPredict.y,        gPredict.eyeZ,     gPredict.weaponOffset,
              gPredict.angle,     gPredict.horizon,  gPredict.tilt,     gPredict.bobWidth,
              gPredict.bobHeight, gPredict.swayWidth, gPredict.swayHeight, gPredict.sector};
      }
      const int32_t f = gInterpolate;
      c.x = interpValue(from.x, to.x, f);
      c.y = interpValue(from.y, to.y, f);
      c.z = interpValue(from.eyeZ, to.z, f);
      c.weaponOffset = interpValue(from.weaponOffset, to.weaponOffset, f);
      c.angle = interpAngle(from.angle, to.angle, f);
      c.horizon = interpValue(from.horizon, to.horizon, f);
      c.tilt = interpValue(from.tilt, to.tilt, f);
      c.bobWidth = interpValue(from.bobWidth, to.bobWidth, f);
      c.bobHeight = interpValue(from.bobHeight, to.bobHeight, f);
      c.swayWidth = interpValue(from.swayWidth, to.swayWidth, f);
      c.swayHeight = interpValue(from.swayHeight, to.swayHeight, f);
      // A sector number cannot be blended, so the newer state's sector is used.
      c.sector = to.sector;
    }
    Shake(p->shake, &c.horizon, &c.angle, &c.x, &c.y, &c.z, &c.swayWidth, &c.swayHeight);
    Shake(p->quakeEffect, &c.horizon, &c.angle, &c.x, &c.y, &c.z, &c.swayWidth, &c.swayHeight);
    // A smooth swing of the horizon: tiltEffect 0 adds nothing, 128 is a quarter circle and adds
    // 30, and 256 is half a circle and adds the full 60.
    c.horizon += int32_t((((int64_t(1) << 30) - Cos((4 * p->tiltEffect) & 2047)) * 30) >> 30);
    if (!gChaseView) {
      if (ViewHBobbing) {
        // Moves the eye sideways, at right angles to the look direction. The shift of 34 takes off
        // the 30 bits of the sine and divides the bob by 16.
        c.x -= int32_t((int64_t(c.bobWidth) * Sin(c.angle)) >> 34);
        c.y += int32_t((int64_t(c.bobWidth) * Cos(c.angle)) >> 34);
      }
      if (ViewVBobbing) c.z += c.bobHeight;
      if (SlopeTilting) c.horizon += c.tilt;
      c.z += 10 * c.horizon;
      // Holds the chase camera at its start and its clock at the present, so that the chase view,
      // once switched on, pulls back from the eye without counting the time spent in first person.
      gChaseDistance = -1;
      gChaseClock = clock;
    } else {
      int32_t dx = int32_t(-(1280 * int64_t(Cos(c.angle))) >> 30);
      int32_t dy = int32_t(-(1280 * int64_t(Sin(c.angle))) >> 30);
      ChaseBack(ps, dx, dy, c.horizon * 160 - 4096, &gChaseDistance, &gChaseClock, &c.x, &c.y, &c.z, &c.sector);
    }
    // Comes after the moves of the eye and before the clamp to floor and ceiling, which needs the
    // sector this may change.
    warpPassView(&c.x, &c.y, &c.z, &c.sector);
    const bool delirium = playerPowerupTime(nPlayer, kPowerUpDelirium) > 0;
    const bool crystal = playerPowerupTime(nPlayer, kPowerUpCrystalBall) > 0;
    const bool rolled = gScreenTilt != 0 || delirium;
    int32_t roll = 0;
    if (rolled) {
      // Folds the tilt into 0..256, so that 300 becomes 212. The weights are 320 and 200 times
      // 800, so roll follows the extent of a 320 by 200 picture turned by that angle; with no tilt
      // it is 64000. If the buffer cannot be made, roll is 0 and the view is drawn straight to the
      // screen.
      int32_t i = gScreenTilt & 511;
      if (i > 256) i = 512 - i;
      roll = int32_t((int64_t(Cos(i)) * 256000 + int64_t(Sin(i)) * 160000) >> 32);
      if (!RenderTarget(kTiltBuffer, 320, 320)) roll = 0;
    }
    if (!rolled && crystal && gNetPlayers > 1) {
      DrawCrystalBall(nPlayer);
    } else if (!rolled) {
      // Kept current while no crystal view is wanted, so that the first one does not count the
      // idle time as growth of its camera distance.
      gCrystalClock = clock;
    }
    if (!delirium) gDeliriumReserved = gDeliriumTurn = gDeliriumPitch = 0;
    if (rolled && roll) {
      rendertotile(kTiltBuffer, 320, 320);
      setviewscale(roll, viewyscale);
    }
    // Replaces the visibility that DrawCrystalBall may have set for the other player.
    mapvisibility = MainVisibility(p);
    c.angle = (c.angle + gDeliriumTurn) & 2047;
    ClampToSector(c.sector, c.x, c.y, &c.z);
    // The limit applies to the player's own look and the shakes; the delirium pitch is added
    // afterwards, outside it.
    c.horizon = std::clamp(c.horizon, -200, 200);
    const int32_t horizon = c.horizon + 90 + gDeliriumPitch;

    mirRenderVisible(c.x, c.y, c.z, c.angle, horizon);
    // The viewed player's sprite carries special flags for this render alone, chosen by first
    // person or chase view. They are restored after the second masked pass, so that the game does
    // not see them.
    const uint16_t flags = ps->flags;
    ps->flags = gChaseView ? uint16_t(flags | 0x202) : uint16_t(flags | 0x8000);
    gRenderPasses.renderview(c.x, c.y, c.z, c.angle, horizon, c.sector);
    viewDecorate(c.x, c.y, c.z);
    mirMaskLinkSurfaces(1);
    gRenderPasses.rendermaskedlayer();
    mirMaskLinkSurfaces(0);
    // Must stand between the two masked passes, so that the second one can draw the sprites added
    // here.
    mirAddLinkedSprites(c.x, c.y, gInterpolate);
    gRenderPasses.rendermaskedlayer();
    ps->flags = flags;

    if (rolled && roll) {
      dassert(waloff[kTiltBuffer] != NULL);
      rendertoscreen();
      // Draws the buffer turned by the tilt plus 512, a quarter circle, and enlarged by the same
      // roll that scaled the render.
      viewDrawSprite(160 << 16, 100 << 16, roll, gScreenTilt + 512, kTiltBuffer, 0, 0, delirium ? 0x67 : 0x46,
                     gViewWindow.left, gViewWindow.top, gViewWindow.right, gViewWindow.bottom);
    }
    Weather(ps, c, frameDelta);
    if (!gChaseView) FirstPersonOverlays(p, c);
    Overlays(p, nPlayer);
  }

  // Before the first spawn there is no eye to look from.
  if (draw3d && !ps) fillview(0);
  if (gViewMode == kViewModeMap) automapProcess(ps);
  viewDrawStatus(frameDelta);

  // The grip itself runs in the tick; the view only draws the hand.
  if (p->chokeHand == 1) chokeDraw(&gChoke, 160, 220 + ((p->weaponZ - p->eyeZ - 3072) >> 7));
  if (gMapSigned) viewDrawStatusMasked(kTileSignature, 320 - 15, 20, 0, 0, 0);
  gMessageList.Draw();
  MeasureFrameRate();
  if (gShowFrameRate) FrameRateText(ps);
  if (gPaused) {
    // The pause text takes the place of the viewed player's name, as both use the same row.
    viewDrawText(1, "PAUSED", 160, 10, 0, 0, kAlignCentre, true);
  } else if (nPlayer != gLocalPlayer) {
    char text[64];
    std::snprintf(text, sizeof text, "] %s [", gPlayerProfile[nPlayer].name);
    viewDrawText(0, text, 160, 10, 0, 0, kAlignCentre, false);
  }
  if (gMessageLine[0]) {
    // Centred, and on further rows where the screen is too narrow for it.
    int32_t height = 0, y = 20;
    viewMeasureText(0, nullptr, nullptr, &height);
    for (const std::string& row : viewWrapText(0, gMessageLine, 318)) {
      viewDrawText(0, row.c_str(), 160, y, 0, 0, kAlignCentre, false);
      y += height;
    }
  }
  // Puts the real positions back before the game moves anything again; leaving them interpolated
  // would feed drawing values into the next tick.
  if (Interpolation) viewRestoreInterpolations();
  if (shading) gLight.Restore();
  Palette(nPlayer);
}

// Writes a fixed layout of 280 bytes: 4 and 256 raw bytes, two 16-bit values and four 32-bit ones,
// in little-endian order. viewLoadBlock reads the same order, so a change here must be made there
// too, and it breaks older saved games.
void viewSaveBlock(uint8_t out[kViewBlockSize]) {
  uint8_t* p = out;
  std::memcpy(p, gSaved4, 4);
  p += 4;
  std::memcpy(p, gSaved256, 256);
  p += 256;
  PutLE16(p, gCrystalMirrorBits);
  PutLE16(p + 2, gSavedMirrorBits);
  PutLE32(p + 4, uint32_t(gScreenTilt));
  PutLE32(p + 8, uint32_t(gDeliriumReserved));
  PutLE32(p + 12, uint32_t(gDeliriumTurn));
  PutLE32(p + 16, uint32_t(gDeliriumPitch));
}

void viewLoadBlock(const uint8_t in[kViewBlockSize]) {
  const uint8_t* p = in;
  std::memcpy(gSaved4, p, 4);
  p += 4;
  std::memcpy(gSaved256, p, 256);
  p += 256;
  gCrystalMirrorBits = GetLE16(p);
  gSavedMirrorBits = GetLE16(p + 2);
  gScreenTilt = int32_t(GetLE32(p + 4));
  gDeliriumReserved = int32_t(GetLE32(p + 8));
  gDeliriumTurn = int32_t(GetLE32(p + 12));
  gDeliriumPitch = int32_t(GetLE32(p + 16));
}

// Returns the state between frames to its starting values. The window, the options and the loaded
// lens table are left as they are.
void viewResetState() {
  gViewMode = kViewModeNormal;
  gMapZoom = 1024;
  gInterpolate = 0;
  gScreenTilt = gDeliriumTurn = gDeliriumPitch = gDeliriumReserved = 0;
  gChaseDistance = -1;
  gCrystalDistance = 1280;
  gShowFrameRate = 0;
  ResetFrameRate();
  gMessageLine[0] = '\0';
  gLastFrameClock = gChaseClock = gCrystalClock = 0;
  gCrystalMirrorBits = gSavedMirrorBits = 0;
  gLastPaletteEffect = 0;
  gLensPalette = 0;
  gWeatherCount = 0;
  std::memset(gSaved4, 0, sizeof gSaved4);
  std::memset(gSaved256, 0, sizeof gSaved256);
  gMessageList = MessageList();
  gAutomap = Automap();
  statusResetState();
}

namespace {

// The view's block in saved games.
class ViewSave : public SaveHandler {
 public:
  ViewSave() : SaveHandler(SaveBlock::View) {}
  // The block is read whole into a local buffer before viewLoadBlock spreads it over the globals.
  void Load() override {
    uint8_t block[kViewBlockSize];
    ReadBytes(block, sizeof block);
    viewLoadBlock(block);
    // The players and the map are loaded before this block: the next frame
    // starts from them, not from the world before the load.
    viewClearInterpolations();
    int guard = 0;
    for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++)
      viewSavePrevious(p);
  }
  void Save() override {
    uint8_t block[kViewBlockSize];
    viewSaveBlock(block);
    WriteBytes(block, sizeof block);
  }
};
ViewSave gViewSave;

}  // namespace
