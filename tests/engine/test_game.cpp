/*
 * Initialising kInstalled assigns gGame as a side effect, with netPollInput replaced by a counter.
 */
#include "tests/engine/test_game.h"

#include "src/engine/game_interface.h"

int32_t gTestPolls = 0;

namespace {

GameInterface TestGame() {
  GameInterface game = engineAloneInterface();
  game.netPollInput = [] { gTestPolls++; };
  return game;
}

const bool kInstalled = (gGame = TestGame(), true);

}  // namespace
