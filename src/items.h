// The pick-up tables: the appearance and content of weapon (40..50),
// ammunition (60..80) and item (100..148) pick-ups, and the ammunition
// maxima.  Constant data indexed by type; the pick-up routines that use the
// contents belong to the player module.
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

extern const ItemProps gItemInfo[49];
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
