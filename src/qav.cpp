// Weapon and overlay animations: the format check, the client table, frame
// drawing and trigger running.
#include "src/qav.h"

#include <algorithm>
#include <bit>

#include "src/engine/draw2d.h"
#include "src/engine/render.h"
#include "src/engine/world.h"
#include "src/lib/error.h"
#include "src/lib/resource.h"
#include "src/sfx.h"
#include "src/sound.h"
#include "src/tile.h"

// Plays animations straight from resource bytes. An owner locks one through qavLockEntry, which
// checks it once, and drawing and trigger runs then rely on that check instead of testing sizes
// again. As the owner moves the time on, qavDrawAt composes the layers of the frame at that time,
// while qavRunTriggers starts the sounds and calls the client for the frames passed. Client
// routines sit in one shared table that only grows, so a number stays valid once given out.
static constexpr char kSourceName[] = "src\\qav";

static_assert(std::endian::native == std::endian::little, "QAV resources are read in place");

namespace {

QavClientFunc gClients[kMaxQavClients];
int gClientCount = 0;

// The drawing of one layer at the origin (x, y).
void DrawLayer(int x, int y, const QavLayer& layer, int flags, int shade, int palette) {
  if (layer.tile <= 0 || layer.tile >= kMaxTiles) return;
  int f = layer.flags | flags;
  // Clamped before the cast to int8_t below: 100 + 100 would otherwise wrap to -56.
  int s = std::clamp(shade + layer.shade, -128, 127);
  int p = palette > 0 ? palette : layer.palette;
  int angle = layer.angle;
  // A half turn and a vertical flip mirror the tile from side to side.
  if (f & kQavMirror) {
    angle = (angle + 1024) & 2047;
    f ^= kTile2dFlipY;
  }
  // Positions become 16.16 through uint32_t, which avoids shifting a negative or overflowing int.
  // The cast to uint8_t drops kQavMirror (0x100), already turned into an angle and a flip above.
  drawtile2d(int32_t(uint32_t(x + layer.x) << 16), int32_t(uint32_t(y + layer.y) << 16), layer.zoom, int16_t(angle),
             int16_t(layer.tile), int8_t(s), uint8_t(p), uint8_t(f), viewx1, viewy1, viewx2, viewy2);
}

}  // namespace

QavFrame* qavFrame(QAV* pQAV, int n) {
  // No range check is made: frame 2 is taken to lie at 36 + 2 * 204 = 444, however long the
  // resource is.
  return reinterpret_cast<QavFrame*>(reinterpret_cast<uint8_t*>(pQAV) + kQavHeaderSize + int64_t(kQavFrameSize) * n);
}

const char* qavCheck(const void* data, uint32_t size) {
  if (!data || size < uint32_t(kQavHeaderSize)) return "is shorter than its header";
  const QAV* q = static_cast<const QAV*>(data);
  if (q->nFrames < 1) return "has no frames";
  // The 64-bit product keeps a huge nFrames from wrapping to a small size. This has to pass before
  // the loop below may read the frames.
  if (int64_t(size) < kQavHeaderSize + int64_t(kQavFrameSize) * q->nFrames) return "is shorter than its frames";
  if (q->ticksPerFrame <= 0) return "has no time per frame";
  if (q->duration <= 0) return "has no duration";
  if (int64_t(q->duration) > int64_t(q->nFrames) * q->ticksPerFrame) return "lasts longer than its frames";
  for (int n = 0; n < q->nFrames; n++) {
    const QavFrame* f = qavFrame(const_cast<QAV*>(q), n);
    for (const QavLayer& layer : f->layers)
      if (layer.tile >= kMaxTiles) return "names a tile beyond the tile tables";
  }
  return nullptr;
}

QAV* qavLockEntry(DictEntry* pEntry) {
  dassert(pEntry != NULL);
  auto* qav = static_cast<QAV*>(gSysRes.Lock(pEntry));
  if (!qav) return nullptr;
  const char* why = qavCheck(qav, gSysRes.Size(pEntry));
  if (!why) return qav;
  // Unlocked before the error is raised, since ThrowError may not come back. A good entry is
  // returned still locked.
  gSysRes.Unlock(pEntry);
  ThrowError("QAV %.8s (%d) %s\n", pEntry->name, int(pEntry->id), why);
  return nullptr;
}

int qavAddClient(QavClientFunc routine) {
  dassert(gClientCount < kMaxQavClients);
  gClients[gClientCount] = routine;
  return gClientCount++;
}

int qavClientCount() { return gClientCount; }

void qavDrawAt(QAV* pQAV, int time, int flags, int shade, int palette) {
  dassert(pQAV->ticksPerFrame > 0);
  // Rounds down: at 4 units a frame, times 4 to 7 show frame 1.
  int nFrame = time / pQAV->ticksPerFrame;
  dassert(nFrame >= 0 && nFrame < pQAV->nFrames);
  const QavFrame* frame = qavFrame(pQAV, nFrame);
  for (const QavLayer& layer : frame->layers) DrawLayer(pQAV->x, pQAV->y, layer, flags, shade, palette);
}

void qavDrawLayer(int x, int y, const QavLayer* pLayer, int flags, int shade, int palette) {
  dassert(pLayer != NULL);
  DrawLayer(x, y, *pLayer, flags, shade, palette);
}

void qavRunTriggers(QAV* pQAV, int fromTime, int toTime, int client, PlayerRecord* pPlayer) {
  const int tpf = pQAV->ticksPerFrame;
  dassert(tpf > 0);
  // A window that starts before 0 takes frame 0; a frame starting exactly
  // at fromTime belongs to the previous window.
  int64_t i = fromTime < 0 ? (int64_t(fromTime) + 1) / tpf : int64_t(fromTime) / tpf + 1;
  // With 4 units a frame, the window (3, 8] starts at i = 1 and runs the frames at 4 and 8. The
  // next window, from 8, starts at i = 3, so consecutive windows do not run a frame twice.
  for (int64_t start = i * tpf; start <= toTime; i++, start += tpf) {
    if (i < 0 || i >= pQAV->nFrames) continue;
    const QavFrame* frame = qavFrame(pQAV, int(i));
    if (frame->sound > 0) {
      uint32_t ref = pQAV->soundSprite;
      if (ref > 0 && ref <= uint32_t(kMaxSprites))
        sfxStartOnSprite(&sprite[ref - 1], frame->sound, frame->soundChannel + 16, 6);
      else
        sndPlaySfx(frame->sound, -1, -1, false);
    }
    if (frame->trigger > 0 && client >= 0 && client < gClientCount && gClients[client])
      gClients[client](frame->trigger, pPlayer);
  }
}

void qavWarmTiles(QAV* pQAV) {
  for (int n = 0; n < pQAV->nFrames; n++)
    for (const QavLayer& layer : qavFrame(pQAV, n)->layers)
      if (layer.tile >= 0 && layer.tile < kMaxTiles) tileLoadWithViews(layer.tile);
}
