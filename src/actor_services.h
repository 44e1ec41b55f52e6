// What the world code uses of the actors, the AI, the items and the player.
#pragma once

#include "src/actor.h"
#include "src/ai.h"
#include "src/items.h"
#include "src/player.h"
