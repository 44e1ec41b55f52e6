/*
 * Checks the engine's groundwork: map records to and from bytes, the sprite lists, file handles
 * and the lookup tables. These modules keep their state in globals, so the tests reset what they
 * depend on and close the handles they open. Failures that end the process are run in a child, and
 * the parent judges its exit code and output. File tests first change into a temporary directory,
 * because the engine is given bare file names.
 */
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "src/engine/cache.h"
#include "src/engine/group.h"
#include "src/engine/tables.h"
#include "src/engine/world.h"
#include "src/lib/bytes.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

TEST(EngineRecords, ByteRoundTripKeepsEveryByteAndFieldOffsets) {
  uint8_t in[44], out[44];
  // 37 is odd, so the 44 bytes all differ, and a field that is lost, swapped or read at the wrong
  // offset changes the result.
  for (int i = 0; i < 44; i++) in[i] = uint8_t(i * 37 + 11);

  SectorRec s;
  GetSectorRec(in, &s);
  PutSectorRec(out, s);
  EXPECT_EQ(std::memcmp(in, out, kSectorRecSize), 0);
  EXPECT_EQ(s.extra, GetLE16s(in + 38));
  EXPECT_EQ(s.ceilheight, GetLE32s(in + 4));
  EXPECT_EQ(s.visfactor, in[32]);

  WallRec w;
  GetWallRec(in, &w);
  PutWallRec(out, w);
  EXPECT_EQ(std::memcmp(in, out, kWallRecSize), 0);
  EXPECT_EQ(w.othersector, GetLE16s(in + 12));
  EXPECT_EQ(w.pany, in[25]);

  SpriteRec p;
  GetSpriteRec(in, &p);
  PutSpriteRec(out, p);
  EXPECT_EQ(std::memcmp(in, out, kSpriteRecSize), 0);
  EXPECT_EQ(p.statnum, GetLE16s(in + 26));
  EXPECT_EQ(p.offsety, int8_t(in[23]));
  EXPECT_EQ(p.gamefield2, GetLE16s(in + 36));
}

TEST(EngineLists, HeadInsertionAndFreeListConventions) {
  resetspritelinks();
  // 1024 is one past the last valid sector and status number; in a sprite it means the sprite is
  // free.
  EXPECT_EQ(sprite[0].sectnum, 1024);
  EXPECT_EQ(sectorlistinsert(1024), -1);
  EXPECT_EQ(sectorlistinsert(-1), -1);
  int a = spritelistinsert(3, 7);
  int b = spritelistinsert(3, 7);
  // After a reset, free sprites are handed out in index order, 0 and then 1.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(sectorfirstsprite[3], b) << "insertion at the head";
  EXPECT_EQ(sectornextsprite[b], a);
  EXPECT_EQ(sectorprevsprite[b], -1);
  // Moving a sprite to the sector it is already in counts as success.
  EXPECT_EQ(sectorlistchange(a, 3), 0);
  EXPECT_EQ(sectorlistchange(a, 5), 0);
  EXPECT_EQ(sprite[a].sectnum, 5);
  EXPECT_EQ(sectorfirstsprite[3], b);
  EXPECT_EQ(spritelistremove(b), 0);
  EXPECT_EQ(sprite[b].sectnum, 1024);
  EXPECT_EQ(sprite[b].statnum, 1024);
  // The sprite is free by now, so a second removal fails and leaves the lists alone.
  EXPECT_EQ(sectorlistremove(b), -1);
  EXPECT_EQ(sectorlistchange(b, 2), -1) << "free sprite";
  EXPECT_EQ(statuslistchange(a, 9), 0);
  EXPECT_EQ(statusfirstsprite[9], a);
  cacherelease(&a);  // an empty cache finds nothing
}

TEST(EngineGroup, DiskOpensHandsOutHandlesFromTopAndIgnoresCase) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  dir.Write("TABLES.DAT", "abc");
  EXPECT_EQ(groupopen("tables.dat", 1), -1) << "no group registered: the disk is not tried";
  EXPECT_EQ(groupopen("missing.dat", 0), -1);
  int h1 = groupopen("tables.dat", 0);
  int h2 = groupopen("Tables.Dat", 0);
  // Handles are given out from 63 downwards.
  EXPECT_EQ(h1, 63);
  EXPECT_EQ(h2, 62);
  char buf[8] = {};
  // A read past the end returns the bytes there were; the zeroed buffer then ends the text.
  EXPECT_EQ(groupread(h1, buf, 8), 3);
  EXPECT_STREQ(buf, "abc");
  groupclose(h1);
  groupclose(h2);
  groupclose(-1);
  EXPECT_EQ(groupread(h1, buf, 1), -1);
  // Handle 63 was closed above, so the search from the top finds it first again.
  EXPECT_EQ(groupopen("tables.dat", 0), 63);
  groupclose(63);
}

TEST(EngineGroup, RunningOutOfHandlesEndsWithFailure) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  dir.Write("a", "x");
  ChildResult r = RunInChild([] {
    // One more open than there are handles, 63 down to 0, and none is closed.
    for (int i = 0; i < 65; i++) groupopen("a", 0);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "TOO MANY FILES OPEN IN FILE GROUPING SYSTEM!");
}

// Builds a tables file with values that are easy to check: 2048 sines over a full turn with a peak
// of 16384, 640 rising arctangents from byte 4096, and brightness bytes of 3 * i from byte 7424.
// The bytes between the last two stay zero.
std::string MakeTables() {
  std::string t(kTablesFileSize, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(t.data());
  for (int i = 0; i < 2048; i++) PutLE16(p + 2 * i, uint16_t(int16_t(std::lround(16384 * std::sin(i * M_PI / 1024)))));
  for (int i = 0; i < 640; i++) PutLE16(p + 4096 + 2 * i, uint16_t(int16_t(-20000 + i * 31)));
  for (int i = 0; i < 1024; i++) p[7424 + i] = uint8_t(i * 3);
  return t;
}

TEST(EngineTables, SquareRootTablesFollowTheirFormulas) {
  buildsqrttables();
  EXPECT_EQ(sqrttable[0], 724);
  EXPECT_EQ(sqrttable[4095] % 2, 0);
  // The high byte is 10 - k and the low byte 2 * k, so k = 1 gives 9 * 256 + 2 = 2306. k is half
  // the index's bit length, rounded up: 1 to 3 share k = 1, and 4 begins k = 2.
  auto shift = [](int k) { return uint16_t((10 - k) * 256 + 2 * k); };
  EXPECT_EQ(sqrtshift[0], shift(0));
  EXPECT_EQ(sqrtshift[1], shift(1));
  EXPECT_EQ(sqrtshift[3], shift(1));
  EXPECT_EQ(sqrtshift[4], shift(2));
  EXPECT_EQ(sqrtshift[4095], shift(6));
  EXPECT_EQ(sqrtshift[4096 + 0], shift(6));
  // The entries from 4096 on serve larger numbers, with k going from 6 up to 10.
  EXPECT_EQ(sqrtshift[4096 + 255], shift(10));
}

TEST(EngineTables, ReadOnceMirrorsArctangentAndReportsMissingOrShortFile) {
  tablesloaded = 0;  // whatever an earlier test installed
  TempDir dir;
  ScopedChdir cd(dir.path());
  ChildResult missing = RunInChild([] { readtablesfile(); });
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("tables.dat"), std::string::npos) << missing.out;

  dir.Write("tables.dat", std::string(100, 'x'));
  ChildResult shortFile = RunInChild([] { readtablesfile(); });
  EXPECT_EQ(shortFile.exitCode, 1);
  EXPECT_NE(shortFile.out.find("too short"), std::string::npos) << shortFile.out;

  // Written in upper case, with the short lower-case file then removed, so the read must find the
  // name whatever its case.
  dir.Write("TABLES.DAT", MakeTables());
  ::unlink(dir.File("tables.dat").c_str());
  ChildResult good = RunInChild([&] {
    readtablesfile();
    // The file holds only half of the arctangents; the other half mirrors it with the sign
    // changed, so entry 1279 is minus entry 0. Brightness row 1 starts at byte 64, and 64 * 3 =
    // 192.
    bool ok = tablesloaded && sinetable[512] == 16384 && arctantable[0] == -20000 &&
              arctantable[1279] == 20000 && arctantable[640] == -arctantable[639] && brightnesstable[1][0] == 192;
    // A second call reads nothing: the file may even be gone.
    ::unlink("TABLES.DAT");
    // The file's value here is 151, so a second read would overwrite the 1.
    sinetable[3] = 1;
    readtablesfile();
    std::printf("%s", ok && sinetable[3] == 1 ? "ok" : "bad");
  });
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.out, "ok");
}

}  // namespace
