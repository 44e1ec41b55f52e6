// The resource heap: one arena cut into guarded blocks in address order, with
// a separate first-fit free list.
//
// Every block starts on a 16-byte boundary and its size is a multiple of 16:
// a 32-byte header (whose last 16 bytes are the leading guard while the block
// is allocated), the data area, and a 16-byte trailing guard.  The links are
// 32-bit offsets into the arena so that the header stays 32 bytes on a 64-bit
// host and 48 bytes of overhead per allocation hold.
//
// In the sanitizer build the free space and the guards are unaddressable to
// AddressSanitizer (Poisons() says so), so a read or write past an entry
// inside the arena is reported where it happens; the rounding slack between
// the requested size and the trailing guard stays open, as it is unwatched.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the arena (and the start-up reserve) come from; tests inject one that
// fails above a size.
struct QHeapAllocator {
  void* (*alloc)(size_t size);
  void (*free)(void* block);
};

struct QHeapBlock {
  uint32_t prev;      // address order; kQHeapSentinel = the list head
  uint32_t next;
  int32_t size;       // header + data + trailing guard
  uint8_t isFree;
  uint8_t pad[3];
  uint32_t prevFree;  // free list; overlaid by the leading guard when allocated
  uint32_t nextFree;
  uint8_t pad2[8];
};
static_assert(sizeof(QHeapBlock) == 32);

constexpr uint32_t kQHeapSentinel = 0xFFFFFFFFu;
constexpr int32_t kQHeapHeader = 32;
constexpr int32_t kQHeapGuard = 16;
constexpr int32_t kQHeapOverhead = kQHeapHeader + kQHeapGuard;  // 48
constexpr uint8_t kQHeapGuardByte = 0xCC;
constexpr int32_t kQHeapReserve = 131072;

class QHeap;

// A holder's pointer to a heap, which the heap clears when it is destroyed,
// running the holder's release routine first so that the holder forgets
// what lived in it.  A heap has at most one such holder: assigning the heap
// to another takes it from the first.
class QHeapRef {
 public:
  constexpr explicit QHeapRef(void (*release)()) : release_(release) {}
  ~QHeapRef();
  QHeapRef(const QHeapRef&) = delete;
  QHeapRef& operator=(const QHeapRef&) = delete;
  QHeapRef& operator=(QHeap* heap);
  QHeap* operator->() const { return heap_; }
  operator QHeap*() const { return heap_; }

 private:
  friend class QHeap;
  QHeap* heap_ = nullptr;
  void (*release_)();
};

class QHeap {
 public:
  explicit QHeap(int32_t heapSize, const QHeapAllocator* allocator = nullptr);
  ~QHeap();
  QHeap(const QHeap&) = delete;
  QHeap& operator=(const QHeap&) = delete;

  // A 16-byte aligned data area of at least blockSize bytes, or null when no
  // free block is large enough.  Never purges.
  void* Allocate(int32_t blockSize);
  // Returns the usable size of the free block that results after merging; 0
  // for a null pointer.
  int32_t Free(void* p);
  void CheckAll();
  // Writes "MEMFRAG.TXT"; a debugging aid only.
  void DumpMap();

  // Inspection, for tests and the memory report.
  int32_t BlockSize(const void* p) const;   // whole block of an allocated data pointer
  int32_t LargestFree() const;              // largest usable free size
  int32_t TotalFree() const;                // usable bytes over all free blocks
  int32_t FreeBlockCount() const;
  bool Owns(const void* p) const;
  // Whether this build marks free space and guards for AddressSanitizer.
  static bool Poisons();

  uint8_t* heapPtr = nullptr;  // the arena as obtained; null if construction failed
  QHeapBlock addrHead{};       // address-list sentinel
  QHeapBlock freeHead{};       // free-list sentinel
  int32_t heapSize = 0;        // arena size actually obtained

 private:
  QHeapBlock* AddrAt(uint32_t off);
  QHeapBlock* FreeAt(uint32_t off);
  const QHeapBlock* AddrAt(uint32_t off) const;
  uint32_t OffsetOf(const QHeapBlock* b) const;
  void CheckGuards(QHeapBlock* b);
  void UnlinkFree(QHeapBlock* b);
  void UnlinkAddr(QHeapBlock* b);

  friend class QHeapRef;
  uint8_t* base_ = nullptr;    // first 16-byte boundary inside the arena
  QHeapAllocator allocator_{};
  QHeapRef* holder_ = nullptr;
};
