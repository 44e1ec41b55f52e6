/*
 * Draws the viewed player's status over the finished view, in a layout laid out on a 320 by 200
 * screen. viewDrawStatus is the frame's entry point: it repaints the border while redraws are
 * owed, picks the bar by gViewSize and ends with the scores or names of a multiplayer game. The
 * helpers fetch values from the player record and hand them to viewDrawNumber and viewDrawMeter.
 * viewRedrawStatus sets gStatusRedraw to the page count, and each border pass uses up one. The
 * pack list asks for redraws after the border step, so its request takes effect on a later call.
 */
#include "src/status.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/engine/game_interface.h"
#include "src/engine/render.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewfont.h"

// Indexed by pack item number, for the widths as well as the pictures, so it needs an entry for
// each of the kMaxPackItems items.
const int32_t gPackItemTile[5] = {2569, 2564, 2566, 2568, 2560};
int32_t gStatusRedraw = 0;

namespace {

constexpr int32_t kMeterFlags = 0x5A;
// Armour is stored in sixteenths of a point, so a full meter stands for 200 on the number beside
// it.
constexpr int32_t kArmourMax = 3200;
constexpr int32_t kThrowMax = 65536;
constexpr int32_t kTenthsAmmo = 6;  // shown as a tenth of its count
constexpr int kTeamGame = 3;

// The packDisplayTime that viewDrawPackList last saw; a different value makes it ask for a border
// redraw.
int32_t gPackTimeSeen = 0;

// Ties a screen row to its armour[] entry and meter tile, because the rows are not in entry order.
struct ArmourRow {
  int32_t entry;  // armour[] index
  int32_t meter;
};
// Top to bottom: record offsets 834, 830 and 838.
constexpr ArmourRow kArmourRows[3] = {{1, kStatusMeter0}, {0, kStatusMeter1}, {2, kStatusMeter2}};

// A player without an extra sprite record counts as having no health.
int32_t Health(const PlayerRecord* p) {
  const XSprite* x = playerXSprite(p);
  return x ? x->health() : 0;
}

// For the type counted in tenths the division rounds down, so 57 shows as 5.
int32_t AmmoShown(const PlayerRecord* p, int32_t type) {
  int32_t n = p->ammo[type];
  return type == kTenthsAmmo ? n / 10 : n;
}

// Health is in sixteenths: 1600 shows as 100.
void DrawHealth(const PlayerRecord* p, int32_t x, int32_t y, int32_t palette) {
  int32_t h = Health(p);
  // Under one point it blinks.
  if (h > 0 && h < 16 && (gGameClock.load() & 16)) return;
  viewDrawNumber(kStatusHealthDigits, h >> 4, x, y, 0, palette, kNumber3);
}

void DrawAmmo(const PlayerRecord* p, int32_t x, int32_t y, int32_t palette) {
  int32_t t = p->weaponAmmoType;
  // An ammo type of -1 means the weapon uses none. The range test also keeps ammo[] from being
  // read outside its bounds.
  if (p->weapon == 0 || t < 0 || t >= kMaxAmmoTypes) return;
  viewDrawNumber(kStatusAmmoDigits, AmmoShown(p, t), x, y, 0, palette, kNumber3);
}

void DrawArmour(const PlayerRecord* p, int32_t meterX, int32_t meterY, int32_t numberX, int32_t numberY) {
  for (int i = 0; i < 3; i++) {
    int32_t v = p->armour[kArmourRows[i].entry];
    // An empty row is left blank and the others keep their places, 8 units apart.
    if (v == 0) continue;
    viewDrawMeter(kArmourRows[i].meter, v, kArmourMax, meterX, meterY + 8 * i, 0, 0);
    viewDrawNumber(kStatusSmallDigits, v >> 4, numberX, numberY + 8 * i, 0, 0, kNumber3);
  }
}

// A score with flash time left is drawn only while bit 8 of the clock is set. The time falls only
// on frames that draw it, and at 0 the score is steady.
void DrawTeamScores(int32_t frameDelta) {
  const bool blink = (gGameClock.load() & 8) != 0;
  if (gTeamScoreFlash[0] == 0 || blink) {
    viewDrawText(0, "BLUE", 1, 1, -128, 10, kAlignLeft, false);
    gTeamScoreFlash[0] = std::max(gTeamScoreFlash[0] - frameDelta, 0);
    viewDrawNumber(kStatusSmallDigits, gTeamScore[0], 1, 11, -128, 10, kNumberLeft3);
  }
  if (gTeamScoreFlash[1] == 0 || blink) {
    viewDrawText(0, "RED", 319, 1, -128, 7, kAlignRight, false);
    gTeamScoreFlash[1] = std::max(gTeamScoreFlash[1] - frameDelta, 0);
    // Leaves room for three digits and their gaps before the right edge: with tiles 4 wide it
    // starts at 319 - 15 = 304.
    viewDrawNumber(kStatusSmallDigits, gTeamScore[1], 319 - 3 * (tilewidth[kStatusSmallDigits] + 1), 11, -128, 7,
                   kNumber3);
  }
}

void DrawPlayerNames() {
  // Four names fit in a row, so 4 players give 0 here and 5 give 1, the index of the last row.
  const int32_t rows = (gNetPlayers - 1) / 4;
  // The bottom row goes first, so where boxes overlap the upper row lies on top.
  for (int32_t r = rows; r >= 0; r--)
    for (int32_t k = 0; k < 4; k++) viewDrawStatusTile(kStatusNameBox, k * 80 + 40, r * 9 + 4, 16, 0, 0);
  int32_t n = 0;
  // The chain ends at a negative index. The limit on n also ends the walk if the links should form
  // a loop.
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && n < kMaxPlayers; p = gConnectNext[p], n++) {
    // The sixth player, n = 5, lands at x 80, y 10.
    const int32_t x = (n % 4) * 80, y = (n / 4) * 9 + 1;
    const PlayerRecord& player = gPlayerTable[p];
    const int32_t palette = (player.team & 3) + 11;
    const PlayerProfile& profile = gPlayerProfile[p];
    char text[32];
    if (profile.skill == 2)
      std::snprintf(text, sizeof text, "%s", profile.name);
    else
      std::snprintf(text, sizeof text, "%s [%d]", profile.name, int(profile.skill));
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char* c = text; *c; c++) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    viewDrawText(4, text, x + 4, y, -128, palette, kAlignLeft, false);
    std::snprintf(text, sizeof text, "%2d", int(player.fragCount));
    viewDrawText(4, text, x + 76, y, -128, palette, kAlignRight, false);
  }
}

}  // namespace

void viewRedrawStatus() { gStatusRedraw = pagecount; }

void viewDrawNumber(int32_t base, int32_t value, int32_t x, int32_t y, int32_t shade, int32_t palette,
                    NumberFormat format) {
  // The digits are ten tiles in a row, so the last one must exist as well.
  if (base < 0 || base + 9 >= kMaxTiles) return;
  // A minus sign would select the tile three below base.
  value = std::max(value, 0);
  char text[16];
  switch (format) {
    case kNumber2: std::snprintf(text, sizeof text, "%2d", int(value)); break;
    case kNumberLeft3: std::snprintf(text, sizeof text, "%-3d", int(value)); break;
    default: std::snprintf(text, sizeof text, "%3d", int(value)); break;
  }
  const int32_t step = tilewidth[base] + 1;
  for (const char* c = text; *c; c++, x += step)
    if (*c != ' ') viewDrawStatusMasked(base + (*c - '0'), x, y, shade, palette, 0);
}

void viewDrawMeter(int32_t tile, int32_t value, int32_t maximum, int32_t x, int32_t y, int32_t shade,
                   int32_t palette) {
  if (tile < 0 || tile >= kMaxTiles || maximum <= 0) return;
  // The right edge in layout units: a tile 40 wide at x 100 with 800 of 3200 ends at 110. 64 bits
  // keep the product from overflowing.
  int64_t right = x + int64_t(value) * tilewidth[tile] / maximum;
  // gViewXScale is 16.16 and the clip edge is inclusive: at a scale of 131072 an edge of 110
  // becomes pixel 219.
  int32_t clip = int32_t(((right * gViewXScale) >> 16) - 1);
  viewDrawSprite(x << 16, y << 16, 65536, 0, tile, shade, palette, kMeterFlags, 0, 0, std::min(clip, xdim - 1),
                 ydim - 1);
}

// The window's right and bottom are its last pixels, while viewTileFill stops before its end
// coordinates, hence the added ones. The side strips run only between the top and bottom strips.
void viewDrawBorder() {
  const ViewWindow& w = gViewWindow;
  if (w.top > 0) viewTileFill(kStatusBorder, 0, 0, 0, 0, xdim, w.top);
  if (w.bottom < ydim - 1) viewTileFill(kStatusBorder, 0, 0, 0, w.bottom + 1, xdim, ydim);
  if (w.left > 0) viewTileFill(kStatusBorder, 0, 0, 0, w.top, w.left, w.bottom + 1);
  if (w.right < xdim - 1) viewTileFill(kStatusBorder, 0, 0, w.right + 1, w.top, xdim, w.bottom + 1);
  // The bevel: darker above and left of the window, lighter below and right.
  if (w.top > 0) viewTileFill(kStatusBorder, 20, 0, w.left, w.top - 1, w.right + 1, w.top);
  if (w.left > 0) viewTileFill(kStatusBorder, 20, 0, w.left - 1, w.top, w.left, w.bottom + 1);
  if (w.bottom < ydim - 1) viewTileFill(kStatusBorder, 10, 0, w.left, w.bottom + 1, w.right + 1, w.bottom + 2);
  if (w.right < xdim - 1) viewTileFill(kStatusBorder, 10, 0, w.right + 1, w.top, w.right + 2, w.bottom + 1);
}

void viewDrawPackItem(PlayerRecord* p, int32_t x, int32_t y, int32_t numberX, int32_t numberY) {
  // packCurrent indexes both the tile table and the pack, so a value outside the range draws
  // nothing.
  if (p->packCurrent < 0 || p->packCurrent >= kMaxPackItems) return;
  viewDrawStatusTile(gPackItemTile[p->packCurrent], x, y, 0, 0, 0);
  viewDrawNumber(kStatusPackDigits, p->pack[p->packCurrent].percent, numberX, numberY, 4, 0, kNumber3);
}

void viewDrawPackList(PlayerRecord* p, int32_t x, int32_t y) {
  // Each change of the time, including the change to 0, repaints the border, which clears what the
  // list left there.
  if (p->packDisplayTime != gPackTimeSeen) viewRedrawStatus();
  gPackTimeSeen = p->packDisplayTime;
  if (p->packDisplayTime == 0) return;
  int32_t total = 0;
  for (int k = 0; k < kMaxPackItems; k++)
    if (p->pack[k].percent) total += tilewidth[gPackItemTile[k]] + 1;
  // Centres the row on x: items 30 and 34 wide total 66, so a row around 160 starts at 127.
  x -= total / 2;
  for (int k = 0; k < kMaxPackItems; k++) {
    if (!p->pack[k].percent) continue;
    const int32_t tile = gPackItemTile[k];
    viewDrawStatusTile(kStatusPackBacking, x + 1, y - 8, 0, 0, 0);
    viewDrawStatusTile(kStatusPackBacking, x + 1, y - 6, 0, 0, 0);
    viewDrawStatusTile(tile, x + 1, y + 1, 0, 0, 0);
    if (k == p->packCurrent) viewDrawStatusMasked(kStatusPackFrame, x + 1, y + 1, 0, 0, 0);
    // An item in use has its number bright at shade 4; one that is off is darkened to 24.
    viewDrawNumber(kStatusPackDigits, p->pack[k].percent, x - 4, y - 13, p->pack[k].on ? 4 : 24, 0, kNumber3);
    x += tilewidth[tile] + 1;
  }
}

void viewDrawStatus(int32_t frameDelta) {
  if (gViewedPlayer < 0 || gViewedPlayer >= kMaxPlayers) return;
  PlayerRecord* p = &gPlayerTable[gViewedPlayer];
  // Comes before the bars, which are drawn over the border. The count is kept while the map or a
  // larger window is showing.
  if (gViewMode == kViewModeNormal && gViewSize > 2 && gStatusRedraw > 0) {
    viewDrawBorder();
    gStatusRedraw--;
  }
  int32_t palette = 0;
  // The same palettes as the team scores: 10 for blue, 7 for red.
  if (gGameSettings.gameType == kTeamGame) palette = (p->team & 1) ? 7 : 10;

  if (gViewSize < 0) return;
  // At these sizes the throw meter takes the place of the pack list; from 2 up both can appear.
  if (gViewSize <= 1) {
    if (p->throwPower)
      viewDrawMeter(kStatusThrowMeter, p->throwPower, kThrowMax, 124, 175, 0, 0);
    else
      viewDrawPackList(p, 166, 200 - tileheight[kStatusBar] / 2);
  }
  if (gViewSize == 1) {
    viewDrawStatusTile(kStatusSmallLeft, 34, 187, 16, palette, 0);
    DrawHealth(p, 8, 183, 0);
    DrawAmmo(p, 42, 183, 0);
    viewDrawStatusTile(kStatusSmallRight, 284, 187, 16, palette, 0);
    DrawArmour(p, 250, 175, 255, 178);
    viewDrawPackItem(p, 286, 186, 302, 183);
  } else if (gViewSize >= 2) {
    viewDrawPackList(p, 160, 200 - tileheight[kStatusBar]);
    viewDrawStatusMasked(kStatusBar, 160, 172, 16, palette, 0);
    viewDrawPackItem(p, 265, 186, 260, 172);
    DrawHealth(p, 86, 183, 0);
    DrawAmmo(p, 216, 183, 0);
    for (int32_t e = 9; e >= 1; e--) {
      int32_t shade = e == p->weaponAmmoType ? -128 : 32;
      // Types 1 to 9 fill three columns of three, downwards: type 5 goes to x 158, y 188. The
      // current weapon's type is drawn at full brightness.
      viewDrawNumber(kStatusSmallDigits, AmmoShown(p, e), ((e - 1) / 3) * 23 + 135, ((e - 1) % 3) * 6 + 182, shade,
                     10, kNumber3);
    }
    viewDrawNumber(kStatusSmallDigits, p->ammo[10], 291, 194, p->weaponAmmoType == 10 ? -128 : 32, 10, kNumber2);
    viewDrawNumber(kStatusSmallDigits, p->ammo[11], 309, 194, p->weaponAmmoType == 11 ? -128 : 32, 10, kNumber2);
    DrawArmour(p, 44, 174, 50, 177);
    char version[16];
    std::snprintf(version, sizeof version, "v%s", VersionText());
    viewDrawText(3, version, 20, 191, 32, 0, kAlignCentre, false);
    for (int i = 0; i < 6; i++) {
      bool held = p->keys[i + 1] != 0;
      // Odd indices go to the right of the bar and each pair one step lower: i = 3 is key 4, at x
      // 246, y 182. A missing key is dark.
      viewDrawStatusTile(kStatusKeys + i, (i & 1) * 173 + 73, (i >> 1) * 11 + 171, held ? 0 : 40, held ? 0 : 5, 0);
    }
    int32_t lamp = p->running ? 16 : 40;
    viewDrawStatusMasked(kStatusRunLamp, 118, 185, lamp, 0, 0);
    viewDrawStatusMasked(kStatusRunLamp, 201, 185, lamp, 0, 0);
    if (p->throwPower) viewDrawMeter(kStatusThrowMeter, p->throwPower, kThrowMax, 124, 175, 0, 0);
  }

  if (gGameSettings.gameType == 0) return;
  if (gGameSettings.gameType == kTeamGame)
    DrawTeamScores(frameDelta);
  else
    DrawPlayerNames();
}

void statusResetState() {
  gStatusRedraw = 0;
  gPackTimeSeen = 0;
}
