// The fire texture: a heat field stirred from random rows at its bottom,
// cooled as it rises, and painted into tile 2342 through a colour map.
#pragma once

#include <cstdint>

constexpr int kFireSize = 128;
constexpr int kFireTile = 2342;
constexpr int kFireRows = kFireSize + 7;  // 132 computed rows and 3 source rows
constexpr int kFireSourceRows = 16;
constexpr int kFireCoolSize = 1024;

extern uint8_t gFireHeat[kFireSize * kFireRows];
extern uint8_t gFireSource[kFireSourceRows][kFireSize];
extern uint8_t gFireCool[kFireCoolSize];
extern const uint8_t* gFireColorMap;
extern int32_t gFireLastStep;

// Start-up: fatal "RFIRE.CLU not found"; then 100 warm-up steps.
void fireStartup();
// After a frame that drew the fire tile.
void fireUpdate();
// After every shown frame: fireUpdate when the frame drew the fire tile,
// whose drawn mark is then cleared for the next frame.
void fireUpdateIfDrawn();
// One step of the animation (stir, cool, paint).
void fireStep();
