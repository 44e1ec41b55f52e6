// STAND-IN for input sampling and controls, the single-player part of the
// network layer (input FIFO, next input time) and the game tick with its
// level start.  The tick runs the world modules only (moving sectors,
// events, sequences, panning): no players, actors, sound or view state, no
// sync checksums.  Replaced by the game tick issue; see standin.h.
#include <cstring>

#include "src/asound.h"
#include "src/cdaudio.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/geometry.h"
#include "src/engine/world.h"
#include "src/eventq.h"
#include "src/levels.h"
#include "src/lib/control.h"
#include "src/lib/crc32.h"
#include "src/lib/key.h"
#include "src/lib/keyboard.h"
#include "src/lib/random.h"
#include "src/mirrors.h"
#include "src/runcontrol.h"
#include "src/sectorfx.h"
#include "src/seq.h"
#include "src/sfx.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/standin/standin.h"
#include "src/triggers.h"
#include "src/warp.h"

// Turns key state into player input, queues it and advances the world in ticks. StandinKeyEvent
// passes translated codes to the keyboard library, netPollInputStandIn samples the controls into
// gFifoInput at the pace of the game clock, and RunGameTick moves the tail on by one as it runs
// the world modules. BeginLevel loads the map, prepares those modules and resets the clocks and
// the FIFO before it lets input in.
PlayerInput gInput;
// A ring: heads and tail only count up between resets, and the count modulo kInputFifoSize picks
// the slot.
PlayerInput gFifoInput[kInputFifoSize][kMaxPlayers];
uint32_t gNetFifoHead[kMaxPlayers];
uint32_t gNetFifoTail = 0;
int32_t gNetFifoLag = 0;
int32_t gNetPlayers = 1;

namespace {

constexpr int kGameFunctions = 54;
enum : int32_t { kMoveForward = 0, kMoveBackward = 1, kTurnLeft = 2, kTurnRight = 3, kJump = 8, kCrouch = 9,
                 kRun = 10, kOpen = 12, kFire = 13, kAltFire = 14 };

uint8_t gKeyTranslate[256];
// The game clock value at which the next sample is due.
int32_t gNextInputTime = 0;

int ControlsKeyFilter(int code, int pressed) { return ctrlKeyEvent(code, pressed); }

}  // namespace

// ---- Controls --------------------------------------------------------------

int32_t StandinKeyEvent(int32_t code, int32_t pressed) {
  // The mask keeps the index inside the 256 entries. The caller gets its own code back, not the
  // translated one.
  KB_KeyEvent(gKeyTranslate[code & 0xFF], pressed != 0);
  return code;
}

void ctrlInit() {
  static const uint8_t kExtended[][2] = {
      {156, 104}, {157, 102}, {183, 105}, {197, 89}, {198, 89}, {181, 103}, {184, 101}, {199, 97}, {208, 106},
      {200, 90},  {201, 99},  {205, 108}, {209, 100}, {203, 107}, {207, 98}, {210, 94}, {211, 95},
  };
  // Codes below 128 stay as they are and the rest become 0, then the pairs overwrite their
  // entries: 156 becomes 104, while 130 stays 0. The fill therefore has to come first.
  for (int i = 0; i < 256; i++) gKeyTranslate[i] = i < 128 ? uint8_t(i) : 0;
  for (auto& e : kExtended) gKeyTranslate[e[0]] = e[1];
  // Installed once the table is complete, so no key event through it can meet a half-filled one.
  gKeyFilter.store(ControlsKeyFilter);
  KB_ClearKeysDown();
  KB_FlushKeyboardQueue();
  // The setup file has to be read before this for its ControllerType to take effect here.
  CONTROL_Startup(ControllerType, ctrlTime, 120);
  for (int32_t i = 0; i < kGameFunctions; i++) CONTROL_DefineFlag(i, 0);
}

void ctrlTerm() {
  if (CONTROL_Started) CONTROL_Shutdown();
  gKeyFilter.store(nullptr);
}

// Held and typed keys are kept in several places. All are emptied together, or a key pressed
// before the call would still show up in one of them.
void ctrlClearKeys() {
  KB_ClearKeysDown();
  KB_FlushKeyboardQueue();
  keyClearTyped();
  for (auto& k : gKeyState) k.store(0);
}

bool ctrlJoystickNeedsCalibration() { return false; }

// Buttons, running and walking only.
void ctrlSampleInput() {
  gInput = PlayerInput();
  ControlInput info{};
  // Polled even when no game takes input. The return below then leaves gInput all zero.
  if (CONTROL_Started) CONTROL_PollInput(&info);
  if (!gGameStarted || gInputMode != kInputGame) return;
  auto on = [](int32_t f) { return CONTROL_Started && CONTROL_FunctionOn(f); };
  gInput.buttons = (on(kJump) ? 1u : 0u) | (on(kCrouch) ? 2u : 0u) | (on(kFire) ? 4u : 0u) | (on(kAltFire) ? 8u : 0u);
  if (on(kOpen)) gInput.actions |= 1;
  int run = on(kRun) ? 1 : 0;
  gInput.flags = uint32_t(run) << 5;
  // Walking gives 4 and running 8. Forward and backward held together cancel to 0.
  int step = 4 * (run + 1);
  gInput.forward = int8_t((on(kMoveForward) ? step : 0) - (on(kMoveBackward) ? step : 0));
  gInput.turn = int16_t((on(kTurnRight) ? 48 : 0) - (on(kTurnLeft) ? 48 : 0));
}

// ---- Network layer, one player ---------------------------------------------

void netInitUsers() { gNetPlayers = gConnectCount; }
void netProcessPackets() {}
void netBarrier() {}
void netSendProfile(int32_t) {}
void netSendGameSettings() {}
void netSendKeepAlives() {}
void netLeaveGame() { gQuitGame = 1; }
void netCheckSync() {}

// Heads and tail are zeroed together, since equal counts mean an empty FIFO.
void netResetState() {
  std::memset(gNetFifoHead, 0, sizeof gNetFifoHead);
  gNetFifoTail = 0;
  gNextInputTime = 0;
}

void netPollInputStandIn() {
  if (!gGameStarted || !gInputActive || gGameClock.load() < gNextInputTime) return;
  // Advances from the due time and not from the clock, so late calls catch up: with the clock at
  // 12 and 0 due, four calls in a row each take a sample, for 0, 4, 8 and 12.
  gNextInputTime += 4;
  uint32_t& head = gNetFifoHead[myconnectindex];
  // Gets the number of the slot about to be filled, so it must run before the head moves.
  rcBeforeInputSample(head);
  ctrlSampleInput();
  gFifoInput[head % kInputFifoSize][myconnectindex] = gInput;
  head++;
}

// ---- Game tick and level start ---------------------------------------------

// The sound's listener until the player's sprite exists.
SpriteRec gStandinListener;

void RunGameTick() {
  gNetFifoTail++;
  trgAdvanceMotions();
  // Uses the clock as it stood when the tick began; it moves on only at the end, so the first tick
  // of a level runs events due at 0.
  evqRunDue(uint32_t(gLogicClock));
  seqAdvanceAll(4);
  UpdateSectorScrolling();
  sndReleaseChannels();
  ambientProcess();
  sfxUpdate3D();
  gLogicTicks++;
  // Four clock units a tick, the same step that the sequences get above and that lies between two
  // input samples.
  gLogicClock += 4;
}

void BeginLevel(GameSettings* settings) {
  gStartNewGame = 0;
  // Holds off sampling while the level is being built; it is set again as the last step.
  gInputActive = 0;
  if (settings->gameType == 0 && !(settings->levelFlags & 1)) levelMakeCurrent(settings->episode, settings->level);
  int32_t x, y, z;
  int16_t angle, sect;
  uint32_t crc;
  dbReadMapFile(settings->mapFile, &x, &y, &z, &angle, &sect, &crc);
  settings->mapCRC = int32_t(crc);
  // Seeded from the map's checksum, so the same map starts with the same random sequence.
  gameSrand(crc);
  // The view starts on the floor of its sector. Without a sector the height from the map is kept.
  if (sect >= 0) z = floorzatpoint(sect, x, y);
  gStandinStart = {x, y, z, angle, sect};
  // No player sprite yet: the ears stand where the view does.
  gStandinListener = SpriteRec{};
  gStandinListener.x = x;
  gStandinListener.y = y;
  gStandinListener.z = z;
  gStandinListener.angle = angle;
  gStandinListener.sectnum = sect;
  sfxSetListener(&gStandinListener);
  CollectSectorEffects();
  warpScanLevel();
  evqIndexChannels();
  // Drops the two lowest flags, so 7 becomes 4. The test of flag 1 above has to come before this.
  settings->levelFlags &= ~3u;
  mirFindMirrors();
  gLogicClock = 0;
  trgPrepareLevel();
  ambientInit();
  if (!gCDAvailable) {
    sndPlaySong(settings->song, true);
  } else if (!gOptions.noCD && CDPoll() && !gDemo.playing) {
    CDPlayTrack(settings->cdTrack);
    CDReadStatus();
    CDStoreStatus();
  }
  // The FIFO and both clocks go back to zero before input is let in, so the level's first sample
  // lands in slot 0.
  netResetState();
  gLogicTicks = 0;
  gGameClock.store(0);
  gPaused = 0;
  gGameStarted = 1;
  gInputActive = 1;
}

// Quitting only: the in-game keys and the menus they open come later.
void ProcessKeys() {
  int code;
  // Drains the typed keys until none is left, dropping those that do not quit.
  while ((code = keyReadTyped()) != 0) {
    // Either Ctrl key and either Alt key will do, as each has two codes.
    bool ctrl = gKeyState[29] || gKeyState[157], alt = gKeyState[56] || gKeyState[184];
    // Escape stands for the main menu's quit until the menus exist.
    if (code == 1 || ((code == 211 || code == 83) && ctrl && alt)) {
      gQuitGame = 1;
      return;
    }
  }
}

// Takes a checksum of each whole array, unused entries included, then one over the list of results
// and the two clocks. Player input is not part of it.
uint32_t gameStateHash() {
  uint32_t parts[] = {
      ComputeCRC32(sector, sizeof sector), ComputeCRC32(wall, sizeof wall),   ComputeCRC32(sprite, sizeof sprite),
      ComputeCRC32(xsprite, sizeof xsprite), ComputeCRC32(xwall, sizeof xwall), ComputeCRC32(xsector, sizeof xsector),
      uint32_t(gLogicClock),                 uint32_t(gLogicTicks),
  };
  return ComputeCRC32(parts, sizeof parts);
}
