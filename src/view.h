// The view: the game screen of the viewed player, drawn once per pass of the
// main loop (the 3-D picture from the eye or a chase camera, the view
// sprites, the first-person overlays, the map, the status display, the
// messages and the colour tint), the view modes and window, the view's
// saved-game block, and the interpolation of what moved in a tick and the
// local player's prediction.
//
// Contract:
// - The view reads the world and leaves it as it found it.  What it changes
//   for the length of a frame (tracked values at their interpolated places,
//   sector lighting, the viewed sprite's flags, the portals' sky bits) is put
//   back before viewDrawScreen returns.  It draws no game random number and
//   posts no event; its jitter comes from ShiftRandom.
// - The prediction runs on a copy of the local player's movement state
//   (ViewState) any number of times per tick; it never touches the world,
//   the random generator or the sound.
// - Interpolation tracks at most kMaxInterpolations values a tick; past that
//   the rest are drawn where the tick left them (a note is logged once).
#pragma once

#include <cstdint>

#include "src/controls.h"
#include "src/engine/world.h"

// ---- Options (the configuration's Screen Setup and Options sections) ---------

extern int32_t gViewSize;  // Size: 0..6
extern int32_t Interpolation;
extern int32_t ViewHBobbing;
extern int32_t ViewVBobbing;
extern int32_t SlopeTilting;
extern int32_t OverlayMap;
extern int32_t RotateMap;
extern int32_t MessageState;
extern int32_t MessageCount;
extern int32_t MessageTime;
extern int32_t MessageFont;

// ---- View state ----------------------------------------------------------------

enum ViewMode : int32_t { kViewModeNormal = 3, kViewModeMap = 4 };
extern int32_t gViewMode;
extern int32_t gMapZoom;  // 64..4096
// 0..65536: the part of the current tick elapsed at this frame.
extern int32_t gInterpolate;
// The delirium offsets the in-game keys write: roll, turn and pitch.
extern int32_t gScreenTilt;
extern int32_t gDeliriumTurn;
extern int32_t gDeliriumPitch;
extern int32_t gDeliriumReserved;
// 16.16 share of the chase camera's distance reached; -1 in first person.
extern int32_t gChaseDistance;
extern int32_t gCrystalDistance;
extern int32_t gShowFrameRate;
// The line drawn at the top centre (sync warnings); empty for none.
extern char gMessageLine[256];
// Render targets.
constexpr int kTiltBuffer = 4078;   // 320 x 320
constexpr int kCrystalTile = 4079;  // 128 x 128
constexpr int kLensTile = 4077;     // 80 x 80
constexpr int kLensSize = 80;

// The view window in screen pixels and in 320 x 200 units (inclusive).
struct ViewWindow {
  int32_t left, top, right, bottom;
};
extern ViewWindow gViewWindow;
extern ViewWindow gScaledWindow;
// xdim * 65536 / 320, ydim * 65536 / 200 and their inverses.
extern int32_t gViewXScale, gViewYScale, gViewXScaleInv, gViewYScaleInv;

// Program start-up, after the tiles: status bar tile, fonts, the lens table
// (a damaged or missing one is named on the error stream and the crystal
// ball's view left out), the lens tile, the message list, the orbit triples
// and the automap.
void viewInit();
// The shell's viewSetWindowSize: size clamped 0..6 and stored; the window
// covers the screen below the rows of player names.
void viewSetWindow(int32_t size);
// Mode 3 gives the map; any other the 3-D view with the size applied again.
void viewToggleMap(int32_t mode);
void viewDrawScreen();
void viewSetMessageLine(const char* text);
// The palette effect number for a player: 4 invulnerable, 1 reflective
// shots or water, 3 other liquid, 2 beast, else 0.
int32_t viewPaletteEffect(int32_t nPlayer);
// Tint of the player's counters: component offsets (red, green, blue).
void viewTintOffsets(int32_t nPlayer, int32_t rgb[3]);

// The view's saved-game block (280 bytes).
constexpr int32_t kViewBlockSize = 280;
void viewSaveBlock(uint8_t out[kViewBlockSize]);
void viewLoadBlock(const uint8_t in[kViewBlockSize]);

// Start state of the module (tests).
void viewResetState();

// ---- Interpolation -------------------------------------------------------------

constexpr int kMaxInterpolations = 4096;
enum InterpKind : int32_t { kInterpInt32 = 0, kInterpInt16 = 1 };
struct InterpItem {
  void* address;
  int32_t start;
  int32_t saved;
  int32_t kind;
};
extern InterpItem gInterpItems[kMaxInterpolations];
extern int32_t gInterpCount;

// Once per tick before the world moves: nothing tracked, no sprite backed up.
void viewClearInterpolations();
// The shell's viewTrackValue, viewInterpolateWall and viewInterpolateSector.
void interpTrackValue(void* address, int32_t kind);
void interpWall(int32_t nWall, WallRec* pWall);
void interpSector(int32_t nSector, SectorRec* pSector);
// The shell's viewBackupSpriteLoc (gSpritePrevLoc, shell.h).
void interpBackupSpriteLoc(int32_t nSprite, const SpriteRec* pSprite);
// Around each frame: the tracked values at their place for gInterpolate,
// then back.
void viewApplyInterpolations();
void viewRestoreInterpolations();
// start + (current - start) * fraction >> 16; angles the short way round.
int32_t interpValue(int32_t start, int32_t current, int32_t fraction);
int32_t interpAngle(int32_t start, int32_t current, int32_t fraction);

// ---- Local prediction ----------------------------------------------------------

// A player's movement state: what the camera is made of and what the
// movement rules need.
struct ViewState {
  int32_t bobAmplitude, bobPhase, bobHeight, bobWidth;
  int32_t swayAmplitude, swayPhase, swayHeight, swayWidth;
  int32_t look, horizon, tilt, aimSlope;
  int32_t angle;
  int32_t weaponOffset;  // weaponZ - eyeZ - 3072
  int32_t eyeZ, eyeZVel, weaponZ, weaponZVel;
  int32_t stance, quickTurn;
  int32_t x, y, z;
  int32_t vx, vy, vz;
  int16_t sector;
  int32_t floorGap;
  uint8_t centring, jumpHeld, running, jumpButton, headUnderwater;
  int16_t flags2;
  int32_t moveHit, ceilingHit, floorHit;
  // The body's sequence and picture as the stance would set them.
  int32_t seq;
  int16_t picnum;
  uint8_t scalex, scaley;
};

extern ViewState gPrevViewState[8];
extern ViewState gPredict;
extern ViewState gPredictPrev;
extern ViewState gPredictHistory[256];
// gPredictTail, the next local FIFO slot to predict, is the network layer's.

// Per tick, for each connected player before its update.
void viewSavePrevious(int32_t nPlayer);
// The local player's state into gPredict and gPredictPrev.
void viewResetPrediction();
// One local input ahead: gPredictPrev := gPredict, the step, the history
// slot of gPredictTail, gPredictTail + 1.
void viewUpdatePrediction(const PlayerInput* input);
// Once per tick after the tick's work: in a network game, a prediction that
// missed the tick's result is made again from the start of that tick.
void viewCorrectPrediction();
// Times the prediction was made again (tests).
extern int32_t gPredictRestarts;
