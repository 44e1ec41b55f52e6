// Hit-scans and missile impacts: the trace of a vector with its damage,
// impulse, burning, splatter and the marks it leaves by surface, and what a
// missile's strike does by missile type.
#include <algorithm>

#include "src/actor.h"
#include "src/actor_internal.h"
#include "src/callback.h"
#include "src/engine/geometry.h"
#include "src/eventq.h"
#include "src/fx.h"
#include "src/gameutil.h"
#include "src/gib.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/player.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/triggers.h"
#include "src/weapon.h"

// Both entry points work from gTraceHit, the shared record of the latest trace. The hit-scan path
// fills it, may turn the hit back on the shooter, copies the point out, and then applies marks,
// triggers, damage, push and burning by what was struck. The missile path expects the record to
// describe the strike already, resolves it to typed pointers and picks the outcome by missile
// type. Marks and sounds come from gVectorInfo rows, where a negative entry means nothing is
// spawned or played.
static constexpr char kSourceName[] = "src\\actor";

using namespace actor;

namespace {

constexpr int kVectorSplatter = 19;
constexpr int kPowerUpReflect = 24;
constexpr int kStuckFlarePicture = 2123;

// A surface outside 0..kSurfMax-1 yields a row of -1 entries, so callers need no check of their
// own: their tests for a negative effect or sound skip it. vectorType is not checked here and must
// already be valid.
const SurfaceImpact& ImpactOf(int vectorType, int surface) {
  static const SurfaceImpact kNone = {-1, -1, -1, -1};
  if (surface < 0 || surface >= kSurfMax) return kNone;
  return gVectorInfo[vectorType].surface[surface];
}

// An effect laid flat on the wall.
int WallDecal(int type, int nSector, int32_t x, int32_t y, int32_t z, int nWall) {
  int fx = EffectPool::Spawn(type, nSector, x, y, z, 0);
  if (fx >= 0) {
    // Angles run 2048 to the circle, so adding 512 turns the wall's heading by a quarter, and the
    // mask wraps a sum such as 1800 + 512 = 2312 to 264.
    sprite[fx].angle = int16_t((WallHeading(nWall) + 512) & 2047);
    sprite[fx].flags = uint16_t(sprite[fx].flags | 0x10);
  }
  return fx;
}

// The row's wallEffect is not handled here, because it needs a wall to lie on; the wall case of
// actTraceVector spawns it separately.
void SurfaceEffects(const SurfaceImpact& impact, int nSector, int32_t x, int32_t y, int32_t z) {
  if (impact.effect1 >= 0) EffectPool::Spawn(impact.effect1, nSector, x, y, z, 0);
  if (impact.effect2 >= 0) EffectPool::Spawn(impact.effect2, nSector, x, y, z, 0);
  if (impact.sound >= 0) sfxStartAtPoint(x, y, z, impact.sound, nSector);
}

// The mass that takes a push, by the sprite's kind at this moment (a dude
// killed by the shot is a corpse thing already); 0 for none.
int32_t MassOf(const SpriteRec& s) {
  if (actIsDudeType(s.type)) return gDudeInfo[s.type - kDudeBase].mass;
  if (s.type >= kThingBase && s.type < kThingMax) return gThingInfo[s.type - kThingBase].mass;
  return 0;
}

// Adds velocity along the shot in inverse proportion to mass. With impulse 100, mass 50 and dx
// 16384, q is 512 and the x velocity grows by 16384 * 512 >> 16 = 128. The first test also keeps a
// mass of 0 out of the division, and the 64-bit q keeps the products from overflowing.
void Push(int nSprite, int32_t mass, int32_t impulse, int32_t dx, int32_t dy, int32_t dz) {
  if (mass <= 0 || impulse == 0) return;
  int64_t q = int64_t(impulse) * 256 / mass;
  gVelocityX[nSprite] += int32_t((dx * q) >> 16);
  gVelocityY[nSprite] += int32_t((dy * q) >> 16);
  gVelocityZ[nSprite] += int32_t((dz * q) >> 16);
}

// Shifts v by up to about 4000 either way. Summing two draws makes small shifts likelier than
// large ones: two draws of 16384 give 32768 * 4000 >> 15 = 4000, less 4000, so v is unchanged.
int32_t Spread(int32_t v) {
  int32_t r1 = gameRand(), r2 = gameRand();
  return v + int32_t((int64_t(r1 + r2) * 4000) >> 15) - 4000;
}

// A splatter on the wall behind a struck dude, traced from the dude along the
// shot's spread direction.
void SplatterBehind(int nDude, int32_t z, int32_t dx, int32_t dy, int32_t dz) {
  int32_t sx = Spread(dx), sy = Spread(dy), sz = Spread(dz);
  // With both horizontal parts at zero there is no sideways direction in which to look for a wall.
  if (sx == 0 && sy == 0) return;
  SpriteRec* t = &sprite[nDude];
  int32_t R = gVectorInfo[kVectorSplatter].range;
  // This trace overwrites gTraceHit, so a caller must have saved what it still needs from the
  // earlier hit.
  if (TraceRay(t, z, sx, sy, sz, 0x1000040, R) != kTraceWall) return;
  int w = gTraceHit.hitwall;
  if (OctagonalDistance(gTraceHit.hitx - t->x, gTraceHit.hity - t->y) > R || !actWallAcceptsDecal(w)) return;
  const SurfaceImpact& rec = ImpactOf(kVectorSplatter, SurfaceOfPicture(wall[w].picnum));
  int e;
  // If one effect is absent the other is used, and if both are absent e stays negative and nothing
  // is spawned. With both present, a draw below 0x2000 picks effect1, about one time in four on a
  // 15-bit draw.
  if (rec.effect2 < 0)
    e = rec.effect1;
  else if (rec.effect1 < 0)
    e = rec.effect2;
  else
    e = gameRand() < 0x2000 ? rec.effect1 : rec.effect2;
  if (e < 0) return;
  // The mark is pulled back from the wall along the ray by 16 units, and by 256 in z, whose units
  // are sixteen times finer. Directions are scaled to 16384, hence the shift by 14.
  int fx = WallDecal(e, gTraceHit.hitsect, gTraceHit.hitx - ((sx * 16) >> 14), gTraceHit.hity - ((sy * 16) >> 14),
                     gTraceHit.hitz - ((sz * 256) >> 14), w);
  // z grows downward, so this positive speed makes the splatter slide down the wall.
  if (fx >= 0) gVelocityZ[fx] = 0x2222;
}

}  // namespace

// Refuses walls with either of the top two flag bits, walls of type 500 to 511, and walls whose
// far side is a sector of type 600 to 619. A one-sided wall has a negative othersector and passes
// that last test.
bool actWallAcceptsDecal(int nWall) {
  dassert(nWall >= 0 && nWall < kMaxWalls);
  const WallRec& w = wall[nWall];
  if (w.flags & 0xC000) return false;
  if (w.type >= 500 && w.type <= 511) return false;
  int k = w.othersector;
  return !(k >= 0 && k < kMaxSectors && sector[k].type >= 600 && sector[k].type <= 619);
}

// Fills only the fields that belong to the kind of thing struck; the others keep the defaults of
// ResolvedHit, and a kind not listed returns nothing but defaults. Callers therefore test an index
// or pointer before using it.
ResolvedHit actResolveHit(int hitKind, const TraceHit* pHitInfo) {
  dassert(pHitInfo != NULL);
  ResolvedHit h;
  switch (hitKind) {
    case 0:
    case 4: {
      int n = pHitInfo->hitwall;
      dassert(n >= 0 && n < kMaxWalls);
      h.nWall = n;
      h.pWall = &wall[n];
      // An extra of 0 or less means the wall has no extended record, so pXWall is left at its
      // default.
      if (wall[n].extra > 0 && wall[n].extra < kMaxXWalls) h.pXWall = &xwall[wall[n].extra];
      break;
    }
    case 3:
    case 5: {
      int n = pHitInfo->hitsprite;
      dassert(n >= 0 && n < kMaxSprites);
      h.nSprite = n;
      h.pSprite = &sprite[n];
      h.pXSprite = actXSprite(n);
      break;
    }
    case 1:
    case 2:
    case 6: {
      int n = pHitInfo->hitsect;
      dassert(n >= 0 && n < kMaxSectors);
      h.nSector = n;
      h.pSector = &sector[n];
      if (sector[n].extra > 0 && sector[n].extra < kMaxXSectors) h.pXSector = &xsector[sector[n].extra];
      break;
    }
    default: break;
  }
  return h;
}

// ---- Hit-scans ---------------------------------------------------------------------

void actTraceVector(int nShooter, int32_t xOffset, int32_t zOffset, int32_t dx, int32_t dy, int32_t dz,
                    int vectorType) {
  dassert(vectorType >= 0 && vectorType < kVectorMax);
  dassert(nShooter >= 0 && nShooter < kMaxSprites);
  const VectorProps& V = gVectorInfo[vectorType];
  SpriteRec* S = &sprite[nShooter];
  int k = TraceVectorHits(S, xOffset, zOffset, dx, dy, dz, V.range, 1);
  if (k == kTraceNone) return;
  if (k == kTraceSprite) {
    int t = gTraceHit.hitsprite;
    // A struck player with this power-up sends the shot back: the shooter becomes the sprite hit
    // and takes the damage below. Moving the hit point to the shooter also makes the distance 0,
    // so the range test further down cannot discard it.
    if (actIsPlayerType(sprite[t].type) && playerPowerupTime(sprite[t].type - kDudePlayer1, kPowerUpReflect)) {
      gTraceHit.hitsprite = int16_t(nShooter);
      gTraceHit.hitx = S->x;
      gTraceHit.hity = S->y;
      gTraceHit.hitz = S->z;
    }
  }
  int nSector = gTraceHit.hitsect;
  // Copies of the impact point, drawn back towards the shooter so that effects do not start inside
  // the surface. A dx of 16384 moves px by 16, a dx of 8192 by 8.
  int32_t px = gTraceHit.hitx - ((dx * 16) >> 14);
  int32_t py = gTraceHit.hity - ((dy * 16) >> 14);
  int32_t pz = gTraceHit.hitz - ((dz * 256) >> 14);
  // A range of 0 means unlimited. Otherwise a hit at or beyond the range ends here, before any
  // mark, damage or trigger.
  if (V.range && OctagonalDistance(gTraceHit.hitx - S->x, gTraceHit.hity - S->y) >= V.range) return;

  int surface = 0;
  switch (k) {
    case kTraceWall: {
      int w = gTraceHit.hitwall;
      surface = SurfaceOfPicture(wall[w].picnum);
      int e = ImpactOf(vectorType, surface).wallEffect;
      if (actWallAcceptsDecal(w) && e >= 0) WallDecal(e, nSector, px, py, pz, w);
      break;
    }
    case kTraceCeiling:
      // With flag bit 0 set the ceiling's picture is not consulted and surface stays 0, so the
      // effects of row 0 are used. The floor case works alike.
      if (!(sector[nSector].ceilflags & 1)) surface = SurfaceOfPicture(sector[nSector].ceilpicnum);
      break;
    case kTraceFloor:
      if (!(sector[nSector].floorflags & 1)) surface = SurfaceOfPicture(sector[nSector].floorpicnum);
      break;
    case kTraceMasked: {
      int w = gTraceHit.hitwall;
      surface = SurfaceOfPicture(wall[w].maskpicnum);
      XWall* xw = WallRecord(w);
      if (xw && xw->impactTrigger()) trgPokeWall(w, xw, 51);
      break;
    }
    case kTraceSprite: {
      int t = gTraceHit.hitsprite;
      dassert(t >= 0 && t < kMaxSprites);
      SpriteRec* T = &sprite[t];
      surface = SurfaceOfPicture(T->picnum);
      int32_t hitz = gTraceHit.hitz;
      // Together with the 16 units taken off above, this places the effects 128 units in front of
      // the hit point, and 2048 in z.
      px -= (dx * 112) >> 14;
      py -= (dy * 112) >> 14;
      pz -= (dz * 1792) >> 14;
      // Damage is applied in sixteenths of the table's unit. Vector type 0 does half as much to
      // anything but a player: a table value of 10 becomes 80 instead of 160.
      int amount = vectorType == 0 && !actIsPlayerType(T->type) ? V.damage << 3 : V.damage << 4;
      // 255 marks a vector that deals no damage.
      if (V.damageType < kDamageMax) actApplyDamage(nShooter, t, V.damageType, amount);
      XSprite* tx = actXSprite(t);
      if (tx && tx->vectorTrigger()) trgPokeSprite(t, tx, 31);
      // Status and type are read after the damage, so a target that the shot has just changed is
      // handled as what it is now.
      if (T->statnum == kStatThing || T->statnum == kStatDude) {
        Push(t, MassOf(*T), V.impulse, dx, dy, dz);
        if (V.burnTime && tx) {
          BurnCallback(t, tx);
          AddBurn(t, tx, V.burnTime, actOwnerCode(nShooter));
        }
      }
      if (T->statnum == kStatDude) {
        // Chances in the table are halved to match the draw: a splatChance of 32768 becomes 16384
        // and succeeds about half the time.
        if (gameRand() < V.splatChance / 2) SplatterBehind(t, hitz, dx, dy, dz);
        for (int i = 0; i < V.dropCount; i++)
          if (gameRand() < V.dropChance >> 1) SpatterDrop(T);
      }
      break;
    }
    default: break;
  }
  // Uses only values saved before or during the switch, since SplatterBehind may have replaced
  // gTraceHit by now.
  SurfaceEffects(ImpactOf(vectorType, surface), nSector, px, py, pz);
}

// ---- Missile impacts ------------------------------------------------------------------

namespace {

int32_t Difficulty() { return std::clamp<int32_t>(gGameSettings.difficulty, 0, kDifficultyMax - 1); }

// Frees through the status queue. actImpactMissile relies on the record staying in place
// afterwards, because it still writes the missile's flags at its end.
void Remove(int nSprite) { actQueueStatus(nSprite, kStatFree); }

void SoundAtMissile(const SpriteRec* m, int soundId) { sfxStartAtPoint(m->x, m->y, m->z, soundId, m->sectnum); }

}  // namespace

// The missile must own an extended record, and gTraceHit must still hold its strike. The hit is
// resolved first, before damage or detonation can start another trace.
void actImpactMissile(int nMissile, int hitKind) {
  dassert(nMissile >= 0 && nMissile < kMaxSprites);
  SpriteRec* m = &sprite[nMissile];
  int nXMissile = m->extra;
  dassert(nXMissile > 0 && nXMissile < kMaxXSprites);
  XSprite* xm = &xsprite[nXMissile];

  ResolvedHit hit = actResolveHit(hitKind, &gTraceHit);
  bool struck = hitKind == kTraceSprite && hit.pSprite;
  int t = struck ? hit.nSprite : -1;
  SpriteRec* T = hit.pSprite;
  XSprite* tx = struck ? hit.pXSprite : nullptr;
  const ThingProps* thing = nullptr;
  const DudeInfo* dude = nullptr;
  // Looks up the struck actor's property row. A type outside the table leaves both pointers null,
  // and then takesHits and burnable are false although a sprite was struck.
  if (struck && T->statnum == kStatThing) {
    dassert(tx != NULL);
    if (T->type >= kThingBase && T->type < kThingMax) thing = &gThingInfo[T->type - kThingBase];
  } else if (struck && T->statnum == kStatDude) {
    dassert(tx != NULL);
    if (actIsDudeType(T->type)) dude = &gDudeInfo[T->type - kDudeBase];
  }
  bool takesHits = thing || dude;
  bool burnable = (thing && thing->damageFactor[kDamageBurn]) || (dude && dude->scaledDamageFactor[kDamageBurn]);
  bool struckDude = dude != nullptr;
  int O = actOwnerSprite(nMissile);
  // Damage calls take the owner's sprite index, while AddBurn takes the owner code as stored in
  // the sprite, so both are kept.
  int ownerCode = m->owner;
  auto onActor = [&] { return T->statnum == kStatThing || T->statnum == kStatDude; };
  auto fireHit = [&](int32_t burn) {
    if (onActor()) BurnCallback(t, tx);
    AddBurn(t, tx, burn, ownerCode);
    actApplyDamage(O, t, kDamageBurn, 8);
  };

  // A detonation changes the missile's type.
  int type = m->type;
  switch (type) {
    case 300:
      actQueueStatus(nMissile, kStatDebris);
      m->flags = uint16_t(m->flags & ~0x10);
      m->type = 0;
      seqStart(20, kObjSprite, nXMissile, -1);
      if (struckDude) {
        actApplyDamage(O, t, kDamageSpirit, 160 + 16 * Random(10));
        XSprite* xo = actXSprite(O);
        // The shooter regains health only if it is a dude that still has some, so a missile
        // landing after its owner's death does not revive it.
        if (xo && xo->health() && actIsDudeType(sprite[O].type))
          actRestoreHealth(xo, 10, gDudeInfo[sprite[O].type - kDudeBase].startHealth);
      }
      break;
    case 301:
      sfxStopSpriteSound(m, -1, -1);
      if (takesHits) {
        if (burnable) {
          if (T->type == 400) BurnCallback(t, tx);
          AddBurn(t, tx, 480, ownerCode);
          actRadiusDamage(O, m->x, m->y, m->z, m->sectnum, 16, 20, 10, kDamageBullet, 6, 480);
        } else {
          actApplyDamage(O, t, kDamageBullet, 320 + 16 * Random(10));
        }
      }
      // On surface 4 the missile stays attached. Height and bearing are stored relative to the
      // target, so they remain meaningful as it moves and turns: a bearing of 512 on a target
      // facing 1800 is kept as (512 - 1800) & 2047 = 760.
      if (struck && SurfaceOfPicture(T->picnum) == 4) {
        m->picnum = kStuckFlarePicture;
        xm->target(int16_t(t));
        xm->targetZ(m->z - T->z);
        xm->goalAngle((vectorangle(m->x - T->x, m->y - T->y) - T->angle) & 2047);
        xm->state(1);
        actQueueStatus(nMissile, kStatFollower);
      } else {
        ScatterGibs(m, 17, nullptr, nullptr);
        Remove(nMissile);
      }
      break;
    case 302:
      weaponTeslaBurst(nMissile, hitKind);
      if ((hitKind == kTraceWall || hitKind == kTraceMasked) && hit.nWall >= 0) {
        int fx = EffectPool::Spawn(52, m->sectnum, m->x, m->y, m->z, 0);
        if (fx >= 0) sprite[fx].angle = int16_t((WallHeading(hit.nWall) + 512) & 2047);
      }
      ScatterGibs(m, 24, nullptr, nullptr);
      Remove(nMissile);
      break;
    case 303:
      sfxStopSpriteSound(m, -1, -1);
      actDetonate(nMissile);
      break;
    case 304:
    case 308:
      // These types are neither removed nor detonated here, so they outlast the contact. The burn
      // grows with difficulty: 16 at level 0, 24 at level 2.
      if (struck && tx) fireHit(16 + 4 * Difficulty());
      break;
    case 305:
    case 312:
      if (takesHits) {
        if (T->type == 400 && thing) BurnCallback(t, tx);
        actApplyDamage(O, t, kDamageBullet, 800 + 16 * Random(50));
      }
      actDetonate(nMissile);
      break;
    case 306:
      sfxStopSpriteSound(m, -1, -1);
      SoundAtMissile(m, 518);
      ScatterGibs(m, hitKind == kTraceFloor ? 23 : 22, nullptr, nullptr);
      // Pending events and the running sequence are ended before the sprite is queued for freeing,
      // so neither is left attached to a slot about to be released.
      evqCancel(nMissile, kObjSprite);
      seqStop(kObjSprite, nXMissile);
      Remove(nMissile);
      if (struck) actApplyDamage(O, t, kDamageTesla, 240 + 16 * Random(10));
      break;
    case 307:
      sfxStopSpriteSound(m, -1, -1);
      SoundAtMissile(m, 522);
      actQueueStatus(nMissile, kStatDebris);
      seqStart(20, kObjSprite, nXMissile, -1);
      if (struckDude) actApplyDamage(O, t, kDamageSpirit, 400 + 16 * Random(10));
      break;
    case 309:
      seqStop(kObjSprite, nXMissile);
      if (takesHits) actApplyDamage(O, t, kDamageBullet, 240 + 16 * Random(7));
      Remove(nMissile);
      break;
    case 311:
      sfxStopSpriteSound(m, -1, -1);
      SoundAtMissile(m, 306);
      ScatterGibs(m, 6, nullptr, nullptr);
      if (takesHits) actApplyDamage(O, t, kDamageSpirit, 400 + 16 * Random(20));
      Remove(nMissile);
      break;
    case 313:
    case 314:
      actDetonate(nMissile);
      if (struck && tx) {
        if (onActor()) BurnCallback(t, tx);
        // Burning differs by type and comes before the direct damage: type 313 burns by difficulty
        // and type 314 for a fixed 32. The heavier bullet damage follows for both.
        AddBurn(t, tx, type == 313 ? 16 + 4 * Difficulty() : 32, ownerCode);
        if (type == 313)
          actApplyDamage(O, t, kDamageBurn, 8);
        else
          actApplyDamage(O, t, kDamageSpirit, 12);
        actApplyDamage(O, t, kDamageBullet, 400 + 16 * Random(10));
      }
      break;
    case 315:
      if (takesHits) {
        int damageType = Random(kDamageMax);
        actApplyDamage(O, t, damageType, 112 + 16 * Random(7));
        if (burnable) AddBurn(t, tx, 360, ownerCode);
      }
      actQueueStatus(nMissile, 0);
      if (m->angle == 1024) sfxStartOnSprite(m, 307, -1, 0);
      m->type = 0;
      seqStart(9, kObjSprite, nXMissile, -1);
      break;
    case 316:
    case 317: {
      sfxStopSpriteSound(m, -1, -1);
      SoundAtMissile(m, 306);
      int n = type == 316 ? 3 : 6;
      // A draw of 2 gives type 316 (3 + 2) * 16 = 80 damage, and type 317 (6 + 2) * 16 = 128.
      if (takesHits) actApplyDamage(O, t, kDamageSpirit, (n + Random(n)) * 16);
      Remove(nMissile);
      break;
    }
    default:
      seqStop(kObjSprite, nXMissile);
      Remove(nMissile);
      if (struck) actApplyDamage(O, t, kDamageFall, 160 + 16 * Random(10));
      break;
  }
  // Reached by every case, so bits 0 and 8 are cleared even on missiles that stay in play or turn
  // into debris.
  m->flags = uint16_t(m->flags & ~0x101);
}
