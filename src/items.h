// The pick-up tables: the appearance and content of weapon (40..50),
// ammunition (60..80) and item (100..148) pick-ups, and the ammunition
// maxima.  Constant data indexed by type; the pick-up routines that use the
// contents belong to the player module.  The names are the texts of the
// pick-up messages.
#pragma once

#include <cstdint>

struct ItemProps {
  int16_t reserved;
  int16_t picture;   // -1 none
  int8_t shade;
  uint8_t palette;
  uint8_t xrepeat;
  uint8_t yrepeat;
  int16_t packItem;  // -1 none
};
struct AmmoItemProps {
  int16_t reserved;
  int16_t picture;
  int8_t shade;
  uint8_t palette;
  uint8_t xrepeat;
  uint8_t yrepeat;
  int16_t count;
  uint8_t ammoType;  // 255 none
  uint8_t weapon;    // given with the ammunition, 0 none
};
struct WeaponItemProps {
  int16_t reserved;
  int16_t picture;
  int8_t shade;
  uint8_t palette;
  uint8_t xrepeat;
  uint8_t yrepeat;
  int16_t weapon;
  int16_t ammoType;  // -1 none
  int16_t count;
};
struct AmmoProps {
  int32_t max;
  uint8_t reserved;
};

// Items 100..148 are also the power-ups 0..48: picture (-1 none), whether a
// running one refuses a second, the amount (health points, or clock units
// of a timed power-up) and the maximum.
struct PowerupProps {
  int16_t picture;
  uint8_t takeOnce;
  int32_t amount;
  int32_t max;
  const char* name;  // what "Picked up %s" names
};
// The armour pick-ups 140..144: per armour value, what is added and the cap.
struct ArmourPickup {
  int32_t add;
  int32_t max;
};

extern const ItemProps gItemInfo[49];
extern const PowerupProps gPowerupInfo[49];
extern const ArmourPickup gArmourPickup[5][3];
// The names of the ammunition (60..80) and weapon (40..50) pick-ups.
extern const char* const gAmmoItemName[21];
extern const char* const gWeaponItemName[11];
extern const AmmoItemProps gAmmoItemInfo[21];
extern const WeaponItemProps gWeaponItemInfo[11];
extern const AmmoProps gAmmoInfo[12];

// The appearance of a pick-up type: false outside the pick-up ranges.
struct PickupLook {
  int16_t picture;
  int8_t shade;
  uint8_t xrepeat, yrepeat;
};
bool itemLookOf(int type, PickupLook* look);
