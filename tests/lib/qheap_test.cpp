/*
 * Checks the arena allocator through block sizes, pointer distances and free-block counts worked
 * out by hand. A block is the request rounded up to 16 plus 48 bytes: 32 in front of the data and
 * 16 behind it. Allocate cuts from the high end of a free block, and Free merges neighbours and
 * returns the usable size of the result, which many tests use as their probe. Misuse ends the
 * process, so it runs in a child; expectations differ where QHeap::Poisons() reports a sanitizer
 * build.
 */
#include "src/lib/qheap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/lib/error.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

// Rounds heapPtr up to a multiple of 16: 0x1008 gives 0x1010, while an address that is already a
// multiple stays as it is.
uint8_t* ArenaBase(const QHeap& h) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(h.heapPtr) + 15) & ~uintptr_t(15));
}

TEST(QHeap, BlockSizesIncludeHeaderGuardAndRounding) {
  // Block size is the request rounded up to 16, plus 48: 17 becomes 32 + 48 = 80, and 1000 becomes
  // 1008 + 48 = 1056. The pairs 16/17 and 32/33 sit on either side of a rounding step.
  struct Case {
    int32_t request, block;
  } cases[] = {{1, 64}, {16, 64}, {17, 80}, {32, 80}, {33, 96}, {1000, 1056}};
  QHeap heap(1 << 16);
  int32_t whole = heap.LargestFree();
  for (const Case& c : cases) {
    void* p = heap.Allocate(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(heap.BlockSize(p), c.block) << "request " << c.request;
    // Freeing it merges it back into the one free block it was cut from.
    EXPECT_EQ(heap.Free(p), whole);
  }
}

TEST(QHeap, NeighbouringAllocationsComeFromTheHighEnd) {
  QHeap heap(4096);
  // The three requests give blocks of 64, 80 and 96 bytes. Because they differ, a - b == 80 can
  // only be the size of b's block, not of a's.
  uint8_t* a = static_cast<uint8_t*>(heap.Allocate(1));
  uint8_t* b = static_cast<uint8_t*>(heap.Allocate(17));
  uint8_t* c = static_cast<uint8_t*>(heap.Allocate(33));
  // Each new block is cut just below the previous one, so the distance is
  // the lower block's size.
  EXPECT_EQ(a - b, 80);
  EXPECT_EQ(b - c, 96);
}

TEST(QHeap, WholeBlockOrSplitAtNeedPlus32) {
  {
    // Free block of 4096; need 4080 < 4096 < need + 32: handed out whole.
    QHeap heap(4096);
    // Aligning the start would cost some of the 4096 bytes and spoil the exact sizes. GTEST_SKIP
    // returns from the whole test, so the split case below is left out as well.
    if (ArenaBase(heap) != heap.heapPtr) GTEST_SKIP() << "the allocator's blocks are not 16-byte aligned";
    // The request is 4032, so need is 4080. The 16 bytes left over are too few for a block of
    // their own and stay with this one, which is why BlockSize reports 4096.
    void* p = heap.Allocate(4096 - 48 - 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.BlockSize(p), 4096);
    EXPECT_EQ(heap.FreeBlockCount(), 0);
    EXPECT_EQ(heap.Allocate(1), nullptr);
  }
  {
    // need 4064 and need + 32 == 4096: split, allocated part at the high end.
    QHeap heap(4096);
    void* p = heap.Allocate(4096 - 48 - 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.BlockSize(p), 4064);
    // The first 32 is the free remainder at the low end, the second the part of the block in front
    // of its data.
    EXPECT_EQ(static_cast<uint8_t*>(p), heap.heapPtr + 32 + 32);
    EXPECT_EQ(heap.FreeBlockCount(), 1);
    EXPECT_EQ(heap.TotalFree(), 0);  // a 32-byte remainder has no usable bytes
  }
}

TEST(QHeap, FreedNeighboursMergeInEitherOrder) {
  for (int order = 0; order < 2; order++) {
    QHeap heap(1 << 14);
    int32_t initial = heap.LargestFree();
    // Each request of 100 takes 112 + 48 = 160 bytes. From high to low the arena holds a, b, guard
    // and the free remainder.
    void* a = heap.Allocate(100);
    void* b = heap.Allocate(100);
    void* guard = heap.Allocate(100);  // keeps a and b away from the free remainder
    (void)guard;
    // Order 0 frees b first, so a then joins the free block below it; order 1 frees a first, so b
    // joins the one above. Both must return 320 - 48 = 272.
    heap.Free(order ? a : b);
    int32_t merged = heap.Free(order ? b : a);
    EXPECT_EQ(merged, 2 * 160 - 48);
    EXPECT_EQ(heap.FreeBlockCount(), 2);
    // guard lies between the merged block and the remainder, so freeing it has to join on both
    // sides at once.
    heap.Free(guard);
    EXPECT_EQ(heap.FreeBlockCount(), 1);
    EXPECT_EQ(heap.LargestFree(), initial);
  }
}

TEST(QHeap, MiddleThenEndsLeavesOneBlock) {
  QHeap heap(1 << 14);
  heap.Allocate(16);  // fences on both sides keep the free remainder apart
  void* a = heap.Allocate(50);
  void* b = heap.Allocate(60);
  void* c = heap.Allocate(70);
  heap.Allocate(16);
  // The data rounds to 64, 64 and 80 bytes, giving blocks of 112, 112 and 128, 352 together.
  // Freeing the middle first makes a merge downwards and c merge upwards.
  int32_t whole = heap.BlockSize(a) + heap.BlockSize(b) + heap.BlockSize(c);
  int32_t blocksBefore = heap.FreeBlockCount();
  EXPECT_EQ(heap.Free(b), 112 - 48);
  EXPECT_EQ(heap.Free(a), 112 + 112 - 48);
  EXPECT_EQ(heap.Free(c), whole - 48);
  EXPECT_EQ(heap.FreeBlockCount(), blocksBefore + 1);
}

TEST(QHeap, FreeNullReturnsZero) {
  QHeap heap(4096);
  int32_t before = heap.LargestFree();
  EXPECT_EQ(heap.Free(nullptr), 0);
  EXPECT_EQ(heap.LargestFree(), before);
}

TEST(QHeap, FullHeapReturnsNullSilently) {
  // Run in a child so that printed text can be checked: running out of room must return null
  // without a message. A failed expectation inside the child prints too, and so shows up in r.out.
  ChildResult r = RunInChild([] {
    QHeap heap(8192);
    std::vector<void*> blocks;
    while (void* p = heap.Allocate(100)) blocks.push_back(p);
    for (void* p : blocks) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // Without this, a heap that refused the very first request would pass unnoticed.
    if (blocks.empty()) std::abort();
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST(QHeap, OversizedRequestsAreRefused) {
  QHeap heap(1 << 16);
  // INT32_MAX overflows when rounded up to 16. INT32_MAX - 15 is already a multiple of 16 and
  // overflows when the 48 bytes are added. 1 << 16 equals the whole arena and leaves no room for
  // them.
  EXPECT_EQ(heap.Allocate(INT32_MAX), nullptr);
  EXPECT_EQ(heap.Allocate(INT32_MAX - 15), nullptr);
  EXPECT_EQ(heap.Allocate(1 << 16), nullptr);
  // The refusals must leave the heap usable.
  EXPECT_NE(heap.Allocate(1000), nullptr);
}

TEST(QHeap, FatalMisuse) {
  struct Case {
    const char* what;
    void (*body)(QHeap&);
    const char* message;
    int exitCode;
  } cases[] = {
      {"double free",
       [](QHeap& h) {
         void* p = h.Allocate(10);
         h.Free(p);
         h.Free(p);
       },
       "Free on bad or freed block", 1},
      {"double free after merge",
       [](QHeap& h) {
         void* a = h.Allocate(10);
         void* b = h.Allocate(10);
         h.Allocate(10);
         h.Free(a);
         h.Free(b);  // merges into a's block
         h.Free(b);
       },
       "Free on bad or freed block", 1},
      {"pointer outside the arena",
       [](QHeap& h) {
         // Offset 32 leaves room in front of the pointer for a block header, so looking there
         // stays within this array.
         alignas(16) static uint8_t other[64];
         h.Free(other + 32);
       },
       "Free on bad or freed block", 1},
      {"underwrite",
       [](QHeap& h) {
         uint8_t* p = static_cast<uint8_t*>(h.Allocate(10));
         p[-1] = 0;
         h.Free(p);
       },
       "Block underwritten", 1},
      {"overwrite",
       [](QHeap& h) {
         // 32 needs no rounding, so p[32] is already guard; with a request of 10 the same kind of
         // write at p[10] would land in slack.
         uint8_t* p = static_cast<uint8_t*>(h.Allocate(32));
         p[32] = 0;  // first byte of the trailing guard
         h.Free(p);
       },
       "Block overwritten", 1},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      QHeap heap(4096);
      c.body(heap);
      std::printf("survived\n");
    });
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    // In the sanitizer build a write into a guard is caught as it happens.
    bool guardWrite = std::string(c.message).find("Block") == 0;
    // The sanitizer stops the child at the write, before Free can print its message, so the test
    // asks just that the body did not run to its end.
    if (QHeap::Poisons() && guardWrite) {
      EXPECT_EQ(r.out.find("survived"), std::string::npos) << c.what;
      continue;
    }
    EXPECT_NE(r.out.find(std::string("src\\qheap(")), std::string::npos) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(std::string("): ") + c.message + "\n"), std::string::npos) << c.what << ": " << r.out;
  }
}

// In the sanitizer build a read past an entry, before it, into free space or
// into freed data is reported where it happens; the rounding slack is open.
TEST(QHeap, ReadsOutsideAnEntryAreCaughtInTheSanitizerBuild) {
  if (!QHeap::Poisons()) GTEST_SKIP() << "only the sanitizer build marks the arena";
  // The bodies read through volatile so that the compiler can't drop the access. Index -100 lies
  // 68 bytes below the block's start, inside the free space. The extra Allocate(16) in the last
  // case keeps the freed block from merging with that space.
  struct Case {
    const char* what;
    int (*body)(QHeap&);
  } cases[] = {
      {"trailing guard", [](QHeap& h) { return int(static_cast<volatile uint8_t*>(h.Allocate(32))[32]); }},
      {"leading guard", [](QHeap& h) { return int(static_cast<volatile uint8_t*>(h.Allocate(32))[-1]); }},
      {"free space below", [](QHeap& h) { return int(static_cast<volatile uint8_t*>(h.Allocate(32))[-100]); }},
      {"freed data",
       [](QHeap& h) {
         volatile uint8_t* p = static_cast<uint8_t*>(h.Allocate(64));
         h.Allocate(16);
         h.Free(const_cast<uint8_t*>(p));
         return int(p[8]);
       }},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      QHeap heap(4096);
      int v = c.body(heap);
      std::printf("read %d\n", v);
    });
    EXPECT_NE(r.exitCode, 0) << c.what;
    EXPECT_EQ(r.out.find("read"), std::string::npos) << c.what;
  }
  ChildResult r = RunInChild([] {
    QHeap heap(4096);
    volatile uint8_t* p = static_cast<uint8_t*>(heap.Allocate(17));
    std::printf("read %d\n", int(p[31]));  // rounding slack
    heap.Free(const_cast<uint8_t*>(p));
  });
  EXPECT_EQ(r.exitCode, 0);
}

TEST(QHeap, RoundingSlackIsNotWatched) {
  ChildResult r = RunInChild([] {
    QHeap heap(4096);
    uint8_t* p = static_cast<uint8_t*>(heap.Allocate(17));
    std::memset(p + 17, 0x55, 15);  // up to the 32 rounded data bytes
    heap.Free(p);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST(QHeap, NegativeOrZeroRequestIsAnAssertion) {
  for (int32_t size : {0, -1, INT32_MIN}) {
    ChildResult r = RunInChild([size] {
      QHeap heap(4096);
      heap.Allocate(size);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("ERROR ("), std::string::npos);
  }
}

// LimitedAlloc is passed as a plain function pointer and can't carry state, so its limit lives in
// a global.
size_t gLimit = 0;
void* LimitedAlloc(size_t n) { return n > gLimit ? nullptr : std::malloc(n); }

TEST(QHeap, ArenaLoweredInStepsOf4096) {
  QHeapAllocator limited{LimitedAlloc, std::free};
  gLimit = 100000;
  QHeap heap(200000, &limited);
  ASSERT_NE(heap.heapPtr, nullptr);
  // 200000 - k*4096 <= 100000: the first such k is 25, giving 97600.
  EXPECT_EQ(heap.heapSize, 200000 - 25 * 4096);
  EXPECT_NE(heap.Allocate(1000), nullptr);
}

TEST(QHeap, NoArenaAtAllIsFatal) {
  ChildResult r = RunInChild([] {
    QHeapAllocator none{[](size_t) -> void* { return nullptr; }, std::free};
    QHeap heap(100000, &none);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\qheap("), std::string::npos);
  EXPECT_NE(r.out.find("): Allocation failure\n"), std::string::npos);
}

TEST(QHeap, DumpMapWritesOneRecordPerBlock) {
  TempDir dir;
  // DumpMap takes no path and writes to the current directory, so the test moves into a temporary
  // one.
  ScopedChdir cd(dir.path());
  QHeap heap(4096);
  char* p = static_cast<char*>(heap.Allocate(20));
  std::memcpy(p, "Ab1d", 4);
  heap.DumpMap();
  std::string map = dir.Read("MEMFRAG.TXT");
  EXPECT_NE(map.find(" FREE"), std::string::npos);
  // 20 bytes make a block of 32 + 48 = 80. The digit in the data shows as an underscore, while the
  // letters come through unchanged.
  EXPECT_NE(map.find("         80 Ab_d"), std::string::npos) << map;
  heap.Free(p);
}

}  // namespace
