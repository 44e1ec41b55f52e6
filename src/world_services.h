// The game-world modules the level logic calls: the callback table, the
// sequence player, the effect pool and the gibs.
#pragma once

#include "callback.h"
#include "fx.h"
#include "gib.h"
#include "seq.h"
