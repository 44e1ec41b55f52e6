// What the game's shell relies on of the support library, the engine and
// the game world: the routines exist under the names and with the argument
// orders the shell calls (the lower layers' names where they differ, see
// docs/services.md), and the few behaviours the shell builds on.
#include <gtest/gtest.h>

#include <type_traits>

#include "src/db.h"
#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/engine/texcache.h"
#include "src/engine/world.h"
#include "src/eventq.h"
#include "src/fire.h"
#include "src/levels.h"
#include "src/lib/console.h"
#include "src/lib/control.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/lib/misc.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/lib/switches.h"
#include "src/lib/task_man.h"
#include "src/lib/trig.h"
#include "src/lib/util_lib.h"
#include "src/seq.h"
#include "src/tile.h"
#include "src/triggers.h"
#include "src/weather.h"
#include "tests/support/world_builder.h"

namespace {

// The type of the routine's address is compared while compiling, so a changed count, type or order
// of arguments stops the build with the routine's name as the message. An overloaded name does not
// compile here, because its address has no single type. Two arguments of the same type that change
// places leave the pointer type as it was and pass unnoticed.
#define SIGNATURE(name, type) static_assert(std::is_same_v<decltype(&name), type>, #name)

// Support library.
SIGNATURE(errSetSource, void (*)(const char*, int));
SIGNATURE(errSetHandler, ErrorHandler (*)(ErrorHandler));
SIGNATURE(RegisterShutdownFunction, void (*)(void (*)()));
// A 64-bit result holds sizes past 2^31 - 1, which an int32_t cannot.
SIGNATURE(FreeLinearSpace, int64_t (*)());
SIGNATURE(PhysicalMemorySize, int64_t (*)());
SIGNATURE(NextSwitch, int32_t (*)(const SwitchEntry*));
SIGNATURE(conInit, void (*)(int32_t));
SIGNATURE(conSetWindow, void (*)(int32_t, int32_t, int32_t, int32_t));
SIGNATURE(conFieldCenter, void (*)(int32_t, int32_t, int32_t, const char*, uint8_t));
SIGNATURE(keyHookInterrupt, void (*)());
SIGNATURE(keyReadTyped, int (*)());
SIGNATURE(KB_StringToScanCode, uint8_t (*)(const char*));
SIGNATURE(CONTROL_Startup, void (*)(int32_t, ControlTimeFunction, int32_t));
// The five prompts share one type, so this pins their number but not which of them comes first.
SIGNATURE(CONTROL_CalibrateJoystick, void (*)(ControlPrompt, ControlPrompt, ControlPrompt, ControlPrompt, ControlPrompt));
// The callback receives the same pointer type that is returned here and that TS_Terminate takes,
// so one kind of handle serves all three.
SIGNATURE(TS_ScheduleTask, TimerTask* (*)(void (*)(TimerTask*), int32_t, int32_t, void*));
SIGNATURE(TS_Dispatch, void (*)());
SIGNATURE(TS_Terminate, int32_t (*)(TimerTask*));
SIGNATURE(LoadCosineTable, void (*)(Resource&));
SIGNATURE(RotateXYAround, void (*)(int32_t*, int32_t*, int32_t, int32_t, int32_t));
SIGNATURE(gameRand, int32_t (*)());
SIGNATURE(gameSrand, void (*)(uint32_t));
// Engine.
SIGNATURE(findsector, void (*)(int32_t, int32_t, int16_t*));
SIGNATURE(floorzatpoint, int32_t (*)(int32_t, int32_t, int32_t));
SIGNATURE(placesprite, int (*)(int, int32_t, int32_t, int32_t));
SIGNATURE(vectorangle, int32_t (*)(int32_t, int32_t));
SIGNATURE(renderview, void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t));
SIGNATURE(rendermaskedlayer, void (*)());
SIGNATURE(fillview, void (*)(int32_t));
SIGNATURE(setviewwindow, void (*)(int32_t, int32_t, int32_t, int32_t));
SIGNATURE(presentframe, void (*)());
SIGNATURE(enginestartup, void (*)());
SIGNATURE(setdisplaymode, int32_t (*)(uint8_t, int32_t, int32_t));
SIGNATURE(settranstable, void (*)(uint8_t*));
SIGNATURE(glideStartup, void (*)());
SIGNATURE(glideShutdown, void (*)());
SIGNATURE(glideLoadPalette, void (*)(const uint8_t*));
SIGNATURE(glideConvertTextures, void (*)());
// Game world.
SIGNATURE(dbReadMapFile, int (*)(const char*, int32_t*, int32_t*, int32_t*, int16_t*, int16_t*, uint32_t*));
SIGNATURE(levelOpenIni, void (*)());
SIGNATURE(levelSetIniName, void (*)(const char*));
SIGNATURE(levelReadEpisodes, void (*)());
SIGNATURE(levelReadUserMap, void (*)(const char*));
SIGNATURE(levelMakeCurrent, bool (*)(int, int));
SIGNATURE(tileLoadArtSet, int (*)(int, const char*));
SIGNATURE(tileCloseArt, void (*)());
SIGNATURE(fireStartup, void (*)());
SIGNATURE(fireUpdate, void (*)());
SIGNATURE(trgAdvanceMotions, void (*)());
SIGNATURE(evqRunDue, void (*)(uint32_t));
SIGNATURE(seqAdvanceAll, void (*)(int));
SIGNATURE(evqIndexChannels, void (*)());

#undef SIGNATURE

// The run time's generator from seed 1: the first values of the LCG.
TEST(Services, RandFromSeedOne) {
  // The seed has to come first because each call moves the generator on. The first value matches
  // the sample generator of the C standard: 1 * 1103515245 + 12345 = 1103527590, and shifted right
  // by 16 bits that is 16838.
  gameSrand(1);
  const int32_t kFirst[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
  for (int32_t v : kFirst) EXPECT_EQ(gameRand(), v);
}

// Angles start at 0 along +x and reach 512 along +y, a quarter turn, so a full turn is 2048. The
// null vector has no direction and gives 0, the same as +x.
TEST(Services, VectorAngleOfTheNullVector) {
  InstallCosineQuarter();
  EXPECT_EQ(vectorangle(0, 0), 0);
  EXPECT_EQ(vectorangle(100, 0), 0);
  EXPECT_EQ(vectorangle(0, 100), 512);
}

// A point outside every sector: -1, and the sprite stays where it was listed.
TEST(Services, PlaceSpriteOutsideEverySector) {
  InstallCosineQuarter();
  ClearWorld();
  int room = AddSquareRoom(0, 0, 1024, -8192, 0);
  int s = AddTypedSprite(room, 512, 512, 0, 6, 0);
  // The world holds one room, so a point outside it is in no sector, and the refused move must
  // leave the sector and status numbers as they were.
  EXPECT_EQ(placesprite(s, 5000, 5000, 0), -1);
  EXPECT_EQ(sprite[s].sectnum, room);
  EXPECT_EQ(sprite[s].statnum, 6);
  bool listed = false;
  // sectnum alone could be right while the links are broken, so the room's list is walked from its
  // head to the negative end mark and the sprite has to turn up on the way.
  for (int i = sectorfirstsprite[room]; i >= 0; i = sectornextsprite[i]) listed |= i == s;
  EXPECT_TRUE(listed);
  // A move that succeeds returns the sector the point lies in and updates the sprite's
  // coordinates.
  EXPECT_EQ(placesprite(s, 100, 200, 0), room);
  EXPECT_EQ(sprite[s].x, 100);
}

}  // namespace
