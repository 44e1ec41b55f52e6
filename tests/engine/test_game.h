// What the engine's tests give the engine in place of the game: the engine's
// stand-alone routines, with an input poll that counts its calls.  Installed
// in gGame before any test runs.
#pragma once

#include <cstdint>

// Calls of the input poll since the last reset.
extern int32_t gTestPolls;
