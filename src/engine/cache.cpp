/*
 * Hands out pieces of one memory block and evicts the cheapest run of neighbours when space is
 * needed. cacheinit must run first: it fills the weight table and makes the single free piece.
 * cacheallocate splits and takes over pieces, cacherelease frees and merges them, and cacheage
 * lowers locks so that pieces grow cheaper to evict. They share gPiece, which is kept in address
 * order without gaps.
 */
#include "src/engine/cache.h"

#include <cstdio>

#include "platform/exit.h"

namespace {

// The cache keeps pointers to the owner's variable and lock byte and goes through them later, so
// both must outlive the piece.
struct CachePiece {
  uint8_t* address;
  int32_t length;
  void** owner;   // null for a free piece
  uint8_t* lock;  // the owner's lock byte; a free piece points at kFreeLock
};

uint8_t kFreeLock = 0;
CachePiece gPiece[kMaxCachePieces];
int32_t gPieceCount;
int32_t gCacheSize;
int32_t gAgeIndex;
uint32_t gLockWeight[kCacheLockNever];

void RemovePieces(int first, int count) {
  for (int i = first; i + count < gPieceCount; i++) gPiece[i] = gPiece[i + count];
  gPieceCount -= count;
}

bool InsertPiece(int at, const CachePiece& piece) {
  if (gPieceCount >= kMaxCachePieces) return false;
  for (int i = gPieceCount; i > at; i--) gPiece[i] = gPiece[i - 1];
  gPiece[at] = piece;
  gPieceCount++;
  return true;
}

bool IsFree(int i) { return i >= 0 && i < gPieceCount && gPiece[i].owner == nullptr; }

}  // namespace

void cacheinit(void* start, int32_t size) {
  // The weight rises steeply towards 199: a piece of 65536 bytes costs 41 at lock 1 but 8192 at
  // lock 199.
  for (int i = 1; i < kCacheLockNever; i++) gLockWeight[i] = (1u << 28) / uint32_t(200 - i);
  uint8_t* p = static_cast<uint8_t*>(start);
  int32_t skip = int32_t((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15);
  gPieceCount = 0;
  gAgeIndex = 0;
  gCacheSize = size > skip ? (size - skip) & ~15 : 0;
  if (gCacheSize > 0) gPiece[gPieceCount++] = CachePiece{p + skip, gCacheSize, nullptr, &kFreeLock};
}

void cacheallocate(void** owner, int32_t size, uint8_t* lock) {
  if (size < 0 || size > gCacheSize) {
    std::printf("Cachesize: %ld\n", long(gCacheSize));
    std::printf("*Newhandle: 0x%lx, Newbytes: %ld, *Newlock: %d\n",
                (unsigned long)(uintptr_t)(owner ? *owner : nullptr), long(size), lock ? *lock : 0);
    std::printf("BUFFER TOO BIG TO FIT IN CACHE!\n");
    cachereport();
  }
  if (lock == nullptr || *lock == 0) {
    std::printf("ALLOCACHE CALLED WITH LOCK OF 0!\n");
    cachereport();
  }
  int32_t need = int32_t((int64_t(size) + 15) & ~int64_t(15));
  if (need == 0) need = 16;
  int bestStart = -1, bestEnd = -1;
  uint64_t bestCost = ~0ull;
  // Tries runs of adjacent pieces from the top of the block down. A run ends as soon as it covers
  // the need, and is dropped at a never-evictable lock or once it costs as much as the best so
  // far; a run costing nothing ends the search.
  for (int z = gPieceCount - 1; z >= 0; z--) {
    uint64_t cost = 0;
    int64_t covered = 0;
    int end = z;
    bool possible = true;
    while (covered < need) {
      if (end >= gPieceCount) {
        possible = false;
        break;
      }
      uint8_t l = *gPiece[end].lock;
      if (l >= kCacheLockNever) {
        possible = false;
        break;
      }
      if (l > 0) cost += (uint64_t(uint32_t(gPiece[end].length) + 65536u) * gLockWeight[l]) >> 32;
      if (cost >= bestCost) {
        possible = false;
        break;
      }
      covered += gPiece[end].length;
      end++;
    }
    if (!possible) continue;
    bestCost = cost;
    bestStart = z;
    bestEnd = end;
    if (cost == 0) break;
  }
  if (bestStart < 0) {
    std::printf("CACHE SPACE ALL LOCKED UP!\n");
    cachereport();
  }
  int32_t runLength = 0;
  for (int i = bestStart; i < bestEnd; i++) {
    // The cleared pointer is how an evicted owner learns that its data is gone.
    if (gPiece[i].owner) *gPiece[i].owner = nullptr;
    runLength += gPiece[i].length;
  }
  uint8_t* address = gPiece[bestStart].address;
  RemovePieces(bestStart + 1, bestEnd - bestStart - 1);
  // With the table full, the owner keeps the whole run rather than fail.
  int32_t rest = runLength - need;
  if (rest > 0 && !InsertPiece(bestStart + 1, CachePiece{address + need, rest, nullptr, &kFreeLock})) need = runLength;
  gPiece[bestStart] = CachePiece{address, need, owner, lock};
  *owner = address;
  // A free remainder joins a free piece after it.
  if (rest > 0 && need < runLength && IsFree(bestStart + 2)) {
    gPiece[bestStart + 1].length += gPiece[bestStart + 2].length;
    RemovePieces(bestStart + 2, 1);
  }
}

void cacherelease(void* address) {
  for (int i = 0; i < gPieceCount; i++) {
    if (gPiece[i].owner == nullptr || *gPiece[i].owner != address) continue;
    *gPiece[i].owner = nullptr;
    gPiece[i].owner = nullptr;
    gPiece[i].lock = &kFreeLock;
    // The piece after is merged first, while i still names this one. After a merge into the piece
    // before, i steps back so that the loop does not skip the piece that moved into this slot.
    if (IsFree(i + 1)) {
      gPiece[i].length += gPiece[i + 1].length;
      RemovePieces(i + 1, 1);
    }
    if (IsFree(i - 1)) {
      gPiece[i - 1].length += gPiece[i].length;
      RemovePieces(i, 1);
      i--;
    }
  }
}

void cacheage() {
  if (gPieceCount == 0) return;
  // At least one piece per call, so a small cache ages too.
  int32_t count = (gPieceCount + 15) >> 4;
  for (int32_t k = 0; k < count; k++) {
    if (--gAgeIndex < 0) gAgeIndex = gPieceCount - 1;
    // Merges since the last call may have left the index past the end.
    if (gAgeIndex >= gPieceCount) gAgeIndex = gPieceCount - 1;
    uint8_t* l = gPiece[gAgeIndex].lock;
    // Lock 1 is not lowered to 0, so ageing alone never makes a piece free to evict.
    if (*l >= 2 && *l < kCacheLockNever) (*l)--;
  }
}

void cacheprint() {
  std::printf("Cachesize = %ld\n", long(gCacheSize));
  std::printf("Cacnum = %ld\n", long(gPieceCount));
  int64_t sum = 0;
  for (int i = 0; i < gPieceCount; i++) {
    std::printf("%ld- ", long(i));
    std::printf("ptr: 0x%lx, ", (unsigned long)(uintptr_t)gPiece[i].address);
    std::printf("leng: %ld, ", long(gPiece[i].length));
    std::printf("lock: %ld\n", long(*gPiece[i].lock));
    // The pieces cover the block without gaps, so this sum should equal gCacheSize.
    sum += gPiece[i].length;
  }
  std::printf("Cache length sum = %ld\n", long(sum));
}

void cachereport() {
  plt::SetTextMode();
  cacheprint();
  // These are faults of the program: the run does not end as a success.
  plt::ExitRun(1);
}

int32_t cachepiececount() { return gPieceCount; }
