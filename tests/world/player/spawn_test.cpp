// A player's preparation for a level, the inventory reset, the spawn at the
// starts of each kind of game, and the life modes.
#include <gtest/gtest.h>

#include "src/actor_services.h"
#include "src/automap.h"
#include "src/items.h"
#include "src/lib/random.h"
#include "src/messages.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/warp.h"
#include "tests/support/error_catcher.h"
#include "tests/world/player/player_world.h"

namespace {

// Game types 0 and 1 use the player's own start, 2 and 3 a random one of the
// eight (two players may draw the same).
TEST(PlayerSpawn, StartByGameType) {
  for (int gameType = 0; gameType < 4; gameType++) {
    PlayerWorld w(2, gameType);
    // Position and angle both depend on the start's number, so a body shows which start it used.
    // Start 3, for example, is at x = 512 + 3 * 384 = 1664 with angle 192.
    for (int i = 0; i < kMaxPlayers; i++) w.SetStart(i, w.room, 512 + 384 * i, 2048, 0, int16_t(64 * i));
    gameSrand(7);
    // The state is taken before the spawns so that the same random numbers can be drawn again for
    // the expectation.
    uint32_t seed = gameRandState();
    w.Spawn(0);
    w.Spawn(1);
    int expect[2] = {0, 1};
    if (gameType >= 2) {
      gameSrand(seed);
      // A draw from 0 to 32767 is scaled to 0 to 7: 20000 * 8 = 160000, and shifted right by 15
      // that is 4. The numbers are used in spawn order, so an extra draw in the first spawn would
      // shift the second player's start.
      for (int& e : expect) e = int((int64_t(gameRand()) * 8) >> 15);
    }
    for (int n = 0; n < 2; n++) {
      EXPECT_EQ(w.Body(n).x, 512 + 384 * expect[n]) << "game type " << gameType << " player " << n;
      EXPECT_EQ(w.Body(n).angle, 64 * expect[n]);
    }
  }
}

TEST(PlayerSpawn, TheBodyAndTheRecord) {
  PlayerWorld w(2, 3);
  // Game type 3 draws the start: every start is the same one.
  for (int i = 0; i < kMaxPlayers; i++) w.SetStart(i, w.room, 2048, 2048, -512, 512);
  // The clearing comes before the flags are set, as it belongs to the level's preparation. The
  // spawn must then carry invulnerability over to the new body and switch the other two cheats
  // off.
  playerClearForLevel(1, 0);
  gPlayerTable[1].invulnerable = 1;
  gInfiniteAmmo = 1;
  gFullMap = 1;
  playerSpawnAtStart(1);
  int n = gPlayerTable[1].spriteIndex;
  const SpriteRec& s = sprite[n];
  const PlayerRecord& p = w.P(1);
  EXPECT_EQ(s.statnum, kStatDude);
  EXPECT_EQ(s.type, kDudePlayer1 + 1);
  EXPECT_EQ(s.lookup, 11 + (p.team & 3));
  EXPECT_EQ(p.team, 1) << "teams: number & 1";
  EXPECT_EQ(s.flags2, 15);
  EXPECT_EQ(s.flags & 0x8000, 0);
  EXPECT_EQ(s.clipradius, gDudeInfo[kDudePlayer1 + 1 - kDudeBase].clipDist);
  // The start's z is where the feet go. The sprite's own z differs from it by the part of the
  // picture below its origin.
  EXPECT_EQ(SpriteBottom(n), -512) << "the bottom stands at the start's height";
  // Health is kept in sixteenths of a point, so 100 points are stored as 1600.
  EXPECT_EQ(xsprite[s.extra].health(), 100 * 16);
  EXPECT_EQ(xsprite[s.extra].burnSource(), -1);
  EXPECT_EQ(seqIdOf(kSeqSprite, s.extra), 12032);
  EXPECT_EQ(p.airTime, 1200);
  EXPECT_EQ(p.killer, -1);
  EXPECT_EQ(p.relAim[0], 0x4000);
  for (int k = 0; k < 8; k++) EXPECT_EQ(p.keys[k], 1) << "battles give every key";
  for (int i = 0; i < kDamageMax; i++) EXPECT_EQ(p.immunity[i], 1) << "invulnerable raises them again";
  // Smaller z is higher up, so subtracting the stance's offset raises the eye above the body's
  // origin.
  EXPECT_EQ(p.eyeZ, s.z - gStanceProps[0][0][9]);
  EXPECT_EQ(p.weaponZ, s.z - gStanceProps[0][0][10]);
  EXPECT_EQ(gInfiniteAmmo, 0);
  EXPECT_EQ(gFullMap, 0);
  EXPECT_EQ(p.input.weapon, 0);
  // Player 1 is not this machine's: no listener, no seen bit.
  EXPECT_EQ(seensprites[n >> 3] & (1 << (n & 7)), 0);
}

TEST(PlayerSpawn, LocalPlayerIsHeardAndSeen) {
  PlayerWorld w;
  int n = w.Spawn(0);
  EXPECT_EQ(sfxListener(), &sprite[n]);
  // One bit is kept per sprite. Sprite 19, for example, is bit 3 of byte 2.
  EXPECT_NE(seensprites[n >> 3] & (1 << (n & 7)), 0);
  EXPECT_EQ(gAutomap.x, sprite[n].x);
  for (int k = 0; k < 8; k++) EXPECT_EQ(w.P(0).keys[k], 0) << "single player starts without keys";
}

TEST(PlayerSpawn, RespawnKeepsFragsTeamAndGodMode) {
  PlayerWorld w(2, 2);
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  p.fragCount = 5;
  p.frags[1] = 5;
  // This raises the immunity counts to 1 before the respawn. They must be cleared before being
  // raised again, or they would end at 2.
  playerSetInvulnerable(&p, true);
  p.powerupTime[kPowerUpFeatherFall] = 100;
  int first = p.spriteIndex;
  // Only the spawn is called, because playerClearForLevel would zero the frags that have to
  // survive here.
  playerSpawnAtStart(0);
  EXPECT_NE(p.spriteIndex, first) << "a new body";
  EXPECT_EQ(p.fragCount, 5);
  EXPECT_EQ(p.frags[1], 5);
  EXPECT_EQ(p.team, 0);
  EXPECT_EQ(p.invulnerable, 1);
  EXPECT_EQ(p.immunity[kDamageBullet], 1) << "raised once again, not twice";
  EXPECT_EQ(p.powerupTime[kPowerUpFeatherFall], 0);
}

TEST(PlayerSpawn, UnderWaterTheBodySwims) {
  PlayerWorld w;
  // The pool is a separate room starting at x = 8192, and the start at (9000, 1000) lies inside
  // it. The spawn has to set both the record's stance and the body's immersion from the sector's
  // underwater flag.
  int pool = w.AddRoom(8192, 0, 2048, -16384, 0);
  w.AddXSector(pool)->underwater(1);
  w.SetStart(0, pool, 9000, 1000, 0, 0);
  int n = w.Spawn(0);
  EXPECT_EQ(w.P(0).stance, 1);
  EXPECT_EQ(xsprite[sprite[n].extra].immersion(), 1);
}

TEST(PlayerSpawn, ClearForLevelKeepsOrResets) {
  PlayerWorld w(1, 3);
  gTeamScore[1] = 9;
  PlayerRecord& p = w.P(5);
  p.ammo[2] = 7;
  p.fragCount = 3;
  p.frags[2] = 3;
  // The second argument decides whether the inventory is kept. Frags and the team score are
  // cleared even when it is 1, and player 5 gets team 5 & 1 = 1.
  playerClearForLevel(5, 1);
  EXPECT_EQ(p.ammo[2], 7) << "kept";
  EXPECT_EQ(p.fragCount, 0);
  EXPECT_EQ(p.frags[2], 0);
  EXPECT_EQ(gTeamScore[1], 0);
  EXPECT_EQ(p.team, 1);
  playerClearForLevel(5, 0);
  EXPECT_EQ(p.ammo[2], 0);
  EXPECT_EQ(p.playerNumber, 5);
  EXPECT_EQ(p.hasWeapon[1], 1) << "the pitchfork";
  EXPECT_EQ(p.input.weapon, 1);
  EXPECT_EQ(p.packCurrent, -1);
  EXPECT_EQ(p.qavId, -1);
  EXPECT_EQ(p.weaponOrder[0], 3);
  EXPECT_EQ(p.weaponOrder2[13], 1);
}

TEST(PlayerSpawn, InfiniteAmmoGivesEverything) {
  PlayerWorld w;
  gInfiniteAmmo = 1;
  PlayerRecord& p = w.P(0);
  p.armour[1] = 800;
  p.pack[2] = {1, 50};
  // With infinite ammunition the reset fills weapons and ammunition to their limits but still
  // empties armour and pack. The flag has to be set before the call, as the reset reads it then.
  playerResetInventory(&p);
  for (int i = 0; i < kMaxWeapons; i++) EXPECT_EQ(p.hasWeapon[i], 1) << i;
  for (int t = 0; t < kMaxAmmoTypes; t++) EXPECT_EQ(p.ammo[t], gAmmoInfo[t].max) << t;
  EXPECT_EQ(p.ammo[0], 0);
  EXPECT_EQ(p.armour[1], 0);
  EXPECT_EQ(p.pack[2].on, 0);
  EXPECT_EQ(p.pack[2].percent, 0);
}

// The life mode's template goes over the player's row, its factors scaled
// by the profile's skill.
TEST(PlayerSpawn, LifeModesAndSkill) {
  PlayerWorld w;
  const struct {
    int mode, skill, factor;
  } kRows[] = {{kModeHuman, 0, 144}, {kModeHuman, 2, 256}, {kModeHuman, 4, 368}, {kModeBeast, 1, 208}};
  for (const auto& r : kRows) {
    PlayerRecord& p = w.P(3);
    // The row to overwrite is found through the player's number. It is set by hand because this
    // record was never prepared for a level.
    p.playerNumber = 3;
    gPlayerProfile[3].skill = r.skill;
    playerSetLifeMode(&p, r.mode);
    const DudeInfo& row = gDudeInfo[kDudePlayer1 + 3 - kDudeBase];
    const DudeInfo& model = gDudeInfo[kDudeTemplateHuman + r.mode];
    EXPECT_EQ(p.lifeMode, r.mode);
    EXPECT_EQ(row.seqStartID, model.seqStartID);
    for (int i = 0; i < kDamageMax; i++)
      EXPECT_EQ(row.scaledDamageFactor[i], (int64_t(model.damageFactor[i]) * r.factor) >> 8) << r.skill << " " << i;
  }
}

}  // namespace

namespace {

TEST(PlayerSpawn, AStartOutsideTheMapIsRefused) {
  PlayerWorld w;
  w.SetStart(0, -1, 0, 0, 0, 0);
  ErrorCatcher catcher;
  playerClearForLevel(0, 0);
  // Players count from 0 inside the game but from 1 in the message. The failed spawn must leave
  // the record without a body, which is the -1 checked below.
  playerSpawnAtStart(0);
  EXPECT_EQ(catcher.message(), "Player start 1 lies outside the map");
  EXPECT_EQ(w.P(0).spriteIndex, -1);
}

}  // namespace
