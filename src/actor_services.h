// What the world code uses of the actors, the AI, the items and the player.
#pragma once

#include "actor.h"
#include "ai.h"
#include "items.h"
#include "player.h"
