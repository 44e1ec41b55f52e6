/*
 * Tests the group archive reader, the LZW block and record coder and the cache allocator on files
 * and memory blocks the tests build themselves. The group tests write archives made by MakeGroup
 * into a temporary directory and read members back through integer handles. The LZW tests pack and
 * unpack data, then damage single fields and expect a refusal. The cache tests work in a 1024-byte
 * block and watch it through owner pointers, lock bytes and the piece count. Groups and cache keep
 * state outside the tests, so their fixtures set it up and take it down around each test.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/engine/cache.h"
#include "src/engine/group.h"
#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

struct Member {
  std::string name;
  std::string data;
};

// A group file assembled at its documented offsets.
std::string MakeGroup(const std::vector<Member>& members, int32_t countOverride = -1) {
  // The magic is exactly 12 bytes and the count sits at offset 12, so the header takes 16.
  // Directory entries of 16 bytes follow, then the data in the same order. No offsets are stored:
  // with two members the data starts at 16 + 2 * 16 = 48.
  std::string out = "VexelArchive";
  out.append(4, '\0');
  // A negative override selects the real count, so a test that needs a negative count has to patch
  // it into the finished bytes.
  PutLE32(reinterpret_cast<uint8_t*>(out.data()) + 12,
          uint32_t(countOverride >= 0 ? countOverride : int32_t(members.size())));
  for (const Member& m : members) {
    std::string entry(16, '\0');
    // Shorter names stay padded with zeros, a name of 12 characters fills the field, and a longer
    // one is cut.
    std::memcpy(entry.data(), m.name.data(), std::min<size_t>(12, m.name.size()));
    PutLE32(reinterpret_cast<uint8_t*>(entry.data()) + 12, uint32_t(m.data.size()));
    out += entry;
  }
  for (const Member& m : members) out += m.data;
  return out;
}

// Runs each test inside its own directory, with Resource::heap pointing at a heap owned by the
// fixture. That pointer outlives the fixture, so TearDown has to put the old one back before heap_
// is destroyed.
class GroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = new ScopedChdir(dir_.path());
    old_ = Resource::heap;
    Resource::heap = &heap_;
  }
  void TearDown() override {
    // The groups are closed first, while Resource::heap is still the heap they were registered
    // under.
    groupcloseall();
    Resource::heap = old_;
    delete cd_;
  }
  TempDir dir_;
  ScopedChdir* cd_ = nullptr;
  QHeap heap_{1 << 20};
  QHeap* old_ = nullptr;
};

TEST_F(GroupTest, MembersAreFoundWithoutCaseAndReadUpToTheirEnd) {
  dir_.Write("G.GRP", MakeGroup({{"TABLES.DAT", "0123456789"}, {"TWELVECHARS1", "abc"}, {"X", ""}}));
  dir_.Write("ONDISK.DAT", "disk");
  ASSERT_EQ(groupregister("g.grp"), 0);
  int h = groupopen("tables.dat", 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(grouplength(h), 10);
  char buf[16] = {};
  EXPECT_EQ(groupread(h, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(groupread(h, buf, 16), 6) << "only the bytes left in the member";
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(groupread(h, buf, 16), 0);
  // Origin 2 counts from the end of the member: 10 - 3 = 7, which leaves three bytes to read.
  EXPECT_EQ(groupseek(h, -3, 2), 7);
  EXPECT_EQ(groupread(h, buf, 16), 3);
  // The last read left the position at 10, so 11 back from there would be -1.
  EXPECT_EQ(groupseek(h, -11, 1), -1) << "before the start";
  // A twelve-character name has no terminator in the file.
  int h2 = groupopen("twelvechars1", 1);
  ASSERT_GE(h2, 0);
  EXPECT_EQ(groupread(h2, buf, 16), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(groupopen("twelvechars", 1), -1) << "a prefix is no match";
  // The first 12 characters equal the stored name, so a comparison that stops at the field width
  // would wrongly match.
  EXPECT_EQ(groupopen("twelvechars12", 1), -1);
  // Flag 0 prefers the disk and falls back to the groups.
  int h3 = groupopen("ondisk.dat", 0);
  EXPECT_EQ(groupread(h3, buf, 16), 4);
  int h4 = groupopen("TABLES.DAT", 0);
  EXPECT_EQ(grouplength(h4), 10);
  EXPECT_EQ(groupopen("ondisk.dat", 1), -1) << "flag 1 searches group 0 only";
  groupcloseall();
  // The handles outlive their group and still have to be closed one by one.
  EXPECT_EQ(groupread(h, buf, 1), 0) << "a member of a closed group reads nothing";
  for (int x : {h, h2, h3, h4}) groupclose(x);
}

TEST_F(GroupTest, InterleavedReadsOfTwoMembersSeekTheGroup) {
  dir_.Write("G.GRP", MakeGroup({{"A", "aaaaaa"}, {"B", "bbbbbb"}}));
  ASSERT_EQ(groupregister("G.GRP"), 0);
  // A's data lies at offsets 48 to 53 and B's at 54 to 59. After the read from b ends at 57, a
  // read from a that merely went on from there would return "bbb" instead of the rest of A.
  int a = groupopen("A", 1), b = groupopen("B", 1);
  char x[3] = {}, y[3] = {};
  EXPECT_EQ(groupread(a, x, 3), 3);
  EXPECT_EQ(groupread(b, y, 3), 3);
  EXPECT_EQ(groupread(a, x, 3), 3);
  EXPECT_EQ(std::string(x, 3), "aaa");
  EXPECT_EQ(std::string(y, 3), "bbb");
  groupclose(a);
  groupclose(b);
}

TEST_F(GroupTest, LaterGroupsAndLaterEntriesWin) {
  dir_.Write("ONE.GRP", MakeGroup({{"F", "1a"}, {"F", "1b"}}));
  dir_.Write("TWO.GRP", MakeGroup({{"F", "2"}}));
  ASSERT_EQ(groupregister("ONE.GRP"), 0);
  ASSERT_EQ(groupregister("TWO.GRP"), 1);
  char buf[4] = {};
  // Flag 0 finds the group registered last, and flag 1 below goes to group 0, where the second of
  // the two equal names is the one opened.
  int h = groupopen("f", 0);
  EXPECT_EQ(groupread(h, buf, 4), 1);
  EXPECT_EQ(buf[0], '2');
  groupclose(h);
  h = groupopen("f", 1);
  EXPECT_EQ(groupread(h, buf, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "1b");
  groupclose(h);
}

TEST_F(GroupTest, BadGroupFilesAreRefused) {
  std::string good = MakeGroup({{"A", "abcd"}});
  std::string badMagic = good;
  badMagic[0] = 'v';
  std::string bigSize = good;
  // Offset 16 + 12 is the size field of the first entry. A size of 5 reaches one byte past the
  // four bytes of data.
  PutLE32(reinterpret_cast<uint8_t*>(bigSize.data()) + 16 + 12, 5);
  std::string negSize = good;
  PutLE32(reinterpret_cast<uint8_t*>(negSize.data()) + 16 + 12, 0xFFFFFFFF);
  // A count of 2 needs a directory up to offset 48, but this file ends at 36. The next one holds a
  // count of -1, and the last stops inside the magic.
  for (const std::string& bytes : {badMagic, bigSize, negSize, MakeGroup({{"A", "abcd"}}, 2),
                                   MakeGroup({{"A", "abcd"}}, -1).replace(12, 4, "\xff\xff\xff\xff"),
                                   good.substr(0, 10)}) {
    dir_.Write("BAD.GRP", bytes);
    EXPECT_EQ(groupregister("BAD.GRP"), -1);
  }
  EXPECT_EQ(groupregister("NONE.GRP"), -1);
  dir_.Write("G.GRP", good);
  // Numbering starts at 0, so the refused files above must not have used up any slots. The same
  // file may be registered more than once.
  for (int i = 0; i < kMaxGroupFiles; i++) EXPECT_EQ(groupregister("G.GRP"), i);
  EXPECT_EQ(groupregister("G.GRP"), -1) << "four groups at most";
}

TEST(Lzw, BlocksRoundTripAndIncompressibleDataIsStoredPlain) {
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back({'a'});
  inputs.push_back(std::vector<uint8_t>(kLzwBlockSize, 7));
  std::vector<uint8_t> text;
  for (int i = 0; i < 5000; i++) text.push_back(uint8_t("abababcabcd"[i % 11]));
  inputs.push_back(text);
  std::vector<uint8_t> noise;
  uint32_t seed = 1;
  // The fixed seed gives the same noise on every run; unsigned arithmetic wraps, and bits 16 to 23
  // of each step are kept.
  for (int i = 0; i < kLzwBlockSize; i++) noise.push_back(uint8_t((seed = seed * 1103515245 + 12345) >> 16));
  inputs.push_back(noise);
  for (const auto& in : inputs) {
    // Plain storage is the worst case, so the input size plus one header is always enough room.
    std::vector<uint8_t> block(in.size() + kLzwBlockHeaderSize);
    int32_t size = lzwpack(in.data(), int32_t(in.size()), block.data());
    ASSERT_GT(size, 0);
    ASSERT_LE(size, int32_t(in.size()) + kLzwBlockHeaderSize);
    EXPECT_EQ(GetLE16(block.data()), in.size());
    int32_t codes = GetLE16(block.data() + 2);
    // The header holds the unpacked length at 0 and the code count at 2. A count of 0 marks a
    // block whose bytes are stored as they are.
    EXPECT_EQ(size, kLzwBlockHeaderSize + (codes ? lzwcodebytes(codes) : int32_t(in.size())));
    std::vector<uint8_t> out(in.size());
    EXPECT_EQ(lzwunpack(block.data(), size, out.data(), int32_t(out.size())), int32_t(in.size()));
    EXPECT_EQ(out, in);
    EXPECT_EQ(lzwunpack(block.data(), size - 1, out.data(), int32_t(out.size())), -1) << "cut short";
  }
  std::vector<uint8_t> block(kLzwBlockSize + 4);
  EXPECT_EQ(GetLE16(block.data() + 2), 0);
  lzwpack(inputs[1].data(), kLzwBlockSize, block.data());
  EXPECT_GT(GetLE16(block.data() + 2), 0) << "a run of one byte compresses";
  // The block still holds the nonzero count of the run packed before, so the 0 expected next must
  // have been written by this call.
  lzwpack(noise.data(), kLzwBlockSize, block.data());
  EXPECT_EQ(GetLE16(block.data() + 2), 0) << "noise is stored plain";
  EXPECT_EQ(lzwpack(noise.data(), 0, block.data()), -1);
  EXPECT_EQ(lzwpack(noise.data(), kLzwBlockSize + 1, block.data()), -1);
}

TEST(Lzw, CorruptBlocksAreRefused) {
  uint8_t in[64];
  for (int i = 0; i < 64; i++) in[i] = uint8_t(i % 3);
  uint8_t block[68], out[64];
  int32_t size = lzwpack(in, 64, block);
  ASSERT_GT(GetLE16(block + 2), 0);
  uint8_t bad[68];
  std::memcpy(bad, block, 68);
  bad[4] = 0xFF;  // the first code names no single byte
  // One byte reaches only 255; the extra bit in the next byte takes the code beyond the single
  // byte values.
  bad[5] |= 1;
  EXPECT_EQ(lzwunpack(bad, size, out, 64), -1);
  std::memcpy(bad, block, 68);
  PutLE16(bad, 0);
  EXPECT_EQ(lzwunpack(bad, size, out, 64), -1) << "empty block";
  std::memcpy(bad, block, 68);
  // The codes still produce 64 bytes, one more than the header now admits.
  PutLE16(bad, 63);
  EXPECT_EQ(lzwunpack(bad, size, out, 64), -1) << "codes expand past the stated length";
  EXPECT_EQ(lzwunpack(block, size, out, 32), -1) << "does not fit";
  std::memcpy(bad, block, 68);
  // Each code stands for at least one byte, so 64 bytes can never need 65 codes.
  PutLE16(bad + 2, 65);
  EXPECT_EQ(lzwunpack(bad, size, out, 64), -1) << "more codes than bytes";
}

TEST(Lzw, RecordsRoundTripThroughStreamsAndGroupHandles) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  struct Rec {
    uint8_t b[40];
  };
  std::vector<Rec> recs(1000);
  // Byte k grows by k + 1 from one record to the next, modulo 256, so the difference between
  // neighbouring records is the same all the way through.
  for (size_t i = 0; i < recs.size(); i++)
    for (int k = 0; k < 40; k++) recs[i].b[k] = uint8_t(i * (k + 1) + k);
  int f = plt::FileOpen("recs.bin", plt::kFileWrite | plt::kFileCreate | plt::kFileTruncate);
  ASSERT_TRUE(lzwwriterecords(recs.data(), 40, 1000, f));
  plt::FileClose(f);
  EXPECT_LT(dir.Read("recs.bin").size(), 40000u) << "the differences compress";
  std::vector<Rec> back(1000);
  f = plt::FileOpen("recs.bin", plt::kFileRead);
  ASSERT_TRUE(lzwreadrecordsfile(back.data(), 40, 1000, f));
  plt::FileClose(f);
  EXPECT_EQ(std::memcmp(back.data(), recs.data(), 40000), 0);
  // Cleared so that the second comparison cannot pass on what the first read left behind.
  std::memset(back.data(), 0, 40000);
  int h = groupopen("recs.bin", 0);
  ASSERT_TRUE(lzwreadrecords(back.data(), 40, 1000, h));
  groupclose(h);
  EXPECT_EQ(std::memcmp(back.data(), recs.data(), 40000), 0);
  // Asking for more records than were written runs into the end.
  h = groupopen("recs.bin", 0);
  std::vector<Rec> more(1001);
  EXPECT_FALSE(lzwreadrecords(more.data(), 40, 1001, h));
  groupclose(h);
  EXPECT_FALSE(lzwreadrecords(more.data(), 0, 1, h));
}

// Gives the cache a block that lives in the fixture. TearDown detaches it, since both the block
// and the owners in the test body are gone afterwards.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override { cacheinit(block_, sizeof block_); }
  void TearDown() override { cacheinit(nullptr, 0); }
  alignas(16) uint8_t block_[1024];
};

TEST_F(CacheTest, AllocationsFillTheBlockAndReleaseMerges) {
  void *a = nullptr, *b = nullptr, *c = nullptr;
  uint8_t la = 1, lb = 1, lc = 1;
  cacheallocate(&a, 100, &la);  // rounded to 112
  cacheallocate(&b, 16, &lb);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The pieces are 112, 16 and a free rest of 896 bytes.
  EXPECT_EQ(cachepiececount(), 3);
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 112) << "free space is taken first, last piece first";
  cacherelease(b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(cachepiececount(), 2) << "merged with the free rest";
  cacherelease(a);
  EXPECT_EQ(cachepiececount(), 1);
  // A request for the whole block succeeds only if the releases left a single free piece.
  cacheallocate(&c, 1024, &lc);
  EXPECT_EQ(c, block_);
  cacherelease(&la);  // no owner holds this address
  EXPECT_EQ(cachepiececount(), 1);
}

TEST_F(CacheTest, EvictsTheCheapestRunAndClearsItsOwners) {
  void *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  uint8_t la = 1, lb = 150, lc = 1, ld = 1;
  cacheallocate(&a, 512, &la);
  cacheallocate(&b, 512, &lb);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The block is full, so a's 512 bytes are evicted and split into 256 for c and 256 free, which d
  // takes later.
  cacheallocate(&c, 256, &lc);
  EXPECT_EQ(a, nullptr) << "the piece with the lower lock goes";
  EXPECT_NE(b, nullptr);
  EXPECT_NE(c, nullptr);
  // The cache was given the address of each lock byte, so writing the variable changes the lock
  // with no further call.
  lb = 200;
  lc = 200;
  cacheallocate(&d, 256, &ld);
  EXPECT_NE(d, nullptr) << "the free rest of the evicted piece";
  // Everything left is locked for good.
  ld = 200;
  void* e = nullptr;
  uint8_t le = 1;
  // The failing allocation ends the program, so it runs in a child whose exit code and output are
  // checked.
  ChildResult r = RunInChild([&] { cacheallocate(&e, 16, &le); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("CACHE SPACE ALL LOCKED UP!\n"), std::string::npos);
  EXPECT_NE(r.out.find("Cache length sum = 1024\n"), std::string::npos);
}

TEST_F(CacheTest, BadRequestsEndTheProgramWithAReport) {
  void* a = nullptr;
  uint8_t zero = 0, one = 1;
  ChildResult r = RunInChild([&] { cacheallocate(&a, 2048, &one); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.find("Cachesize: 1024\n"), 0u);
  EXPECT_NE(r.out.find("BUFFER TOO BIG TO FIT IN CACHE!\nCachesize = 1024\nCacnum = 1\n0- ptr: 0x"), std::string::npos);
  r = RunInChild([&] { cacheallocate(&a, 16, &zero); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("ALLOCACHE CALLED WITH LOCK OF 0!\n"), std::string::npos);
}

TEST_F(CacheTest, AgeingLowersLocksBetweenTwoAndOneNinetyNine) {
  void* p[3] = {};
  uint8_t locks[3] = {1, 2, 199};
  for (int i = 0; i < 3; i++) cacheallocate(&p[i], 16, &locks[i]);
  // Three allocations and the free rest make four pieces, so eight calls come round to each about
  // twice. The lock of 2 stops at 1 and does not reach 0, a value cacheallocate refuses.
  for (int i = 0; i < 8; i++) cacheage();  // one piece per call with so few
  EXPECT_EQ(locks[0], 1);
  EXPECT_EQ(locks[1], 1);
  EXPECT_LT(locks[2], 199);
  EXPECT_GE(locks[2], 196);
}

TEST(CacheEmpty, ReleaseOnAnEmptyCacheChangesNothing) {
  cacheinit(nullptr, 0);
  int x = 0;
  cacherelease(&x);
  EXPECT_EQ(cachepiececount(), 0);
}

}  // namespace
