// The TEN online-service glue (online service 4): joins a game of the
// service through its client library (platform/online_services.h), waits
// for the players, turns the service's game options into the network game
// settings, carries the network layer's packets through a receive ring,
// keeps the game clock with the service's clock, feeds the jitter reserve
// from measured lag and reports kills.
//
// - Values from the service are checked: option numbers outside their
//   tables take the defaults, player indices outside 0..7 are ignored, the
//   player count is kept to 1..8, a packet of 128 bytes or more or one that
//   finds the ring full is dropped with a log line (never an assertion).
// - Clock corrections are read-modify-writes of the game clock; a server
//   adjustment never takes a clock below 0.
// - A library error ends the program with the failing call's text.
#pragma once

#include <cstdint>

constexpr int32_t kTenMaxPacket = 128;
constexpr int32_t kTenRingSize = 1024;
constexpr int32_t kTenServerIndex = 15;

extern uint8_t gTenActivated;
extern uint8_t gTenGameStarted;
extern uint8_t gTenCreator;
extern uint8_t gTenGotPregame;
extern uint8_t gTenDebug;
extern uint32_t gTenStartMs;
extern int32_t gTenPrevClock;

// 0 on success, else the library's error code (after its fatal report).
int32_t tenDrekoInit();
void tenSend(int32_t player, const uint8_t* data, int32_t length);
int32_t tenReceive(int32_t* source, uint8_t* buffer, int32_t size);
void tenIdle();
// "frag %d killed %d": reported to the service as "kill '%d %d' ".
void tenReportKill(const char* fragText);
// The 8-bit sum of the 16 bytes of a sync record.
uint8_t tenSyncByte(const uint32_t record[4]);
void tenReportLag();
// On the creating machine: the network game settings from the options.
void tenPreGame();
// The status display's text for a player of a TEN game.
const char* tenPlayerStatusText(int32_t player);
// The clock correction run before every send and receive.
void tenAdjustClock();

// Start state (tests).
void tenResetState();
