// Linked sectors: player-start markers give the start positions; portal
// markers make a sector's floor lead into another sector's ceiling, and the
// objects and the view that cross the portal height move over.
#pragma once

#include <cstdint>

#include "src/actor_services.h"
#include "src/gameutil.h"

// Marker types.
enum {
  kMarkerStartCoop = 1,   // game types 0 and 1
  kMarkerStartBattle = 2, // game types 2 and above
  kMarkerCeilingPortal = 6,
  kMarkerFloorPortal = 7,
};

struct StartZone {
  int32_t x, y, z;
  int16_t sector, angle;
};
extern StartZone gStartZone[kMaxPlayers];

// Level start, after the map is read.
void warpScanLevel();
// Moves the object through a portal of its sector when it has passed one;
// the marker's type, or 0.
int warpPassSprite(int nSprite);
int warpPassView(int32_t* x, int32_t* y, int32_t* z, int* nSector);

constexpr int32_t kWarpBlockSize = kMaxPlayers * 16 + kMaxSectors * 2 * 2;
static_assert(kWarpBlockSize == 4224);
void warpSaveBlock(uint8_t out[kWarpBlockSize]);
// Refuses (false, after a message) a block whose tables name no portal
// marker in use or whose start records lie outside the sector array; the
// module is then left without portals.
bool warpLoadBlock(const uint8_t in[kWarpBlockSize]);
