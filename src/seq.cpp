/*
 * Plays SEQ resources on map objects by writing the current frame's tile, shade, palette and flags
 * into the object's record. An object's slot is picked by its type and extension index, and
 * playing slots are also named in a dense active list; starting, stopping and advancing must keep
 * the two in step. A playing slot holds a lock on its resource until Release gives it back.
 * seqAdvanceAll steps the frames through ApplyFrame, which may call a client that starts or stops
 * sequences during the walk. Saving leaves out the pointers; loading checks the block and locks
 * the resources again.
 */
#include "src/seq.h"

#include <algorithm>
#include <cstdio>

#include "src/actor_services.h"
#include "src/db.h"
#include "src/eventq.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/record.h"
#include "src/lib/resource.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/world_services.h"

static constexpr char kSourceName[] = "src\\seq";

namespace {

// Indexed by extension-record number. Slot 0 stays idle, because seqInstanceOf refuses index 0 and
// a saved game with it playing is rejected.
SeqInstance gSeqWall[kMaxXWalls];
SeqInstance gSeqCeiling[kMaxXSectors];
SeqInstance gSeqFloor[kMaxXSectors];
SeqInstance gSeqSprite[kMaxXSprites];
SeqInstance gSeqMasked[kMaxXWalls];

struct SeqArray {
  SeqInstance* slots;
  int length;
};
// Indexed by object type, so the rows must stay in the order of the SeqObject values.
const SeqArray kSeqArrays[kSeqObjectTypes] = {
    {gSeqWall, kMaxXWalls},     {gSeqCeiling, kMaxXSectors}, {gSeqFloor, kMaxXSectors},
    {gSeqSprite, kMaxXSprites}, {gSeqMasked, kMaxXWalls},
};

struct ActiveEntry {
  uint8_t type;
  uint16_t index;
};
// Only the first gActiveCount entries count. They are packed but in no lasting order, since
// RemoveActive fills a hole with the last entry.
ActiveEntry gActive[kMaxSequences];
int32_t gActiveCount;

// A client's number is its place here and is written into saved games, so a changed order of
// registration would make an old save call a different hook.
SeqClientFunc gClients[kMaxClients];
uint8_t gClientOwners[kMaxClients];
int gClientCount;

class SeqSave : public SaveHandler {
 public:
  SeqSave() : SaveHandler(SaveBlock::Sequences) {}
  void Load() override {
    // Static because the block is 84996 bytes, a heavy load for the stack.
    static uint8_t block[kSeqBlockSize];
    ReadBytes(block, kSeqBlockSize);
    seqLoadBlock(block);
  }
  void Save() override {
    static uint8_t block[kSeqBlockSize];
    seqSaveBlock(block);
    WriteBytes(block, kSeqBlockSize);
  }
};
SeqSave gSeqSave;

// Frame 2, word 1 is read at 16 + 2 * 8 + 1 * 4 = byte 36. There is no range check here, so
// seqCheck must have passed the frame count first.
uint32_t FrameWord(const uint8_t* data, int frame, int word) {
  return GetLE32(data + kSeqHeaderSize + frame * kSeqFrameSize + word * 4);
}

// Gives back the lock and marks the slot idle, but leaves the active list to the caller. nSeq and
// frameIndex keep their last values.
void Release(SeqInstance* pInst) {
  dassert(pInst != NULL);
  dassert(pInst->hSeq != NULL);
  dassert(pInst->pSequence != NULL);
  gSysRes.Unlock(pInst->hSeq);
  pInst->hSeq = nullptr;
  pInst->pSequence = nullptr;
  pInst->playing = 0;
}

// Locks and checks a sequence; null after reporting the fault.
const uint8_t* LockChecked(DictEntry* h, int nSeq) {
  // On success the lock passes to the caller, who stores it in the instance for Release. On a
  // fault it is given back here, before the report.
  const uint8_t* data = static_cast<const uint8_t*>(gSysRes.Lock(h));
  SeqFault fault = data ? seqCheck(data, gSysRes.Size(h)) : SeqFault::Signature;
  if (fault == SeqFault::None) return data;
  if (data) gSysRes.Unlock(h);
  if (fault == SeqFault::Version)
    ThrowError("Sequence %d is obsolete version", nSeq);
  else
    ThrowError("Invalid sequence %d", nSeq);
  return nullptr;
}

// Clears the mask as well as setting it, so a flag left by the previous frame goes away when the
// new frame lacks it.
void SetBit(uint16_t& flags, uint32_t word, uint32_t bit, uint16_t mask) {
  flags = (word & bit) ? uint16_t(flags | mask) : uint16_t(flags & ~mask);
}
void SetBit2(int16_t& flags, uint32_t word, uint32_t bit, int16_t mask) {
  flags = (word & bit) ? int16_t(flags | mask) : int16_t(flags & ~mask);
}

// The wall flag bits a frame controls: transparent, second kind, blocking, hit by vectors.
void ApplyWallFlags(WallRec* pWall, uint32_t w0) {
  SetBit(pWall->flags, w0, kFrameTransparent, 0x80);
  SetBit(pWall->flags, w0, kFrameTransparent2, 0x200);
  SetBit(pWall->flags, w0, kFrameBlocking, 0x1);
  SetBit(pWall->flags, w0, kFrameHitByVectors, 0x40);
}

// Follows the link from the extension record to its wall and asserts that the wall points back, so
// a stale index is caught before a wrong wall is written.
WallRec* WallOf(int nXWall) {
  dassert(nXWall > 0 && nXWall < kMaxXWalls);
  int nWall = xwall[nXWall].reference();
  dassert(nWall >= 0 && nWall < kMaxWalls);
  WallRec* pWall = &wall[nWall];
  dassert(pWall->extra == nXWall);
  return pWall;
}

SectorRec* SectorOf(int nXSector) {
  dassert(nXSector > 0 && nXSector < kMaxXSectors);
  int nSector = xsector[nXSector].reference();
  dassert(nSector >= 0 && nSector < kMaxSectors);
  SectorRec* pSector = &sector[nSector];
  dassert(pSector->extra == nXSector);
  return pSector;
}

int SpriteOf(int nXSprite) {
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  int nSprite = xsprite[nXSprite].reference();
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  dassert(sprite[nSprite].extra == nXSprite);
  return nSprite;
}

int TileHeight(int nTile) { return nTile >= 0 && nTile < kMaxTiles ? tileheight[nTile] : 0; }
// The offset is the signed byte in bits 16-23 of tileanim: 0xF0 there gives -16. Tiles outside the
// table count as 0.
int TileYOffset(int nTile) { return nTile >= 0 && nTile < kMaxTiles ? int8_t(tileanim[nTile] >> 16) : 0; }

// Copies one frame into the object's record. The instance must be locked and its frame index in
// range. The client call comes last, once the object shows the frame.
void ApplyFrame(int nType, int nXIndex, SeqInstance* pInst) {
  const uint8_t* data = pInst->pSequence;
  SeqHeader header = seqReadHeader(data);
  dassert(pInst->frameIndex < header.nFrames);
  uint32_t w0 = FrameWord(data, pInst->frameIndex, 0);
  uint32_t w1 = FrameWord(data, pInst->frameIndex, 1);
  // Word 0 of 0x40301005 gives tile 5, the transparent bit, xrepeat 0x30 = 48 and yrepeat 0x40 =
  // 64.
  int16_t tile = int16_t(w0 & kFrameTileMask);
  // Signed, so a stored 0xFF is a shade of -1.
  int8_t shade = int8_t(w1 & kFrameShadeMask);
  uint8_t palette = uint8_t((w1 >> kFramePaletteShift) & kFramePaletteMask);
  uint8_t xrepeat = uint8_t(w0 >> kFrameXRepeatShift);
  uint8_t yrepeat = uint8_t(w0 >> kFrameYRepeatShift);
  switch (nType) {
    case kSeqWall: {
      WallRec* pWall = WallOf(nXIndex);
      pWall->picnum = tile;
      // Palette 0 means the frame names none, and the wall keeps the one it has.
      if (palette) pWall->lookup = palette;
      ApplyWallFlags(pWall, w0);
      break;
    }
    case kSeqCeiling: {
      SectorRec* pSector = SectorOf(nXIndex);
      pSector->ceilpicnum = tile;
      pSector->ceilshading = shade;
      if (palette) pSector->ceillookup = palette;
      break;
    }
    case kSeqFloor: {
      SectorRec* pSector = SectorOf(nXIndex);
      pSector->floorpicnum = tile;
      pSector->floorshading = shade;
      if (palette) pSector->floorlookup = palette;
      break;
    }
    case kSeqSprite: {
      SpriteRec* pSprite = &sprite[SpriteOf(nXIndex)];
      // Compares the new frame with the sprite's present tile and scale, so it must run before
      // picnum and scaley are overwritten below. A change of height, vertical offset or scale sets
      // 0x4 on sprites that carry 0x2.
      if ((pSprite->flags2 & 0x2) &&
          (TileHeight(tile) != TileHeight(pSprite->picnum) || TileYOffset(tile) != TileYOffset(pSprite->picnum) ||
           (yrepeat && yrepeat != pSprite->scaley)))
        pSprite->flags2 = int16_t(pSprite->flags2 | 0x4);
      pSprite->picnum = tile;
      if (palette) pSprite->lookup = palette;
      pSprite->shading = shade;
      // A repeat of 0 leaves the sprite's own scale alone.
      if (xrepeat) pSprite->scalex = xrepeat;
      if (yrepeat) pSprite->scaley = yrepeat;
      SetBit(pSprite->flags, w0, kFrameTransparent, 0x2);
      SetBit(pSprite->flags, w0, kFrameTransparent2, 0x200);
      SetBit(pSprite->flags, w0, kFrameBlocking, 0x1);
      SetBit(pSprite->flags, w0, kFrameHitByVectors, 0x100);
      SetBit2(pSprite->flags2, w1, kFrameFlags2_100, 0x100);
      SetBit2(pSprite->flags2, w1, kFrameFlags2_8, 0x8);
      SetBit(pSprite->flags, w1, kFrameFlags_1000, 0x1000);
      SetBit(pSprite->flags, w1, kFrameFlags_8000, 0x8000);
      SetBit2(pSprite->flags2, w1, kFrameFlags2_400, 0x400);
      SetBit2(pSprite->flags2, w1, kFrameFlags2_800, 0x800);
      if (w1 & kFrameSound) sfxStartOnSprite(pSprite, header.soundId, -1, 0);
      break;
    }
    case kSeqMasked: {
      WallRec* pWall = WallOf(nXIndex);
      // A masked wall with no other side gets the frame on its one side.
      WallRec* pOther = pWall->nextwall >= 0 && pWall->nextwall < numwalls ? &wall[pWall->nextwall] : nullptr;
      for (WallRec* w : {pWall, pOther}) {
        if (!w) continue;
        w->maskpicnum = tile;
        if (palette) w->lookup = palette;
        ApplyWallFlags(w, w0);
      }
      break;
    }
    default: break;
  }
  // The client may stop this sequence or start another, so pInst can describe something else on
  // return. Client -1 means none.
  if ((w1 & kFrameTrigger) && pInst->client >= 0 && pInst->client < gClientCount)
    gClients[pInst->client](nType, nXIndex);
}

// Carries out the header's remove flag at the end of a sequence. Sprites are destroyed or set to
// respawn and masked walls lose flag bits; for other types nothing happens.
void RemoveObject(int nType, int nXIndex) {
  switch (nType) {
    case kSeqSprite: {
      int nSprite = SpriteOf(nXIndex);
      SpriteRec* pSprite = &sprite[nSprite];
      bool respawns = (pSprite->flags2 & 0x10) && pSprite->gamefield2 >= kDudeBase && pSprite->gamefield2 < kDudeMax;
      // The monster's death already arranged its respawn: its events are its
      // respawn, and a second arrangement would break the chain.
      if (respawns && xsprite[nXIndex].respawnPending() != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Sprite %d respawns: its sequence does not remove it", nSprite);
        viewPostMessage(text);
        break;
      }
      // Must come before the scheduling below, or the cancel would take the new respawn event with
      // it.
      evqCancel(nSprite, kObjSprite);
      if (respawns)
        evqScheduleCallback(nSprite, kObjSprite, uint32_t(gGameSettings.monsterRespawnTime), kCallbackRespawnSprite);
      else
        dbDestroySprite(nSprite);
      break;
    }
    case kSeqMasked: {
      WallRec* pWall = WallOf(nXIndex);
      // Clears bits 0x8, 0x10 and 0x20, here and on the other side, so the two faces of the wall
      // agree.
      pWall->flags = uint16_t(pWall->flags & ~0x38);
      if (pWall->nextwall >= 0 && pWall->nextwall < numwalls)
        wall[pWall->nextwall].flags = uint16_t(wall[pWall->nextwall].flags & ~0x38);
      break;
    }
    default: break;
  }
}

int FindActive(int nType, int nXIndex) {
  for (int i = 0; i < gActiveCount; i++)
    if (gActive[i].type == nType && gActive[i].index == nXIndex) return i;
  // Not found is gActiveCount, not -1; callers test for a result below the count.
  return gActiveCount;
}

// The object of an instance exists: its record names an object that names it back.
bool ObjectExists(int nType, int nXIndex) {
  switch (nType) {
    case kSeqWall:
    case kSeqMasked: {
      int n = xwall[nXIndex].reference();
      return n >= 0 && n < numwalls && wall[n].extra == nXIndex;
    }
    case kSeqCeiling:
    case kSeqFloor: {
      int n = xsector[nXIndex].reference();
      return n >= 0 && n < numsectors && sector[n].extra == nXIndex;
    }
    case kSeqSprite: {
      int n = xsprite[nXIndex].reference();
      return n >= 0 && n < kMaxSprites && sprite[n].extra == nXIndex && sprite[n].statnum < kMaxStatus;
    }
    default: return false;
  }
}

void RemoveActive(int i) {
  // The last entry moves into the hole, so an index held by a caller may name another object
  // afterwards.
  gActive[i] = gActive[gActiveCount - 1];
  gActiveCount--;
}

}  // namespace

namespace {

// The stored header after the 4-byte signature (src/lib/record.h).
template <class Rec, class Field>
void SeqHeaderFields(Rec& h, Field f) {
  f(4, h.version);
  f(6, h.nFrames);
  f(8, h.ticksPerFrame);
  f(10, h.soundId);
  f(12, h.flags);
}

}  // namespace

SeqHeader seqReadHeader(const uint8_t* data) {
  SeqHeader h;
  SeqHeaderFields(h, FieldReader{data});
  return h;
}

void seqWriteHeader(uint8_t* data, const SeqHeader& h) {
  std::copy(kSeqMagic, kSeqMagic + 4, data);
  SeqHeaderFields(h, FieldWriter{data});
}

// The size is tested before the signature is read, and the frame count before the frames, so a
// truncated image is not read past its end.
SeqFault seqCheck(const uint8_t* data, uint32_t size) {
  if (size < uint32_t(kSeqHeaderSize) || !std::equal(kSeqMagic, kSeqMagic + 4, data)) return SeqFault::Signature;
  SeqHeader h = seqReadHeader(data);
  // Only the high byte counts: 0x0300 and 0x0301 both pass.
  if ((h.version >> 8) != 3) return SeqFault::Version;
  // Three frames need 16 + 3 * 8 = 40 bytes. A frame time of 0 would keep the catch-up loop in
  // seqAdvanceAll from ending, as it adds that time until ticksLeft is no longer negative.
  if (h.nFrames <= 0 || size < uint32_t(kSeqHeaderSize + kSeqFrameSize * h.nFrames) || h.ticksPerFrame <= 0)
    return SeqFault::Frames;
  for (int f = 0; f < h.nFrames; f++)
    if (int(FrameWord(data, f, 0) & kFrameTileMask) >= kMaxTiles) return SeqFault::Frames;
  return SeqFault::None;
}

int seqAddClient(SeqClientFunc client, uint8_t owners) {
  dassert(gClientCount < kMaxClients);
  gClients[gClientCount] = client;
  gClientOwners[gClientCount] = owners;
  return gClientCount++;
}

int seqClientCount() { return gClientCount; }
int seqActiveCount() { return gActiveCount; }

// Null for an unknown type or an index outside 1 to length - 1. The public calls rely on this to
// ignore objects that have no extension record.
SeqInstance* seqInstanceOf(int nType, int nXIndex) {
  if (nType < 0 || nType >= kSeqObjectTypes) return nullptr;
  const SeqArray& a = kSeqArrays[nType];
  if (nXIndex <= 0 || nXIndex >= a.length) return nullptr;
  return &a.slots[nXIndex];
}

void seqStart(int nSeq, int nType, int nXIndex, int nClient) {
  SeqInstance* pInst = seqInstanceOf(nType, nXIndex);
  if (!pInst) return;
  DictEntry* h = gSysRes.Lookup(nSeq, "SEQ");
  if (!h) {
    ThrowError("Missing sequence #%d", nSeq);
    return;
  }
  bool wasPlaying = pInst->playing;
  if (wasPlaying) {
    // The same sequence is already playing: its frame, remaining time and client stay as they are,
    // and nClient is not taken over.
    if (pInst->hSeq == h) return;
    // The old lock goes back but the active entry stays for the new sequence to reuse, which is
    // why wasPlaying was read beforehand.
    Release(pInst);
    dassert(FindActive(nType, nXIndex) < gActiveCount);
  }
  const uint8_t* data = LockChecked(h, nSeq);
  if (!data) {
    // Refused: the object keeps no entry.
    if (wasPlaying) RemoveActive(FindActive(nType, nXIndex));
    return;
  }
  pInst->playing = 1;
  pInst->hSeq = h;
  pInst->pSequence = data;
  pInst->nSeq = nSeq;
  pInst->client = nClient;
  pInst->ticksLeft = seqReadHeader(data).ticksPerFrame;
  pInst->frameIndex = 0;
  // Listed only if it was idle; a second entry would advance the object twice per call.
  if (!wasPlaying) {
    dassert(gActiveCount < kMaxSequences);
    gActive[gActiveCount++] = {uint8_t(nType), uint16_t(nXIndex)};
  }
  // Last, because a trigger on the first frame calls the client, which must find the instance
  // filled in and listed.
  ApplyFrame(nType, nXIndex, pInst);
}

void seqStop(int nType, int nXIndex) {
  SeqInstance* pInst = seqInstanceOf(nType, nXIndex);
  if (!pInst || !pInst->playing) return;
  int i = FindActive(nType, nXIndex);
  dassert(i < gActiveCount);
  RemoveActive(i);
  Release(pInst);
}

void seqStopAll() {
  // Goes through the slots, not the list, to find the locks to give back, then empties the list in
  // one step.
  for (const SeqArray& a : kSeqArrays)
    for (int i = 0; i < a.length; i++)
      if (a.slots[i].playing) Release(&a.slots[i]);
  gActiveCount = 0;
}

int seqFrameOf(int nType, int nXIndex) {
  SeqInstance* pInst = seqInstanceOf(nType, nXIndex);
  if (!pInst || !pInst->playing) return -1;
  return pInst->frameIndex;
}

int seqIdOf(int nType, int nXIndex) {
  SeqInstance* pInst = seqInstanceOf(nType, nXIndex);
  // Still gives the last started sequence after it has ended, unlike seqFrameOf, which returns -1
  // for an idle slot. A slot not yet used gives 0.
  return pInst ? pInst->nSeq : -1;
}

// Advances the listed instances by the elapsed ticks, catching up several frames if needed.
// Clients and removals may reorder the list meanwhile, so the position is checked again before
// moving on.
void seqAdvanceAll(int ticks) {
  for (int i = 0; i < gActiveCount;) {
    // A copy, because gActive[i] may hold another object once a client has run.
    const ActiveEntry entry = gActive[i];
    SeqInstance* pInst = seqInstanceOf(entry.type, entry.index);
    dassert(pInst != NULL && pInst->playing);
    const uint8_t* data = pInst->pSequence;
    const SeqHeader header = seqReadHeader(data);
    dassert(pInst->frameIndex < header.nFrames);
    bool ended = false;
    pInst->ticksLeft = int16_t(pInst->ticksLeft - ticks);
    // With 12 ticks per frame and 4 per call, ticksLeft runs 12, 8, 4, 0, -4; the last step shows
    // the next frame with 8 left. Skipped frames are applied too, so their triggers and sounds are
    // not lost.
    while (pInst->ticksLeft < 0) {
      pInst->ticksLeft = int16_t(pInst->ticksLeft + header.ticksPerFrame);
      if (pInst->frameIndex + 1 >= header.nFrames) {
        if (!(header.flags & kSeqLoop)) {
          ended = true;
          break;
        }
        pInst->frameIndex = 0;
      } else {
        pInst->frameIndex++;
      }
      ApplyFrame(entry.type, entry.index, pInst);
      // A client may have stopped this sequence or started another here.
      if (!pInst->playing || pInst->pSequence != data) break;
    }
    if (ended) {
      // Released before the object is removed, so a seqStop reached from the removal sees an idle
      // slot and returns without a second unlock.
      Release(pInst);
      if (header.flags & kSeqRemove) RemoveObject(entry.type, entry.index);
      // Searched again because the removal may have changed the list, and i may no longer be this
      // entry.
      int k = FindActive(entry.type, entry.index);
      if (k < gActiveCount) RemoveActive(k);
      continue;  // the moved-in entry is processed next
    }
    // Steps on only if this entry is still in place. If a client stopped it, the entry swapped
    // into i has not been handled yet.
    if (i < gActiveCount && gActive[i].type == entry.type && gActive[i].index == entry.index) i++;
  }
}

void seqQueueTilesById(int nSeq) {
  DictEntry* h = gSysRes.Lookup(nSeq, "SEQ");
  // A missing sequence is passed over silently here, while seqStart reports it.
  if (!h) return;
  const uint8_t* data = static_cast<const uint8_t*>(gSysRes.Lock(h));
  SeqFault fault = data ? seqCheck(data, gSysRes.Size(h)) : SeqFault::Signature;
  if (fault == SeqFault::None) {
    int n = seqReadHeader(data).nFrames;
    for (int f = 0; f < n; f++) tileQueueWithViews(int(FrameWord(data, f, 0) & kFrameTileMask));
  }
  // Unlocked before either error is reported, since the tiles are queued by now and the data is no
  // longer needed.
  if (data) gSysRes.Unlock(h);
  if (fault == SeqFault::Version)
    ThrowError("Obsolete sequence version");
  else if (fault != SeqFault::None)
    ThrowError("Invalid sequence");
}

void seqCheckAndLoadTiles(const uint8_t* data, uint32_t size) {
  SeqFault fault = seqCheck(data, size);
  if (fault == SeqFault::Version) {
    ThrowError("Obsolete sequence version");
    return;
  }
  if (fault != SeqFault::None) {
    ThrowError("Invalid sequence");
    return;
  }
  int n = seqReadHeader(data).nFrames;
  for (int f = 0; f < n; f++) tileLoadWithViews(int(FrameWord(data, f, 0) & kFrameTileMask));
}

// ---- saved game ----

namespace {
// Block order of the instance arrays.
constexpr int kBlockOrder[kSeqObjectTypes] = {kSeqWall, kSeqMasked, kSeqCeiling, kSeqFloor, kSeqSprite};
}  // namespace

// Fills the whole fixed-size block, idle slots and unused list entries included, so that the count
// sits in the last four bytes however many sequences play.
void seqSaveBlock(uint8_t out[kSeqBlockSize]) {
  uint8_t* p = out;
  for (int type : kBlockOrder) {
    const SeqArray& a = kSeqArrays[type];
    for (int i = 0; i < a.length; i++, p += kSeqInstanceRecSize) {
      const SeqInstance& s = a.slots[i];
      // hSeq and pSequence are addresses and mean nothing in a later run; loading finds them again
      // from nSeq.
      std::fill(p, p + 8, uint8_t(0));
      PutLE32(p + 8, uint32_t(s.nSeq));
      PutLE32(p + 12, uint32_t(s.client));
      PutLE16(p + 16, uint16_t(s.ticksLeft));
      p[18] = s.frameIndex;
      p[19] = s.playing;
    }
  }
  for (int i = 0; i < kMaxSequences; i++, p += 3) {
    ActiveEntry e = i < gActiveCount ? gActive[i] : ActiveEntry{0, 0};
    p[0] = e.type;
    PutLE16(p + 1, e.index);
  }
  PutLE32(p, uint32_t(gActiveCount));
}

bool seqLoadBlock(const uint8_t in[kSeqBlockSize]) {
  // The present locks must go back before the slots are overwritten, as their handles would be
  // lost.
  seqStopAll();
  const uint8_t* p = in;
  const char* fault = nullptr;
  for (int type : kBlockOrder) {
    const SeqArray& a = kSeqArrays[type];
    for (int i = 0; i < a.length; i++, p += kSeqInstanceRecSize) {
      SeqInstance& s = a.slots[i];
      s = SeqInstance{};
      s.nSeq = GetLE32s(p + 8);
      s.client = GetLE32s(p + 12);
      s.ticksLeft = GetLE16s(p + 16);
      s.frameIndex = p[18];
      s.playing = p[19];
      // Checks the client number before the owner test below uses it as an index.
      if (s.playing > 1 || (s.playing && (i == 0 || s.client < -1 || s.client >= gClientCount)))
        fault = "sequence instance";
      // A sprite's hook given a wall or a sector would take its index for a sprite's.
      else if (s.playing && s.client >= 0 && !(gClientOwners[s.client] & (1u << type)))
        fault = "sequence hook";
    }
  }
  int32_t count = GetLE32s(in + kSeqBlockSize - 4);
  if (count < 0 || count > kMaxSequences) fault = "sequence list";
  int32_t playing = 0;
  for (const SeqArray& a : kSeqArrays)
    for (int i = 0; i < a.length; i++) playing += a.slots[i].playing;
  // Equal totals, together with the checks that listed entries are playing and not repeated, make
  // the list match the playing slots one to one.
  if (!fault && playing != count) fault = "sequence list";
  for (int i = 0; !fault && i < count; i++, p += 3) {
    ActiveEntry e{p[0], GetLE16(p + 1)};
    SeqInstance* pInst = seqInstanceOf(e.type, e.index);
    // Each playing instance once: a repeat would find it already listed.
    if (!pInst || !pInst->playing || FindActive(e.type, e.index) < i) {
      fault = "sequence list";
      break;
    }
    if (!ObjectExists(e.type, e.index)) {
      fault = "sequence object";
      break;
    }
    gActive[i] = e;
    // Raised one entry at a time so that FindActive searches just the entries accepted so far; a
    // new one comes back as i, a repeat as something lower.
    gActiveCount = i + 1;
  }
  // Back to 0 until the resources are locked; the loop below uses count instead.
  gActiveCount = 0;
  // Lock the playing sequences again; nothing is applied.
  int locked = 0;
  for (int i = 0; !fault && i < count; i++) {
    SeqInstance* pInst = seqInstanceOf(gActive[i].type, gActive[i].index);
    DictEntry* h = gSysRes.Lookup(pInst->nSeq, "SEQ");
    if (!h) {
      ThrowError("Missing sequence #%d", pInst->nSeq);
      fault = "";
      break;
    }
    const uint8_t* data = LockChecked(h, pInst->nSeq);
    if (!data) {
      fault = "";
      break;
    }
    pInst->hSeq = h;
    pInst->pSequence = data;
    // Counted before the frame check, so an instance with a bad frame index is still unlocked in
    // the cleanup.
    locked = i + 1;
    if (pInst->frameIndex >= seqReadHeader(data).nFrames) fault = "sequence instance";
  }
  if (fault) {
    for (int i = 0; i < locked; i++) {
      SeqInstance* pInst = seqInstanceOf(gActive[i].type, gActive[i].index);
      if (pInst->hSeq) Release(pInst);
    }
    for (const SeqArray& a : kSeqArrays)
      for (int i = 0; i < a.length; i++) {
        // The flags were copied from the block before it was refused. Left set, they would make
        // seqStopAll release slots that hold no lock.
        a.slots[i].playing = 0;
        a.slots[i].hSeq = nullptr;
        a.slots[i].pSequence = nullptr;
      }
    gActiveCount = 0;
    if (*fault) ThrowError("Saved game has a damaged %s", fault);
    return false;
  }
  gActiveCount = count;
  return true;
}
