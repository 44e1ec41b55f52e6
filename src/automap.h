// The automap: in the map view the overhead map of the sectors the player
// has seen, the edges of the explored area, the players, a caption with the
// level's names and the mode.  It follows the viewed player (turned with
// its facing) or scrolls with the movement controls.
//
// Contract: drawing reads the world; the full-map cheat shows every sector
// for the drawing only (the seen bits are put back).
#pragma once

#include <cstdint>

#include "src/engine/world.h"

struct Automap {
  uint8_t active = 0;
  int32_t x = 0, y = 0;
  int32_t zoom = 1024;  // a copy of gMapZoom
  int16_t angle = 0;
  uint8_t follow = 1;
  int32_t forward = 0, turn = 0, strafe = 0;  // scroll of this frame
};
extern Automap gAutomap;
// The explored area is the engine's seen bits (seensectors), which the
// renderer marks while trackseen is on; the level start turns it on.

constexpr uint8_t kAutomapLineColour = 24;

void automapInit(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t follow);
void automapSetFollow(int32_t follow);
// Per frame in the map view: the update, then the drawing.
void automapProcess(SpriteRec* pViewed);
// The update alone.
void automapUpdate(const SpriteRec* pViewed);
void automapDraw();
// The map shows the sector (seen, or the full-map cheat).
bool automapSectorShown(int32_t nSector);
// A wall of a shown sector gets a line: a one-sided wall with a picture, or
// a two-sided one at the edge of the explored area where the floor or
// ceiling steps (never with the full-map cheat).
bool automapWallLine(int32_t nWall);
// A world point on the map: 16.16 pixels from the screen's centre.
void automapToScreen(int32_t x, int32_t y, int64_t* sx, int64_t* sy);
// The zoom (16.16) a player's picture is drawn at.
int32_t automapPlayerZoom(SpriteRec* pSprite, bool underwater);
