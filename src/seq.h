// Animation sequences: SEQ resources played frame by frame on walls, masked
// walls, ceilings, floors and sprites, addressed by extension-record number.
#pragma once

#include <cstdint>

struct DictEntry;

// ---- The SEQ resource format (type "SEQ", looked up by id) ----
constexpr uint8_t kSeqMagic[4] = {'S', 'E', 'Q', 0x1A};
constexpr uint16_t kSeqVersion = 0x0300;  // accepted: high byte 3
constexpr int kSeqHeaderSize = 16;
constexpr int kSeqFrameSize = 8;

// Header flags.
enum : uint32_t { kSeqLoop = 1u << 0, kSeqRemove = 1u << 1 };

// Frame word 0.
enum : uint32_t {
  kFrameTileMask = 0xFFF,
  kFrameTransparent = 1u << 12,
  kFrameTransparent2 = 1u << 13,
  kFrameBlocking = 1u << 14,
  kFrameHitByVectors = 1u << 15,
  kFrameXRepeatShift = 16,
  kFrameYRepeatShift = 24,
};
// Frame word 1.
enum : uint32_t {
  kFrameShadeMask = 0xFF,
  kFramePaletteShift = 8,
  kFramePaletteMask = 0x1F,
  kFrameTrigger = 1u << 13,
  kFrameFlags2_100 = 1u << 14,
  kFrameFlags2_8 = 1u << 15,
  kFrameFlags_1000 = 1u << 16,
  kFrameSound = 1u << 17,
  kFrameFlags_8000 = 1u << 18,
  kFrameFlags2_400 = 1u << 19,
  kFrameFlags2_800 = 1u << 20,
};

// Header fields of a sequence image (at least kSeqHeaderSize bytes).
struct SeqHeader {
  uint16_t version;
  int16_t nFrames;
  int16_t ticksPerFrame;
  int16_t soundId;
  uint32_t flags;
};
SeqHeader seqReadHeader(const uint8_t* data);
void seqWriteHeader(uint8_t* data, const SeqHeader& header);
// The fault of a sequence image, or null when it can be played: signature,
// version, a frame count that is not positive or does not fit the size, a
// frame time that is not positive, a frame naming a tile outside the table.
enum class SeqFault { None, Signature, Version, Frames };
SeqFault seqCheck(const uint8_t* data, uint32_t size);

// ---- Instances ----
enum SeqObject : int { kSeqWall = 0, kSeqCeiling = 1, kSeqFloor = 2, kSeqSprite = 3, kSeqMasked = 4 };
constexpr int kSeqObjectTypes = 5;
constexpr int kMaxSequences = 1024;
constexpr int kMaxClients = 256;

struct SeqInstance {
  DictEntry* hSeq = nullptr;
  const uint8_t* pSequence = nullptr;
  int32_t nSeq = 0;
  int32_t client = -1;
  int16_t ticksLeft = 0;
  uint8_t frameIndex = 0;
  uint8_t playing = 0;
};

// Clients are called on trigger frames with (object type, extension index).
using SeqClientFunc = void (*)(int nType, int nXIndex);

// The kinds of owner a client's hook suits, one bit per SeqObject: the
// actors' hooks take the extension index for a sprite's.
constexpr uint8_t kSeqOwnerSprite = 1u << kSeqSprite;
constexpr uint8_t kSeqOwnerAny = (1u << kSeqObjectTypes) - 1;

int seqAddClient(SeqClientFunc client, uint8_t owners = kSeqOwnerSprite);
int seqClientCount();
void seqStart(int nSeq, int nType, int nXIndex, int nClient);
void seqStop(int nType, int nXIndex);
void seqStopAll();
int seqFrameOf(int nType, int nXIndex);
int seqIdOf(int nType, int nXIndex);
SeqInstance* seqInstanceOf(int nType, int nXIndex);
void seqAdvanceAll(int ticks);
void seqQueueTilesById(int nSeq);
void seqCheckAndLoadTiles(const uint8_t* data, uint32_t size);
int seqActiveCount();

// The saved-game block: instances of walls, masked walls, ceilings, floors
// and sprites (20 bytes each), the active list (3 bytes each), the count.
constexpr int kSeqInstanceRecSize = 20;
constexpr int32_t kSeqBlockSize =
    (512 * 4 + 2048) * kSeqInstanceRecSize + kMaxSequences * 3 + 4;
static_assert(kSeqBlockSize == 84996);
void seqSaveBlock(uint8_t out[kSeqBlockSize]);
// False, after a fatal report and with every instance idle, when the block
// names an object without a slot, a client not registered or one whose hook
// does not suit the instance's kind of owner, an active entry
// that does not match a playing instance, or a sequence that cannot be played.
bool seqLoadBlock(const uint8_t in[kSeqBlockSize]);
