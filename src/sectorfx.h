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

// Up to 32 groups of 16-bit values kept as runs of one array; nothing in the
// game uses it.  Adds that do not fit are refused (false).
class SectorGroupList {
 public:
  static constexpr int kMaxGroups = 32;
  static constexpr int kMaxValues = 512;
  void Clear() { groupCount_ = 0; }
  // A new group holding one value; its number, or -1 when full.
  int AddGroup(int16_t value);
  // Appends to a group, moving every later group up one place.
  bool Append(int nGroup, int16_t value);
  int groupCount() const { return groupCount_; }
  int Length(int nGroup) const { return length_[nGroup]; }
  int16_t At(int nGroup, int i) const { return values_[start_[nGroup] + i]; }

 private:
  int Used() const { return groupCount_ ? start_[groupCount_ - 1] + length_[groupCount_ - 1] : 0; }
  int16_t values_[kMaxValues] = {};
  int16_t start_[kMaxGroups] = {};
  int16_t length_[kMaxGroups] = {};
  int groupCount_ = 0;
};
