/*
 * Checks the archive reader and its cache by writing small archives and loose files to a temporary
 * directory, opening them with Resource and comparing what Lookup, Load, Lock and Read give back.
 * Resident data lives in one heap reached through the static Resource::heap, and unlocked entries
 * hang on the global gPurgeList, from which the oldest is evicted when room runs out. Both are
 * shared by all managers, so the fixtures must destroy a manager before its heap and find the list
 * empty afterwards. Errors that end the process run in a child, which also keeps their changes out
 * of the parent's objects.
 */
#include "src/lib/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/qheap.h"
#include "src/lib/usrhooks.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"

namespace {

// Gives each test a fresh 1 MB heap and its own directory. Managers are locals of the test body,
// so they are gone when TearDown runs; a fixture that owns one has to destroy it before calling
// this TearDown.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeHeap(1 << 20); }
  void TearDown() override {
    // Every manager of a test is gone by now: nothing may be left listed.
    EXPECT_TRUE(gPurgeList.Empty());
    // Cleared before the heap goes, so the static pointer doesn't refer to a destroyed heap.
    Resource::heap = nullptr;
    heap_.reset();
  }
  void MakeHeap(int32_t size) {
    Resource::heap = nullptr;
    heap_ = std::make_unique<QHeap>(size);
    Resource::heap = heap_.get();
  }
  // Writes the entries as an archive and returns its full path. A second call with the same name
  // replaces the file.
  std::string Archive(const std::vector<RffTestEntry>& entries, uint16_t version = kRffVersion,
                      const char* name = "TEST.RFF") {
    dir_.Write(name, BuildRff(entries, version));
    return dir_.File(name);
  }
  // Takes the length from the entry at the time of the call, so it follows a size changed by a
  // loose file.
  static std::string Data(DictEntry* e, void* p) { return std::string(static_cast<char*>(p), e->size); }
  // Walks the circular list from its sentinel head, which is not an entry itself. The result runs
  // from the next to be evicted to the most recently used.
  static std::vector<CacheNode*> Listed() {
    std::vector<CacheNode*> out;
    for (CacheNode* n = gPurgeList.head.next; n != &gPurgeList.head; n = n->next) out.push_back(n);
    return out;
  }
  // Leaves one free block of exactly `bytes` bytes in the heap.
  void LeaveFree(int32_t bytes) {
    ASSERT_EQ(heap_->FreeBlockCount(), 1);
    int32_t block = heap_->LargestFree() + kQHeapOverhead;
    int32_t filler = block - bytes - kQHeapOverhead;
    ASSERT_GT(filler, 0);
    ASSERT_EQ(filler % 16, 0);
    fillers_.push_back(heap_->Allocate(filler));
    ASSERT_EQ(heap_->LargestFree(), bytes - kQHeapOverhead);
  }
  // Clearing the list makes a second call harmless; without it the same blocks would be freed
  // twice.
  void FreeFillers() {
    for (void* p : fillers_) heap_->Free(p);
    fillers_.clear();
  }

  std::unique_ptr<QHeap> heap_;
  std::vector<void*> fillers_;
  TempDir dir_;
};

// Tests rely on the order here, as they compare lookups with dict[0], dict[1] and dict[3], and on
// the pattern seeds, which they repeat to rebuild the expected data. HEAD100 and HEAD300 lie on
// either side of the 256 bytes that get enciphered, NOID carries an id without the flag that makes
// it count, and DUP appears twice so that the later one can be seen to win.
std::vector<RffTestEntry> Sample() {
  return {
      {"E1M1", "MAP", PatternData(500, 1), kDictId, 7},
      {"CULTIST", "SEQ", PatternData(40, 2), 0, 0},
      {"HEAD100", "RAW", PatternData(100, 3), kDictCrypt, 0},
      {"HEAD300", "RAW", PatternData(300, 4), kDictCrypt | kDictId, 300},
      {"NOID", "DAT", PatternData(10, 5), 0, 99},
      {"DUP", "DAT", "first", 0, 0},
      {"DUP", "DAT", "second", 0, 0},
  };
}

// --- opening ---------------------------------------------------------------

TEST_F(ResourceTest, MissingArchiveServesLooseFilesOnly) {
  dir_.Write("loose.raw", "loose data");
  Resource res;
  // The pattern is upper case and the file lower case: matching ignores case. The missing archive
  // is no error and just leaves handle at -1.
  res.Open(dir_.File("NOSUCH.RFF").c_str(), (dir_.path() + "/*.RAW").c_str());
  EXPECT_EQ(res.handle, -1);
  EXPECT_EQ(res.capacity, 16);
  EXPECT_EQ(res.count, 1);
  EXPECT_EQ(res.Lookup("E1M1", "MAP"), nullptr);
  DictEntry* e = res.Lookup("LOOSE", "RAW");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Data(e, res.Load(e)), "loose data");

  Resource none;
  none.Open(nullptr, nullptr);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.capacity, 16);
}

TEST_F(ResourceTest, EmptyArchiveKeepsItsFileOpen) {
  Resource res;
  res.Open(Archive({}).c_str(), nullptr);
  // An archive without entries differs from a missing one in this: the handle stays open.
  EXPECT_NE(res.handle, -1);
  EXPECT_EQ(res.count, 0);
  EXPECT_EQ(res.capacity, 16);
  EXPECT_EQ(res.Lookup("ANY", "RAW"), nullptr);
}

TEST_F(ResourceTest, AcceptedVersions) {
  // The high byte decides: 3 means an enciphered dictionary and 2 a plain one. The low byte may be
  // anything, as 0x0300 and 0x03FF show.
  for (uint16_t version : {uint16_t(0x0301), uint16_t(0x0201), uint16_t(0x0300), uint16_t(0x03FF)}) {
    Resource res;
    res.Open(Archive(Sample(), version).c_str(), nullptr);
    EXPECT_EQ(res.enciphered, (version >> 8) == 3);
    EXPECT_EQ(res.count, 7);
    EXPECT_EQ(res.capacity, 16);
    DictEntry* e = res.Lookup("E1M1", "MAP");
    ASSERT_NE(e, nullptr) << std::hex << version;
    EXPECT_EQ(Data(e, res.Load(e)), PatternData(500, 1));
  }
}

TEST_F(ResourceTest, CorruptArchivesAreFatal) {
  // In the header the version is at byte 4, the dictionary offset at 8 and the entry count at 12.
  // The dictionary comes last in the file, so cutting off one byte damages it and nothing else.
  std::string good = BuildRff(Sample());
  auto withCount = [&](uint32_t count) {
    std::string s = good;
    PutLE32(reinterpret_cast<uint8_t*>(s.data()) + 12, count);
    return s;
  };
  auto withOffset = [&](uint32_t off) {
    std::string s = good;
    PutLE32(reinterpret_cast<uint8_t*>(s.data()) + 8, off);
    return s;
  };
  // Two cases need sums wider than 32 bits. 0x05555556 * 48 is 2^32 + 32 and would wrap to a
  // believable 32 bytes; offset 0xFFFFFFF0 plus 7 * 48 would wrap to 320, inside the file.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty file", "", "RFF header corrupted"},
      {"short header", good.substr(0, 31), "RFF header corrupted"},
      {"bad magic", "RFG" + good.substr(3), "RFF header corrupted"},
      {"version 0x0101", good.substr(0, 4) + std::string("\x01\x01", 2) + good.substr(6), "Unknown RFF version"},
      {"version 0x0400", good.substr(0, 4) + std::string("\x00\x04", 2) + good.substr(6), "Unknown RFF version"},
      {"truncated dictionary", good.substr(0, good.size() - 1), "RFF dictionary corrupted"},
      {"count beyond the file", withCount(8), "RFF dictionary corrupted"},
      {"huge count", withCount(0xFFFFFFFFu), "RFF dictionary corrupted"},
      {"count x 48 wraps 32 bits", withCount(0x05555556u), "RFF dictionary corrupted"},
      {"dictionary offset past the end", withOffset(0xFFFFFFF0u), "RFF dictionary corrupted"},
  };
  for (const Case& c : cases) {
    dir_.Write("BAD.RFF", c.bytes);
    ChildResult r = RunInChild([&] {
      Resource res;
      res.Open(dir_.File("BAD.RFF").c_str(), nullptr);
    });
    EXPECT_EQ(r.exitCode, 1) << c.what;
    // rfind with position 0 tests for a prefix: the message must be the first thing printed.
    EXPECT_EQ(r.out.rfind("src\\resource(", 0), 0u) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(std::string("): ") + c.message + "\n"), std::string::npos) << c.what << ": " << r.out;
  }
}

TEST_F(ResourceTest, ErrorHandlerThatReturnsLeavesAnEmptyManager) {
  ChildResult r = RunInChild([&] {
    // This handler returns, so Open carries on after reporting the error and has to leave a
    // manager that answers lookups with null. Setting it in the child keeps it from the other
    // tests.
    errSetHandler([](const ErrorInfo&) {});
    dir_.Write("BAD.RFF", "RFF\x1A\x01\x01");
    Resource res;
    res.Open(dir_.File("BAD.RFF").c_str(), nullptr);
    if (res.count != 0 || res.capacity != 16 || res.Lookup("X", "Y") != nullptr || res.handle != -1) std::abort();
  });
  EXPECT_EQ(r.exitCode, 0);
}

// --- lookups ---------------------------------------------------------------

TEST_F(ResourceTest, Lookups) {
  std::vector<RffTestEntry> entries = Sample();
  // Entry 7, after the seven of Sample.
  entries.push_back({"LONGNAME", "WAV", "long", 0, 0});
  Resource res;
  res.Open(Archive(entries).c_str(), nullptr);

  EXPECT_EQ(res.Lookup("e1m1", "map"), &res.dict[0]);
  EXPECT_EQ(res.Lookup("Cultist", "Seq"), &res.dict[1]);
  // Longer names are cut before comparing: longnamexy becomes LONGNAME and WAVE becomes WAV. A
  // shorter name is not a prefix match, so LONGNAM finds nothing.
  EXPECT_EQ(res.Lookup("longnamexy", "WAVE"), &res.dict[7]);  // first 8 and 3 characters
  EXPECT_EQ(res.Lookup("LONGNAM", "WAV"), nullptr);
  EXPECT_EQ(res.Lookup("E1M1", "SEQ"), nullptr);
  EXPECT_EQ(res.Lookup("ABSENT", "MAP"), nullptr);

  DictEntry* dup = res.Lookup("dup", "dat");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(Data(dup, res.Load(dup)), "second");

  EXPECT_EQ(res.Lookup(7, "map"), &res.dict[0]);
  EXPECT_EQ(res.Lookup(300, "RAW"), &res.dict[3]);
  // The id alone is not enough; the type has to match too.
  EXPECT_EQ(res.Lookup(7, "SEQ"), nullptr);
  EXPECT_EQ(res.Lookup(99, "DAT"), nullptr);  // has an id but not the flag
  EXPECT_EQ(res.Size(&res.dict[0]), 500u);
}

TEST_F(ResourceTest, ProbesForInsertion) {
  Resource res;
  res.Open(Archive(Sample()).c_str(), nullptr);
  // A probe returns the address of a slot in the lookup table, not an entry. On a hit the slot
  // points to the entry; on a miss it is the free slot where a new one would go, so the slot's
  // address is non-null and its content null.
  DictEntry** slot = res.ProbeName("E1M1", "MAP");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, &res.dict[0]);
  DictEntry** empty = res.ProbeName("NEW", "MAP");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(*empty, nullptr);
  DictEntry** idSlot = res.ProbeId(12345, "MAP");
  ASSERT_NE(idSlot, nullptr);
  EXPECT_EQ(*idSlot, nullptr);
  EXPECT_EQ(*res.ProbeId(7, "MAP"), &res.dict[0]);
}

// --- cipher ----------------------------------------------------------------

TEST_F(ResourceTest, CipherIsItsOwnInverse) {
  std::string plain = PatternData(1000, 9), s = plain;
  // Running the same key twice must restore the text. A key that differs by one has to give other
  // bytes, or the key would have no effect.
  Resource::CipherBlock(s.data(), int32_t(s.size()), 0x1234);
  EXPECT_NE(s, plain);
  std::string other = plain;
  Resource::CipherBlock(other.data(), int32_t(other.size()), 0x1235);
  EXPECT_NE(other, s);
  Resource::CipherBlock(s.data(), int32_t(s.size()), 0x1234);
  EXPECT_EQ(s, plain);
  // The key depends on both arguments, so changing either one alone must change it.
  EXPECT_NE(Resource::DictionaryKey(100, 1), Resource::DictionaryKey(100, 2));
  EXPECT_NE(Resource::DictionaryKey(100, 1), Resource::DictionaryKey(116, 1));
}

// Archives written earlier must stay readable: the key schedule is fixed.
TEST_F(ResourceTest, CipherKnownAnswers) {
  uint8_t zeros[8] = {};
  // The round trip above would still pass if the key stream changed, because both passes would
  // change together. Fixed results catch that.
  Resource::CipherBlock(zeros, 8, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(zeros), 8), std::string("\x72\x05\x63\x90\xc8\x14\x5a\xc4", 8));
  uint8_t head[8] = {};
  Resource::CipherHead(head, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 8), std::string("\x56\xb7\x4b\x4a\xa9\x1c\x7f\x83", 8));
  EXPECT_EQ(Resource::DictionaryKey(392, 1), 0x45f25709u);
}

// The fuzz seeds come from an independent writer (a script): they must read
// back like the test writer's archives.
TEST_F(ResourceTest, ReadsArchivesOfTheSeedScript) {
  for (const char* seed : {"v3.rff", "v2.rff"}) {
    Resource res;
    std::string root = DREKO_TEST_DATA_DIR;
    // Cuts the path at its last /tests/ to get the directory that holds both tests and fuzz.
    root.resize(root.rfind("/tests/"));
    res.Open((root + "/fuzz/seeds/rff/" + seed).c_str(), nullptr);
    ASSERT_EQ(res.count, 6) << seed;
    DictEntry* map = res.Lookup(7, "MAP");
    ASSERT_NE(map, nullptr);
    std::string want(40, 0);
    for (int i = 0; i < 40; i++) want[i] = char(i);
    EXPECT_EQ(Data(map, res.Load(map)), want);
    DictEntry* head = res.Lookup("HEAD", "RAW");
    // 300 bytes reach past the enciphered head, so both parts of the read are covered.
    EXPECT_EQ(Data(head, res.Load(head)), std::string(300, 0));
    DictEntry* pre = res.Lookup("PRE", "DAT");
    // PRE is resident with one lock as soon as Open returns, so its data is read through ptr
    // without a Load.
    EXPECT_EQ(pre->lockCount, 1);
    EXPECT_EQ(Data(pre, pre->ptr), "preloaded");
    res.Unlock(pre);
    DictEntry* dup = res.Lookup("DUP", "DAT");
    EXPECT_EQ(Data(dup, res.Load(dup)), "second");
  }
}

TEST_F(ResourceTest, EncipheredHeadsReadBackIntact) {
  // The same bytes as the archive on disk, kept in memory so that an entry's offset can be used to
  // look at its stored form.
  std::string file = BuildRff(Sample());
  Resource res;
  res.Open(Archive(Sample()).c_str(), nullptr);
  for (const char* name : {"HEAD100", "HEAD300"}) {
    DictEntry* e = res.Lookup(name, "RAW");
    ASSERT_NE(e, nullptr);
    // The seeds must match those of HEAD100 and HEAD300 in Sample.
    std::string want = PatternData(e->size, e->size == 100 ? 3 : 4);
    // In the file only the first 256 bytes differ from the data.
    std::string stored = file.substr(e->offset, e->size);
    size_t head = std::min<size_t>(e->size, 256);
    EXPECT_NE(stored.substr(0, head), want.substr(0, head));
    EXPECT_EQ(stored.substr(head), want.substr(head));
    std::vector<char> buf(e->size);
    // Read deciphers into the caller's buffer and returns that buffer; Load does the same into the
    // cache. Both paths have to undo the head.
    EXPECT_EQ(res.Read(e, buf.data()), buf.data());
    EXPECT_EQ(std::string(buf.data(), buf.size()), want);
    EXPECT_EQ(Data(e, res.Load(e)), want);
  }
  // A null buffer is refused by returning null.
  EXPECT_EQ(res.Read(&res.dict[0], nullptr), nullptr);
}

TEST_F(ResourceTest, DictionaryIsEncipheredOnlyInVersion3) {
  std::string v3 = BuildRff(Sample(), 0x0301), v2 = BuildRff(Sample(), 0x0201);
  // The offset is in the header, which is plain in both versions, so the value from v2 serves for
  // v3 too. The name sits 36 bytes into a record.
  uint32_t off = GetLE32(reinterpret_cast<const uint8_t*>(v2.data()) + 8);
  EXPECT_EQ(v2.substr(off + 36, 4), "E1M1");
  EXPECT_NE(v3.substr(off + 36, 4), "E1M1");
  // Header and data are the same apart from the version word.
  EXPECT_EQ(v2.substr(6, off - 6), v3.substr(6, off - 6));
}

// --- loose files -----------------------------------------------------------

TEST_F(ResourceTest, LooseFileReplacesArchiveEntry) {
  std::string archive = Archive(Sample());
  Resource res;
  // No .MAP file exists yet, so Open registers none, but it keeps the directory from the pattern
  // and AddExternal uses it later.
  res.Open(archive.c_str(), (dir_.path() + "/*.MAP").c_str());
  DictEntry* e = res.Lookup("E1M1", "MAP");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Data(e, res.Load(e)), PatternData(500, 1));
  ASSERT_NE(e->ptr, nullptr);

  dir_.Write("e1m1.map", "user map");
  // The entry is changed in place: pointers to it stay good and its id still finds it. Its cached
  // 500 bytes have to go, or Load would hand out the old data.
  res.AddExternal("e1m1", "map", 8);
  EXPECT_EQ(e->ptr, nullptr);  // resident data dropped
  EXPECT_EQ(res.Lookup("E1M1", "MAP"), e);
  EXPECT_EQ(res.Lookup(7, "MAP"), e);  // keeps its id
  EXPECT_EQ(Data(e, res.Load(e)), "user map");
}

TEST_F(ResourceTest, LooseFilesRegisteredAtOpen) {
  // The names try out the limits of 8 and 3 characters. A file that exceeds either is skipped, not
  // cut short, so LONGFILE and E2M1 must not turn up below.
  dir_.Write("e1m1.map", "user map");   // lower case on disk
  dir_.Write("head300.raw", "raw loose");  // replaces an enciphered entry: read as is
  dir_.Write("README", "no extension");
  dir_.Write("longfilename.map", "too long");
  dir_.Write("e2m1.mapx", "extension too long");
  std::string archive = Archive(Sample());
  Resource res;
  // README has no dot and still matches *.*.
  res.Open(archive.c_str(), (dir_.path() + "/*.*").c_str());
  EXPECT_EQ(res.externalPath, dir_.path() + "/");

  DictEntry* map = res.Lookup("E1M1", "MAP");
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->flags & kDictExternal);
  EXPECT_EQ(Data(map, res.Load(map)), "user map");

  DictEntry* raw = res.Lookup(300, "RAW");
  ASSERT_NE(raw, nullptr);
  // The archive entry was enciphered. Had that flag stayed in force for the loose file, these
  // bytes would come back scrambled.
  EXPECT_EQ(Data(raw, res.Lock(raw)), "raw loose");
  res.Unlock(raw);

  DictEntry* readme = res.Lookup("README", "");
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(Data(readme, res.Load(readme)), "no extension");
  EXPECT_EQ(readme->id, 0);
  EXPECT_FALSE(readme->flags & kDictId);

  EXPECT_EQ(res.Lookup("LONGFILE", "MAP"), nullptr);
  EXPECT_EQ(res.Lookup("E2M1", "MAP"), nullptr);
  // The archive's own file matched the pattern too.
  EXPECT_NE(res.Lookup("TEST", "RFF"), nullptr);
}

TEST_F(ResourceTest, AddExternalWithoutExtensionReadsNameDot) {
  Resource res;
  res.Open(nullptr, (dir_.path() + "/*.*").c_str());
  // Written after Open, so the scan can't have found it and the entry comes from AddExternal
  // alone.
  dir_.Write("NOEXT", "bare");
  res.AddExternal("NOEXT", "", 4);
  DictEntry* e = res.Lookup("noext", "");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Data(e, res.Load(e)), "bare");
}

TEST_F(ResourceTest, DictionaryGrowsBeforeItIsHalfFull) {
  for (int i = 0; i < 9; i++) dir_.Write("F" + std::to_string(i) + ".raw", "file " + std::to_string(i));
  Resource res;
  res.Open(nullptr, (dir_.path() + "/*.raw").c_str());
  EXPECT_EQ(res.count, 9);
  // 16 slots take at most 8 entries; the ninth doubles the table to 32. The lookups below show
  // that the earlier ones are still found afterwards.
  EXPECT_EQ(res.capacity, 32);
  for (int i = 0; i < 9; i++) {
    DictEntry* e = res.Lookup(("f" + std::to_string(i)).c_str(), "raw");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Data(e, res.Load(e)), "file " + std::to_string(i));
  }
}

TEST_F(ResourceTest, GrowthKeepsThePurgeListInOrder) {
  Resource res;
  res.Open(nullptr, (dir_.path() + "/*.raw").c_str());
  for (int i = 0; i < 8; i++) {
    dir_.Write("F" + std::to_string(i) + ".RAW", std::string(20 + i, char('a' + i)));
    // Eight entries are as many as 16 slots take, so F8 further down is the one that makes the
    // table grow.
    res.AddExternal(("F" + std::to_string(i)).c_str(), "RAW", 20 + i);
  }
  ASSERT_EQ(res.capacity, 16);
  // It belongs to no manager, so growth must leave it where it is while linking its neighbours to
  // their new places. The test has to unlink and free it itself.
  CacheNode foreign;  // a tile-cache node between archive entries
  foreign.ptr = Resource::CacheAlloc(16);
  res.Load(res.Lookup("F2", "RAW"));
  gPurgeList.Append(&foreign);
  res.Load(res.Lookup("F0", "RAW"));
  // A locked entry is resident but not listed, so F5 is missing from the expected order.
  res.Lock(res.Lookup("F5", "RAW"));
  res.Load(res.Lookup("F7", "RAW"));

  dir_.Write("F8.RAW", "new");
  // Entries are themselves nodes of the purge list, so a larger table means new node addresses.
  // Links on both sides must follow, without changing the order or reloading any data.
  res.AddExternal("F8", "RAW", 3);
  ASSERT_EQ(res.capacity, 32);

  // Looked up again after the growth, because addresses taken before it may be stale.
  std::vector<CacheNode*> want = {res.Lookup("F2", "RAW"), &foreign, res.Lookup("F0", "RAW"), res.Lookup("F7", "RAW")};
  EXPECT_EQ(Listed(), want);
  // The forward walk alone would not notice a wrong back link. For the last node, next is the list
  // head.
  for (CacheNode* n : Listed()) EXPECT_EQ(n->next->prev, n);
  DictEntry* f5 = res.Lookup("F5", "RAW");
  EXPECT_EQ(f5->lockCount, 1);
  EXPECT_EQ(Data(f5, f5->ptr), std::string(25, 'f'));
  DictEntry* f2 = res.Lookup("F2", "RAW");
  EXPECT_EQ(Data(f2, f2->ptr), std::string(22, 'c'));
  res.Unlock(f5);
  // foreign is a local, so it has to leave the global list before it goes out of scope.
  gPurgeList.Remove(&foreign);
  Resource::CacheFree(foreign.ptr);
}

// --- caching ---------------------------------------------------------------

class ResourceCacheTest : public ResourceTest {
 protected:
  static constexpr int32_t kSize = 1000;
  // What one entry costs in the heap: 1000 rounded up to 1008, plus the block overhead. Tests size
  // the free space in multiples of it.
  static constexpr int32_t kBlock = 1008 + kQHeapOverhead;
  void OpenFour(uint8_t flagsA = 0) {
    std::vector<RffTestEntry> entries;
    for (int i = 0; i < 4; i++)
      entries.push_back({std::string(1, char('A' + i)), "RAW", PatternData(kSize, i), uint8_t(i == 0 ? flagsA : 0), 0});
    res_.Open(Archive(entries).c_str(), nullptr);
    // The pointers stay valid because four entries leave the dictionary at its first size.
    for (int i = 0; i < 4; i++) e_[i] = res_.Lookup(std::string(1, char('A' + i)).c_str(), "RAW");
  }
  void TearDown() override {
    // The order matters: destroying the manager gives its data back to the heap and empties the
    // purge list, the fillers go back to the same heap, and the base class then checks the list
    // and destroys the heap.
    resHolder_.reset();
    FreeFillers();
    ResourceTest::TearDown();
  }
  // Held by pointer because members are destroyed after TearDown; a plain member would still have
  // its entries listed when the base class checks.
  std::unique_ptr<Resource> resHolder_ = std::make_unique<Resource>();
  Resource& res_ = *resHolder_;
  DictEntry* e_[4] = {};
};

TEST_F(ResourceCacheTest, LeastRecentlyUsedGoesFirst) {
  OpenFour();
  // Room for three entries. The 16 extra bytes are too few to become a block, so a fourth load has
  // to evict something.
  LeaveFree(3 * kBlock + 16);
  res_.Load(e_[0]);
  res_.Load(e_[1]);
  res_.Load(e_[2]);
  // Loading a resident entry moves it to the end of the list: B, C, A. D therefore pushes out B,
  // and the list ends as C, A, D.
  res_.Load(e_[0]);  // A is now the most recently used
  EXPECT_EQ(Data(e_[3], res_.Load(e_[3])), PatternData(kSize, 3));
  EXPECT_EQ(e_[1]->ptr, nullptr);
  EXPECT_NE(e_[0]->ptr, nullptr);
  EXPECT_NE(e_[2]->ptr, nullptr);
  EXPECT_EQ(Listed(), (std::vector<CacheNode*>{e_[2], e_[0], e_[3]}));
}

TEST_F(ResourceCacheTest, LockedDataIsNeverPurged) {
  OpenFour();
  LeaveFree(3 * kBlock + 16);
  // A is the oldest but is off the list while locked, so the search for room starts at B.
  res_.Lock(e_[0]);
  res_.Load(e_[1]);
  res_.Load(e_[2]);
  res_.Load(e_[3]);
  EXPECT_NE(e_[0]->ptr, nullptr);
  EXPECT_EQ(e_[1]->ptr, nullptr);
  EXPECT_EQ(Data(e_[0], e_[0]->ptr), PatternData(kSize, 0));
  res_.Unlock(e_[0]);
}

TEST_F(ResourceCacheTest, OutOfMemoryWhenOnlyLockedDataRemains) {
  OpenFour();
  LeaveFree(3 * kBlock + 16);
  ChildResult r = RunInChild([&] {
    // Three locks take up the whole free space and leave the purge list empty, so loading D has
    // nothing to evict.
    res_.Lock(e_[0]);
    res_.Lock(e_[1]);
    res_.Lock(e_[2]);
    res_.Load(e_[3]);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\resource("), std::string::npos);
  EXPECT_NE(r.out.find("): Out of memory!\n"), std::string::npos) << r.out;
}

TEST_F(ResourceCacheTest, UnlockTwiceAfterOneLock) {
  OpenFour();
  res_.Lock(e_[0]);
  EXPECT_TRUE(gPurgeList.Empty());
  res_.Unlock(e_[0]);
  // The count stops at 0 instead of going negative, and the entry is not added to the list a
  // second time, which would corrupt its links.
  res_.Unlock(e_[0]);
  EXPECT_EQ(e_[0]->lockCount, 0);
  EXPECT_EQ(Listed(), std::vector<CacheNode*>{e_[0]});
}

TEST_F(ResourceCacheTest, EvictingALockedEntry) {
  OpenFour();
  int32_t before = heap_->TotalFree();
  res_.Lock(e_[0]);
  res_.Lock(e_[0]);
  // Eviction ignores locks: one call drops the data and clears both of them, and the heap gets
  // back as much as it had before.
  res_.Evict(e_[0]);
  EXPECT_EQ(e_[0]->ptr, nullptr);
  EXPECT_EQ(e_[0]->lockCount, 0);
  EXPECT_EQ(heap_->TotalFree(), before);
  res_.Evict(e_[0]);  // not resident: nothing happens
  res_.Load(e_[1]);
  res_.Evict(e_[1]);
  EXPECT_TRUE(gPurgeList.Empty());
}

TEST_F(ResourceCacheTest, PreloadAndPrelockAtOpen) {
  std::vector<RffTestEntry> entries = {
      {"LOCKED", "RAW", "locked", kDictPrelock, 0},
      {"LOADED", "RAW", "loaded", kDictPreload, 0},
      {"BOTH", "RAW", "both", kDictPreload | kDictPrelock, 0},
      {"LAZY", "RAW", "lazy", 0, 0},
  };
  res_.Open(Archive(entries).c_str(), nullptr);
  DictEntry* locked = res_.Lookup("LOCKED", "RAW");
  DictEntry* loaded = res_.Lookup("LOADED", "RAW");
  DictEntry* both = res_.Lookup("BOTH", "RAW");
  EXPECT_EQ(locked->lockCount, 1);
  EXPECT_EQ(Data(locked, locked->ptr), "locked");
  EXPECT_EQ(loaded->lockCount, 0);
  EXPECT_EQ(Data(loaded, loaded->ptr), "loaded");
  EXPECT_EQ(both->lockCount, 1);
  EXPECT_EQ(res_.Lookup("LAZY", "RAW")->ptr, nullptr);
  // A prelocked entry is not listed even when it is preloaded as well, so LOADED is the one
  // candidate for eviction.
  EXPECT_EQ(Listed(), std::vector<CacheNode*>{loaded});
}

TEST_F(ResourceCacheTest, ZeroLengthEntries) {
  dir_.Write("gone.raw", "");
  std::vector<RffTestEntry> entries = {
      {"EMPTY", "RAW", "", kDictPrelock | kDictPreload, 0},
      {"GONE", "RAW", "was here", kDictPreload, 0},
      {"PLAIN", "RAW", "", 0, 0},
  };
  res_.Open(Archive(entries).c_str(), (dir_.path() + "/*.raw").c_str());
  DictEntry* empty = res_.Lookup("EMPTY", "RAW");
  DictEntry* gone = res_.Lookup("GONE", "RAW");
  DictEntry* plain = res_.Lookup("PLAIN", "RAW");
  // A null ptr means not resident, so data of 0 bytes still needs a non-null pointer.
  EXPECT_NE(empty->ptr, nullptr);
  EXPECT_EQ(empty->lockCount, 1);
  EXPECT_NE(gone->ptr, nullptr);  // the loose file of 0 bytes replaced it
  EXPECT_EQ(gone->size, 0u);
  EXPECT_NE(res_.Load(plain), nullptr);
  EXPECT_NE(res_.Lock(plain), nullptr);
  res_.Unlock(plain);
  res_.Unlock(empty);
  // Unlike others, unlocked entries of size 0 stay off the purge list; evicting them would gain
  // nothing. GONE and PLAIN are both resident here.
  EXPECT_TRUE(gPurgeList.Empty());
  res_.Evict(plain);
  EXPECT_EQ(plain->ptr, nullptr);
  char buf[1];
  // Reading 0 bytes counts as success and returns the buffer.
  EXPECT_EQ(res_.Read(plain, buf), buf);
}

TEST_F(ResourceCacheTest, BadEntriesAreFatal) {
  std::vector<RffTestEntry> entries = {{"A", "RAW", PatternData(100, 1), 0, 0}};
  std::string bytes = BuildRff(entries);
  // The sizes aim at 32-bit sums: 0xFFFFFFF0 + 0x20 wraps to 0x10, which lies inside the file, and
  // 0xFFFFFFF0 read as a signed number is -16.
  struct Case {
    const char* what;
    uint32_t offset, size;
    const char* message;
  } cases[] = {
      {"past the end", 32, 100000, "Error loading resource!"},
      {"offset + size wraps", 0xFFFFFFF0u, 0x20, "Error loading resource!"},
      // Checked against the file before anything is allocated.
      {"size near 2^31", 32, 0x7FFFFFF8u, "Error loading resource!"},
      {"size beyond 2^31", 32, 0xFFFFFFF0u, "Error loading resource!"},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      res_.Open(Archive(entries).c_str(), nullptr);
      DictEntry* e = res_.Lookup("A", "RAW");
      // Changed in memory after Open has accepted the archive, so it is Load that meets the bad
      // range. The child works on its own copy, and the parent's res_ stays unopened for the next
      // case.
      e->offset = c.offset;
      e->size = c.size;
      res_.Load(e);
    });
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE(r.out.find(std::string("): ") + c.message + "\n"), std::string::npos) << c.what << ": " << r.out;
  }
}

TEST_F(ResourceCacheTest, MissingLooseFileIsFatal) {
  dir_.Write("x.raw", "soon gone");
  res_.Open(nullptr, (dir_.path() + "/*.raw").c_str());
  DictEntry* e = res_.Lookup("X", "RAW");
  ASSERT_NE(e, nullptr);
  std::remove(dir_.File("x.raw").c_str());
  // The 2 in the message is errno for a file that does not exist.
  ChildResult r = RunInChild([&] { res_.Load(e); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("): Error reading external resource (2)\n"), std::string::npos) << r.out;
  // Shorter than registered.
  dir_.Write("x.raw", "short");
  // 9 bytes were registered and 5 are there. The number in the message is left open this time.
  r = RunInChild([&] { res_.Load(e); });
  EXPECT_NE(r.out.find("): Error reading external resource ("), std::string::npos) << r.out;
}

TEST_F(ResourceCacheTest, ExternalFlagInAFileIsIgnored) {
  std::vector<RffTestEntry> entries = {{"PASSWD", "RAW", "archive data", kDictExternal, 0}};
  res_.Open(Archive(entries).c_str(), nullptr);
  DictEntry* e = res_.Lookup("PASSWD", "RAW");
  // The flag makes Load read from the directory of loose files, so an archive must not be able to
  // set it; Open drops it and the data comes from the archive.
  EXPECT_FALSE(e->flags & kDictExternal);
  EXPECT_EQ(Data(e, res_.Load(e)), "archive data");
}

TEST_F(ResourceCacheTest, SoundLibraryHooks) {
  OpenFour();
  EXPECT_EQ(USRHOOKS_FreeMem(nullptr), USRHOOKS_Error);
  // Exactly two entries fit, so the 500 bytes asked for through the hook have to come from the
  // cache. Evicting A, the older one, is enough, and B must stay.
  LeaveFree(2 * kBlock);
  res_.Load(e_[0]);
  res_.Load(e_[1]);
  void* p = nullptr;
  EXPECT_EQ(USRHOOKS_GetMem(&p, 500), USRHOOKS_Ok);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(e_[0]->ptr, nullptr);  // purged to make room
  EXPECT_NE(e_[1]->ptr, nullptr);
  EXPECT_EQ(USRHOOKS_FreeMem(p), USRHOOKS_Ok);
}

TEST_F(ResourceCacheTest, PurgeAllEvictsEveryEntry) {
  OpenFour();
  res_.Load(e_[0]);
  res_.Lock(e_[1]);
  // Covers the three states an entry can be in: A is unlocked, B is locked, and C and D were not
  // loaded. Locks do not hold anything back.
  res_.PurgeAll();
  for (DictEntry* e : e_) {
    EXPECT_EQ(e->ptr, nullptr);
    EXPECT_EQ(e->lockCount, 0);
  }
  EXPECT_TRUE(gPurgeList.Empty());
}

// --- records ---------------------------------------------------------------

TEST(DictEntryRecord, FieldsAtTheirOffsets) {
  uint8_t rec[kDictEntrySize];
  // The byte at offset n holds n + 1, so a value shows where it was read. The offset field at 16
  // gives bytes 11 12 13 14, little-endian 0x14131211.
  for (int i = 0; i < kDictEntrySize; i++) rec[i] = uint8_t(i + 1);
  DictEntry e;
  e.Parse(rec);
  EXPECT_EQ(e.ptr, nullptr);
  EXPECT_EQ(e.lockCount, 0);
  EXPECT_EQ(e.offset, 0x14131211u);
  EXPECT_EQ(e.size, 0x18171615u);
  EXPECT_EQ(e.time, 0x201F1E1Du);
  EXPECT_EQ(e.flags, 0x21);
  EXPECT_EQ(e.type[0], 0x22);
  EXPECT_EQ(e.name[7], 0x2C);
  EXPECT_EQ(e.id, 0x302F2E2D);
  uint8_t out[kDictEntrySize];
  e.Serialise(out);
  // The first 16 bytes are not taken from the file: Parse leaves ptr and lockCount at zero, and
  // Serialise writes zeros there. The other 32 must come back unchanged, including those with no
  // expectation above.
  for (int i = 0; i < 16; i++) EXPECT_EQ(out[i], 0);
  EXPECT_EQ(std::memcmp(out + 16, rec + 16, 32), 0);

  DictEntry copy;
  int dummy;
  // Needs just a recognisable address. SetRecord must copy the file fields and leave the cache
  // state of the target alone.
  copy.ptr = &dummy;
  copy.lockCount = 2;
  copy.SetRecord(e);
  EXPECT_EQ(copy.ptr, &dummy);
  EXPECT_EQ(copy.lockCount, 2);
  uint8_t again[kDictEntrySize];
  copy.Serialise(again);
  EXPECT_EQ(std::memcmp(again, out, kDictEntrySize), 0);

  RffHeader h;
  uint8_t hdr[kRffHeaderSize];
  h.dictOffset = 0x11223344;
  h.count = 5;
  h.Serialise(hdr);
  // A new header already carries the magic and version 0x0301, low byte first.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(hdr), 6), std::string("RFF\x1A\x01\x03", 6));
  RffHeader back;
  back.Parse(hdr);
  EXPECT_TRUE(back.MagicOk());
  EXPECT_EQ(back.dictOffset, 0x11223344u);
  EXPECT_EQ(back.count, 5u);
}

}  // namespace

namespace {

// Program exit may destroy the heap before a global manager.
TEST(ResourceShutdown, HeapDestroyedBeforeManager) {
  TempDir dir;
  dir.Write("A.RFF", BuildRff({{"A", "RAW", "data", 0, 0}}));
  auto res = std::make_unique<Resource>();
  auto heap = std::make_unique<QHeap>(1 << 16);
  Resource::heap = heap.get();
  res->Open(dir.File("A.RFF").c_str(), nullptr);
  EXPECT_NE(res->Load(res->Lookup("A", "RAW")), nullptr);
  // The heap's end must clear the static pointer and empty the purge list, as the listed entry's
  // data goes with the arena.
  heap.reset();
  EXPECT_EQ(Resource::heap, nullptr);
  EXPECT_TRUE(gPurgeList.Empty());
  // The manager goes last and must get through its cleanup without a heap to give anything back
  // to.
  res.reset();
}

}  // namespace
