/*
 * Joins sectors through pairs of marker sprites and carries sprites or the view across them.
 * warpScanLevel turns the map's markers into start positions and two tables, indexed by sector,
 * that hold a marker's sprite number or -1; partners find each other through their owner fields.
 * warpPassSprite and warpPassView share the template Pass, which tries the floor portal before the
 * ceiling portal, and differ in how they store the new sector. The save block holds the tables but
 * not the owner links, so the sprites must be restored before it is loaded.
 */
#include "src/warp.h"

#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\warp";

StartZone gStartZone[kMaxPlayers];

namespace {

class WarpSave : public SaveHandler {
 public:
  WarpSave() : SaveHandler(SaveBlock::Warps) {}
  void Load() override {
    static uint8_t block[kWarpBlockSize];
    ReadBytes(block, kWarpBlockSize);
    warpLoadBlock(block);
  }
  void Save() override {
    static uint8_t block[kWarpBlockSize];
    warpSaveBlock(block);
    WriteBytes(block, kWarpBlockSize);
  }
};
WarpSave gWarpSave;

// Types 6 and 7 cross at the marker's own z; the other portal types cross at the sector's ceiling
// or floor surface.
bool IsFloorPortal(int type) { return type == 7 || type == 9 || type == 11 || type == 13; }
bool IsCeilingPortal(int type) { return type == 6 || type == 10 || type == 12 || type == 14; }

bool SpriteInUse(int n) { return n >= 0 && n < kMaxSprites && sprite[n].statnum < kMaxStatus; }

// The value two markers must share to be partners. The scan has already skipped markers without an
// extra record, so the assertion holds there.
int MarkerKey(int nSprite) {
  int nXSprite = sprite[nSprite].extra;
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  return xsprite[nXSprite].param1();
}

// One bit per sprite, eight to a byte: sprite 13 is bit 5 of byte 1.
void ClearInterpolation(int nSprite) { gSpritePrevLocSet[nSprite >> 3] &= uint8_t(~(1 << (nSprite & 7))); }

// The object at (x, y, z) in nSector; moveTo puts it into the new sector.
template <typename MoveTo>
int Pass(int32_t* x, int32_t* y, int32_t* z, int nSector, MoveTo moveTo) {
  if (nSector < 0 || nSector >= kMaxSectors) return 0;
  int nUpper = gFloorPortal[nSector];
  if (nUpper >= 0) {
    const SpriteRec& u = sprite[nUpper];
    int32_t z0 = u.type == kMarkerFloorPortal ? u.z : floorzatpoint(nSector, *x, *y);
    // z grows downwards, so at or below the plane means passed. With z0 1000, z 1040 and an
    // arrival plane at -5000, the object arrives at -4960: the 40 it had sunk is kept.
    if (*z >= z0) {
      int nLower = u.owner;
      dassert(nLower >= 0 && nLower < kMaxSprites);
      const SpriteRec& l = sprite[nLower];
      dassert(l.sectnum >= 0 && l.sectnum < kMaxSectors);
      moveTo(l.sectnum);
      *x += l.x - u.x;
      *y += l.y - u.y;
      // x and y are already shifted to the partner's side here, as a sloped ceiling must be
      // measured where the object arrives.
      int32_t z1 = l.type == kMarkerCeilingPortal ? l.z : ceilzatpoint(l.sectnum, *x, *y);
      *z += z1 - z0;
      return u.type;
    }
  }
  int nLower = gCeilingPortal[nSector];
  if (nLower >= 0) {
    const SpriteRec& l = sprite[nLower];
    int32_t z0 = l.type == kMarkerCeilingPortal ? l.z : ceilzatpoint(nSector, *x, *y);
    if (*z <= z0) {
      int nUpper2 = l.owner;
      dassert(nUpper2 >= 0 && nUpper2 < kMaxSprites);
      const SpriteRec& u = sprite[nUpper2];
      dassert(u.sectnum >= 0 && u.sectnum < kMaxSectors);
      moveTo(u.sectnum);
      *x += u.x - l.x;
      *y += u.y - l.y;
      int32_t z1 = u.type == kMarkerFloorPortal ? u.z : floorzatpoint(u.sectnum, *x, *y);
      *z += z1 - z0;
      return l.type;
    }
  }
  return 0;
}

}  // namespace

void warpScanLevel() {
  for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
  for (int n = 0; n < kMaxSprites; n++) {
    SpriteRec* p = &sprite[n];
    if (p->statnum >= kMaxStatus || p->extra <= 0 || p->extra >= kMaxXSprites) continue;
    int type = p->type;
    if (type == kMarkerStartCoop || type == kMarkerStartBattle) {
      bool battle = gGameSettings.gameType >= 2;
      int number = xsprite[p->extra].param1();
      if (battle == (type == kMarkerStartBattle) && number >= 0 && number < kMaxPlayers)
        gStartZone[number] = {p->x, p->y, p->z, p->sectnum, p->angle};
      // Start markers go even when they belong to the other game type or carry a bad number.
      dbDestroySprite(n);
      continue;
    }
    // With two markers of one kind in a sector, the higher sprite number keeps the table entry.
    bool floor = IsFloorPortal(type), ceiling = IsCeilingPortal(type);
    if (!floor && !ceiling) continue;
    if (p->sectnum < 0 || p->sectnum >= kMaxSectors) continue;
    (floor ? gFloorPortal : gCeilingPortal)[p->sectnum] = int16_t(n);
    p->flags = uint16_t((p->flags | 0x8000) & ~0x101);
    if (type == 9 || type == 11 || type == 13) p->z = floorzatpoint(p->sectnum, p->x, p->y);
    if (type == 10 || type == 12 || type == 14) p->z = ceilzatpoint(p->sectnum, p->x, p->y);
  }
  // Static, so the loop below has to clear it on each scan.
  static bool ceilingPaired[kMaxSectors];
  for (int t = 0; t < kMaxSectors; t++) ceilingPaired[t] = false;
  for (int s = 0; s < kMaxSectors; s++) {
    int nUpper = gFloorPortal[s];
    if (nUpper < 0) continue;
    bool paired = false;
    // The search goes on after a match: several ceilings may lead to one floor, and the floor then
    // leads to the last of them.
    for (int t = 0; t < kMaxSectors; t++) {
      int nLower = gCeilingPortal[t];
      if (nLower < 0 || MarkerKey(nLower) != MarkerKey(nUpper)) continue;
      sprite[nUpper].owner = int16_t(nLower);
      sprite[nLower].owner = int16_t(nUpper);
      paired = ceilingPaired[t] = true;
    }
    // A portal with no partner is ignored rather than followed into the void.
    if (!paired) gFloorPortal[s] = -1;
  }
  for (int t = 0; t < kMaxSectors; t++)
    if (!ceilingPaired[t]) gCeilingPortal[t] = -1;
}

int warpPassSprite(int nSprite) {
  SpriteRec* p = &sprite[nSprite];
  int32_t x = p->x, y = p->y, z = p->z;
  // Pass works on copies; the sprite's position is written only after a crossing.
  int type = Pass(&x, &y, &z, p->sectnum, [nSprite](int nSector) { dbMoveSpriteSector(nSprite, nSector); });
  if (type) {
    p->x = x;
    p->y = y;
    p->z = z;
    ClearInterpolation(nSprite);
  }
  return type;
}

int warpPassView(int32_t* x, int32_t* y, int32_t* z, int* nSector) {
  return Pass(x, y, z, *nSector, [nSector](int nNew) { *nSector = nNew; });
}

void warpSaveBlock(uint8_t out[kWarpBlockSize]) {
  uint8_t* p = out;
  for (const StartZone& s : gStartZone) {
    PutLE32(p, uint32_t(s.x));
    PutLE32(p + 4, uint32_t(s.y));
    PutLE32(p + 8, uint32_t(s.z));
    PutLE16(p + 12, uint16_t(s.sector));
    PutLE16(p + 14, uint16_t(s.angle));
    p += 16;
  }
  for (int i = 0; i < kMaxSectors; i++, p += 2) PutLE16(p, uint16_t(gFloorPortal[i]));
  for (int i = 0; i < kMaxSectors; i++, p += 2) PutLE16(p, uint16_t(gCeilingPortal[i]));
}

bool warpLoadBlock(const uint8_t in[kWarpBlockSize]) {
  // Everything is read into local tables first, so the module's own tables change only after all
  // checks.
  StartZone zones[kMaxPlayers];
  static int16_t floors[kMaxSectors], ceilings[kMaxSectors];
  const uint8_t* p = in;
  const char* fault = nullptr;
  for (StartZone& s : zones) {
    s = {GetLE32s(p), GetLE32s(p + 4), GetLE32s(p + 8), GetLE16s(p + 12), GetLE16s(p + 14)};
    if (s.sector < 0 || s.sector >= kMaxSectors) fault = "start table";
    p += 16;
  }
  for (int i = 0; i < kMaxSectors; i++, p += 2) floors[i] = GetLE16s(p);
  for (int i = 0; i < kMaxSectors; i++, p += 2) ceilings[i] = GetLE16s(p);
  // A portal must be a marker in use whose partner is a sprite in a sector.
  auto validPortal = [](int n) {
    if (n == -1) return true;
    if (!SpriteInUse(n)) return false;
    // The partner comes from the sprite, not from the block.
    int partner = sprite[n].owner;
    return SpriteInUse(partner) && sprite[partner].sectnum >= 0 && sprite[partner].sectnum < kMaxSectors;
  };
  for (int i = 0; !fault && i < kMaxSectors; i++)
    if (!validPortal(floors[i]) || !validPortal(ceilings[i])) fault = "portal table";
  if (fault) {
    // Cleared before the error is raised, so no old portal stays whether or not ThrowError
    // returns.
    for (int i = 0; i < kMaxSectors; i++) gFloorPortal[i] = gCeilingPortal[i] = -1;
    ThrowError("Saved game has a damaged %s", fault);
    return false;
  }
  for (int i = 0; i < kMaxPlayers; i++) gStartZone[i] = zones[i];
  for (int i = 0; i < kMaxSectors; i++) {
    gFloorPortal[i] = floors[i];
    gCeilingPortal[i] = ceilings[i];
  }
  return true;
}
