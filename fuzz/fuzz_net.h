// Pieces of the network fuzz targets: a game chosen by the input's first
// bytes, a stream of records that deliver packets or take the steps of the
// main loop, the players a barrier still waits for, and the invariants the
// layer keeps whatever its peers send.
//
// The game's bytes:
//   0      bits 0..2 players (2 + value % 7), bit 3 the level has started,
//          bits 4..5 moves per packet - 1, bits 6..7 the network mode
//          (auto, master/slave, broadcast, broadcast)
//   1      bits 0..2 this machine (among the players in the game), bits 3..4
//          who left before (nobody, the first, a middle one, the last; with
//          three players or more), bit 5 the episode list has been read,
//          bit 6 TEN's one-byte sync records
//   2..5   the FIFO tail (u32 little-endian)
//   then one byte per player: how far its FIFO head is past the tail.
// A record is a length byte L and, for a packet, a sender byte and L bytes
// (L 0xF0..0xFF: the length is (L - 0xF0) * 256 + the next byte); L = 0 is
// a step, whose byte names it (bits 0..3, FuzzNetStepKind) and its count
// (1 + bits 4..7).
//
// The layer's wall clock is the targets' own: it moves only by the steps
// that say so, a barrier's wait too, so that a player can fall silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/timer.h"
#include "src/actor.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/world.h"
#include "src/levels.h"
#include "src/lib/bytes.h"
#include "src/lib/key.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/sound.h"

// The bytes not yet used.
struct FuzzBytes {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    if (left == 0) return 0;
    left--;
    return *p++;
  }
};

struct FuzzNetRecord {
  bool step = false;
  uint8_t code = 0;   // a step's
  int32_t sender = 0;  // a packet's
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
};

enum FuzzNetStepKind : uint8_t {
  kStepTicks,
  kStepExchange,
  kStepApplyDepartures,
  kStepLostDepartures,
  kStepCheckSync,
  kStepSyncRecord,
  kStepEpisodesRead,
  kStepForwardFrames,
  kStepLevelStart,
  kStepMenu,
  kStepTime,
  kStepWatchWaits,
  kStepQuit,
  kStepKinds
};
// Each count of a time step.
constexpr int64_t kFuzzNetTimeStepMs = 500;

// The layer's wall clock; never 0, which the layer reads as "not yet".
inline int64_t gFuzzNetNowMs = 0;
inline int64_t FuzzNetClock() { return gFuzzNetNowMs; }

// A level starts: after its first barrier the inputs that come are the
// next level's, which wait for its FIFO.
inline bool gFuzzNetLevelStarting = false;

// Reads the next record; false when the input is used up.  A packet cut
// short by the input's end is what is left of it.
inline bool FuzzNetNextRecord(FuzzBytes* in, FuzzNetRecord* r) {
  if (in->left == 0) return false;
  uint8_t length = in->Byte();
  *r = FuzzNetRecord();
  if (length == 0) {
    r->step = true;
    r->code = in->Byte();
    return true;
  }
  size_t n = length < 0xF0 ? length : size_t(length - 0xF0) * 256 + in->Byte();
  uint8_t sender = in->Byte();
  // Mostly the game's players; a few values outside the connection list.
  r->sender = sender < 0xF0 ? sender & 7 : int32_t(sender) - 0xF4;
  n = n < in->left ? n : in->left;
  r->bytes = in->p;
  r->length = int32_t(n);
  in->p += n;
  in->left -= n;
  return true;
}

// Whether the next record is a step (or none is left).
inline bool FuzzNetAtStep(const FuzzBytes& in) { return in.left == 0 || in.p[0] == 0; }

// The next record's step code, -1 when it is no step.
inline int32_t FuzzNetNextStep(const FuzzBytes& in) { return in.left >= 2 && in.p[0] == 0 ? in.p[1] : -1; }

inline bool FuzzNetConnected(int32_t player) {
  for (int p = gConnectFirst; p >= 0 && p < kMaxPlayers; p = gConnectNext[p])
    if (p == player) return true;
  return false;
}

// Once this machine has stopped (at the tick limit, or with a peer that
// did), its barrier waits for every other player's stop: its word, then a
// barrier packet; once it has left too (from the stop's wait), for the
// barrier packets alone.  The barrier count at which the player's word was
// given (-1: none yet).
inline int32_t gFuzzStopWordAt[kMaxPlayers];

// The barrier words a player sent (this machine's own: those it sent).
inline int32_t FuzzNetWordsOf(int32_t player) {
  int32_t n = 0;
  for (int32_t count : gBarrierCount[player]) n += count;
  return n;
}

// A packet that a player of the game owes the barriers this machine waits
// at (those going too, which it no longer waits for), into packet (17
// bytes at most) and length: its word of a barrier this machine reached
// (its stop's, a departure's, any other), or after this machine's stop its
// word that it stopped first (at its own limit, which every peer told: see
// FuzzNetTellLimits).  The player, -1 when none.
inline int32_t FuzzNetBarrierLaggard(uint8_t* packet, int32_t* length) {
  bool stopped = netStopped() && !netLeft();
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (p == myconnectindex) continue;
    *length = kBarrierWordSize;
    if (stopped && gFuzzStopWordAt[p] < 0) {
      gFuzzStopWordAt[p] = gBarrierCount[p][kBarrierStop];
      packet[0] = kPacketDeparturePassedOn;
      const uint32_t word[4] = {uint32_t(p), uint32_t(p), gNetFifoHead[p], 1u << p};
      for (int i = 0; i < 4; i++) PutLE32(packet + 1 + 4 * i, word[i]);
      *length = 17;
      return p;
    }
    if (stopped) {
      if (gBarrierCount[p][kBarrierStop] > gFuzzStopWordAt[p]) continue;
      netBarrierWord(kBarrierStop, packet);
      return p;
    }
    for (int32_t index = 0; index < kBarrierCounts; index++) {
      if (gBarrierCount[p][index] >= gBarrierCount[myconnectindex][index]) continue;
      netBarrierWord(index, packet);
      return p;
    }
  }
  return -1;
}

// A world to leave: a room with a body for every player.
inline void FuzzNetWorld() {
  FuzzRowOfRooms(1);
  gPostCount = 0;
  for (int p = 0; p < kMaxPlayers; p++) {
    gPlayerTable[p] = PlayerRecord();
    int body = dbCreateSprite(0, kStatDude);
    sprite[body].type = int16_t(kDudePlayer1 + p);
    dbAllocXSprite(body);
    gPlayerTable[p].spriteIndex = body;
    gPlayerTable[p].playerNumber = p;
    gPlayerProfile[p] = PlayerProfile();
    std::snprintf(gPlayerProfile[p].name, sizeof gPlayerProfile[p].name, "P%d", p);
  }
}

// Every other player of the game tells a tick limit of 0 at the start, as
// a player given DREKO_TICKS does: a stop's word naming its sender counts
// (one the input sends too).
inline int32_t gFuzzLimitOf = -1;
inline void FuzzNetTellLimits(const NetTransport* transport) {
  static const NetTransport kLimits = {
      [](int32_t, const uint8_t*, int32_t) {},
      [](const uint8_t*, int32_t) {},
      [](int32_t* sender, uint8_t* buffer, int32_t size) -> int32_t {
        while (gFuzzLimitOf >= 0 && gFuzzLimitOf < kMaxPlayers &&
               (gFuzzLimitOf == myconnectindex || !FuzzNetConnected(gFuzzLimitOf)))
          gFuzzLimitOf++;
        if (gFuzzLimitOf < 0 || gFuzzLimitOf >= kMaxPlayers || size < 22) return 0;
        std::memset(buffer, 0, 22);
        buffer[0] = kPacketDeparturePassedOn;
        PutLE32(buffer + 1, uint32_t(gFuzzLimitOf));
        PutLE32(buffer + 5, uint32_t(gFuzzLimitOf));
        *sender = gFuzzLimitOf++;
        return 22;
      },
      nullptr,
  };
  gFuzzLimitOf = 0;
  netUseTransport(&kLimits);
  netProcessPackets();
  netUseTransport(transport);
}

// Headless, every wait on the virtual clock, no sound device; once.
inline void FuzzNetOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  plt::SetTimerMode(plt::TimerMode::Manual);
  FXDevice = -1;
  gEpisodeInfo[0].nLevels = 2;
}

// The layer back at its start state, and the game the input's first bytes
// choose set up over the given transport, its level started or not;
// *players the players it started with.  Returns false when the input is
// too short for it.
inline bool FuzzNetGame(FuzzBytes* in, const NetTransport* transport, int* players = nullptr) {
  FuzzNetOnce();
  FuzzIgnoreErrors();
  // The last input's departures leave no world behind.
  gGameStarted = 0;
  netResetModule();
  for (int32_t& at : gFuzzStopWordAt) at = -1;
  gFuzzNetNowMs = 1000000;
  gFuzzNetLevelStarting = false;
  netSetWallClock(FuzzNetClock);
  keyResetState();
  settingsResetOptions();
  gGameSettings.gameType = 2;
  gNetGameSettings = NetGameSettings();
  gQuitGame = gQuitRequest = gMasterQuit = gStartNewGame = 0;
  gInputActive = 1;
  gEpisodeCount = 0;
  FuzzNetWorld();
  if (in->left < 6) return false;
  uint8_t game = in->Byte(), me = in->Byte();
  int n = 2 + (game & 7) % 7;
  if (players) *players = n;
  static constexpr int32_t kModes[4] = {kNetModeAuto, kNetModeMasterSlave, kNetModeBroadcast, kNetModeBroadcast};
  gOptions.netMode = kModes[game >> 6];
  gOptions.movesPerPacket = 1 + ((game >> 4) & 3);
  // Who is in the game: all n, or all but one who left before.
  int gone = -1;
  if (n >= 3) {
    const int kGone[4] = {-1, 0, n / 2, n - 1};
    gone = kGone[(me >> 3) & 3];
  }
  int members[kMaxPlayers], count = 0;
  for (int p = 0; p < n; p++)
    if (p != gone) members[count++] = p;
  for (int16_t& next : gConnectNext) next = -1;
  gConnectFirst = int16_t(members[0]);
  for (int i = 0; i + 1 < count; i++) gConnectNext[members[i]] = int16_t(members[i + 1]);
  gConnectCount = int16_t(count);
  myconnectindex = int16_t(members[(me & 7) % count]);
  if (me & 0x40) gOnlineService = kServiceTen;
  netUseTransport(transport);
  netInitUsers();
  netResetState();
  if (me & 0x20) {
    gEpisodeCount = 1;
    netTakeHeldSettings();
  }
  uint32_t tail = uint32_t(in->Byte()) | uint32_t(in->Byte()) << 8 | uint32_t(in->Byte()) << 16 |
                  uint32_t(in->Byte()) << 24;
  gNetFifoTail = gMasterFifoTail = gPredictTail = tail;
  for (int p = 0; p < n; p++) gNetFifoHead[p] = tail + in->Byte();
  FuzzNetTellLimits(transport);
  gGameStarted = (game & 8) ? 1 : 0;
  return true;
}

// What holds whatever the peers send; a break ends the run as a crash.
inline void FuzzNetCheck() {
  // The connection list: players in range, no loop, this machine in it,
  // and the counts agree with it.
  int count = 0;
  bool me = false;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (p >= kMaxPlayers || ++count > kMaxPlayers) __builtin_trap();
    me = me || p == myconnectindex;
  }
  if (!me || gNetPlayers != count || gConnectCount != count) __builtin_trap();
  // A tick runs a slot once every head is past it, and no head runs a
  // whole FIFO past the next tick's slot.
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    int32_t lead = int32_t(gNetFifoHead[p] - gNetFifoTail);
    if (lead < 0 || lead > kInputFifoSize) __builtin_trap();
  }
}

// Ticks as the main loop runs them: departures due are taken first, and a
// slot runs once every player's input has reached it.
inline void FuzzNetTicks(int count) {
  static uint32_t ticks = 0;
  for (int i = 0; i < count; i++) {
    netApplyDepartures();
    if (gQuitGame || int32_t(gNetFifoHead[myconnectindex] - gNetFifoTail) <= 0) return;
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      if (gNetFifoHead[p] == gNetFifoTail) return;
    gNetFifoTail++;
    if (++ticks % uint32_t(8 * gOptions.movesPerPacket) == 0) netCalcSyncChecksums();
  }
}

// A step of the main loop, the start-up, a level's start or the clock.
inline void FuzzNetStep(uint8_t code) {
  int count = 1 + (code >> 4);
  switch ((code & 15) % kStepKinds) {
    case kStepTicks: FuzzNetTicks(count); break;
    case kStepExchange:
      // Input sampled: the exchange, which reads and sends packets too.
      for (int i = 0; i < count; i++) netExchangeInput();
      break;
    case kStepApplyDepartures: netApplyDepartures(); break;
    case kStepLostDepartures: netTakeLostDepartures(); break;
    case kStepCheckSync: netCheckSync(); break;
    case kStepSyncRecord: netCalcSyncChecksums(); break;
    case kStepEpisodesRead:
      // The start-up has read the episode list.
      gEpisodeCount = 1;
      netTakeHeldSettings();
      break;
    case kStepForwardFrames: netForwardFrames(); break;
    case kStepLevelStart:
      // A level starts: its first barrier, then the FIFO starts again.
      gFuzzNetLevelStarting = true;
      netLevelStartBarrier();
      netResetState();
      gFuzzNetLevelStarting = false;
      gGameStarted = 1;
      break;
    case kStepMenu: gGameStarted = 0; break;
    case kStepTime: gFuzzNetNowMs += kFuzzNetTimeStepMs * count; break;
    case kStepWatchWaits: netWatchInputWaits(); break;
    case kStepQuit:
      // The player asks to quit: once no tick has run for a while it leaves.
      gQuitRequest = 1;
      netQuitIfStalled();
      break;
  }
}
