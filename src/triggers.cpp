// Trigger state, pokes and deliveries, wall, sector and sprite commands.
#include "src/triggers.h"

#include "src/actor_services.h"
#include "src/engine/geometry.h"
#include "src/lib/error.h"
#include "src/lib/random.h"
#include "src/lib/trig.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/weapon.h"
#include "src/world_services.h"

// Carries out commands on sectors, walls and sprites. A poke or a delivered event first passes the
// lock test, then goes to the matching run routine, which picks the action by command and object
// type. Plain on/off changes end in the trgSwitch routines, which cancel queued events, plan a
// timed return and send on the object's channel; travelling sectors are handed to trgMotionStart
// instead. The object records and the event queue are the shared state, so generators and timed
// effects work by queuing commands to themselves. worldRegisterClients must run before a gun or
// trap fires.
static constexpr char kSourceName[] = "src\\triggers";

// The client numbers stay -1, the value seqStart gets here for a sequence without a client, until
// worldRegisterClients stores the real ones.
int gTrapMissileClient = -1;
int gGunClient = -1;
int gGunStartClient = -1;

namespace {

constexpr int kSectorSoundSprite = 709;
constexpr int kWallGlass = 511;
constexpr int16_t kPendingStatus = 0x20;
constexpr int kCallbackRespawn = 9;
constexpr int kCallbackTurretReload = 20;

// Motion runs from 0 (off) to 65536 (on), so the low 16 bits are zero at both ends. 32768,
// halfway, counts as moving.
bool AtRest(int32_t motion) { return (motion & 0xFFFF) == 0; }
// The upper bound is excluded. A type that passes gives a non-negative type - kDudeBase, which is
// how gDudeInfo is indexed below.
bool IsDudeType(int type) { return type >= kDudeBase && type < kDudeMax; }

// Clock units from tenths of a second.
uint32_t TenthsToClock(int32_t tenths) { return uint32_t(tenths) * 120 / 10; }

// The share of a full 65536 travel made in one clock unit, negative towards off. 5 tenths are 60
// units, so the step is 65536 / 60 = 1092. The division drops the remainder: 60 such steps reach
// 65520.
int32_t TravelDelta(int32_t tenths, bool positive) {
  int32_t t = tenths * 12;
  // A travel time of zero would divide by zero; as one unit it covers the whole travel in a single
  // step of 65536.
  if (t < 1) t = 1;
  return positive ? 65536 / t : -65536 / t;
}

// The field picks one of four sounds: 1 starting towards on, 2 arrived at on, 3 starting towards
// off, 4 arrived at off. Each sound sprite in the sector with status 0 plays its own.
void PlaySectorSound(int nSector, int field) {
  for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
    SpriteRec* pSprite = &sprite[nSprite];
    if (pSprite->statnum != 0 || pSprite->type != kSectorSoundSprite) continue;
    int nXSprite = pSprite->extra;
    // A map may leave the sound sprite without its record: it plays nothing.
    if (nXSprite <= 0 || nXSprite >= kMaxXSprites) continue;
    XSprite* pXSprite = &xsprite[nXSprite];
    int soundId = field == 1 ? pXSprite->param1() : field == 2 ? pXSprite->param2()
                : field == 3 ? pXSprite->param3() : pXSprite->param4();
    // Sound number 0 means that this stage of the motion is silent.
    if (soundId) sfxStartOnSprite(pSprite, soundId, 0, 0);
  }
}

// Record 0 counts as no record, so callers must be ready for null.
XSprite* XSpriteOf(int nSprite) {
  int nXSprite = sprite[nSprite].extra;
  return nXSprite > 0 && nXSprite < kMaxXSprites ? &xsprite[nXSprite] : nullptr;
}

// A player without a sprite or record has health 0, so callers treat a missing player like a dead
// one.
int PlayerHealth(int nPlayer) {
  int nSprite = gPlayerTable[nPlayer].spriteIndex;
  if (nSprite < 0 || nSprite >= kMaxSprites) return 0;
  XSprite* pXSprite = XSpriteOf(nSprite);
  return pXSprite ? pXSprite->health() : 0;
}

// ((r * n) >> 14) - n with a fresh random r: a spread of up to n either way.
int32_t Spread(int32_t n) { return ((gameRand() * n) >> 14) - n; }

}  // namespace

// Varies travelTime by up to param1 tenths either way, then converts to clock units at 12 a tenth.
// With travelTime 20 and param1 5, a random 0 gives 15 tenths (180 units) and 16384 gives 20
// tenths (240 units).
uint32_t trgGeneratorDelay(XSprite* pXSprite) {
  int32_t p1 = pXSprite->param1();
  int32_t tenths = pXSprite->travelTime() + ((gameRand() * p1) >> 14) - p1;
  return uint32_t(tenths * 12);
}

// ---- pokes and deliveries ----------------------------------------------------

void trgPokeSector(int nSector, XSector* pXSector, int command) {
  dassert(nSector < numsectors);
  // A poke of a locked sector is dropped whatever its command, even an unlock; only a delivered
  // event can unlock it.
  if (pXSector->locked() || pXSector->usedUp()) return;
  // Spent before the pass-through test, so a single-use sector that merely relays is used up as
  // well.
  if (pXSector->singleUse()) pXSector->usedUp(1);
  // A pass-through sector relays its own stored command, not the poke's, and keeps its state.
  if (pXSector->passThrough()) {
    if (pXSector->sendChannel()) evqSendChannel(nSector, kObjSector, pXSector->sendChannel(), pXSector->command());
    return;
  }
  trgRunSectorCommand(nSector, pXSector, EventWord(nSector, kObjSector, command));
}

void trgPokeWall(int nWall, XWall* pXWall, int command) {
  dassert(nWall < numwalls);
  if (pXWall->locked() || pXWall->usedUp()) return;
  if (pXWall->singleUse()) pXWall->usedUp(1);
  // Leaving here means the wall's state, hold time and glass handling are untouched by the poke.
  if (pXWall->passThrough()) {
    if (pXWall->sendChannel()) evqSendChannel(nWall, kObjWall, pXWall->sendChannel(), pXWall->command());
    return;
  }
  trgRunWallCommand(nWall, pXWall, EventWord(nWall, kObjWall, command));
}

void trgPokeSprite(int nSprite, XSprite* pXSprite, int command) {
  if (pXSprite->locked() || pXSprite->usedUp()) return;
  if (pXSprite->singleUse()) pXSprite->usedUp(1);
  if (pXSprite->passThrough()) {
    if (pXSprite->sendChannel()) evqSendChannel(nSprite, kObjSprite, pXSprite->sendChannel(), pXSprite->command());
    return;
  }
  trgRunSpriteCommand(nSprite, pXSprite, EventWord(nSprite, kObjSprite, command));
}

// Once locked, an object hears only the two commands that can open it again; an on, off or link is
// lost, not kept for later.
static bool LockedRefuses(int locked, int command) {
  return locked && command != kCommandUnlock && command != kCommandToggleLock;
}

void trgDeliverSector(int nSector, EventWord event) {
  dassert(nSector < numsectors);
  // Events for sectors and walls must name an object with a record. Index 0 means none, hence the
  // test for greater than 0.
  dassert(sector[nSector].extra > 0 && sector[nSector].extra < kMaxXSectors);
  XSector* pXSector = &xsector[sector[nSector].extra];
  if (LockedRefuses(pXSector->locked(), event.command())) return;
  // Link commands go to their own routine; passed to trgRunSectorCommand, one would count as a
  // toggle.
  if (event.command() == kCommandLink)
    trgLinkSector(nSector, pXSector, event);
  else
    trgRunSectorCommand(nSector, pXSector, event);
}

void trgDeliverWall(int nWall, EventWord event) {
  dassert(nWall < numwalls);
  dassert(wall[nWall].extra > 0 && wall[nWall].extra < kMaxXWalls);
  XWall* pXWall = &xwall[wall[nWall].extra];
  if (LockedRefuses(pXWall->locked(), event.command())) return;
  if (event.command() == kCommandLink)
    trgLinkWall(nWall, pXWall, event);
  else
    trgRunWallCommand(nWall, pXWall, event);
}

void trgDeliverSprite(int nSprite, EventWord event) {
  // Unlike sectors and walls, a sprite that is out of range, has status kMaxStatus or lacks a
  // record drops the event quietly instead of failing an assertion.
  if (nSprite < 0 || nSprite >= kMaxSprites || sprite[nSprite].statnum == kMaxStatus) return;
  XSprite* pXSprite = XSpriteOf(nSprite);
  if (!pXSprite) return;
  if (LockedRefuses(pXSprite->locked(), event.command())) return;
  if (event.command() == kCommandLink)
    trgLinkSprite(nSprite, pXSprite, event);
  else
    trgRunSpriteCommand(nSprite, pXSprite, event);
}

// ---- state changes -----------------------------------------------------------

bool trgSwitchSprite(int nSprite, XSprite* pXSprite, int state) {
  // Refused only when already at rest in the wanted state. Callers use the false result to skip
  // sounds and sequences, so repeating a command has no further effect there.
  if (AtRest(pXSprite->motion()) && pXSprite->state() == state) return false;
  // The motion jumps straight to its end (state 1 gives 65536), so the sprite is at rest at once.
  pXSprite->motion(state << 16);
  pXSprite->state(state);
  // Must come before anything is scheduled below: it removes an older timed return, or a
  // generator's queued repeat, that would otherwise act on the new state.
  evqCancel(nSprite, kObjSprite);
  SpriteRec* pSprite = &sprite[nSprite];
  // Such a sprite gets its respawn callback queued and leaves early, so neither its hold time nor
  // its channel takes effect on this switch.
  if ((pSprite->flags2 & 0x10) && IsDudeType(pSprite->gamefield2)) {
    pXSprite->respawnPending(3);
    evqScheduleCallback(nSprite, kObjSprite, uint32_t(gGameSettings.monsterRespawnTime), kCallbackRespawn);
    return true;
  }
  // Only a state other than the return state is temporary. With returnState 0 and holdTime 30,
  // switching to 1 queues a return after 360 units; the return state itself is passed as the
  // event's command.
  if (state != pXSprite->returnState() && pXSprite->holdTime() != 0)
    evqSchedule(nSprite, kObjSprite, TenthsToClock(pXSprite->holdTime()), pXSprite->returnState());
  // A link command is held back here, since it belongs to gradual changes; type 22 sends its own
  // at each step.
  if (pXSprite->sendChannel() != 0 && pXSprite->command() != kCommandLink &&
      ((state == 1 && pXSprite->sendOnTurnOn()) || (state == 0 && pXSprite->sendOnTurnOff())))
    evqSendChannel(nSprite, kObjSprite, pXSprite->sendChannel(), pXSprite->command());
  return true;
}

// Works like trgSwitchSprite without the respawn case: the old queue is cleared first, then the
// timed return is planned and the channel told.
bool trgSwitchWall(int nWall, XWall* pXWall, int state) {
  if (AtRest(pXWall->motion()) && pXWall->state() == state) return false;
  pXWall->motion(state << 16);
  pXWall->state(state);
  evqCancel(nWall, kObjWall);
  if (state != pXWall->returnState() && pXWall->holdTime() != 0)
    evqSchedule(nWall, kObjWall, TenthsToClock(pXWall->holdTime()), pXWall->returnState());
  if (pXWall->sendChannel() != 0 && pXWall->command() != kCommandLink &&
      ((state == 1 && pXWall->sendOnTurnOn()) || (state == 0 && pXWall->sendOnTurnOff())))
    evqSendChannel(nWall, kObjWall, pXWall->sendChannel(), pXWall->command());
  return true;
}

// Sectors have no return state; each end has its own hold time and its own flag for going back. A
// holdTimeOn of 50 queues an off after 600 units.
bool trgSwitchSector(int nSector, XSector* pXSector, int state) {
  if (AtRest(pXSector->motion()) && pXSector->state() == state) return false;
  pXSector->motion(state << 16);
  pXSector->state(state);
  evqCancel(nSector, kObjSector);
  if (pXSector->sendChannel() != 0 && pXSector->command() != kCommandLink &&
      ((state == 1 && pXSector->sendOnTurnOn()) || (state == 0 && pXSector->sendOnTurnOff())))
    evqSendChannel(nSector, kObjSector, pXSector->sendChannel(), pXSector->command());
  if (state == 1) {
    // A hold request suppresses one automatic return and is then spent. Both flags are cleared, so
    // the next switch follows the sector's normal settings again.
    if (pXSector->holdAtOn()) {
      pXSector->holdAtOn(0);
      pXSector->holdAtOff(0);
    } else if (pXSector->returnFromOn()) {
      evqSchedule(nSector, kObjSector, TenthsToClock(pXSector->holdTimeOn()), kCommandOff);
    }
  } else {
    if (pXSector->holdAtOff()) {
      pXSector->holdAtOn(0);
      pXSector->holdAtOff(0);
    } else if (pXSector->returnFromOff()) {
      evqSchedule(nSector, kObjSector, TenthsToClock(pXSector->holdTimeOff()), kCommandOn);
    }
  }
  return true;
}

// ---- walls -------------------------------------------------------------------

void trgSetGlassBlocking(int nWall, XWall* pXWall) {
  WallRec* pWall = &wall[nWall];
  int nTwin = pWall->nextwall;
  // A wall with nothing behind it has no twin, so the changes meant for both sides are skipped.
  WallRec* pTwin = nTwin >= 0 && nTwin < numwalls ? &wall[nTwin] : nullptr;
  // Switched on, the wall loses bits 0x0001 and 0x0040, and a two-sided one also loses 0x0010 on
  // both sides.
  if (pXWall->state()) {
    pWall->flags &= ~0x0041;
    if (pTwin) {
      pTwin->flags &= ~0x0041;
      pWall->flags &= ~0x0010;
      pTwin->flags &= ~0x0010;
    }
  } else {
    // Switched off, the two sides differ: 0x0001 is set on this wall but cleared on its twin.
    // 0x0040 is set on either only when the wall reacts to shots.
    pWall->flags |= 0x0001;
    if (pXWall->onShot()) pWall->flags |= 0x0040;
    if (pTwin) {
      pTwin->flags &= ~0x0001;
      if (pXWall->onShot()) pTwin->flags |= 0x0040;
      pWall->flags |= 0x0010;
      pTwin->flags |= 0x0010;
    }
  }
}

void trgRunWallCommand(int nWall, XWall* pXWall, EventWord event) {
  int command = event.command();
  switch (command) {
    case kCommandLock: pXWall->locked(1); return;
    case kCommandUnlock: pXWall->locked(0); return;
    case kCommandToggleLock: pXWall->locked(pXWall->locked() ^ 1); return;
    default: break;
  }
  WallRec* pWall = &wall[nWall];
  bool glass = pWall->type == kWallGlass;
  int state;
  // Off and on are absolute and anything else toggles. Command 51 counts as on for glass alone; on
  // other walls it toggles like the rest.
  if (command == kCommandOff)
    state = 0;
  else if (command == kCommandOn || (glass && command == 51))
    state = 1;
  else
    state = pXWall->state() ^ 1;
  bool changed = trgSwitchWall(nWall, pXWall, state);
  // Depends on a real change, so switching on glass that is already on scatters no second set of
  // pieces.
  if (glass && changed) {
    trgSetGlassBlocking(nWall, pXWall);
    if (pXWall->state()) {
      // param names a gib type, 1-based: 0 scatters nothing.
      int32_t nGib = pXWall->param();
      // Clamped to 0..31, so the gib number passed below after subtracting 1 lies in 0..30.
      nGib = nGib < 0 ? 0 : nGib > 31 ? 31 : nGib;
      if (nGib > 0) {
        static const GibVector kGlassVelocity = {100, 100, 250};
        ScatterWallGibs(nWall, nGib - 1, &kGlassVelocity);
      }
    }
  }
}

// ---- sectors -----------------------------------------------------------------

void trgSectorStartSound(int nSector, int goingOff) { PlaySectorSound(nSector, goingOff ? 3 : 1); }

// Called with the end that was reached, it uses sound fields 2 and 4, the counterparts of the
// start sounds 1 and 3.
void trgSectorStopSound(int nSector, int nowOn) { PlaySectorSound(nSector, nowOn ? 2 : 4); }

// Plays a sound given by the caller instead of one from the sprite's fields, but still needs sound
// sprites with a record in the sector.
void trgSectorPlaySound(int nSector, int soundId) {
  for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
    SpriteRec* pSprite = &sprite[nSprite];
    if (pSprite->statnum != 0 || pSprite->type != kSectorSoundSprite || !XSpriteOf(nSprite)) continue;
    sfxStartOnSprite(pSprite, soundId, 0, 0);
  }
}

// On and off head for their end even from mid-travel and do nothing when already there. The
// routine number is passed through to trgMotionStart and selects the kind of movement for the
// sector type.
void trgStartSectorMotion(int nSector, XSector* pXSector, EventWord event, int routine) {
  int32_t motion = pXSector->motion();
  switch (event.command()) {
    case kCommandOff:
      if (motion == 0) return;
      trgMotionStart(nSector, routine, TravelDelta(pXSector->travelTimeOff(), false));
      trgSectorStartSound(nSector, 1);
      return;
    case kCommandOn:
      if (motion == 65536) return;
      trgMotionStart(nSector, routine, TravelDelta(pXSector->travelTimeOn(), true));
      trgSectorStartSound(nSector, 0);
      return;
    default:
      if (!AtRest(motion)) {
        // A toggle during travel turns the motion round only when this flag is set, and is
        // otherwise ignored. The state is flipped along with it so that it keeps matching the
        // direction.
        if (pXSector->motionBlockCheck()) {
          trgMotionReverse(nSector, routine);
          pXSector->state(pXSector->state() ^ 1);
        }
        return;
      }
      if (pXSector->state() == 0) {
        trgMotionStart(nSector, routine, TravelDelta(pXSector->travelTimeOn(), true));
        trgSectorStartSound(nSector, 0);
      } else {
        trgMotionStart(nSector, routine, TravelDelta(pXSector->travelTimeOff(), false));
        trgSectorStartSound(nSector, 1);
      }
      return;
  }
}

void trgRunSectorCommand(int nSector, XSector* pXSector, EventWord event) {
  dassert(nSector < numsectors);
  int command = event.command();
  switch (command) {
    case kCommandLock: pXSector->locked(1); return;
    case kCommandUnlock: pXSector->locked(0); return;
    case kCommandToggleLock: pXSector->locked(pXSector->locked() ^ 1); return;
    // These commands move nothing; they set flags that trgSwitchSector reads at the next switch.
    // Holding at either end sets both, yet the first arrival clears both.
    case kCommandHoldAtOff: pXSector->holdAtOff(1), pXSector->holdAtOn(0); return;
    case kCommandHoldAtOn: pXSector->holdAtOn(1), pXSector->holdAtOff(0); return;
    case kCommandHoldAtEither: pXSector->holdAtOn(1), pXSector->holdAtOff(1); return;
    default: break;
  }
  switch (sector[nSector].type) {
    case 600: trgStartSectorMotion(nSector, pXSector, event, 2); return;
    case 602: trgStartSectorMotion(nSector, pXSector, event, 1); return;
    case 604: trgTeleport(nSector, pXSector); return;
    case 612: trgPathStep(nSector, pXSector, event); return;
    case 613:
      if (command == kCommandOn) {
        // State and motion are put at the opposite end first, so each on or off runs the full
        // travel again, even if one is under way. Other commands do nothing to this type.
        pXSector->state(0);
        pXSector->motion(0);
        trgMotionStart(nSector, 5, TravelDelta(pXSector->travelTimeOn(), true));
        trgSectorStartSound(nSector, 0);
      } else if (command == kCommandOff) {
        pXSector->state(1);
        pXSector->motion(65536);
        trgMotionStart(nSector, 5, TravelDelta(pXSector->travelTimeOff(), false));
        trgSectorStartSound(nSector, 1);
      }
      return;
    case 614:
    case 616: trgStartSectorMotion(nSector, pXSector, event, 3); return;
    case 615:
    case 617: trgStartSectorMotion(nSector, pXSector, event, 4); return;
    default:
      // With either travel time set the sector moves gradually; with both zero it switches at
      // once.
      if (pXSector->travelTimeOn() || pXSector->travelTimeOff()) {
        trgStartSectorMotion(nSector, pXSector, event, 6);
        return;
      }
      trgSwitchSector(nSector, pXSector,
                      command == kCommandOff ? 0 : command == kCommandOn ? 1 : pXSector->state() ^ 1);
      return;
  }
}

// ---- sprites -----------------------------------------------------------------

static int SwitchByCommand(int nSprite, XSprite* pXSprite, int command) {
  int state = command == kCommandOff ? 0 : command == kCommandOn ? 1 : pXSprite->state() ^ 1;
  return trgSwitchSprite(nSprite, pXSprite, state);
}

// param1 is the type to create. Each monster made is added to the kill total; when none could be
// created, the total stays as it was.
static void RunMonsterGenerator(int nSprite, XSprite* pXSprite) {
  int type = pXSprite->param1();
  if (gGameSettings.monsters == 0 || !IsDudeType(type)) return;
  int nDude = actCreateDude(nSprite, type, -1, 0);
  if (nDude < 0 || nDude >= kMaxSprites) return;
  gKillTally.AddTotal(1);
  switch (type) {
    case 239: case 240: case 241: case 242: case 252: case 253: {
      XSprite* pXDude = XSpriteOf(nDude);
      if (!pXDude) break;
      // Health is kept in sixteenths of startHealth's unit: 40 becomes 640. The target is cleared
      // before the alert, so the new monster starts without an old one.
      pXDude->health(gDudeInfo[type - kDudeBase].startHealth << 4);
      pXDude->burnLeft(10);
      pXDude->target(-1);
      aiAlertDude(nDude, sprite[nDude].extra);
      break;
    }
    default: break;
  }
}

static void RunShake(int nSprite, XSprite* pXSprite) {
  // Cleared before the switch, which would otherwise send on the channel. Marking it used up makes
  // later pokes do nothing.
  pXSprite->sendOnTurnOn(0);
  pXSprite->usedUp(1);
  trgSwitchSprite(nSprite, pXSprite, 1);
  SpriteRec* pSprite = &sprite[nSprite];
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers; p = gConnectNext[p]) {
    PlayerRecord* pPlayer = &gPlayerTable[p];
    if (pPlayer->spriteIndex < 0 || pPlayer->spriteIndex >= kMaxSprites) continue;
    const SpriteRec* pTarget = &sprite[pPlayer->spriteIndex];
    // Wrapping arithmetic keeps the 32-bit results for far players.
    uint32_t dx = uint32_t((pTarget->x - pSprite->x) >> 4);
    uint32_t dy = uint32_t((pTarget->y - pSprite->y) >> 4);
    uint32_t dz = uint32_t((pTarget->z - pSprite->z) >> 8);
    // The added 262144 limits the shake close by. With param1 100, a player at the spot gets
    // 6553600 / 262144 = 25; one 8192 away along x gets 6553600 / 524288 = 12.
    int32_t divisor = int32_t(dx * dx + dy * dy + dz * dz + 262144u);
    // Only wrapped 32-bit sums can come to zero here, and dividing by that would fail.
    if (divisor == 0) continue;
    pPlayer->shake = int32_t(uint32_t(pXSprite->param1()) << 16) / divisor;
  }
}

static void GeneratorAction(int nSprite, XSprite* pXSprite) {
  SpriteRec* pSprite = &sprite[nSprite];
  int32_t top, bottom;
  // Things are created at the sprite's bottom edge, effects at its top.
  trgSpriteTopBottom(pSprite, &top, &bottom);
  switch (pSprite->type) {
    case 701: actCreateThing(pSprite->sectnum, pSprite->x, pSprite->y, bottom, 423); break;
    case 702: actCreateThing(pSprite->sectnum, pSprite->x, pSprite->y, bottom, 424); break;
    case 703:
      switch (pXSprite->param2()) {
        // Case 0 calls the client directly and launches at once; cases 1 and 2 start a sequence
        // that carries the client's number.
        case 0: trgTrapMissileClient(kObjSprite, pSprite->extra); break;
        case 1: seqStart(35, kObjSprite, pSprite->extra, gTrapMissileClient); break;
        case 2: seqStart(36, kObjSprite, pSprite->extra, gTrapMissileClient); break;
        default: break;
      }
      break;
    case 706: EffectPool::Spawn(23, pSprite->sectnum, pSprite->x, pSprite->y, top, 0); break;
    case 707: EffectPool::Spawn(26, pSprite->sectnum, pSprite->x, pSprite->y, top, 0); break;
    case 708: sfxStartOnSprite(pSprite, pXSprite->param2(), -1, 0); break;
    // The remaining generator types make nothing themselves, but RunGenerator still sends on their
    // channel and repeats.
    default: break;
  }
}

static void RunGenerator(int nSprite, XSprite* pXSprite, int command) {
  if (command == kCommandOff) {
    // Switching off also cancels the queued repeat, which is what stops the generator.
    trgSwitchSprite(nSprite, pXSprite, 0);
    return;
  }
  if (command == kCommandRepeat) {
    GeneratorAction(nSprite, pXSprite);
    if (pXSprite->sendChannel()) evqSendChannel(nSprite, kObjSprite, pXSprite->sendChannel(), pXSprite->command());
    // Each repeat queues the next, so the generator runs until switched off. With travelTime 0 it
    // acts once and stays on, ignoring further starts until an off.
    if (pXSprite->travelTime()) evqSchedule(nSprite, kObjSprite, trgGeneratorDelay(pXSprite), kCommandRepeat);
    return;
  }
  if (pXSprite->state()) return;
  trgSwitchSprite(nSprite, pXSprite, 1);
  // Must follow the switch, whose cancel would remove this event. A delay of 0 queues the first
  // action instead of running it here.
  evqSchedule(nSprite, kObjSprite, 0, kCommandRepeat);
}

void trgRunSpriteCommand(int nSprite, XSprite* pXSprite, EventWord event) {
  int command = event.command();
  switch (command) {
    case kCommandLock: pXSprite->locked(1); return;
    case kCommandUnlock: pXSprite->locked(0); return;
    case kCommandToggleLock: pXSprite->locked(pXSprite->locked() ^ 1); return;
    default: break;
  }
  SpriteRec* pSprite = &sprite[nSprite];
  if (pSprite->statnum == kStatDude && IsDudeType(pSprite->type)) {
    switch (command) {
      case kCommandOff: trgSwitchSprite(nSprite, pXSprite, 0); break;
      case 35:
        // Command 35 wakes only a monster that is still off; on, 30 and 33 alert one that is
        // already awake as well.
        if (pXSprite->state()) break;
        [[fallthrough]];
      case kCommandOn:
      case 30:
      case 33:
        if (!pXSprite->state()) trgSwitchSprite(nSprite, pXSprite, 1);
        aiAlertDude(nSprite, pSprite->extra);
        break;
      default: break;
    }
    return;
  }
  int nXSprite = pSprite->extra;
  switch (pSprite->type) {
    case 18: RunMonsterGenerator(nSprite, pXSprite); return;
    case 19: RunShake(nSprite, pXSprite); return;
    case 20:
    case 21: {
      // Type 20 flips its state on a toggle. Type 21 goes to the opposite of its return state:
      // with returnState 0 each toggle asks for 1, so repeats change nothing until it has gone
      // back.
      int state = command == kCommandOff ? 0 : command == kCommandOn ? 1
                  : pSprite->type == 21 ? pXSprite->returnState() ^ 1 : pXSprite->state() ^ 1;
      // The sound is chosen after the switch, so it belongs to the new state.
      if (trgSwitchSprite(nSprite, pXSprite, state))
        sfxStartOnSprite(pSprite, pXSprite->state() ? pXSprite->param1() : pXSprite->param2(), 0, 0);
      return;
    }
    case 22: {
      int32_t value = pXSprite->param1();
      int32_t range = pXSprite->param3();
      if (command == kCommandOff) {
        // The position wraps in 0..range - 1. With a range of 8, stepping back from 0 gives 7 and
        // stepping on from 7 gives 0.
        if (--value < 0) value = range - 1;
      } else {
        if (++value >= range) value -= range;
      }
      pXSprite->param1(value);
      // Sent after the new position is stored and on every step, whether or not the state changes.
      if (pXSprite->command() == kCommandLink && pXSprite->sendChannel())
        evqSendChannel(nSprite, kObjSprite, pXSprite->sendChannel(), kCommandLink);
      sfxStartOnSprite(pSprite, pXSprite->param4(), -1, 0);
      // On only while the position in param1 equals the wanted one in param2; stepping past it
      // switches off again.
      trgSwitchSprite(nSprite, pXSprite, pXSprite->param1() == pXSprite->param2() ? 1 : 0);
      return;
    }
    case 23:
      if (command == kCommandOff) {
        trgSwitchSprite(nSprite, pXSprite, 0);
      } else if (command == kCommandOn) {
        if (trgSwitchSprite(nSprite, pXSprite, 1)) seqStart(37, kObjSprite, nXSprite, -1);
      } else {
        trgSwitchSprite(nSprite, pXSprite, pXSprite->state() ^ 1);
        if (pXSprite->state()) seqStart(37, kObjSprite, nXSprite, -1);
      }
      return;
    case 400:
      if (!(pSprite->flags2 & 0x10)) actDetonate(nSprite);
      return;
    case 401:
      if (pSprite->statnum == kStatRespawn) return;
      if (command == kCommandOn) {
        sfxStartOnSprite(pSprite, 451, 0, 0);
        pXSprite->armed(1);
      } else if (command == 35) {
        if (pXSprite->state()) return;
        sfxStartOnSprite(pSprite, 452, 0, 0);
        // The off event arrives 30 clock units later, a quarter of a second, and takes the
        // detonating branch below. Setting the state makes further 35 commands return early, so
        // the delay is not restarted.
        evqSchedule(nSprite, kObjSprite, 30, kCommandOff);
        pXSprite->state(1);
      } else {
        actDetonate(nSprite);
      }
      return;
    case 402:
      if (pSprite->statnum == kStatRespawn) return;
      if (command == kCommandOn) {
        sfxStartOnSprite(pSprite, 454, 0, 0);
        // A fuse of 18 units; the queued off then reaches the detonating branch.
        evqSchedule(nSprite, kObjSprite, 18, kCommandOff);
      } else {
        actDetonate(nSprite);
      }
      return;
    case 405:
    case 408:
      if (trgSwitchSprite(nSprite, pXSprite, 0)) actQueueStatus(nSprite, kStatFree);
      return;
    case 413:
      if (pXSprite->health() == 0) return;
      if (command == kCommandOn) {
        if (trgSwitchSprite(nSprite, pXSprite, 1)) {
          // The start sequence's client begins sequence 39, whose client fires the shots. A
          // positive param1 refills the count in param2 at each switching on.
          seqStart(38, kObjSprite, nXSprite, gGunStartClient);
          if (pXSprite->param1() > 0) pXSprite->param2(pXSprite->param1());
        }
      } else if (command == kCommandOff) {
        if (trgSwitchSprite(nSprite, pXSprite, 0)) seqStart(40, kObjSprite, nXSprite, -1);
      }
      return;
    case 414:
      if (trgSwitchSprite(nSprite, pXSprite, 1)) pSprite->flags2 |= 0x07;
      return;
    case 416: case 417: case 425: case 426: case 427:
      // Breaks on a change in either direction; a command that leaves the state as it was does no
      // damage.
      if (SwitchByCommand(nSprite, pXSprite, command)) actBreakObject(nSprite, nXSprite);
      return;
    case 418: case 419: case 420: actDetonate(nSprite); return;
    case 431: trgRunTurretCommand(pSprite, pXSprite, event); return;
    case 452:
      if (command == kCommandOn) {
        if (trgSwitchSprite(nSprite, pXSprite, 1)) {
          seqStart(38, kObjSprite, nXSprite, -1);
          sfxStartOnSprite(pSprite, 441, 0, 0);
        }
      } else if (command == kCommandOff) {
        if (trgSwitchSprite(nSprite, pXSprite, 0)) {
          seqStart(40, kObjSprite, nXSprite, -1);
          sfxStopSpriteSound(pSprite, -1, -1);
        }
      }
      return;
    case 456:
      if (command == kCommandOff) {
        // The state is set directly, so no channel is told and no return is queued. 0x8000 and
        // 0x0001 are kept opposite, and flipping both on a toggle preserves that.
        pXSprite->state(0);
        pSprite->flags = uint16_t((pSprite->flags | 0x8000) & ~0x0001);
      } else if (command == kCommandOn) {
        pXSprite->state(1);
        pSprite->flags = uint16_t((pSprite->flags & ~0x8000) | 0x0001);
      } else if (command == kCommandToggle) {
        pXSprite->state(pXSprite->state() ^ 1);
        pSprite->flags ^= 0x8001;
      }
      return;
    case 459:
      if (command == kCommandOn) {
        trgSwitchSprite(nSprite, pXSprite, 1);
      } else {
        pSprite->flags &= ~0x8000;
        actDetonate(nSprite);
      }
      return;
    case 700: case 701: case 702: case 703: case 704: case 705: case 706: case 707: case 708:
      RunGenerator(nSprite, pXSprite, command);
      return;
    case 711:
      // In game type 0 a dead local player hears nothing, and a living one has the idle time
      // reset. Other game types just play the sound.
      if (gGameSettings.gameType == 0) {
        if (PlayerHealth(gLocalPlayer) == 0) return;
        gPlayerTable[gLocalPlayer].idleTime = 0;
      }
      sndPlaySfx(pXSprite->param1(), -1, 1, false);
      return;
    default: SwitchByCommand(nSprite, pXSprite, command); return;
  }
}

void trgRunTurretCommand(SpriteRec* pSprite, XSprite* pXSprite, EventWord event) {
  // The index comes from the pointer, so pSprite must point into the sprite array.
  int nSprite = int(pSprite - sprite);
  switch (event.command()) {
    case 30: {
      int nPlayer = pXSprite->param4();
      bool inGame = false;
      // param4 may name a player who is no longer connected, so the connection list is walked
      // before the player's record is used.
      for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers; p = gConnectNext[p]) inGame |= p == nPlayer;
      if (inGame && PlayerHealth(nPlayer) > 0) {
        PlayerRecord* pPlayer = &gPlayerTable[nPlayer];
        // The turret's remaining rounds return to the player, up to the maximum: 90 plus 20 with a
        // maximum of 100 gives 100.
        int32_t ammo = pPlayer->ammo[8] + pXSprite->param3();
        pPlayer->ammo[8] = ammo < gAmmoInfo[8].max ? ammo : gAmmoInfo[8].max;
        pPlayer->hasWeapon[9] = 1;
        // A player already holding weapon 9 keeps its current state undisturbed.
        if (pPlayer->weapon != 9) {
          pPlayer->weaponState = 0;
          pPlayer->nextWeapon = 9;
          pPlayer->weapon = 9;
        }
        evqCancel(nSprite, kObjSprite);
      }
      // The turret goes away even when no living player was there to take it.
      actQueueStatus(nSprite, kStatFree);
      return;
    }
    case 35: {
      int nTarget = pXSprite->target();
      // stateClock is set to 1 by a launch, and while it is not zero no further shot is made.
      if (nTarget < 0 || nTarget >= kMaxSprites || pXSprite->stateClock() != 0) return;
      SpriteRec* pTarget = &sprite[nTarget];
      if (pTarget->statnum != kStatDude || (pTarget->flags2 & kPendingStatus) || !XSpriteOf(nTarget)) return;
      int32_t top, bottom;
      trgSpriteTopBottom(pSprite, &top, &bottom);
      int64_t dx = int64_t(pTarget->x) - pSprite->x, dy = int64_t(pTarget->y) - pSprite->y;
      int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
      // Approximates the distance without a square root: the longer side plus 3/8 of the shorter.
      // 400 and 300 give 400 + 112 = 512, against a true 500.
      int32_t d = int32_t(ax > ay ? ax + (ay * 3 >> 3) : ay + (ax * 3 >> 3));
      // The slope below divides by the distance, so a target at the same spot is skipped.
      if (d == 0) return;
      if (!lineofsight(pSprite->x, pSprite->y, top, pSprite->sectnum, pTarget->x, pTarget->y, pTarget->z,
                       pTarget->sectnum))
        return;
      // Lead time grows with distance: at 8192, t is 19. A target velocity of 40960 then moves the
      // aiming point by 40960 * 19 / 4096 = 190.
      int32_t t = int32_t((int64_t(d) * 4096) / 1747626);
      int32_t aimX = pTarget->x + int32_t((int64_t(gVelocityX[nTarget]) * t) / 4096);
      int32_t aimY = pTarget->y + int32_t((int64_t(gVelocityY[nTarget]) * t) / 4096);
      int16_t savedAngle = pSprite->angle;
      int32_t angle = vectorangle(int32_t(uint32_t(aimX) - uint32_t(pSprite->x)), int32_t(uint32_t(aimY) - uint32_t(pSprite->y))) & 2047;
      // The turret faces the aiming point only during the launch; its own angle is restored right
      // after, whether or not a missile was made.
      pSprite->angle = int16_t(angle);
      int32_t aimHeight = IsDudeType(pTarget->type) ? gDudeInfo[pTarget->type - kDudeBase].aimHeight : 0;
      // Rise per 1024 units of distance, from the launch height to the target's aim height, scaled
      // by the target's vertical size.
      int32_t slope = int32_t(
          (int64_t(pTarget->z - pTarget->scaley * 4 * aimHeight - top - 256) * 1024) / d);
      int nMissile = actLaunchMissile(nSprite, 0, top - pSprite->z - 256, Cos(angle) >> 16, Sin(angle) >> 16,
                                      slope, pXSprite->param3() == 0 ? 316 : 317);
      pSprite->angle = savedAngle;
      if (nMissile >= 0 && nMissile < kMaxSprites) {
        // The missile takes over the turret's owner rather than naming the turret as its source.
        sprite[nMissile].owner = pSprite->owner;
        pXSprite->stateClock(1);
        // The delay must be read before param3 is lowered, so the last special round still gets 36
        // units, matching the missile 317 just launched.
        evqScheduleCallback(nSprite, kObjSprite, pXSprite->param3() == 0 ? 12 : 36, kCallbackTurretReload);
        if (pXSprite->param3() > 0) pXSprite->param3(pXSprite->param3() - 1);
      }
      return;
    }
    default: actQueueStatus(nSprite, kStatFree); return;
  }
}

// ---- sequence clients ---------------------------------------------------------

void trgTrapMissileClient(int, int nXSprite) {
  // Sequences pass a record number, not a sprite number; the record's reference leads back to the
  // sprite.
  if (nXSprite <= 0 || nXSprite >= kMaxXSprites) return;
  int nSprite = xsprite[nXSprite].reference();
  if (nSprite < 0 || nSprite >= kMaxSprites) return;
  SpriteRec* pSprite = &sprite[nSprite];
  int32_t dx = 0, dy = 0, dz = 0;
  // With 0x20 set the missile flies straight along z, its direction chosen by 0x0008; otherwise it
  // follows the sprite's angle.
  if (pSprite->flags & 0x20)
    dz = (pSprite->flags & 0x0008) ? 16384 : -16384;
  else
    dx = Cos(pSprite->angle) >> 16, dy = Sin(pSprite->angle) >> 16;
  actLaunchMissile(nSprite, 0, 0, dx, dy, dz, 305);
}

void trgGunClient(int, int nXSprite) {
  if (nXSprite <= 0 || nXSprite >= kMaxXSprites) return;
  XSprite* pXSprite = &xsprite[nXSprite];
  int nSprite = pXSprite->reference();
  if (nSprite < 0 || nSprite >= kMaxSprites) return;
  // param1 0 means unlimited fire; with any other value the gun is silent once param2 has run out.
  if (pXSprite->param2() <= 0 && pXSprite->param1() != 0) return;
  if (pXSprite->param2() > 0) {
    pXSprite->param2(pXSprite->param2() - 1);
    // The last round still fires below. Starting from 3, the third shot brings the count to 0 and
    // queues the off for the next clock unit.
    if (pXSprite->param2() == 0) evqSchedule(nSprite, kObjSprite, 1, kCommandOff);
  }
  SpriteRec* pSprite = &sprite[nSprite];
  // Each axis gets its own random spread of up to 1000, so successive shots scatter around the
  // gun's angle.
  int32_t dx = (Cos(pSprite->angle) >> 16) + Spread(1000);
  int32_t dy = (Sin(pSprite->angle) >> 16) + Spread(1000);
  int32_t dz = Spread(1000);
  actTraceVector(nSprite, 0, 0, dx, dy, dz, 2);
  sfxStartOnSprite(pSprite, 359, -1, 0);
}

void trgGunStartClient(int, int nXSprite) { seqStart(39, kObjSprite, nXSprite, gGunClient); }

void worldRegisterClients() {
  cbRegisterAll();
  evqSetCallbacks(gCallback, kCallbackMax);
  static bool done = false;
  // The callbacks above are set on every call, but adding the clients a second time would register
  // them again and change the stored numbers.
  if (done) return;
  done = true;
  // The weapons' QAV clients (their own table) take numbers 0..28.
  weaponModuleStart();
  gTrapMissileClient = seqAddClient(trgTrapMissileClient);
  gGunClient = seqAddClient(trgGunClient);
  gGunStartClient = seqAddClient(trgGunStartClient);
  // Warps and mirrors (blocks before the sequences') register no clients;
  // their saved-game handlers take their place by SaveBlock.
  aiRegisterClients();
  playerModuleStart();
  actRegisterClients();
}
