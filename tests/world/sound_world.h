// The sound tests' world: the generated tables, one big room and a listener
// at the origin facing angle 0 (+x); the left ear is toward -y.
#pragma once

#include <gtest/gtest.h>

#include "src/db.h"
#include "src/engine/world.h"
#include "src/sfx.h"
#include "tests/support/tables.h"
#include "tests/support/world_builder.h"

class SoundWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCosineQuarter();
    ClearWorld();
    dbResetWorld();
    room = AddSquareRoom(-262144, -262144, 524288, -65536, 65536);
    listener = &sprite[AddTypedSprite(room, 0, 0, 0, 0, 231)];
    listener->angle = 0;
  }
  void TearDown() override { sfxSetListener(nullptr); }
  SpriteRec* Sprite(int32_t x, int32_t y) { return &sprite[AddTypedSprite(room, x, y, 0, 0, 0)]; }

  int room = -1;
  SpriteRec* listener = nullptr;
};
