// The MPATH transport (online service 1): packets travel in the resident
// driver's buffers (platform/online_services.h), moved between its queues.
//
// - The driver numbers players from 1; the game's connections are 0..count-1
//   (driver player n is connection n - 1), so eight players fit the
//   eight-entry tables.
// - Lengths and sources from the driver are checked: a packet longer than
//   the caller's buffer or the driver's buffer, or from outside the game,
//   is dropped.
// - mpathTiming replaces the 200-frame flow control: a machine ahead of the
//   slowest player waits and moves its clock back.
#pragma once

#include <cstdint>

// 0; -1 when the driver is absent, -2 when its information record is not 28
// bytes, -3 when the player information is not 20 bytes or not sound.
int32_t mpathInit();
// To a player, or to every player with -1.
void mpathSend(int32_t player, const uint8_t* data, int32_t length);
int32_t mpathReceive(int32_t* source, uint8_t* buffer, int32_t size);
// A control request: the reply's data into buffer, *size its length (0 when
// it does not fit, failed or no control buffer was free).
void mpathControl(int32_t type, uint8_t* buffer, int32_t* size);
// Whether this machine may sample input now (after waiting as much as its
// lead over the slowest player asks).
bool mpathTiming();
