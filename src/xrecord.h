// Bit-packed extension records.  A record is a run of little-endian 32-bit
// words whose fields are allocated from the least significant bit up; bit n
// of a record is bit n % 8 of byte n / 8.  The same bytes serve memory, map
// files and saved games, so reserved bits survive every read and write.
#pragma once

#include <cstdint>

// One row of the field tables, filled by XRECORD_DEF in this member order, so the members must not
// be reordered. The bit counts from the start of the whole record and needs 16 bits, since sector
// fields reach bit 478.
struct XFieldDef {
  const char* name;
  uint16_t bit;
  uint8_t width;  // 1..32
  bool isSigned;
};

// Gathers the bytes the field touches into one 64-bit little-endian value, shifts the field down
// to bit 0, masks it and extends the sign. A field at bit 110 of width 8 starts in byte 13 with
// shift 6 and spans (6 + 8 + 7) >> 3 = 2 bytes. Nothing here checks the position against the
// record's size; the asserts on the tables do that.
inline int32_t XGetBits(const uint8_t* rec, int bit, int width, bool isSigned) {
  const uint8_t* p = rec + (bit >> 3);
  int shift = bit & 7;
  // Reads no byte beyond the field's last one, so a field that ends with the record stays inside
  // it: bit 416, width 32 takes bytes 52 to 55 of 56. The worst case, shift 7 with width 32, needs
  // 5 bytes, which is why the value is gathered in 64 bits.
  int bytes = (shift + width + 7) >> 3;
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint64_t(p[i]) << (8 * i);
  v >>= shift;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case for that width.
  uint64_t mask = (width == 64) ? ~0ull : ((1ull << width) - 1);
  v &= mask;
  // The & binds tighter than the &&, so this tests the field's top bit and then fills everything
  // above it with ones. The same two bits holding 3 therefore read as -1 through sidestep, which
  // is signed, and as 3 through aiDirection, which is not.
  if (isSigned && (v >> (width - 1)) & 1) v |= ~mask;
  // A full 32-bit unsigned field such as thinkState comes back negative when its top bit is set;
  // the bits are intact, and a cast to uint32_t recovers the value.
  return int32_t(uint32_t(v));
}

// Reads the bytes around the field, replaces the field's bits alone and writes the same bytes
// back, so neighbouring fields and reserved bits keep their values. A value too large for the
// field loses its upper bits without notice: 5 stored in two bits becomes 1. Two writers on fields
// that share a byte would have to be serialized.
inline void XSetBits(uint8_t* rec, int bit, int width, int32_t value) {
  uint8_t* p = rec + (bit >> 3);
  int shift = bit & 7;
  int bytes = (shift + width + 7) >> 3;
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint64_t(p[i]) << (8 * i);
  // For motion, bit 15 and width 17, the shift is 7 and the mask 0x1FFFF << 7 = 0xFFFF80 over
  // bytes 1 to 3. Bit 6 of byte 1, which is state, lies outside it and survives.
  uint64_t mask = ((1ull << width) - 1) << shift;
  v = (v & ~mask) | ((uint64_t(uint32_t(value)) << shift) & mask);
  for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

// Access through a table row, for code that walks the tables instead of naming a field; it reaches
// the same bits as the generated method of that name.
inline int32_t XGetField(const uint8_t* rec, const XFieldDef& f) {
  return XGetBits(rec, f.bit, f.width, f.isSigned);
}
inline void XSetField(uint8_t* rec, const XFieldDef& f, int32_t value) {
  XSetBits(rec, f.bit, f.width, value);
}

// Field lists: F(name, first bit, width, signed).  Where the actors' code
// knows a field by another name, the alias list gives that name the same bits.
#define XRECORD_COMMON_FIELDS(F) \
  F(reference, 0, 14, true)      \
  F(state, 14, 1, false)         \
  F(motion, 15, 17, false)

// An alias is a second view of the same storage: writing busy changes motion. Aliases stay out of
// the field lists because XFieldsFit rejects overlapping rows, and they need names of their own,
// since a repeated name would define the same method twice in the struct.
#define XRECORD_COMMON_ALIASES(F) F(busy, 15, 17, false)

// Rows must stay in ascending bit order, or the check at the end of the file stops the build. Gaps
// such as bits 89 to 91 are not free by that fact alone: bits 96 to 103 are skipped here but used
// by the alias dropItem. The excludeType numbers do not follow the bits, which run 3 at 95, then
// 0, 2, 1 from 124.
#define XSPRITE_FIELDS(F)             \
  XRECORD_COMMON_FIELDS(F)            \
  F(sendChannel, 32, 10, false)       \
  F(receiveChannel, 42, 10, false)    \
  F(command, 52, 8, false)            \
  F(sendOnTurnOn, 60, 1, false)       \
  F(sendOnTurnOff, 61, 1, false)      \
  F(motionCurve, 62, 2, false)        \
  F(travelTime, 64, 12, false)        \
  F(holdTime, 76, 12, false)          \
  F(returnState, 88, 1, false)        \
  F(respawnPending, 92, 2, false)     \
  F(excludeType3, 95, 1, false)       \
  F(passThrough, 104, 1, false)       \
  F(singleUse, 105, 1, false)         \
  F(usedUp, 106, 1, false)            \
  F(key, 107, 3, false)               \
  F(onUse, 110, 1, false)             \
  F(onShot, 111, 1, false)            \
  F(onImpact, 112, 1, false)          \
  F(onPickup, 113, 1, false)          \
  F(armed, 116, 1, false)             \
  F(excludeDifficulty, 119, 5, false) \
  F(excludeType0, 124, 1, false)      \
  F(excludeType2, 125, 1, false)      \
  F(excludeType1, 126, 1, false)      \
  F(param1, 128, 16, true)            \
  F(param2, 144, 16, true)            \
  F(param3, 160, 16, true)            \
  F(desiredAngle, 176, 11, false)     \
  F(aiDirection, 187, 2, false)       \
  F(locked, 189, 1, false)            \
  F(submerged, 190, 2, false)         \
  F(respawn, 192, 2, false)           \
  F(param4, 194, 16, false)           \
  F(lockedMessage, 216, 8, false)     \
  F(health, 224, 12, false)           \
  F(target, 240, 16, true)            \
  F(goalX, 256, 32, true)             \
  F(goalY, 288, 32, true)             \
  F(goalZ, 320, 32, true)             \
  F(burnLeft, 352, 16, false)         \
  F(burnOwner, 368, 16, true)         \
  F(stateClock, 400, 16, false)       \
  F(thinkState, 416, 32, false)

// The actors' names; dropItem, touchTrigger, playerOnly and floorGap use bits
// that the world code leaves alone.
#define XSPRITE_ALIASES(F)             \
  XRECORD_COMMON_ALIASES(F)            \
  F(waitTime, 76, 12, false)           \
  F(dropItem, 96, 8, false)            \
  F(noTouchTrigger, 106, 1, false)     \
  F(pushTrigger, 110, 1, false)        \
  F(vectorTrigger, 111, 1, false)      \
  F(impactTrigger, 112, 1, false)      \
  F(touchTrigger, 114, 1, false)       \
  F(proximityTrigger, 116, 1, false)   \
  F(playerOnly, 127, 1, false)         \
  F(hitDamage, 160, 16, true)          \
  F(goalAngle, 176, 11, false)         \
  F(sidestep, 187, 2, true)            \
  F(immersion, 190, 2, false)          \
  F(respawnMode, 192, 2, false)        \
  F(targetX, 256, 32, true)            \
  F(targetY, 288, 32, true)            \
  F(targetZ, 320, 32, true)            \
  F(burnTimer, 352, 16, false)         \
  F(burnSource, 368, 16, true)         \
  F(floorGap, 384, 16, false)          \
  F(stateTimer, 400, 16, false)        \
  F(aiState, 416, 32, false)

// Only the common fields can be relied on to sit where the other records have them: locked is bit
// 154 here, 189 in a sprite and 424 in a sector. Bits 156 to 191 have no name.
#define XWALL_FIELDS(F)              \
  XRECORD_COMMON_FIELDS(F)           \
  F(param, 32, 16, true)             \
  F(sendChannel, 48, 10, false)      \
  F(receiveChannel, 64, 10, false)   \
  F(command, 74, 8, false)           \
  F(sendOnTurnOn, 82, 1, false)      \
  F(sendOnTurnOff, 83, 1, false)     \
  F(holdTime, 96, 12, false)         \
  F(returnState, 108, 1, false)      \
  F(scrollAlways, 110, 1, false)     \
  F(scrollSpeedX, 111, 8, true)      \
  F(scrollSpeedY, 119, 8, true)      \
  F(passThrough, 127, 1, false)      \
  F(singleUse, 128, 1, false)        \
  F(usedUp, 129, 1, false)           \
  F(key, 130, 3, false)              \
  F(onUse, 133, 1, false)            \
  F(onShot, 134, 1, false)           \
  F(scrollFracX, 138, 8, false)      \
  F(scrollFracY, 146, 8, false)      \
  F(locked, 154, 1, false)           \
  F(noMonsters, 155, 1, false)

// The actors' names: a monster or the use action pushes the wall; a missile
// through its opening triggers it.
#define XWALL_ALIASES(F)            \
  XRECORD_COMMON_ALIASES(F)         \
  F(pushTrigger, 133, 1, false)     \
  F(impactTrigger, 134, 1, false)

// Here param is unsigned, while a wall's is signed, so sixteen set bits read as 65535 from a
// sector and as -1 from a wall.
#define XSECTOR_FIELDS(F)               \
  XRECORD_COMMON_FIELDS(F)              \
  F(param, 32, 16, false)               \
  F(sendChannel, 48, 10, false)         \
  F(curveToOn, 58, 3, false)            \
  F(curveToOff, 61, 3, false)           \
  F(receiveChannel, 64, 10, false)      \
  F(command, 74, 8, false)              \
  F(sendOnTurnOn, 82, 1, false)         \
  F(sendOnTurnOff, 83, 1, false)        \
  F(travelTimeOn, 84, 12, false)        \
  F(holdTimeOn, 96, 12, false)          \
  F(motionBlockCheck, 109, 1, false)    \
  F(lightAmplitude, 110, 8, true)       \
  F(lightRate, 118, 8, false)           \
  F(returnFromOn, 126, 1, false)        \
  F(returnFromOff, 127, 1, false)       \
  F(lightPhase, 128, 8, false)          \
  F(lightWave, 136, 4, false)           \
  F(lightAlways, 140, 1, false)         \
  F(lightFloor, 141, 1, false)          \
  F(lightCeiling, 142, 1, false)        \
  F(lightWalls, 143, 1, false)          \
  F(lightShade, 144, 8, true)           \
  F(scrollAlways, 152, 1, false)        \
  F(scrollFloor, 153, 1, false)         \
  F(scrollCeiling, 154, 1, false)       \
  F(carrySprites, 155, 1, false)        \
  F(waterSector, 156, 1, false)         \
  F(waterDepth, 157, 3, false)          \
  F(scrollSpeed, 160, 8, false)         \
  F(scrollAngle, 168, 11, false)        \
  F(passThrough, 180, 1, false)         \
  F(singleUse, 181, 1, false)           \
  F(usedUp, 182, 1, false)              \
  F(key, 183, 3, false)                 \
  F(onUse, 186, 1, false)               \
  F(enterTrigger, 187, 1, false)        \
  F(exitTrigger, 188, 1, false)         \
  F(playerOnly, 189, 1, false)          \
  F(onPlayerHurt, 190, 1, false)        \
  F(onWallUse, 191, 1, false)           \
  F(lightPalettes, 192, 1, false)       \
  F(travelTimeOff, 194, 12, false)      \
  F(holdTimeOff, 206, 12, false)        \
  F(holdAtOn, 218, 1, false)            \
  F(holdAtOff, 219, 1, false)           \
  F(lightCeilPalette, 220, 4, false)    \
  F(ceilHeightOff, 224, 32, true)       \
  F(ceilHeightOn, 256, 32, true)        \
  F(floorHeightOff, 288, 32, true)      \
  F(floorHeightOn, 320, 32, true)       \
  F(anchorA, 352, 16, true)             \
  F(anchorB, 368, 16, true)             \
  F(crushing, 384, 1, false)            \
  F(ceilScrollFracX, 385, 8, false)     \
  F(ceilScrollFracY, 393, 8, false)     \
  F(floorScrollFracX, 401, 8, false)    \
  F(hurtType, 409, 3, false)            \
  F(lightFloorPalette, 412, 4, false)   \
  F(floorScrollFracY, 416, 8, false)    \
  F(locked, 424, 1, false)              \
  F(flowSpeed, 425, 10, false)          \
  F(flowAngle, 435, 11, false)          \
  F(flowAlways, 446, 1, false)          \
  F(noMonsters, 447, 1, false)          \
  F(swayPhase, 448, 11, false)          \
  F(swayRange, 459, 5, false)           \
  F(swaySpeed, 464, 12, true)           \
  F(swayAlways, 476, 1, false)          \
  F(swayFloor, 477, 1, false)           \
  F(swayCeiling, 478, 1, false)

// The actors' names: the push flags of the use action and of walls leading
// into the sector, the player-death trigger and the floor damage field.
#define XSECTOR_ALIASES(F)             \
  XRECORD_COMMON_ALIASES(F)            \
  F(pushTrigger, 186, 1, false)        \
  F(wallPushTrigger, 191, 1, false)    \
  F(deathTrigger, 190, 1, false)       \
  F(damageType, 409, 3, false)         \
  F(underwater, 156, 1, false)         \
  F(depth, 157, 3, false)

// name() reads a field, name(v) stores the low bits of v.
#define XRECORD_ACCESSORS(name, bit, width, sgn)                                  \
  int32_t name() const { return XGetBits(raw, bit, width, sgn); }                 \
  void name(int32_t v) { XSetBits(raw, bit, width, v); }
// The # turns the field's name into the text of the row, and the trailing comma lets the rows
// follow each other inside one brace list.
#define XRECORD_DEF(name, bit, width, sgn) {#name, bit, width, sgn},

// Sizes in bytes, giving 448, 192 and 480 bits. The sprite record is full to its last bit, so a
// field added after thinkState would need a larger record and would change the stored layout.
constexpr int kXSpriteSize = 56;
constexpr int kXWallSize = 24;
constexpr int kXSectorSize = 60;

// The raw bytes are the only data, so a record can be copied or stored as a plain block. There is
// no constructor: a local XSprite holds indeterminate bytes unless it is declared with {}.
struct XSprite {
  uint8_t raw[kXSpriteSize];
  // Each row becomes two overloads: health() reads bits 224 to 235, and health(v) stores the low
  // 12 bits of v there.
  XSPRITE_FIELDS(XRECORD_ACCESSORS)
  XSPRITE_ALIASES(XRECORD_ACCESSORS)
};

struct XWall {
  uint8_t raw[kXWallSize];
  XWALL_FIELDS(XRECORD_ACCESSORS)
  XWALL_ALIASES(XRECORD_ACCESSORS)
};

struct XSector {
  uint8_t raw[kXSectorSize];
  XSECTOR_FIELDS(XRECORD_ACCESSORS)
  XSECTOR_ALIASES(XRECORD_ACCESSORS)
};

// Catches a data member or virtual function added to a struct, which would make it larger than the
// stored record.
static_assert(sizeof(XSprite) == kXSpriteSize);
static_assert(sizeof(XWall) == kXWallSize);
static_assert(sizeof(XSector) == kXSectorSize);

inline constexpr XFieldDef kXSpriteFields[] = {XSPRITE_FIELDS(XRECORD_DEF)};
// A table of its own, as most of its rows name bits already listed in kXSpriteFields; it does not
// go through XFieldsFit.
inline constexpr XFieldDef kXSpriteAliases[] = {XSPRITE_ALIASES(XRECORD_DEF)};
inline constexpr XFieldDef kXWallFields[] = {XWALL_FIELDS(XRECORD_DEF)};
inline constexpr XFieldDef kXSectorFields[] = {XSECTOR_FIELDS(XRECORD_DEF)};

// Fields must lie inside their record and must not overlap.
constexpr bool XFieldsFit(const XFieldDef* f, int n, int bytes) {
  for (int i = 0; i < n; i++) {
    // Ending exactly at the record's last bit is allowed: 416 + 32 = 448 = 56 * 8.
    if (f[i].width < 1 || f[i].width > 32 || f[i].bit + f[i].width > bytes * 8) return false;
    // Comparing with the previous row is enough, because rows that each start after the one before
    // cannot overlap any earlier one. A row out of order fails even when its bits are free.
    if (i > 0 && f[i].bit < f[i - 1].bit + f[i - 1].width) return false;
  }
  return true;
}
// Evaluated while compiling, so a bad row breaks the build before it can damage a stored record.
static_assert(XFieldsFit(kXSpriteFields, sizeof kXSpriteFields / sizeof *kXSpriteFields, kXSpriteSize));
static_assert(XFieldsFit(kXWallFields, sizeof kXWallFields / sizeof *kXWallFields, kXWallSize));
static_assert(XFieldsFit(kXSectorFields, sizeof kXSectorFields / sizeof *kXSectorFields, kXSectorSize));
