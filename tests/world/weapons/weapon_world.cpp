/*
 * Arms player 0 and runs its weapon code for a chosen number of ticks. Hold builds on Give to put
 * a weapon up in a given state, and Process or Settle then step weaponProcess alone. The
 * destructor clears gInfiniteAmmo, a global that would otherwise carry into the next test.
 */
#include "tests/world/weapons/weapon_world.h"

#include "src/actor_services.h"
#include "src/messages.h"
#include "tests/support/actor_spy.h"
#include "tests/support/tables.h"

namespace {
constexpr int kFigure = 3240;
}

WeaponWorld::WeaponWorld() : PlayerWorld(1) {
  // Angles toward targets need the arctangent.
  InstallTestTables();
  Spawn(0);
  p().input.weapon = 0;
  gPlayerProfile[0].autoAim = 0;
  // Last, so that calls recorded during the spawn do not show up in Calls.
  actorSpyReset();
}

WeaponWorld::~WeaponWorld() { gInfiniteAmmo = 0; }

void WeaponWorld::Give(int weapon, int n) {
  p().hasWeapon[weapon] = 1;
  int type = gWeaponInfo[weapon].ammoType;
  // A negative ammoType has no slot in ammo, so n is dropped.
  if (type >= 0) p().ammo[type] = n;
}

void WeaponWorld::Hold(int weapon, int state, int n) {
  Give(weapon, n);
  p().weapon = uint8_t(weapon);
  p().weaponAmmoType = gWeaponInfo[weapon].ammoType;
  p().weaponState = state;
  p().weaponTimer = 0;
  p().qavId = -1;
  p().qavClient = -1;
  p().qavLoop = 0;
}

void WeaponWorld::Process(int n) {
  for (int i = 0; i < n; i++) weaponProcess(&p());
}

void WeaponWorld::Settle(int limit) {
  for (int i = 0; i < limit && p().weaponTimer > 0; i++) weaponProcess(&p());
}

int WeaponWorld::Target(int32_t x, int32_t y, int type) {
  int n = AddStanding(room, x, y, 0, kStatDude, type, kFigure);
  AddXSprite(n)->health(4000);
  sprite[n].flags = 0x1101;
  sprite[n].flags2 |= 8;
  return n;
}

std::vector<std::vector<int32_t>> Calls(const char* name) { return actorSpyArgs(name); }
