/*
 * Hands out guarded blocks from a single arena, with every block on an address-order list and the
 * free ones also on a free list. Allocate searches the free list, cuts the block to size and fills
 * its guards; Free checks those guards and merges the block with free neighbours found through the
 * address list. Because Free merges on both sides, two free blocks never lie next to each other.
 * Offsets count from base_, and one sentinel value stands for both list heads. QHeapRef ties a
 * holder to the heap so that destruction of either side clears the link.
 */
#include "src/lib/qheap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "src/lib/error.h"

#if defined(__SANITIZE_ADDRESS__)
#define QHEAP_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QHEAP_POISONS 1
#endif
#endif
#ifdef QHEAP_POISONS
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

static constexpr char kSourceName[] = "src\\qheap";

namespace {

const QHeapAllocator kMallocAllocator = {std::malloc, std::free};

inline uint8_t* DataOf(QHeapBlock* b) { return reinterpret_cast<uint8_t*>(b) + kQHeapHeader; }
inline uint8_t* At(QHeapBlock* b, int32_t offset) { return reinterpret_cast<uint8_t*>(b) + offset; }

// In the sanitizer build the free space and the guards are unaddressable,
// so a read or write past an entry inside the arena is caught where it
// happens (the guards catch writes only, and only at the next free).  The
// heap opens a guard while it fills or checks it.  The first 16 header
// bytes of every block and the whole header of a free block stay open: the
// lists live there.
void Poison(void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void Unpoison(void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
void PoisonGuards(QHeapBlock* b) {
  Poison(At(b, kQHeapHeader - kQHeapGuard), kQHeapGuard);
  Poison(At(b, b->size - kQHeapGuard), kQHeapGuard);
}
void UnpoisonGuards(QHeapBlock* b) {
  Unpoison(At(b, kQHeapHeader - kQHeapGuard), kQHeapGuard);
  Unpoison(At(b, b->size - kQHeapGuard), kQHeapGuard);
}
// A free block's space after its header.
void PoisonFree(QHeapBlock* b) { Poison(At(b, kQHeapHeader), size_t(b->size - kQHeapHeader)); }

}  // namespace

QHeap::QHeap(int32_t size, const QHeapAllocator* allocator)
    : allocator_(allocator ? *allocator : kMallocAllocator) {
  dassert(size > 0);
  heapSize = size;
  // Held while the arena is sought and freed afterwards, so that this much memory is left for
  // other users even when the arena had to shrink. A null result is tolerated.
  void* reserve = allocator_.alloc(kQHeapReserve);
  while (heapSize > 0) {
    heapPtr = static_cast<uint8_t*>(allocator_.alloc(size_t(heapSize)));
    if (heapPtr) break;
    // A request of 10000 is retried at 5904 and 1808; the next step is negative, which ends the
    // loop with heapPtr still null.
    heapSize -= 4096;
  }
  if (reserve) allocator_.free(reserve);

  addrHead = {};
  freeHead = {};
  addrHead.prev = addrHead.next = kQHeapSentinel;
  freeHead.prevFree = freeHead.nextFree = kQHeapSentinel;
  if (!heapPtr) {
    heapSize = 0;
    ThrowError("Allocation failure\n");
    return;
  }

  uintptr_t start = reinterpret_cast<uintptr_t>(heapPtr);
  // The start is rounded up and the end down to 16 bytes. An arena of 100 bytes at 0x1008 gives
  // 0x1010 to 0x1060, which is 80 usable bytes.
  uintptr_t first = (start + 15) & ~uintptr_t(15);
  uintptr_t last = (start + uintptr_t(heapSize)) & ~uintptr_t(15);
  base_ = reinterpret_cast<uint8_t*>(first);
  // Both list heads still point at themselves here, so Allocate finds nothing and returns null,
  // and the walks end at once.
  if (last <= first || last - first < uintptr_t(kQHeapHeader)) return;  // no room for a block

  QHeapBlock* b = reinterpret_cast<QHeapBlock*>(base_);
  *b = {};
  b->size = int32_t(last - first);
  b->isFree = 1;
  b->prev = b->next = kQHeapSentinel;
  b->prevFree = b->nextFree = kQHeapSentinel;
  addrHead.prev = addrHead.next = 0;
  freeHead.prevFree = freeHead.nextFree = 0;
  PoisonFree(b);
}

bool QHeap::Poisons() {
#ifdef QHEAP_POISONS
  return true;
#else
  return false;
#endif
}

QHeapRef::~QHeapRef() {
  if (heap_) heap_->holder_ = nullptr;
}

QHeapRef& QHeapRef::operator=(QHeap* heap) {
  if (heap_ && heap_->holder_ == this) heap_->holder_ = nullptr;
  heap_ = heap;
  if (heap) {
    // The earlier holder only loses its pointer; its release routine is not run, since the heap
    // and its contents live on.
    if (heap->holder_ && heap->holder_ != this) heap->holder_->heap_ = nullptr;
    heap->holder_ = this;
  }
  return *this;
}

QHeap::~QHeap() {
  if (holder_) {
    // Cleared before the release routine runs, so the routine already sees a null heap through its
    // holder.
    holder_->heap_ = nullptr;
    holder_->release_();
  }
  if (!heapPtr) return;
  CheckAll();
  // The allocator must get back memory it can touch, so the whole arena is opened, including
  // guards and free space.
  Unpoison(heapPtr, size_t(heapSize));
  allocator_.free(heapPtr);
  heapPtr = nullptr;
}

QHeapBlock* QHeap::AddrAt(uint32_t off) {
  return off == kQHeapSentinel ? &addrHead : reinterpret_cast<QHeapBlock*>(base_ + off);
}

const QHeapBlock* QHeap::AddrAt(uint32_t off) const {
  return off == kQHeapSentinel ? &addrHead : reinterpret_cast<const QHeapBlock*>(base_ + off);
}

QHeapBlock* QHeap::FreeAt(uint32_t off) {
  return off == kQHeapSentinel ? &freeHead : reinterpret_cast<QHeapBlock*>(base_ + off);
}

uint32_t QHeap::OffsetOf(const QHeapBlock* b) const {
  if (b == &addrHead || b == &freeHead) return kQHeapSentinel;
  return uint32_t(reinterpret_cast<const uint8_t*>(b) - base_);
}

void QHeap::UnlinkFree(QHeapBlock* b) {
  // At either end of the list FreeAt returns the list head, so the first and last blocks need no
  // special case.
  FreeAt(b->prevFree)->nextFree = b->nextFree;
  FreeAt(b->nextFree)->prevFree = b->prevFree;
}

void QHeap::UnlinkAddr(QHeapBlock* b) {
  AddrAt(b->prev)->next = b->next;
  AddrAt(b->next)->prev = b->prev;
}

void* QHeap::Allocate(int32_t blockSize) {
  dassert(blockSize > 0);
  dassert(heapPtr != NULL);
  // 64-bit arithmetic: a size near 2^31 must not wrap into a small block.
  int64_t need = ((int64_t(blockSize) + 15) & ~int64_t(15)) + kQHeapOverhead;
  if (need > heapSize) return nullptr;

  for (uint32_t off = freeHead.nextFree; off != kQHeapSentinel;) {
    QHeapBlock* b = FreeAt(off);
    if (!b->isFree) assertFailed("freeNode->isFree", kSourceName, __LINE__);
    if (b->size < need) {
      off = b->nextFree;
      continue;
    }
    QHeapBlock* taken;
    // A remainder below 32 bytes could not hold a header, so the whole block is handed out. A
    // request of 100 needs 112 + 48 = 160: a free block of 176 is taken whole, while one of 192 is
    // cut and leaves a bare 32-byte header.
    if (b->size < need + 32) {
      UnlinkFree(b);
      b->isFree = 0;
      taken = b;
    } else {
      // Cut from the high end so that the free block keeps its list place.
      b->size -= int32_t(need);
      taken = reinterpret_cast<QHeapBlock*>(reinterpret_cast<uint8_t*>(b) + b->size);
      Unpoison(taken, size_t(need));
      *taken = {};
      taken->size = int32_t(need);
      taken->isFree = 0;
      taken->prev = off;
      taken->next = b->next;
      uint32_t tOff = OffsetOf(taken);
      // The old upper neighbour is reached through b->next, so its back link is set before b->next
      // is changed.
      AddrAt(b->next)->prev = tOff;
      b->next = tOff;
    }
    uint8_t* data = DataOf(taken);
    Unpoison(data, size_t(taken->size - kQHeapHeader));
    std::memset(data - kQHeapGuard, kQHeapGuardByte, kQHeapGuard);
    std::memset(reinterpret_cast<uint8_t*>(taken) + taken->size - kQHeapGuard, kQHeapGuardByte, kQHeapGuard);
    PoisonGuards(taken);
    return data;
  }
  return nullptr;
}

bool QHeap::Owns(const void* p) const {
  if (!heapPtr || !p) return false;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  uintptr_t lo = reinterpret_cast<uintptr_t>(base_);
  uintptr_t hi = reinterpret_cast<uintptr_t>(heapPtr) + uintptr_t(heapSize);
  // Sizes are multiples of 16 counted from base_, so each data area lies at a multiple of 16 from
  // it, with at least one header below. Only range and alignment are tested here.
  return a >= lo + kQHeapHeader && a < hi && (a - lo) % 16 == 0;
}

void QHeap::CheckGuards(QHeapBlock* b) {
  UnpoisonGuards(b);
  struct Close {
    QHeapBlock* b;
    // The destructor closes the guards again on every way out, including an exception thrown by
    // ThrowError.
    ~Close() { PoisonGuards(b); }
  } close{b};
  const uint8_t* lead = DataOf(b) - kQHeapGuard;
  for (int i = 0; i < kQHeapGuard; i++) {
    if (lead[i] != kQHeapGuardByte) {
      ThrowError("Block underwritten");
      return;
    }
  }
  const uint8_t* trail = reinterpret_cast<const uint8_t*>(b) + b->size - kQHeapGuard;
  for (int i = 0; i < kQHeapGuard; i++) {
    if (trail[i] != kQHeapGuardByte) {
      ThrowError("Block overwritten");
      return;
    }
  }
}

int32_t QHeap::Free(void* p) {
  if (!p) return 0;
  dassert(heapPtr != NULL);
  // A pointer that is not a data area of this arena is as bad as a freed one.
  if (!Owns(p)) {
    ThrowError("Free on bad or freed block");
    return 0;
  }
  QHeapBlock* b = reinterpret_cast<QHeapBlock*>(static_cast<uint8_t*>(p) - kQHeapHeader);
  // A block merged into a free neighbour lies in poisoned space; its first
  // bytes still tell that it was freed.
  Unpoison(b, kQHeapHeader - kQHeapGuard);
  if (b->isFree) {
    ThrowError("Free on bad or freed block");
    return 0;
  }
  CheckGuards(b);
  // CheckGuards closed the guards again when it returned. They are opened here because prevFree
  // and nextFree lie within the leading guard and are written below.
  UnpoisonGuards(b);

  QHeapBlock* cur = b;
  QHeapBlock* prev = AddrAt(b->prev);
  // A free lower neighbour simply grows and keeps its place on the free list, so b leaves the
  // address list and never joins the free one. Otherwise b becomes the new first entry of the free
  // list.
  if (prev != &addrHead && prev->isFree) {
    prev->size += b->size;
    UnlinkAddr(b);
    b->isFree = 1;  // so that a second free of the same pointer is caught
    cur = prev;
  } else {
    b->isFree = 1;
    b->prevFree = kQHeapSentinel;
    b->nextFree = freeHead.nextFree;
    FreeAt(freeHead.nextFree)->prevFree = OffsetOf(b);
    freeHead.nextFree = OffsetOf(b);
  }
  // Looked up from cur, which may be the lower neighbour by now. The upper block leaves both
  // lists, because its space becomes part of cur.
  QHeapBlock* next = AddrAt(cur->next);
  if (next != &addrHead && next->isFree) {
    cur->size += next->size;
    UnlinkFree(next);
    UnlinkAddr(next);
  }
  PoisonFree(cur);
  // Tells CacheAlloc in the resource code how large a request now fits: blocks of 64 and 160
  // merged to 224 give 176.
  return cur->size - kQHeapOverhead;
}

void QHeap::CheckAll() {
  if (!heapPtr) return;
  for (uint32_t off = addrHead.next; off != kQHeapSentinel;) {
    QHeapBlock* b = AddrAt(off);
    if (!b->isFree) CheckGuards(b);
    off = b->next;
  }
}

void QHeap::DumpMap() {
  if (!heapPtr) return;
  std::string out;
  char line[64];
  for (uint32_t off = addrHead.next; off != kQHeapSentinel;) {
    QHeapBlock* b = AddrAt(off);
    if (b->isFree) {
      std::snprintf(line, sizeof line, "%p %10d FREE", static_cast<void*>(b), b->size);
    } else {
      char tag[5];
      const uint8_t* d = DataOf(b);
      for (int i = 0; i < 4; i++) {
        // Reading four bytes is within bounds for any allocation, since the smallest request is
        // rounded up to 16 data bytes. Bytes other than letters show as underscores.
        uint8_t c = d[i];
        tag[i] = ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? char(c) : '_';
      }
      tag[4] = 0;
      std::snprintf(line, sizeof line, "%p %10d %4s", static_cast<void*>(b), b->size, tag);
    }
    out += line;
    off = b->next;
  }
  plt::WriteFileAtomic("MEMFRAG.TXT", out.data(), out.size());
}

int32_t QHeap::BlockSize(const void* p) const {
  if (!Owns(p)) return 0;
  return reinterpret_cast<const QHeapBlock*>(static_cast<const uint8_t*>(p) - kQHeapHeader)->size;
}

int32_t QHeap::LargestFree() const {
  int32_t best = 0;
  for (uint32_t off = freeHead.nextFree; off != kQHeapSentinel;) {
    const QHeapBlock* b = reinterpret_cast<const QHeapBlock*>(base_ + off);
    // A bare 32-byte remainder would count as -16, so it never replaces the starting 0.
    if (b->size - kQHeapOverhead > best) best = b->size - kQHeapOverhead;
    off = b->nextFree;
  }
  return best;
}

int32_t QHeap::TotalFree() const {
  int32_t total = 0;
  for (uint32_t off = freeHead.nextFree; off != kQHeapSentinel;) {
    const QHeapBlock* b = reinterpret_cast<const QHeapBlock*>(base_ + off);
    if (b->size > kQHeapOverhead) total += b->size - kQHeapOverhead;
    off = b->nextFree;
  }
  return total;
}

int32_t QHeap::FreeBlockCount() const {
  int32_t n = 0;
  for (uint32_t off = freeHead.nextFree; off != kQHeapSentinel;) {
    n++;
    off = reinterpret_cast<const QHeapBlock*>(base_ + off)->nextFree;
  }
  return n;
}
