// Sector lighting driven by wave shapes, and scrolling floors, ceilings and
// walls, from the values the designer stored in the extension records.
#pragma once

#include <cstdint>

constexpr int kMaxSectorEffects = 512;

// The records with an effect, in ascending order of their sector or wall.
extern int16_t gLitXSectors[kMaxSectorEffects];
extern int32_t gLitXSectorCount;
extern int16_t gPanXSectors[kMaxSectorEffects];
extern int32_t gPanXSectorCount;
extern int16_t gPanXWalls[kMaxSectorEffects];
extern int32_t gPanXWallCount;

// The flicker tables of wave shapes 6-10.
extern const uint8_t kFlicker6[64];
extern const uint8_t kFlicker7[64];
extern const uint8_t kFlicker8[64];
extern const uint8_t kFlicker9[128];
extern const uint8_t kFlicker10[64];

// Level start and after a load.
void CollectSectorEffects();
// Once per drawn frame, from gGameClock.
void UpdateSectorShading();
// Once per game tick, after the sequences.
void UpdateSectorScrolling();
// Takes the applied light offset off every sector of the map.
void UndoSectorShading();
// Light offset of wave shape 0..15 at phase p (0..2047) for amplitude a.
int32_t GetWaveValue(int wave, int32_t p, int32_t a);
