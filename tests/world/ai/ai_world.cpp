/*
 * Builds a repeatable world for the monster tests and puts dudes and players in it. The
 * constructor loads the kit's art, then blanks unused sprite records and the global AI arrays so
 * that a run does not depend on the test before it; the destructor drops the art again. A monster
 * gets its figure, floor height, extra record and sequence before aiPrepareDude runs on it, and
 * the free functions then reach the same global arrays by sprite number.
 */
#include "tests/world/ai/ai_world.h"

#include <algorithm>
#include <iterator>

#include "src/actor_services.h"
#include "src/eventq.h"
#include "src/lib/resource.h"
#include "src/seq.h"
#include "src/triggers.h"
#include "src/engine/geometry.h"
#include "src/tile.h"
#include "tests/support/build_paths.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"
#include "tests/support/world_builder.h"

// Headings need the arctangent table of vectorangle; shots that pass a
// figure look at its texels, so the kit's tiles are there.
AiWorld::AiWorld(int players) : PlayerWorld(players) {
  InstallTestTables();
  ScopedChdir cd(DREKO_CONTENT_DIR);
  tileCloseArt();
  tileLoadArtSet(1, nullptr);
  // Free slots keep what an earlier test left in them; the state hash reads
  // the whole arrays, so they start alike in every test.
  bool used[kMaxXSprites] = {};
  for (int n = 0; n < kMaxSprites; n++) {
    SpriteRec& s = sprite[n];
    // A live sprite stays as it is, and its extra record is noted so that the second pass spares
    // it.
    if (s.statnum < kMaxStatus) {
      if (s.extra > 0 && s.extra < kMaxXSprites) used[s.extra] = true;
      continue;
    }
    // The status goes back into the blank record, so the slot still counts as free.
    SpriteRec blank{};
    blank.statnum = s.statnum;
    blank.sectnum = s.sectnum;
    blank.index = s.index;
    s = blank;
  }
  for (int n = 0; n < kMaxXSprites; n++)
    if (!used[n]) xsprite[n] = XSprite{};
  std::fill(std::begin(aiAimSlope), std::end(aiAimSlope), 0);
  std::fill(std::begin(aiTickDamage), std::end(aiTickDamage), 0);
  std::fill(std::begin(aiScratch), std::end(aiScratch), DudeScratch{});
}

AiWorld::~AiWorld() {
  tileEvictAll();
  tileCloseArt();
}

int AiWorld::Monster(int type, int32_t x, int32_t y, int angle, int nSector) {
  if (nSector < 0) nSector = room;
  int n = AddSprite(nSector, x, y, 0, kStatDude, type);
  SpriteRec& s = sprite[n];
  s.picnum = 3240;
  s.scalex = 40;
  s.scaley = 24;
  s.angle = int16_t(angle);
  // SpriteBottom(n) - s.z is how far the figure reaches below its own z; taking it off the floor
  // height rests the lower edge on the floor.
  s.z = floorzatpoint(nSector, x, y) - (SpriteBottom(n) - s.z);
  gSpriteBase[n].z = s.z;
  XSprite* x0 = AddXSprite(n);
  const DudeInfo& info = gDudeInfo[type - kDudeBase];
  s.flags |= 0x1101;
  s.clipradius = info.clipDist;
  // Health counts sixteenths of a point: a startHealth of 40 is stored as 640.
  x0->health(actHealthField(info.startHealth << 4));
  if (gSysRes.Lookup(info.seqStartID, "SEQ")) seqStart(info.seqStartID, kObjSprite, s.extra, -1);
  aiPrepareDude(n);
  return n;
}

int AiWorld::Player(int32_t x, int32_t y, int angle, int nSector) {
  if (nSector < 0) nSector = room;
  SetStart(0, nSector, x, y, floorzatpoint(nSector, x, y), int16_t(angle));
  return Spawn(0);
}

XSprite& X(int nSprite) { return xsprite[sprite[nSprite].extra]; }
const AiState* StateOf(int nSprite) { return aiCurrentState(&X(nSprite)); }
// The record stores the index plus one, so a stored 0 gives -1 here.
int StateIndexOf(int nSprite) { return X(nSprite).aiState() - 1; }

void Think(int nSprite) {
  const AiState* st = StateOf(nSprite);
  if (st && st->onThink) st->onThink(&sprite[nSprite], &X(nSprite));
}
