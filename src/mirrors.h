// Mirrors, linked walls and floor/ceiling portals: found at level start,
// each given one of sixteen private pictures, and drawn through one at a
// time from a scratch sector of four walls just past the map's end.
#pragma once

#include <cstdint>

constexpr int kMaxMirrors = 16;
constexpr int kMirrorTile = 504;       // the designer's mark
constexpr int kMirrorPicture = 4080;   // mirror n shows tile 4080 + n
constexpr int kWallLinkType = 501;

enum { kMirrorWall = 0, kMirrorCeiling = 1, kMirrorFloor = 2 };

struct MirrorRecord {
  int32_t kind;
  int32_t link;        // kind 0: the wall looked out of; 1, 2: the sector seen
  int32_t dx, dy, dz;  // kinds 1, 2: to the other side's marker
  int32_t own;         // the wall or sector that shows the picture
};

extern MirrorRecord gMirror[kMaxMirrors];
extern int32_t gMirrorCount;
extern int32_t gMirrorSector;
extern int32_t gMirrorWall[4];

// Level start, after warpScanLevel.  Fatal for an unpaired wall link, a
// floor portal whose lower ceiling lacks the mark, or a map with no room
// for the scratch sector and walls.
void mirFindMirrors();
// Renders the view behind the highest-numbered mirror drawn last frame.
void mirRenderVisible(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon);
// Sets (on) or clears the sky bit of the drawn portal surfaces.
void mirMaskLinkSurfaces(int on);
// Adds the monsters that reach through a drawn portal; fraction is 16.16.
void mirAddLinkedSprites(int32_t x, int32_t y, int32_t fraction);

constexpr int32_t kMirrorRecordSize = 24;
constexpr int32_t kMirrorBlockSize = 8 + kMaxMirrors * kMirrorRecordSize + 4 * 4;
static_assert(kMirrorBlockSize == 408);
void mirSaveBlock(uint8_t out[kMirrorBlockSize]);
// Refuses (false, after a message) a block whose count, scratch numbers,
// records or wall-link partners do not fit the loaded world; the module is
// then left without mirrors.  On success the scratch geometry is rebuilt.
bool mirLoadBlock(const uint8_t in[kMirrorBlockSize]);
