/*
 * Runs the v2drek converter as a child process in a temporary folder and checks its output, its
 * exit code and the files it leaves. Input maps are built in memory by EngineMap, written to the
 * folder, converted, and read back through dbLoadMapImage. That loader fills global state such as
 * numsectors, sector and wall, so checks on those globals speak of the map loaded last and must
 * follow its load. The tests also fix what happens to the input: it is kept under a .vxl name
 * after a conversion and left untouched after a refusal.
 */
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/db.h"
#include "src/lib/bytes.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

// Engine maps of version 7, assembled byte by byte.
struct EngineMap {
  int32_t version = 7;
  int32_t x = 512, y = 256, z = -1024;
  int16_t angle = 1536, sector = 0;
  std::vector<std::vector<uint8_t>> sectors, walls, sprites;
  // When set, this count goes into the file in place of the real one, so a map can claim sectors
  // it does not hold.
  std::optional<int16_t> sectorCount;

  // One 40-byte sector record. The fields get different non-zero values so that the room test can
  // tell which ones the converter keeps and which it clears to 0.
  static std::vector<uint8_t> Sector(int16_t first, int16_t count) {
    std::vector<uint8_t> r(40);
    PutLE16(&r[0], uint16_t(first));
    PutLE16(&r[2], uint16_t(count));
    PutLE32(&r[4], uint32_t(-16384));
    PutLE32(&r[8], 4096);
    PutLE16(&r[12], 2);    // ceiling sloped
    PutLE16(&r[16], 300);  // ceiling tile
    PutLE16(&r[18], 77);   // ceiling slope
    r[20] = 0xFC;          // shade -4
    r[22] = 9;             // pan x
    PutLE16(&r[24], 301);
    PutLE16(&r[34], 5);  // type
    PutLE16(&r[36], 6);  // flags
    PutLE16(&r[38], 4);  // extra
    return r;
  }
  // One 32-byte wall record. next is the wall that continues the loop; nextwall and other are the
  // wall and sector on the far side, -1 for a solid wall. The indices count through the whole map,
  // not within a sector.
  static std::vector<uint8_t> Wall(int32_t x, int32_t y, int16_t next, int16_t nextwall = -1, int16_t other = -1) {
    std::vector<uint8_t> r(32);
    PutLE32(&r[0], uint32_t(x));
    PutLE32(&r[4], uint32_t(y));
    PutLE16(&r[8], uint16_t(next));
    PutLE16(&r[10], uint16_t(nextwall));
    PutLE16(&r[12], uint16_t(other));
    PutLE16(&r[14], 0x21);  // engine flags stay
    PutLE16(&r[16], 12);
    PutLE16(&r[18], 13);
    r[20] = 3;
    r[24] = 17;
    PutLE16(&r[26], 20);
    PutLE16(&r[28], 21);
    PutLE16(&r[30], 22);
    return r;
  }
  static EngineMap Room() {
    EngineMap m;
    m.sectors.push_back(Sector(0, 4));
    const int32_t xs[4] = {0, 1024, 1024, 0}, ys[4] = {0, 0, 1024, 1024};
    // The remainder closes the loop: the walls lead 0, 1, 2, 3 and back to 0.
    for (int i = 0; i < 4; i++) m.walls.push_back(Wall(xs[i], ys[i], int16_t((i + 1) % 4)));
    // A 44-byte sprite that is not blank, so that finding no sprites after the conversion shows it
    // was dropped.
    m.sprites.push_back(std::vector<uint8_t>(44, 1));
    return m;
  }
  static EngineMap TwoRooms() {
    EngineMap m;
    m.sectors = {Sector(0, 4), Sector(4, 4)};
    // The rooms share the side at x = 1024. Wall 1 runs down it and wall 7 runs back up; they name
    // each other (7 in sector 1, 1 in sector 0), so both directions of the link agree.
    m.walls = {Wall(0, 0, 1),       Wall(1024, 0, 2, 7, 1), Wall(1024, 1024, 3), Wall(0, 1024, 0),
               Wall(1024, 0, 5),    Wall(2048, 0, 6),       Wall(2048, 1024, 7), Wall(1024, 1024, 4, 1, 0)};
    return m;
  }
  std::string Build() const {
    // The header is 4 bytes of version, 12 of position and 6 for angle, sector and sector count:
    // 22 in all. The sector records follow it directly.
    std::vector<uint8_t> out(22);
    PutLE32(&out[0], uint32_t(version));
    PutLE32(&out[4], uint32_t(x));
    PutLE32(&out[8], uint32_t(y));
    PutLE32(&out[12], uint32_t(z));
    PutLE16(&out[16], uint16_t(angle));
    PutLE16(&out[18], uint16_t(sector));
    PutLE16(&out[20], uint16_t(sectorCount.value_or(int16_t(sectors.size()))));
    for (auto& s : sectors) out.insert(out.end(), s.begin(), s.end());
    uint8_t n[2];
    // Walls and sprites each have a 16-bit count right before their records, unlike the sector
    // count, which sits in the header.
    PutLE16(n, uint16_t(walls.size()));
    out.insert(out.end(), n, n + 2);
    for (auto& w : walls) out.insert(out.end(), w.begin(), w.end());
    PutLE16(n, uint16_t(sprites.size()));
    out.insert(out.end(), n, n + 2);
    for (auto& s : sprites) out.insert(out.end(), s.begin(), s.end());
    out.push_back(0xAA);  // trailing bytes are ignored
    return std::string(out.begin(), out.end());
  }
};

// Runs the tool with dir as its working folder, so that the names in args and in its messages stay
// relative. args is taken by value because execv wants pointers to writable strings.
ChildResult RunV2drek(const std::string& dir, std::vector<std::string> args) {
  return RunInChild([&] {
    // Codes 99 and 98 tell a failed chdir and a failed execv from the 0 and 1 expected of the
    // tool. _exit leaves without running the exit handlers of the test program.
    if (::chdir(dir.c_str()) != 0) _exit(99);
    std::string exe = std::string(DREKO_BIN_DIR) + "/v2drek";
    std::vector<char*> argv{exe.data()};
    for (std::string& a : args) argv.push_back(a.data());
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    // Reached only when execv fails, since on success it does not return.
    _exit(98);
  });
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(V2drek, WithoutArgumentsPrintsUsage) {
  TempDir dir;
  ChildResult r = RunV2drek(dir.path(), {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Usage:\n  v2drek map1 [map2]\n\n wild cards for file names are ok\n"), std::string::npos);
}

TEST(V2drek, ConvertsARoomKeepingGeometryAndTheEngineMap) {
  TempDir dir;
  std::string engine = EngineMap::Room().Build();
  dir.Write("E1M1.MAP", engine);
  ChildResult r = RunV2drek(dir.path(), {"E1M1.MAP"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Allocating Memory ("), std::string::npos);
  EXPECT_NE(r.out.find("Initializing DREKO resource file\nProcessing files:\n"), std::string::npos);
  EXPECT_NE(r.out.find("E1M1.MAP  Converted.  VEXEL map saved as E1M1.vxl\n"), std::string::npos) << r.out;
  // The backup must equal the input byte for byte, the ignored trailing byte included.
  EXPECT_EQ(dir.Read("E1M1.vxl"), engine);

  std::vector<uint8_t> game = Bytes(dir.Read("E1M1.MAP"));
  // One sector and four walls make 40 + 128 bytes, so 345 in total; the input's sprite adds
  // nothing.
  EXPECT_EQ(game.size(), size_t(177 + 40 + 4 * 32));
  EXPECT_EQ(GetLE16(&game[4]), 0x0700);
  int32_t x, y, z;
  int16_t angle, sect;
  uint32_t crc;
  // Fatal because the checks below read the globals this call fills; after a failed load they
  // could still describe an earlier map.
  ASSERT_EQ(dbLoadMapImage(game.data(), int32_t(game.size()), "E1M1", &x, &y, &z, &angle, &sect, &crc), 0x0700);
  EXPECT_EQ(x, 512);
  EXPECT_EQ(z, -1024);
  EXPECT_EQ(angle, 1536);
  EXPECT_EQ(gMapSigned, 1);
  EXPECT_EQ(gMapRevision, 1);
  EXPECT_EQ(numsectors, 1);
  EXPECT_EQ(numwalls, 4);
  EXPECT_EQ(statusfirstsprite[0], -1) << "no sprites";
  const SectorRec& s = sector[0];
  // Sector wrote 300, 301, 5, 6 and 4 into these fields. Tiles, type, flags and extra start from 0
  // in the game map, while heights, slope, shade and panning are carried over.
  EXPECT_EQ(s.ceilpicnum, 0);
  EXPECT_EQ(s.floorpicnum, 0);
  EXPECT_EQ(s.type, 0);
  EXPECT_EQ(s.flags, 0);
  EXPECT_EQ(s.extra, 0);
  EXPECT_EQ(s.ceilheight, -16384);
  EXPECT_EQ(s.floorheight, 4096);
  EXPECT_EQ(s.ceilflags, 2);
  EXPECT_EQ(s.ceilslope, 77);
  EXPECT_EQ(s.ceilshading, -4);
  EXPECT_EQ(s.ceilpanx, 9);
  const WallRec& w = wall[1];
  EXPECT_EQ(w.x, 1024);
  EXPECT_EQ(w.flags, 0x21);
  EXPECT_EQ(w.shading, 3);
  EXPECT_EQ(w.panx, 17);
  // The OR is 0 only if each of the five fields is 0.
  EXPECT_EQ(w.picnum | w.maskpicnum | w.type | w.flags2 | w.extra, 0);

  // The game map is no engine map: a second run leaves it alone.
  ChildResult again = RunV2drek(dir.path(), {"e1m1.map"});
  EXPECT_NE(again.out.find("Not a VEXEL map (maybe it's a DREKO map already?)\n"), std::string::npos);
  EXPECT_EQ(again.exitCode, 1) << "nothing was converted";
  EXPECT_EQ(Bytes(dir.Read("E1M1.MAP")), game);
}

TEST(V2drek, WildcardsConvertEachMapOnceWithRisingRevisions) {
  TempDir dir;
  dir.Write("A.MAP", EngineMap::Room().Build());
  dir.Write("B.MAP", EngineMap::TwoRooms().Build());
  dir.Write("C.map", EngineMap::Room().Build());
  ChildResult r = RunV2drek(dir.path(), {"nothing.map", "*.map"});
  EXPECT_EQ(r.exitCode, 1) << "a named map was missing";
  EXPECT_NE(r.out.find("nothing.map not found\n"), std::string::npos);
  int converted = 0;
  // Moving p one past the match keeps find from returning the same one again.
  for (size_t p = 0; (p = r.out.find("Converted.", p)) != std::string::npos; p++) converted++;
  EXPECT_EQ(converted, 3) << r.out;
  int revision = 1;
  for (const char* name : {"A.MAP", "B.MAP", "C.MAP"}) {
    // ResolvePath gives the spelling on disk, C.map for C.MAP; the folder and its slash are then
    // cut off because Read takes a name relative to the folder.
    std::vector<uint8_t> game = Bytes(dir.Read(plt::ResolvePath(dir.File(name)).substr(dir.path().size() + 1)));
    ASSERT_EQ(dbLoadMapImage(game.data(), int32_t(game.size()), name, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr),
              0x0700);
    // Expected are 1, 2 and 3: the revision goes on rising through one run, in the order of the
    // names.
    EXPECT_EQ(gMapRevision, revision++) << name;
  }
  // C.MAP was loaded last and is a single room; B.MAP would give 2.
  EXPECT_EQ(numsectors, 1);
}

// The second map's backup name is taken by the first's: it is not
// converted (and says so), and neither map nor backup changes.
TEST(V2drek, AnExistingBackupIsNotReplaced) {
  TempDir dir;
  std::string first = EngineMap::Room().Build();
  std::string second = EngineMap::TwoRooms().Build();
  dir.Write("E1M1.MAP", first);
  // Both names lead to the same backup, E1M1.vxl, and the same game map, E1M1.MAP, so the second
  // conversion would overwrite what the first one made.
  dir.Write("E1M1.DAT", second);
  ChildResult r = RunV2drek(dir.path(), {"E1M1.MAP", "E1M1.DAT"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("E1M1.DAT Not converted: E1M1.vxl exists already\n"), std::string::npos) << r.out;
  EXPECT_EQ(dir.Read("E1M1.vxl"), first);
  EXPECT_EQ(dir.Read("E1M1.DAT"), second) << "the second engine map is kept where it was";
  std::vector<uint8_t> game = Bytes(dir.Read("E1M1.MAP"));
  ASSERT_EQ(dbLoadMapImage(game.data(), int32_t(game.size()), "E1M1", nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            0x0700);
  EXPECT_EQ(numsectors, 1) << "still the first map's game map";
  // No .BAK file means the second map did not get as far as replacing the first one's game map.
  EXPECT_FALSE(plt::FileExists(dir.File("E1M1.BAK")));
}

// An engine map under another name: the game map is written first, then the
// engine map moves to its backup name; a game map that cannot be written
// leaves the engine map where it was and no backup.
TEST(V2drek, TheInputMovesOnlyAfterTheGameMapIsWritten) {
  TempDir dir;
  std::string engine = EngineMap::Room().Build();
  dir.Write("E1M1.DAT", engine);
  // A directory of that name stops a file from being put there whatever the user's permissions
  // are.
  ASSERT_TRUE(plt::MakeDirectory(dir.File("E1M1.MAP")));  // the game map cannot be put in place
  ChildResult r = RunV2drek(dir.path(), {"E1M1.DAT"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  // The reason after the last colon is left open, so the test does not depend on its wording.
  EXPECT_NE(r.out.find("): Error writing MAP file E1M1.MAP: "), std::string::npos) << r.out;
  EXPECT_EQ(dir.Read("E1M1.DAT"), engine);
  EXPECT_FALSE(plt::PathExists(dir.File("E1M1.vxl")));

  ASSERT_TRUE(plt::RemoveDirectory(dir.File("E1M1.MAP")));
  // Now an ordinary file is in the way; it has to give place and survive as E1M1.BAK.
  dir.Write("E1M1.MAP", "an older game map");
  r = RunV2drek(dir.path(), {"E1M1.DAT"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("E1M1.DAT  Converted.  VEXEL map saved as E1M1.vxl\n"), std::string::npos) << r.out;
  EXPECT_EQ(dir.Read("E1M1.vxl"), engine);
  EXPECT_EQ(dir.Read("E1M1.BAK"), "an older game map");
  EXPECT_FALSE(plt::PathExists(dir.File("E1M1.DAT")));
}

TEST(V2drek, BadMapsAreReportedAndTruncatedOnesAreFatal) {
  TempDir dir;
  EngineMap big = EngineMap::Room();
  // The file still holds one sector record, so the count itself must be what gets refused.
  big.sectorCount = 1025;
  dir.Write("BIG.MAP", big.Build());
  EngineMap open = EngineMap::Room();
  // The last wall now leads to wall 1 instead of wall 0: the walk goes 0, 1, 2, 3, 1 and never
  // comes back to its start.
  open.walls[3] = EngineMap::Wall(0, 1024, 1);
  dir.Write("OPEN.MAP", open.Build());
  std::string room = EngineMap::Room().Build();
  // Header, one sector, the wall count and 10 of the first wall's 32 bytes: 74 bytes, cut off in
  // the middle of a record.
  dir.Write("CUT.MAP", room.substr(0, 22 + 40 + 2 + 10));
  // The truncated map stands last so that its fatal error cannot keep the other two from being
  // reported.
  ChildResult r = RunV2drek(dir.path(), {"BIG.MAP", "OPEN.MAP", "CUT.MAP"});
  EXPECT_NE(r.out.find("BIG.MAP Bad VEXEL map: bad sector count 1025\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OPEN.MAP Bad VEXEL map: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("src\\v2drek("), std::string::npos);
  EXPECT_NE(r.out.find("): Read buffer overflow\n"), std::string::npos);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(dir.Read("BIG.MAP"), big.Build()) << "a refused map is untouched";
  EXPECT_FALSE(plt::FileExists(dir.File("BIG.vxl")));
  // A refused map alone fails the run too.
  r = RunV2drek(dir.path(), {"BIG.MAP"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
}

// Map names reach the terminal with their control bytes shown escaped.
TEST(V2drek, NamesAreShownEscaped) {
  TempDir dir;
  dir.Write("\x1b[2JA.MAP", EngineMap::Room().Build());
  EngineMap big = EngineMap::Room();
  big.sectorCount = 1025;
  dir.Write("B\a.MAP", big.Build());
  ChildResult r = RunV2drek(dir.path(), {"\x1b[2JA.MAP", "B\a.MAP", "\x1b]0;x\a.map"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\\x1b[2JA.MAP  Converted.  VEXEL map saved as \\x1b[2JA.vxl\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("B\\x07.MAP Bad VEXEL map: bad sector count 1025\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\\x1b]0;x\\x07.map not found\n"), std::string::npos) << r.out;
  // Apart from line ends, no control byte may get through from the names. The cast matters where
  // char is signed: bytes from 0x80 up would compare as negative.
  for (char c : r.out) EXPECT_TRUE(uint8_t(c) >= 0x20 || c == '\n') << "byte " << int(c);
}

}  // namespace
