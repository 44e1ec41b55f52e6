// Links, teleports, path sectors, the preparation of a level and the
// trigger module's saved-game block.
#include "src/actor_services.h"
#include "src/engine/fixmath.h"
#include "src/lib/error.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/triggers.h"

// Carries motion from a linked source to sectors, walls and sprites, teleports dudes, steers
// sectors along chains of path markers and puts a loaded map into its starting state.
// trgPrepareLevel records wall, sprite and surface bases before it places moving sectors, because
// the placement code computes positions from them. A path sector alternates between trgPathStep,
// which picks the next marker and starts a motion, and trgMotionPath, which the motion list runs
// until the leg ends and which then queues the next On command. The two share the sector's anchors
// and its fixed pivot in gPathAnchor, which is saved together with the motion list.
static constexpr char kSourceName[] = "src\\triggers";

namespace {

// The player number is the sprite type less this value, so type 231 is player 0 and type 238 is
// player 7.
constexpr int kPlayerTypeFirst = 231;
constexpr int kPlayerTypeLast = 238;
constexpr int kCallbackSectorStart = 12;

class TriggerSave : public SaveHandler {
 public:
  TriggerSave() : SaveHandler(SaveBlock::Triggers) {}
  void Load() override {
    uint8_t block[kTriggerBlockSize];
    ReadBytes(block, kTriggerBlockSize);
    // The result can be dropped here, since a damaged block has by then been reported and has left
    // the motion list empty.
    trgLoadBlock(block);
  }
  void Save() override {
    uint8_t block[kTriggerBlockSize];
    trgSaveBlock(block);
    WriteBytes(block, kTriggerBlockSize);
  }
};
TriggerSave gTriggerSave;

// Takes any number, so values straight from the map can be tested. The range is checked before the
// sprite is read, and a free slot fails because its statnum is kMaxStatus.
bool InUse(int nSprite) { return nSprite >= 0 && nSprite < kMaxSprites && sprite[nSprite].statnum < kMaxStatus; }

// An extra of 0 or less means the sprite has no extension record. The sprite number itself must
// already be valid.
XSprite* XSpriteOf(int nSprite) {
  int nXSprite = sprite[nSprite].extra;
  return nXSprite > 0 && nXSprite < kMaxXSprites ? &xsprite[nXSprite] : nullptr;
}

// The first path marker with the id; -1 when none.
int FindPathMarker(int id) {
  // When several markers carry the same id, the one that comes first in the status list wins.
  for (int nSprite = statusfirstsprite[kStatPathMarker]; nSprite >= 0; nSprite = statusnextsprite[nSprite]) {
    if (sprite[nSprite].type != kMarkerPath) continue;
    XSprite* pXSprite = XSpriteOf(nSprite);
    if (pXSprite && pXSprite->param1() == id) return nSprite;
  }
  return -1;
}

// A path marker the sector names; null (the path stops) when the map's
// number is not one.
const SpriteRec* PathMarker(int nSprite) {
  // The extension record is part of the test because callers index xsprite with the marker's extra
  // right away.
  if (!InUse(nSprite) || sprite[nSprite].statnum != kStatPathMarker || !XSpriteOf(nSprite)) return nullptr;
  return &sprite[nSprite];
}

bool SectorHasDude(int nSector) {
  for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite])
    if (sprite[nSprite].statnum == kStatDude) return true;
  return false;
}

void Telefrag(int nSector, int nSource) {
  for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0;) {
    // The next link is read before the damage call, in case the damage takes the sprite off this
    // list.
    int nNext = sectornextsprite[nSprite];
    if (sprite[nSprite].statnum == kStatDude)
      actApplyDamage(nSource, nSprite, 3, 4000);
    else if (sprite[nSprite].statnum == kStatThing)
      actApplyDamage(nSource, nSprite, 3, 8000);
    nSprite = nNext;
  }
}

// Must run while the sector stands at motion 0, since the transforms treat these positions as the
// undisplaced ones.
void RecordSectorBase(int nSector) {
  const SectorRec* pSector = &sector[nSector];
  for (int w = pSector->firstwall; w < pSector->firstwall + pSector->wallcount; w++)
    gWallBase[w] = {wall[w].x, wall[w].y};
  for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite])
    gSpriteBase[nSprite] = {sprite[nSprite].x, sprite[nSprite].y, sprite[nSprite].z};
}

// Places a sliding or swinging sector at its stored motion: the map shows
// it at its on placement, so it is first taken back to motion 0.
void PrepareMarkerSector(int nSector, XSector* pXSector, bool swing, bool whole) {
  // A swinging sector turns about a single marker, so its second anchor is not looked at. With a
  // marker missing, the sector stays where the map shows it.
  const SpriteRec* pA = InUse(pXSector->anchorA()) ? &sprite[pXSector->anchorA()] : nullptr;
  const SpriteRec* pB = swing ? pA : InUse(pXSector->anchorB()) ? &sprite[pXSector->anchorB()] : nullptr;
  if (!pA || !pB) return;
  auto place = [&](int32_t f0, int32_t f1) {
    if (swing)
      trgTransformSector(nSector, f0, f1, pA->x, pA->y, pA->x, pA->y, 0, pA->x, pA->y, pA->angle, whole);
    else
      trgTransformSector(nSector, f0, f1, pA->x, pA->y, pA->x, pA->y, pA->angle, pB->x, pB->y, pB->angle, whole);
  };
  // A factor of -65536 runs the full travel backwards. With markers at x 1000 and 1400 the end
  // point becomes 600, which shifts the walls by -400. The bases recorded next are therefore the
  // off placement, and a stored motion of 65536 then adds the 400 back.
  place(0, -65536);
  RecordSectorBase(nSector);
  place(0, pXSector->motion());
  trgMoveSectorHeights(nSector, pXSector->motion(), 1);
}

}  // namespace

// ---- links -----------------------------------------------------------------------

int32_t trgSourceBusy(EventWord event) {
  // The value is the sender's motion, 0 to 65536, and the sender must have an extension record.
  // Callers split it: the low sixteen bits are zero just at the two ends, and the upper part is
  // then the state, 0 or 1.
  int nIndex = event.index();
  switch (event.type()) {
    case kObjSector: {
      int nXIndex = sector[nIndex].extra;
      dassert(nXIndex > 0 && nXIndex < kMaxXSectors);
      return xsector[nXIndex].motion();
    }
    case kObjWall: {
      int nXIndex = wall[nIndex].extra;
      dassert(nXIndex > 0 && nXIndex < kMaxXWalls);
      return xwall[nXIndex].motion();
    }
    case kObjSprite: {
      int nXIndex = sprite[nIndex].extra;
      dassert(nXIndex > 0 && nXIndex < kMaxXSprites);
      return xsprite[nXIndex].motion();
    }
    default: return 0;
  }
}

void trgLinkSector(int nSector, XSector* pXSector, EventWord event) {
  int32_t busy = trgSourceBusy(event);
  // The moving types run their routine directly with the source's motion instead of entering the
  // motion list, so they follow the source step by step. The routine stores the motion and
  // switches the state itself, which is why these cases return at once.
  switch (sector[nSector].type) {
    case 600: trgMotionVertical(nSector, busy); return;
    case 602: trgMotionRiders(nSector, busy); return;
    case 614:
    case 616: trgMotionSlide(nSector, busy); return;
    case 615:
    case 617: trgMotionSwing(nSector, busy); return;
    default:
      pXSector->motion(busy);
      // A source at 32768 changes no state here; at 0 the sector is switched off and at 65536 on.
      if ((busy & 0xFFFF) == 0) trgSwitchSector(nSector, pXSector, busy >> 16);
      return;
  }
}

void trgLinkSprite(int nSprite, XSprite* pXSprite, EventWord event) {
  // Type 22 copies a number instead of a motion: it takes the source sprite's param1 and is on
  // while that equals its own param2. With param2 at 3, a source showing 3 switches it on and one
  // showing 4 switches it off.
  if (sprite[nSprite].type == 22) {
    if (event.type() != kObjSprite) return;
    int nXSprite2 = sprite[event.index()].extra;
    dassert(nXSprite2 > 0 && nXSprite2 < kMaxXSprites);
    pXSprite->param1(xsprite[nXSprite2].param1());
    trgSwitchSprite(nSprite, pXSprite, pXSprite->param1() == pXSprite->param2() ? 1 : 0);
    return;
  }
  int32_t busy = trgSourceBusy(event);
  pXSprite->motion(busy);
  if ((busy & 0xFFFF) == 0) trgSwitchSprite(nSprite, pXSprite, busy >> 16);
}

void trgLinkWall(int nWall, XWall* pXWall, EventWord event) {
  int32_t busy = trgSourceBusy(event);
  pXWall->motion(busy);
  if ((busy & 0xFFFF) == 0) trgSwitchWall(nWall, pXWall, busy >> 16);
}

// ---- teleports ----------------------------------------------------------------------

void trgTeleport(int nSector, XSector* pXSector) {
  dassert(nSector < numsectors);
  // The destination comes from the map: anything but a destination marker
  // in use makes the teleporter do nothing.
  int nDest = pXSector->anchorA();
  if (!InUse(nDest)) return;
  SpriteRec* pDest = &sprite[nDest];
  if (pDest->statnum != kStatMarker || pDest->type != kMarkerWarpDest) return;
  if (pDest->sectnum < 0 || pDest->sectnum >= numsectors) return;
  // Damage done on arrival is credited to this sprite; -1 stands for no source.
  int nSource = InUse(pXSector->param()) ? pXSector->param() : -1;

  for (int nSprite = sectorfirstsprite[nSector]; nSprite >= 0; nSprite = sectornextsprite[nSprite]) {
    SpriteRec* pSprite = &sprite[nSprite];
    if (pSprite->statnum != kStatDude) continue;
    bool isPlayer = pSprite->type >= kPlayerTypeFirst && pSprite->type <= kPlayerTypeLast;
    // A dude that is not a player stays put while another dude stands in the destination sector. A
    // player goes regardless.
    if (!isPlayer && SectorHasDude(pDest->sectnum)) continue;
    // Option bit 2 turns off the damage to whatever occupies the destination. The call comes
    // before the move, while the arriving sprite is not yet on the destination's list.
    if (!(gGameSettings.gameOptions & 2)) Telefrag(pDest->sectnum, nSource);
    pSprite->x = pDest->x;
    pSprite->y = pDest->y;
    // Keeps the height above the floor: z 1000 over a floor at 2000 becomes 4000 over a floor at
    // 5000.
    pSprite->z = WrapAdd(pSprite->z, WrapSub(sector[pDest->sectnum].floorheight, sector[nSector].floorheight));
    pSprite->angle = pDest->angle;
    dbMoveSpriteSector(nSprite, pDest->sectnum);
    sfxStartOnSprite(pDest, 201, -1, 0);
    gVelocityX[nSprite] = gVelocityY[nSprite] = gVelocityZ[nSprite] = 0;
    // The previous location is set to the new one too, so the jump leaves no difference between
    // them to be drawn as movement.
    gSpritePrevLoc[nSprite] = {pSprite->x, pSprite->y, pSprite->z, pSprite->angle};
    if (isPlayer) {
      int nPlayer = pSprite->type - kPlayerTypeFirst;
      playerUpdateEyeHeights(nPlayer);
      gPlayerTable[nPlayer].eyeZVel = 0;
      gPlayerTable[nPlayer].weaponZVel = 0;
    }
    // The sprite now stands last in the destination's list: the walk ends.
  }
}

// ---- paths ----------------------------------------------------------------------------

void trgPathInit(int nSector, XSector* pXSector) {
  int id = pXSector->param();
  int nMarker = FindPathMarker(id);
  if (nMarker < 0) {
    ThrowError("Unable to find path marker with id #%d", id);
    return;
  }
  pXSector->anchorA(nMarker);
  // The pivot stays at the first marker while anchorA moves on from leg to leg, because the wall
  // bases were recorded with the sector standing here.
  gPathAnchor[nSector] = nMarker;
  if (pXSector->state()) evqSchedule(nSector, kObjSector, 0, kCommandOn);
}

void trgPathStep(int nSector, XSector* pXSector, EventWord event) {
  const SpriteRec* pA = PathMarker(pXSector->anchorA());
  if (!pA) return;
  XSprite* pXA = &xsprite[pA->extra];
  // A marker's param1 is its own id and its param2 the id of the marker that follows.
  int nB = FindPathMarker(pXA->param2());
  if (nB < 0) {
    ThrowError("Unable to find path marker with id #%d", pXA->param2());
    return;
  }
  pXSector->anchorB(nB);
  // The leg's floor heights come from the z of its two markers, which lets trgMoveSectorHeights
  // raise or lower the floor on the way. They are refreshed for other commands too, but only On
  // starts a motion.
  pXSector->floorHeightOff(pA->z);
  pXSector->floorHeightOn(sprite[nB].z);
  if (event.command() != kCommandOn) return;
  pXSector->state(0);
  pXSector->motion(0);
  // A travelTime of 10 gives 120 clock units and a delta of 546. The guard turns a time of 0 into
  // 1, so the delta is 65536 and the leg is finished in one step.
  int32_t t = pXA->travelTime() * 12;
  trgMotionStart(nSector, 7, 65536 / (t < 1 ? 1 : t));
  if (pXA->param3()) trgSectorPlaySound(nSector, pXA->param3());
}

int trgMotionPath(int nSector, int32_t motion) {
  dassert(nSector < numsectors);
  int nXSector = sector[nSector].extra;
  dassert(nXSector > 0 && nXSector < kMaxXSectors);
  XSector* pXSector = &xsector[nXSector];
  const SpriteRec* pA = PathMarker(pXSector->anchorA());
  const SpriteRec* pB = PathMarker(pXSector->anchorB());
  int nPivot = gPathAnchor[nSector];
  if (!pA || !pB || !InUse(nPivot)) return kMotionDone;
  XSprite* pXA = &xsprite[pA->extra];
  XSprite* pXB = &xsprite[pB->extra];
  int kind = pXA->motionCurve();
  const SpriteRec* pPivot = &sprite[nPivot];
  // Needs the old motion still stored in the sector as its starting factor, so the new one is
  // written after this call.
  trgTransformSector(nSector, trgMotionCurve(pXSector->motion(), kind), trgMotionCurve(motion, kind), pPivot->x,
                     pPivot->y, pA->x, pA->y, pA->angle, pB->x, pB->y, pB->angle, true);
  trgMoveSectorHeights(nSector, motion, kind);
  pXSector->motion(motion);
  if ((motion & 0xFFFF) != 0) return kMotionKeep;
  // The leg is over: after the marker's hold time an On command is due, for trgPathStep to begin
  // the next leg.
  evqSchedule(nSector, kObjSector, uint32_t(pXB->holdTime()) * 12, kCommandOn);
  pXSector->state(0);
  pXSector->motion(0);
  if (pXA->param4()) trgSectorPlaySound(nSector, pXA->param4());
  // The marker just reached becomes the start of the next leg, and param follows with its id.
  pXSector->anchorA(int(pB - sprite));
  pXSector->param(pXB->param1());
  return kMotionDone;
}

// ---- level preparation -------------------------------------------------------------------

void trgPrepareLevel() {
  gMotionList.count = 0;
  for (int w = 0; w < numwalls; w++) gWallBase[w] = {wall[w].x, wall[w].y};
  for (int nSprite = 0; nSprite < kMaxSprites; nSprite++) {
    SpriteRec* pSprite = &sprite[nSprite];
    if (pSprite->statnum == kMaxStatus) {
      pSprite->gamefield2 = -1;
      continue;
    }
    // Keeps the type the sprite had at level start; free slots got -1 above.
    pSprite->gamefield2 = pSprite->type;
    gSpriteBase[nSprite] = {pSprite->x, pSprite->y, pSprite->z};
  }
  for (int w = 0; w < numwalls; w++) {
    int nXWall = wall[w].extra;
    if (nXWall <= 0) continue;
    dassert(nXWall < kMaxXWalls);
    if (xwall[nXWall].state()) xwall[nXWall].motion(65536);
  }
  dassert((numsectors >= 0) && (numsectors <= kMaxSectors));
  for (int nSector = 0; nSector < numsectors; nSector++) {
    SectorRec* pSector = &sector[nSector];
    gSectorBaseFloor[nSector] = pSector->floorheight;
    gSectorBaseCeil[nSector] = pSector->ceilheight;
    int nXSector = pSector->extra;
    if (nXSector <= 0) continue;
    dassert(nXSector < kMaxXSectors);
    XSector* pXSector = &xsector[nXSector];
    // Has to come before the switch, whose cases place the sector from its stored motion.
    if (pXSector->state()) pXSector->motion(65536);
    switch (pSector->type) {
      case 600:
      case 602: trgMoveSectorHeights(nSector, pXSector->motion(), 1); break;
      case 612: trgPathInit(nSector, pXSector); break;
      case 614:
      // Types 616 and 617 move the whole sector, while 614 and 615 move just the walls flagged for
      // it.
      case 616: PrepareMarkerSector(nSector, pXSector, false, pSector->type == 616); break;
      case 615:
      case 617: PrepareMarkerSector(nSector, pXSector, true, pSector->type == 617); break;
      case 619:
        pXSector->singleUse(1);
        evqScheduleCallback(nSector, kObjSector, 0, kCallbackSectorStart);
        break;
      default: break;
    }
  }
  for (int nSprite = 0; nSprite < kMaxSprites; nSprite++) {
    SpriteRec* pSprite = &sprite[nSprite];
    if (pSprite->statnum == kMaxStatus || pSprite->extra <= 0) continue;
    int nXSprite = pSprite->extra;
    dassert(nXSprite < kMaxXSprites);
    XSprite* pXSprite = &xsprite[nXSprite];
    if (pXSprite->state()) pXSprite->motion(65536);
    switch (pSprite->type) {
      case 23: pXSprite->singleUse(1); break;
      case 401: pXSprite->armed(1); break;
      case 414:
        if (pXSprite->state())
          pSprite->flags2 |= 0x07;
        else
          pSprite->flags2 &= ~0x07;
        break;
      case 700: case 701: case 702: case 703: case 704: case 705: case 706: case 707: case 708:
        if (pSprite->type == 700) pSprite->flags = uint16_t((pSprite->flags & ~0x0001) | 0x8000);
        // A generator that starts away from its return state gets its first repeat queued here,
        // unless its travelTime is 0.
        if (pXSprite->state() != pXSprite->returnState() && pXSprite->travelTime() != 0)
          evqSchedule(nSprite, kObjSprite, trgGeneratorDelay(pXSprite), kCommandRepeat);
        break;
      default: break;
    }
    if (pXSprite->onShot()) pSprite->flags |= 0x0100;
    if (pXSprite->onUse()) pSprite->flags |= 0x1000;
  }
  // Sent last, so that whatever answers finds bases, motions and flags in place. Game type 3 gets
  // the team channel as well as the flag channel.
  evqSendChannel(0, kObjWall, kChannelLevelStart, kCommandOn);
  switch (gGameSettings.gameType) {
    case 1: evqSendChannel(0, kObjWall, kChannelLevelStartCoop, kCommandOn); break;
    case 2: evqSendChannel(0, kObjWall, kChannelLevelStartTeams, kCommandOn); break;
    case 3:
      evqSendChannel(0, kObjWall, kChannelLevelStartTeams, kCommandOn);
      evqSendChannel(0, kObjWall, kChannelLevelStartFlags, kCommandOn);
      break;
    default: break;
  }
}
