// The choke overlay: while a hand chokes the viewed player the view draws a
// full-screen animation of it over the 3-D view, and the grip tightens.
//
// - The grip changes the world, so it runs only inside the game tick
//   (chokeTick), for every choked player, on each tick during which the
//   logic clock passes a multiple of 5; the view only draws (chokeDraw).
// - chokeDraw keeps its own time on engineclock and changes nothing of the
//   world; frame sounds play through the animation's triggers.
#pragma once

#include <cstdint>

#include "src/lib/resource.h"
#include "src/player.h"
#include "src/qav.h"

struct Choke;
using ChokeHitFunc = void (*)(Choke* pChoke, PlayerRecord* pPlayer);

struct Choke {
  const char* qavName = nullptr;  // none when loaded by id
  DictEntry* entry = nullptr;
  QAV* qav = nullptr;             // the locked data
  int32_t timeLeft = 0;           // clock units left in the animation
  int32_t lastClock = 0;          // engineclock at the last draw
  int32_t x = 0, y = 0;           // draw origin
  ChokeHitFunc onHit = nullptr;
};
extern Choke gChoke;

// The QAV by name (fatal "Could not load QAV %s\n" when missing), unless one
// is loaded already; stores the origin and the hit routine.
void chokeLoadByName(Choke* pChoke, int x, int y, const char* name, ChokeHitFunc onHit);
// The same by resource id ("Could not load QAV %d\n"); the origin is kept.
void chokeLoad(Choke* pChoke, int qavId, ChokeHitFunc onHit);
void chokeSetName(Choke* pChoke, const char* name, ChokeHitFunc onHit);
// Time left := the whole animation.
void chokeReset(Choke* pChoke);
// Draws the overlay's current frame with its origin at (x, y).
void chokeDraw(Choke* pChoke, int x, int y);
// The grip tightens: chokeTime grows with the difficulty, and beyond a
// threshold the player is blinded.
void chokeOnHit(Choke* pChoke, PlayerRecord* pPlayer);
// The game tick: the hit routine for every connected player whose chokeHand
// is set, when the tick passes a multiple of 5 of the logic clock.
void chokeTick(Choke* pChoke);
