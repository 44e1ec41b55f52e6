/*
 * Checks what trgPrepareLevel makes of a map before the first tick, and how teleporters and path
 * platforms behave when they run. The fixtures derive from LevelWorld, so the globals are emptied
 * before their members add rooms, markers and records. A test then adjusts fields, prepares the
 * level or pokes a sector, and reads the result from the world arrays, the event queue or the
 * recorded calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/actor_services.h"
#include "src/levels.h"
#include "src/lib/random.h"
#include "src/shell.h"
#include "src/world_services.h"
#include "tests/support/actor_spy.h"
#include "tests/support/child.h"
#include "tests/world/level/level_world.h"
#include "tests/support/sound_rig.h"

namespace {

struct Teleporter : LevelWorld {
  int pad = AddRoom(0, 0, 1024, -8192, 0, 604);
  // This floor lies 1024 lower than the pad's, which shows whether an arriving sprite keeps its
  // height above the floor.
  int far = AddRoom(8192, 0, 1024, -8192, 1024);
  XSector* x = AddXSector(pad);
  int dest = AddSprite(far, 8500, 500, 1024, kStatMarker, kMarkerWarpDest);
  Teleporter() {
    x->anchorA(dest);
    sprite[dest].angle = 1024;
  }
};

TEST(Teleports, PlayerGoesAndTheDudeThereIsHit) {
  Teleporter w;
  int monster = w.AddSprite(w.pad, 100, 100, 0, kStatDude, 201);
  int player = w.AddSprite(w.pad, 200, 100, -100, kStatDude, 232);
  int waiting = w.AddSprite(w.far, 8300, 300, 1024, kStatDude, 210);
  gVelocityX[player] = 99;
  w.x->param(4000);  // names a free slot: no source
  SoundRig sound({201});
  trgPokeSector(w.pad, w.x, kCommandOn);
  EXPECT_EQ(sprite[monster].sectnum, w.pad);  // a monster does not go where a dude stands
  EXPECT_EQ(sprite[player].sectnum, w.far);
  EXPECT_EQ(sprite[player].x, 8500);
  // The player was 100 above the pad's floor at 0 and arrives 100 above the far floor at 1024, so
  // at z 924.
  EXPECT_EQ(sprite[player].z, -100 + 1024);
  EXPECT_EQ(sprite[player].angle, 1024);
  // The old speed is dropped, and the previous location is set to the destination as well, so that
  // nothing worked out from the two sees a jump across the map.
  EXPECT_EQ(gVelocityX[player], 0);
  EXPECT_EQ(gSpritePrevLoc[player].x, 8500);
  EXPECT_EQ(actorSpyCount("playerUpdateEyeHeights"), 1);
  // The damage call is the first one recorded, ahead of the eye height update. Its source is -1
  // because param names a sprite slot that is not in use.
  EXPECT_EQ(actorSpyCalls().front().args, (std::vector<int32_t>{-1, waiting, 3, 4000}));
  EXPECT_EQ(sound.VoiceIds(), std::vector<int32_t>{201});
}

TEST(Teleports, NoDamageWithTheSettingAndOneDudePerActivation) {
  Teleporter w;
  // With this option set, the dude at the destination is spared, though it stands where it was hit
  // in the test above.
  gGameSettings.gameOptions = 2;
  int p1 = w.AddSprite(w.pad, 100, 100, 0, kStatDude, 231);
  int p2 = w.AddSprite(w.pad, 200, 100, 0, kStatDude, 232);
  w.AddSprite(w.far, 8300, 300, 1024, kStatDude, 210);
  trgPokeSector(w.pad, w.x, kCommandOn);
  EXPECT_EQ(actorSpyCount("actApplyDamage"), 0);
  EXPECT_EQ(sprite[p1].sectnum, w.far);
  EXPECT_EQ(sprite[p2].sectnum, w.pad);
}

TEST(Teleports, BadDestinationDoesNothing) {
  Teleporter w;
  int p = w.AddSprite(w.pad, 100, 100, 0, kStatDude, 231);
  // The three cases are no marker at all, a slot without a sprite, and a live sprite that is not a
  // warp marker.
  for (int bad : {-1, 4095, p}) {
    w.x->anchorA(bad);
    trgPokeSector(w.pad, w.x, kCommandOn);
    EXPECT_EQ(sprite[p].sectnum, w.pad) << bad;
  }
}

// Path markers 1 -> 2 -> 3 -> 1 around a platform.
struct Path : LevelWorld {
  int room = AddRoom(0, 0, 4096, -16384, 0);
  // The platform's first corner lies exactly on marker 1, so on arrival its first wall can be
  // compared with the marker's position.
  int platform = AddRoom(1024, 1024, 256, -16384, 0, 612);
  XSector* x = AddXSector(platform);
  int markers[3];
  Path() {
    const int32_t px[3] = {1024, 2048, 2048}, py[3] = {1024, 1024, 2048};
    for (int i = 0; i < 3; i++) {
      markers[i] = AddSprite(room, px[i], py[i], 0, kStatPathMarker, kMarkerPath);
      XSprite* m = AddXSprite(markers[i]);
      m->param1(i + 1);
      // param1 is a marker's own id and param2 the id of the next one; the last points back to 1
      // and closes the loop.
      m->param2(i == 2 ? 1 : i + 2);
      m->travelTime(2);
      m->holdTime(1);
      m->motionCurve(1);
    }
    // The sector names its first marker by id. Preparation looks that id up and stores the
    // sprite's index in anchorA.
    x->param(1);
    x->state(1);
  }
};

TEST(Paths, PlatformLoopsAroundItsMarkers) {
  Path w;
  trgPrepareLevel();
  EXPECT_EQ(w.x->anchorA(), w.markers[0]);
  EXPECT_EQ(gPathAnchor[w.platform], w.markers[0]);
  std::vector<int> visited;
  // Travel takes 2 * 12 = 24 units and the hold 12, about ten ticks a leg, so 200 ticks leave
  // ample room for two rounds of three.
  for (int i = 0; i < 200; i++) {
    int before = w.x->param();
    w.Tick();
    // param changes when a marker is reached, so the wall position is checked in that same tick.
    if (w.x->param() != before) {
      visited.push_back(w.x->param());
      int32_t dx = wall[sector[w.platform].firstwall].x;
      // Ids count from 1 and the array from 0.
      int m = w.markers[w.x->param() - 1];
      EXPECT_EQ(dx, sprite[m].x) << "arrived at " << w.x->param();
    }
  }
  ASSERT_GE(visited.size(), 6u);
  EXPECT_EQ(std::vector<int>(visited.begin(), visited.begin() + 6), (std::vector<int>{2, 3, 1, 2, 3, 1}));
}

TEST(Paths, MissingMarkerIsFatal) {
  Path w;
  // No marker has id 9. The error ends the process, so preparation runs in a child.
  w.x->param(9);
  ChildResult r = RunInChild([] { trgPrepareLevel(); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Unable to find path marker with id #9"), std::string::npos) << r.out;
}

TEST(LevelPreparation, StartTypesAndFlags) {
  LevelWorld w;
  int room = w.AddRoom(0, 0, 1024, -8192, 0);
  int s = w.AddSprite(room, 0, 0, 0, 0, 414);
  XSprite* x = w.AddXSprite(s);
  x->state(1);
  x->onShot(1);
  x->onUse(1);
  int bomb = w.AddSprite(room, 0, 0, 0, 0, 401);
  w.AddXSprite(bomb);
  int wallX = 2;
  w.AddXWall(wallX)->state(1);
  trgPrepareLevel();
  EXPECT_EQ(sprite[s].gamefield2, 414);
  // Slots without a sprite keep the -1 from the fixture, while the sprite above has its type
  // stored.
  EXPECT_EQ(sprite[4000].gamefield2, -1);
  // A sprite that starts switched on gets the full motion to match its state; the wall below is
  // treated the same way.
  EXPECT_EQ(x->motion(), 65536);
  EXPECT_EQ(sprite[s].flags2 & 7, 7);
  EXPECT_EQ(sprite[s].flags & 0x1100, 0x1100);
  EXPECT_EQ(XSpr(bomb)->armed(), 1);
  EXPECT_EQ(XWal(wallX)->motion(), 65536);
}

TEST(LevelPreparation, GeneratorsDrawRandomsInSpriteOrder) {
  LevelWorld w;
  int room = w.AddRoom(0, 0, 1024, -8192, 0);
  int gens[3];
  for (int i = 0; i < 3; i++) {
    gens[i] = w.AddSprite(room, 0, 0, 0, 0, int16_t(700 + i));
    XSprite* x = w.AddXSprite(gens[i]);
    x->travelTime(10);
    x->param1(int16_t(3 + i));
    x->returnState(1);
  }
  // The same seed is used twice: the three draws here predict those of the preparation. They match
  // only if it draws once per generator, in sprite order, with no other draw before or between.
  gameSrand(99);
  int32_t r[3] = {gameRand(), gameRand(), gameRand()};
  gameSrand(99);
  trgPrepareLevel();
  ASSERT_EQ(gEventQueue.fNodeCount, 3);
  for (int i = 0; i < 3; i++) {
    int32_t p1 = 3 + i;
    // The random part spreads the delay around the travel time. For the first generator, p1 is 3,
    // and a draw of 16384 gives (16384 * 3 >> 14) - 3 = 0, so the event is due at 10 * 12 = 120.
    // Smaller draws make it earlier and larger ones later.
    uint32_t due = uint32_t((10 + ((r[i] * p1) >> 14) - p1) * 12);
    bool found = false;
    // Queue entries start at index 1 and need not be in sprite order, so the generator is searched
    // for by its index.
    for (int k = 1; k <= 3; k++) {
      EventWord e(uint32_t(gEventQueue.elements[k].value));
      if (e.index() == gens[i]) {
        found = true;
        EXPECT_EQ(gEventQueue.elements[k].priority, due) << i;
        EXPECT_EQ(e.command(), kCommandRepeat);
      }
    }
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(sprite[gens[0]].flags & 0x8001, 0x8000);
}

// Channel receivers that post a level message when switched on.
struct StartSends : LevelWorld {
  int room = AddRoom(0, 0, 1024, -8192, 0);
  StartSends() {
    delete gEpisodeIni;
    gEpisodeIni = new IniFile(IniFile::kFromMemory,
                              "[Episode1]\nMap1=A\n[A]\nMessage1=seven\nMessage2=eight\nMessage3=nine\nMessage4=ten\n");
    levelReadEpisodes();
    const int channels[4] = {7, 8, 9, 10};
    for (int i = 0; i < 4; i++) {
      int s = AddSprite(room, 0, 0, 0, 0, 0);
      XSprite* x = AddXSprite(s);
      x->receiveChannel(channels[i]);
      x->sendChannel(kChannelTextOver);
      x->sendOnTurnOn(1);
      // Command 64 + i shows message i, so the message count and the last text tell which channels
      // were sent to.
      x->command(64 + i);
    }
    XWall* w0 = AddXWall(0);  // the sender of the start commands
    w0->receiveChannel(7);
    // The receivers must have their channels before the index is built.
    evqIndexChannels();
  }
};

TEST(LevelPreparation, StartSendsByGameType) {
  // The start commands depend on the game type: type 0 reaches channel 7 alone, while types 1, 2
  // and 3 reach further channels and end with 9, 8 and 10.
  struct Case {
    int gameType;
    int messages;
    const char* last;
  } cases[] = {{0, 1, "seven"}, {1, 2, "nine"}, {2, 2, "eight"}, {3, 3, "ten"}};
  for (const Case& c : cases) {
    // A new fixture per case sets the message count back to zero.
    StartSends w;
    gGameSettings.gameType = uint8_t(c.gameType);
    trgPrepareLevel();
    EXPECT_EQ(shellCalls().messages, c.messages) << c.gameType;
    EXPECT_STREQ(shellCalls().lastMessage, c.last) << c.gameType;
    EXPECT_EQ(XWal(0)->state(), 0);  // wall 0 never hears itself
  }
}

TEST(LevelPreparation, SlidingSectorStartsAtItsStoredMotion) {
  LevelWorld w;
  int room = w.AddRoom(0, 0, 2048, -8192, 0, 616);
  XSector* x = w.AddXSector(room);
  int a = w.AddSprite(room, 100, 100, 0, kStatMarker, 3);
  int b = w.AddSprite(room, 400, 100, 0, kStatMarker, 4);
  x->anchorA(a);
  x->anchorB(b);
  int rider = w.AddSprite(room, 1000, 1000, 0, 0, 0);
  // The flag makes the sprite go along with the walls, so it is shifted by the same -300.
  sprite[rider].flags = 0x2000;
  trgPrepareLevel();
  // Motion 0 is the map's placement shifted back by anchorB - anchorA.
  EXPECT_EQ(wall[0].x, -300);
  EXPECT_EQ(wall[1].x, 2048 - 300);
  EXPECT_EQ(sprite[rider].x, 700);
  // The stored base must be the shifted place at motion 0, not the one in the map, as the later
  // slide is measured from it.
  EXPECT_EQ(gWallBase[0].x, -300);

  // Constructing this world wipes the first one, so the indexes and the record pointer are taken
  // afresh.
  LevelWorld v;
  room = v.AddRoom(0, 0, 2048, -8192, 0, 616);
  x = v.AddXSector(room);
  a = v.AddSprite(room, 100, 100, 0, kStatMarker, 3);
  b = v.AddSprite(room, 400, 100, 0, kStatMarker, 4);
  x->anchorA(a);
  x->anchorB(b);
  x->state(1);
  trgPrepareLevel();
  EXPECT_EQ(wall[0].x, 0);  // on: where the map shows it
}

TEST(LevelPreparation, Sector619QueuesItsCallback) {
  LevelWorld w;
  int room = w.AddRoom(0, 0, 1024, -8192, 0, 619);
  XSector* x = w.AddXSector(room);
  // This sector type needs no command: preparation itself marks it for single use and queues one
  // event that names the sector and callback 12.
  trgPrepareLevel();
  EXPECT_EQ(x->singleUse(), 1);
  ASSERT_EQ(gEventQueue.fNodeCount, 1);
  EventWord e(uint32_t(gEventQueue.elements[1].value));
  EXPECT_EQ(e.funcID(), 12);
  EXPECT_EQ(e.type(), kObjSector);
}

}  // namespace
