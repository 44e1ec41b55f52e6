// The game-world modules the level logic calls: the callback table, the
// sequence player, the effect pool and the gibs.
#pragma once

#include "src/callback.h"
#include "src/fx.h"
#include "src/gib.h"
#include "src/seq.h"
