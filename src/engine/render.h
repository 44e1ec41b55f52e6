// The renderer's entry points that the game's view helpers call: the view,
// the masked layer, the mirror bracket and the list of view sprites.  Until
// the renderer exists, a recording stand-in (src/doubles/render_doubles.cpp)
// answers.
#pragma once

#include "engine/display.h"

#include <cstdint>

#include "engine/world.h"

constexpr int kMaxViewSprites = 1024;

// Copies of sprites drawn this frame; each copy's owner is its sprite.
extern SpriteRec viewsprite[kMaxViewSprites];
extern int32_t spritesortcnt;

// The 8-bit frame being drawn (null when none), its pitch and size.
// Shade tables by lookup number: 64 rows of 256 colours, null when absent.
extern uint8_t* shadelookup[256];

// sector + 1024: use that sector without a search.
void renderview(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t sector);
void rendermaskedlayer();
// Starts mirrored drawing and reflects the eye about the wall's line; a wall
// of length 0 leaves the outputs unwritten.
void mirrorbegin(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nWall, int32_t nSector,
                 int32_t* outX, int32_t* outY, int32_t* outAngle);
void mirrorend();
