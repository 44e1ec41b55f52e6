// Linked into the programs that test the game over the engine: the game is
// connected to the engine before any test runs, as at the game's start-up.
#include "src/engine_hooks.h"

namespace {
const bool kGameConnected = (gameConnectEngine(), true);
}  // namespace
