/*
 * Prepares the engine's list of view sprites for display. For each one that has a world sprite,
 * viewDecorate interpolates its place, picks the frame for the camera, shades it, and then adds
 * effects according to the world sprite's list and type. viewAddEffect builds those effects as
 * further entries, appended by viewInsertTSprite at spritesortcnt, so entries already there keep
 * their index. Both return null when the array is full, which callers have to expect.
 * viewMakeOrbits should run before the orbit effect is used, and viewDrawBurning stands apart,
 * drawing flames as 2-D tiles.
 */
#include "src/viewsprite.h"

#include <algorithm>

#include "src/actor.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/render.h"
#include "src/gameutil.h"
#include "src/gametick.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/view.h"
#include "src/viewfont.h"

static constexpr char kSourceName[] = "src\\view";

// The lowest Detail at which each effect is added, indexed by effect number.
const int32_t gViewEffectDetail[kViewEffectMax] = {4, 4, 4, 4, 0, 0, 0, 0, 0, 1, 4, 4, 0, 0, 0, 1, 0, 0, 0};

// Indexed by the player's weapon number: tile and the two scales. A tile of -1 shows nothing.
const CarriedWeapon gCarriedWeapon[kCarriedWeapons] = {
    {-1, 0, 0},   {-1, 0, 0},   {524, 32, 32}, {559, 32, 32}, {558, 32, 32}, {526, 32, 32},
    {589, 32, 32}, {618, 32, 32}, {539, 32, 32}, {800, 32, 32}, {525, 32, 32},
};

namespace {

enum : int {
  kTileFlame = 2101,
  kTileGlow = 2427,
  kTileSurfaceGlow = 624,
  kTileDudeSmoke = 672,
  kTileSmoke = 754,
  kTileFlare = 908,
  kTileSpark = 775,
  kTileTorch = 626,
  kTileReflect = 2089,
  kTileMuzzleFlash = 2605,
  kTileBolt = 2135,
  kTileFlag = 3558,
  kTileOrbit = 1720,
  kTileRespawnSign = 2272,
  kTileTrapLit = 772,
  kTileTrapArmed = 773,
  kTileTrapOff = 656,
};

// The statnum values viewDecorate chooses by; kStatItemList is also compared with the owner of a
// respawning sprite.
enum : int {
  kStatDecoration = 0,
  kStatItemList = 3,
  kStatThingList = 4,
  kStatMissileList = 5,
  kStatDudeList = 6,
  kStatTrapList = 11,
};

constexpr int kOrbits = 16;
constexpr int kTeamGame = 3;
constexpr int16_t kFlags2Interp = 0x200;  // the sprite jumped: no interpolation
constexpr uint16_t kFlagTranslucent = 2;
constexpr uint16_t kFlagFlipX = 4;
constexpr uint16_t kFlagFlipY = 8;

// One small sprite's circular path: d is its starting angle on the circle, a tilts the circle in
// the y-z plane and then b in the x-z plane.
struct Orbit {
  int32_t a, b, d;
};
Orbit gOrbit[kOrbits];

struct FlameRow {
  int16_t tile;
  uint8_t flags, palette;
  int32_t zoom;
  int16_t x, y;
};
// The flames are spread across the 320 units of width with their origin at y 220, 20 units below
// the bottom edge. Zoom is 16.16, so 0x1D000 is about 1.8 times the tile's size.
constexpr FlameRow kFlames[9] = {
    {kTileFlame, 2, 0, 0x1D000, 10, 220},  {kTileFlame, 2, 0, 0x1B000, 40, 220},  {kTileFlame, 2, 0, 0x14000, 85, 220},
    {kTileFlame, 2, 0, 0x11000, 120, 220}, {kTileFlame, 2, 0, 0xF000, 160, 220},  {kTileFlame, 2, 0, 0x12000, 200, 220},
    {kTileFlame, 2, 0, 0x13000, 235, 220}, {kTileFlame, 2, 0, 0x1B000, 275, 220}, {kTileFlame, 2, 0, 0x1E000, 310, 220},
};

bool ValidTile(int32_t t) { return t >= 0 && t < kMaxTiles; }
int32_t TileWidth(int32_t t) { return ValidTile(t) ? tilewidth[t] : 0; }

bool Room() { return spritesortcnt < kMaxViewSprites; }

// Null for an index out of range as well, so callers test the result before use.
XSprite* XOf(int32_t nSprite) { return nSprite >= 0 && nSprite < kMaxSprites ? actXSprite(nSprite) : nullptr; }

// A sprite without an XSprite counts as switched on.
bool OnLevel(const XSprite* x) { return !x || x->state(); }

int8_t ClampShade(int32_t s) { return int8_t(std::clamp(s, -128, 127)); }

// The floor under a view sprite, from its own sector.
int32_t FloorAt(const SpriteRec* t) {
  // Without a valid sector the sprite's own z stands in, which makes its distance to the floor 0.
  if (t->sectnum < 0 || t->sectnum >= numsectors) return t->z;
  return floorzatpoint(t->sectnum, t->x, t->y);
}

int32_t CeilingAt(const SpriteRec* t) {
  if (t->sectnum < 0 || t->sectnum >= numsectors) return t->z;
  return ceilzatpoint(t->sectnum, t->x, t->y);
}

// The floor's palette replaces the sprite's own where the sector asks for it. The place of the
// call matters: Item calls it last, so the floor wins over the flag colours, while Dude calls it
// first, so the power-up palettes win.
void FloorPaletteRule(SpriteRec* t) {
  XSector* xs = actXSector(t->sectnum);
  if (xs && xs->lightPalettes()) t->lookup = sector[t->sectnum].floorlookup;
}

// The rotation frame of a picture for the camera; none for view types 0
// and 3 unless a world sprite says otherwise.
void RotationFrame(SpriteRec* t, const SpriteRec* world, int32_t camX, int32_t camY, bool multiViewOnly) {
  if (!ValidTile(t->picnum)) return;
  int32_t anim = tileanim[t->picnum];
  // The low five bits hold the number of animation frames less one, and each view has its own run
  // of frames: with 4 frames, view 2 starts 8 tiles on.
  int32_t perView = (anim & 31) + 1;
  int32_t k = 0;
  switch ((anim >> 28) & 7) {
    case 0: {
      // Sprites added as effects have no world sprite, so only the camera-dependent types 1 and 2
      // apply to them.
      if (multiViewOnly || !world) return;
      XSprite* x = XOf(world->index);
      if ((world->type == 20 || world->type == 21) && x && x->state()) k = 1;
      if (world->type == 22 && x) k = x->param1();
      break;
    }
    case 1: {
      int32_t dx = camX - t->x, dy = camY - t->y;
      // Turns the direction to the camera into the sprite's own frame. Angles have 2048 units to
      // the circle, so 128 is half an octant and centres each octant on its view.
      RotateXY(&dx, &dy, 128 - t->angle);
      k = OctantOf(dx, dy);
      if (k <= 4) {
        t->flags &= uint16_t(~kFlagFlipX);
      } else {
        t->flags |= kFlagFlipX;
        // Only views 0 to 4 have pictures; the far side is mirrored, octant 6 showing view 2
        // flipped.
        k = 8 - k;
      }
      break;
    }
    case 2: {
      int32_t dx = camX - t->x, dy = camY - t->y;
      RotateXY(&dx, &dy, 128 - t->angle);
      // This type has a picture for each of the eight octants, so nothing is mirrored.
      k = OctantOf(dx, dy);
      break;
    }
    case 3: {
      if (multiViewOnly || !world) return;
      XSprite* x = XOf(world->index);
      bool air;
      if (x) {
        // The second picture is for a sprite off the ground. With an XSprite the recorded contact
        // decides; otherwise its lower edge is compared with the floor.
        air = gSpriteContact[world->extra].floorHit == 0;
      } else {
        int32_t top, bottom;
        viewSpriteExtents(world, &top, &bottom);
        // z grows downwards, so a larger floor z means a gap below the sprite.
        air = FloorAt(world) > bottom;
      }
      k = air ? 1 : 0;
      break;
    }
    default: return;
  }
  // param1 can lead far from the base tile, so the result is kept within the tile table.
  int64_t pic = int64_t(t->picnum) + int64_t(k) * perView;
  t->picnum = int16_t(std::clamp<int64_t>(pic, 0, kMaxTiles - 1));
}

void Shade(SpriteRec* t) {
  if (t->sectnum < 0 || t->sectnum >= numsectors) return;
  const SectorRec& s = sector[t->sectnum];
  int32_t shade, pic;
  // Under a parallaxed ceiling the sprite takes its light from the sky, unless floor flag 0x8000
  // is set; elsewhere it takes it from the floor.
  if ((s.ceilflags & 1) && !(s.floorflags & 0x8000)) {
    shade = s.ceilshading;
    pic = s.ceilpicnum;
  } else {
    shade = s.floorshading;
    pic = s.floorpicnum;
  }
  if (ValidTile(pic)) shade += gShadeOfTile[pic];
  shade += t->shading;
  // Depends on the picture, so the rotation frame has to be chosen before this runs.
  if (ValidTile(t->picnum)) shade += gShadeOfTile[t->picnum];
  t->shading = ClampShade(shade);
}

// Ammunition follows the items setting, weapons have their own.
bool ItemShowsSign(int type) {
  bool item = (type >= kItemBase && type < kItemMax) || (type >= kItemAmmoBase && type < kItemAmmoMax);
  bool weapon = type >= kItemWeaponBase && type < kItemWeaponMax;
  return (item && gGameSettings.items == 2) || (weapon && gGameSettings.weapons == 3);
}

void RespawnSign(SpriteRec* t, const SpriteRec* s) {
  XSprite* x = XOf(s->index);
  dassert(x != nullptr);
  if (!x) return;
  // Two tiles per respawn mode: mode 1 gives 2274.
  t->picnum = int16_t(kTileRespawnSign + 2 * x->respawnMode());
  t->shading = -128;
  // Drops both translucency bits, so the sign is drawn solid.
  t->flags &= uint16_t(~0x202);
  if (ItemShowsSign(s->type)) {
    t->scalex = t->scaley = 48;
  } else {
    // A scale of 0 hides the sprite without taking it out of the list.
    t->scalex = t->scaley = 0;
  }
}

// A shadow on the floor can be seen only from above; z grows downwards, so the floor's z must not
// be less than the camera's.
bool FloorBelowCamera(const SpriteRec* t, int32_t camZ) { return FloorAt(t) >= camZ; }

void Decoration(int32_t i, const SpriteRec* s) {
  SpriteRec* t = &viewsprite[i];
  XSprite* x = XOf(s->index);
  switch (s->type) {
    case 32:
      // Only a sprite with an XSprite can be off; one without burns at full brightness.
      if (x && !x->state()) {
        t->shading = -8;
      } else {
        t->shading = -128;
        viewAddEffect(i, kViewEffectTorch);
      }
      break;
    case 30:
      if (OnLevel(x)) {
        // While lit, the tile after the sprite's own is shown, with a flame on top; when off,
        // smoke rises instead.
        t->picnum = int16_t(std::min(t->picnum + 1, kMaxTiles - 1));
        viewAddEffect(i, kViewEffectFlameTop);
      } else {
        viewAddEffect(i, kViewEffectSmokeTop);
      }
      break;
    default: FloorPaletteRule(t); break;
  }
}

void Item(int32_t i, const SpriteRec* s) {
  SpriteRec* t = &viewsprite[i];
  XSprite* x = XOf(s->index);
  bool teams = gGameSettings.gameType == kTeamGame;
  switch (s->type) {
    case 145:
      // The flag stands at its base only in a team game and while the base's state is set.
      // Palettes 10 and 7 are the two flag colours, used again for types 147 and 148 and for
      // carried flags.
      if (x && x->state() && teams) {
        if (SpriteRec* f = viewAddEffect(i, kViewEffectFlag)) f->lookup = 10;
      }
      break;
    case 146:
      if (x && x->state() && teams) {
        if (SpriteRec* f = viewAddEffect(i, kViewEffectFlag)) f->lookup = 7;
      }
      break;
    case 147:
      t->lookup = 10;
      t->flags |= kFlagFlipX;
      break;
    case 148:
      t->lookup = 7;
      t->flags |= kFlagFlipX;
      break;
    default:
      if (s->type >= 100 && s->type <= 106) t->shading = -128;
      break;
  }
  FloorPaletteRule(&viewsprite[i]);
}

void Thing(int32_t i, const SpriteRec* s, int32_t camZ) {
  SpriteRec* t = &viewsprite[i];
  FloorPaletteRule(t);
  if (!(s->flags2 & kPhysMove) || !FloorBelowCamera(t, camZ)) return;
  // The index is checked before the contact record is read; whatever fails these tests counts as
  // not standing and gets a shadow.
  bool standing = s->type >= kThingBase && s->type < kThingMax && s->extra > 0 && s->extra < kMaxXSprites &&
                  gSpriteContact[s->extra].floorHit != 0;
  if (!standing) viewAddEffect(i, kViewEffectShadow);
}

void Missile(int32_t i, const SpriteRec* s) {
  SpriteRec* t = &viewsprite[i];
  switch (s->type) {
    case 300: viewAddEffect(i, kViewEffectTrail); break;
    case 301: {
      viewAddEffect(i, kViewEffectGlow);
      t = &viewsprite[i];
      if (t->sectnum >= 0 && t->sectnum < numsectors) {
        const SectorRec& sec = sector[t->sectnum];
        // The glow appears closer than 64 steps of 256 z units, and not on a parallaxed ceiling,
        // which has no surface to light.
        if (!(sec.ceilflags & 1) && ((t->z - CeilingAt(t)) >> 8) < 64) viewAddEffect(i, kViewEffectCeilingGlow);
        if (!(sec.floorflags & 1) && ((FloorAt(t) - t->z) >> 8) < 64) viewAddEffect(i, kViewEffectFloorGlow);
      }
      break;
    }
    case 302:
      t->scaley = 128;
      t->flags |= 0x20;
      break;
    case 303: viewAddEffect(i, kViewEffectGlow); break;
    case 306: viewAddEffect(i, kViewEffectBolt); break;
    default: break;
  }
}

void Dude(int32_t i, const SpriteRec* s, int32_t camZ) {
  SpriteRec* t = &viewsprite[i];
  FloorPaletteRule(t);
  // This is the viewer's power-up, not that of the sprite being drawn: it brightens each dude and
  // reveals invisible players below.
  const bool beastVision = playerPowerupTime(gViewedPlayer, kPowerUpBeastVision) > 0;
  if (beastVision) t->shading = -128;
  // True for the viewed player's own body seen through its own eyes; it then gets no shadow.
  const bool ownFirstPerson = !gChaseView && gViewedPlayer >= 0 && gViewedPlayer < kMaxPlayers &&
                              gPlayerTable[gViewedPlayer].spriteIndex == s->index;
  if (actIsPlayerType(s->type)) {
    const int nPlayer = s->type - kDudePlayer1;
    const PlayerRecord& r = gPlayerTable[nPlayer];
    // The first matching power-up decides the palette, so invisibility hides the others unless the
    // viewer has beast vision.
    if (playerPowerupTime(nPlayer, kPowerUpInvisibility) > 0 && !beastVision) {
      t->lookup = 5;
      t->flags |= kFlagTranslucent;
    } else if (playerPowerupTime(nPlayer, kPowerUpInvulnerability) > 0) {
      t->shading = -128;
      t->lookup = 5;
    } else if (playerPowerupTime(nPlayer, 23) > 0) {
      // The palette, 11 to 14, comes from the viewed player's team, not from that of the player
      // drawn.
      t->lookup = uint8_t((gPlayerTable[gViewedPlayer & 7].team & 3) + 11);
    }
    if (playerPowerupTime(nPlayer, kPowerUpReflectShots) > 0) viewAddEffect(i, kViewEffectReflect);
    if (ShowWeapon && gGameSettings.gameType > 0 && nPlayer != gViewedPlayer) viewAddEffect(i, kViewEffectWeapon);
    // The viewer's own flash is left out in first person.
    if ((r.flashEffect & 1) && !(nPlayer == gViewedPlayer && !gChaseView)) {
      if (SpriteRec* f = viewAddEffect(i, kViewEffectMuzzleFlash)) {
        int mode = std::clamp<int32_t>(r.lifeMode, 0, kMaxLifeModes - 1);
        int stance = std::clamp<int32_t>(r.stance, 0, kMaxStances - 1);
        // Element 12 is how far the flash lies ahead of the player and element 11 how high. Cos
        // and Sin have 30 fraction bits, so the shift by 28 multiplies by 4: a distance of 100 at
        // angle 0 moves it 400 units.
        int64_t d = gStanceProps[mode][stance][12], e = gStanceProps[mode][stance][11];
        f->x += int32_t((Cos(f->angle) * d) >> 28);
        f->y += int32_t((Sin(f->angle) * d) >> 28);
        f->z = int32_t(viewsprite[i].z - e);
      }
    }
    if (gGameSettings.gameType == kTeamGame) {
      if (r.flagsCarried & 1) {
        if (SpriteRec* f = viewAddEffect(i, kViewEffectCarriedFlag)) {
          f->lookup = 10;
          f->flags |= kFlagFlipX;
        }
      }
      if (r.flagsCarried & 2) {
        if (SpriteRec* f = viewAddEffect(i, kViewEffectCarriedFlag)) {
          f->lookup = 7;
          f->flags |= kFlagFlipX;
        }
      }
    }
  }
  // Comes last, so when the list is nearly full the effects above get the remaining entries.
  if (!ownFirstPerson && FloorBelowCamera(&viewsprite[i], camZ)) viewAddEffect(i, kViewEffectShadow);
}

void Trap(int32_t i, const SpriteRec* s) {
  if (s->type != 454) return;
  SpriteRec* t = &viewsprite[i];
  XSprite* x = XOf(s->index);
  if (!x) return;
  if (x->state()) {
    // While on, the picture changes only if param1 is set, and the spark depends on param2 alone.
    if (x->param1()) t->picnum = kTileTrapLit;
    if (x->param2()) viewAddEffect(i, kViewEffectSpark);
  } else {
    t->picnum = int16_t(x->param1() ? kTileTrapArmed : kTileTrapOff);
  }
}

}  // namespace

void viewSpriteExtents(const SpriteRec* s, int32_t* top, int32_t* bottom) {
  // A floor-aligned sprite lies flat, so both edges are its z; an invalid tile is treated
  // likewise.
  if ((s->flags & 0x30) == 0x20 || !ValidTile(s->picnum)) {
    *top = *bottom = s->z;
    return;
  }
  int32_t h = tileheight[s->picnum];
  // Rows above the sprite's z: half the height plus the tile's signed offset in bits 16 to 23. A
  // row is 4 * scaley z units high, so 32 rows at scale 64 without offset reach 4096 up and 4096
  // down.
  int32_t m = h / 2 + int8_t(tileanim[s->picnum] >> 16);
  *top = s->z - 4 * s->scaley * m;
  *bottom = s->z + 4 * s->scaley * (h - m);
}

// Turns y and z by angle and leaves x alone. Both inputs are read before either is written, and 1
// << 29 rounds the 30 fraction bits to the nearest unit.
void RotateYZ(int32_t*, int32_t* y, int32_t* z, int32_t angle) {
  int64_t c = Cos(angle), s = Sin(angle);
  int64_t y0 = *y, z0 = *z;
  *y = int32_t((y0 * c - z0 * s + (int64_t(1) << 29)) >> 30);
  *z = int32_t((y0 * s + z0 * c + (int64_t(1) << 29)) >> 30);
}

// The same turn for x and z, with y unused.
void RotateXZ(int32_t* x, int32_t*, int32_t* z, int32_t angle) {
  int64_t c = Cos(angle), s = Sin(angle);
  int64_t x0 = *x, z0 = *z;
  *x = int32_t((x0 * c - z0 * s + (int64_t(1) << 29)) >> 30);
  *z = int32_t((x0 * s + z0 * c + (int64_t(1) << 29)) >> 30);
}

// Until this has run the orbits are zero, and the sixteen sprites coincide at one point.
void viewMakeOrbits() {
  for (Orbit& o : gOrbit) {
    o.a = gameRand() >> 4;
    o.b = gameRand() >> 4;
    o.d = gameRand() >> 4;
  }
}

// Takes the next free entry, or returns null when there is none. With a parent the new sprite gets
// its place, angle and owner, so effects lead back to the same world sprite; without one the owner
// is -1.
SpriteRec* viewInsertTSprite(int32_t nSector, int32_t nStatus, const SpriteRec* parent) {
  if (!Room()) return nullptr;
  int32_t n = spritesortcnt++;
  SpriteRec* t = &viewsprite[n];
  *t = SpriteRec{};
  t->flags = 128;
  t->scalex = t->scaley = 64;
  t->owner = -1;
  t->extra = -1;
  // The negated slot number, slot 12 giving -12, keeps clear of the positive type numbers tested
  // here.
  t->type = int16_t(-n);
  t->statnum = int16_t(nStatus);
  t->sectnum = int16_t(nSector);
  if (parent) {
    t->x = parent->x;
    t->y = parent->y;
    t->z = parent->z;
    t->angle = parent->angle;
    t->owner = parent->owner;
  }
  return t;
}

// Returns the sprite added, the last one for effects made of several, or null when nothing was
// added: an unknown effect or source entry, Detail too low, no room, or nothing to show.
SpriteRec* viewAddEffect(int32_t nTSprite, int32_t nViewEffect) {
  dassert(nViewEffect >= 0 && nViewEffect < kViewEffectMax);
  if (nViewEffect < 0 || nViewEffect >= kViewEffectMax) return nullptr;
  if (nTSprite < 0 || nTSprite >= spritesortcnt) return nullptr;
  if (Detail < gViewEffectDetail[nViewEffect] || !Room()) return nullptr;
  // The parent is copied: adding may not move it, but its fields are read
  // after each insertion.
  const SpriteRec p = viewsprite[nTSprite];
  int32_t top, bottom;
  viewSpriteExtents(&p, &top, &bottom);
  const int32_t width = TileWidth(p.picnum);
  // Each effect begins with the parent's place, shade, palette and scale; the cases then change
  // what differs.
  auto child = [&](int16_t status = kViewEffectStatus) {
    SpriteRec* t = viewInsertTSprite(p.sectnum, status, &p);
    if (t) {
      t->shading = p.shading;
      t->lookup = p.lookup;
      t->scalex = p.scalex;
      t->scaley = p.scaley;
    }
    return t;
  };
  SpriteRec* t = nullptr;
  switch (nViewEffect) {
    case kViewEffectShadow: {
      if (!ValidTile(p.picnum) || !(t = child())) break;
      t->picnum = p.picnum;
      t->scaley = uint8_t(p.scaley >> 2);
      int32_t h = tileheight[p.picnum], m = h / 2 + int8_t(tileanim[p.picnum] >> 16);
      // The picture is squashed to a quarter of its height, and this sets its lower edge on the
      // floor: from scale 64 and 32 rows without offset, z is 4 * 16 * 16 = 1024 above it.
      t->z = FloorAt(&p) - 4 * t->scaley * (h - m);
      t->shading = 127;
      t->lookup = 5;
      t->flags |= kFlagTranslucent;
      break;
    }
    case kViewEffectGlow:
      if (!(t = child())) break;
      t->picnum = kTileGlow;
      t->shading = -128;
      t->lookup = 2;
      t->flags |= kFlagTranslucent;
      break;
    case kViewEffectCeilingGlow: {
      if (!(t = child())) break;
      int32_t c = CeilingAt(&p);
      t->picnum = kTileSurfaceGlow;
      t->z = c;
      t->lookup = 2;
      t->scalex = t->scaley = 64;
      // Dims with distance: shade -64 at the ceiling, -1 at 63 steps.
      t->shading = int8_t(uint8_t(((p.z - c) >> 8) - 64));
      // As on the floor, bit 0x20 lays the tile flat and 0x40 makes it one-sided; the added flip
      // bit 8 turns the visible side downwards.
      t->flags |= 0x6A;
      break;
    }
    case kViewEffectFloorGlow: {
      if (!(t = child())) break;
      int32_t f = FloorAt(&p);
      int32_t d = (f - p.z) >> 8;
      t->picnum = kTileSurfaceGlow;
      t->z = f;
      t->lookup = 2;
      t->flags |= 0x62;
      // Higher up the glow is dimmer and wider: 20 steps above the floor give shade -12 and scale
      // 20, and at the floor itself the scale is 0.
      t->shading = int8_t(uint8_t(d - 32));
      t->scalex = t->scaley = uint8_t(d);
      break;
    }
    case kViewEffectFlameTop:
    case kViewEffectFlameBottom:
      if (!(t = child())) break;
      t->picnum = kTileFlame;
      t->z = nViewEffect == kViewEffectFlameTop ? top : bottom;
      t->shading = -128;
      // Fits the flame to the parent: scale 64 on a tile 32 wide gives 64, on one 64 wide 128.
      t->scalex = t->scaley = uint8_t(p.scalex * width / 32);
      break;
    case kViewEffectSmokeTop:
    case kViewEffectSmokeBottom:
      if (!(t = child())) break;
      // The world sprite decides between the two smoke tiles; without a valid owner the view
      // sprite's own type is used.
      t->picnum = int16_t(actIsDudeType(p.owner >= 0 && p.owner < kMaxSprites ? sprite[p.owner].type : p.type)
                              ? kTileDudeSmoke
                              : kTileSmoke);
      t->z = nViewEffect == kViewEffectSmokeTop ? top : bottom;
      t->shading = 8;
      t->flags |= kFlagTranslucent;
      break;
    case kViewEffectFlare:
      // Unlike the other effects, the flare gets status 0 instead of kViewEffectStatus.
      if (!(t = child(0))) break;
      t->picnum = kTileFlare;
      t->shading = -128;
      t->scalex = t->scaley = uint8_t(p.scalex * width / 64);
      break;
    case kViewEffectSpark:
      if (!(t = child())) break;
      t->picnum = kTileSpark;
      t->shading = ClampShade(p.shading - 32);
      t->scaley = 64;
      if (Detail > 1) t->flags |= 0x202;
      break;
    case kViewEffectTrail: {
      // The trail runs backwards, half a turn from the angle. A wall-aligned sprite faces sideways
      // to its flight, so a quarter turn is used.
      int32_t a = p.angle + ((p.flags & 0x10) ? 512 : 1024);
      for (int i = 0; i < 5 && Room(); i++) {
        SpriteRec* c = child();
        if (!c) break;
        // Five copies at distances 128, 256 and so on up to 640.
        int64_t r = 128 * (i + 1);
        c->x = p.x + int32_t((r * Cos(a)) >> 30);
        c->y = p.y + int32_t((r * Sin(a)) >> 30);
        int nSector = p.sectnum;
        // A copy can lie beyond the parent's sector, so its own is looked up, starting from the
        // parent's.
        LocateSectorXYZ(c->x, c->y, c->z, &nSector);
        c->sectnum = int16_t(nSector);
        c->picnum = p.picnum;
        c->shading = ClampShade(p.shading - 16);
        c->flags |= kFlagTranslucent;
        if (i < 2) c->flags |= 0x202;
        t = c;
      }
      break;
    }
    case kViewEffectTorch:
      if (!(t = child())) break;
      t->picnum = kTileTorch;
      t->z = top;
      t->shading = 26;
      t->lookup = 0;
      t->scalex = t->scaley = 24;
      t->flags |= kFlagTranslucent;
      break;
    case kViewEffectWeapon: {
      // The player number is derived from the world sprite's type where the owner is valid.
      int type = p.owner >= 0 && p.owner < kMaxSprites ? sprite[p.owner].type : p.type;
      dassert(type >= kDudePlayer1 && type <= kDudePlayer8);
      if (!actIsPlayerType(type)) break;
      int w = gPlayerTable[type - kDudePlayer1].weapon;
      // Weapons past the table's end show nothing.
      if (w < 0 || w >= kCarriedWeapons || gCarriedWeapon[w].tile < 0) break;
      if (!(t = child())) break;
      t->picnum = gCarriedWeapon[w].tile;
      // 8192 z units are 32 rows at scale 64, which lifts the weapon above the player.
      t->z = p.z - 8192;
      t->scalex = gCarriedWeapon[w].scaleX;
      t->scaley = gCarriedWeapon[w].scaleY;
      break;
    }
    case kViewEffectReflect:
      if (!(t = child())) break;
      t->picnum = kTileReflect;
      t->shading = 26;
      t->lookup = 0;
      t->scalex = t->scaley = 64;
      t->flags |= kFlagTranslucent;
      break;
    case kViewEffectMuzzleFlash:
      if (!(t = child())) break;
      t->picnum = kTileMuzzleFlash;
      t->shading = -128;
      t->lookup = 0;
      t->scalex = t->scaley = 64;
      break;
    case kViewEffectBolt:
      if (!(t = child())) break;
      t->picnum = kTileBolt;
      t->shading = -128;
      t->flags |= kFlagTranslucent;
      break;
    case kViewEffectCarriedFlag:
    case kViewEffectFlag:
      if (!(t = child())) break;
      t->picnum = kTileFlag;
      t->z = top;
      t->shading = -128;
      t->lookup = 0;
      t->scalex = t->scaley = nViewEffect == kViewEffectFlag ? 64 : 24;
      break;
    case kViewEffectOrbit: {
      for (const Orbit& o : gOrbit) {
        if (!Room()) break;
        SpriteRec* c = child();
        if (!c) break;
        // One turn per 120 units of gLogicClock, with d as a head start. The product is formed in
        // 64 bits because it passes the 32-bit range after about a million units.
        int32_t w = int32_t((int64_t(gLogicClock) * 2048) / 120 + o.d);
        int32_t vx = int32_t((512 * int64_t(Cos(w))) >> 30), vy = int32_t((512 * int64_t(Sin(w))) >> 30), vz = 0;
        // The circle of radius 512 starts out level and is tilted by a and then b; the order
        // matters, since the second turn works on the result of the first.
        RotateYZ(&vx, &vy, &vz, o.a);
        RotateXZ(&vx, &vy, &vz, o.b);
        c->x = p.x + vx;
        c->y = p.y + vy;
        // z is 16 times finer than x and y, so this keeps the path round.
        c->z = p.z + 16 * vz;
        c->picnum = kTileOrbit;
        c->shading = -128;
        t = c;
      }
      break;
    }
    default: break;
  }
  return t;
}

void viewDecorate(int32_t camX, int32_t camY, int32_t camZ) {
  dassert(spritesortcnt <= kMaxViewSprites);
  // Fixed before the walk: effects land at this index or later and so are not decorated
  // themselves.
  const int32_t present = std::min<int32_t>(spritesortcnt, kMaxViewSprites);
  for (int32_t i = present - 1; i >= 0; i--) {
    SpriteRec* t = &viewsprite[i];
    const int32_t nSprite = t->owner;
    if (nSprite < 0 || nSprite >= kMaxSprites) continue;
    const SpriteRec* s = &sprite[nSprite];
    // The sprite needs a higher Detail than is set, so scale 0 hides it.
    if (s->reserved > Detail) {
      t->scalex = 0;
      continue;
    }
    if (!ValidTile(t->picnum)) continue;
    // One bit per sprite tells whether an earlier place was recorded: sprite 21 is bit 5 of byte
    // 2.
    if (Interpolation && (gSpritePrevLocSet[nSprite >> 3] & (1 << (nSprite & 7))) && !(s->flags2 & kFlags2Interp)) {
      const SpritePrevLoc& prev = gSpritePrevLoc[nSprite];
      t->x = interpValue(prev.x, t->x, gInterpolate);
      t->y = interpValue(prev.y, t->y, gInterpolate);
      t->z = interpValue(prev.z, t->z, gInterpolate);
      t->angle = int16_t(interpAngle(prev.angle, t->angle, gInterpolate));
    }
    RotationFrame(t, s, camX, camY, false);
    Shade(t);
    // A respawning sprite is recognised by the list number in its owner field, not by its statnum.
    if ((s->flags2 & kRespawnAttr) && s->owner == kStatItemList) RespawnSign(t, s);
    // With the list full the sprite still has its place, frame and shade; the steps below are
    // skipped.
    if (!Room()) continue;
    XSprite* x = XOf(nSprite);
    // Burning sprites are at least 16 shades brighter, and the random part makes them flicker.
    if (x && x->burnTimer() > 0)
      t->shading = ClampShade(t->shading - 16 - ((ShiftRandom() * 8) >> 15));
    if (s->flags2 & 0x100) viewAddEffect(i, kViewEffectSmokeTop);
    t = &viewsprite[i];
    // Set after RotationFrame, which would otherwise clear the horizontal flip for views 0 to 4.
    if (s->flags2 & 0x400) t->flags |= kFlagFlipX;
    if (s->flags2 & 0x800) t->flags |= kFlagFlipY;
    switch (s->statnum) {
      case kStatDecoration: Decoration(i, s); break;
      case kStatItemList: Item(i, s); break;
      case kStatThingList: Thing(i, s, camZ); break;
      case kStatMissileList: Missile(i, s); break;
      case kStatDudeList: Dude(i, s, camZ); break;
      case kStatTrapList: Trap(i, s); break;
      default: break;
    }
  }
  // The added effects still need the frame that faces the camera; their place and shade were
  // settled when they were made.
  for (int32_t i = spritesortcnt - 1; i >= present; i--) RotationFrame(&viewsprite[i], nullptr, camX, camY, true);
}

void viewDrawBurning(int32_t burnTime) {
  for (int row = 0; row < 9; row++) {
    const FlameRow& f = kFlames[row];
    int32_t zoom = f.zoom;
    // In the last 600 units of burn time the flames shrink evenly: at 300 a zoom of 0x1D000
    // becomes 0xE800.
    if (burnTime < 600) zoom = int32_t((int64_t(zoom) * burnTime) / 600);
    int32_t tile = f.tile + tileAnimOffset(f.tile, 0x8000 + row);
    viewDrawSprite(f.x << 16, f.y << 16, zoom, 0, tile, 0, f.palette, f.flags, gViewWindow.left, gViewWindow.top,
                   gViewWindow.right, gViewWindow.bottom);
  }
}
