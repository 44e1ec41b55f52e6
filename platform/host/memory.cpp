/*
 * Answers DPMI-style memory queries from the first source available: an override set by the
 * program, then the DREKO_MEMORY variable, then the system's own figures. The last two are capped
 * and turned into 4096-byte pages; an override is returned unchanged.
 */
#include "platform/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/sysinfo.h>

namespace plt {

namespace {
bool gHaveOverride = false;
DpmiMemInfo gOverride;

// Caps come first, so the casts to 32 bits work on limited values. Pages round down: 10000 free
// bytes give 2.
DpmiMemInfo Fill(uint64_t freeBytes, uint64_t physBytes) {
  freeBytes = std::min(freeBytes, kMemFreeCap);
  physBytes = std::min(physBytes, kMemLinearCap);
  DpmiMemInfo m{};
  uint32_t freePages = uint32_t(freeBytes / 4096);
  m.largestFreeBlock = uint32_t(freeBytes);
  m.maxUnlockedPages = freePages;
  m.maxLockedPages = freePages;
  m.linearSpacePages = uint32_t(kMemLinearCap / 4096);
  m.totalUnlockedPages = uint32_t(physBytes / 4096);
  m.totalFreePages = freePages;
  m.totalPhysicalPages = uint32_t(physBytes / 4096);
  m.freeLinearPages = uint32_t(std::min<uint64_t>(kMemLinearCap, std::max(freeBytes, physBytes)) / 4096);
  m.pagingFilePages = 0;
  return m;
}
}  // namespace

void SetMemInfoOverride(const DpmiMemInfo* info) {
  gHaveOverride = info != nullptr;
  if (info) gOverride = *info;
}

void GetDpmiMemInfo(DpmiMemInfo* info) {
  if (gHaveOverride) {
    *info = gOverride;
    return;
  }
  if (const char* env = std::getenv("DREKO_MEMORY")) {
    char* end = nullptr;
    uint64_t freeBytes = std::strtoull(env, &end, 0);
    uint64_t physBytes = freeBytes;
    // "8388608,16777216" sets free and physical bytes apart; one number serves for both. Base 0
    // also accepts hex such as 0x800000.
    if (end && *end == ',') physBytes = std::strtoull(end + 1, nullptr, 0);
    *info = Fill(freeBytes, physBytes);
    return;
  }
  struct sysinfo si;
  uint64_t freeBytes = kMemFreeCap, physBytes = kMemLinearCap;
  if (::sysinfo(&si) == 0) {
    // sysinfo counts in units of mem_unit bytes; widening first avoids overflow.
    freeBytes = uint64_t(si.freeram + si.bufferram) * si.mem_unit;
    physBytes = uint64_t(si.totalram) * si.mem_unit;
  }
  *info = Fill(freeBytes, physBytes);
}

void GetDpmiMemInfoBytes(uint8_t out[48]) {
  DpmiMemInfo m;
  GetDpmiMemInfo(&m);
  // Relies on the structure being twelve adjacent 32-bit fields in output order. Each is stored
  // low byte first: 0x00012345 becomes 45 23 01 00.
  const uint32_t* f = &m.largestFreeBlock;
  for (int i = 0; i < 12; i++) {
    uint32_t v = f[i];
    out[i * 4 + 0] = uint8_t(v);
    out[i * 4 + 1] = uint8_t(v >> 8);
    out[i * 4 + 2] = uint8_t(v >> 16);
    out[i * 4 + 3] = uint8_t(v >> 24);
  }
}

}  // namespace plt
