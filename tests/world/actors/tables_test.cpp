// The actors' constant tables: rows checked against their source by hand,
// and invariants that a slipped column or a wrong row would break.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "src/actor.h"
#include "src/items.h"

namespace {

// Compares the constant tables of dudes, things, missiles, explosions, vectors and items with
// numbers written out here. No world is built and no test changes a table, so the tests can run in
// any order. Some tests compare chosen rows field by field; others walk a whole table and check
// ranges and relations that its rows must keep. Most tables are indexed by type less a base, as in
// this accessor, which does no range check: type 201 is row 1. A deliberate change to a table must
// be made here as well.
const DudeInfo& Dude(int type) { return gDudeInfo[type - kDudeBase]; }

// One expected row in plain ints. The rows below are filled by position, so the order of these
// fields is the order of the numbers, and a field put in the middle shifts the ones after it.
struct DudeRow {
  int type;
  int seq, health, mass, clip, eye, aim, hearing, sight, fov, burn, recoil, retarget, retargetKin, triggers;
  int forward, sidestep, back, turn;
  std::vector<int> gibs;
  std::vector<int> factors;
};

TEST(ActorTables, DudeRowsMatchTheirSource) {
  // To read a row: type 201 has base sequence 4096, health 40, mass 70 and clip distance 48.
  // Health here is in whole points, while a living dude carries sixteenths, so 40 becomes 640 in
  // play.
  const DudeRow kRows[] = {
      {201, 4096, 40, 70, 48, 41, 20, 10240, 51200, 512, 10, 8, 256, 16, 1, 46603, 34952, 13981, 256, {15, -1, -1},
       {256, 256, 96, 256, 256, 256, 192}},
      {204, 4608, 80, 200, 48, 128, 20, 10240, 51200, 512, 10, 15, 256, 16, 1, 23301, 23301, 13981, 256, {15, -1, -1},
       {256, 256, 32, 128, 256, 64, 128}},
      {208, 11008, 100, 200, 64, 13, 5, 2048, 5120, 512, 10, 15, 256, 16, 0, 0, 0, 0, 0, {-1, -1, -1},
       {0, 0, 0, 0, 0, 0, 0}},
      {213, 6144, 10, 5, 32, -5, -5, 5120, 51200, 682, 10, 10, 256, 16, 0, 58254, 46603, 34952, 384, {7, -1, -1},
       {64, 256, 256, 96, 256, 64, 256}},
      {229, 10240, 800, 1500, 128, 0, 0, 25600, 51200, 512, 10, 10, 256, 16, 1, 58254, 58254, 34952, 384,
       {7, -1, -1}, {3, 1, 4, 4, 0, 4, 3}},
      {240, 4096, 30, 70, 48, 41, 20, 10240, 51200, 341, 100, 100, 0, 0, 0, 46603, 34952, 13981, 160, {7, 5, -1},
       {256, 256, 256, 256, 256, 256, 256}},
      {245, 12544, 50, 70, 48, 46, 20, 2560, 0, 341, 10, 8, 256, 16, 1, 58254, 46603, 34952, 384, {15, -1, -1},
       {288, 288, 288, 288, 288, 288, 288}},
      {253, 10752, 25, 70, 48, 41, 20, 12800, 51200, 341, 10, 10, 256, 16, 1, 116508, 81555, 69905, 384,
       {7, -1, -1}, {256, 256, 256, 256, 256, 256, 256}},
  };
  for (const DudeRow& r : kRows) {
    // Puts the type into the message of any check that fails in this pass, as the checks
    // themselves name only the field.
    SCOPED_TRACE(r.type);
    const DudeInfo& d = Dude(r.type);
    EXPECT_EQ(d.seqStartID, r.seq);
    EXPECT_EQ(d.startHealth, r.health);
    EXPECT_EQ(d.mass, r.mass);
    EXPECT_EQ(d.clipDist, r.clip);
    EXPECT_EQ(d.eyeHeight, r.eye);
    EXPECT_EQ(d.aimHeight, r.aim);
    EXPECT_EQ(d.hearingRange, r.hearing);
    EXPECT_EQ(d.sightRange, r.sight);
    EXPECT_EQ(d.fieldOfView, r.fov);
    EXPECT_EQ(d.burnThreshold, r.burn);
    EXPECT_EQ(d.recoilThreshold, r.recoil);
    EXPECT_EQ(d.retargetChance, r.retarget);
    EXPECT_EQ(d.retargetKinChance, r.retargetKin);
    EXPECT_EQ(d.usesTriggers, r.triggers);
    EXPECT_EQ(d.forwardAccel, r.forward);
    EXPECT_EQ(d.sidestepAccel, r.sidestep);
    EXPECT_EQ(d.backAccel, r.back);
    EXPECT_EQ(d.turnRate, r.turn);
    // Copied into vectors because comparing the raw arrays would compare addresses; a failure then
    // also prints both lists.
    EXPECT_EQ(std::vector<int>(d.gibTypes, d.gibTypes + 3), r.gibs);
    EXPECT_EQ(std::vector<int>(d.damageFactor, d.damageFactor + kDamageMax), r.factors);
  }
  // The two templates are reached by row number, with no base taken off.
  const DudeInfo& human = gDudeInfo[kDudeTemplateHuman];
  const DudeInfo& beast = gDudeInfo[kDudeTemplateBeast];
  EXPECT_EQ(human.seqStartID, 12032);
  EXPECT_EQ(beast.seqStartID, 10496);
  EXPECT_EQ(beast.aimHeight, 20);
  EXPECT_EQ(beast.gibTypes[0], 7);
  EXPECT_EQ(human.damageFactor[6], 288);
  EXPECT_EQ(beast.damageFactor[6], 288);
}

// Row 0, type 200, must be blank, so the loop over the real rows starts at 1. The players' rows
// 232 to 238 are compared byte by byte with row 231, but only up to scaledDamageFactor; what lies
// from that field on may differ between them.
TEST(ActorTables, DudeRowsKeepTheirInvariants) {
  const DudeInfo& zero = Dude(200);
  EXPECT_EQ(zero.seqStartID, 0);
  EXPECT_EQ(zero.startHealth, 0);
  EXPECT_EQ(zero.reserved1, 0);
  EXPECT_EQ(zero.alertChance, 0);
  for (int i = 0; i < kDamageMax; i++) EXPECT_EQ(zero.damageFactor[i], 0);
  for (int row = 1; row < kDudeInfoRows; row++) {
    SCOPED_TRACE(row + kDudeBase);
    const DudeInfo& d = gDudeInfo[row];
    EXPECT_EQ(d.reserved1, 1200);
    EXPECT_EQ(d.reserved2, 0);
    EXPECT_EQ(d.reserved3, 0);
    EXPECT_EQ(d.alertChance, 32768);
    // The remainder must be 0, so 4096 (16 * 256) passes and 4097 would not.
    EXPECT_EQ(d.seqStartID % 256, 0) << "sequences come in blocks of 256";
    EXPECT_GT(d.startHealth, 0);
    EXPECT_GT(d.mass, 0);
    EXPECT_GT(d.clipDist, 0);
    for (int f : d.damageFactor) EXPECT_TRUE(f >= 0 && f <= 512) << f;
  }
  // The players' rows are one row eight times.
  for (int type = 232; type <= 238; type++)
    EXPECT_EQ(std::memcmp(&Dude(type), &Dude(231), offsetof(DudeInfo, scaledDamageFactor)), 0) << type;
  // The sequence bases by type, as the content needs them.
  const std::map<int, std::vector<int>> kBases = {
      {4096, {201, 230, 240, 243}}, {11520, {202, 246}}, {4352, {203, 205, 241, 242, 244}}, {4608, {204}},
      {4864, {206}}, {5120, {207}}, {11008, {208}}, {11264, {209}}, {5376, {210}}, {5632, {211}}, {5888, {212}},
      {6144, {213}}, {6400, {214}}, {6656, {215}}, {6912, {216}}, {7168, {217}}, {7424, {218}}, {7680, {219}},
      {7936, {220}}, {8192, {221}}, {8448, {222}}, {8704, {223}}, {8960, {224}}, {9216, {225}}, {9472, {226}},
      {9728, {227}}, {9984, {228}}, {10240, {229}}, {12544, {239, 245}}, {12800, {247}}, {13056, {248}},
      {13312, {249}}, {13568, {250, 252}}, {10752, {251, 253}}, {12032, {231, 232, 233, 234, 235, 236, 237, 238}}};
  // Counts the types looked up, so that a dude added to the table but not to the list above is
  // noticed.
  int listed = 0;
  for (const auto& [base, types] : kBases)
    for (int type : types) {
      EXPECT_EQ(Dude(type).seqStartID, base) << type;
      listed++;
    }
  // kDudeMax is one past the last type and row 0 is left out: types 201 to 253 make 53.
  EXPECT_EQ(listed, kDudeMax - kDudeBase - 1);
}

TEST(ActorTables, ThingRowsMatchTheirSource) {
  // Filled by position like DudeRow, with the seven damage factors in a list at the end.
  struct Row {
    int type, health, mass, clip, flags, elasticity, tolerance, spriteFlags, picture, shade, palette, sx, sy;
    std::vector<int> factors;
  } kRows[] = {
      {400, 25, 250, 32, 11, 4096, 80, 0x180, 907, 0, 0, 0, 0, {256, 256, 128, 64, 0, 0, 128}},
      {413, 1000, 0, 0, 8, 0, 0, 0, -1, 0, 0, 0, 0, {0, 0, 128, 256, 0, 0, 512}},
      {423, 0, 1, 1, 2, 0, 0, 0, 1147, 0, 10, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {427, 60, 5, 32, 3, 40960, 1280, 0x101, 3405, 0, 0, 40, 40, {128, 64, 256, 256, 0, 0, 64}},
      {431, 150, 30, 48, 3, 32768, 1600, 0x101, 800, -128, 0, 48, 48, {64, 64, 112, 64, 0, 96, 96}},
      {432, 1, 30, 48, 3, 32768, 1600, 0, 2443, -128, 0, 16, 16, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.type);
    // Things have their own base, so the row is the type less kThingBase.
    const ThingProps& t = gThingInfo[r.type - kThingBase];
    EXPECT_EQ(t.startHealth, r.health);
    EXPECT_EQ(t.mass, r.mass);
    EXPECT_EQ(t.clipDist, r.clip);
    EXPECT_EQ(t.thingFlags, r.flags);
    EXPECT_EQ(t.elasticity, r.elasticity);
    EXPECT_EQ(t.landingTolerance, r.tolerance);
    EXPECT_EQ(t.spriteFlags, r.spriteFlags);
    EXPECT_EQ(t.picture, r.picture);
    EXPECT_EQ(t.shade, r.shade);
    EXPECT_EQ(t.palette, r.palette);
    EXPECT_EQ(t.scaleX, r.sx);
    EXPECT_EQ(t.scaleY, r.sy);
    EXPECT_EQ(std::vector<int>(t.damageFactor, t.damageFactor + kDamageMax), r.factors);
  }
  for (const ThingProps& t : gThingInfo) {
    // 0xB is bits 0, 1 and 3. The values 11, 8, 2 and 3 in the rows above all pass; a row with bit
    // 2 (value 4) set would fail.
    EXPECT_EQ(t.thingFlags & ~0xB, 0) << "only movable, gravity and bit 3";
    EXPECT_TRUE(t.elasticity >= 0 && t.elasticity < 65536);
    // Only movable things need a mass: type 413 has flags 8 and a mass of 0, which is allowed.
    if (t.thingFlags & 1) {
      EXPECT_GT(t.mass, 0) << "a movable thing has a mass";
    }
    // Holds for unscaled rows too, where both are 0.
    EXPECT_EQ(t.scaleX, t.scaleY);
  }
}

TEST(ActorTables, EveryMissileHasASpeedAndAnAppearance) {
  // The missiles that have no picture of their own, listed by type.
  const int kBySequence[] = {304, 305, 308, 309, 310, 312, 313, 314};
  for (int type = kMissileBase; type < kMissileMax; type++) {
    SCOPED_TRACE(type);
    const MissileProps& m = gMissileInfo[type - kMissileBase];
    EXPECT_GT(m.velocity, 0);
    EXPECT_GT(m.scaleX, 0);
    EXPECT_EQ(m.scaleX, m.scaleY);
    EXPECT_GT(m.clipDist, 0);
    EXPECT_EQ(m.reserved, 0);
    bool bySequence = std::find(std::begin(kBySequence), std::end(kBySequence), type) != std::end(kBySequence);
    // Works both ways: a listed type that has a picture fails, and so does an unlisted type
    // without one.
    EXPECT_EQ(m.picture == 0, bySequence);
  }
  const MissileProps& first = gMissileInfo[0];
  EXPECT_EQ(first.picture, 2138);
  EXPECT_EQ(first.velocity, 978670);
  EXPECT_EQ(first.angleOffset, 512);
  EXPECT_EQ(first.shade, -16);
  // kMissileMax is one past the last type, hence the extra 1 taken off.
  const MissileProps& last = gMissileInfo[kMissileMax - 1 - kMissileBase];
  EXPECT_EQ(last.picture, 3056);
  EXPECT_EQ(last.velocity, 1747626);
  EXPECT_EQ(gMissileInfo[303 - kMissileBase].clipDist, 4);
  EXPECT_EQ(gMissileInfo[307 - kMissileBase].shade, -24);
}

// Explosions are indexed by their type directly, with no base. Single cells are picked from
// several rows, and the radius is checked in all of them.
TEST(ActorTables, ExplosionRowsMatchTheirSource) {
  const ExplosionProps& small = gExplodeInfo[0];
  EXPECT_EQ(small.size, 40);
  EXPECT_EQ(small.radius, 75);
  EXPECT_EQ(small.concussion, 450);
  const ExplosionProps& big = gExplodeInfo[2];
  EXPECT_EQ(big.directDamage, 40);
  EXPECT_EQ(big.directDamageRandom, 15);
  EXPECT_EQ(big.shakeStrength, 240);
  EXPECT_EQ(big.flash, 80);
  const ExplosionProps& napalm = gExplodeInfo[5];
  EXPECT_EQ(napalm.burnTime, 10);
  EXPECT_EQ(napalm.size, 160);
  EXPECT_EQ(gExplodeInfo[6].activeTime, 30);
  EXPECT_EQ(gExplodeInfo[7].concussion, 800);
  EXPECT_EQ(gExplodeInfo[7].burnTime, 5);
  for (const ExplosionProps& e : gExplodeInfo) EXPECT_GT(e.radius, 0);
}

TEST(ActorTables, VectorRowsAndSharedSurfaceTables) {
  const VectorProps& fork = gVectorInfo[0];
  EXPECT_EQ(fork.damageType, 2);
  EXPECT_EQ(fork.damage, 17);
  EXPECT_EQ(fork.impulse, 174762);
  EXPECT_EQ(fork.range, 1152);
  EXPECT_EQ(fork.dropChance, 20480);
  EXPECT_EQ(gVectorInfo[9].damageType, 3);
  EXPECT_EQ(gVectorInfo[9].damage, 50);
  // 255 lies outside the seven damage types, 0 to 6, that the factor lists above cover, so this
  // row's type cannot be used as an index into them.
  EXPECT_EQ(gVectorInfo[19].damageType, 255);
  EXPECT_EQ(gVectorInfo[19].range, 2560);
  EXPECT_EQ(gVectorInfo[20].burnTime, 15);
  EXPECT_EQ(gVectorInfo[21].damageType, 5);
  EXPECT_EQ(gVectorInfo[21].damage, 25);

  // Compares the complete surface tables of two vector rows, over all surfaces at once.
  auto same = [](int a, int b) {
    return std::memcmp(gVectorInfo[a].surface, gVectorInfo[b].surface, sizeof gVectorInfo[a].surface) == 0;
  };
  // Rows that share a surface table: T2 (1, 4), T3 (2, 3, 5), T4 (6, 16),
  // T5 (7-9, 14, 15, 17, 18), T6 (10-13), T8 (20, 21).
  const std::vector<std::vector<int>> kShared = {
      {1, 4}, {2, 3, 5}, {6, 16}, {7, 8, 9, 14, 15, 17, 18}, {10, 11, 12, 13}, {20, 21}};
  // Each member is compared with the first of its group, which is enough to show that the whole
  // group is equal.
  for (const auto& group : kShared)
    for (int v : group) EXPECT_TRUE(same(group[0], v)) << group[0] << " and " << v;
  // Rows from different groups must differ; without this, the checks above would also pass if all
  // the tables were alike.
  EXPECT_FALSE(same(0, 1));
  EXPECT_FALSE(same(2, 6));

  // Gives one surface entry as four numbers in the order wallEffect, effect1, effect2, sound, so
  // that a whole entry is compared in one check.
  auto cell = [](int v, int surface) {
    const SurfaceImpact& s = gVectorInfo[v].surface[surface];
    return std::vector<int>{s.wallEffect, s.effect1, s.effect2, s.sound};
  };
  EXPECT_EQ(cell(0, 1), (std::vector<int>{43, 5, -1, 500}));
  // The wallEffect 43 is the sprite type that the sample level test looks for as the bullet hole
  // after firing vector 2.
  EXPECT_EQ(cell(2, 1), (std::vector<int>{43, 5, 7, 510}));
  EXPECT_EQ(cell(2, 9), (std::vector<int>{43, -1, -1, 513}));
  EXPECT_EQ(cell(6, 3), (std::vector<int>{-1, 6, -1, 502}));
  EXPECT_EQ(cell(10, 14), (std::vector<int>{-1, 5, -1, -1}));
  // Surfaces missing from this list, such as 5, are not claimed to match.
  for (int s : {1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(cell(19, s), (std::vector<int>{-1, 34, 35, -1})) << s;
  // Surfaces 0 and 13 must be blank in every vector row, whichever table the row shares.
  for (int v = 0; v < kVectorMax; v++) {
    EXPECT_EQ(cell(v, 0), (std::vector<int>{-1, -1, -1, -1})) << "surface 0 of " << v;
    EXPECT_EQ(cell(v, 13), (std::vector<int>{-1, -1, -1, -1})) << "surface 13 of " << v;
  }
  // Row 20 shares its table with row 21, so this covers both.
  for (int s = 0; s < kSurfMax; s++) EXPECT_EQ(cell(21, s), (std::vector<int>{-1, -1, -1, -1}));
}

// The vector comparison also checks the length: kDifficultyMax must be 5. The factors fall from
// 512 to 160 as the index rises.
TEST(ActorTables, DifficultyFactors) {
  EXPECT_EQ(std::vector<int>(gDifficultyFactor, gDifficultyFactor + kDifficultyMax),
            (std::vector<int>{512, 384, 256, 208, 160}));
}

TEST(ItemTables, RowsMatchTheirSource) {
  // Item types start at 100, so item(118) reads row 18. It returns a copy of the row.
  auto item = [](int type) { return gItemInfo[type - 100]; };
  EXPECT_EQ(item(100).picture, 2552);
  EXPECT_EQ(item(100).xrepeat, 32);
  EXPECT_EQ(item(106).picture, -1);
  EXPECT_EQ(item(106).xrepeat, 255);
  EXPECT_EQ(item(107).packItem, 0);
  EXPECT_EQ(item(118).picture, 830);
  EXPECT_EQ(item(118).xrepeat, 80);
  EXPECT_EQ(item(118).yrepeat, 64);
  EXPECT_EQ(item(118).packItem, 1);
  EXPECT_EQ(item(125).packItem, 3);
  EXPECT_EQ(item(129).xrepeat, 48);
  EXPECT_EQ(item(140).xrepeat, 64);
  EXPECT_EQ(item(146).palette, 7);
  EXPECT_EQ(item(147).shade, -128);
  EXPECT_EQ(item(148).palette, 7);
  EXPECT_EQ(item(148).picture, 3558);
  // Stops at 146 because 147 has a shade of its own, -128, checked above.
  for (int type = 100; type <= 146; type++) EXPECT_EQ(item(type).shade, -8) << type;
  int packs = 0;
  // Slot 0 is a real pack slot, held by item 107, so the test is >= 0 and not > 0.
  for (const ItemProps& i : gItemInfo) packs += i.packItem >= 0;
  EXPECT_EQ(packs, 5);
  // Ammo items start at type 60 and weapon items at 40. So 67 is row 7, giving 4 of ammo type 2,
  // and 41 is row 1, giving weapon 3 with a count of 8.
  EXPECT_EQ(gAmmoItemInfo[67 - 60].count, 4);
  EXPECT_EQ(gAmmoItemInfo[67 - 60].ammoType, 2);
  EXPECT_EQ(gAmmoItemInfo[70 - 60].weapon, 10);
  EXPECT_EQ(gWeaponItemInfo[41 - 40].weapon, 3);
  EXPECT_EQ(gWeaponItemInfo[41 - 40].count, 8);
  EXPECT_EQ(gWeaponItemInfo[50 - 40].ammoType, 8);
  // The largest amount held of each ammo type, by index; type 0 holds none.
  const int kMax[] = {0, 100, 100, 500, 100, 50, 2880, 250, 100, 100, 50, 50};
  for (int i = 0; i < 12; i++) EXPECT_EQ(gAmmoInfo[i].max, kMax[i]) << i;
}

}  // namespace
