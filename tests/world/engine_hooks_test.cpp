// The game connected to the engine (gameConnectEngine, as every program of
// the game does at start-up): the engine's calls land in the game's modules.
#include "src/engine_hooks.h"

#include <gtest/gtest.h>

#include "src/db.h"
#include "src/engine/game_interface.h"
#include "src/shell.h"
#include "src/tile.h"
#include "tests/support/world_builder.h"

namespace {

TEST(EngineHooks, TheEnginesCallsReachTheGame) {
  gameConnectEngine();
  shellResetCalls();
  gGame.netPollInput();
  EXPECT_EQ(shellCalls().netPollInput.load(), 1) << "the idle hook is the shell's input service";

  // The shading follows the game's fog flag.
  gFogMode = 1;
  EXPECT_EQ(gGame.tileShadeLookup(0x500, 12), 5 * 16 + 3);
  gFogMode = 0;
  EXPECT_EQ(gGame.tileShadeLookup(0x500, 12), 17);

  // Sprites go on the game's lists: appended at the tail of their sector's.
  ClearWorld();
  dbResetWorld();
  int room = AddSquareRoom(0, 0, 1024, -8192, 0);
  int a = gGame.dbHookCreateSprite(int16_t(room), 3);
  int b = gGame.dbHookCreateSprite(int16_t(room), 3);
  EXPECT_EQ(sectorfirstsprite[room], a);
  EXPECT_EQ(sectornextsprite[a], b);
  EXPECT_EQ(sprite[b].statnum, 3);
  EXPECT_EQ(sprite[b].clipradius, 32) << "made by the game's creator";
  gGame.dbHookMoveStatus(int16_t(a), 5);
  EXPECT_EQ(statusfirstsprite[5], a);
  gGame.dbHookDestroySprite(int16_t(b));
  EXPECT_EQ(sectornextsprite[a], -1);
}

}  // namespace
