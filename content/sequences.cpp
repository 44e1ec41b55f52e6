// Animation sequences (type "SEQ", found by id): the ids that the trigger
// and effect modules start, the world's animated walls and surfaces, plus a
// looping and a removing one for tests.  The format is the sequence module's.
#include <cstdio>

#include "content/art.h"
#include "content/kit.h"
#include "src/lib/bytes.h"
#include "src/seq.h"

namespace content {

namespace {

struct SeqDef {
  int id;
  int frames;
  int ticksPerFrame;  // 120 Hz clock units
  uint32_t flags;
  int firstTile;      // frame f shows firstTile + f * tileStep
  int tileStep;
  int triggerFrame;   // -1 none
  int soundId;        // started by frame 0 when not 0
  int shadeStep = 0;  // frame f has shade f * shadeStep
};

const SeqDef kSequences[] = {
    // Traps, switches and guns started by sprite commands.
    {35, 3, 8, 0, kTileBlink, 1, 2, 0},
    {36, 3, 8, 0, kTileBlink, 1, 2, 0},
    {37, 2, 8, 0, kTileBlink, 1, -1, 0},
    {38, 3, 8, 0, kTileBlink, 1, 2, 0},
    {39, 2, 8, kSeqLoop, kTileBlink + 1, 1, 1, 0},
    {40, 1, 8, 0, kTileBlink, 0, -1, 0},
    // Effects: puffs, sparks and smoke that remove themselves.
    {6, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {7, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {8, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {11, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    {30, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    {42, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {43, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {44, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {45, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {46, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    {47, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    {48, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {49, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {50, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {51, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {52, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {55, 2, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    {56, 2, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    {57, 2, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    {58, 2, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    {60, 3, 8, kSeqRemove, kTileEffectPuff, 0, -1, 0},
    {62, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {63, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {64, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {65, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {66, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {67, 2, 8, kSeqRemove, kTileEffectSpark, 0, -1, 0},
    {70, 3, 8, kSeqRemove, kTileEffectSmoke, 0, -1, 0},
    // For tests: one that loops through the oscillating tile's frames, one
    // that removes its object.
    {1000, 5, 4, kSeqLoop, kTilePulse, 1, 4, 0},
    {1001, 3, 4, kSeqRemove, kTilePulse, 1, -1, 0},
    // The world: an animated wall, a glowing floor, a flickering ceiling and
    // a masked grate that blinks between two palettes.
    {1002, 3, 12, kSeqLoop, kTileBlink, 1, -1, 0},
    {1003, 5, 8, kSeqLoop, kTilePulse, 1, -1, 0, -4},
    {1004, 2, 16, kSeqLoop, kTileCeiling, 0, -1, 0, 8},
    {1005, 2, 24, kSeqLoop, kTileGrate, 0, 1, 0},
};

Bytes Sequence(const SeqDef& def) {
  Bytes out(size_t(kSeqHeaderSize + kSeqFrameSize * def.frames));
  seqWriteHeader(out.data(), {kSeqVersion, int16_t(def.frames), int16_t(def.ticksPerFrame), int16_t(def.soundId),
                              def.flags});
  for (int f = 0; f < def.frames; f++) {
    int tile = def.firstTile + f * def.tileStep;
    if (tile < 0 || tile > int(kFrameTileMask)) Fail("sequence %d: tile %d out of range", def.id, tile);
    uint32_t w0 = uint32_t(tile) | kFrameTransparent | kFrameHitByVectors;
    uint32_t w1 = uint32_t(f * def.shadeStep) & kFrameShadeMask;
    if (def.id == 1005 && f == 1) w1 |= 1u << kFramePaletteShift;
    if (f == def.triggerFrame) w1 |= kFrameTrigger;
    if (f == 0 && def.soundId != 0) w1 |= kFrameSound;
    PutLE32(&out[size_t(kSeqHeaderSize + kSeqFrameSize * f)], w0);
    PutLE32(&out[size_t(kSeqHeaderSize + kSeqFrameSize * f + 4)], w1);
  }
  if (seqCheck(out.data(), uint32_t(out.size())) != SeqFault::None) Fail("sequence %d is not playable", def.id);
  return out;
}

}  // namespace

void MakeSequences(Kit& kit) {
  for (const SeqDef& def : kSequences) {
    char name[16];
    std::snprintf(name, sizeof name, "SEQ%04d", def.id);
    kit.WriteEntry(name, "SEQ", Sequence(def), def.id);
  }
}

}  // namespace content
