// The game's side of the engine interface (src/engine/game_interface.h): the
// tile store, the shell and the world database answer the engine's calls.
#pragma once

// Fills gGame with the game's routines; the game calls it once at start-up,
// before the engine starts, and so do tools and tests that run the engine
// over the game's tiles and world.
void gameConnectEngine();
