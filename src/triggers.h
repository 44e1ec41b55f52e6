// The trigger module: state changes of sectors, walls and sprites with
// extension records, what commands do to them, moving sectors, links,
// teleports, paths and the preparation of a level.
#pragma once

#include <cstdint>

#include "src/db.h"
#include "src/eventq.h"

// ---- state, delivery, wall and sector commands ----
void trgPokeSector(int nSector, XSector* pXSector, int command);
void trgPokeWall(int nWall, XWall* pXWall, int command);
void trgPokeSprite(int nSprite, XSprite* pXSprite, int command);
void trgDeliverSector(int nSector, EventWord event);
void trgDeliverWall(int nWall, EventWord event);
void trgDeliverSprite(int nSprite, EventWord event);
bool trgSwitchSector(int nSector, XSector* pXSector, int state);
bool trgSwitchWall(int nWall, XWall* pXWall, int state);
bool trgSwitchSprite(int nSprite, XSprite* pXSprite, int state);
void trgRunWallCommand(int nWall, XWall* pXWall, EventWord event);
void trgRunSectorCommand(int nSector, XSector* pXSector, EventWord event);
void trgStartSectorMotion(int nSector, XSector* pXSector, EventWord event, int routine);
void trgSectorStartSound(int nSector, int goingOff);
void trgSectorStopSound(int nSector, int nowOn);
void trgSectorPlaySound(int nSector, int soundId);
void trgSetGlassBlocking(int nWall, XWall* pXWall);

// ---- sprite commands ----
void trgRunSpriteCommand(int nSprite, XSprite* pXSprite, EventWord event);
void trgRunTurretCommand(SpriteRec* pSprite, XSprite* pXSprite, EventWord event);
void trgTrapMissileClient(int nType, int nXSprite);
void trgGunClient(int nType, int nXSprite);
void trgGunStartClient(int nType, int nXSprite);
// A generator's next repeat: travelTime varied by up to param1 either way,
// in clock units; draws one random number.
uint32_t trgGeneratorDelay(XSprite* pXSprite);
// The client numbers the sequence module gave; -1 before registration.
extern int gTrapMissileClient;
extern int gGunClient;
extern int gGunStartClient;

// Registers every callback routine and sequence client of the game world,
// once at program start, before anything can queue an event or start a
// sequence.  Saved games store the numbers, so the order is fixed:
//   1. the callback table's routines 0..21 (cbRegisterAll fills gCallback,
//      which the event queue then runs);
//   2. sequence clients: trgTrapMissileClient, trgGunClient, trgGunStartClient;
//   3. the clients of the modules built later, appended here in their turn
//      in the order of their saved-game blocks: the monster kinds (AI, in
//      kind order, aiRegisterClients), the player, the actors.  The effects
//      and gibs start their sequences without a client.
// The callback table is filled again on every call; clients once.
void worldRegisterClients();

// ---- moving sectors ----
constexpr int kMaxMotions = 128;
constexpr int kMotionRoutines = 8;

struct MotionEntry {
  int32_t index;
  int32_t delta;   // per game-logic clock unit
  int32_t motion;  // 0..65536
  uint8_t routine;
};

struct MotionList {
  MotionEntry entries[kMaxMotions];
  int32_t count;
};

extern MotionList gMotionList;
using MotionRoutine = int (*)(int nSector, int32_t motion);
extern const MotionRoutine gMotionRoutines[kMotionRoutines];

enum MotionResult { kMotionKeep = 0, kMotionHold = 1, kMotionReverse = 2, kMotionDone = 3 };

struct Point2 {
  int32_t x, y;
};
struct Point3 {
  int32_t x, y, z;
};
extern Point2 gWallBase[kMaxWalls];
extern Point3 gSpriteBase[kMaxSprites];
extern int32_t gSectorBaseFloor[kMaxSectors];
extern int32_t gSectorBaseCeil[kMaxSectors];
extern int32_t gSectorFloorVel[kMaxSectors];
extern int32_t gSectorCeilVel[kMaxSectors];
extern int32_t gPathAnchor[kMaxSectors];

void trgMotionStart(int nSector, int routine, int32_t delta);
void trgMotionReverse(int nSector, int routine);
void trgAdvanceMotions();
int32_t trgMotionCurve(int32_t v, int kind);
// off + (((on - off) * f) >> 16), 64-bit product, low 32 bits kept.
int32_t trgInterpolate(int32_t off, int32_t on, int32_t f);
void trgTransformSector(int nSector, int32_t f0, int32_t f1, int32_t pivotX, int32_t pivotY, int32_t startX,
                        int32_t startY, int32_t startAngle, int32_t endX, int32_t endY, int32_t endAngle, bool whole);
void trgMoveSectorHeights(int nSector, int32_t motion, int kind);
void trgMoveWallPoint(int nWall, int32_t x, int32_t y);
int trgSpriteAboveCeiling(int nSector, int32_t* pzTop, int32_t* pzBot);
void trgSpriteTopBottom(const SpriteRec* pSprite, int32_t* pzTop, int32_t* pzBot);
void trgBobSectors();
void trgAlignSlopes();

int trgMotionPlain(int nSector, int32_t motion);
int trgMotionRiders(int nSector, int32_t motion);
int trgMotionVertical(int nSector, int32_t motion);
int trgMotionSlide(int nSector, int32_t motion);
int trgMotionSwing(int nSector, int32_t motion);
int trgMotionTurn(int nSector, int32_t motion);
int trgMotionBusy(int nSector, int32_t motion);
int trgMotionPath(int nSector, int32_t motion);

// The trigger module's saved-game block: count, 128 packed entries, path anchors.
constexpr int32_t kTriggerBlockSize = 4 + kMaxMotions * 13 + kMaxSectors * 4;
void trgSaveBlock(uint8_t out[kTriggerBlockSize]);
// False, after a fatal report and with the list left empty, when the block
// holds a count, routine or sector out of range.
bool trgLoadBlock(const uint8_t in[kTriggerBlockSize]);

// ---- links, teleports, paths, level preparation ----
void trgLinkSector(int nSector, XSector* pXSector, EventWord event);
void trgLinkSprite(int nSprite, XSprite* pXSprite, EventWord event);
void trgLinkWall(int nWall, XWall* pXWall, EventWord event);
int32_t trgSourceBusy(EventWord event);
void trgTeleport(int nSector, XSector* pXSector);
void trgPathInit(int nSector, XSector* pXSector);
void trgPathStep(int nSector, XSector* pXSector, EventWord event);
void trgPrepareLevel();

// Sprite types and sector types the level logic knows by number.
constexpr int kMarkerWarpDest = 8;
constexpr int kMarkerPath = 15;
