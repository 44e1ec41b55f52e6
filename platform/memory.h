// Memory figures in the form of the DOS extender's free-memory record.
#pragma once

#include <cstdint>

namespace plt {

// The 48-byte free-memory information record (little-endian u32 fields).
struct DpmiMemInfo {
  uint32_t largestFreeBlock;     // bytes
  uint32_t maxUnlockedPages;
  uint32_t maxLockedPages;
  uint32_t linearSpacePages;
  uint32_t totalUnlockedPages;
  uint32_t totalFreePages;
  uint32_t totalPhysicalPages;
  uint32_t freeLinearPages;
  uint32_t pagingFilePages;
  uint32_t reserved[3];
};
static_assert(sizeof(DpmiMemInfo) == 48);

// Fills the record from the host.  A 64-bit host reports far more than any
// arena the programs take in one piece, so the figures are capped.  The
// environment variable DREKO_MEMORY ("<free bytes>[,<physical bytes>]") or
// SetMemInfoOverride() force figures for tests.
void GetDpmiMemInfo(DpmiMemInfo* info);

// Serialised form of the record, field by field.
void GetDpmiMemInfoBytes(uint8_t out[48]);

// nullptr removes the override.
void SetMemInfoOverride(const DpmiMemInfo* info);

constexpr uint64_t kMemFreeCap = 256ull << 20;
constexpr uint64_t kMemLinearCap = 2ull << 30;

}  // namespace plt
