/*
 * Tests reading, writing and probing of map files against images from an independent builder.
 * Reading tests change one thing in a valid image and look at the returned version, the error
 * message and the global world tables. Writing tests fill those tables, write into a temporary
 * directory and compare the file's bytes or load it again. Tests that touch files must enter their
 * directory before OpenArchive(), because the archive picks up the loose maps of the current one.
 * The world is global, so each load replaces what the last one left.
 */
#include <cstring>
#include <sys/stat.h>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <random>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/db.h"
#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "tests/support/kit_archive.h"
#include "tests/support/tempdir.h"
#include "tests/world/map_builder.h"
#include "tests/world/world_check.h"

namespace {

// What the loader reports through its output pointers, with its return value in version: the
// format on success, -1 on failure.
struct Loaded {
  int version = 0;
  int32_t x = 0, y = 0, z = 0;
  int16_t angle = 0, sector = 0;
  uint32_t crc = 0;
};

Loaded Load(const std::vector<uint8_t>& image) {
  Loaded l;
  l.version = dbLoadMapImage(image.data(), int32_t(image.size()), "TEST", &l.x, &l.y, &l.z, &l.angle, &l.sector,
                             &l.crc);
  return l;
}

// For images that must be refused. Besides returning the message it checks that nothing
// half-loaded stays behind, so callers need to compare just the text.
std::string LoadError(const std::vector<uint8_t>& image) {
  ErrorCatcher catcher;
  Loaded l = Load(image);
  EXPECT_EQ(l.version, -1);
  EXPECT_EQ(numsectors, 0) << "a failed load leaves no world";
  EXPECT_EQ(statusfirstsprite[0], -1);
  return catcher.message();
}

// Opens gSysRes afresh on the current directory's loose maps.
void OpenArchive() {
  ResetGameArchive();
  gSysRes.Open(nullptr, "*.map");
}

// A file that cannot be opened gives an empty vector, so tests that index into the result rely on
// the write having worked.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(plt::ResolvePath(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MapRead, PlainVersion6RoomLoads) {
  TestMap m = TestMap::Room();
  m.version = 0x0600;
  m.visibility = 77;
  m.sprites.push_back({TestSprite(10, 20, 30, 0, 0, 5), {}});
  std::vector<uint8_t> image = m.Build();
  ErrorCatcher catcher;
  Loaded l = Load(image);
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(l.version, 0x0600);
  EXPECT_EQ(l.x, 100);
  EXPECT_EQ(l.angle, 512);
  // The reported check value is the one stored in the last four bytes, low byte first.
  EXPECT_EQ(l.crc, GetLE32(&image[image.size() - 4]));
  EXPECT_EQ(numsectors, 1);
  EXPECT_EQ(numwalls, 4);
  EXPECT_EQ(sector[0].ceilheight, -8192);
  EXPECT_EQ(sector[0].ceilshading, -10);
  EXPECT_EQ(wall[2].x, 1024);
  EXPECT_EQ(mapvisibility, 77);
  EXPECT_EQ(sprite[0].type, 5);
  EXPECT_EQ(sprite[0].index, 0);
  // A free sprite slot is marked by the status kMaxStatus; slot 1 is the first one after the
  // single sprite.
  EXPECT_EQ(sprite[1].statnum, kMaxStatus);
  EXPECT_EQ(gMapFormat7, 0);
  EXPECT_EQ(CheckSpriteLists(), "");
}

TEST(MapRead, VersionAndMagicTable) {
  struct Case {
    uint16_t version;
    int result;
    const char* error;
  } cases[] = {
      {0x0600, 0x0600, ""}, {0x0603, 0x0600, ""}, {0x0701, 0x0700, ""},
      {0x0800, -1, "Map file is wrong version (map TEST)"}, {0x0500, -1, "Map file is wrong version (map TEST)"},
  };
  // The major number decides: any listed minor of 6 or 7 loads, and the result has the minor
  // cleared, 0x0603 giving 0x0600.
  for (const Case& c : cases) {
    TestMap m = TestMap::Room();
    m.version = c.version;
    ErrorCatcher catcher;
    EXPECT_EQ(Load(m.Build()).version, c.result) << std::hex << c.version;
    EXPECT_EQ(catcher.message(), c.error);
  }
  std::vector<uint8_t> bad = TestMap::Room().Build();
  // This also breaks the check value, yet the message is about the file type: the first bytes are
  // judged before it.
  bad[2] = 'X';
  EXPECT_EQ(LoadError(bad), "Map file corrupted (map TEST)");
}

TEST(MapRead, SignatureFieldTable) {
  // The signature constant with its four bytes in reverse order, which version 7 accepts as well.
  uint32_t swapped = 0x195C3A7E;
  struct Case {
    uint16_t version;
    uint32_t signature;
    bool scramble;
    const char* error;
    int isSigned;
  } cases[] = {
      {0x0603, 0, false, "", 0},
      {0x0603, 5, false, "Corrupted Map file (map TEST)", 0},
      {0x0603, kTestSignConstant, false, "Corrupted Map file (map TEST)", 0},
      {0x0700, kTestSignConstant, true, "", 1},
      {0x0700, kTestSignConstant, false, "", 1},
      {0x0700, swapped, false, "", 1},
      {0x0700, 0, false, "", 0},
      {0x0700, 0, true, "", 0},
      {0x0700, 5, false, "Corrupted Map file (map TEST)", 0},
      {0x0700, 5, true, "Corrupted Map file (map TEST)", 0},
  };
  // Version 6 takes just 0. Version 7 takes 0 or the constant in either byte order, and must find
  // out by itself whether the header is scrambled, as nothing tells the loader. A 5 is refused in
  // both forms.
  for (const Case& c : cases) {
    TestMap m = TestMap::Room();
    m.version = c.version;
    m.signature = c.signature;
    m.scrambleHeader = c.scramble;
    ErrorCatcher catcher;
    Load(m.Build());
    EXPECT_EQ(catcher.message(), c.error) << std::hex << c.signature << " " << c.scramble;
    // After a refused load the flag has no defined meaning here, so it is compared for good images
    // alone.
    if (!*c.error) {
      EXPECT_EQ(gMapSigned, c.isSigned) << std::hex << c.signature;
    }
  }
}

TEST(MapRead, AnyChangedByteBreaksTheCheckValue) {
  TestMap m = TestMap::TwoRooms();
  m.version = 0x0700;
  m.scrambleHeader = true;
  m.signature = kTestSignConstant;
  m.sprites.push_back({TestSprite(10, 20, 30, 1, 0), {}});
  std::vector<uint8_t> image = m.Build();
  // Start x, the sky table, a sector height, a wall's x, a sprite's y, the check value.
  size_t sectors = 6 + 37 + 128 + 2;
  // No record has an extension, so the offsets are plain sums: sectors start at 173, walls at 173
  // + 2 * 40 = 253 and sprites at 253 + 8 * 32 = 509.
  size_t walls = sectors + 80, sprites = walls + 8 * 32;
  for (size_t pos : {size_t(6), size_t(6 + 37 + 128), sectors + 5, walls + 33, sprites + 4, image.size() - 4,
                     image.size() - 1}) {
    std::vector<uint8_t> bad = image;
    // One flipped bit is enough for a CRC-32 to differ. The message must name the check value even
    // where the changed field would be invalid by itself.
    bad[pos] ^= 0x40;
    EXPECT_EQ(LoadError(bad), "Map File does not match CRC (map TEST)") << "byte " << pos;
  }
}

TEST(MapRead, TruncationInsideEverySectionOverflows) {
  TestMap m = TestMap::Room();
  m.version = 0x0700;
  m.sectors[0].rec = TestSector(0, 4, -8192, 0, 1);
  // The 1 in the record's extra field announces an extension, and its 60 bytes have to follow or
  // the rest of the file would be read out of place.
  m.sectors[0].x.assign(60, 0);
  m.sprites.push_back({TestSprite(10, 20, 30, 0, 0, 0, 1), std::vector<uint8_t>(56, 0)});
  std::vector<uint8_t> image = m.Build();
  // Several cuts fall one byte short of a part's end: 212 leaves 39 of the sector's 40 bytes, and
  // size - 5 leaves 55 of the 56 extension bytes. The last one shortens the check value itself.
  // The overflow must be reported first, though a cut file has no matching check value either.
  for (size_t cut : {size_t(3), size_t(20), size_t(6 + 37 + 100), size_t(6 + 37 + 128 + 1), size_t(6 + 37 + 128 + 2 + 39),
                     size_t(6 + 37 + 128 + 2 + 40 + 59), size_t(6 + 37 + 128 + 2 + 100 + 4 * 32 + 43),
                     image.size() - 5, image.size() - 1}) {
    std::vector<uint8_t> bad(image.begin(), image.begin() + long(cut));
    EXPECT_EQ(LoadError(bad), "Read buffer overflow (map TEST)") << "cut at " << cut;
  }
}

TEST(MapRead, Version6CopiesExcludeBitAndClearsBadOrientation) {
  TestMap m = TestMap::Room();
  m.version = 0x0603;
  std::vector<uint8_t> x(56, 0);
  // Byte 15 starts at bit 120, so 0x20 is bit 120 + 5.
  x[15] = 0x20;  // bit 125
  auto s0 = TestSprite(1, 2, 3, 0, 0, 0, 1);
  // 0x31 holds both 0x10 and 0x20. That pair is not a valid orientation, so the loader clears both
  // and keeps 0x01. The second sprite has 0x10 alone and keeps it.
  s0[12] = 0x31;  // flags with both orientation bits
  auto s1 = TestSprite(1, 2, 3, 0, 0, 0, 0);
  s1[12] = 0x10;
  m.sprites.push_back({s0, x});
  m.sprites.push_back({s1, {}});
  Load(m.Build());
  int nX = sprite[0].extra;
  ASSERT_GT(nX, 0);
  EXPECT_EQ(xsprite[nX].excludeType2(), 1);
  EXPECT_EQ(xsprite[nX].excludeType3(), 1);
  EXPECT_EQ(sprite[0].flags, 0x01);
  EXPECT_EQ(sprite[1].flags, 0x10);

  m.version = 0x0700;
  Load(m.Build());
  EXPECT_EQ(xsprite[sprite[0].extra].excludeType3(), 0) << "version 7 copies nothing";
}

TEST(MapRead, ExtensionRecordsAreBoundToFreshSlotsWithMotionFromState) {
  TestMap m = TestMap::Room();
  m.version = 0x0700;
  m.xSectorSize = 40;  // a shorter stored record: its tail reads as zero
  std::vector<uint8_t> xs(40, 0xFF);
  // The 77 here and the 300 below just say that an extension follows. The loader picks the slots
  // itself, 511 in both tables.
  m.sectors[0] = {TestSector(0, 4, -8192, 0, 77), xs};
  std::vector<uint8_t> xw(24, 0);
  // Bit 6 of byte 1 is bit 14 of the record, 0x4000 in its first 32 bits.
  xw[1] = 0x40;  // state on
  m.walls[2] = {TestWall(1024, 1024, 3, -1, -1, 300), xw};
  Load(m.Build());
  int nXS = sector[0].extra, nXW = wall[2].extra;
  EXPECT_EQ(nXS, 511);
  EXPECT_EQ(nXW, 511);
  // The stored bytes were all 0xFF, owner included, so a 0 shows that the loader wrote the owner
  // anew. Motion is derived from the state bit: 1 gives 65536.
  EXPECT_EQ(xsector[nXS].reference(), 0);
  EXPECT_EQ(xsector[nXS].motion(), 65536);
  EXPECT_EQ(xsector[nXS].raw[39], 0xFF);
  EXPECT_EQ(xsector[nXS].raw[40], 0);
  EXPECT_EQ(xwall[nXW].reference(), 2);
  EXPECT_EQ(xwall[nXW].state(), 1);
  EXPECT_EQ(xwall[nXW].motion(), 65536);
}

TEST(MapRead, OldVersion6MinorsAreBroughtToThePresentSectorLayout) {
  struct Case {
    uint16_t version;
    bool bit108;
    int travelOff, holdOn, holdOff, fromOn, fromOff, rate;
  } cases[] = {
      // Minor 0: one travel time, the hold time split by bit 108; the rate one bit up.
      {0x0600, true, 33, 0, 20, 0, 1, 0x55},
      {0x0600, false, 33, 20, 0, 1, 0, 0x55},
      {0x0601, true, 0, 20, 0, 0, 0, 0x55},
      {0x0602, true, 0, 20, 0, 0, 0, 0xAA},
      {0x0603, true, 0, 20, 0, 0, 0, 0xAA},
  };
  for (const Case& c : cases) {
    TestMap m = TestMap::Room();
    m.version = c.version;
    // The same bits are stored for each row and just the minor number and bit 108 vary, so the
    // differences in the table come from the conversion. In minor 0 the hold time of 20 goes to
    // the off side with bit 108 set and to the on side with it clear, and travel time 33 serves
    // both directions.
    std::vector<uint8_t> xs(60, 0);
    XSetBits(xs.data(), 84, 12, 33);   // travel time
    XSetBits(xs.data(), 96, 12, 20);   // hold time
    XSetBits(xs.data(), 108, 1, c.bit108);
    // Reading 0xAA one bit further up gives 0x55, as minors 0 and 1 expect; minors 2 and 3 read it
    // in place.
    XSetBits(xs.data(), 118, 8, 0xAA);  // 0x55 stored one bit up
    m.sectors[0] = {TestSector(0, 4, -8192, 0, 1), xs};
    ErrorCatcher catcher;
    Load(m.Build());
    EXPECT_EQ(catcher.message(), "");
    const XSector& x = xsector[sector[0].extra];
    SCOPED_TRACE(c.version);
    EXPECT_EQ(x.travelTimeOn(), 33);
    EXPECT_EQ(x.travelTimeOff(), c.travelOff);
    EXPECT_EQ(x.holdTimeOn(), c.holdOn);
    EXPECT_EQ(x.holdTimeOff(), c.holdOff);
    EXPECT_EQ(x.returnFromOn(), c.fromOn);
    EXPECT_EQ(x.returnFromOff(), c.fromOff);
    EXPECT_EQ(x.lightRate(), c.rate);
  }
}

TEST(MapRead, IndicesFromTheFileAreChecked) {
  // Each edit is a lambda without captures, so it converts to a plain function pointer. The edited
  // map is built afterwards with a correct check value, which leaves the edit as the one reason to
  // refuse it.
  struct Case {
    const char* what;
    void (*edit)(TestMap&);
  } cases[] = {
      {"too many sectors", [](TestMap& m) { m.sectorCount = 1025; }},
      {"negative walls", [](TestMap& m) { m.wallCount = -1; }},
      {"too many sprites", [](TestMap& m) { m.spriteCount = 4097; }},
      {"sky exponent 9", [](TestMap& m) { m.skyLog = 9; m.sky.assign(512, 0); }},
      {"sprite sector", [](TestMap& m) { m.sprites.push_back({TestSprite(0, 0, 0, 2, 0), {}}); }},
      {"sprite status", [](TestMap& m) { m.sprites.push_back({TestSprite(0, 0, 0, 0, 1024), {}}); }},
      {"first wall", [](TestMap& m) { m.sectors[1].rec = TestSector(5, 3, 0, 0); }},
      {"wall count", [](TestMap& m) { m.sectors[1].rec = TestSector(4, 9, 0, 0); }},
      {"next point", [](TestMap& m) { m.walls[0].rec = TestWall(0, 0, 5); }},
      {"open loop", [](TestMap& m) { m.walls[0].rec = TestWall(0, 0, 2); }},
      {"next wall range", [](TestMap& m) { m.walls[1].rec = TestWall(1024, 0, 2, 9000, 1); }},
      {"twin", [](TestMap& m) { m.walls[1].rec = TestWall(1024, 0, 2, 6, 1); }},
      {"half portal", [](TestMap& m) { m.walls[1].rec = TestWall(1024, 0, 2, 7, -1); }},
      {"start sector", [](TestMap& m) { m.startSector = 2; }},
      {"record size", [](TestMap& m) { m.version = 0x0700; m.xSpriteSize = 57; }},
      {"trailing bytes", [](TestMap& m) { m.trailing = {1, 2}; }},
  };
  for (const Case& c : cases) {
    TestMap m = TestMap::TwoRooms();
    // Some edits stay within range and are wrong just in relation to others. Wall 0 pointing to 2
    // skips wall 1; wall 1 naming 6 as its twin finds a wall that does not name it back; a twin
    // without a sector behind it is half an opening.
    c.edit(m);
    std::string error = LoadError(m.Build());
    EXPECT_NE(error.find("corrupted"), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("TEST"), std::string::npos) << c.what << ": " << error;
  }
  ErrorCatcher catcher;
  // The unedited map must load after all the refusals, which shows that the edits caused them and
  // that a failed load does not hinder the next.
  EXPECT_EQ(Load(TestMap::TwoRooms().Build()).version, 0x0600);
  EXPECT_EQ(catcher.message(), "");
}

TEST(MapRead, MarkerAnchorsAreBoundAtLoad) {
  TestMap m = TestMap::TwoRooms();
  m.sectors[1].rec = TestSector(4, 4, -9000, 512, 1);
  m.sectors[1].x.assign(60, 0);
  auto marker = TestSprite(1500, 500, 0, 1, kStatMarker, 8);
  // Puts sector 1 in place of the builder's -1. The sector's anchorA then holds the marker's
  // sprite index, also 1. The last marker keeps -1 and belongs to no sector, so its slot is freed.
  PutLE16(&marker[30], 1);  // owner: sector 1
  m.sprites.push_back({TestSprite(0, 0, 0, 0, 0, 1), {}});
  m.sprites.push_back({marker, {}});
  m.sprites.push_back({TestSprite(0, 0, 0, 0, kStatMarker, 6), {}});
  Load(m.Build());
  EXPECT_EQ(xsector[sector[1].extra].anchorA(), 1);
  EXPECT_EQ(sprite[2].statnum, kMaxStatus) << "an unbound marker is removed";
  EXPECT_EQ(sprite[0].statnum, 0);
}

// A world with gaps in the sprite slots and extension records holding random
// bits everywhere, reserved ones included.
void BuildWorld(std::mt19937& rng) {
  TestMap m = TestMap::TwoRooms();
  Load(m.Build());
  auto randomize = [&](uint8_t* raw, int n) {
    for (int i = 0; i < n; i++) raw[i] = uint8_t(rng());
  };
  int xs = dbAllocXSector(1);
  randomize(xsector[xs].raw, kXSectorSize);
  // The random bytes also went over the owner and the anchor. The owner must name the real sector
  // again, and the anchor must not name a random sprite.
  xsector[xs].reference(1);
  xsector[xs].anchorA(-1);
  int xw = dbAllocXWall(6);
  randomize(xwall[xw].raw, kXWallSize);
  xwall[xw].reference(6);
  // Sprites 0 to 4 alternate between the two sectors and each has its index as status. Removing 1
  // and 3 leaves 0, 2 and 4, so a writer that copied slots without closing the gaps would be
  // noticed.
  for (int i = 0; i < 5; i++) dbCreateSprite(i & 1, i);
  dbDestroySprite(1);
  dbDestroySprite(3);
  int xp = dbAllocXSprite(4);
  randomize(xsprite[xp].raw, kXSpriteSize);
  xsprite[xp].reference(4);
  sprite[4].x = 1234;
  sprite[2].picnum = 77;
  // The sky table has 1 << 2 = 4 entries.
  skysizelog = 2;
  for (int i = 0; i < 4; i++) skytileoffset[i] = int16_t(i * 3);
}

TEST(MapWrite, Version7RoundTripRenumbersSpritesAndKeepsEveryBit) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  OpenArchive();
  std::mt19937 rng(5);
  BuildWorld(rng);
  XSector xsBefore = xsector[sector[1].extra];
  XWall xwBefore = xwall[wall[6].extra];
  XSprite xpBefore = xsprite[sprite[4].extra];
  gMapFormat7 = 1;
  gMapSigned = 0;
  gMapRevision = 41;
  dbWriteMapFile("E1M1", 5, 6, 7, 8, 1);
  // Writing a file counts the revision up first, so the file carries 42 and the load below reads
  // 42 back.
  EXPECT_EQ(gMapRevision, 42);
  std::vector<uint8_t> written = ReadFile(dir.File("E1M1.MAP"));
  EXPECT_EQ(GetLE16(&written[4]), 0x0700);

  Loaded l;
  ErrorCatcher catcher;
  l.version = dbReadMapFile("E1M1", &l.x, &l.y, &l.z, &l.angle, &l.sector, &l.crc);
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(l.version, 0x0700);
  EXPECT_EQ(l.z, 7);
  EXPECT_EQ(l.sector, 1);
  EXPECT_EQ(gMapRevision, 42);
  EXPECT_EQ(skytileoffset[3], 9);
  // Sprites 0, 2, 4 come back as 0, 1, 2.
  EXPECT_EQ(sprite[1].picnum, 77);
  EXPECT_EQ(sprite[2].x, 1234);
  EXPECT_EQ(sprite[3].statnum, kMaxStatus);
  EXPECT_EQ(sprite[2].statnum, 4);
  // Compares bytes 4 onwards in full and, of the first 32 bits, just the state bit 0x4000, as the
  // owner and the motion share that word and may change.
  auto sameExceptMotion = [](const uint8_t* a, const uint8_t* b, int n) {
    // The reader renumbers the owner and recomputes motion from state;
    // everything else is kept.
    return std::memcmp(a + 4, b + 4, size_t(n - 4)) == 0 && (GetLE32(a) & 0x4000) == (GetLE32(b) & 0x4000);
  };
  EXPECT_TRUE(sameExceptMotion(xsector[sector[1].extra].raw, xsBefore.raw, kXSectorSize));
  EXPECT_TRUE(sameExceptMotion(xwall[wall[6].extra].raw, xwBefore.raw, kXWallSize));
  EXPECT_TRUE(sameExceptMotion(xsprite[sprite[2].extra].raw, xpBefore.raw, kXSpriteSize));
  EXPECT_EQ(CheckSpriteLists(), "");

  // From here on read and write are exact inverses.
  int32_t size = dbMapImageSize(true);
  std::vector<uint8_t> b(size_t(size), 0), c(size_t(size), 0);
  dbBuildMapImage(b.data(), size, true, false, 5, 6, 7, 8, 1);
  // The first image is loaded and built again; equal bytes prove that nothing is lost either way.
  // They also show that building an image does not raise the revision, unlike writing a file.
  EXPECT_EQ(Load(b).version, 0x0700);
  ASSERT_EQ(dbMapImageSize(true), size);
  dbBuildMapImage(c.data(), size, true, false, 5, 6, 7, 8, 1);
  EXPECT_EQ(b, c);
}

TEST(MapWrite, Version6IsRewrittenPlainAsMinor3) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  OpenArchive();
  TestMap m = TestMap::TwoRooms();
  m.version = 0x0600;
  m.revision = 9;
  m.sprites.push_back({TestSprite(1, 2, 3, 1, 7), {}});
  Load(m.Build());
  ::mkdir(dir.File("maps.d").c_str(), 0755);
  // The start values repeat the builder's defaults, so the expected image needs just a new minor
  // number and revision 9 + 1. The folder has a dot in its name, and the extension must be
  // replaced after the last slash, not there.
  dbWriteMapFile("maps.d/level.map", 100, 200, 300, 512, 0);
  std::vector<uint8_t> written = ReadFile(dir.File("maps.d/level.MAP"));
  TestMap expect = m;
  expect.version = 0x0603;
  expect.revision = 10;
  EXPECT_EQ(written, expect.Build()) << "plain, byte for byte";
  ASSERT_NE(gSysRes.Lookup("LEVEL", "MAP"), nullptr) << "registered under its base name";
}

TEST(MapWrite, OldMapBecomesBackupAndProbeReadsLastFourBytes) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  // An older backup must not stop the write: it is replaced by the map being overwritten.
  dir.Write("E2M1.BAK", "old backup");
  std::vector<uint8_t> first = TestMap::Room().Build();
  dir.Write("e2m1.map", std::string(first.begin(), first.end()));
  OpenArchive();
  EXPECT_EQ(dbProbeMapFile("E2M1"), GetLE32(&first[first.size() - 4]));
  ErrorCatcher catcher;
  Load(first);
  dbWriteMapFile("E2M1.MAP", 0, 0, 0, 0, 0);
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(dir.Read("E2M1.BAK"), std::string(first.begin(), first.end()));
  std::vector<uint8_t> now = ReadFile(plt::ResolvePath(dir.File("E2M1.MAP")));
  // The new file has a higher revision and a start point of zero, so it cannot equal the first
  // one.
  EXPECT_NE(now, first);
  // The archive now serves the new file.
  EXPECT_EQ(dbProbeMapFile("e2m1"), GetLE32(&now[now.size() - 4]));

  std::vector<uint8_t> wrong = first;
  // Changes the stored check value and nothing else. A probe returns it as it stands, where a full
  // load would refuse the map.
  wrong[wrong.size() - 1] ^= 1;
  dir.Write("e2m1.map", std::string(wrong.begin(), wrong.end()));
  OpenArchive();
  EXPECT_EQ(dbProbeMapFile("E2M1"), GetLE32(&wrong[wrong.size() - 4])) << "not verified";
  EXPECT_EQ(dbReadMapFile("missing", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(catcher.message(), "Error opening map file missing");
  // A name from the command line is shown on one line.
  catcher.Clear();
  EXPECT_EQ(dbReadMapFile("A\nLeft\tX", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  // Control characters are shown as \x and two hex digits, line feed as \x0a and tab as \x09, so
  // that a name cannot break the message into lines.
  EXPECT_EQ(catcher.message(), "Error opening map file A\\x0aLeft\\x09X");
  catcher.Clear();
  EXPECT_EQ(dbProbeMapFile("A\n"), 0u);
  EXPECT_EQ(catcher.message(), "Error opening map file A\\x0a");
}

// The old map cannot be kept (a folder holds the backup's name): the writer
// says so and leaves the old map in place.
TEST(MapWrite, ABackupThatCannotBeMadeLeavesTheOldMap) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  std::vector<uint8_t> first = TestMap::Room().Build();
  dir.Write("E2M2.MAP", std::string(first.begin(), first.end()));
  ASSERT_TRUE(plt::MakeDirectory(dir.File("E2M2.BAK")));
  // The file inside keeps the folder from being empty, so it cannot simply be removed to make room
  // for the backup.
  dir.Write("E2M2.BAK/inside", "kept");
  OpenArchive();
  ErrorCatcher catcher;
  Load(first);
  dbWriteMapFile("E2M2.MAP", 0, 0, 0, 0, 0);
  EXPECT_NE(catcher.message().find("Error writing MAP file E2M2.MAP: cannot keep the old file as "), std::string::npos)
      << catcher.message();
  EXPECT_EQ(dir.Read("E2M2.MAP"), std::string(first.begin(), first.end()));
  EXPECT_EQ(dir.Read("E2M2.BAK/inside"), "kept");
}

TEST(MapWrite, ConverterVariantIsSignedScrambledWithCleanBlock) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  OpenArchive();
  Load(TestMap::TwoRooms().Build());
  // Leaves a mark in the extra block after the load. The converter must write a block of its own,
  // so the mark has to read as 0 later.
  gMapExtraBlock[100] = 0x55;
  skysizelog = 0;
  skytileoffset[0] = 0;
  gMapRevision = 0;
  dbWriteMapFileConverted("CONV", 1, 2, 3, 4, 0);
  std::vector<uint8_t> written = ReadFile(dir.File("CONV.MAP"));
  // 177 is 6 for magic and version, 37 for the header, 128 for the block, 2 for one sky entry and
  // 4 for the check value. With 80 bytes of sectors and 256 of walls the file has 513.
  EXPECT_EQ(written.size(), size_t(177 + 40 * 2 + 32 * 8));
  EXPECT_EQ(GetLE16(&written[4]), 0x0700);
  ErrorCatcher catcher;
  Loaded l = Load(written);
  EXPECT_EQ(catcher.message(), "");
  EXPECT_EQ(l.version, 0x0700);
  EXPECT_EQ(gMapSigned, 1);
  EXPECT_EQ(gMapRevision, 1);
  EXPECT_EQ(gMapExtraBlock[100], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(gMapExtraBlock), "Dreko map file");
  EXPECT_EQ(GetLE32(gMapExtraBlock + 72), 60u);
}

TEST(MapScramble, TwiceRestoresAndKeyWraps) {
  uint8_t b[300];
  for (int i = 0; i < 300; i++) b[i] = uint8_t(i);
  // The key's low byte is 0xFF, so byte 0 becomes 0xFF and the key wraps to 0x00 for byte 1. With
  // 300 bytes it wraps a second time within the buffer.
  dbScrambleBytes(b, 300, 0x1FF);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 1 ^ 0x00);
  dbScrambleBytes(b, 300, 0x1FF);
  for (int i = 0; i < 300; i++) ASSERT_EQ(b[i], uint8_t(i));
}

}  // namespace
