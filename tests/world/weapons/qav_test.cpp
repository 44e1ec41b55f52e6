// QAV animations: which frames a time window runs, the frame sounds with or
// without a client, how a frame's layers are composed for the 2-D tile
// drawer, and the check that refuses a damaged resource.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/engine/draw2d.h"
#include "src/engine/render.h"
#include "src/lib/error.h"
#include "src/lib/resource.h"
#include "src/player.h"
#include "src/qav.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/weapon.h"
#include "tests/support/actor_spy.h"
#include "tests/support/error_catcher.h"
#include "tests/support/kit_archive.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"
#include "tests/world/weapons/weapon_world.h"

namespace {

using Args = std::vector<std::vector<int32_t>>;

// A QAV made in memory: frames of ticksPerFrame, duration frames x tpf.
struct QavBytes {
  std::vector<uint8_t> bytes;
  QavBytes(int frames, int tpf) : bytes(size_t(kQavHeaderSize + kQavFrameSize * frames)) {
    q()->nFrames = frames;
    q()->ticksPerFrame = tpf;
    q()->duration = frames * tpf;
  }
  QAV* q() { return reinterpret_cast<QAV*>(bytes.data()); }
  QavFrame* frame(int n) { return qavFrame(q(), n); }
  std::string str() const { return std::string(bytes.begin(), bytes.end()); }
};

// The triggers a test client received, in order.
std::vector<int> gSeen;
PlayerRecord* gSeenPlayer = nullptr;
void Recorder(int nTrigger, PlayerRecord* pPlayer) {
  gSeen.push_back(nTrigger);
  gSeenPlayer = pPlayer;
}
// Registered once, after the weapons' 29.
int RecorderClient() {
  worldRegisterClients();
  static const int client = qavAddClient(Recorder);
  return client;
}

TEST(QavTriggers, WindowsRunTheFramesThatStartInside) {
  const int client = RecorderClient();
  QavBytes a(30, 4);
  for (int f = 0; f < 30; f++) a.frame(f)->trigger = f + 1;  // trigger = frame + 1
  const struct {
    int from, to;
    std::vector<int> triggers;
  } kCases[] = {
      {96, 100, {26}},            // only the frame that starts at 100
      {-4, 0, {1}},               // a window before 0 takes frame 0
      {0, 4, {2}},                // a frame starting at from is not repeated
      {97, 99, {}},               // no frame starts inside
      {4, 4, {}},                 // an empty window
      {-10, 8, {1, 2, 3}},
      {110, 140, {29, 30}},       // nothing beyond the last frame
      {-20, -5, {}},              // wholly before the start
  };
  PlayerRecord player;
  for (const auto& c : kCases) {
    gSeen.clear();
    qavRunTriggers(a.q(), c.from, c.to, client, &player);
    EXPECT_EQ(gSeen, c.triggers) << "(" << c.from << ", " << c.to << "]";
  }
  EXPECT_EQ(gSeenPlayer, &player);
}

TEST(QavTriggers, FrameSoundsPlayWithoutAClientAndFollowTheSprite) {
  const int client = RecorderClient();
  WeaponWorld w;
  QavBytes a(2, 4);
  a.frame(0)->trigger = 1;
  a.frame(0)->sound = 400;
  a.frame(0)->soundChannel = 3;
  a.frame(1)->trigger = 2;
  gSeen.clear();
  qavRunTriggers(a.q(), -4, 4, -1, nullptr);
  EXPECT_TRUE(gSeen.empty()) << "no client";
  EXPECT_EQ(Calls("sndPlaySfx"), (std::vector<std::vector<int32_t>>{{400, -1, -1, 0}})) << "2-D, the SFX's volume";

  actorSpyReset();
  const int body = w.p().spriteIndex;
  a.q()->soundSprite = uint32_t(body + 1);
  qavRunTriggers(a.q(), -4, 0, client, nullptr);
  EXPECT_EQ(gSeen, std::vector<int>{1});
  EXPECT_EQ(Calls("sfxStartOnSprite"), (std::vector<std::vector<int32_t>>{{body, 400, 3 + 16, 6}}));
  EXPECT_TRUE(Calls("sndPlaySfx").empty());

  gSeen.clear();
  qavRunTriggers(a.q(), -4, 4, qavClientCount() + 5, nullptr);
  EXPECT_TRUE(gSeen.empty()) << "a client number nobody registered calls nothing";
}

TEST(QavDraw, LayersComposeWithTheCallersFlagsShadeAndPalette) {
  QavBytes a(2, 10);
  QavFrame* f = a.frame(1);
  f->layers[0] = {0, 5, 5, 0x10000, 0, 0, 0, 0};                     // tile 0: empty
  f->layers[1] = {100, 10, -20, 0x20000, 0x10, 100, 7, 300};          // shade clamps up
  f->layers[2] = {101, -10, 0, 0x10000, kQavMirror, -100, 0, 0};       // mirrored; shade clamps down
  f->layers[3] = {102, 0, 0, 0x10000, kQavMirror | 4, 0, 9, 1500};     // mirror toggles the flip off
  a.q()->x = 160;
  a.q()->y = 220;
  setviewwindow(0, 0, 319, 199);
  actorSpyReset();
  qavDrawAt(a.q(), 15, 2, 50, 0);
  qavDrawAt(a.q(), 10, 2, -50, 5);
  auto calls = Calls("drawtile2d");
  ASSERT_EQ(calls.size(), 6u);
  // x, y, zoom, angle, tile, shade, lookup, flags (8 bits: the mirror bit is
  // the animation's own), then the view window.
  EXPECT_EQ(calls[0], (std::vector<int32_t>{170 << 16, 200 << 16, 0x20000, 300, 100, 127, 7, 0x12, 0, 0, 319, 199}));
  EXPECT_EQ(calls[1], (std::vector<int32_t>{150 << 16, 220 << 16, 0x10000, 1024, 101, -50, 0, 2 | 4, 0, 0, 319, 199}));
  EXPECT_EQ(calls[2], (std::vector<int32_t>{160 << 16, 220 << 16, 0x10000, (1500 + 1024) & 2047, 102, 50, 9, 2,
                                            0, 0, 319, 199}));
  EXPECT_EQ(calls[3][5], 50) << "shade 50 + 100 - 50";
  EXPECT_EQ(calls[3][6], 5) << "the caller's palette wins";
  EXPECT_EQ(calls[4][5], -128) << "-100 - 50 clamps";
  EXPECT_EQ(calls[5][6], 5);
}

TEST(QavCheck, RefusesWhatCannotBePlayed) {
  QavBytes good(3, 4);
  good.frame(2)->layers[7].tile = kMaxTiles - 1;
  EXPECT_EQ(qavCheck(good.q(), uint32_t(good.bytes.size())), nullptr);
  const struct {
    const char* name;
    void (*spoil)(QavBytes&, uint32_t&);
    const char* why;
  } kCases[] = {
      {"shorter than the header", [](QavBytes&, uint32_t& size) { size = 35; }, "is shorter than its header"},
      {"no frames", [](QavBytes& b, uint32_t&) { b.q()->nFrames = 0; }, "has no frames"},
      {"negative frames", [](QavBytes& b, uint32_t&) { b.q()->nFrames = -3; }, "has no frames"},
      {"a frame cut off", [](QavBytes&, uint32_t& size) { size -= 1; }, "is shorter than its frames"},
      {"more frames than bytes", [](QavBytes& b, uint32_t&) { b.q()->nFrames = 0x7FFFFFFF; },
       "is shorter than its frames"},
      {"no time per frame", [](QavBytes& b, uint32_t&) { b.q()->ticksPerFrame = 0; }, "has no time per frame"},
      {"no duration", [](QavBytes& b, uint32_t&) { b.q()->duration = 0; }, "has no duration"},
      {"longer than its frames", [](QavBytes& b, uint32_t&) { b.q()->duration = 13; }, "lasts longer than its frames"},
      {"a tile beyond the tables", [](QavBytes& b, uint32_t&) { b.frame(1)->layers[3].tile = kMaxTiles; },
       "names a tile beyond the tile tables"},
  };
  for (const auto& c : kCases) {
    QavBytes b(3, 4);
    uint32_t size = uint32_t(b.bytes.size());
    c.spoil(b, size);
    const char* why = qavCheck(b.q(), size);
    EXPECT_STREQ(why ? why : "(none)", c.why) << c.name;
  }
}

// A weapon animation starts with its first frame's triggers at once and
// then counts down by a tick; the view draws the frame of the time run so
// far, or loops a shown animation on the game clock.
TEST(WeaponAnimation, TimingOfStartTriggersAndDrawing) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponShotgun, 3, 5);
  weaponStartQav(&p, 56, 13, 0);  // both barrels on frame 0
  EXPECT_EQ(p.weaponTimer, gWeaponQAV[56]->duration - 4);
  EXPECT_EQ(Calls("actTraceVector").size(), 32u) << "the first frame fired at once";
  actorSpyReset();
  w.Settle();
  EXPECT_TRUE(Calls("actTraceVector").empty()) << "once only";

  setviewwindow(0, 0, 319, 199);
  auto drawnY = [&](int clock) {
    gGameClock.store(clock);
    actorSpyReset();
    weaponDrawView(&p, 0, 160, 220, 0);
    Args calls = Calls("drawtile2d");
    return calls.empty() ? -1 : calls[0][1] >> 16;
  };
  // Shown: the pitchfork at rest loops two frames of 24 on the game clock.
  p.qavId = 1;
  p.weaponTimer = 0;
  const int rest = drawnY(0);
  EXPECT_EQ(drawnY(23), rest);
  EXPECT_EQ(drawnY(24), rest + 2);
  EXPECT_EQ(drawnY(48 * 100 + 30), rest + 2);
  // Running: the time is the duration less the timer.
  p.qavId = 0;  // raising: 80, 54, 27 and 0 below rest
  p.weaponTimer = gWeaponQAV[0]->duration - 4;
  EXPECT_EQ(drawnY(7), rest + 54);
  // A timer beyond the animation (FireTesla's switch) shows its first frame.
  p.weaponTimer = 500;
  EXPECT_EQ(drawnY(7), rest + 80);
  p.qavId = -1;
  EXPECT_EQ(drawnY(7), -1) << "nothing up";
}

TEST(WeaponAnimation, InvisibleHandsAreTranslucent) {
  WeaponWorld w;
  PlayerRecord& p = w.p();
  w.Hold(kWeaponPitchfork, 0);
  p.qavId = 1;
  const struct {
    int time, clock;
    bool seeThrough;
  } kCases[] = {{0, 0, false}, {960, 0, true}, {959, 0, false}, {959, 32, true}, {1, 96, true}, {1, 64, false}};
  for (const auto& c : kCases) {
    p.powerupTime[kPowerUpInvisibility] = c.time;
    gGameClock.store(c.clock);
    actorSpyReset();
    weaponDrawView(&p, 10, 160, 220, 0);
    Args calls = Calls("drawtile2d");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ((calls[0][7] & 1) != 0, c.seeThrough) << c.time << " " << c.clock;
    EXPECT_EQ(calls[0][5], c.seeThrough ? -128 : 10);
    EXPECT_EQ(calls[0][7] & 2, 2) << "320 x 200 design space";
  }
}

// Archives of the test's own: a damaged QAV is refused naming it; the
// weapons' start-up wants every id and triggers that fit their routines.
class QavArchive : public ::testing::Test {
 protected:
  void Open(const std::vector<RffTestEntry>& entries) {
    dir_.Write("TEST.RFF", BuildRff(entries));
    ASSERT_TRUE(OpenGameArchive(dir_.File("TEST.RFF")));
  }
  void TearDown() override {
    weaponUnloadQavs();
    OpenKitArchive();
  }
  // The 125 weapon animations, one frame of 4 each.
  static std::vector<RffTestEntry> WeaponSet() {
    std::vector<RffTestEntry> out;
    for (int id = 0; id < kQAVEnd; id++)
      out.push_back({"W" + std::to_string(id), "QAV", QavBytes(1, 4).str(), kDictId, id});
    return out;
  }
  TempDir dir_;
};

TEST_F(QavArchive, DamagedOneIsRefusedByName) {
  QavBytes bad(2, 4);
  bad.q()->ticksPerFrame = 0;
  Open({{"BAD", "QAV", bad.str(), kDictId, 7}});
  ErrorCatcher catcher;
  EXPECT_EQ(qavLockEntry(gSysRes.Lookup(7, "QAV")), nullptr);
  EXPECT_EQ(catcher.message(), "QAV BAD (7) has no time per frame\n");
  EXPECT_EQ(gSysRes.Lookup(7, "QAV")->lockCount, 0) << "unlocked again";
}

TEST_F(QavArchive, WeaponStartUpWantsEveryAnimation) {
  auto set = WeaponSet();
  set.erase(set.begin() + 57);
  Open(set);
  ErrorCatcher catcher;
  weaponLoadQavs();
  EXPECT_EQ(catcher.message(), "Could not load QAV 57\n");
}

TEST_F(QavArchive, TriggersMustFitTheirRoutine) {
  const struct {
    int id, trigger;
    const char* message;  // null: accepted
  } kCases[] = {
      {54, 4, nullptr},  // a shotgun shot of four barrels
      {54, 5, "QAV 54 frame 0 has trigger 5, beyond FireShotgun's 4\n"},
      {67, 14, nullptr},
      {67, 15, "QAV 67 frame 0 has trigger 15, beyond FireTommySpread's 14\n"},
      {77, 7, "QAV 77 frame 0 has trigger 7, beyond FireTesla's 6\n"},
      {76, 7, "QAV 76 frame 0 has trigger 7, beyond FireTesla's 6\n"},  // shown with the tesla's client
      {107, 5, nullptr},
      {106, 6, "QAV 106 frame 0 has trigger 6, beyond FireVoodoo's 5\n"},
      {0, 99, nullptr},  // raising runs no client
  };
  for (const auto& c : kCases) {
    auto set = WeaponSet();
    QavBytes q(1, 4);
    q.frame(0)->trigger = c.trigger;
    set[size_t(c.id)].data = q.str();
    Open(set);
    ErrorCatcher catcher;
    weaponLoadQavs();
    EXPECT_EQ(catcher.message(), c.message ? c.message : "") << c.id << " " << c.trigger;
    OpenKitArchive();  // the next Open reads the file again
  }
}

}  // namespace
