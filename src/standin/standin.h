// STAND-INS: the interfaces of game modules that later work builds, as the
// program's start-up, main loop, game tick and level start call them, each
// with the smallest body that lets the program run honestly (nothing
// pretends to be a finished module; what is missing is said at each
// section, with the issue that builds the real module).  When a real module
// lands, its section here and its file in src/standin/ are deleted and the
// callers include the real header instead.
#pragma once

#include <cstdint>
#include <vector>

#include "src/actor_services.h"  // kMaxPlayers, PlayerRecord
#include "src/controls.h"
#include "src/settings.h"

// ---- The monsters' AI (src/standin/ai.cpp; issue 25), the weapons and their
// animations (src/standin/weapon.cpp, weapon_burst.cpp, qav.cpp; issue 24):
// declared in their real headers (src/ai.h, src/weapon.h, src/qav.h). --------

// ---- Online services (src/standin/online.cpp; issue 30): none exist here ---

int32_t mpathInit();
int32_t engageInit();
int32_t heatInit();
int32_t tenDrekoInit();
void tenPreGame();

// ---- The network game (src/standin/network_game.cpp; issue 30) -------------
// No transport exists: nothing is sent or received, so a game has one player.
// The routines are declared in src/network.h; the packets that would have
// gone out are kept (the last 64) for tests.

std::vector<std::vector<uint8_t>>& netStandinSent();

// ---- The shell services the game answers (src/standin/services.cpp) --------

// Installs the game's ShellServices: netPollInput and ctrlKeyEvent go to the
// network layer and the controls, the palettes to the screen module, the
// view's routines (messages, interpolation, view sprites, window) to the
// view, ReadSetup to the configuration stand-in above; the rest stay the
// recording doubles.
void standinInstallServices();
