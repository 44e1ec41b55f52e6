/*
 * Stands in for the four render passes: each recorder turns its arguments into one entry of the
 * shared gRenderDoubles log. Tests call renderDoublesReset first, as it is what routes the passes
 * here.
 */
#include "tests/world/sectorfx/render_doubles.h"

#include "src/engine/game_interface.h"

RenderDoubleLog gRenderDoubles;

namespace {

void Log(const RenderCall& call) {
  // Logged before the hook runs, so the hook already finds its own call at the end of the log.
  gRenderDoubles.calls.push_back(call);
  if (gRenderDoubles.onCall) gRenderDoubles.onCall(call);
}

void RecordView(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t sector) {
  Log({RenderCallKind::View, x, y, z, angle, horizon, sector, -1, 0});
}

void RecordMasked() { Log({RenderCallKind::Masked, 0, 0, 0, 0, 0, 0, -1, spritesortcnt}); }

// The engine reflects the view; the call is logged with what it was given.
void RecordMirrorBegin(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon, int32_t nWall,
                       int32_t nSector, int32_t* outX, int32_t* outY, int32_t* outAngle) {
  // The engine works first, so the hook sees the mirror already set up.
  mirrorbegin(x, y, z, angle, horizon, nWall, nSector, outX, outY, outAngle);
  Log({RenderCallKind::MirrorBegin, x, y, z, angle, horizon, nSector, nWall, 0});
}

void RecordMirrorEnd() {
  mirrorend();
  Log({RenderCallKind::MirrorEnd, 0, 0, 0, 0, 0, 0, -1, 0});
}

}  // namespace

void renderDoublesReset() {
  gRenderPasses = {RecordView, RecordMasked, RecordMirrorBegin, RecordMirrorEnd};
  gRenderDoubles.calls.clear();
  gRenderDoubles.onCall = nullptr;
  spritesortcnt = 0;
}
