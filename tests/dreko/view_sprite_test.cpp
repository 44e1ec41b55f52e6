// The view sprites on the kit's first level: effects and the detail
// option, rotation frames, carried weapons, shadows, the list's limit.
#include <gtest/gtest.h>

#include <memory>

#include "src/actor.h"
#include "src/db.h"
#include "src/engine/game_interface.h"
#include "src/engine/geometry.h"
#include "src/engine/render.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewsprite.h"
#include "tests/dreko/view_world.h"
#include "tests/support/child.h"

namespace {

class ViewSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<ViewWorld>();
    view->StartLevel(0, 0);
    body = playerSprite(&gPlayerTable[0]);
    ASSERT_NE(body, nullptr);
    savedDetail = Detail;
    spritesortcnt = 0;
  }
  void TearDown() override {
    Detail = savedDetail;
    ShowWeapon = 0;
    spritesortcnt = 0;
    gGameSettings.gameType = 0;
    view.reset();
  }
  // The world sprite as the engine copies it into the list.
  int32_t Show(int nSprite) {
    viewsprite[spritesortcnt] = sprite[nSprite];
    viewsprite[spritesortcnt].owner = int16_t(nSprite);
    return spritesortcnt++;
  }
  // A sprite of the level on a list, at a place in the start sector.
  int Make(int nStatus, int type, int16_t pic) {
    int n = dbCreateSprite(body->sectnum, int16_t(nStatus));
    sprite[n].x = body->x + 512;
    sprite[n].y = body->y;
    sprite[n].z = floorzatpoint(body->sectnum, sprite[n].x, sprite[n].y);
    sprite[n].type = int16_t(type);
    sprite[n].picnum = pic;
    return n;
  }
  std::unique_ptr<ViewWorld> view;
  SpriteRec* body = nullptr;
  int32_t savedDetail = 4;
};

TEST_F(ViewSprites, DetailZeroKeepsFlamesFlashesAndFlagsOnly) {
  Detail = 0;
  int t = Show(body->index);
  for (int effect : {kViewEffectShadow, kViewEffectGlow, kViewEffectTrail, kViewEffectTorch})
    EXPECT_EQ(viewAddEffect(t, effect), nullptr) << effect;
  for (int effect : {kViewEffectFlameTop, kViewEffectMuzzleFlash, kViewEffectFlag})
    EXPECT_NE(viewAddEffect(t, effect), nullptr) << effect;
  EXPECT_EQ(spritesortcnt, 4);
  Detail = 4;
  SpriteRec* shadow = viewAddEffect(t, kViewEffectShadow);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->picnum, body->picnum);
  EXPECT_EQ(shadow->scaley, body->scaley >> 2);
  EXPECT_EQ(shadow->lookup, 5);
  EXPECT_EQ(shadow->statnum, kViewEffectStatus);
  EXPECT_EQ(shadow->owner, body->index);
  EXPECT_EQ(shadow->type, -4) << "minus its place in the list";
  ChildResult r = RunInChild([t] { viewAddEffect(t, kViewEffectMax); });
  EXPECT_EQ(r.exitCode, 1);
}

// Seen from behind and to the left a five-view picture shows its frame 3,
// mirrored; eight views need no mirror.
TEST_F(ViewSprites, RotationFrameOfFiveAndEightViews) {
  const int pic = 3240;
  const int32_t saved = tileanim[pic];
  tileanim[pic] = int32_t((saved & ~0x7000001F) | (1 << 28));  // five views of one frame
  int n = Make(0, 0, int16_t(pic));
  sprite[n].angle = 0;
  int t = Show(n);
  viewDecorate(sprite[n].x - 1000, sprite[n].y - 1000, body->z);
  EXPECT_EQ(viewsprite[t].picnum, pic + 3);
  EXPECT_TRUE(viewsprite[t].flags & 4) << "mirrored";
  spritesortcnt = 0;
  tileanim[pic] = int32_t((saved & ~0x7000001F) | (2 << 28));
  t = Show(n);
  viewDecorate(sprite[n].x - 1000, sprite[n].y - 1000, body->z);
  EXPECT_EQ(viewsprite[t].picnum, pic + 5);
  EXPECT_FALSE(viewsprite[t].flags & 4);
  tileanim[pic] = saved;
}

// Another player's weapon in a network game with ShowWeapon on.
TEST_F(ViewSprites, CarriedWeaponAboveAnotherPlayer) {
  view->world().AddSecondPlayer(2);
  ShowWeapon = 1;
  gPlayerTable[0].weapon = 2;
  gViewedPlayer = 1;
  int t = Show(body->index);
  viewDecorate(body->x + 2000, body->y, body->z);
  bool found = false;
  for (int i = t + 1; i < spritesortcnt; i++)
    if (viewsprite[i].picnum == 524) {
      EXPECT_EQ(viewsprite[i].z, viewsprite[t].z - 8192);
      EXPECT_EQ(viewsprite[i].scalex, 32);
      found = true;
    }
  EXPECT_TRUE(found);
  // Weapons beyond the table show nothing.
  spritesortcnt = 0;
  gPlayerTable[0].weapon = 12;
  t = Show(body->index);
  EXPECT_EQ(viewAddEffect(t, kViewEffectWeapon), nullptr);
  gViewedPlayer = 0;
}

// A movable thing whose floor lies above the camera casts no shadow.
TEST_F(ViewSprites, ShadowsOnlyBelowTheCamera) {
  int n = Make(kStatThing, 0, 907);
  sprite[n].flags2 = kPhysMove;
  int32_t floorz = floorzatpoint(sprite[n].sectnum, sprite[n].x, sprite[n].y);
  Show(n);
  viewDecorate(body->x, body->y, floorz + 1000);
  EXPECT_EQ(spritesortcnt, 1) << "the floor above the camera";
  spritesortcnt = 0;
  Show(n);
  viewDecorate(body->x, body->y, floorz - 1000);
  ASSERT_EQ(spritesortcnt, 2);
  EXPECT_EQ(viewsprite[1].lookup, 5) << "the shadow";
}

// Each added sprite is checked against the list's limit.
TEST_F(ViewSprites, AnOrbitNeverOverrunsTheList) {
  for (int i = 0; i < 1020; i++) Show(body->index);
  viewAddEffect(0, kViewEffectOrbit);
  EXPECT_EQ(spritesortcnt, kMaxViewSprites);
  EXPECT_EQ(viewAddEffect(0, kViewEffectFlag), nullptr) << "full";
}

TEST_F(ViewSprites, RotationsKeepTheLength) {
  int32_t x = 512, y = 0, z = 0;
  RotateYZ(&x, &y, &z, 512);
  EXPECT_EQ(x, 512);
  RotateXZ(&x, &y, &z, 512);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 512);
  int32_t a = 0, b = 300, c = 0;
  RotateYZ(&a, &b, &c, 512);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 300);
}

// Each effect and sprite shows from its own detail level up.
TEST_F(ViewSprites, EffectsAndSpritesShowFromTheirDetailLevel) {
  const struct {
    int effect, detail;
  } kNeeds[] = {{kViewEffectShadow, 4}, {kViewEffectGlow, 4}, {kViewEffectCeilingGlow, 4},
                {kViewEffectFloorGlow, 4}, {kViewEffectSpark, 1}, {kViewEffectTrail, 4},
                {kViewEffectTorch, 4}, {kViewEffectBolt, 1}};
  for (const auto& n : kNeeds) {
    spritesortcnt = 0;
    int t = Show(body->index);
    Detail = n.detail - 1;
    EXPECT_EQ(viewAddEffect(t, n.effect), nullptr) << "effect " << n.effect << " below its level";
    Detail = n.detail;
    EXPECT_NE(viewAddEffect(t, n.effect), nullptr) << "effect " << n.effect << " at its level";
  }
  spritesortcnt = 0;
  Detail = 4;
  SpriteRec* glow = viewAddEffect(Show(body->index), kViewEffectGlow);
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->shading, -128) << "a glow is at full light";
  EXPECT_EQ(glow->lookup, 2);
  SpriteRec* ceiling = viewAddEffect(0, kViewEffectCeilingGlow);
  ASSERT_NE(ceiling, nullptr);
  EXPECT_EQ(ceiling->lookup, 2) << "a ceiling glow is lit";
  EXPECT_EQ(ceiling->scalex, 64);
  int s = Make(0, 0, 3240);
  sprite[s].reserved = 3;
  const int scale = sprite[s].scalex;
  ASSERT_NE(scale, 0);
  for (int32_t detail : {2, 3}) {
    Detail = detail;
    spritesortcnt = 0;
    int t = Show(s);
    viewDecorate(body->x, body->y, body->z);
    EXPECT_EQ(viewsprite[t].scalex, detail < 3 ? 0 : scale) << "detail " << detail;
  }
}

// Missiles of their types draw their own effects: a trail, a glow, a bolt; others none.
TEST_F(ViewSprites, MissileTypesDrawTheirEffects) {
  Detail = 4;
  const struct {
    int type;
    bool effect;
  } kTypes[] = {{300, true}, {303, true}, {304, false}, {305, false}, {306, true}, {307, false}};
  for (const auto& m : kTypes) {
    spritesortcnt = 0;
    int n = Make(kStatMissile, m.type, 3240);
    sprite[n].z -= 8 << 8;
    Show(n);
    viewDecorate(body->x - 2000, body->y, body->z);
    EXPECT_EQ(spritesortcnt > 1, m.effect) << m.type;
  }
}

}  // namespace
