/*
 * Builds test maps directly in the engine's global arrays. ClearWorld empties them, AddSector and
 * its room shortcuts append sectors whose walls start out solid, and JoinWalls or LinkWalls then
 * turns matching walls into openings. Sprites go through the engine's creator so that its lists
 * stay in step with the records. Sectors must exist before walls are joined or sprites placed in
 * them.
 */
#include "tests/support/world_builder.h"

#include <cstring>

#include "src/engine/game_interface.h"

void ClearWorld() {
  std::memset(sector, 0, sizeof sector);
  std::memset(wall, 0, sizeof wall);
  numsectors = 0;
  numwalls = 0;
  gGame.dbResetSpriteLists();
}

int AddSector(const std::vector<Loop>& loops, int32_t ceil, int32_t floor, int16_t extra) {
  int s = numsectors++;
  SectorRec& sec = sector[s];
  sec = SectorRec{};
  // A sector owns one unbroken run of walls, so all its loops are appended before another sector
  // begins.
  sec.firstwall = numwalls;
  sec.ceilheight = ceil;
  sec.floorheight = floor;
  sec.extra = extra;
  for (const Loop& loop : loops) {
    int first = numwalls;
    for (size_t i = 0; i < loop.size(); i++) {
      WallRec& w = wall[numwalls];
      w = WallRec{};
      w.x = loop[i].first;
      w.y = loop[i].second;
      // The last wall points back to its loop's first: a four-wall loop starting at wall 8 links
      // 8, 9, 10, 11, 8.
      w.nextpoint = int16_t(i + 1 < loop.size() ? numwalls + 1 : first);
      w.nextwall = -1;
      w.othersector = -1;
      w.extra = extra;
      numwalls++;
    }
  }
  sec.wallcount = int16_t(numwalls - sec.firstwall);
  return s;
}

int AddSquareRoom(int32_t x, int32_t y, int32_t size, int32_t ceil, int32_t floor, int16_t extra) {
  // Corner order makes neighbours linkable: with size 1024, the room at x 0 has its second wall
  // run from (1024, 0) to (1024, 1024), and the room at x 1024 has its fourth run back.
  return AddSector({{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}}, ceil, floor, extra);
}

int AddBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ceil, int32_t floor) {
  return AddSector({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, ceil, floor);
}

void JoinWalls(int a, int b) {
  wall[a].nextwall = int16_t(b);
  wall[b].nextwall = int16_t(a);
  // Walls don't record their own sector, so it is found by range; the owner of a goes into b, and
  // the other way round.
  for (int s = 0; s < numsectors; s++) {
    if (a >= sector[s].firstwall && a < sector[s].firstwall + sector[s].wallcount) wall[b].othersector = int16_t(s);
    if (b >= sector[s].firstwall && b < sector[s].firstwall + sector[s].wallcount) wall[a].othersector = int16_t(s);
  }
}

void LinkWalls() {
  for (int s = 0; s < numsectors; s++) {
    for (int w = sector[s].firstwall; w < sector[s].firstwall + sector[s].wallcount; w++) {
      const WallRec& a = wall[w];
      const WallRec& an = wall[a.nextpoint];
      for (int t = 0; t < numsectors; t++) {
        if (t == s) continue;
        for (int v = sector[t].firstwall; v < sector[t].firstwall + sector[t].wallcount; v++) {
          const WallRec& b = wall[v];
          const WallRec& bn = wall[b.nextpoint];
          // Twins run in opposite directions, so each one's start is the other's end. Only w is
          // written here; v gets its link when the outer loops reach its sector.
          if (b.x == an.x && b.y == an.y && bn.x == a.x && bn.y == a.y) {
            wall[w].nextwall = int16_t(v);
            wall[w].othersector = int16_t(t);
          }
        }
      }
    }
  }
}

int WallAt(int nSector, int32_t x, int32_t y) {
  for (int w = sector[nSector].firstwall; w < sector[nSector].firstwall + sector[nSector].wallcount; w++)
    if (wall[w].x == x && wall[w].y == y) return w;
  return -1;
}

int NewSprite(int nSector, int nStat) {
  int n = gGame.dbHookCreateSprite(int16_t(nSector), int16_t(nStat));
  if (n < 0) return n;
  SpriteRec& s = sprite[n];
  // The creator has already filed the sprite under these two numbers, so they must survive the
  // reset of the record.
  int16_t sectnum = s.sectnum, statnum = s.statnum;
  s = SpriteRec{};
  s.sectnum = sectnum;
  s.statnum = statnum;
  s.flags = 128;
  s.clipradius = 32;
  s.scalex = 64;
  s.scaley = 64;
  s.owner = -1;
  s.extra = -1;
  s.index = int16_t(n);
  return n;
}

int AddTypedSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type) {
  int n = NewSprite(nSector, nStat);
  sprite[n].x = x;
  sprite[n].y = y;
  sprite[n].z = z;
  sprite[n].type = type;
  sprite[n].flags = 0;
  return n;
}

int AddSprite(int nSector, int32_t x, int32_t y, int32_t z, int picnum, uint16_t flags, int angle) {
  int i = NewSprite(nSector, 0);
  SpriteRec& s = sprite[i];
  s.x = x;
  s.y = y;
  s.z = z;
  s.picnum = int16_t(picnum);
  s.flags = flags;
  s.angle = int16_t(angle);
  return i;
}

void SetTile(int picnum, int width, int height, int xoff, int yoff) {
  tilewidth[picnum] = int16_t(width);
  tileheight[picnum] = int16_t(height);
  // Going through uint8_t stops a negative offset's sign bits from spilling into neighbouring
  // fields: xoff 2 and yoff -4 give 0xFC0200.
  tileanim[picnum] = int32_t((uint32_t(uint8_t(int8_t(xoff))) << 8) | (uint32_t(uint8_t(int8_t(yoff))) << 16));
}

void ClearTiles() {
  for (int t = 0; t < kMaxTiles; t++) {
    tilewidth[t] = tileheight[t] = 0;
    tileanim[t] = 0;
    waloff[t] = nullptr;
  }
}
