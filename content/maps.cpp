// The maps: worlds built in the engine's arrays with the game's extension
// records, then written by the game's map writer (or, for engine maps, by
// the engine's world writer for v2drek to convert).
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/kit.h"
#include "src/asound.h"
#include "src/db.h"
#include "src/engine/worldfile.h"

namespace content {

namespace {

constexpr uint16_t kHidden = 0x8000;
// The trigger module's sprite type that plays its sector's motion sounds.
constexpr int16_t kSectorSoundType = 709;

struct Pt {
  int32_t x, y;
};

// Builds a world from wall loops.  Sectors are added in order, each outer
// loop clockwise on the map (y grows downward) followed by its holes in the
// opposite direction; Link() then pairs every wall with the wall of another
// sector that runs between the same two points the other way.
class World {
 public:
  World() {
    dbResetWorld();
    numsectors = 0;
    numwalls = 0;
    std::memset(sector, 0, sizeof sector);
    std::memset(wall, 0, sizeof wall);
    skysizelog = 0;
    std::memset(skytileoffset, 0, sizeof skytileoffset);
    skytype = 0;
    // Enough for the distance shading to show over the rooms' depths.
    gMapVisibility = 6144;
    mapvisibility = 6144;
  }

  int AddSector(const std::vector<Pt>& loop, int32_t ceil, int32_t floor, int16_t wallPic,
                int16_t ceilPic = kTileCeiling, int16_t floorPic = kTileFloorTiles) {
    int s = numsectors++;
    SectorRec& sec = sector[s];
    sec = SectorRec{};
    sec.firstwall = numwalls;
    sec.ceilheight = ceil;
    sec.floorheight = floor;
    sec.ceilpicnum = ceilPic;
    sec.floorpicnum = floorPic;
    sec.visfactor = 0;
    sec.extra = -1;
    AddLoop(s, loop, wallPic);
    return s;
  }

  // A further loop of the last sector added.
  void AddLoop(int s, const std::vector<Pt>& loop, int16_t wallPic) {
    if (s != numsectors - 1) Fail("loops must follow their sector");
    int first = numwalls;
    int n = int(loop.size());
    int i = 0;
    for (const Pt& p : loop) {
      WallRec& w = wall[numwalls++];
      w = WallRec{};
      w.x = p.x;
      w.y = p.y;
      w.nextpoint = int16_t(first + (i + 1) % n);
      w.nextwall = -1;
      w.othersector = -1;
      w.picnum = wallPic;
      w.maskpicnum = wallPic;
      w.scalex = 8;
      w.scaley = 8;
      w.extra = -1;
      i++;
    }
    sector[s].wallcount = int16_t(numwalls - sector[s].firstwall);
  }

  void Link() {
    for (int s = 0; s < numsectors; s++)
      for (int w = sector[s].firstwall; w < sector[s].firstwall + sector[s].wallcount; w++)
        for (int t = 0; t < numsectors; t++) {
          if (t == s) continue;
          for (int v = sector[t].firstwall; v < sector[t].firstwall + sector[t].wallcount; v++) {
            const WallRec &a = wall[w], &b = wall[v];
            const WallRec &a2 = wall[a.nextpoint], &b2 = wall[b.nextpoint];
            if (a.x == b2.x && a.y == b2.y && a2.x == b.x && a2.y == b.y) {
              wall[w].nextwall = int16_t(v);
              wall[w].othersector = int16_t(t);
            }
          }
        }
  }

  // The wall of sector s that starts at a.
  static int WallFrom(int s, Pt a) {
    for (int w = sector[s].firstwall; w < sector[s].firstwall + sector[s].wallcount; w++)
      if (wall[w].x == a.x && wall[w].y == a.y) return w;
    Fail("no wall of sector %d starts at (%d, %d)", s, a.x, a.y);
  }

  static int Sprite(int s, int32_t x, int32_t y, int32_t z, int16_t pic, int stat = 0, uint16_t flags = 0) {
    int n = dbCreateSprite(s, stat);
    if (n < 0) Fail("out of sprites");
    SpriteRec& sp = sprite[n];
    sp.x = x;
    sp.y = y;
    sp.z = z;
    sp.picnum = pic;
    sp.flags = flags;
    return n;
  }

  // Shades a sector's floor, ceiling and walls alike.
  static void Light(int s, int8_t shading) {
    sector[s].floorshading = sector[s].ceilshading = shading;
    for (int w = sector[s].firstwall; w < sector[s].firstwall + sector[s].wallcount; w++) wall[w].shading = shading;
  }

  static XSprite& XSpr(int n) { return xsprite[dbAllocXSprite(n)]; }
  static XWall& XWal(int w) { return xwall[dbAllocXWall(w)]; }
  static XSector& XSec(int s) { return xsector[dbAllocXSector(s)]; }

  // Player start markers: kind 1 for single-player and cooperative games,
  // kind 2 for the others; param1 is the start number.
  static void PlayerStart(int s, int32_t x, int32_t y, int32_t z, int16_t angle, int kind, int number) {
    int n = Sprite(s, x, y, z, kTileStartMark);
    sprite[n].type = int16_t(kind);
    sprite[n].angle = angle;
    XSpr(n).param1(number);
  }

  // A hidden sprite whose sector's motion plays start when it sets off and
  // stop when it arrives, either way.
  static void SectorSound(int s, int32_t x, int32_t y, int32_t start, int32_t stop) {
    int n = Sprite(s, x, y, 0, kTileStartMark, 0, kHidden);
    sprite[n].type = kSectorSoundType;
    XSprite& xs = XSpr(n);
    xs.param1(start);
    xs.param2(stop);
    xs.param3(start);
    xs.param4(stop);
  }

  // A hidden ambient sound generator: full volume within full, silent from
  // silent (distances in sixteenths of map units).
  static void Ambience(int s, int32_t x, int32_t y, int32_t z, int32_t sound, int32_t full, int32_t silent,
                       int32_t volume) {
    int n = Sprite(s, x, y, z, kTileStartMark, kStatAmbience, kHidden);
    XSprite& xs = XSpr(n);
    xs.param1(full);
    xs.param2(silent);
    xs.param3(sound);
    xs.param4(volume);
    xs.state(1);
    xs.motion(65536);
  }

  static void Sky() {
    skysizelog = 2;
    for (int i = 0; i < kSkyTiles; i++) skytileoffset[i] = int16_t(i);
    skytype = 1;
  }
};

struct Start {
  int32_t x, y, z;
  int16_t angle, sector;
};

// Writes the world as a game map of version 6 (plain) or 7 (scrambled).
void SaveGameMap(Kit& kit, const std::string& path, const Start& st, bool format7) {
  char why[128];
  if (!checkworldgeometry(st.sector, why, sizeof why)) Fail("map %s: %s", path.c_str(), why);
  gMapFormat7 = format7;
  gMapSigned = 0;
  gMapRevision = 0;
  std::memset(gMapExtraBlock, 0, sizeof gMapExtraBlock);
  dbWriteMapFile(path.c_str(), st.x, st.y, st.z, st.angle, st.sector);
  (void)kit;
}

void SaveArchiveMap(Kit& kit, const char* name, const Start& st, bool format7) {
  SaveGameMap(kit, kit.StagedPath(name, "MAP"), st, format7);
  kit.ListEntry(name, "MAP");
}

// ---- the maps ----

// Two rooms joined through a portal in the first room's east wall; the
// second has a higher floor and a lower ceiling.
Start BuildTwoRooms() {
  World w;
  int a = w.AddSector({{0, 0}, {2048, 0}, {2048, 512}, {2048, 1536}, {2048, 2048}, {0, 2048}}, -16384, 0, kTileBricks);
  int b = w.AddSector({{2048, 512}, {4096, 512}, {4096, 1536}, {2048, 1536}}, -12288, -1024, kTileStone,
                      kTileCeiling, kTileWood);
  w.Link();
  sector[b].floorshading = -4;
  return {1024, 1024, 0, 0, int16_t(a)};
}

// The sample level.  The player starts in a cell west of the first room,
// out of every monster's sight, with the sawed-off and shells before the
// first fight; an L-shaped passage (with a secret alcove off it) leads into
// the first room, where a zombie lies buried.  Then the two rooms of
// TWOROOMS, a door in the second room's east wall that wants the Skull Key
// (a flare pistol and dynamite on the way), a hall beyond it with weapons,
// ammunition, armour and a pack item and the exit switch, and a pool south
// of the first room whose surface is a water portal into an underwater room
// where the key lies; a narrow neck joins the two rooms.  The fights grow:
// one zombie, then a zombie and a gunman, then a shotgun cultist and a fat
// zombie.  Pick-ups are centred on
// their z (flags 0x80), 24 high at scale 64.
Start BuildSample() {
  World w;
  int a = w.AddSector({{0, 0}, {2048, 0}, {2048, 768}, {2048, 1280}, {2048, 2048}, {1536, 2048}, {512, 2048}, {0, 2048},
                       {0, 1280}, {0, 768}},
                      -16384, 0, kTileBricks);
  // A narrow neck keeps the second room's monsters out of the first fight.
  int neck = w.AddSector({{2048, 768}, {2560, 768}, {2560, 1280}, {2048, 1280}}, -12288, -1024, kTileStone, kTileCeiling,
                         kTileWood);
  int b = w.AddSector({{2560, 512}, {4096, 512}, {4096, 768}, {4096, 1280}, {4096, 1536}, {2560, 1536}, {2560, 1280},
                       {2560, 768}},
                      -12288, -1024, kTileStone, kTileCeiling, kTileWood);
  int door = w.AddSector({{4096, 768}, {4352, 768}, {4352, 1280}, {4096, 1280}}, -1024, -1024, kTileDoor, kTileDoor,
                         kTileMetal);
  int hall = w.AddSector({{4352, 512}, {6400, 512}, {6400, 2560}, {4352, 2560}, {4352, 1280}, {4352, 768}}, -16384,
                         -1024, kTileMarble, kTileCeiling, kTileFloorTiles);
  int pool = w.AddSector({{512, 2048}, {1536, 2048}, {1536, 3072}, {512, 3072}}, -16384, 1024, kTileStone, kTileCeiling,
                         kTileWater);
  int under = w.AddSector({{8192, 4096}, {10240, 4096}, {10240, 6144}, {8192, 6144}}, 1024, 13312, kTileStone,
                          kTileWater, kTileDirt);
  int cell = w.AddSector({{-2560, 1792}, {-2176, 1792}, {-1664, 1792}, {-1280, 1792}, {-1280, 3584}, {-2560, 3584}},
                         -12288, 0, kTileWood, kTileCeiling, kTileWood);
  int passage = w.AddSector({{-2176, 768}, {-1024, 768}, {-512, 768}, {0, 768}, {0, 1280}, {-1664, 1280}, {-1664, 1792},
                             {-2176, 1792}},
                            -12288, 0, kTileStone, kTileCeiling, kTileFloorTiles);
  int alcove = w.AddSector({{-1024, 256}, {-512, 256}, {-512, 768}, {-1024, 768}}, -12288, 0, kTileMarble, kTileCeiling,
                           kTileMarble);
  w.Link();
  sector[cell].floorshading = 4;
  sector[neck].floorshading = -2;

  // Every start is in the cell, facing north up the passage: the
  // single-player and cooperative ones in a row across it, the DrekoBath and
  // team ones at its corners.
  for (int i = 0; i < 4; i++) World::PlayerStart(cell, -1920 + (i & 1 ? 256 : -256) * ((i + 1) / 2), 3200, 0, 1536, 1, i);
  for (int i = 0; i < 4; i++) World::PlayerStart(cell, i & 1 ? -1536 : -2304, i & 2 ? 2816 : 2304, 0, 1536, 2, i);
  World::Sprite(a, 1024, 512, 0, kTileFace);
  int sign = World::Sprite(a, 8, 1792, -4096, kTileSign, 0, 0x10);  // on the west wall
  sprite[sign].angle = 0;
  World::Sprite(b, 3072, 1024, -1024, kTileRune, 0, 0x20);
  World::Ambience(b, 3072, 1024, -6144, kSoundHum, 60, 200, 120);
  sector[b].floorshading = -4;

  // The alcove is the level's secret: entering it the first time sends
  // channel 2 (secret kind 0); a hidden sprite sets the total at level start.
  XSector& xs = World::XSec(alcove);
  xs.enterTrigger(1);
  xs.playerOnly(1);
  xs.singleUse(1);
  xs.sendChannel(2);
  xs.command(64);
  xs.sendOnTurnOn(1);
  int tally = World::Sprite(cell, -2432, 3456, 0, kTileStartMark, 0, kHidden);
  XSprite& xt = World::XSpr(tally);
  xt.receiveChannel(7);
  xt.sendChannel(1);
  xt.command(65);
  xt.sendOnTurnOn(1);

  // The door opens upward when used with the Skull Key (key 1).
  sector[door].type = 600;
  XSector& xd = World::XSec(door);
  xd.ceilHeightOff(-1024);
  xd.ceilHeightOn(-12288);
  xd.floorHeightOff(-1024);
  xd.floorHeightOn(-1024);
  xd.travelTimeOn(10);
  xd.travelTimeOff(10);
  xd.holdTimeOn(40);
  xd.onWallUse(1);
  xd.key(1);
  World::SectorSound(door, 4224, 1024, kSoundDoorMotor, kSoundDoorStop);
  // Both faces of the door show the door's picture.
  wall[World::WallFrom(b, {4096, 768})].picnum = kTileDoor;
  wall[World::WallFrom(hall, {4352, 1280})].picnum = kTileDoor;

  // The hall's far wall is the level's exit switch (channel 4 ends the
  // level).  It wants the Skull Key, which also keeps monsters from pushing it.
  int exitSwitch = World::WallFrom(hall, {6400, 512});
  wall[exitSwitch].picnum = kTileSwitch;
  wall[exitSwitch].type = 20;
  XWall& xe = World::XWal(exitSwitch);
  xe.sendChannel(4);
  xe.command(1);
  xe.sendOnTurnOn(1);
  xe.onUse(1);
  xe.key(1);

  // The pool's surface leads into the water room (markers 9 and 10, key 3).
  World::XSec(under).waterSector(1);
  int top = World::Sprite(pool, 1024, 2560, 1024, kTileStartMark);
  sprite[top].type = 9;
  World::XSpr(top).param1(3);
  int bottom = World::Sprite(under, 9216, 5120, 1024, kTileStartMark);
  sprite[bottom].type = 10;
  World::XSpr(bottom).param1(3);

  const struct {
    int s, type;
    int32_t x, y, floor;
    int16_t pic;
  } kPickups[] = {
      {cell, 41, -1920, 2304, 0, kTileWeaponItems + 1},    // sawed-off, in sight of the start
      {passage, 67, -1920, 1536, 0, kTileAmmoItems + 7},   // shells
      {passage, 68, -1920, 1024, 0, kTileAmmoItems + 8},   // box of shells
      {alcove, 140, -768, 512, 0, 2628},                   // basic armour, in the secret
      {a, 67, 1792, 1792, 0, kTileAmmoItems + 7},          // shells
      {a, 68, 1024, 1536, 0, kTileAmmoItems + 8},          // box of shells, by the pool
      {b, 43, 2816, 1024, -1024, kTileWeaponItems + 3},    // flare pistol, on the way
      {b, 62, 2816, 1408, -1024, kTileAmmoItems + 2},      // a bundle of TNT
      {b, 108, 3584, 1280, -1024, kTileMedicine},          // medicine pouch
      {under, 100, 9216, 5120, 13312, kTileKeys},          // the Skull Key
      {hall, 68, 5376, 1024, -1024, kTileAmmoItems + 8},   // box of shells
      {hall, 68, 5888, 1024, -1024, kTileAmmoItems + 8},   // box of shells
      {hall, 42, 5376, 2048, -1024, kTileWeaponItems + 2}, // tommy gun
      {hall, 69, 5888, 2048, -1024, kTileAmmoItems + 9},   // bullets
      {hall, 141, 6144, 1536, -1024, 2586},                // body armour
      {hall, 115, 4864, 2304, -1024, 827},                 // boots of jumping
  };
  for (const auto& p : kPickups) {
    int n = World::Sprite(p.s, p.x, p.y, p.floor - 12 * 64 * 4, p.pic, kStatItem, 0x80);
    sprite[n].type = int16_t(p.type);
  }

  // The monsters: a zombie buried in the first room's far corner, an axe
  // zombie and a gunman in the second room, and a shotgun cultist and a fat
  // zombie guarding the hall.  The robed figure (48 x 96) at the player's
  // size, centred on z.
  const struct {
    int s, type;
    int32_t x, y, floor;
    int16_t angle;
    uint8_t scaleX, scaleY;
  } kMonsters[] = {
      {b, 203, 3584, 640, -1024, 1024, 40, 24},    {b, 201, 3840, 1408, -1024, 1024, 40, 24},
      {a, 205, 1792, 1792, 0, 1280, 40, 24},       {hall, 202, 5376, 1536, -1024, 1024, 40, 24},
      {hall, 204, 6016, 2304, -1024, 1280, 48, 28},
  };
  for (const auto& m : kMonsters) {
    int n = World::Sprite(m.s, m.x, m.y, m.floor - m.scaleY * 4 * 48, kTileFigure, kStatDude, 0x80);
    sprite[n].type = int16_t(m.type);
    sprite[n].angle = m.angle;
    sprite[n].scalex = m.scaleX;
    sprite[n].scaley = m.scaleY;
    World::XSpr(n);
  }
  return {-1920, 3200, 0, 1536, int16_t(cell)};
}

Start BuildSlope() {
  World w;
  int s = w.AddSector({{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}}, -16384, 0, kTileStone, kTileCeiling, kTileDirt);
  sector[s].floorflags = 2;
  sector[s].floorslope = -1024;  // rises 4 height units per unit away from wall 0
  sector[s].ceilflags = 2;
  sector[s].ceilslope = 512;
  return {1024, 1024, 0, 512, int16_t(s)};
}

Start BuildSky() {
  World w;
  // Low walls far from the start, so that its view is mostly sky.
  int s = w.AddSector({{0, 0}, {8192, 0}, {8192, 8192}, {0, 8192}}, -12288, 0, kTileBricks, kTileSky, kTileGrass);
  sector[s].ceilflags = 1;
  World::Sky();
  return {4096, 4096, 0, 0, int16_t(s)};
}

// A hall, a door sector in its east wall, and a room beyond with a lift
// standing in it as a sector of its own.  With everything: a pillar in the
// hall, a side room behind a masked portal, a sloped floor and a sky in the
// far room, lighting, a switch wall, and sprites of every orientation with
// and without extension records.
Start BuildComplex(bool everything) {
  World w;
  int hall = w.AddSector({{0, 0}, {2048, 0}, {4096, 0}, {4096, 1536}, {4096, 2560}, {4096, 4096}, {2560, 4096}, {1536, 4096}, {0, 4096}},
                         -16384, 0, kTileBricks);
  if (everything) w.AddLoop(hall, {{1800, 1800}, {1800, 2300}, {2300, 2300}, {2300, 1800}}, kTileMarble);
  int door = w.AddSector({{4096, 1536}, {4352, 1536}, {4352, 2560}, {4096, 2560}}, 0, 0, kTileDoor, kTileDoor, kTileMetal);
  int room = w.AddSector({{4352, 0}, {8192, 0}, {8192, 4096}, {4352, 4096}, {4352, 2560}, {4352, 1536}}, -24576, 0,
                         kTileStone, kTileCeiling, kTileFloorTiles);
  w.AddLoop(room, {{5800, 1600}, {5800, 2400}, {6600, 2400}, {6600, 1600}}, kTileLift);
  int lift = w.AddSector({{5800, 1600}, {6600, 1600}, {6600, 2400}, {5800, 2400}}, -24576, 0, kTileLift, kTileCeiling,
                         kTileLift);
  int side = -1;
  if (everything) side = w.AddSector({{1536, 4096}, {2560, 4096}, {2560, 5120}, {1536, 5120}}, -12288, 1024, kTileWood,
                                      kTileCeiling, kTileWater);
  w.Link();

  // Both faces of the shut door show the door's picture.
  wall[World::WallFrom(hall, {4096, 1536})].picnum = kTileDoor;
  wall[World::WallFrom(room, {4352, 2560})].picnum = kTileDoor;
  sector[door].type = 600;
  XSector& xd = World::XSec(door);
  xd.ceilHeightOff(0);
  xd.ceilHeightOn(-16384);
  xd.floorHeightOff(0);
  xd.floorHeightOn(0);
  xd.travelTimeOn(10);
  xd.travelTimeOff(10);
  xd.holdTimeOn(40);
  xd.returnFromOn(1);  // it closes again
  xd.onWallUse(1);
  xd.receiveChannel(100);

  sector[lift].type = 600;  // moves its floor and what stands on it
  XSector& xl = World::XSec(lift);
  xl.floorHeightOff(0);
  xl.floorHeightOn(-4096);
  xl.ceilHeightOff(-24576);
  xl.ceilHeightOn(-24576);
  xl.travelTimeOn(20);
  xl.travelTimeOff(20);
  xl.holdTimeOn(30);
  xl.returnFromOn(1);
  xl.onUse(1);

  World::PlayerStart(hall, 1024, 1024, 0, 0, 1, 0);
  World::PlayerStart(hall, 3072, 1024, 0, 1024, 2, 0);
  World::SectorSound(door, 4224, 2048, kSoundDoorMotor, kSoundDoorStop);
  World::SectorSound(lift, 6200, 2000, kSoundLiftMotor, kSoundDoorStop);
  World::Ambience(room, 7000, 1000, -16384, kSoundWind, 100, 400, 200);
  if (everything) {
    // Switch on the hall's north wall that opens the door.
    int sw = World::WallFrom(hall, {2048, 0});
    wall[sw].picnum = kTileSwitch;
    wall[sw].type = 20;
    XWall& xs = World::XWal(sw);
    xs.sendChannel(100);
    xs.command(1);
    xs.sendOnTurnOn(1);
    xs.onUse(1);
    // The side room's portal shows a grate.
    int portal = World::WallFrom(hall, {2560, 4096});
    wall[portal].flags = 0x10 | 0x40;
    wall[portal].maskpicnum = kTileGrate;
    wall[wall[portal].nextwall].flags = 0x10 | 0x40;
    wall[wall[portal].nextwall].maskpicnum = kTileGrate;
    int pulse = World::WallFrom(hall, {0, 0});
    wall[pulse].picnum = kTilePulse;
    wall[pulse].panx = 16;
    wall[pulse].shading = 4;

    sector[room].floorflags = 2;
    sector[room].floorslope = -256;
    sector[room].ceilflags = 1;
    sector[room].ceilpicnum = kTileSky;
    World::Sky();

    XSector& xs4 = World::XSec(side);
    xs4.lightWave(2);
    xs4.lightAmplitude(24);
    xs4.lightRate(16);
    xs4.lightAlways(1);
    xs4.lightFloor(1);
    xs4.lightWalls(1);
    sector[side].floorflags = 0x80;  // translucent water
    sector[side].floorpanx = 32;

    // Sprites: face, wall and floor orientations, flips and translucency.
    World::Sprite(hall, 3000, 3000, 0, kTileFace);
    World::Sprite(hall, 3200, 3000, -2048, kTileFace, 0, 0x80 | 0x04);
    int sign = World::Sprite(hall, 4090, 1000, -4096, kTileSign, 0, 0x10 | 0x40);
    sprite[sign].angle = 1024;
    World::Sprite(room, 7000, 3000, 0, kTileRune, 0, 0x20 | 0x02);
    World::Sprite(side, 2048, 4600, 1024, kTileEffectPuff, 0, 0x02);
    int blink = World::Sprite(room, 7800, 400, -8192, kTileBlink, 0, 0x10);
    sprite[blink].angle = 512;
    int item = World::Sprite(hall, 600, 3400, 0, kTileKey, 3);
    XSprite& xi = World::XSpr(item);
    xi.onPickup(1);
    xi.key(2);
    xi.excludeDifficulty(1);
    xi.excludeType2(1);
    int trigger = World::Sprite(hall, 3800, 2048, 0, kTileEffectSpark, 0, 0x8000);
    XSprite& xt = World::XSpr(trigger);
    xt.sendChannel(100);
    xt.command(1);
    xt.sendOnTurnOn(1);
    xt.onShot(1);
    // Marker bound to the door sector at load (anchorA).
    int marker = World::Sprite(door, 4224, 2048, 0, kTileStartMark, kStatMarker, 0x8000);
    sprite[marker].type = 3;
    sprite[marker].owner = int16_t(door);
    World::XSpr(marker);
  }
  return {1024, 1024, 0, 0, int16_t(hall)};
}

// One room per world effect: a hall with a wave-lit, scrolling floor, a
// mirror on its north wall and a scrolling fire wall on its south wall; a
// pool to the east whose water surface is a floor portal into an
// underwater room far away (ceiling portal, markers keyed 1); an open
// courtyard to the west under the sky for the weather.
Start BuildEffects() {
  World w;
  int hall = w.AddSector({{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}, {0, 3072}, {0, 1024}},
                         -16384, 0, kTileBricks, kTileCeiling, kTileFloorTiles);
  int pool = w.AddSector({{4096, 1024}, {6144, 1024}, {6144, 3072}, {4096, 3072}}, -16384, 2048, kTileStone,
                         kTileCeiling, kTileMirror);
  int yard = w.AddSector({{-4096, 1024}, {0, 1024}, {0, 3072}, {-4096, 3072}}, -32768, 0, kTileStone, kTileSky,
                         kTileGrass);
  int under = w.AddSector({{8192, 1024}, {10240, 1024}, {10240, 3072}, {8192, 3072}}, 8192, 16384, kTileStone,
                          kTileMirror, kTileDirt);
  w.Link();

  XSector& lit = World::XSec(hall);
  lit.lightWave(5);
  lit.lightAmplitude(16);
  lit.lightRate(4);
  lit.lightAlways(1);
  lit.lightFloor(1);
  lit.lightWalls(1);
  lit.scrollSpeed(2);
  lit.scrollAngle(256);
  lit.scrollAlways(1);
  lit.scrollFloor(1);

  wall[World::WallFrom(hall, {0, 0})].picnum = kTileMirror;
  int fireWall = World::WallFrom(hall, {4096, 4096});
  wall[fireWall].picnum = kTileFire;
  XWall& pan = World::XWal(fireWall);
  pan.scrollSpeedY(-4);
  pan.scrollAlways(1);

  sector[pool].floorshading = 4;
  // Portal markers stay off the marker list, whose unbound members the
  // map reader removes.
  int top = World::Sprite(pool, 5120, 2048, 2048, kTileStartMark);
  sprite[top].type = 7;  // floor portal at the marker's height
  World::XSpr(top).param1(1);
  int bottom = World::Sprite(under, 9216, 2048, 8192, kTileStartMark);
  sprite[bottom].type = 6;  // ceiling portal
  World::XSpr(bottom).param1(1);
  XSector& water = World::XSec(under);
  water.waterSector(1);
  water.lightWave(7);
  water.lightAmplitude(8);
  water.lightRate(8);
  water.lightAlways(1);
  water.lightFloor(1);

  sector[yard].ceilflags = 1;
  World::Sky();

  World::PlayerStart(hall, 2048, 2048, 0, 0, 1, 0);
  World::PlayerStart(hall, 1024, 2048, 0, 0, 2, 0);
  return {2048, 2048, 0, 0, int16_t(hall)};
}

Start BuildUserRoom() {
  World w;
  int s = w.AddSector({{0, 0}, {1536, 0}, {1536, 1024}, {0, 1024}}, -12288, 0, kTileMetal, kTileCeiling, kTileChecker);
  World::PlayerStart(s, 256, 512, 0, 0, 1, 0);
  World::Sprite(s, 1024, 512, 0, kTileFace);
  return {256, 512, 0, 0, int16_t(s)};
}

// The box room as an engine map; v2drek turns it into a signed game map.
void SaveEngineBox(Kit& kit) {
  World w;
  int s = w.AddSector({{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}, -8192, 0, kTileBricks);
  Start st{512, 512, 0, 0, int16_t(s)};
  std::string path = kit.StagedPath("BOXROOM", "MAP");
  if (saveworld(path.c_str(), &st.x, &st.y, &st.z, &st.angle, &st.sector) != 0) Fail("cannot write %s", path.c_str());
  kit.ListEntry("BOXROOM", "MAP");
}

// Effects: a hall whose north wall, floor and ceiling animate, a grate
// portal that blinks, and a yard under the sky.  Sprites with extension
// records stand where the effect test starts spurts, sprays and gibs: a
// fountain (param1 40, param2 3) in the hall, a spray post in the yard and a
// breakable column (the fountain's owner) by the grate.
Start BuildWorldEffects() {
  World w;
  int hall = w.AddSector({{0, 0}, {4096, 0}, {4096, 1536}, {4096, 2560}, {4096, 4096}, {0, 4096}}, -16384, 0,
                         kTileBricks);
  int yard = w.AddSector({{4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}, {4096, 2560}, {4096, 1536}}, -32768, 0,
                         kTileStone, kTileSky, kTileGrass);
  w.Link();
  sector[yard].ceilflags = 1;
  World::Sky();
  World::XWal(World::WallFrom(hall, {0, 0}));
  World::XSec(hall);
  int grate = World::WallFrom(hall, {4096, 1536});
  for (int g : {grate, int(wall[grate].nextwall)}) {
    wall[g].flags = 0x10 | 0x40;
    wall[g].maskpicnum = kTileGrate;
  }
  World::XWal(grate);
  World::PlayerStart(hall, 1024, 2048, 0, 0, 1, 0);
  int fountain = World::Sprite(hall, 2048, 2048, 0, kTileFace);
  XSprite& xf = World::XSpr(fountain);
  xf.param1(40);
  xf.param2(3);
  World::XSpr(World::Sprite(yard, 6144, 2048, -8192, kTileEffectSpark));
  int column = World::Sprite(hall, 3584, 2048, 0, kTileFace, 0, 0x1);
  World::XSpr(column);
  sprite[fountain].owner = int16_t(column);
  return {1024, 2048, 0, 0, int16_t(hall)};
}

// The actors' sample level: a hall with pick-ups lying about, things that
// fall, bounce and slide, a monster (a screen stands between it and the
// starts), a conveyor strip that carries a crate into the hall, and a pool
// whose floor is a water portal into an underwater room far east (markers 9
// and 10 keyed 2).  Actors stand centred on their z (flags 0x80), as the
// actors' physics takes them.
Start BuildActors() {
  World w;
  int hall = w.AddSector({{0, 0}, {6144, 0}, {6144, 2048}, {6144, 4096}, {0, 4096}}, -32768, 0, kTileBricks,
                         kTileCeiling, kTileFloorTiles);
  // A screen east of the starts keeps them out of the cultist's sight; the
  // way to the pick-ups runs north of it.
  w.AddLoop(hall, {{1792, 1536}, {1792, 3072}, {2048, 3072}, {2048, 1536}}, kTileStone);
  int belt = w.AddSector({{6144, 0}, {8192, 0}, {8192, 2048}, {6144, 2048}}, -32768, 0, kTileMetal, kTileCeiling,
                         kTileLift);
  int pool = w.AddSector({{6144, 2048}, {8192, 2048}, {8192, 4096}, {6144, 4096}}, -32768, 8192, kTileStone,
                         kTileCeiling, kTileWater);
  int under = w.AddSector({{10240, 2048}, {12288, 2048}, {12288, 4096}, {10240, 4096}}, 8192, 32768, kTileStone,
                          kTileWater, kTileDirt);
  w.Link();

  XSector& conveyor = World::XSec(belt);
  conveyor.scrollSpeed(64);
  conveyor.scrollAngle(1024);  // west, into the hall
  conveyor.scrollAlways(1);
  conveyor.scrollFloor(1);
  World::XSec(under).waterSector(1);

  World::PlayerStart(hall, 1024, 2048, 0, 0, 1, 0);
  World::PlayerStart(hall, 1024, 2560, 0, 0, 1, 1);

  // Centred on z: half the picture's height above the floor.
  auto centred = [](int s, int32_t x, int32_t y, int32_t bottom, int16_t pic, int h, int stat) {
    int n = World::Sprite(s, x, y, bottom - h / 2 * 64 * 4, pic, stat, 0x80);
    return n;
  };
  const struct {
    int type;
    int16_t pic;
    int32_t x;
  } kPickups[] = {{41, kTileWeaponItems + 1, 2048}, {67, kTileAmmoItems + 7, 2560}, {108, kTileMedicine, 3072},
                  {100, kTileKeys, 3584}};
  for (const auto& p : kPickups) {
    int n = centred(hall, p.x, 1024, 0, p.pic, 24, 3);
    sprite[n].type = int16_t(p.type);
  }
  // Things: a barrel that explodes, a head dropped from high up, a crate on
  // the belt and a pot above the pool.
  const struct {
    int type;
    int16_t pic;
    int s;
    int32_t x, y, bottom;
  } kThings[] = {{400, kTileBarrel, hall, 4608, 3072, 0},
                 {427, 3405, hall, 3072, 3072, -16384},
                 {403, 739, belt, 7680, 1024, 0},
                 {404, 642, pool, 7168, 3072, -8192}};
  for (const auto& t : kThings) {
    int n = centred(t.s, t.x, t.y, t.bottom, t.pic, 48, 4);
    sprite[n].type = int16_t(t.type);
    sprite[n].flags |= 0x100;  // shots strike them
    World::XSpr(n);
  }
  int cultist = centred(hall, 4096, 1536, 0, kTileFigure, 96, 6);
  sprite[cultist].type = 201;
  sprite[cultist].angle = 1024;
  World::XSpr(cultist).key(2);

  int top = World::Sprite(pool, 7168, 2560, 8192, kTileStartMark);
  sprite[top].type = 9;  // floor portal into water
  World::XSpr(top).param1(2);
  int bottom = World::Sprite(under, 11264, 2560, 8192, kTileStartMark);
  sprite[bottom].type = 10;  // ceiling portal out of water
  World::XSpr(bottom).param1(2);
  return {1024, 2048, 0, 0, int16_t(hall)};
}

// The monsters' arena: a corridor along the south with a door (used to
// open) into each monster's room north of it, so that none sees the player
// until a door opens.  The rooms, west to east: the gargoyle and its statue,
// the stone gargoyle and its statue, the ghost, the two-headed hound, the
// tchern, the hound, the hand, the rat and an innocent, the spiders (three
// hanging from the ceiling and a mother), the bat hanging under its
// ceiling, and the gill's room, whose pool is a water portal into an
// underwater room far south where a bone eel swims (markers 9 and 10 keyed
// 1).  Monsters stand centred on their z (flags 0x80); the gargoyle, the
// ghost and the bat float high, the stone gargoyle low.
namespace arena {

struct Room {
  int32_t width, ceil;
};
const Room kRooms[] = {{8192, -65536}, {8192, -65536}, {8192, -49152}, {8192, -32768}, {8192, -40960}, {6144, -24576},
                       {4096, -16384}, {6144, -16384}, {8192, -16384}, {6144, -24576}, {8192, -16384}};
constexpr int kRoomCount = int(sizeof kRooms / sizeof *kRooms);
constexpr int32_t kDepth = 8192;                 // rooms span y 0..8192
constexpr int32_t kCorridorTop = 9216, kCorridorBottom = 11264;
constexpr int32_t kGap = 1024;                   // between rooms
constexpr int32_t kDoorHalf = 256;
constexpr int8_t kRoomLight = -24;  // shading of the rooms' surfaces
// The gill room's pool (room-relative) and the water room below it.
constexpr int32_t kPoolX0 = 4096, kPoolX1 = 7168, kPoolY0 = 2048, kPoolY1 = 6144, kPoolFloor = 1024;
constexpr int32_t kUnderY0 = 16384, kUnderFloor = 13312;

struct Monster {
  int room, type;
  int32_t dx, dy;        // room-relative
  int32_t height;        // above the floor (0 standing); < 0: hanging from the ceiling
  int16_t pic;
  uint8_t scale;
};
const Monster kMonsters[] = {
    {0, 206, 4096, 2048, 20480, kTileWinged, 64},  {0, 208, 1536, 6144, 0, kTileWinged, 64},
    {1, 207, 4096, 2048, 512, kTileWinged, 80},  {1, 209, 6656, 6144, 0, kTileWinged, 64},
    {2, 210, 4096, 2048, 16384, kTileWinged, 64},  {3, 227, 4096, 2048, 0, kTileBeast, 80},
    {4, 229, 4096, 1536, 0, kTileBeast, 128},      {5, 211, 3072, 2048, 0, kTileBeast, 48},
    {6, 212, 2048, 2048, 0, kTileHand, 32},        {7, 220, 2048, 2048, 0, kTileBeast, 24},
    {7, 245, 4608, 3072, 0, kTileFigure, 24},      {8, 213, 2048, 3072, -1, kTileSpider, 32},
    {8, 214, 4096, 3072, -1, kTileSpider, 32},     {8, 215, 6144, 3072, -1, kTileSpider, 32},
    {8, 216, 4096, 1536, 0, kTileSpider, 64},      {9, 219, 3072, 3072, -1, kTileWinged, 24},
    {10, 217, 2048, 2048, 0, kTileFigure, 24},
};

}  // namespace arena

Start BuildArena() {
  using namespace arena;
  World w;
  int32_t x0[kRoomCount];
  int32_t x = 0;
  for (int i = 0; i < kRoomCount; i++) {
    x0[i] = x;
    x += kRooms[i].width + kGap;
  }
  const int32_t width = x - kGap;
  auto door = [&](int i) { return x0[i] + kRooms[i].width / 2; };

  int room[kRoomCount], doorSector[kRoomCount];
  for (int i = 0; i < kRoomCount; i++) {
    int32_t a = x0[i], b = x0[i] + kRooms[i].width, c = door(i);
    room[i] = w.AddSector({{a, 0}, {b, 0}, {b, kDepth}, {c + kDoorHalf, kDepth}, {c - kDoorHalf, kDepth}, {a, kDepth}},
                          kRooms[i].ceil, 0, i % 2 ? kTileStone : kTileBricks);
    if (i == kRoomCount - 1)
      w.AddLoop(room[i], {{a + kPoolX0, kPoolY0}, {a + kPoolX0, kPoolY1}, {a + kPoolX1, kPoolY1}, {a + kPoolX1, kPoolY0}},
                kTileStone);
    doorSector[i] = w.AddSector({{c - kDoorHalf, kDepth}, {c + kDoorHalf, kDepth}, {c + kDoorHalf, kCorridorTop},
                                 {c - kDoorHalf, kCorridorTop}},
                                0, 0, kTileDoor, kTileDoor, kTileMetal);
  }
  const int gill = kRoomCount - 1, g0 = x0[gill];
  int pool = w.AddSector({{g0 + kPoolX0, kPoolY0}, {g0 + kPoolX1, kPoolY0}, {g0 + kPoolX1, kPoolY1}, {g0 + kPoolX0, kPoolY1}},
                         kRooms[gill].ceil, kPoolFloor, kTileStone, kTileCeiling, kTileWater);
  int under = w.AddSector({{g0, kUnderY0}, {g0 + 8192, kUnderY0}, {g0 + 8192, kUnderY0 + 8192}, {g0, kUnderY0 + 8192}},
                          kPoolFloor, kUnderFloor, kTileStone, kTileWater, kTileDirt);
  std::vector<Pt> corridor = {{0, kCorridorTop}};
  for (int i = 0; i < kRoomCount; i++) {
    corridor.push_back({door(i) - kDoorHalf, kCorridorTop});
    corridor.push_back({door(i) + kDoorHalf, kCorridorTop});
  }
  corridor.push_back({width, kCorridorTop});
  corridor.push_back({width, kCorridorBottom});
  corridor.push_back({0, kCorridorBottom});
  int hall = w.AddSector(corridor, -16384, 0, kTileMarble, kTileCeiling, kTileFloorTiles);
  w.Link();
  // The rooms are deep and tall: lit, so that their far walls and the
  // monsters show through the distance shading.
  for (int i = 0; i < kRoomCount; i++) World::Light(room[i], kRoomLight);
  World::Light(pool, kRoomLight);
  World::Light(under, kRoomLight);

  // Each door opens upward when used and closes again; a closed door shows
  // the door's picture from the corridor and from its room.
  for (int i = 0; i < kRoomCount; i++) {
    int d = doorSector[i];
    wall[World::WallFrom(hall, {door(i) - kDoorHalf, kCorridorTop})].picnum = kTileDoor;
    wall[World::WallFrom(room[i], {door(i) + kDoorHalf, kDepth})].picnum = kTileDoor;
    sector[d].type = 600;
    XSector& xd = World::XSec(d);
    xd.ceilHeightOff(0);
    xd.ceilHeightOn(-12288);
    xd.floorHeightOff(0);
    xd.floorHeightOn(0);
    xd.travelTimeOn(10);
    xd.travelTimeOff(10);
    xd.holdTimeOn(120);
    xd.onWallUse(1);
    World::SectorSound(d, door(i), kDepth + 512, kSoundDoorMotor, kSoundDoorStop);
  }

  World::XSec(under).waterSector(1);
  int top = World::Sprite(pool, g0 + (kPoolX0 + kPoolX1) / 2, (kPoolY0 + kPoolY1) / 2, kPoolFloor, kTileStartMark);
  sprite[top].type = 9;
  World::XSpr(top).param1(1);
  int bottom = World::Sprite(under, g0 + 4096, kUnderY0 + 4096, kPoolFloor, kTileStartMark);
  sprite[bottom].type = 10;
  World::XSpr(bottom).param1(1);

  for (int i = 0; i < 4; i++) World::PlayerStart(hall, door(0) + 512 * i, 10240, 0, 1536, 1, i);
  for (int i = 0; i < 4; i++) World::PlayerStart(hall, door(2) + 512 * i, 10240, 0, 1536, 2, i);

  auto place = [](int s, int32_t px, int32_t py, int32_t z, int type, int16_t pic, uint8_t scale, uint16_t flags) {
    int n = World::Sprite(s, px, py, z, pic, kStatDude, uint16_t(0x80 | flags));
    sprite[n].type = int16_t(type);
    sprite[n].angle = 512;  // facing the door
    sprite[n].scalex = sprite[n].scaley = scale;
    World::XSpr(n);
    return n;
  };
  // Half a picture's height in z units at its scale.
  auto half = [](int16_t pic, uint8_t scale) {
    int h = pic == kTileFigure ? 96 : pic == kTileWinged ? 48 : pic == kTileBeast ? 40 : pic == kTileSpider ? 32
            : pic == kTileHand ? 32 : 24;
    return h / 2 * scale * 4;
  };
  for (const Monster& m : kMonsters) {
    int32_t px = x0[m.room] + m.dx, py = m.dy;
    int32_t z = m.height < 0 ? kRooms[m.room].ceil + half(m.pic, m.scale) : -m.height - half(m.pic, m.scale);
    // Spiders hang flipped; the bat simply clings.
    uint16_t flags = m.height < 0 && m.pic == kTileSpider ? 8 : 0;
    place(room[m.room], px, py, z, m.type, m.pic, m.scale, flags);
  }
  place(under, g0 + 4096, kUnderY0 + 4096, kUnderFloor - 6144, 218, kTileEel, 48, 0);
  return {door(0), 10240, 0, 1536, int16_t(hall)};
}

struct MapDef {
  const char* name;
  Start (*build)();
  bool format7;
};

const MapDef kMaps[] = {
    {"E1M1", BuildSample, false},
    {"E1M2", [] { return BuildComplex(true); }, true},
    {"TWOROOMS", BuildTwoRooms, false},
    {"SLOPE", BuildSlope, false},
    {"SKY", BuildSky, true},
    {"DOORLIFT", [] { return BuildComplex(false); }, true},
    {"EFFECTS", BuildEffects, false},
    {"FXROOM", BuildWorldEffects, false},
    {"ACTORS", BuildActors, true},
    {"ARENA", BuildArena, true},
};

}  // namespace

void MakeMaps(Kit& kit) {
  for (const MapDef& m : kMaps) SaveArchiveMap(kit, m.name, m.build(), m.format7);
  SaveEngineBox(kit);
  // The user map lies loose beside the game, where the user-map folder is.
  SaveGameMap(kit, kit.out() + "/USERMAP.MAP", BuildUserRoom(), false);
}

}  // namespace content
