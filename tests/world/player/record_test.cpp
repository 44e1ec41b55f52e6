// The stored forms: the 899-byte record, the 17-byte profile and the player
// block of saved games with its checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/actor_services.h"
#include "src/lib/bytes.h"
#include "src/network.h"
#include "tests/support/error_catcher.h"
#include "tests/world/player/player_world.h"

namespace {

// Every field gets a value of its own, so a field written at the wrong place
// or not at all shows.
void FillDistinct(PlayerRecord* p) {
  // Multiplying by 7 and keeping the low byte gives 256 different values before the pattern
  // repeats, so bytes less than 256 apart cannot be mistaken for each other. Byte 12, for example,
  // holds 12 * 7 + 3 = 87.
  uint8_t image[kPlayerRecordSize];
  for (int i = 0; i < kPlayerRecordSize; i++) image[i] = uint8_t(i * 7 + 3);
  PlayerRecordRead(p, image);
}

TEST(PlayerRecordImage, RoundTripsEveryByteAfterTheReferences) {
  PlayerRecord p;
  FillDistinct(&p);
  uint8_t out[kPlayerRecordSize];
  PlayerRecordWrite(p, out);
  // The comparison starts at byte 12 because the bytes before it stand for references and are not
  // kept from the image. The next test finds the body's sprite number at offset 0.
  for (int i = 12; i < kPlayerRecordSize; i++) EXPECT_EQ(out[i], uint8_t(i * 7 + 3)) << "byte " << i;
}

TEST(PlayerRecordImage, FieldsAtTheirOffsets) {
  PlayerRecord p;
  p.input.forward = 5;
  p.qavId = 0x11223344;
  p.running = 1;
  p.stance = 2;
  p.spriteIndex = 77;
  p.keys[3] = 1;
  p.flagSource[1] = 0x1234;
  p.weapon = 9;
  p.ammo[11] = 0x55667788;
  p.qavLoop = 1;
  p.powerupTime[48] = 0x01020304;
  p.team = 3;
  p.jumpHeld = 1;
  p.pack[4] = {1, 0x0A0B0C0D};
  p.armour[2] = 3200;
  p.chokeHand = 1;
  p.quakeEffect = -4;
  uint8_t out[kPlayerRecordSize];
  PlayerRecordWrite(p, out);
  EXPECT_EQ(GetLE32(out + 0), 77u) << "the body's number stands for the reference";
  // The input starts at byte 12 and its forward value is 4 bytes into it. The cast restores the
  // sign of a stored byte.
  EXPECT_EQ(int8_t(out[12 + 4]), 5) << "forward";
  EXPECT_EQ(GetLE32(out + 38), 0x11223344u);
  EXPECT_EQ(out[46], 1);
  EXPECT_EQ(GetLE32(out + 47), 2u);
  EXPECT_EQ(GetLE32(out + 91), 77u);
  EXPECT_EQ(out[136 + 3], 1);
  EXPECT_EQ(GetLE16(out + 145 + 2), 0x1234);
  EXPECT_EQ(out[189], 9);
  EXPECT_EQ(GetLE32(out + 385 + 44), 0x55667788u);
  EXPECT_EQ(out[433], 1);
  EXPECT_EQ(GetLE32(out + 514 + 4 * 48), 0x01020304u);
  EXPECT_EQ(GetLE32(out + 746), 3u);
  EXPECT_EQ(out[796], 1);
  // A pack entry takes 5 bytes, the on flag and then a 4-byte amount with no padding between them.
  // Entry 4 therefore has its flag at 805 + 4 * 5 = 825 and its amount at 826.
  EXPECT_EQ(out[805 + 20], 1);
  EXPECT_EQ(GetLE32(out + 806 + 20), 0x0A0B0C0Du);
  EXPECT_EQ(GetLE32(out + 830 + 8), 3200u);
  EXPECT_EQ(out[886], 1);
  // Four bytes from 895 reach exactly 899, the end of the record, so this field also pins the
  // total size.
  EXPECT_EQ(int32_t(GetLE32(out + 895)), -4);
}

TEST(PlayerProfileImage, PeersCannotOverrunTheTables) {
  uint8_t in[kPlayerProfileSize];
  // No zero byte is left in the image, so the length of 11 below can only come from the reader
  // ending the name itself.
  std::memset(in, 'A', sizeof in);
  // The skill is a 4-byte number at the odd offset 1. A 9 comes back as 4 and a -3 as 0, the two
  // ends of the range.
  PutLE32(in + 1, 9);
  PlayerProfile profile;
  PlayerProfileRead(&profile, in);
  EXPECT_EQ(profile.skill, 4);
  EXPECT_EQ(std::strlen(profile.name), 11u);
  PutLE32(in + 1, uint32_t(-3));
  PlayerProfileRead(&profile, in);
  EXPECT_EQ(profile.skill, 0);
}

class PlayerBlock : public ::testing::Test {
 protected:
  PlayerBlock() : w_(2, 2) {
    w_.Spawn(0);
    w_.Spawn(1);
    gTeamScore[1] = 12;
    std::snprintf(gPlayerProfile[1].name, sizeof gPlayerProfile[1].name, "BOB");
    w_.P(1).ammo[3] = 42;
    // The block is saved after the recognisable values are set. Its vector already has the full
    // size here, because member initialisers run before the constructor's body.
    playerSaveBlock(block_.data());
  }
  PlayerWorld w_;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(kPlayerBlockSize);
};

TEST_F(PlayerBlock, RoundTrip) {
  ASSERT_EQ(kPlayerBlockSize, 7364);
  EXPECT_EQ(GetLE32(block_.data() + 32), 2u) << "the number of players";
  // The live values are spoiled after the save, so finding the old ones again proves that the load
  // wrote them.
  gTeamScore[1] = 0;
  w_.P(1).ammo[3] = 0;
  gPlayerProfile[1].name[0] = 0;
  gDudeInfo[kDudePlayer1 + 1 - kDudeBase].scaledDamageFactor[2] = 1;
  ASSERT_TRUE(playerLoadBlock(block_.data()));
  EXPECT_EQ(gTeamScore[1], 12);
  EXPECT_EQ(w_.P(1).ammo[3], 42);
  EXPECT_STREQ(gPlayerProfile[1].name, "BOB");
  EXPECT_EQ(playerSprite(&w_.P(1)), &w_.Body(1));
  EXPECT_EQ(gDudeInfo[kDudePlayer1 + 1 - kDudeBase].scaledDamageFactor[2], 256) << "the row is made again";
  // Saving once more and comparing whole blocks also covers the fields that have no expectation of
  // their own.
  std::vector<uint8_t> again(kPlayerBlockSize);
  playerSaveBlock(again.data());
  EXPECT_EQ(again, block_);
}

TEST_F(PlayerBlock, DamagedBlocksAreRefusedAndChangeNothing) {
  // The player records start at 32 + 4 + 136 = 172 and the second one at 172 + 899 = 1071. Eight
  // records from 172 end at 7364, the size of the block.
  constexpr int kRecords = 32 + 4 + 8 * 17;
  const int second = kRecords + kPlayerRecordSize;
  const struct {
    const char* what;
    int offset;
    uint32_t value;
    int width;
  } kDamages[] = {
      {"count 0", 32, 0, 4},
      {"count 9", 32, 9, 4},
      {"no sprite", second + 91, 5000, 4},
      {"a free sprite", second + 91, 4000, 4},
      {"another player's body", kRecords + 91, 0, 4},
      {"weapon 14", second + 189, 14, 1},
      {"stance 3", second + 47, 3, 4},
      {"life mode 2", second + 95, 2, 4},
      {"pack item 5", second + 801, 5, 4},
      {"ammunition type 12", second + 199, 12, 4},
      {"animation 125", second + 38, 125, 4},
      {"animation client 64", second + 42, 64, 4},
      {"animation client -2", second + 42, uint32_t(-2), 4},
      {"team 8", second + 746, 8, 4},
      {"17 aim targets", second + 474, 17, 4},
  };
  // "Another player's body": player 0's record names player 1's sprite.
  int32_t body1 = w_.P(1).spriteIndex;
  ErrorCatcher catcher;
  for (const auto& d : kDamages) {
    std::vector<uint8_t> bad = block_;
    // The number of player 1's body is known only at run time, so the table holds 0 and the real
    // value is put in here.
    uint32_t value = std::strcmp(d.what, "another player's body") == 0 ? uint32_t(body1) : d.value;
    // A one-byte field is written alone, since a 4-byte write would damage the three bytes after
    // it and the refusal might then come from one of those.
    if (d.width == 1)
      bad[size_t(d.offset)] = uint8_t(value);
    else
      PutLE32(&bad[size_t(d.offset)], value);
    // The block holds 12 for this score, so a load that copied it before finding the damage would
    // replace the 99.
    gTeamScore[1] = 99;
    catcher.Clear();
    EXPECT_FALSE(playerLoadBlock(bad.data())) << d.what;
    EXPECT_FALSE(catcher.message().empty()) << d.what;
    EXPECT_EQ(gTeamScore[1], 99) << d.what;
    EXPECT_EQ(w_.P(1).ammo[3], 42) << d.what;
  }
}

}  // namespace
