// Checks of the sample content kit that the build makes (DREKO_CONTENT_DIR):
// every archive entry loads with its stated size, every map loads through the
// game's reader, every tile through the tile store, the tables and the
// episode INI read back, the archive survives an unpack and rebuild by zorf,
// and the generator writes the same bytes again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/glyphs.h"
#include "platform/audio_formats.h"
#include "platform/cdrom.h"
#include "platform/dosfs.h"
#include "platform/movie.h"
#include "src/actor.h"
#include "src/db.h"
#include "src/engine/tables.h"
#include "src/fx.h"
#include "src/items.h"
#include "src/lib/bytes.h"
#include "src/lib/inifile.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/lib/scriplib.h"
#include "src/lib/trig.h"
#include "src/qav.h"
#include "src/seq.h"
#include "src/tile.h"
#include "tests/support/build_paths.h"
#include "tests/support/kit_archive.h"
#include "tests/support/tempdir.h"

namespace {

const std::string kContent = DREKO_CONTENT_DIR;
const std::string kBin = DREKO_BINARY_DIR;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// Runs a command line; its exit status.
int RunCommand(const std::string& cmd) {
  std::string full = cmd + " >/dev/null 2>&1";
  return std::system(full.c_str());
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Opens gSysRes on the kit's archive with the loose user map beside it.
void OpenGameArchive() { ReopenKitArchive("*.map"); }

struct EntryKind {
  const char* type;
  std::vector<const char*> names;
  int64_t size;  // -1: any size
};

// What the kit must hold, by type.
const EntryKind kEntries[] = {
    {"PAL", {"DREKO", "WATER", "BEAST", "SEWER", "INVULN1"}, 768},
    {"PLU",
     {"NORMAL", "SATURATE", "BEAST", "TOMMY", "SPIDER3", "GRAY", "GRAYISH", "SPIDER1", "SPIDER2", "FLAME", "COLD",
      "P1", "P2", "P3", "P4"},
     64 * 256},
    {"FLU", {"FOG"}, 256 * 256},
    {"TLU", {"TRANS"}, 65536},
    {"CLU", {"RFIRE"}, 256},
    {"DAT", {"COSINE"}, 2048},
    {"DAT", {"GAMMA"}, -1},
    {"DAT", {"LENS"}, 80 * 80 * 4},
    {"QAV", {"CHOKE"}, 36 + 4 * 204},
    {"QAV", {"BDRIP"}, -1},
    {"QAV", {"CREDITS", "HELP3", "HELP3B", "HELP4", "HELP5"}, -1},
    {"MAP", {"E1M1", "E1M2", "TWOROOMS", "SLOPE", "SKY", "DOORLIFT", "BOXROOM", "EFFECTS", "FXROOM", "ACTORS",
             "ARENA"}, -1},
};

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenGameArchive(); }

  const uint8_t* Data(const char* name, const char* type) {
    DictEntry* h = gSysRes.Lookup(name, type);
    EXPECT_NE(h, nullptr) << name << "." << type;
    return h ? static_cast<const uint8_t*>(gSysRes.Load(h)) : nullptr;
  }
};

TEST_F(ContentTest, EveryArchiveEntryLoadsWithItsSize) {
  ASSERT_GE(gSysRes.handle, 0) << "DREKO.RFF did not open";
  std::set<std::string> expected;
  for (const EntryKind& k : kEntries) {
    for (const char* name : k.names) {
      expected.insert(std::string(name) + "." + k.type);
      DictEntry* h = gSysRes.Lookup(name, k.type);
      ASSERT_NE(h, nullptr) << name << "." << k.type;
      if (k.size >= 0) {
        EXPECT_EQ(gSysRes.Size(h), uint32_t(k.size)) << name << "." << k.type;
      }
    }
  }
  // The weapon animations, WEAP000 .. WEAP124 (checked by id below).
  for (int id = 0; id < 125; id++) {
    char name[16];
    std::snprintf(name, sizeof name, "WEAP%03d.QAV", id);
    expected.insert(name);
  }
  std::set<std::string> found;
  for (int32_t i = 0; i < gSysRes.count; i++) {
    DictEntry* h = &gSysRes.dict[i];
    if (h->flags & kDictExternal) continue;  // the loose user map
    std::string key = Field(h->name, 8) + "." + Field(h->type, 3);
    ASSERT_NE(gSysRes.Load(h), nullptr) << key;
    if (Field(h->type, 3) == "SEQ") continue;  // checked by id below
    found.insert(key);
  }
  EXPECT_EQ(found, expected);
  DictEntry* gamma = gSysRes.Lookup("gamma", "DAT");
  ASSERT_NE(gamma, nullptr);
  EXPECT_GT(gSysRes.Size(gamma), 0u);
  EXPECT_EQ(gSysRes.Size(gamma) % 256, 0u);
}

// The sequences the trigger and effect modules start, two for tests, the
// world's animated surfaces, the actors' and the players' bodies, and the
// monsters' (cultists, zombies, fat zombie, the burning runs, and the rest).
TEST_F(ContentTest, SequencesAreFoundByIdAndWellFormed) {
  const int kIds[] = {35,   36,   37,   38,   39,   40,   6,    7,    8,    11,   30,   42,   43,   44,   45,
                      46,   47,   48,   49,   50,   51,   52,   55,   56,   57,   58,   60,   62,   63,   64,
                      65,   66,   67,   70,   1000, 1001, 1002, 1003, 1004, 1005, 3,    4,    5,    9,    0,
                      1,    2,    22,   23,   27,   29,   61,   20,   24,   12,   15,   19,   21,   25,   26,
                      28,   4096, 4097, 4098, 4099, 4100, 4101, 4102, 4103, 4104, 4105, 4109, 4110, 4111, 4112,
                      4113, 11520, 11521, 11522, 11523, 11524, 11525, 11526, 11527, 11528, 11529, 11533,
                      11534, 11537, 4352, 4353, 4354, 4355, 4356, 4357, 4358, 4359, 4360, 4361, 4362, 4363,
                      4364, 4365, 4366, 4608, 4609, 4610, 4611, 4612, 4613, 4614, 4616, 4617, 4618, 4619,
                      12547, 12551, 10755, 10764, 9728, 9729, 9984, 12032, 12033, 12034, 12035, 12040, 12041, 12042, 12046, 12047,
                      12048, 12049, 12050,
                      // Gargoyles and statues, ghost, hounds, hand, spiders, gill, eel, bat, rat,
                      // the two-headed hound, the tchern, the innocent.
                      4864, 4865, 4866, 4867, 4869, 4870, 5120, 5121, 5122, 5123, 5125, 5126, 5127, 5376,
                      5377, 5378, 5379, 5380, 5381, 5382, 5632, 5633, 5634, 5635, 5636, 5637, 5638, 5639,
                      5640, 5888, 5889, 5890, 5891, 5893, 5894, 5895, 6144, 6145, 6146, 6147, 6150, 6151,
                      6152, 6400, 6401, 6402, 6403, 6406, 6407, 6656, 6657, 6658, 6659, 6662, 6663, 6664,
                      6912, 6913, 6914, 6915, 6919, 6920, 7168, 7169, 7170, 7171, 7173, 7174, 7175, 7177,
                      7178, 7424, 7425, 7426, 7427, 7429, 7431, 7680, 7681, 7682, 7683, 7685, 7686, 7687,
                      7936, 7937, 7938, 7939, 7942, 7943, 9732, 9733, 9734, 9735, 9985, 9986, 9987, 9989,
                      9990, 9991, 10240, 10241, 10242, 10243, 10245, 10246, 10247, 10248, 11008, 11009, 11010, 11011,
                      11014, 11264, 11265, 11266, 11267, 11270, 12544, 12545, 12546, 12548, 12549, 12550};
  int seqEntries = 0;
  for (int32_t i = 0; i < gSysRes.count; i++) seqEntries += Field(gSysRes.dict[i].type, 3) == "SEQ";
  EXPECT_EQ(seqEntries, int(sizeof kIds / sizeof *kIds));
  for (int id : kIds) {
    SCOPED_TRACE(id);
    DictEntry* h = gSysRes.Lookup(id, "SEQ");
    ASSERT_NE(h, nullptr);
    const uint8_t* p = static_cast<const uint8_t*>(gSysRes.Load(h));
    ASSERT_NE(p, nullptr);
    ASSERT_GE(gSysRes.Size(h), 16u);
    EXPECT_EQ(std::memcmp(p, "SEQ\x1A", 4), 0);
    EXPECT_EQ(GetLE16(p + 4) >> 8, 3);
    int frames = GetLE16s(p + 6);
    EXPECT_GE(frames, 1);
    EXPECT_EQ(gSysRes.Size(h), uint32_t(16 + 8 * frames));
    EXPECT_GT(GetLE16s(p + 8), 0) << "ticks per frame";
    EXPECT_EQ(seqCheck(p, gSysRes.Size(h)), SeqFault::None);
  }
  EXPECT_EQ(GetLE32(static_cast<const uint8_t*>(gSysRes.Load(gSysRes.Lookup(1000, "SEQ"))) + 12) & 3, 1u);
  EXPECT_EQ(GetLE32(static_cast<const uint8_t*>(gSysRes.Load(gSysRes.Lookup(1001, "SEQ"))) + 12) & 3, 2u);
}

// The crystal ball's lens: a disc of indices into the 128 x 128 picture.
TEST_F(ContentTest, LensIsADiscIntoTheCrystalPicture) {
  const uint8_t* lens = Data("LENS", "DAT");
  ASSERT_NE(lens, nullptr);
  auto at = [lens](int x, int y) { return int32_t(GetLE32(lens + 4 * (x * 80 + y))); };
  for (int i = 0; i < 80 * 80; i++) {
    int32_t k = int32_t(GetLE32(lens + 4 * i));
    EXPECT_GE(k, -1);
    EXPECT_LT(k, 128 * 128);
  }
  EXPECT_EQ(at(0, 0), -1) << "outside the disc";
  EXPECT_EQ(at(79, 79), -1);
  EXPECT_EQ(at(40, 40), 64 * 128 + 64) << "the centre sees the centre";
  EXPECT_NE(at(40, 2), -1);
}

// Every animation the start-up locks: the weapons' 0..124 and the choke's
// 518 by id, the menus' drip by name; each well formed, each layer a picture
// of the kit's tiles.
TEST_F(ContentTest, AnimationsAreFoundAndWellFormed) {
  ScopedChdir cd(kContent);
  tileCloseArt();
  ASSERT_EQ(tileLoadArtSet(1, nullptr), 5);
  std::vector<DictEntry*> entries;
  for (int id = 0; id < 125; id++) entries.push_back(gSysRes.Lookup(id, "QAV"));
  entries.push_back(gSysRes.Lookup(518, "QAV"));
  entries.push_back(gSysRes.Lookup("BDRIP", "QAV"));
  int triggers = 0;
  for (DictEntry* h : entries) {
    ASSERT_NE(h, nullptr);
    SCOPED_TRACE(Field(h->name, 8));
    auto* q = static_cast<QAV*>(gSysRes.Load(h));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(qavCheck(q, gSysRes.Size(h)), nullptr);
    EXPECT_EQ(q->duration, q->nFrames * q->ticksPerFrame);
    for (int f = 0; f < q->nFrames; f++) {
      QavFrame* frame = qavFrame(q, f);
      triggers += frame->trigger > 0;
      for (const QavLayer& layer : frame->layers) {
        if (layer.tile <= 0) continue;
        EXPECT_GT(tilewidth[layer.tile], 0) << "frame " << f << " tile " << layer.tile;
      }
    }
  }
  EXPECT_GT(triggers, 60);
  tileEvictAll();
  tileCloseArt();
}

TEST_F(ContentTest, ColourTablesDoTheirJobs) {
  const uint8_t* pal = Data("DREKO", "PAL");
  const uint8_t* normal = Data("NORMAL", "PLU");
  const uint8_t* trans = Data("TRANS", "TLU");
  const uint8_t* fire = Data("RFIRE", "CLU");
  const uint8_t* gamma = Data("GAMMA", "DAT");
  ASSERT_TRUE(pal && normal && trans && fire && gamma);
  auto luma = [pal](int c) { return 299 * pal[3 * c] + 587 * pal[3 * c + 1] + 114 * pal[3 * c + 2]; };
  for (int c = 0; c < 255; c++) {
    EXPECT_EQ(normal[c], c) << "shade row 0 keeps colour " << c;
    EXPECT_LE(luma(normal[63 * 256 + c]), luma(normal[c]));
    EXPECT_LE(luma(normal[63 * 256 + c]), 12 * 1000) << "row 63 is nearly black";
    EXPECT_EQ(trans[c * 256 + c], c) << "a colour over itself";
    for (int d = 0; d < 256; d += 17) EXPECT_EQ(trans[c * 256 + d], trans[d * 256 + c]);
  }
  // The translucency of black over white is a middle grey.
  int mid = trans[0 * 256 + 15];
  EXPECT_NEAR(pal[3 * mid], 127, 12);
  EXPECT_EQ(normal[30 * 256 + 255], 255) << "the transparent index stays";
  EXPECT_LT(luma(fire[0]), luma(fire[128]));
  EXPECT_LT(luma(fire[128]), luma(fire[255]));
  for (int i = 0; i < 256; i++) EXPECT_EQ(gamma[i], i) << "gamma level 0 is the identity";
  // Fog: row 0 keeps every colour, the farthest and darkest row is the fog.
  const uint8_t* fog = Data("FOG", "FLU");
  ASSERT_NE(fog, nullptr);
  for (int c = 0; c < 255; c++) EXPECT_EQ(fog[c], c);
  for (int c = 0; c < 255; c += 15) EXPECT_EQ(fog[255 * 256 + c], fog[255 * 256]) << "row 255 is one colour";
}

TEST_F(ContentTest, EngineTablesAndCosineRead) {
  TempDir dir;
  ScopedChdir cd(kContent);
  readtablesfile();
  EXPECT_EQ(sinetable[0], 0);
  EXPECT_EQ(sinetable[512], 16384);
  EXPECT_EQ(sinetable[1536], -16384);
  EXPECT_EQ(arctantable[1279], -arctantable[0]);
  EXPECT_EQ(arctantable[640], -arctantable[639]);
  EXPECT_LT(arctantable[0], arctantable[639]);
  for (int v = 0; v < 64; v++) EXPECT_EQ(brightnesstable[0][v], v);
  for (int l = 1; l < 16; l++)
    for (int v = 0; v < 64; v++) {
      EXPECT_GE(brightnesstable[l][v], brightnesstable[l - 1][v]);
      EXPECT_LE(brightnesstable[l][v], 63);
    }
  LoadCosineTable(gSysRes);
  EXPECT_EQ(cosineTable[0], 1 << 30);
  EXPECT_EQ(cosineTable[512], 0);
  EXPECT_EQ(cosineTable[1024], -(1 << 30));
  int32_t x = 1000, y = 0;
  RotateXY(&x, &y, 512);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1000);
}

struct MapExpect {
  const char* name;
  int version;  // 0x0600 or 0x0700
  bool isSigned;
  int sectors;
};

TEST_F(ContentTest, EveryMapLoadsThroughTheGameReader) {
  const MapExpect kMaps[] = {
      {"E1M1", 0x0600, false, 10},    {"E1M2", 0x0700, false, 5},     {"TWOROOMS", 0x0600, false, 2},
      {"SLOPE", 0x0600, false, 1},    {"SKY", 0x0700, false, 1},      {"DOORLIFT", 0x0700, false, 4},
      {"BOXROOM", 0x0700, true, 1},   {"USERMAP", 0x0600, false, 1},  {"EFFECTS", 0x0600, false, 4},
      {"ACTORS", 0x0700, false, 4},   {"ARENA", 0x0700, false, 25},
  };
  for (const MapExpect& m : kMaps) {
    SCOPED_TRACE(m.name);
    int32_t x, y, z;
    int16_t angle, nSector;
    uint32_t crc = 0;
    uint32_t probed = dbProbeMapFile(m.name);
    ASSERT_EQ(dbReadMapFile(m.name, &x, &y, &z, &angle, &nSector, &crc), m.version);
    EXPECT_EQ(crc, probed);
    EXPECT_EQ(gMapSigned, m.isSigned);
    EXPECT_EQ(numsectors, m.sectors);
    char why[128] = "";
    EXPECT_TRUE(dbCheckWorldLinks(why, sizeof why)) << why;
    ASSERT_GE(nSector, 0);
    ASSERT_LT(nSector, numsectors);
  }
}

// Everything a player meets in the sample level is a picture of the kit:
// walls, masks, floors and ceilings, and every sprite left in sight.
TEST_F(ContentTest, EveryPictureOfTheSampleLevelIsATile) {
  ScopedChdir cd(kContent);
  tileCloseArt();
  ASSERT_EQ(tileLoadArtSet(1, nullptr), 5);
  int32_t x, y, z;
  int16_t angle, nSector;
  uint32_t crc;
  ASSERT_EQ(dbReadMapFile("E1M1", &x, &y, &z, &angle, &nSector, &crc), 0x0600);
  auto present = [](int pic) { return pic >= 0 && pic < kMaxTiles && tilewidth[pic] > 0 && tileheight[pic] > 0; };
  for (int s = 0; s < numsectors; s++) {
    EXPECT_TRUE(present(sector[s].floorpicnum)) << "floor of sector " << s;
    EXPECT_TRUE(present(sector[s].ceilpicnum)) << "ceiling of sector " << s;
  }
  for (int w = 0; w < numwalls; w++) {
    EXPECT_TRUE(present(wall[w].picnum)) << "wall " << w;
    if (wall[w].flags & 0x10) { EXPECT_TRUE(present(wall[w].maskpicnum)) << "mask of wall " << w; }
  }
  int seen = 0;
  for (int n = 0; n < kMaxSprites; n++) {
    if (sprite[n].statnum >= kMaxStatus || (sprite[n].flags & 0x8000) || sprite[n].picnum == content::kTileStartMark) continue;
    EXPECT_TRUE(present(sprite[n].picnum)) << "sprite " << n << " of type " << sprite[n].type;
    seen++;
  }
  EXPECT_GE(seen, 20);
}

// A door shut at level start shows the door's picture from both sides, not
// the wall picture of the room it closes (the upper part of a portal is
// drawn with the near wall's picture).
TEST_F(ContentTest, EveryClosedDoorShowsTheDoorPicture) {
  for (const char* map : {"E1M1", "DOORLIFT", "E1M2", "ARENA"}) {
    SCOPED_TRACE(map);
    int32_t x, y, z;
    int16_t angle, nSector;
    uint32_t crc;
    ASSERT_GT(dbReadMapFile(map, &x, &y, &z, &angle, &nSector, &crc), 0);
    int doors = 0;
    for (int w = 0; w < numwalls; w++) {
      int d = wall[w].othersector;
      if (d < 0 || sector[d].type != 600 || sector[d].ceilheight != sector[d].floorheight) continue;
      doors++;
      EXPECT_EQ(wall[w].picnum, content::kTileDoor) << "wall " << w << " before door sector " << d;
    }
    EXPECT_GT(doors, 0);
  }
}

// The arena's rooms are deep and tall: their surfaces are lit, so that the
// far walls and the monsters show through the distance shading.
TEST_F(ContentTest, TheArenasMonstersStandInLitRooms) {
  int32_t x, y, z;
  int16_t angle, nSector;
  uint32_t crc;
  ASSERT_EQ(dbReadMapFile("ARENA", &x, &y, &z, &angle, &nSector, &crc), 0x0700);
  int monsters = 0;
  for (int n = 0; n < kMaxSprites; n++) {
    if (sprite[n].statnum != kStatDude) continue;
    monsters++;
    const SectorRec& s = sector[sprite[n].sectnum];
    SCOPED_TRACE("monster of type " + std::to_string(sprite[n].type));
    EXPECT_LE(s.floorshading, -16);
    EXPECT_LE(s.ceilshading, -16);
    for (int w = s.firstwall; w < s.firstwall + s.wallcount; w++) EXPECT_LE(wall[w].shading, -16) << "wall " << w;
  }
  EXPECT_GE(monsters, 17);
}

TEST_F(ContentTest, FeatureMapCarriesEveryKindOfRecord) {
  int32_t x, y, z;
  int16_t angle, nSector;
  uint32_t crc;
  ASSERT_EQ(dbReadMapFile("E1M2", &x, &y, &z, &angle, &nSector, &crc), 0x0700);
  int xSectors = 0, xWalls = 0, twoSided = 0, masked = 0, sloped = 0, sky = 0, holes = 0;
  for (int s = 0; s < numsectors; s++) {
    xSectors += sector[s].extra > 0;
    sloped += (sector[s].floorflags & 2) != 0;
    sky += (sector[s].ceilflags & 1) != 0;
    // A sector with more walls than its first loop has holes.
    int w = sector[s].firstwall, n = 1;
    for (int v = wall[w].nextpoint; v != w; v = wall[v].nextpoint) n++;
    holes += n < sector[s].wallcount;
  }
  for (int w = 0; w < numwalls; w++) {
    xWalls += wall[w].extra > 0;
    twoSided += wall[w].nextwall >= 0;
    masked += (wall[w].flags & 0x10) != 0;
  }
  EXPECT_EQ(xSectors, 3);
  EXPECT_EQ(xWalls, 1);
  EXPECT_GT(twoSided, 0);
  EXPECT_EQ(masked, 2);
  EXPECT_EQ(sloped, 1);
  EXPECT_EQ(sky, 1);
  EXPECT_EQ(holes, 2);
  EXPECT_EQ(skysizelog, 2);

  std::set<int> orientations;
  int withX = 0, withoutX = 0, marker = -1;
  for (int i = 0; i < kMaxSprites; i++) {
    if (sprite[i].statnum >= kMaxStatus) continue;
    orientations.insert(sprite[i].flags & 0x30);
    (sprite[i].extra > 0 ? withX : withoutX)++;
    if (sprite[i].statnum == kStatMarker) marker = i;
  }
  EXPECT_EQ(orientations, (std::set<int>{0x00, 0x10, 0x20}));
  EXPECT_GT(withX, 0);
  EXPECT_GT(withoutX, 0);
  // The door sector's marker is bound to it.
  ASSERT_GE(marker, 0);
  int door = sprite[marker].owner;
  ASSERT_GT(sector[door].extra, 0);
  EXPECT_EQ(sector[door].type, 600);
  EXPECT_EQ(xsector[sector[door].extra].anchorA(), marker);
  EXPECT_EQ(xsector[sector[door].extra].ceilHeightOn(), -16384);
}

TEST_F(ContentTest, EveryTileLoadsThroughTheTileStore) {
  ScopedChdir cd(kContent);
  tileCloseArt();
  ASSERT_EQ(tileLoadArtSet(1, nullptr), 5);
  int tiles = 0;
  for (int t = 0; t < kMaxTiles; t++) {
    if (tilewidth[t] <= 0 || tileheight[t] <= 0) {
      EXPECT_EQ(tileFetch(t), nullptr);
      continue;
    }
    ASSERT_NE(tileFetch(t), nullptr) << "tile " << t;
    EXPECT_LT(gSurfaceOfTile[t], kSurfaceTypes);
    EXPECT_EQ(gVoxelOfTile[t], -1);
    tiles++;
  }
  EXPECT_GT(tiles, 50);
  // Texels that encode their own column and row, stored column by column.
  ASSERT_EQ(tilewidth[24], 16);
  ASSERT_EQ(tileheight[24], 15);
  const uint8_t* p = tileLock(24);
  ASSERT_NE(p, nullptr);
  for (int x = 0; x < 16; x++)
    for (int y = 0; y < 15; y++) ASSERT_EQ(p[x * 15 + y], x + 16 * y) << x << "," << y;
  tileUnlock(24);
  // Sizes and animation words the engine's tests rely on.
  const struct {
    int tile, w, h;
  } kSizes[] = {{0, 64, 64},   {28, 100, 60},  {29, 4, 100},    {30, 320, 200}, {504, 16, 16},
                {2342, 128, 128}, {50, 256, 512}, {53, 256, 512}, {2048, 32, 32},
                {2046, 320, 200}, {2200, 320, 56}};
  for (const auto& s : kSizes) {
    EXPECT_EQ(tilewidth[s.tile], s.w) << s.tile;
    EXPECT_EQ(tileheight[s.tile], s.h) << s.tile;
  }
  EXPECT_EQ(tileanim[40] & 0x1F, 2);
  EXPECT_EQ((tileanim[40] >> 6) & 3, 2);
  EXPECT_EQ(tileanim[44] & 0x1F, 4);
  EXPECT_EQ((tileanim[44] >> 6) & 3, 1);
  EXPECT_EQ(int8_t(tileanim[32] >> 8), 2);
  EXPECT_EQ(int8_t(tileanim[32] >> 16), -4);
  for (int t = 4077; t < 4096; t++) EXPECT_EQ(tilewidth[t], 0) << "made at run time";
  // Five fonts of 96 characters: every printable character has ink, the
  // blank takes room without ink, DEL has no glyph.
  const int kFontHeights[5] = {9, 18, 18, 9, 9};
  for (int f = 0; f < 5; f++) {
    int first = 4096 + 96 * f;
    for (int ch = 32; ch < 127; ch++) {
      int t = first + ch - 32;
      ASSERT_GT(tilewidth[t], 0) << "font " << f << " character " << ch;
      EXPECT_EQ(tileheight[t], kFontHeights[f]) << "font " << f << " character " << ch;
      const uint8_t* g = tileFetch(t);
      ASSERT_NE(g, nullptr);
      int size = tilewidth[t] * tileheight[t];
      bool ink = std::count(g, g + size, 255) < size;
      EXPECT_EQ(ink, ch != ' ') << "font " << f << " character " << ch;
    }
    EXPECT_EQ(tilewidth[first + 95], 0) << "font " << f;
  }
  EXPECT_EQ(tilewidth[4096 + 480], 0);
  EXPECT_EQ(gSurfaceOfTile[8], 14) << "lava hurts";
  // Every picture the actors' tables give a pick-up, thing or missile.
  std::vector<int> pictures;
  for (const ThingProps& t : gThingInfo) pictures.push_back(t.picture);
  for (const MissileProps& m : gMissileInfo) pictures.push_back(m.picture ? m.picture : -1);
  for (const ItemProps& i : gItemInfo) pictures.push_back(i.picture);
  for (const AmmoItemProps& a : gAmmoItemInfo) pictures.push_back(a.picture);
  for (const WeaponItemProps& w : gWeaponItemInfo) pictures.push_back(w.picture);
  for (int pic : pictures) {
    if (pic < 0) continue;  // the sequence supplies it
    EXPECT_GT(tilewidth[pic], 0) << "picture " << pic;
    EXPECT_GT(tileheight[pic], 0) << "picture " << pic;
  }
  // The grate has holes and bars.
  p = tileFetch(31);
  ASSERT_NE(p, nullptr);
  int holes = int(std::count(p, p + 64 * 64, 255));
  EXPECT_GT(holes, 0);
  EXPECT_LT(holes, 64 * 64);
  tileEvictAll();
  tileCloseArt();
}

// A blow at a body throws off red spatter: the effects that a hit-scan raises on
// the bodies' surface and the drops spattered off a struck dude are red, and
// small in the world, since a blow at arm's length places them before the
// eyes of the one struck or of the striker.
TEST_F(ContentTest, AStruckBodyThrowsOffSmallRedSpatter) {
  constexpr int kFlesh = 4;  // the bodies' surface
  ScopedChdir cd(kContent);
  tileCloseArt();
  ASSERT_EQ(tileLoadArtSet(1, nullptr), 5);
  const uint8_t* pal = Data("DREKO", "PAL");
  ASSERT_NE(pal, nullptr);
  using namespace content;
  const int kBodies[][2] = {{kTileFigure, 6}, {kTileWinged, 4}, {kTileBeast, 4},
                            {kTileSpider, 4}, {kTileHand, 4},   {kTileEel, 4}};
  for (const auto& b : kBodies)
    for (int t = b[0]; t < b[0] + b[1]; t++) EXPECT_EQ(gSurfaceOfTile[t], kFlesh) << "body picture " << t;
  // A picture drawn at an x repeat: red, and how wide in map units.
  auto expectSmallSpatter = [&](int tile, int xrepeat, int widest, const std::string& what) {
    SCOPED_TRACE(what + ", picture " + std::to_string(tile));
    ASSERT_GT(tilewidth[tile], 0);
    const uint8_t* p = tileFetch(tile);
    ASSERT_NE(p, nullptr);
    int opaque = 0, red = 0;
    for (int i = 0; i < tilewidth[tile] * tileheight[tile]; i++) {
      if (p[i] == 255) continue;
      const uint8_t* c = pal + 3 * p[i];
      opaque++;
      red += c[0] > 2 * c[1] && c[0] > 2 * c[2];
    }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(red, opaque) << "the spatter is red";
    EXPECT_LE(tilewidth[tile] * xrepeat / 4, widest) << "map units across";
  };
  constexpr int kSplatter = 19;  // marks the wall behind a struck dude, by the wall's surface
  std::set<int> effects;
  for (int v = 0; v < kVectorMax; v++)
    for (int e : {gVectorInfo[v].surface[kFlesh].effect1, gVectorInfo[v].surface[kFlesh].effect2})
      if (v != kSplatter && e >= 0) effects.insert(e);
  ASSERT_FALSE(effects.empty());
  for (int e : effects) {
    const FXData& fx = gFXData[e];
    ASSERT_GT(fx.seq, 0) << "effect " << e;
    DictEntry* h = gSysRes.Lookup(fx.seq, "SEQ");
    ASSERT_NE(h, nullptr) << "sequence " << fx.seq;
    const uint8_t* seq = static_cast<const uint8_t*>(gSysRes.Load(h));
    ASSERT_NE(seq, nullptr) << "sequence " << fx.seq;
    for (int f = 0; f < GetLE16s(seq + 6); f++) {
      uint32_t w0 = GetLE32(seq + kSeqHeaderSize + kSeqFrameSize * f);
      expectSmallSpatter(int(w0 & kFrameTileMask), int((w0 >> kFrameXRepeatShift) & 0xFF), 16,
                       "effect " + std::to_string(e) + " frame " + std::to_string(f));
    }
  }
  const FXData& drop = gFXData[27];
  expectSmallSpatter(drop.picnum, drop.xrepeat, 8, "the spattered drop");
  tileEvictAll();
  tileCloseArt();
}

// The content build refuses a text with a character its 5 x 7 font has no
// glyph for (it would be drawn as a gap); the help pages' keys have theirs.
TEST(ContentFont, TextsWithACharacterTheFontLacksAreFound) {
  const struct {
    const char* text;
    char missing;
  } kCases[] = {
      {"' AND ;: NEXT, PREVIOUS WEAPON", 0},
      {", AND .: STEP LEFT, RIGHT", 0},
      {"THANK YOU FOR PLAYING!", 0},
      {"It's locked", 0},
      {"", 0},
      {"50% MORE", '%'},
      {"A (B)", '('},
      {"TAB\t", '\t'},
  };
  for (const auto& c : kCases) EXPECT_EQ(content::MissingGlyph(c.text), c.missing) << c.text;
  const uint8_t* semicolon = content::GlyphRows(';');
  int dots = 0;
  for (int r = 0; r < 7; r++) dots += __builtin_popcount(semicolon[r]);
  EXPECT_GT(dots, 3) << "the semicolon is drawn";
}

// The game stops without a configuration file: the kit has one with the
// defaults, in the script format the game reads.
TEST(ContentSetupFile, HoldsTheDefaults) {
  int32_t h = SCRIPT_Load((kContent + "/DREKO.CFG").c_str());
  ASSERT_GE(h, 0);
  int32_t n = -1;
  SCRIPT_GetNumber(h, "Screen Setup", "ScreenMode", &n);
  EXPECT_EQ(n, 2);
  SCRIPT_GetNumber(h, "Sound Setup", "FXDevice", &n);
  EXPECT_EQ(n, 0);
  SCRIPT_GetNumber(h, "Sound Setup", "MusicDevice", &n);
  EXPECT_EQ(n, 4);
  SCRIPT_GetNumber(h, "Controls", "ControllerType", &n);
  EXPECT_EQ(n, 1);
  char text[kMaxScriptString + 1] = {};
  EXPECT_GT(SCRIPT_GetString(h, "Comm Setup", "PlayerName", text), 0);
  EXPECT_STREQ(text, "DIRED");
  SCRIPT_GetString(h, "Comm Setup", "UserPath", text);
  EXPECT_STREQ(text, ".\\");
  SCRIPT_Free(h);
}

TEST(ContentIni, EpisodesNameMapsThatExist) {
  OpenGameArchive();
  IniFile ini((kContent + "/DREKO.INI").c_str());
  ASSERT_TRUE(ini.SeekSection("Episode1"));
  int episodes = 0, levels = 0;
  for (int e = 1; e <= 5; e++) {
    std::string section = "Episode" + std::to_string(e);
    if (!ini.SeekSection(section.c_str())) break;
    episodes++;
    for (int k = 1; k <= 16; k++) {
      std::string key = "Map" + std::to_string(k);
      if (!ini.HasKey(section.c_str(), key.c_str())) break;
      std::string map = ini.ReadString(section.c_str(), key.c_str(), "");
      EXPECT_TRUE(ini.SeekSection(map.c_str())) << map;
      EXPECT_NE(gSysRes.Lookup(map.c_str(), "MAP"), nullptr) << map;
      levels++;
    }
    if (e == 1) {
      EXPECT_STREQ(ini.ReadString(section.c_str(), "Title", ""), "Test Episode");
    }
  }
  EXPECT_GE(episodes, 1);
  EXPECT_GE(levels, 2);
  EXPECT_EQ(ini.ReadInt("E1M1", "EndingA", 0), 2);
  EXPECT_STREQ(ini.ReadString("E1M1", "Message1", ""), "Hello");

  IniFile def((kContent + "/USERMAP.DEF").c_str());
  EXPECT_EQ(def.ReadInt(nullptr, "Episode", -1), 0);
  EXPECT_STREQ(def.ReadString(nullptr, "Title", ""), "User Room");
  EXPECT_NE(gSysRes.Lookup("USERMAP", "MAP"), nullptr);
}

// The level tracks are music: past a minute, at rest where they start and
// end (a loop joins without a click), with a beat (the loudness swings
// within each second), and no two alike.
TEST(ContentDisc, TracksAreMinutesOfMusicThatStartAndEndAtRest) {
  std::set<std::string> seen;
  int tracks = 0;
  for (int n = 2; n < 100; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "/CD/TRACK%02d.WAV", n);
    std::string bytes = ReadAll(kContent + name);
    if (bytes.empty()) break;
    SCOPED_TRACE(name);
    tracks++;
    EXPECT_TRUE(seen.insert(bytes).second) << "the same as another track";
    plt::AudioClip clip;
    const char* why = "";
    ASSERT_TRUE(plt::ParseWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &clip, &why)) << why;
    ASSERT_EQ(clip.bits, 8);
    ASSERT_EQ(clip.channels, 1);
    EXPECT_GE(clip.frames, 60 * clip.rate);
    EXPECT_LE(bytes.size(), 640u * 1024) << "the disc stays small";
    const uint8_t* d = clip.data;
    // Silent at both ends, rising over the first millisecond, died away
    // over the last ten.
    EXPECT_NEAR(d[0], 128, 1);
    for (uint32_t i = 0; i < clip.rate / 1000; i++) EXPECT_NEAR(d[i], 128, 6) << "start, sample " << i;
    for (uint32_t i = 0; i < clip.rate / 100; i++) EXPECT_NEAR(d[clip.frames - 1 - i], 128, 2) << "end, sample " << i;
    // Loudness in tenths of a second: within every second after the opening
    // bars the loudest tenth is well above the quietest.
    int beatSeconds = 0, seconds = int(clip.frames / clip.rate);
    for (int sec = 20; sec < seconds - 4; sec++) {
      double lo = 1e9, hi = 0;
      for (int tenth = 0; tenth < 10; tenth++) {
        double sum = 0;
        uint32_t from = uint32_t(sec) * clip.rate + uint32_t(tenth) * clip.rate / 10;
        for (uint32_t i = from; i < from + clip.rate / 10; i++) sum += std::fabs(double(d[i]) - 128);
        lo = std::min(lo, sum);
        hi = std::max(hi, sum);
      }
      beatSeconds += hi > 1.5 * lo;
    }
    EXPECT_GT(beatSeconds, (seconds - 24) * 9 / 10);
  }
  EXPECT_GE(tracks, 8);
}

TEST(ContentDisc, EveryLevelPlaysATrackOfItsOwnAndTheMovieOpens) {
  IniFile ini((kContent + "/DREKO.INI").c_str());
  std::vector<int> tracks;
  for (int e = 1; ini.SeekSection(("Episode" + std::to_string(e)).c_str()); e++) {
    std::string section = "Episode" + std::to_string(e);
    for (int k = 1; ini.HasKey(section.c_str(), ("Map" + std::to_string(k)).c_str()); k++) {
      std::string map = ini.ReadString(section.c_str(), ("Map" + std::to_string(k)).c_str(), "");
      tracks.push_back(ini.ReadInt(map.c_str(), "Track", -1));
    }
  }
  ASSERT_GE(tracks.size(), 8u);
  EXPECT_EQ(std::set<int>(tracks.begin(), tracks.end()).size(), tracks.size());
  plt::VirtualDisc disc(kContent + "/CD");
  ASSERT_TRUE(disc.Open());
  plt::CdDiscInfo info;
  ASSERT_EQ(disc.ReadDiscInfo(&info), plt::kCdDone);
  EXPECT_EQ(info.lowest, 1);
  EXPECT_EQ(info.highest, int(tracks.size()) + 1);
  plt::CdTrackInfo t;
  ASSERT_EQ(disc.ReadTrackInfo(1, &t), plt::kCdDone);
  EXPECT_EQ(t.control, plt::kCdDataTrack);
  for (int track : tracks) {
    ASSERT_EQ(disc.ReadTrackInfo(track, &t), plt::kCdDone) << track;
    EXPECT_EQ(t.control, 0) << track;
    int32_t start = plt::CdMsfToSector(t.start);
    plt::CdTrackInfo next;
    int32_t end = track < info.highest && disc.ReadTrackInfo(track + 1, &next) == plt::kCdDone
                      ? plt::CdMsfToSector(next.start)
                      : plt::CdMsfToSector(info.leadOut);
    EXPECT_GE(end - start, 60 * plt::kCdSectorsPerSecond) << track;
  }
  EXPECT_EQ(Field(ini.ReadString("Episode1", "CutSceneA", ""), 16), "INTRO.DMV");
  EXPECT_EQ(Field(ini.ReadString("Episode1", "CutWavA", ""), 16), "INTRO.WAV");
  std::string why;
  auto movie = plt::OpenMovie(kContent + "/INTRO.DMV", plt::MovieHostMemory(), &why);
  ASSERT_TRUE(movie) << why;
  EXPECT_EQ(movie->FrameCount(), 48);
  EXPECT_EQ(movie->Width(), 160);
  EXPECT_EQ(movie->Height(), 100);
  // The maps "-map" starts keep the title and track the episodes give them.
  for (const char* map : {"E1M1", "ARENA"}) {
    IniFile def((kContent + "/" + map + ".DEF").c_str());
    EXPECT_EQ(def.ReadInt(nullptr, "Track", -1), ini.ReadInt(map, "Track", -2)) << map;
    std::string title = Field(def.ReadString(nullptr, "Title", ""), 32);
    EXPECT_EQ(title, Field(ini.ReadString(map, "Title", "?"), 32)) << map;
  }
  IniFile arena((kContent + "/ARENA.DEF").c_str());
  EXPECT_EQ(arena.ReadInt(nullptr, "Episode", -1), 4);
  EXPECT_EQ(arena.ReadInt(nullptr, "Level", -1), 0);
  EXPECT_EQ(Field(arena.ReadString(nullptr, "Title", ""), 32), "The Menagerie");
}

// Unpacks an archive of the kit with zorf, writes the script that rebuilds
// it and rebuilds it; returns the rebuilt archive's bytes.
std::string Rebuild(const std::string& name, TempDir& dir) {
  std::string zorf = Quote(std::string(DREKO_BIN_DIR) + "/zorf");
  dir.Write(name + ".RFF", ReadAll(kContent + "/" + name + ".RFF"));
  std::string cd = "cd " + Quote(dir.path()) + " && ";
  EXPECT_EQ(RunCommand(cd + zorf + " " + name + " -x"), 0);
  EXPECT_EQ(RunCommand(cd + zorf + " " + name + " -r"), 0);
  EXPECT_EQ(RunCommand(cd + zorf + " REBUILT @" + name), 0);
  return ReadAll(dir.File("REBUILT.RFF"));
}

TEST(ContentArchive, ZorfRebuildsTheArchiveFromItsUnpackedScript) {
  TempDir dir;
  std::string original = ReadAll(kContent + "/DREKO.RFF");
  ASSERT_FALSE(original.empty());
  std::string rebuilt = Rebuild("DREKO", dir);
  EXPECT_EQ(rebuilt.size(), original.size());
  EXPECT_TRUE(rebuilt == original) << "the rebuilt archive differs";
}

// The sound descriptors come back as data statements, which the archive
// tool dates with the time it runs: all else is the same.
TEST(ContentArchive, ZorfRebuildsTheSoundArchiveEntryForEntry) {
  TempDir dir;
  std::string rebuilt = Rebuild("SOUNDS", dir);
  ResetGameArchive();
  Resource before, after;
  before.Open((kContent + "/SOUNDS.RFF").c_str(), nullptr);
  after.Open(dir.File("REBUILT.RFF").c_str(), nullptr);
  ASSERT_GT(before.count, 0);
  ASSERT_EQ(after.count, before.count);
  int dated = 0;
  for (int32_t i = 0; i < before.count; i++) {
    DictEntry* a = &before.dict[i];
    DictEntry* b = &after.dict[i];
    std::string key = Field(a->name, 8) + "." + Field(a->type, 3);
    ASSERT_EQ(key, Field(b->name, 8) + "." + Field(b->type, 3));
    EXPECT_EQ(a->id, b->id) << key;
    EXPECT_EQ(a->size, b->size) << key;
    dated += a->time != b->time;
    std::string da(static_cast<const char*>(before.Load(a)), a->size);
    std::string db(static_cast<const char*>(after.Load(b)), b->size);
    EXPECT_TRUE(da == db) << key;
  }
  EXPECT_GT(dated, 0);
}

// The generator writes the same bytes every run: a second run into a fresh
// folder matches the build's kit (the box room there has since been
// converted; its engine original is kept as BOXROOM.vxl).
TEST(ContentGenerator, WritesTheSameBytesAgain) {
  TempDir dir;
  std::string out = dir.File("kit");
  ASSERT_EQ(RunCommand(Quote(kBin + "/content/content_gen") + " make " + Quote(out)), 0);
  std::vector<std::string> files = {"tables.dat",   "TILES000.ART", "TILES001.ART", "TILES002.ART", "TILES003.ART",
                                    "TILES004.ART", "DREKO.CFG",    "SURFACE.DAT",  "VOXEL.DAT",    "SHADE.DAT",    "DREKO.INI",    "USERMAP.DEF",
                                    "USERMAP.MAP",  "rff/DREKO.RFS", "rff/E1M1.MAP", "rff/E1M2.MAP", "rff/SKY.MAP",
                                    "rff/PLU/NORMAL.PLU", "rff/TLU/TRANS.TLU", "rff/FLU/FOG.FLU", "rff/DAT/COSINE.DAT",
                                    "snd/SOUNDS.RFS", "snd/RAW/GUNSHOT.RAW", "snd/RAW/AMBWIND.RAW", "snd/MID/TEST.MID",
                                    "DREKO.RTS", "CD/TRACK01.DAT", "CD/TRACK02.WAV", "CD/TRACK09.WAV", "INTRO.DMV",
                                    "INTRO.WAV"};
  for (const std::string& f : files) {
    std::string fresh = ReadAll(out + "/" + f);
    EXPECT_FALSE(fresh.empty()) << f;
    EXPECT_TRUE(fresh == ReadAll(kContent + "/" + f)) << f;
  }
  EXPECT_TRUE(ReadAll(out + "/rff/BOXROOM.MAP") == ReadAll(kContent + "/rff/BOXROOM.vxl"));
}

}  // namespace
