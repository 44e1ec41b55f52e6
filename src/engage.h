// The ENGAGE transport (online service 2): the ENGAGE driver's block, of the
// external driver's layout, which delivers reliably: no sequencing or CRC.
// Driver player n is connection n - 1; other 0 sends to everyone.  A packet
// longer than the block's buffer is not sent; one longer than the caller's
// buffer is dropped on receipt.
#pragma once

#include <cstdint>

// 0; 1 without "net" on the command line or without a driver behind it.
int32_t engageInit();
// 0 sent, 1 too long.
int32_t engageSend(int32_t player, const uint8_t* data, int32_t length);
int32_t engageReceive(int32_t* source, uint8_t* buffer, int32_t size);
