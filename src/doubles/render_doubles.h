// What the renderer's stand-in saw.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render.h"

enum class RenderCallKind { View, Masked, MirrorBegin, MirrorEnd };
struct RenderCall {
  RenderCallKind kind;
  int32_t x, y, z, angle, horizon, sector;  // View and MirrorBegin
  int32_t wall;                             // MirrorBegin
  int32_t viewSprites;                      // Masked: spritesortcnt then
};
struct RenderDoubleLog {
  std::vector<RenderCall> calls;
  // Called after each call is logged, to let a test look at the world as
  // the renderer would (e.g. a mirror's scratch walls).
  void (*onCall)(const RenderCall& call) = nullptr;
};
extern RenderDoubleLog gRenderDoubles;
// Clears the calls, the view sprites and the hook.
void renderDoublesReset();
