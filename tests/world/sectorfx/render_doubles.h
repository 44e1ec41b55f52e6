// Recorders in front of the render passes (gRenderPasses) for the tests of
// the game's mirror and view code: the views the game asks for are logged
// instead of drawn, while the mirror's reflection is the engine's own.
#pragma once

#include <cstdint>
#include <vector>

#include "src/engine/render.h"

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
// Puts the recorders in front of the render passes and clears the calls, the
// view sprites and the hook.
void renderDoublesReset();
