// Watches the calls into the actors' entry points (damage, hit-scans,
// launches and throws, AI, player) and into the sounds, events, callbacks,
// triggers, effects and 2-D tiles they start.  Test
// programs that link the spy are linked with --wrap on those entry points
// (tests/CMakeLists.txt): every call is logged with its arguments and then
// runs the real routine (the creators log after it, with the sprite made
// as the last argument).  Calls from inside the routine's own file are not
// seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SpyCall {
  std::string name;
  std::vector<int32_t> args;
};

// Calls since the last reset, in order.
const std::vector<SpyCall>& actorSpyCalls();
void actorSpyReset();
int actorSpyCount(const std::string& name);
// The arguments of each call of that name, in order.
std::vector<std::vector<int32_t>> actorSpyArgs(const std::string& name);
