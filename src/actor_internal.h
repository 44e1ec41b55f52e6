// Helpers shared by the actor module's files; not part of its interface.
#pragma once

#include <cstdint>

#include "src/db.h"
#include "src/lib/trig.h"

namespace actor {

using ::Cos;
using ::Sin;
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

// (r x n) >> 15 of a fresh random number: 0 .. n - 1.
int Random(int n);
// The burning callback, queued only for a sprite not burning yet.
void BurnCallback(int nSprite, XSprite* x);
// Burn time added up to 2400 on the dude list, 1200 elsewhere.
void AddBurn(int nSprite, XSprite* x, int32_t amount, int sourceCode);
// The surface type of a picture; 0 for a picture or a type outside the tables.
int SurfaceOfPicture(int picnum);

}  // namespace actor
