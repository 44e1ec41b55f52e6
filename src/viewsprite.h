// The view sprites: after the engine has collected the sprites a camera
// sees (viewsprite, spritesortcnt), the view prepares the list: positions
// between ticks, rotation frames, shades, what detail and the game's rules
// hide, and extra sprites of this frame only (shadows, glows, flames,
// carried weapons, flags).  The first-person burning overlay too.
//
// Contract:
// - Only the view-sprite list changes; the world is read.  Jitter comes from
//   ShiftRandom, never the game's generator.
// - Nothing is added once kMaxViewSprites view sprites exist; each added
//   sprite is checked, so no effect can run past the list.
// - Picture numbers computed from data (frames, data values) are kept inside
//   the tile range.
#pragma once

#include <cstdint>

#include "src/engine/world.h"

constexpr int kViewEffectMax = 19;
enum ViewEffect : int32_t {
  kViewEffectShadow = 0,
  kViewEffectGlow = 1,
  kViewEffectCeilingGlow = 2,
  kViewEffectFloorGlow = 3,
  kViewEffectFlameTop = 4,
  kViewEffectFlameBottom = 5,
  kViewEffectSmokeTop = 6,
  kViewEffectSmokeBottom = 7,
  kViewEffectFlare = 8,
  kViewEffectSpark = 9,
  kViewEffectTrail = 10,
  kViewEffectTorch = 11,
  kViewEffectWeapon = 12,
  kViewEffectReflect = 13,
  kViewEffectMuzzleFlash = 14,
  kViewEffectBolt = 15,
  kViewEffectCarriedFlag = 16,
  kViewEffectFlag = 17,
  kViewEffectOrbit = 18,
};
// Status of the added sprites.
constexpr int16_t kViewEffectStatus = 0x7FFF;
// Effects need the Detail option at least this high.
extern const int32_t gViewEffectDetail[kViewEffectMax];

struct CarriedWeapon {
  int16_t tile;  // -1 none
  uint8_t scaleX, scaleY;
};
constexpr int kCarriedWeapons = 11;
extern const CarriedWeapon gCarriedWeapon[kCarriedWeapons];

// Appends a view sprite; with a parent at its place, owned by its world
// sprite.  Callers check the list's room first.
SpriteRec* viewInsertTSprite(int32_t nSector, int32_t nStatus, const SpriteRec* pParent);
// Null when nothing was added (detail, full list, no picture).
SpriteRec* viewAddEffect(int32_t nTSprite, int32_t nViewEffect);
// The shell's viewDecorateSprites.
void viewDecorate(int32_t camX, int32_t camY, int32_t camZ);
// The burning flames over the first-person view; burnTime 0..600 grows them.
void viewDrawBurning(int32_t burnTime);
// The orbit triples of effect 18 (view start-up; three draws of the game's
// generator each).
void viewMakeOrbits();
// Rotations of a 3-D vector about the x axis and about the y axis.
void RotateYZ(int32_t* x, int32_t* y, int32_t* z, int32_t angle);
void RotateXZ(int32_t* x, int32_t* y, int32_t* z, int32_t angle);
// The extents rule: top and bottom of a sprite at its z.
void viewSpriteExtents(const SpriteRec* pSprite, int32_t* top, int32_t* bottom);
