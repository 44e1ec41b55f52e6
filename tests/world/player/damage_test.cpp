// Player damage through armour and immunities, deaths and their sequences,
// the soul state, frags and team scores; two players, headless.
#include <gtest/gtest.h>

#include <cstdio>

#include "src/actor_services.h"
#include "src/engine/geometry.h"
#include "src/lib/random.h"
#include "src/seq.h"
#include "src/shell.h"
#include "tests/world/player/player_world.h"

namespace {

// Blows enter through playerDamage or actApplyDamage, armour takes its share, and the rest comes
// off a health kept in sixteenths of a point. A killing blow picks a death sequence, which the
// tests read back as an offset from this base. In battles a random draw may put the victim in the
// soul state, which holds back the frag until spirit damage ends it. After death, use leads to a
// rise, a respawn or a level restart, depending on the state and the game type.
constexpr int kSeqBase = 12032;

int SeqOf(int nSprite) { return seqIdOf(kSeqSprite, sprite[nSprite].extra) - kSeqBase; }

// Every damage type against full armour: the type's armour takes
// d/4 + (7d/8 - d/4) x a/3200 of it.
TEST(PlayerArmour, EachDamageType) {
  const struct {
    int type;
    int armour;  // -1: none takes it
  } kRows[] = {{0, -1}, {1, 1}, {2, 0}, {3, 1}, {4, -1}, {5, 2}, {6, 0}};
  for (const auto& r : kRows) {
    PlayerWorld w;
    w.Spawn(0);
    PlayerRecord& p = w.P(0);
    // All three start full, so damage charged to the wrong one shows up below.
    for (int32_t& a : p.armour) a = 3200;
    // Of 16000 a full armour takes 7/8, which is 14000. That is more than the 3200 it holds, so it
    // drops to 0 and 2000 goes through.
    int taken = playerArmourAbsorb(&p, r.type, 16000);
    if (r.armour < 0) {
      EXPECT_EQ(taken, 16000) << r.type;
      continue;
    }
    EXPECT_EQ(taken, 2000) << r.type;
    for (int k = 0; k < 3; k++) EXPECT_EQ(p.armour[k], k == r.armour ? 0 : 3200) << r.type << " armour " << k;
  }
}

TEST(PlayerArmour, HalfArmourAndNone) {
  PlayerWorld w;
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  p.armour[0] = 1600;
  // e = 400 + (1400 - 400) x 1600 / 3200 = 900.
  EXPECT_EQ(playerArmourAbsorb(&p, 2, 1600), 700);
  // This 700 is armour, 1600 less the 900 absorbed; it equals the damage left because both began
  // at 1600.
  EXPECT_EQ(p.armour[0], 700);
  // The formula alone would still take a quarter, 400, with a at 0. Empty armour is a case of its
  // own and takes nothing.
  p.armour[0] = 0;
  EXPECT_EQ(playerArmourAbsorb(&p, 2, 1600), 1600);
}

TEST(PlayerDamage, ThroughArmourAndPain) {
  PlayerWorld w;
  w.Spawn(0);
  PlayerRecord& p = w.P(0);
  p.armour[0] = 3200;
  // 200 points make 3200, enough to outlive the 2000 that gets through the armour.
  w.BodyX(0).health(200 * 16);
  EXPECT_EQ(playerDamage(-1, &p, 2, 16000), 2000);
  EXPECT_EQ(w.BodyX(0).health(), 200 * 16 - 2000);
  // Pain follows the damage after armour: 250 is an eighth of 2000, not of 16000.
  EXPECT_EQ(p.painEffect, 250);
  EXPECT_EQ(p.armour[0], 0);
  playerDamage(-1, &p, 0, 8000);
  EXPECT_EQ(p.painEffect, 600) << "capped";
}

TEST(PlayerDamage, ImmunitiesByPowerUp) {
  const struct {
    int powerup, type;
  } kRows[] = {{kPowerUpFeatherFall, 0}, {kPowerUpJumpBoots, 0}, {kPowerUpAsbestosArmour, 1},
               {kPowerUpDivingSuit, 4}, {kPowerUpGasMask, 4}, {kPowerUpInvulnerability, 3}};
  for (const auto& r : kRows) {
    PlayerWorld w;
    w.Spawn(0);
    PlayerRecord& p = w.P(0);
    playerPowerupOn(&p, r.powerup);
    EXPECT_EQ(playerDamage(-1, &p, r.type, 800), 0) << r.powerup;
    EXPECT_EQ(w.BodyX(0).health(), 100 * 16) << r.powerup;
    playerPowerupOff(&p, r.powerup);
    // The same blow lands in full once the power-up is off, so the zero above came from the
    // power-up. 800 is half the starting health and does not kill.
    EXPECT_EQ(playerDamage(-1, &p, r.type, 800), 800) << r.powerup;
  }
}

// How a killing blow ends: the death sequence by damage type, gibs and an
// invisible body for an explosion of 144 and more.
TEST(PlayerDeath, SequenceByDamageType) {
  // The 1700 row goes just 100 past the victim's 1600 health and still gibs, so the limit of 144
  // is held against the whole blow and not against the overkill.
  const struct {
    int type, damage, seq;
    bool invisible;
  } kRows[] = {{0, 4000, 1, false}, {1, 4000, 3, false}, {3, 4000, 2, true},
               {3, 1700, 2, true},  {4, 4000, 1, false}, {2, 4000, 1, false}};
  for (const auto& r : kRows) {
    PlayerWorld w;
    int n = w.Spawn(0);
    w.BodyX(0).health(1600);
    playerDamage(-1, &w.P(0), r.type, r.damage);
    EXPECT_EQ(w.BodyX(0).health(), 0) << r.type;
    EXPECT_EQ(SeqOf(n), r.seq) << r.type;
    EXPECT_EQ((sprite[n].flags & 0x8000) != 0, r.invisible) << r.type;
    EXPECT_EQ(sprite[n].flags2 & 7, 7);
    EXPECT_EQ(w.P(0).weapon, 0);
  }
  // An explosion below 144 counts as a fall: no gibs.
  PlayerWorld w;
  int n = w.Spawn(0);
  // Health of 100 lets a blow of 143 kill while staying one short of the limit.
  w.BodyX(0).health(100);
  playerDamage(-1, &w.P(0), 3, 143);
  EXPECT_EQ(SeqOf(n), 1);
  EXPECT_EQ(sprite[n].flags & 0x8000, 0);
}

TEST(PlayerDeath, OverkillBelowOnePoint) {
  PlayerWorld w;
  int n = w.Spawn(0);
  // 20 - 10 leaves 10, under the 16 that make one point, so health is set to 0.
  w.BodyX(0).health(20);
  playerDamage(-1, &w.P(0), 0, 10);
  EXPECT_EQ(w.BodyX(0).health(), 0) << "less than one point left kills";
  EXPECT_EQ(SeqOf(n), 1);
}

// A seed whose next draw decides the soul state as wanted.
uint32_t SeedFor(bool soul) {
  for (uint32_t seed = 1;; seed++) {
    // The trial below uses up the draw, so a caller must seed again with the returned number.
    gameSrand(seed);
    if ((gameRand() < 0x2000) == soul) return seed;
  }
}

TEST(PlayerDeath, SoulStateInBattles) {
  for (bool soul : {false, true}) {
    PlayerWorld w(2, 2);
    w.SetStart(1, w.room, 3000, 3000, 0, 0);
    w.Spawn(0);
    int n = w.Spawn(1);
    w.BodyX(1).health(20);
    // Seed right before the blow: any draw in between would use up the number that decides the
    // soul state.
    gameSrand(SeedFor(soul));
    playerDamage(w.P(0).spriteIndex, &w.P(1), 0, 10);
    EXPECT_EQ(SeqOf(n), soul ? 16 : 1);
    EXPECT_EQ(playerInSeq(1, kPlayerSeqSoul), soul);
    EXPECT_EQ(w.P(0).fragCount, soul ? 0 : 1) << "a soul is not a frag yet";
    // An ordinary death has already given its frag, so the rest applies to the soul alone.
    if (!soul) continue;
    EXPECT_GT(w.P(1).powerupTime[kPowerUpDelirium], 0);
    EXPECT_EQ(w.BodyX(1).target(), w.P(0).spriteIndex);
    // Spirit damage in the soul state ends it: the kill is credited then.
    playerDamage(w.P(0).spriteIndex, &w.P(1), kDamageSpirit, 8000);
    EXPECT_EQ(SeqOf(n), 18);
    EXPECT_EQ(w.P(0).fragCount, 1);
    // Outside the soul state a dead body takes nothing.
    EXPECT_EQ(playerDamage(-1, &w.P(1), 2, 800), 0);
  }
}

TEST(PlayerDeath, SoulRisesAgainWithUse) {
  PlayerWorld w(2, 2);
  w.SetStart(1, w.room, 3000, 3000, 0, 0);
  w.Spawn(0);
  int n = w.Spawn(1);
  w.BodyX(1).health(20);
  gameSrand(SeedFor(true));
  playerDamage(w.P(0).spriteIndex, &w.P(1), 0, 10);
  ASSERT_TRUE(playerInSeq(1, kPlayerSeqSoul));
  gLocalPlayer = 1;
  // At 4 clock units a tick, 80 ticks make 320, short of the 360 checked below; the 16 that follow
  // bring it to 384.
  w.Ticks(80);
  w.P(1).input.actions |= kActionOpen;
  w.Tick();
  EXPECT_EQ(SeqOf(n), 16) << "too early to rise";
  w.Ticks(15);
  ASSERT_GT(w.P(1).deathTime, 360);
  w.P(1).input.actions |= kActionOpen;
  w.Tick();
  EXPECT_EQ(SeqOf(n), 14) << "rising";
  // Health comes back after the rising sequence has had time to play, not at the press of use.
  w.Ticks(20);
  EXPECT_EQ(w.BodyX(1).health(), 16) << "one point";
  EXPECT_STREQ(shellCalls().lastMessage, "I LIVE...AGAIN!!");
  EXPECT_EQ(w.P(1).input.weapon, 0) << "the pitchfork was asked for and raised";
  EXPECT_EQ(w.P(1).weapon, 1);
}

TEST(PlayerDeath, SinglePlayerRestartsTheLevel) {
  PlayerWorld w;
  int n = w.Spawn(0);
  playerDamage(-1, &w.P(0), 2, 4000);
  // Use pressed straight after the blow is dropped, so it has to be pressed again once the death
  // has played.
  w.P(0).input.actions |= kActionOpen;
  w.Tick();
  EXPECT_EQ(w.P(0).input.actions & kActionOpen, 0u) << "only cleared while the death plays";
  EXPECT_EQ(sprite[n].type, kDudePlayer1);
  w.Ticks(40);
  EXPECT_GT(w.P(0).horizon, 100) << "the view sinks to the floor";
  w.P(0).input.actions |= kActionOpen;
  w.Tick();
  // The body is turned into the corpse in place: same sprite number, new type, and moved to the
  // thing list.
  EXPECT_EQ(sprite[n].type, 426) << "a corpse";
  EXPECT_EQ(sprite[n].statnum, kStatThing);
  EXPECT_EQ(SeqOf(n), 15);
  // The restart is asked for through an input flag, and the player stays tied to the corpse.
  EXPECT_NE(w.P(0).input.actions & kActionRestart, 0u);
  EXPECT_EQ(w.P(0).spriteIndex, n) << "no new body";
}

TEST(PlayerDeath, OnlyASinglePlayerGameRestarts) {
  // A lone player in a cooperative game respawns at a start.
  for (int gameType : {1}) {
    // The steps match the single player test; the game type alone turns the restart into a
    // respawn.
    PlayerWorld w(1, gameType);
    int n = w.Spawn(0);
    playerDamage(-1, &w.P(0), 2, 4000);
    w.Ticks(40);
    w.P(0).input.actions |= kActionOpen;
    w.Tick();
    EXPECT_EQ(sprite[n].type, 426) << gameType;
    EXPECT_EQ(w.P(0).input.actions & kActionRestart, 0u) << gameType;
    EXPECT_NE(w.P(0).spriteIndex, n) << gameType << ": a new body";
  }
}

// Two players in a battle: a kill, the frag table, the message, the corpse
// and the respawn at a start.
TEST(PlayerDeath, FragsInABattle) {
  PlayerWorld w(2, 2);
  w.SetStart(1, w.room, 3000, 3000, 0, 0);
  std::snprintf(gPlayerProfile[0].name, sizeof gPlayerProfile[0].name, "ANN");
  std::snprintf(gPlayerProfile[1].name, sizeof gPlayerProfile[1].name, "BOB");
  w.Spawn(0);
  int victim = w.Spawn(1);
  // Rule out the soul state, which would hold back the frag checked below.
  gameSrand(SeedFor(false));
  shellResetCalls();
  // This goes in by sprite number, so it also covers the way from a hit sprite to its player's
  // damage.
  actApplyDamage(w.P(0).spriteIndex, victim, kDamageBullet, 4000);
  EXPECT_EQ(w.BodyX(1).health(), 0);
  EXPECT_EQ(w.P(0).fragCount, 1);
  EXPECT_EQ(w.P(0).frags[1], 1);
  EXPECT_EQ(w.P(1).killer, w.P(0).spriteIndex);
  std::string text = shellCalls().lastMessage;
  EXPECT_NE(text.find("ANN"), std::string::npos) << text;
  EXPECT_NE(text.find("BOB"), std::string::npos) << text;
  EXPECT_LT(text.find("ANN"), text.find("BOB")) << "the killer first";

  w.Ticks(60);
  {
    const SpriteRec& k = sprite[w.P(1).killer];
    int toKiller = vectorangle(k.x - sprite[victim].x, k.y - sprite[victim].y) & 2047;
    // A bearing of 0 could not tell a turned body from one still at angle 0.
    ASSERT_NE(toKiller, 0);
    EXPECT_EQ(sprite[victim].angle, toKiller) << "the dead look at the killer";
  }
  w.P(1).input.actions |= kActionOpen;
  w.Tick();
  EXPECT_EQ(sprite[victim].type, 426);
  EXPECT_NE(w.P(1).spriteIndex, victim) << "a new body";
  EXPECT_EQ(w.BodyX(1).health(), 100 * 16);
  // The death was charged to the killer's row, not counted as the victim's own doing.
  EXPECT_EQ(w.P(1).frags[1], 0);
  EXPECT_EQ(w.P(0).fragCount, 1) << "frags survive the respawn";
}

TEST(PlayerFrags, TeamScores) {
  PlayerWorld w(4, 3);
  // Starts are set before the spawns and lie 800 apart, so the four bodies do not share a place.
  for (int i = 0; i < 4; i++) w.SetStart(i, w.room, 500 + 800 * i, 3000, 0, 0);
  for (int i = 0; i < 4; i++) w.Spawn(i);
  // Player 0 (team 0) kills itself, then team mate 2, then player 1.
  playerFrag(&w.P(0), &w.P(0));
  EXPECT_EQ(w.P(0).fragCount, -1);
  EXPECT_EQ(w.P(0).frags[0], -1);
  EXPECT_EQ(gTeamScore[0], -1);
  EXPECT_EQ(w.P(0).killer, -1);
  EXPECT_STREQ(shellCalls().lastMessage, "You killed yourself!");
  playerFrag(&w.P(0), &w.P(2));
  EXPECT_EQ(gTeamScore[0], -2) << "a team mate costs a point";
  // The flash belongs to a gain: a lost point leaves it at 0, the next kill sets it to 120.
  EXPECT_EQ(gTeamScoreFlash[0], 0);
  playerFrag(&w.P(0), &w.P(1));
  EXPECT_EQ(gTeamScore[0], -1);
  EXPECT_EQ(gTeamScoreFlash[0], 120);
  // The personal count goes from -1 to 1 over two kills, so the team mate counts here though it
  // cost the team a point.
  EXPECT_EQ(w.P(0).fragCount, 1);
}

TEST(PlayerFrags, SoulCallbackFinishesTheSoul) {
  PlayerWorld w(2, 2);
  w.SetStart(1, w.room, 3000, 3000, 0, 0);
  w.Spawn(0);
  int n = w.Spawn(1);
  w.BodyX(1).health(20);
  // The victim must enter the soul state, or the frag would come at once and the callback would go
  // untested.
  gameSrand(SeedFor(true));
  playerDamage(w.P(0).spriteIndex, &w.P(1), 0, 10);
  ASSERT_TRUE(playerInSeq(1, kPlayerSeqSoul));
  // Left alone the soul's sequence ends in its trigger: 8000 of spirit from
  // the killer.
  w.Ticks(200);
  EXPECT_FALSE(playerInSeq(1, kPlayerSeqSoul));
  // No second blow was struck, so this frag comes from the sequence's own trigger, and it is
  // credited once.
  EXPECT_EQ(w.P(0).fragCount, 1);
  (void)n;
}

}  // namespace
