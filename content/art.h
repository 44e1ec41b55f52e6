// Tile numbers of the kit's art that the maps and tests refer to.
#pragma once

namespace content {

enum KitTile : int {
  kTileFallback = 0,
  kTileBricks = 1,
  kTileStone = 2,
  kTileWood = 3,
  kTileMetal = 4,
  kTileFloorTiles = 5,
  kTileGrass = 6,
  kTileWater = 7,
  kTileLava = 8,
  kTileCeiling = 9,
  kTileDirt = 10,
  kTileGradient = 11,
  kTileDoor = 12,
  kTileLift = 13,
  kTileSwitch = 14,
  kTileMarble = 15,
  kTileSolidFirst = 16,  // 16..23, one colour each
  kTileSolidLast = 23,
  kTileCoords = 24,      // 16 x 15, texel = column + 16 x row
  kTileColumns = 25,     // 128 x 8, texel = column
  kTileRows = 26,        // 8 x 128, texel = row
  kTileChecker = 27,
  kTilePadding = 28,     // 100 x 60
  kTileElongated = 29,   // 4 x 100
  kTileLarge = 30,       // 320 x 200
  kTileGrate = 31,       // masked, 255 holes
  kTileFace = 32,        // face sprite with x and y offsets
  kTileSign = 33,        // wall sprite
  kTileRune = 34,        // floor sprite
  kTileStartMark = 35,
  kTileKey = 36,
  kTileBlink = 40,       // forward, 2 more frames
  kTilePulse = 44,       // oscillating, 4 more frames
  kTileSky = 50,         // 50..53, 256 wide, one panorama
  kTileResampleA = 328,
  kTileMirror = 504,
  kTileEffectDrop = 733,   // effect 27's drop of blood, 1 x 2 (drawn 8 x 16 units)
  kTileEffectSpark = 1128,
  kTileBackground = 2046,  // 320 x 200, shown while no level runs
  kTileSignedMark = 2048,
  kTileEffectSmoke = 2154,
  kTileStatusBar = 2200,   // 320 x 56, the top rows see-through
  kTileFire = 2342,
  kTileResampleB = 3338,
  kTileResampleC = 3353,
  // The actors' art: pick-ups, things and missiles keep the picture numbers
  // of the actors' tables; the animation frames are the kit's own.
  kTileWeaponItems = 3000,  // 3000..3010, pick-up types 40..50
  kTileAmmoItems = 3020,    // 3020..3040, pick-up types 60..80
  kTileKeys = 2552,         // 2552..2557, keys 100..105
  kTileMedicine = 822,      // item 108
  kTileBarrel = 907,        // thing 400
  kTileBlast = 3200,        // 3200..3203, a fireball growing
  kTileFlame = 3204,        // 3204..3207, a flickering flame
  kTileBolt = 3208,         // 3208..3209, a pulsing bolt
  kTileFigure = 3240,       // 3240..3245, a robed figure: stand, 2 steps, 3 falling
  // The other monsters, four frames each: at rest, moving, attacking, dead.
  kTileWinged = 3250,       // 3250..3253, a winged creature (gargoyles, bat, ghost)
  kTileBeast = 3254,        // 3254..3257, a four-legged beast (hounds, rat, tchern)
  kTileSpider = 3258,       // 3258..3261
  kTileHand = 3262,         // 3262..3265
  kTileEel = 3266,          // 3266..3269, a bony eel
  // The effects' sequences: a grey puff of dust, a red splash where a body
  // is struck.
  kTileEffectPuff = 3280,
  kTileEffectSplash = 3281,
  kTileBulletHole = 838,    // effect 43, laid on struck walls
  kTileStuckFlare = 2123,   // a flare stuck in its target
  kTileSpentShell = 2464,   // a spent shotgun shell, flying and lying
  kTileSpentCasing = 2465,  // a spent cartridge casing, flying and lying
  // The weapons in hand, seen from behind, and their effects (the weapon
  // animations' layers); the menus' drip.
  kTileViewHand = 3100,
  kTileViewPitchfork = 3101,
  kTileViewFlarePistol = 3102,
  kTileViewShotgun = 3103,
  kTileViewTommyGun = 3104,
  kTileViewNapalm = 3105,
  kTileViewTNT = 3106,
  kTileViewSprayCan = 3107,
  kTileViewTesla = 3108,
  kTileViewLeech = 3109,
  kTileViewVoodoo = 3110,
  kTileViewProximity = 3111,
  kTileViewRemote = 3112,
  kTileViewDetonator = 3113,
  kTileViewClaw = 3114,
  kTileViewLighter = 3115,
  kTileViewMuzzleFlash = 3116,
  kTileViewFlameJet = 3117,
  kTileViewSpark = 3118,
  kTileViewShell = 3119,
  kTileViewDrip = 3120,
};

constexpr int kSkyTiles = 4;

// Five fonts of 96 characters (32..127) from tile 4096 on: font f, character
// c is tile kTileFontBase + 96 f + c - 32 (content/view_art.h).
constexpr int kTileFontBase = 4096;
constexpr int kFonts = 5;
constexpr int kFontChars = 96;

}  // namespace content
