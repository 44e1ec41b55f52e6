// The network layer: the input FIFO that every game runs through, one
// player or eight, the input exchange, barriers, departures and the
// synchronisation records that show whether the machines still agree.
//
// - Every 4 clock units (netPollInput, shell.h) the local input is sampled,
//   accumulated up to the moves-per-packet boundary and stored at the local
//   FIFO head; a game tick runs slot gNetFifoTail once every connected
//   player's head is past it.
// - Slot numbers grow without bound and are taken modulo 256.
// - With one player the exchange ends after the local slot (and the copies
//   for any other connection); the network game's half (lag, jitter, the
//   packets) and the transport sit behind netSendInput, netProcessPackets and
//   the three packet routines below.
// - A sync record is four words: one random draw, then over the players the
//   XOR of the dword sums of the packed player record (bytes 34..897), the
//   player's sprite and its extension record.  A record never holds a
//   pointer, so equal worlds give equal records on every machine.
// - Main thread only; gGameClock is written with one atomic operation.
#pragma once

#include <cstdint>

#include "src/actor_services.h"
#include "src/controls.h"

constexpr int32_t kInputFifoSize = 256;
constexpr int32_t kSyncHistorySize = 256;
constexpr int32_t kSyncWords = 4;
constexpr int32_t kNetPacketSize = 576;
// The local head may run this far ahead of the slowest player.
constexpr int32_t kFifoMaxLead = 200;

enum NetPacketType : uint8_t {
  kPacketMasterFrame = 0,
  kPacketSlaveInput = 1,
  kPacketBroadcastInput = 2,
  kPacketMessage = 3,
  kPacketRemoteSound = 4,
  kPacketFragText = 5,
  kPacketPlayerLeaves = 7,
  kPacketBarrier = 250,
  kPacketProfile = 251,
  kPacketGameSettings = 252,
  kPacketKeepAlive = 254,
  kPacketAbort = 255,
};

enum OnlineService : int32_t {
  kServiceCommit = 0,  // the external driver transport, the default
  kServiceMpath = 1,
  kServiceEngage = 2,
  kServiceHeat = 3,
  kServiceTen = 4,
};
extern int32_t gOnlineService;

// ---- Input FIFO --------------------------------------------------------------

extern PlayerInput gFifoInput[kInputFifoSize][kMaxPlayers];
extern uint32_t gNetFifoHead[kMaxPlayers];  // next slot each player fills
extern uint32_t gNetFifoTail;               // next slot a tick runs
extern uint32_t gMasterFifoTail;            // next slot the master forwards
extern uint32_t gPredictTail;               // next local slot the view predicts
extern int32_t gNextInputTime;              // game clock of the next sample

// Samples summed or ORed up to a packet boundary.
struct InputAccumulator {
  uint32_t flags;
  int32_t forward, turn, strafe;
  uint32_t buttons, actions, items;
  uint8_t weapon;  // the last non-zero choice
  int32_t look;    // the last value
};
extern InputAccumulator gInputAccumulator;

// ---- Lag, sync, barriers -----------------------------------------------------

extern int32_t gMyMinLag[kMaxPlayers];
extern int32_t gOtherMinLag;
extern int32_t gMyMaxLag;
// FIFO entries the main loop keeps in reserve before running ticks; 0 with one player.
extern int32_t gBufferJitter;

extern uint32_t gSyncHistory[kSyncHistorySize][kMaxPlayers][kSyncWords];
extern uint32_t gSyncHead[kMaxPlayers];
extern uint32_t gSyncSent;
extern uint32_t gSyncChecked;
extern uint8_t gOutOfSync;

extern int32_t gBarrierCount[kMaxPlayers];
extern uint8_t gNetPacket[kNetPacketSize];
extern int32_t gMaxPacketSent;
// Players at start-up, less those that left.
extern int32_t gNetPlayers;

// ---- Routines ----------------------------------------------------------------

void netInitUsers();
// Level start and after loading a game: clocks, FIFO counters, sync state.
void netResetState();
// What netPollInput does: an input exchange when the game clock has reached
// gNextInputTime and input is active.
void netPollInputDue();
void netExchangeInput();
// With two or more players, waits until every player has reached this
// barrier.  No time-out: a silent loss stops the game here.
void netBarrier();
void netLeaveGame();
void netSendProfile(int32_t player);
void netSendGameSettings();
// Remote sound n for everyone; always plays here too.
void netSendRemoteSound(int32_t player, int32_t n);
// Chat text from sender to everyone.
void netSendMessage(int32_t sender, const char* text);
// With two players or more, a non-empty text goes to every peer (packet 5).
void netSendFragText(const char* text);
void netSendKeepAlives();

// The record for the current world, with `first` as word 0.
void netSyncRecord(uint32_t first, uint32_t record[kSyncWords]);
// Draws one random number: the tick's schedule decides when.
void netCalcSyncChecksums();
// Once per main-loop pass in a game of two or more players.
void netCheckSync();

// ---- The network game's half -------------------------------------------------

void netSendPacket(int32_t player, const uint8_t* data, int32_t length);
void netBroadcastPacket(const uint8_t* data, int32_t length);
// The length of the packet received, 0 when none is waiting.
int32_t netGetPacket(int32_t* sender, uint8_t* buffer);
void netProcessPackets();
// The exchange's steps after the local slot in a game of two or more
// players: lag, jitter and the input packets.
void netSendInput();

// Start state of the layer (tests).
void netResetModule();
