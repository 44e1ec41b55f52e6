// Damage, death and explosions: the one damage entry, concussion and radius
// damage, health restored, the deaths of monsters with their death table,
// detonations, bursting pods and objects broken by triggers.
#include <algorithm>
#include <cstdlib>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/ai.h"
#include "src/callback.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/gameutil.h"
#include "src/gib.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/resource.h"
#include "src/lib/sqrt64.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/triggers.h"

// Harm of every kind comes in through actApplyDamage, which sorts out targets that cannot be hurt
// and passes the rest to ThingDamage or DudeDamage by status list. ConcussSprite and
// actRadiusDamage work out a strength from distance and then use that same entry. A dude whose
// health reaches zero goes on to actKillDude, which picks sequence, sound, drops and gibs and
// leaves a thing behind. Health and incoming damage are in sixteenths of a point, results in whole
// points. List changes are queued, so a sprite marked pending is left alone until the flush.
static constexpr char kSourceName[] = "src\\actor";

namespace actor {

// Gives 0 to n - 1 for a 15-bit draw: with n at 100, a draw of 0x4000 gives 50.
int Random(int n) { return int((int64_t(gameRand()) * n) >> 15); }

// Schedules the callback only while the timer is still zero. It therefore has to run before
// AddBurn raises the timer, and a sprite already alight does not get a second one.
void BurnCallback(int nSprite, XSprite* x) {
  if (x->burnTimer() == 0) evqScheduleCallback(nSprite, kObjSprite, 0, kCallbackBurning);
}

// Burn time adds up to a cap of 2400 for dudes and 1200 for the rest: a dude at 2300 given 120
// more stops at 2400. The latest source replaces the earlier one.
void AddBurn(int nSprite, XSprite* x, int32_t amount, int sourceCode) {
  int32_t cap = sprite[nSprite].statnum == kStatDude ? 2400 : 1200;
  x->burnTimer(std::min<int32_t>(x->burnTimer() + amount, cap));
  x->burnSource(int16_t(sourceCode));
}

// Picture numbers outside the tile table, and surface values outside the known range, count as
// surface 0, so the result can index a surface table directly.
int SurfaceOfPicture(int picnum) {
  if (picnum < 0 || picnum >= kMaxTiles) return 0;
  int s = gSurfaceOfTile[picnum];
  return s < kSurfMax ? s : 0;
}

}  // namespace actor

using namespace actor;

namespace {

// ThingDamage picks from these with Random(10), so the number of entries and that 10 have to
// change together.
constexpr int16_t kTaunts[] = {734, 735, 736, 737, 738, 739, 740, 741, 3038, 3049};

// True from the moment a list change is queued until it is carried out. Such a sprite still sits
// in its old list, so walks over a list have to test for it.
bool Pending(int nSprite) { return sprite[nSprite].flags2 & kStatusPending; }

// The player number is the distance of the sprite's type from kDudePlayer1. Gives null for a
// negative source and for sprites that are not players, so callers can pass any source.
PlayerRecord* PlayerOf(int nSprite) {
  if (nSprite < 0 || nSprite >= kMaxSprites || !actIsPlayerType(sprite[nSprite].type)) return nullptr;
  return &gPlayerTable[sprite[nSprite].type - kDudePlayer1];
}

// Factors have 8 fraction bits: 256 leaves the damage as it is, and 128 turns 320 into 160.
int64_t Scaled(int64_t damage, int32_t factor) { return factor == 256 ? damage : (damage * factor) >> 8; }

// Returns the damage after scaling, in whole points, even where it exceeds the health left: 400
// sixteenths against a health of 320 leave 0 and return 25.
int ThingDamage(int nSource, int nThing, XSprite* x, int damageType, int damage) {
  SpriteRec* s = &sprite[nThing];
  dassert(s->type >= kThingBase && s->type < kThingMax);
  int32_t factor = gThingInfo[s->type - kThingBase].damageFactor[damageType];
  // A zero factor makes the type immune, so nothing below runs, not even the trigger.
  if (factor == 0) return 0;
  int64_t dealt = Scaled(damage, factor);
  x->health(actHealthField(int32_t(std::clamp<int64_t>(x->health() - dealt, 0, 0xFFF))));
  // The thing survives. All that follows happens once, since actApplyDamage turns away things with
  // no health.
  if (x->health() > 0) return int(dealt / 16);

  // Type 431 goes back to blank settings and keeps its owner.
  if (s->type == 431) {
    ScatterGibs(s, 14, nullptr, nullptr);
    x->param1(0);
    x->param2(0);
    x->param3(0);
    x->param4(0);
    x->stateTimer(0);
    x->noTouchTrigger(0);
    x->playerOnly(0);
  } else if (!(s->flags2 & kRespawnAttr)) {
    // Skipped for a thing waiting to respawn, because actArrangeRespawn has stored its old list in
    // owner.
    actPropagateOwner(nThing, nSource);
  }
  trgPokeSprite(nThing, x, kCommandOff);
  int nX = s->extra;
  switch (s->type) {
    case 407:
      seqStart(12, kObjSprite, nX, -1);
      ScatterGibs(s, 6, nullptr, nullptr);
      break;
    case 410: seqStart(15, kObjSprite, nX, -1); break;
    case 411:
      seqStart(21, kObjSprite, nX, -1);
      ScatterGibs(s, 4, nullptr, nullptr);
      break;
    case 412:
      // param1 selects the ending: -1 breaks the thing up and frees it, 0 and 1 play a sequence,
      // and other values do nothing more.
      switch (x->param1()) {
        case -1:
          ScatterGibs(s, 14, nullptr, nullptr);
          sfxStartAtPoint(s->x, s->y, s->z, 312, s->sectnum);
          actQueueStatus(nThing, kStatFree);
          break;
        case 0:
        case 1:
          seqStart(x->param1() == 0 ? 25 : 26, kObjSprite, nX, gThingBecomes417Client);
          sfxStartOnSprite(s, 351, -1, 0);
          break;
        default: break;
      }
      break;
    case 413: seqStart(28, kObjSprite, nX, -1); break;
    case 416:
    case 417:
    case 425:
    case 426:
    case 427: {
      PlayerRecord* p = PlayerOf(nSource);
      // The draw comes last, so it is taken only when a player's explosion did this and the pause
      // since the last taunt is over. It succeeds one time in four.
      if (damageType == kDamageExplode && p && gLogicClock >= p->tauntTime && gameRand() < 0x2000) {
        sfxStartOnSprite(&sprite[nSource], kTaunts[Random(10)], 0, 2);
        // Holds back this player's next taunt for 3600 counts of the logic clock.
        p->tauntTime = gLogicClock + 3600;
      }
      break;
    }
    case 422:
      if (seqFrameOf(kObjSprite, nX) < 0) seqStart(19, kObjSprite, nX, -1);
      break;
    default: break;
  }
  return int(dealt / 16);
}

// Players and monsters part ways here: playerDamage handles a player's health and death, while for
// monsters aiDudeHurt takes the health and this function notices the death.
int DudeDamage(int nSource, int nDude, XSprite* x, int damageType, int damage) {
  SpriteRec* s = &sprite[nDude];
  if (!actIsDudeType(s->type)) {
    // The status list says dude but the type does not. The type is about to index gDudeInfo, so
    // the mismatch is reported with the start type stored by RecordStart.
    ThrowError("Bad Dude Failed: initial=%d type=%d %s\n", s->gamefield2, s->type,
               (s->flags2 & kRespawnAttr) ? "RESPAWN" : "NORMAL");
    dassert(s->type >= kDudeBase && s->type < kDudeMax);
  }
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];
  int32_t factor = info.scaledDamageFactor[damageType];
  if (factor == 0) return 0;
  // Scaling is done in 64 bits and squeezed back, because the functions below take an int.
  int scaled = int(std::clamp<int64_t>(Scaled(damage, factor), INT32_MIN, INT32_MAX));
  if (actIsPlayerType(s->type)) {
    int nPlayer = s->type - kDudePlayer1;
    // A player without health is still passed on while sequence 16 plays; after that, damage is
    // counted in the result but changes nothing.
    if (x->health() || playerInSeq(nPlayer, 16))
      return playerDamage(nSource, &gPlayerTable[nPlayer], damageType, scaled) / 16;
    return scaled / 16;
  }
  // A dead monster stays in the dude list until the flush, and this keeps a second hit from
  // killing it again.
  if (x->health() == 0) return 0;
  int dealt = aiDudeHurt(s, x, nSource, damageType, scaled);
  if (x->health() == 0) {
    // An explosion that dealt under 160 sixteenths, or 10 points, is treated as a fall, so most
    // kinds leave a whole body instead of gibs.
    if (damageType == kDamageExplode && dealt < 160) damageType = kDamageFall;
    actKillDude(nSource, nDude, damageType, dealt);
  }
  return dealt / 16;
}

}  // namespace

// amount is in sixteenths of a point and the result in whole points. A source of -1 means nobody,
// and the target then counts as its own source.
int actApplyDamage(int nSource, int nTarget, int damageType, int amount) {
  dassert(nSource < kMaxSprites);
  dassert(nTarget >= 0 && nTarget < kMaxSprites);
  // Damage types come with sector records and vector rows: only the factor
  // columns exist.
  if (damageType < 0 || damageType >= kDamageMax) return 0;
  SpriteRec* s = &sprite[nTarget];
  // A change of list is already queued, so what becomes of this sprite is settled for this tick.
  if (s->flags2 & kStatusPending) return 0;
  XSprite* x = actXSprite(nTarget);
  if (!x) return 0;
  dassert(x->reference() == nTarget);
  // Dudes without health are let through because DudeDamage still has a case for dead players.
  // Things without health are finished.
  if (x->locked() || (x->health() == 0 && s->statnum != kStatDude)) return 0;
  if (nSource == -1) nSource = nTarget;
  switch (s->statnum) {
    case kStatThing: return ThingDamage(nSource, nTarget, x, damageType, amount);
    case kStatDude: return DudeDamage(nSource, nTarget, x, damageType, amount);
    // Sprites in other lists lose nothing, yet the caller is told the full amount.
    default: return amount / 16;
  }
}

// ---- Concussion and radius damage ---------------------------------------------

void ConcussSprite(int nSource, int nTarget, int32_t x, int32_t y, int32_t z, int32_t damage) {
  SpriteRec* t = &sprite[nTarget];
  // Heights are in finer units than x and y, and the shift by 4 brings them to the same scale.
  int64_t dx = int64_t(t->x) - x, dy = int64_t(t->y) - y, dz = (int64_t(t->z) - z) >> 4;
  // The added 0x40000 keeps the divisor above zero and sets the falloff: on the spot the full
  // damage applies, and 512 units away, where the square is 0x40000 too, half of it.
  int64_t dist2 = dx * dx + dy * dy + dz * dz + 0x40000;
  dassert(dist2 > 0);
  int64_t d = int64_t(damage) * 0x40000 / dist2;
  if (t->flags2 & kPhysMove) {
    int32_t mass;
    if (actIsDudeType(t->type)) {
      mass = gDudeInfo[t->type - kDudeBase].mass;
    } else if (t->type >= kThingBase && t->type < kThingMax) {
      mass = gThingInfo[t->type - kThingBase].mass;
    } else {
      ThrowError("Unexpected type in ConcussSprite(): Sprite: %d  Type: %d  Stat: %d", nTarget, t->type, t->statnum);
      return;
    }
    dassert(mass > 0);
    int pic = t->picnum;
    // The push grows with the drawn size of the picture and shrinks with mass. A picture outside
    // the tile table has no area, so it gives no push.
    int64_t area = pic >= 0 && pic < kMaxTiles
                       ? (int64_t(tilewidth[pic]) * t->scalex * tileheight[pic] * t->scaley) >> 1
                       : 0;
    int64_t k = d * area / mass;
    // Multiplying by the offset from the blast gives the push its direction, away from the centre.
    gVelocityX[nTarget] += int32_t((k * dx) >> 16);
    gVelocityY[nTarget] += int32_t((k * dy) >> 16);
    gVelocityZ[nTarget] += int32_t((k * dz) >> 16);
  }
  actApplyDamage(nSource, nTarget, kDamageExplode, int(d));
}

// flags chooses the victims: 2 for dudes, 4 for things, and 1 to let the source be hurt as a dude.
// base applies in full anywhere inside the radius, while distance fades to nothing at its edge.
void actRadiusDamage(int nSource, int32_t x, int32_t y, int32_t z, int nSector, int32_t radius, int32_t base,
                     int32_t distance, int damageType, int flags, int32_t burn) {
  static uint8_t sectorMap[kMaxSectors / 8];
  CollectBlastSectors(nSector, x, y, radius, gBlastSectors, sectorMap, nullptr);
  // radius is given in units of 16, so 128 reaches 2048.
  int64_t R = int64_t(radius) * 16;
  // The sector map is a cheap first test that spares most sprites the closer look of SpriteNear.
  auto reached = [&](int n) {
    int ts = sprite[n].sectnum;
    return ts >= 0 && ts < kMaxSectors && (sectorMap[ts >> 3] & (1 << (ts & 7))) &&
           SpriteNear(&sprite[n], x, y, z, nSector, int32_t(std::min<int64_t>(R, INT32_MAX)));
  };
  auto hurt = [&](int n, XSprite* xs, int64_t d) {
    if (d > R) return;
    // With base 0, distance 60 and R 2048, a victim at 1024 takes 30 points, passed on as 480
    // sixteenths. The test on R avoids a division by zero.
    int64_t amount = (base + (R > 0 ? distance * (R - d) / R : 0)) * 16;
    actApplyDamage(nSource, n, damageType, int(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX)));
    // Burn time does not depend on how much damage got through, so a target with a zero factor for
    // this damage type still gets it.
    if (burn) AddBurn(n, xs, burn, actOwnerCode(nSource));
  };
  if (flags & 2) {
    // actKillDude queues its change of list instead of making it, so the link to the next dude
    // still holds after a death.
    for (int n = statusfirstsprite[kStatDude]; n >= 0; n = statusnextsprite[n]) {
      XSprite* xs = actXSprite(n);
      if (!xs || Pending(n) || (n == nSource && !(flags & 1)) || !reached(n)) continue;
      const SpriteRec& t = sprite[n];
      // Height counts towards the distance for dudes. For things below, only the distance on the
      // map does.
      int64_t dx = int64_t(x) - t.x, dy = int64_t(y) - t.y, dz = (std::abs(int64_t(z) - t.z)) >> 4;
      hurt(n, xs, FloorSqrt64(uint64_t(dx * dx + dy * dy + dz * dz)));
    }
  }
  if (flags & 4) {
    for (int n = statusfirstsprite[kStatThing]; n >= 0; n = statusnextsprite[n]) {
      XSprite* xs = actXSprite(n);
      // Locked things are passed over here as well as in actApplyDamage, because the burn in hurt
      // would reach them otherwise.
      if (!xs || Pending(n) || xs->locked() || !reached(n)) continue;
      const SpriteRec& t = sprite[n];
      int64_t dx = int64_t(x) - t.x, dy = int64_t(y) - t.y;
      hurt(n, xs, FloorSqrt64(uint64_t(dx * dx + dy * dy)));
    }
  }
}

// amount and cap are whole points: health 1440 with amount 20 and cap 100 would reach 1760 and
// stops at 1600. Returns false, changing nothing, when health is already at or over the cap, so
// health above the cap is never lowered.
bool actRestoreHealth(XSprite* pXDude, int amount, int cap) {
  dassert(pXDude != NULL);
  int32_t top = cap * 16;
  if (int32_t(pXDude->health()) >= top) return false;
  int nSprite = pXDude->reference();
  // Only players are heard healing, from the place where they stand.
  if (nSprite >= 0 && nSprite < kMaxSprites && actIsPlayerType(sprite[nSprite].type)) {
    const SpriteRec& s = sprite[nSprite];
    sfxStartAtPoint(s.x, s.y, s.z, 780, s.sectnum);
  }
  pXDude->health(actHealthField(std::min<int32_t>(pXDude->health() + amount * 16, top)));
  return true;
}

// ---- Deaths ----------------------------------------------------------------------

namespace {

// The death sequence's offset from the dude's first sequence, by damage
// type; burning and explosive deaths cry out first.
int DeathSequence(SpriteRec* s, int damageType) {
  // actKillDude adds the result to seqStartID and checks that the sequence exists. DeathByType
  // reads the same number again, taking 3 to mean burning.
  switch (damageType) {
    case kDamageBurn:
      sfxStartOnSprite(s, 351, -1, 0);
      return 3;
    case kDamageExplode:
      switch (s->type) {
        case 201: case 202: case 230: case 239: case 240: case 245: case 246: case 247: case 248: case 249:
        case 250: case 252:
          sfxStartOnSprite(s, 717, -1, 0);
          break;
        default: break;
      }
      return 2;
    case kDamageSpirit:
      if (s->type == 203 || s->type == 205) return 14;
      if (s->type == 204) return 11;
      return 1;
    default: return 1;
  }
}

// Sound X or X + 1, or X + 2 for a burning death with the first draw under
// 0x2000.
int PairSound(int base, bool burning) {
  // The draw stands before the test, so it is taken for every death. Swapping the two would shift
  // all later random results.
  if (gameRand() < 0x2000 && burning) return base + 2;
  return base + Random(2);
}

// PairSound with the special sound and its chance chosen by the caller. With 718, 1018 and 0x2000,
// a burning death has one chance in four of 718 and otherwise gives 1018 or 1019.
int ChanceSound(int special, int base, int32_t chance, bool burning) {
  if (gameRand() < chance && burning) return special;
  return base + Random(2);
}

// The head thrown up from the top of a body.
void ThrowHead(SpriteRec* s, int32_t vz) {
  int n = int(s - sprite);
  int32_t top, bottom;
  trgSpriteTopBottom(s, &top, &bottom);
  GibVector pos{s->x, s->y, top};
  // The head keeps half of the body's sideways speed, and vz alone sets its vertical speed.
  GibVector vel{gVelocityX[n] >> 1, gVelocityY[n] >> 1, vz};
  ScatterGibs(s, 27, &pos, &vel);
}

// A spider's death is one child less for the spider that bore it.  The
// owner's slot may have been taken by another sprite since.
void ChildDied(int nSprite) {
  int o = actOwnerSprite(nSprite);
  if (o < 0 || o >= kMaxSprites) return;
  const SpriteRec& owner = sprite[o];
  // Only a spider of type 216 that is still in the dude list with a record counts. For anything
  // else, scratchWord would belong to another use of the slot.
  if (owner.statnum != kStatDude || owner.extra <= 0 || owner.extra >= kMaxXSprites || owner.type != 216) return;
  aiScratch[owner.extra].scratchWord--;
}

// The death of the table: its sound, its sequence; returns the damage type
// that decides the gibs.
int DeathByType(int nSprite, const DudeInfo& info, int nDeathSeqID, int damageType, int damage) {
  SpriteRec* s = &sprite[nSprite];
  int nX = s->extra;
  bool burning = nDeathSeqID == 3;
  // The default sequence. Cases below may replace it, and all of them share the one seqStart at
  // the end, so nothing has started before that.
  int seqId = info.seqStartID + nDeathSeqID;
  int client = -1;
  auto sound = [&](int id) { sfxStartOnSprite(s, id, -1, 0); };
  auto corpse = [&] { return burning ? gGibCorpseClient : gCorpseClient; };
  switch (s->type) {
    case 201:
    case 202:
    case 247:
    case 248:
      sound(1018 + Random(2));
      client = corpse();
      break;
    case 203:
      sound(1107 + Random(2));
      if (nDeathSeqID == 2) {
        client = gCorpseClient;
        // A negative z speed sends the head upwards.
        ThrowHead(s, -838860);
      } else if (nDeathSeqID == 1 && gameRand() < 0x2000) {
        seqId = info.seqStartID + 7;
        client = gCorpseClient;
        evqScheduleCallback(nSprite, kObjSprite, 0, kCallbackSpurt);
        sound(362);
        xsprite[nX].param1(35);
        xsprite[nX].param2(5);
        ThrowHead(s, -1118481);
      } else if (nDeathSeqID == 14) {
        // no client
      } else if (burning) {
        seqId = info.seqStartID + 13;
        client = gGibCorpseClient;
      } else {
        client = gCorpseClient;
      }
      break;
    case 204:
      if (nDeathSeqID == 14) {
        sound(1206);
        seqId = info.seqStartID + 11;
      } else {
        sound(1204 + Random(2));
        if (burning) seqId = info.seqStartID + 10;
      }
      break;
    case 206: sound(PairSound(1403, burning)); break;
    case 207: sound(PairSound(1453, burning)); break;
    case 210: sound(PairSound(1603, burning)); break;
    case 211: sound(PairSound(1303, burning)); break;
    case 212: sound(PairSound(1903, burning)); break;
    case 213:
    case 214:
    case 215:
      sound(PairSound(1803, burning));
      ChildDied(nSprite);
      break;
    case 216: sound(1850); break;
    case 217: sound(PairSound(1703, burning)); break;
    case 218: sound(PairSound(1503, burning)); break;
    case 219: sound(PairSound(2003, burning)); break;
    case 220: sound(PairSound(2103, burning)); break;
    case 221:
    case 225:
    case 226: sound(PairSound(2203, burning)); break;
    case 222: sound(damage == 5 ? 2471 : 2472); break;
    case 223: sound(damage == 5 ? 2451 : 2452); break;
    case 224: sound(2501); break;
    case 228: sound(ChanceSound(2305, 2305, 0x2000, burning)); break;
    case 229: sound(2380); break;
    case 239:
      // Types 239 to 241, 252 and 253 report an explosion whatever killed them, so actKillDude
      // throws their gibs in every case.
      damageType = kDamageExplode;
      seqId = info.seqStartID + 7;
      client = gCorpseClient;
      break;
    case 240:
      sound(ChanceSound(718, 1018, 0x2000, burning));
      damageType = kDamageExplode;
      // An even choice between bursting apart and leaving a burnt body.
      if (gameRand() < 0x4000) {
        for (int i = 0; i < 3; i++) ScatterGibs(s, 7, nullptr, nullptr);
        seqId = info.seqStartID + 16;
        client = gCorpseClient;
      } else {
        seqId = info.seqStartID + 15;
        client = gGibCorpseClient;
      }
      break;
    case 241:
      sound(ChanceSound(1109, 1107, 0x4000, burning));
      damageType = kDamageExplode;
      seqId = info.seqStartID + 13;
      if (gameRand() < 0x4000) {
        client = gCorpseClient;
        ThrowHead(s, -838860);
      } else {
        client = gGibCorpseClient;
      }
      break;
    case 242:
      sound(ChanceSound(1206, 1204, 0x2000, burning));
      // Type 242 has no burnt ending of its own here and borrows that of type 204.
      seqId = gDudeInfo[204 - kDudeBase].seqStartID + 10;
      break;
    case 251:
      sound(9000 + Random(2));
      client = corpse();
      break;
    case 252:
      damageType = kDamageExplode;
      seqId = info.seqStartID + 11;
      client = gCorpseClient;
      break;
    case 253:
      damageType = kDamageExplode;
      seqId = info.seqStartID + 12;
      client = gCorpseClient;
      break;
    default: break;
  }
  seqStart(seqId, kObjSprite, nX, client);
  return damageType;
}

// The burning forms of the kinds that catch fire on land.
struct BurnForm {
  int from, to;
  const AiState* state;
};
const BurnForm kBurnForms[] = {{201, 240, &burnCultGoto}, {202, 240, &burnCultGoto}, {247, 240, &burnCultGoto},
                               {248, 240, &burnCultGoto}, {251, 253, &burnBeastGoto}, {245, 239, &burnInnocGoto}};

}  // namespace

// Called with health used up. Drops, frags and the death sequence all depend on the dude's own
// type, so the type changes to 426 only at the very end.
void actKillDude(int nSource, int nSprite, int damageType, int damage) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  SpriteRec* s = &sprite[nSprite];
  dassert(s->type >= kDudeBase && s->type < kDudeMax);
  int nXSprite = s->extra;
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  XSprite* x = &xsprite[nXSprite];
  const DudeInfo& info = gDudeInfo[s->type - kDudeBase];

  // Type 227 just plays its sequence: it drops nothing, is not counted and stays in its list.
  if (s->type == 227) {
    seqStart(info.seqStartID + 1, kObjSprite, nXSprite, -1);
    return;
  }
  // Out of water, some kinds do not die of fire but go on as their burning form. The early return
  // means no drops and no kill count until that form dies too.
  if (damageType == kDamageBurn && x->immersion() == 0) {
    for (const BurnForm& f : kBurnForms) {
      if (s->type != f.from) continue;
      s->type = int16_t(f.to);
      aiEnterState(s, x, f.state);
      int h = gDudeInfo[f.to - kDudeBase].startHealth;
      // Amount and cap are both the new form's start health, so the dude is brought up to exactly
      // full health.
      actRestoreHealth(x, h, h);
      return;
    }
  }

  int guard = 0;
  // The sprite is about to become a corpse, so dead players who had it as their killer must let go
  // of it. The guard ends the loop should the chain of players run in a circle.
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers && guard < kMaxPlayers; p = gConnectNext[p], guard++)
    if (gPlayerTable[p].deathTime > 0 && gPlayerTable[p].killer == nSprite) gPlayerTable[p].killer = -1;
  // Sent before the type changes and before any drops.
  if (s->type != 249) trgPokeSprite(nSprite, x, kCommandOff);
  // The body is given weight, so it falls if the dude died in the air.
  s->flags2 |= kPhysMove | kPhysGravity | kPhysFalling;
  if (gGameSettings.gameType == 1) {
    PlayerRecord* p = PlayerOf(nSource);
    if (p) p->fragCount++;
  }

  // Key 1 drops item 100, key 2 item 101: the range that actDropItem treats specially when
  // gameType is 1.
  if (x->key()) actDropItem(nSprite, 99 + x->key());
  if (x->dropItem()) actDropItem(nSprite, x->dropItem());
  if (s->type == 201) {
    // Of 100 draws, 10 give item 42, the next 40 give item 69 and the other 50 nothing.
    int r = Random(100);
    if (r < 10)
      actDropItem(nSprite, 42);
    else if (r < 50)
      actDropItem(nSprite, 69);
  } else if (s->type == 202) {
    // The tests include their limits: 11 draws in 100 give item 41, 40 give item 67 and 49
    // nothing.
    int r = Random(100);
    if (r <= 10)
      actDropItem(nSprite, 41);
    else if (r <= 50)
      actDropItem(nSprite, 67);
  }

  int nDeathSeqID = DeathSequence(s, damageType);
  // Without a sequence there is no body to show. The dude is still counted as a kill but is freed
  // at once, with no gibs and no respawn.
  if (!gSysRes.Lookup(info.seqStartID + nDeathSeqID, "SEQ")) {
    seqStop(kObjSprite, nXSprite);
    gKillTally.CountKill(nSprite);
    actQueueStatus(nSprite, kStatFree);
    return;
  }
  damageType = DeathByType(nSprite, info, nDeathSeqID, damageType, damage);

  // Tests the type returned by DeathByType, which may have turned another kind of death into an
  // explosion.
  if (damageType == kDamageExplode) {
    for (int32_t gib : info.gibTypes)
      if (gib >= 0 && gib < kGibMax) ScatterGibs(s, gib, nullptr, nullptr);
    for (int i = 0; i < 4; i++) SpatterDrop(s);
  }
  gKillTally.CountKill(nSprite);
  // Must come before the type changes, since actRespawnDelay would otherwise judge a corpse
  // instead of a monster.
  actArrangeRespawn(nSprite);
  s->type = 426;
  actQueueStatus(nSprite, kStatThing);
}

// ---- Explosions ------------------------------------------------------------------

namespace {

// The status a sprite is queued for, or -1 when none.
int QueuedStatus(int nSprite) {
  if (!Pending(nSprite)) return -1;
  for (int i = 0; i < gPostCount; i++)
    if (gPost[i].nSprite == nSprite) return gPost[i].nStatus;
  return -1;
}

// Sets flag 4 on half of the calls, so that repeated blasts do not all look alike.
void Mirror(SpriteRec* s) {
  if (gameRand() < 0x4000) s->flags = uint16_t(s->flags | 4);
}

// A thing's blast: the seated sequence when it rests on something.
int SeatedSequence(const SpriteRec* s) { return s->extra > 0 && gSpriteContact[s->extra].floorHit ? 3 : 4; }

// How each thing blows up: its sequence, sound, gibs and the explosion it
// leaves.  The steps run in the order of the fields.
constexpr int8_t kSeatedSequence = -1;
struct Blast {
  int16_t type;
  int8_t sequence;  // kSeatedSequence: 3 resting on something, else 4
  bool mirror;
  int16_t sound;
  bool ownChannel;  // on one of four channels of its own, else any
  bool gibs;
  bool spatter;
  // A row of gExplodeInfo, which actDetonate also makes the sprite's new type.
  int8_t explosion;
};
constexpr Blast kBlasts[] = {
    {303, 9, true, 306, true, true, false, 3},
    {312, 4, true, 303, false, true, false, 7},
    {313, 5, false, 304, false, true, false, 3},
    {314, 5, false, 304, false, true, false, 3},
    {401, kSeatedSequence, false, 304, false, true, false, 1},
    {402, kSeatedSequence, false, 304, false, true, false, 1},
    {418, kSeatedSequence, false, 303, false, true, false, 0},
    {419, kSeatedSequence, false, 304, false, true, false, 1},
    {420, 5, false, 307, false, true, false, 4},
    {429, 9, false, 307, false, true, true, 3},
    {459, 4, false, 304, false, false, false, 1},
};
// Used for types not listed above. Its own type of 0 is never compared.
constexpr Blast kOtherBlast = {0, 4, true, 303, false, true, false, 1};

const Blast& BlastOf(int type) {
  for (const Blast& b : kBlasts)
    if (b.type == type) return b;
  return kOtherBlast;
}

}  // namespace

// The sprite itself turns into the explosion, except for type 400, which makes a second sprite for
// it. A record is required, and a sprite that is exploding or about to be freed is left alone.
void actDetonate(int nSprite) {
  dassert(nSprite >= 0 && nSprite < kMaxSprites);
  SpriteRec* s = &sprite[nSprite];
  XSprite* x = actXSprite(nSprite);
  if (!x || s->statnum == kStatExplode) return;
  // Two blasts in one tick must not make two explosions of one barrel.
  int queued = QueuedStatus(nSprite);
  if (queued == kStatExplode || queued == kStatFree) return;
  sfxStopSpriteSound(s, -1, -1);
  // Events meant for the old thing would otherwise reach the explosion it becomes.
  evqCancel(nSprite, kObjSprite);

  int n = nSprite;
  int e;
  if (s->type == 400) {
    // The bundle is respawned or freed; its blast is a sprite of its own.
    n = actCreateSprite(s->sectnum, s->x, s->y, s->z, 0, true);
    // Copied before actArrangeRespawn, which may overwrite owner with the number of the old list.
    sprite[n].owner = s->owner;
    if (actArrangeRespawn(nSprite)) {
      x->state(1);
      // The bundle will be used again, so it gets back its start health, masked and scaled as in
      // actCreateThing.
      x->health(actHealthField((gThingInfo[400 - kThingBase].startHealth & 0xFF) << 4));
    } else {
      actQueueStatus(nSprite, kStatFree);
    }
    SpriteRec* b = &sprite[n];
    seqStart(4, kObjSprite, b->extra, -1);
    sfxStartOnSprite(b, 305, -1, 0);
    ScatterGibs(b, 14, nullptr, nullptr);
    e = 2;
  } else {
    const Blast& k = BlastOf(s->type);
    seqStart(k.sequence == kSeatedSequence ? SeatedSequence(s) : k.sequence, kObjSprite, s->extra, -1);
    if (k.mirror) Mirror(s);
    // The channel depends on the sprite number: sprite 6 plays on 24 + 2, or 26.
    if (k.ownChannel)
      sfxStartOnSprite(s, k.sound, 24 + (nSprite & 3), 1);
    else
      sfxStartOnSprite(s, k.sound, -1, 0);
    if (k.gibs) ScatterGibs(s, 5, nullptr, nullptr);
    if (k.spatter) PodSpatter(s);
    e = k.explosion;
  }

  // From here on b is the exploding sprite, either the thing itself or the one made for type 400.
  // Both have a record.
  SpriteRec* b = &sprite[n];
  XSprite* xb = &xsprite[b->extra];
  const ExplosionProps& E = gExplodeInfo[e];
  gVelocityX[n] = gVelocityY[n] = gVelocityZ[n] = 0;
  actQueueStatus(n, kStatExplode);
  b->scalex = b->scaley = E.size;
  b->flags2 &= ~(kPhysMove | kPhysGravity);
  // The old type is gone after this, so anything chosen by type has to be chosen above.
  b->type = int16_t(e);
  xb->param1(E.activeTime);
  xb->param2(E.shakeStrength);
  xb->param3(E.flash);
  xb->target(0);
}

// Bursts a pod and, if it carries a count of 2 or more in param4, throws two smaller ones that
// share the count.
void actPodBurst(int nSprite, int nXSprite) {
  SpriteRec* s = &sprite[nSprite];
  dassert(nXSprite > 0 && nXSprite < kMaxXSprites);
  XSprite* x = &xsprite[nXSprite];
  // Read first, so the blast is credited to whoever owns the pod and not to the pod.
  int owner = actOwnerSprite(nSprite);
  actQueueStatus(nSprite, 0);
  seqStart(9, kObjSprite, nXSprite, -1);
  Mirror(s);
  sfxStartOnSprite(s, 303, 24 + (nSprite & 3), 1);
  // Radius 128 reaches 2048 units, with 60 points at the centre fading to 0 at the edge. Flags 15
  // include dudes, things and the source.
  actRadiusDamage(owner, s->x, s->y, s->z, s->sectnum, 128, 0, 60, kDamageExplode, 15, 120);
  int count = x->param4();
  if (count < 2) return;
  ScatterGibs(s, 5, nullptr, nullptr);
  // The parts always add up to the whole: a count of 7 splits into 3 and 4.
  int a = count >> 1, b = count - a;
  // actThrowThing passes on half of the thrower's velocity, so the pod is stopped first to let the
  // chosen speeds stand alone.
  gVelocityX[nSprite] = gVelocityY[nSprite] = gVelocityZ[nSprite] = 0;
  int angle = s->angle;
  for (int i = 0; i < 2; i++) {
    // actThrowThing aims along the thrower's angle, so the pod itself is turned for each throw.
    // The offset from the saved angle runs from -113 to 112, about 20 degrees to either side.
    s->angle = int16_t((angle + ((int64_t(gameRand()) * 113) >> 14) - 113) & 2047);
    // From 0x33333 up to just under twice that.
    int speed = int((int64_t(gameRand()) * 0x33333) >> 15) + 0x33333;
    int t = actThrowThing(nSprite, 0, 0, -37840, 428, speed);
    // Replaces the pod as owner with the pod's own owner, so later harm is traced back to the same
    // source.
    sprite[t].owner = s->owner;
    seqStart(61, kObjSprite, sprite[t].extra, gFxClient12);
    xsprite[sprite[t].extra].param4(i == 0 ? a : b);
  }
}

// The record's parameters say what comes out: gibs in the first three, a sound in param4, and an
// item in dropItem.
void actBreakObject(int nSprite, int nXSprite) {
  SpriteRec* s = &sprite[nSprite];
  XSprite* x = &xsprite[nXSprite];
  // Gib numbers are stored one higher so that 0 can mean none: a value of 15 scatters gib 14.
  // Values outside 0 to 31 are pulled to the nearest end.
  auto gib = [](int16_t g) { return std::clamp<int>(g, 0, 31); };
  int g1 = gib(x->param1()), g2 = gib(x->param2()), g3 = gib(x->param3());
  if (g1 > 0) ScatterGibs(s, g1 - 1, nullptr, nullptr);
  if (g2 > 0) ScatterGibs(s, g2 - 1, nullptr, nullptr);
  // The third kind of gib appears only if the object is burning as it breaks.
  if (g3 > 0 && x->burnTimer()) ScatterGibs(s, g3 - 1, nullptr, nullptr);
  if (x->param4()) sfxStartAtPoint(s->x, s->y, s->z, x->param4(), s->sectnum);
  if (x->dropItem()) actDropItem(nSprite, x->dropItem());
  // Not freed if flag 0x8000 is set, if it is waiting to respawn, or if another change of list is
  // already queued.
  if (!(s->flags & 0x8000) && !(s->flags2 & kRespawnAttr) && !(s->flags2 & kStatusPending))
    actQueueStatus(nSprite, kStatFree);
}
