// The status display: the viewed player's health, ammunition, armour, keys,
// pack items and throw power in the bar of the view size, and in
// multiplayer games the team scores or the rows of player names.
//
// Contract:
// - It reads the player records and draws; the only state it keeps is the
//   border redraw count and the last pack display time seen.  The team
//   score flash times it counts down belong to the player module.
// - Numbers are drawn with runs of ten digit tiles; a negative value, which
//   no digit run can show, is drawn as 0.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Tiles of the display.
enum StatusTile : int32_t {
  kStatusBorder = 230,
  kStatusSmallRight = 2173,
  kStatusHealthDigits = 2190,
  kStatusBar = 2200,
  kStatusSmallLeft = 2201,
  kStatusRunLamp = 2202,
  kStatusMeter0 = 2207,  // armour entry 1
  kStatusMeter2 = 2208,  // armour entry 2
  kStatusMeter1 = 2209,  // armour entry 0
  kStatusKeys = 2220,    // keys 1..6
  kStatusNameBox = 2229,
  kStatusSmallDigits = 2230,
  kStatusAmmoDigits = 2240,
  kStatusPackDigits = 2250,
  kStatusThrowMeter = 2260,
  kStatusPackFrame = 2559,
  kStatusPackBacking = 2568,
};
extern const int32_t gPackItemTile[5];

extern int32_t gStatusRedraw;

void viewDrawStatus(int32_t frameDelta);
// The border is drawn again on every display page.
void viewRedrawStatus();
void viewDrawPackList(PlayerRecord* pPlayer, int32_t x, int32_t y);
void viewDrawPackItem(PlayerRecord* pPlayer, int32_t x, int32_t y, int32_t numberX, int32_t numberY);
// The number's text as "%3d", "%2d" or "%-3d"; one masked tile per
// non-blank character, x advancing by the base tile's width + 1 per
// character.
enum NumberFormat : int32_t { kNumber3 = 0, kNumber2 = 1, kNumberLeft3 = 2 };
void viewDrawNumber(int32_t base, int32_t value, int32_t x, int32_t y, int32_t shade, int32_t palette,
                    NumberFormat format);
// The bar clipped at value / maximum of its width.
void viewDrawMeter(int32_t tile, int32_t value, int32_t maximum, int32_t x, int32_t y, int32_t shade,
                   int32_t palette);
// The screen outside the view window filled with the border tile.
void viewDrawBorder();

// Start state (tests).
void statusResetState();
