/*
 * Numbers the map's marked walls and floors as mirrors at level start, then draws the view behind
 * them and lists sprites that reach through a portal. mirFindMirrors fills gMirror and gives
 * record n the tile kMirrorPicture + n; that tile's drawn bit later tells the other functions
 * which records were in sight. A wall is drawn through by joining a map wall to the scratch sector
 * for one render, a portal by moving the camera. Loading checks the saved tables against the map
 * already in memory.
 */
#include "src/mirrors.h"

#include "src/actor_services.h"
#include "src/db.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/render.h"
#include "src/gameutil.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/trig.h"
#include "src/shell.h"
#include "src/tile.h"

static constexpr char kSourceName[] = "src\\mirrors";

// A portal fills two neighbouring slots, the floor record at n and its ceiling record at n + 1.
// mirAddLinkedSprites finds the partner by position alone, so the order must hold.
MirrorRecord gMirror[kMaxMirrors];
int32_t gMirrorCount;
int32_t gMirrorSector;
int32_t gMirrorWall[4];

namespace {


class MirrorSave : public SaveHandler {
 public:
  MirrorSave() : SaveHandler(SaveBlock::Mirrors) {}
  void Load() override {
    static uint8_t block[kMirrorBlockSize];
    ReadBytes(block, kMirrorBlockSize);
    mirLoadBlock(block);
  }
  void Save() override {
    static uint8_t block[kMirrorBlockSize];
    mirSaveBlock(block);
    WriteBytes(block, kMirrorBlockSize);
  }
};
MirrorSave gMirrorSave;

bool TileDrawn(int nTile) { return drawntiles[nTile >> 3] & (1 << (nTile & 7)); }
void ClearTileDrawn(int nTile) { drawntiles[nTile >> 3] &= uint8_t(~(1 << (nTile & 7))); }

// The mark and the pictures have no size, so the renderer draws nothing on
// them and the view behind stays visible.
void HidePictures() {
  tilewidth[kMirrorTile] = tileheight[kMirrorTile] = 0;
  for (int i = 0; i < kMaxMirrors; i++) tilewidth[kMirrorPicture + i] = tileheight[kMirrorPicture + i] = 0;
}

// The scratch sector's walls run as a closed loop, as every sector's do.
void BuildScratch() {
  for (int i = 0; i < 4; i++) {
    WallRec& w = wall[gMirrorWall[i]];
    w = WallRec{};
    w.picnum = w.maskpicnum = kMirrorTile;
    w.flags = 0;
    w.nextwall = w.othersector = -1;
    w.nextpoint = int16_t(gMirrorWall[(i + 1) & 3]);
    w.extra = -1;
  }
  SectorRec& s = sector[gMirrorSector];
  s = SectorRec{};
  s.ceilpicnum = s.floorpicnum = kMirrorTile;
  s.wallcount = 4;
  s.firstwall = int16_t(gMirrorWall[0]);
  s.extra = -1;
}

// The fraction is 16.16, so 0x8000 between 100 and 300 gives 200. The product needs 64 bits for
// far-apart values.
int32_t Lerp(int32_t from, int32_t to, int32_t fraction) {
  return from + int32_t((int64_t(to) - from) * fraction >> 16);
}

// Passes every pixel of the frame through the wall's table, 256 bytes to a shade level. Shades are
// clamped to 0 to 63, so 70 reads the row at 63 * 256 = 16128.
void Tint(const WallRec& w) {
  const uint8_t* table = shadelookup[w.lookup];
  if (!framebuffer || !table) return;
  int level = w.shading < 0 ? 0 : w.shading > 63 ? 63 : w.shading;
  const uint8_t* row = table + level * 256;
  for (int y = 0; y < ydim; y++) {
    uint8_t* p = framebuffer + int64_t(y) * bytesperrow;
    for (int x = 0; x < xdim; x++) p[x] = row[p[x]];
  }
}

// The wall joined to the scratch sector is the mirror itself, or for a link the partner wall that
// the view looks out of. Its nextwall and othersector are put back at the end; a return before
// that would leave the map wall open onto the scratch sector.
void RenderWallMirror(const MirrorRecord& m, int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon) {
  int w = m.link;
  WallRec* pWall = &wall[w];
  int sw = wallsector(w);
  int16_t keepNext = pWall->nextwall, keepOther = pWall->othersector;
  pWall->nextwall = int16_t(gMirrorWall[0]);
  pWall->othersector = int16_t(gMirrorSector);
  WallRec& m0 = wall[gMirrorWall[0]];
  WallRec& m1 = wall[gMirrorWall[1]];
  WallRec& m2 = wall[gMirrorWall[2]];
  WallRec& m3 = wall[gMirrorWall[3]];
  m0.nextwall = int16_t(w);
  m0.othersector = int16_t(sw);
  m0.x = wall[pWall->nextpoint].x;
  m0.y = wall[pWall->nextpoint].y;
  m1.x = pWall->x;
  m1.y = pWall->y;
  // The far corners lie on the wall's own line, sixteen lengths out on either side. For a wall
  // from x = 0 to 64, m1 is 0 and m0 is 64, so m2 becomes -1024 and m3 becomes 1088.
  m2.x = int32_t(m1.x + 16 * (int64_t(m1.x) - m0.x));
  m2.y = int32_t(m1.y + 16 * (int64_t(m1.y) - m0.y));
  m3.x = int32_t(m0.x + 16 * (int64_t(m0.x) - m1.x));
  m3.y = int32_t(m0.y + 16 * (int64_t(m0.y) - m1.y));
  sector[gMirrorSector].ceilheight = sector[sw].ceilheight;
  sector[gMirrorSector].floorheight = sector[sw].floorheight;

  bool link = pWall->type == kWallLinkType;
  int32_t vx = x, vy = y, va = angle;
  if (link) {
    int partner = pWall->flags2;
    if (partner >= 0 && partner < numwalls) {
      // Shifts the camera so that the partner's start falls on this wall's end. With the partner
      // at 1000, m0 at 5000 and the camera at 1100, the view is from 5100, still 100 past the
      // corner. The angle stays as it is.
      vx = x - (wall[partner].x - m0.x);
      vy = y - (wall[partner].y - m0.y);
    }
  } else {
    gRenderPasses.mirrorbegin(x, y, z, angle, horizon, w, gMirrorSector, &vx, &vy, &va);
  }
  gRenderPasses.renderview(vx, vy, z, va, horizon, gMirrorSector + kMaxSectors);
  viewDecorateSprites(vx, vy, z);
  gRenderPasses.rendermaskedlayer();
  if (!link) gRenderPasses.mirrorend();
  if (pWall->lookup || pWall->shading) Tint(*pWall);
  pWall->nextwall = keepNext;
  pWall->othersector = keepOther;
}

// Moves the camera by the offset between the two markers. The linked sector's surface that faces
// back to this side, its floor when looking up and its ceiling when looking down, carries flag 1
// only while the masked layer is drawn, then gets its old flags back.
void RenderPortal(const MirrorRecord& m, int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon) {
  int32_t vx = x + m.dx, vy = y + m.dy, vz = z + m.dz;
  gRenderPasses.renderview(vx, vy, vz, angle, horizon, m.link + kMaxSectors);
  viewDecorateSprites(vx, vy, vz);
  SectorRec& s = sector[m.link];
  uint16_t& flags = m.kind == kMirrorCeiling ? s.floorflags : s.ceilflags;
  uint16_t keep = flags;
  flags |= 1;
  gRenderPasses.rendermaskedlayer();
  flags = keep;
}

// Picks the frame of a view sprite seen from (x, y).
void ChooseViewFrame(SpriteRec* v, int32_t x, int32_t y) {
  int32_t anim = tileanim[v->picnum];
  int viewKind = (anim >> 28) & 7;
  if (viewKind != 1 && viewKind != 2) return;
  int32_t dx = x - v->x, dy = y - v->y;
  RotateXY(&dx, &dy, 128 - v->angle);
  int k = OctantOf(dx, dy);
  // Kind 1 has pictures for octants 0 to 4 and mirrors the others: octant 6 shows picture 2 with
  // flag 4 set.
  if (viewKind == 1) {
    if (k <= 4) {
      v->flags &= uint16_t(~4);
    } else {
      k = 8 - k;
      v->flags |= 4;
    }
  }
  // Each direction has a whole run of animation frames, so the step is the run's length: with anim
  // & 31 at 3, octant 2 lies 8 tiles on.
  v->picnum = int16_t(v->picnum + k * ((anim & 31) + 1));
}

bool ValidWall(int32_t n) { return n >= 0 && n < numwalls; }
// The scratch records lie past the map and inside the arrays.
bool ScratchFits(int32_t nSector, int32_t firstWall) {
  return nSector >= numsectors && nSector < kMaxSectors && firstWall >= numwalls && firstWall <= kMaxWalls - 4;
}
bool ValidSector(int32_t n) { return n >= 0 && n < numsectors; }

}  // namespace

// Walls take their slots before portals, both from the highest index down, which decides who gets
// one when the table fills up. A portal needs two free slots, hence the lower limit in its loop.
void mirFindMirrors() {
  gMirrorCount = 0;
  HidePictures();
  for (int i = numwalls - 1; i >= 0 && gMirrorCount < kMaxMirrors; i--) {
    WallRec* pWall = &wall[i];
    int n = gMirrorCount;
    if (pWall->maskpicnum == kMirrorTile) {
      if (pWall->extra <= 0 || pWall->extra >= kMaxXWalls || pWall->type != kWallLinkType) continue;
      pWall->maskpicnum = int16_t(kMirrorPicture + n);
      pWall->flags |= 0x20;
      int key = xwall[pWall->extra].param();
      int partner = -1;
      for (int j = numwalls - 1; j >= 0; j--) {
        if (j == i) continue;
        const WallRec& o = wall[j];
        if (o.extra > 0 && o.extra < kMaxXWalls && o.type == kWallLinkType && xwall[o.extra].param() == key) {
          partner = j;
          break;
        }
      }
      if (partner < 0) {
        ThrowError("wall[%d] has no matching wall link! (data=%d)\n", i, key);
        return;
      }
      // The two walls name each other in flags2; RenderWallMirror reads it from the wall it looks
      // out of to find this one.
      pWall->flags2 = int16_t(partner);
      wall[partner].flags2 = int16_t(i);
      gMirror[n] = {kMirrorWall, partner, 0, 0, 0, i};
      gMirrorCount++;
    } else if (pWall->picnum == kMirrorTile) {
      pWall->picnum = int16_t(kMirrorPicture + n);
      pWall->flags |= 0x20;
      gMirror[n] = {kMirrorWall, i, 0, 0, 0, i};
      gMirrorCount++;
    }
  }
  for (int s = numsectors - 1; s >= 0 && gMirrorCount < kMaxMirrors - 1; s--) {
    if (sector[s].floorpicnum != kMirrorTile) continue;
    int nUpper = gFloorPortal[s];
    if (nUpper < 0) continue;
    int nLower = sprite[nUpper].owner;
    if (nLower < 0 || nLower >= kMaxSprites) continue;
    int lower = sprite[nLower].sectnum;
    if (lower < 0 || lower >= numsectors) continue;
    if (sector[lower].ceilpicnum != kMirrorTile) {
      ThrowError("Lower link sector %d doesn't have mirror picnum!\n", lower);
      return;
    }
    const SpriteRec &u = sprite[nUpper], &l = sprite[nLower];
    int n = gMirrorCount;
    // The floor's offsets lead from the upper marker to the lower, the ceiling's back again: with
    // markers at z 1000 and 9000, dz is 8000 here and -8000 in the next record.
    gMirror[n] = {kMirrorFloor, lower, l.x - u.x, l.y - u.y, l.z - u.z, s};
    sector[s].floorpicnum = int16_t(kMirrorPicture + n);
    gMirror[n + 1] = {kMirrorCeiling, s, u.x - l.x, u.y - l.y, u.z - l.z, lower};
    sector[lower].ceilpicnum = int16_t(kMirrorPicture + n + 1);
    gMirrorCount += 2;
  }
  gMirrorSector = numsectors;
  for (int i = 0; i < 4; i++) gMirrorWall[i] = numwalls + i;
  // Only mirrors need the scratch records: a map that fills the arrays
  // starts as long as it has none (the map reader refuses one that has).
  if (gMirrorCount == 0) return;
  if (!ScratchFits(gMirrorSector, gMirrorWall[0])) {
    gMirrorCount = 0;
    ThrowError("Map has no room for the mirror sector and walls");
    return;
  }
  BuildScratch();
}

// Draws one mirror per call and clears only that one's drawn bit, so lower-numbered mirrors keep
// theirs for later calls. Clearing comes first, so a bit set during the render still counts next
// time.
void mirRenderVisible(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon) {
  for (int n = gMirrorCount - 1; n >= 0; n--) {
    if (!TileDrawn(kMirrorPicture + n)) continue;
    ClearTileDrawn(kMirrorPicture + n);
    const MirrorRecord& m = gMirror[n];
    if (m.kind == kMirrorWall)
      RenderWallMirror(m, x, y, z, angle, horizon);
    else
      RenderPortal(m, x, y, z, angle, horizon);
    return;
  }
}

// Only surfaces whose picture is marked drawn are touched. The call that clears the bit must see
// the same marks as the call that set it, or a surface stays flagged.
void mirMaskLinkSurfaces(int on) {
  for (int n = gMirrorCount - 1; n >= 0; n--) {
    if (!TileDrawn(kMirrorPicture + n)) continue;
    const MirrorRecord& m = gMirror[n];
    if (m.kind == kMirrorWall) continue;
    uint16_t& flags = m.kind == kMirrorCeiling ? sector[m.own].ceilflags : sector[m.own].floorflags;
    flags = on ? uint16_t(flags | 1) : uint16_t(flags & ~1);
  }
}

void mirAddLinkedSprites(int32_t x, int32_t y, int32_t fraction) {
  // Sprites already listed are shrunk to nothing, so only those appended below keep a size.
  for (int i = 0; i < spritesortcnt; i++) viewsprite[i].scalex = viewsprite[i].scaley = 0;
  int viewed = (gViewedPlayer >= 0 && gViewedPlayer < kMaxPlayers) ? gPlayerTable[gViewedPlayer].spriteIndex : -1;
  for (int n = gMirrorCount - 1; n >= 0; n--) {
    if (!TileDrawn(kMirrorPicture + n)) continue;
    const MirrorRecord& m = gMirror[n];
    if (m.kind != kMirrorCeiling && m.kind != kMirrorFloor) continue;
    const MirrorRecord& partner = gMirror[m.kind == kMirrorFloor ? n + 1 : n - 1];
    for (int j = sectorfirstsprite[m.link]; j >= 0; j = sectornextsprite[j]) {
      if (j == viewed) continue;
      const SpriteRec& s = sprite[j];
      if (s.statnum != kStatDude) continue;
      int32_t top = s.z, bottom = s.z;
      // Flat sprites count as having no height. For others, height 64, offset 0 and scaley 64
      // reach 4 * 64 * 32 = 8192 above and below z; smaller z is higher.
      if ((s.flags & 0x30) != 0x20 && s.picnum >= 0 && s.picnum < kMaxTiles) {
        int32_t h = tileheight[s.picnum];
        int32_t yo = int8_t(tileanim[s.picnum] >> 16);
        top = s.z - 4 * s.scaley * (h / 2 + yo);
        bottom = s.z + 4 * s.scaley * (h - h / 2 - yo);
      }
      int32_t ceilz, floorz;
      ceilfloorzatpoint(m.link, s.x, s.y, &ceilz, &floorz);
      if (!(top < ceilz || bottom > floorz)) continue;
      // The list must not overflow; the rest wait for a quieter frame.
      if (spritesortcnt >= kMaxViewSprites) return;
      SpriteRec* v = &viewsprite[spritesortcnt++];
      *v = SpriteRec{};
      v->type = s.type;
      v->index = s.index;
      v->picnum = s.picnum;
      v->shading = s.shading;
      v->lookup = s.lookup;
      v->scalex = s.scalex;
      v->scaley = s.scaley;
      v->offsetx = s.offsetx;
      v->offsety = s.offsety;
      v->flags = s.flags;
      v->extra = s.extra;
      v->sectnum = int16_t(m.own);
      v->statnum = 0;
      v->owner = s.index;
      v->flags2 = int16_t(s.flags2 | 0x200);
      const SpritePrevLoc& prev = gSpritePrevLoc[j];
      v->x = Lerp(prev.x, s.x, fraction) + partner.dx;
      v->y = Lerp(prev.y, s.y, fraction) + partner.dy;
      v->z = Lerp(prev.z, s.z, fraction) + partner.dz;
      // Wraps the turn into -1024 to 1023 so the sprite takes the short way round: from 2000 to 40
      // it is 88, and halfway the angle is 2044.
      int32_t turn = ((s.angle - prev.angle + 1024) & 2047) - 1024;
      v->angle = int16_t((prev.angle + int32_t((int64_t(turn) * fraction) >> 16)) & 2047);
      if (v->picnum >= 0 && v->picnum < kMaxTiles) ChooseViewFrame(v, x, y);
    }
  }
}

void mirSaveBlock(uint8_t out[kMirrorBlockSize]) {
  uint8_t* p = out;
  PutLE32(p, uint32_t(gMirrorCount));
  PutLE32(p + 4, uint32_t(gMirrorSector));
  p += 8;
  for (const MirrorRecord& m : gMirror) {
    const int32_t f[6] = {m.kind, m.link, m.dx, m.dy, m.dz, m.own};
    for (int32_t v : f) PutLE32(p, uint32_t(v)), p += 4;
  }
  for (int32_t w : gMirrorWall) PutLE32(p, uint32_t(w)), p += 4;
}

// Everything is read into locals and stored only once all checks pass. They use numwalls,
// numsectors and the walls' types and partners, so the map must be loaded first. A refused block
// changes only the count, which becomes zero.
bool mirLoadBlock(const uint8_t in[kMirrorBlockSize]) {
  const uint8_t* p = in;
  int32_t count = GetLE32s(p), mirrorSector = GetLE32s(p + 4);
  p += 8;
  MirrorRecord records[kMaxMirrors];
  for (MirrorRecord& m : records) {
    m = {GetLE32s(p), GetLE32s(p + 4), GetLE32s(p + 8), GetLE32s(p + 12), GetLE32s(p + 16), GetLE32s(p + 20)};
    p += kMirrorRecordSize;
  }
  int32_t walls[4];
  for (int32_t& w : walls) w = GetLE32s(p), p += 4;

  const char* fault = nullptr;
  if (count < 0 || count > kMaxMirrors) fault = "mirror count";
  // Without mirrors the scratch records are not used (a full map has no
  // room for them).
  if (!fault && count > 0 && !ScratchFits(mirrorSector, walls[0]))
    fault = mirrorSector < numsectors || mirrorSector >= kMaxSectors ? "mirror sector" : "mirror walls";
  for (int i = 1; !fault && count > 0 && i < 4; i++)
    if (walls[i] != walls[0] + i) fault = "mirror walls";
  for (int n = 0; !fault && n < count; n++) {
    const MirrorRecord& m = records[n];
    bool ok = false;
    if (m.kind == kMirrorWall) {
      ok = ValidWall(m.own) && ValidWall(m.link) &&
           (wall[m.link].type != kWallLinkType || ValidWall(wall[m.link].flags2));
    } else if (m.kind == kMirrorFloor) {
      // The ceiling record must follow directly and lie within the count, because
      // mirAddLinkedSprites steps to the neighbouring record unchecked.
      ok = ValidSector(m.own) && ValidSector(m.link) && n + 1 < count && records[n + 1].kind == kMirrorCeiling;
    } else if (m.kind == kMirrorCeiling) {
      ok = ValidSector(m.own) && ValidSector(m.link) && n > 0 && records[n - 1].kind == kMirrorFloor;
    }
    if (!ok) fault = "mirror record";
  }
  if (fault) {
    gMirrorCount = 0;
    ThrowError("Saved game has a damaged %s", fault);
    return false;
  }
  gMirrorCount = count;
  gMirrorSector = mirrorSector;
  for (int n = 0; n < kMaxMirrors; n++) gMirror[n] = records[n];
  for (int i = 0; i < 4; i++) gMirrorWall[i] = walls[i];
  HidePictures();
  if (count > 0) BuildScratch();
  return true;
}
