// Effects: short-lived decorative sprites on status list 1 (gore, drops,
// splashes, sparks, smoke, casings) moved by their own simple physics.
#pragma once

#include <cstdint>

#include "src/db.h"

struct SpriteRec;

constexpr int kFXMax = 57;
constexpr int kMaxEffects = 512;
constexpr int kFXNoCallback = 255;

struct FXData {
  uint8_t funcID;   // gCallback routine on landing, 255 none
  uint8_t detail;
  int16_t seq;      // 0 none
  int16_t flips;    // bit 0 x, bit 1 y, each with probability 1/2
  int32_t gravity;
  int32_t drag;     // 16.16
  int32_t lifetime;
  int16_t picnum;   // -1 none
  uint8_t xrepeat;
  uint8_t yrepeat;
  int16_t flags;
  int8_t shade;
  uint8_t pal;
};
// The stored form of a record, packed.
constexpr int kFXDataSize = 26;
void FXDataWrite(const FXData& data, uint8_t out[kFXDataSize]);
extern const FXData gFXData[kFXMax];

struct EffectPool {
  // The effect's sprite or -1; lifetime 0 takes the type's.
  static int Spawn(int type, int nSector, int32_t x, int32_t y, int32_t z, int32_t lifetime);
  static void Release(int nSprite);
  static void Expire(int nSprite);
  static void UpdateAll();
};
extern EffectPool gFX;

void SpatterDrop(SpriteRec* pSprite);
void PodSpatter(SpriteRec* pSprite);
void EjectCasing(SpriteRec* pSprite, int32_t z, int32_t side, int32_t speed);
void EjectShell(SpriteRec* pSprite, int32_t z, int32_t side, int32_t speed);
// The gore filter: the content setting in a single-player game.
bool fxGoreFiltered();
