// STAND-INS: the interfaces of game modules that later work builds, as the
// program's start-up, main loop, game tick and level start call them, each
// with the smallest body that lets the program run honestly (nothing
// pretends to be a finished module; what is missing is said at each
// section, with the issue that builds the real module).  When a real module
// lands, its section here and its file in src/standin/ are deleted and the
// callers include the real header instead.
#pragma once

#include <cstdint>

#include "src/actor_services.h"  // kMaxPlayers, PlayerRecord
#include "src/controls.h"
#include "src/settings.h"

// ---- The monster kinds of issue 26 (src/standin/ai_kind.h): declared in
// their real header (src/ai.h). ------------------------------------------------

// ---- The shell services the game answers (src/standin/services.cpp) --------

// Installs the game's ShellServices: netPollInput and ctrlKeyEvent go to the
// network layer and the controls, the palettes to the screen module, the
// view's routines (messages, interpolation, view sprites, window) to the
// view, ReadSetup to the configuration module; the rest stay the
// recording doubles.
void standinInstallServices();
