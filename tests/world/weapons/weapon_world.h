// Small worlds for the weapon tests: the player world with player 0 spawned
// in the room facing east, the kit's weapon animations locked, and helpers
// that arm the player and run its weapon.
#pragma once

#include <cstdint>
#include <vector>

#include "src/weapon.h"
#include "tests/world/player/player_world.h"

class WeaponWorld : public PlayerWorld {
 public:
  WeaponWorld();
  ~WeaponWorld();

  PlayerRecord& p() { return P(0); }
  // The weapon held, with n of its ammunition.
  void Give(int weapon, int n = 0);
  // The weapon up in a state, its animation run out.
  void Hold(int weapon, int state, int n = 0);
  void Akimbo() { p().powerupTime[kPowerUpAkimbo] = 3600; }
  void Buttons(uint32_t buttons) { p().input.buttons = buttons; }
  // Weapon processes alone, without moving the player.
  void Process(int n = 1);
  // Processes until the running animation is over (at most limit ticks).
  void Settle(int limit = 200);
  // A standing dude on the aim line at (x, y), a target for auto-aim.
  int Target(int32_t x, int32_t y, int type = 201);
};

// The calls of a name the spy saw, argument lists in order.
std::vector<std::vector<int32_t>> Calls(const char* name);
