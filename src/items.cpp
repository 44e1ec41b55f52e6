/*
 * Holds the constant tables behind the pick-ups and one lookup over them. A row's position is its
 * key: the type minus 40, 60 or 100 gives the index, so inserting or removing a row shifts the
 * meaning of those after it. Look, contents and name of one type sit in parallel tables that have
 * to be changed together. Small constexpr helpers fill in the columns that many rows share, and
 * itemLookOf picks the table by range and copies out the drawing values.
 */
#include "src/items.h"

namespace {

// Items: keys, health, power-ups, armour and the team objects.  Every row
// has shade -8 but the flags; the red objects use palette 7.
constexpr ItemProps Item(int16_t picture, uint8_t xrepeat, uint8_t yrepeat = 0, int16_t pack = -1, int8_t shade = -8,
                         uint8_t palette = 0) {
  // A yrepeat of 0 means the same as xrepeat: Item(2552, 32) is 32 by 32, while Item(830, 80, 64,
  // 1) is 80 by 64 with pack item 1.
  return {0, picture, shade, palette, xrepeat, yrepeat ? yrepeat : xrepeat, pack};
}

}  // namespace

// Row type - 100, the same index as in gPowerupInfo. Five rows carry a pack item, numbered 0 to 4
// in an order that is not the row order: jump boots, the first after the doctor's bag, have 4.
const ItemProps gItemInfo[49] = {
    Item(2552, 32), Item(2553, 32), Item(2554, 32), Item(2555, 32), Item(2556, 32), Item(2557, 32),  // 100..105
    Item(-1, 255),                                                                                  // 106
    Item(519, 48, 0, 0),    // 107 doctor's bag
    Item(822, 40),          // 108
    Item(2169, 40),         // 109
    Item(2433, 40),         // 110
    Item(517, 40),          // 111
    Item(783, 40),          // 112
    Item(896, 40),          // 113
    Item(825, 40),          // 114
    Item(827, 40, 0, 4),    // 115 jump boots
    Item(828, 40),          // 116
    Item(829, 40),          // 117
    Item(830, 80, 64, 1),   // 118 diving suit
    Item(831, 40),          // 119
    Item(863, 40),          // 120
    Item(760, 40, 0, 2),    // 121 crystal ball
    Item(836, 40),          // 122
    Item(851, 40),          // 123
    Item(2428, 40),         // 124
    Item(839, 40, 0, 3),    // 125 beast vision
    Item(768, 64),          // 126 shadow cloak
    Item(840, 48), Item(841, 48), Item(842, 48), Item(843, 48),  // 127..130 shrooms
    Item(683, 40),          // 131
    Item(521, 40),          // 132
    Item(604, 40),          // 133
    Item(520, 40),          // 134
    Item(803, 40),          // 135
    Item(518, 40),          // 136
    Item(522, 40),          // 137
    Item(523, 40),          // 138
    Item(837, 80, 64),      // 139 asbestos armour
    Item(2628, 64), Item(2586, 64), Item(2578, 64), Item(2602, 64), Item(2594, 64),  // 140..144 armour
    Item(753, 64),                                  // 145 blue base
    Item(753, 64, 0, -1, -8, 7),                    // 146 red base
    Item(3558, 64, 0, -1, -128),                    // 147 blue flag
    Item(3558, 64, 0, -1, -128, 7),                 // 148 red flag
};

// The kit's own pictures: 3020 + type - 60.
const AmmoItemProps gAmmoItemInfo[21] = {
    {0, 3020, -8, 0, 40, 40, 480, 6, 7},   // 60 spray can
    {0, 3021, -8, 0, 40, 40, 1, 5, 6},     // 61 bundle of TNT*
    {0, 3022, -8, 0, 40, 40, 1, 5, 6},     // 62 bundle of TNT
    {0, 3023, -8, 0, 40, 40, 5, 5, 6},     // 63 case of TNT
    {0, 3024, -8, 0, 40, 40, 1, 10, 11},   // 64 proximity detonator
    {0, 3025, -8, 0, 40, 40, 1, 11, 12},   // 65 remote detonator
    {0, 3026, -8, 0, 40, 40, 10, 8, 0},    // 66 trapped soul
    {0, 3027, -8, 0, 40, 40, 4, 2, 0},     // 67 4 shotgun shells
    {0, 3028, -8, 0, 40, 40, 15, 2, 0},    // 68 box of shells
    {0, 3029, -8, 0, 40, 40, 15, 3, 0},    // 69 a few bullets
    {0, 3030, -8, 0, 40, 40, 100, 9, 10},  // 70 voodoo doll
    {0, 3031, -8, 0, 40, 40, 15, 255, 0},  // 71 obsolete
    {0, 3032, -8, 0, 40, 40, 100, 3, 0},   // 72 full drum of bullets
    {0, 3033, -8, 0, 40, 40, 32, 7, 0},    // 73 tesla charge
    {0, 3034, -8, 0, 40, 40, 6, 255, 0},   // 74 obsolete
    {0, 3035, -8, 0, 40, 40, 6, 255, 0},   // 75 obsolete
    {0, 3036, -8, 0, 40, 40, 8, 1, 0},     // 76 flares
    {0, 3037, -8, 0, 40, 40, 8, 255, 0},   // 77 obsolete
    {0, 3038, -8, 0, 40, 40, 8, 255, 0},   // 78 obsolete
    {0, 3039, -8, 0, 40, 40, 6, 4, 0},     // 79 gasoline can
    {0, 3040, -8, 0, 40, 40, 0, 0, 0},     // 80
};

// The kit's own pictures: 3000 + type - 40.
const WeaponItemProps gWeaponItemInfo[11] = {
    {0, 3000, -8, 0, 48, 48, 0, -1, 0},    // 40 random
    {0, 3001, -8, 0, 48, 48, 3, 2, 8},     // 41 sawed-off
    {0, 3002, -8, 0, 48, 48, 4, 3, 50},    // 42 tommy gun
    {0, 3003, -8, 0, 48, 48, 2, 1, 9},     // 43 flare pistol
    {0, 3004, -8, 0, 48, 48, 10, 9, 100},  // 44 voodoo doll
    {0, 3005, -8, 0, 48, 48, 8, 7, 64},    // 45 tesla cannon
    {0, 3006, -8, 0, 48, 48, 5, 4, 6},     // 46 napalm launcher
    {0, 3007, -8, 0, 48, 48, 1, -1, 0},    // 47 pitchfork
    {0, 3008, -8, 0, 48, 48, 7, 6, 480},   // 48 spray can
    {0, 3009, -8, 0, 48, 48, 6, 5, 1},     // 49 dynamite
    {0, 3010, -8, 0, 48, 48, 9, 8, 35},    // 50 life leech
};

// Indexed by the ammoType of the pick-up tables, whose 255 and -1 mean no ammunition and must be
// ruled out before indexing. A spray can gives 480 of type 6, whose maximum is 2880, so six cans
// fill it from empty.
const AmmoProps gAmmoInfo[12] = {
    {0, 255},   {100, 255}, {100, 4},   {500, 5},   {100, 255}, {50, 255},
    {2880, 255}, {250, 255}, {100, 255}, {100, 255}, {50, 255},  {50, 255},
};

// Returns false and leaves *look untouched for the gaps 51..59 and 81..99 and for types outside
// 40..148. True does not promise a picture: type 106 succeeds with picture -1. The palette is not
// passed on, so the blue and red flags, 147 and 148, give the same look.
bool itemLookOf(int type, PickupLook* look) {
  if (type >= 40 && type <= 50) {
    const WeaponItemProps& p = gWeaponItemInfo[type - 40];
    *look = {p.picture, p.shade, p.xrepeat, p.yrepeat};
  } else if (type >= 60 && type <= 80) {
    const AmmoItemProps& p = gAmmoItemInfo[type - 60];
    *look = {p.picture, p.shade, p.xrepeat, p.yrepeat};
  } else if (type >= 100 && type <= 148) {
    // Type 130 reads row 30, which gives picture 843 at 48 by 48.
    const ItemProps& p = gItemInfo[type - 100];
    *look = {p.picture, p.shade, p.xrepeat, p.yrepeat};
  } else {
    return false;
  }
  return true;
}

namespace {

// The defaults add 3600 clock units up to 432000, which is 120 pick-ups' worth. The armour rows
// pass an amount of 1 instead, as their real values are in gArmourPickup.
constexpr PowerupProps Timed(const char* name, int16_t picture = -1, uint8_t once = 0, int32_t amount = 3600) {
  return {picture, once, amount, 432000, name};
}
// Amount and maximum are both 1 and takeOnce is set, so a key is held or not held and a second one
// is refused.
constexpr PowerupProps Key(const char* name) { return {-1, 1, 1, 1, name}; }
// The picture here is 0, not the -1 that stands for none, so a test for -1 does not catch these
// rows.
constexpr PowerupProps Team(const char* name) { return {0, 0, 0, 0, name}; }

}  // namespace

// Row 0 is type 100. The picture is separate from the one in gItemInfo: the Skull Key is drawn
// with 2552 there but has -1 here. The units of amount depend on the row: the Life Seed adds 100
// health points up to 200, while Guns Akimbo adds 3600 clock units up to 1728000, four times the
// usual cap.
const PowerupProps gPowerupInfo[49] = {
    Key("Skull Key"), Key("Eye Key"), Key("Fire Key"), Key("Dagger Key"), Key("Spider Key"), Key("Moon Key"),
    Key("Key 7"),
    {-1, 0, 100, 100, "Doctor's Bag"},
    {-1, 0, 50, 100, "Medicine Pouch"},
    {-1, 0, 20, 100, "Life Essence"},
    {-1, 0, 100, 200, "Life Seed"},
    {-1, 0, 2, 200, "Red Potion"},
    Timed("Feather Fall", 783),
    Timed("Limited Invisibility"),
    Timed("INVULNERABILITY", -1, 1),
    Timed("Boots of Jumping", 827),
    Timed("Raven Flight", 828),
    {-1, 0, 3600, 1728000, "Guns Akimbo"},
    Timed("Diving Suit"),
    Timed("Gas mask"),
    Timed("Clone"), Timed("Crystal Ball"), Timed("Decoy"),
    Timed("Doppleganger", 851),
    Timed("Reflective shots", 2428),
    Timed("Beast Vision"), Timed("ShadowCloak"), Timed("Rage shroom"),
    Timed("Delirium Shroom", -1, 0, 900),
    Timed("Grow shroom"), Timed("Shrink shroom"), Timed("Death mask"), Timed("Wine Goblet"), Timed("Wine Bottle"),
    Timed("Skull Grail"), Timed("Silver Grail"), Timed("Tome"), Timed("Black Chest"), Timed("Wooden Chest"),
    Timed("Asbestos Armor", -1, 1),
    Timed("Basic Armor", -1, 0, 1), Timed("Body Armor", -1, 0, 1), Timed("Fire Armor", -1, 0, 1),
    Timed("Spirit Armor", -1, 0, 1), Timed("Super Armor", -1, 0, 1),
    Team("Blue Team Base"), Team("Red Team Base"), Team("Blue Flag"), Team("Red Flag"),
};

// Row type - 140, one column per armour value. Basic adds 800 to each, so two of them reach the
// cap of 1600 from zero; body, fire and spirit each fill one column. Their other columns add 0 but
// still list 1600, so clamping those as well would cut a value of 3200 left by super armour.
const ArmourPickup gArmourPickup[5][3] = {
    {{800, 1600}, {800, 1600}, {800, 1600}},     // 140 basic
    {{1600, 1600}, {0, 1600}, {0, 1600}},        // 141 body
    {{0, 1600}, {1600, 1600}, {0, 1600}},        // 142 fire
    {{0, 1600}, {0, 1600}, {1600, 1600}},        // 143 spirit
    {{3200, 3200}, {3200, 3200}, {3200, 3200}},  // 144 super
};

// Row type - 60, in step with gAmmoItemInfo. The OBSOLETE entries match the rows whose ammoType is
// 255 and hold their places, so that type 79 still finds the Gasoline Can at index 19.
const char* const gAmmoItemName[21] = {
    "Spray can",        "Bundle of TNT*", "Bundle of TNT", "Case of TNT",          "Proximity Detonator",
    "Remote Detonator", "Trapped Soul",   "4 shotgun shells", "Box of shotgun shells", "A few bullets",
    "Voodoo Doll",      "OBSOLETE",       "Full drum of bullets", "Tesla Charge",   "OBSOLETE",
    "OBSOLETE",         "Flares",         "OBSOLETE",      "OBSOLETE",             "Gasoline Can",
    "",
};

// Indexed by type - 40, not by the weapon number: the sawed-off is type 41 and index 1, but its
// weapon number is 3, which would name the Flare Pistol here.
const char* const gWeaponItemName[11] = {
    "RANDOM",      "Sawed-off", "Tommy Gun", "Flare Pistol", "Voodoo Doll", "Tesla Cannon",
    "Napalm Launcher", "Pitchfork", "Spray Can", "Dynamite", "Life Leech",
};
