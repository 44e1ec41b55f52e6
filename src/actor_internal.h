// Helpers shared by the actor module's files; not part of its interface.
#pragma once

#include <cstdint>

#include "src/db.h"
#include "src/lib/trig.h"

namespace actor {

inline int32_t Cos(int a) { return cosineTable[a & 2047]; }
inline int32_t Sin(int a) { return cosineTable[(a - 512) & 2047]; }
// (length x cos a) >> 30 and the same with sin, in 64 bits.
inline int32_t AlongX(int64_t length, int a) { return int32_t((length * Cos(a)) >> 30); }
inline int32_t AlongY(int64_t length, int a) { return int32_t((length * Sin(a)) >> 30); }

// Records the sprite's location for the view once per tick.
void BackupLoc(int nSprite);
// The extension records of a sector or wall, or null without one.
XSector* SectorRecord(int nSector);
XWall* WallRecord(int nWall);
bool PlayerInGame(int nPlayer);
// The floor conveyor of the sprite's sector pushes it while it stands on the floor.
void Conveyor(int nSprite);
// Not falling, not moving and on a still floor and ceiling.
bool AtRest(int nSprite);

}  // namespace actor
