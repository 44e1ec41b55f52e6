#include "tests/support/world_builder.h"

#include <cmath>
#include <cstring>

#include "src/db.h"
#include "src/engine/tables.h"
#include "src/lib/bytes.h"
#include "src/lib/trig.h"

void InstallCosineQuarter() {
  uint8_t quarter[2048];
  for (int i = 0; i < 512; i++) {
    double v = std::round(1073741824.0 * std::cos(2.0 * M_PI * i / 2048.0));
    PutLE32(quarter + i * 4, uint32_t(int32_t(v)));
  }
  SetCosineQuarter(quarter);
  buildsqrttables();
}

void ClearWorld() {
  std::memset(sector, 0, sizeof sector);
  std::memset(wall, 0, sizeof wall);
  numsectors = 0;
  numwalls = 0;
  dbResetWorld();
}

int AddSector(const std::vector<Loop>& loops, int32_t ceil, int32_t floor, int16_t extra) {
  int s = numsectors++;
  SectorRec& sec = sector[s];
  sec = SectorRec{};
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
  return AddSector({{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}}, ceil, floor, extra);
}

void JoinWalls(int a, int b) {
  wall[a].nextwall = int16_t(b);
  wall[b].nextwall = int16_t(a);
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
          if (b.x == an.x && b.y == an.y && bn.x == a.x && bn.y == a.y) {
            wall[w].nextwall = int16_t(v);
            wall[w].othersector = int16_t(t);
          }
        }
      }
    }
  }
}

int AddTypedSprite(int nSector, int32_t x, int32_t y, int32_t z, int nStat, int16_t type) {
  int n = dbCreateSprite(nSector, nStat);
  sprite[n].x = x;
  sprite[n].y = y;
  sprite[n].z = z;
  sprite[n].type = type;
  sprite[n].flags = 0;
  return n;
}
