// The HEAT transport (online service 3): the MPATH driver's buffers with a
// one-byte destination header, a congestion rule, and two in-band service
// messages (type 254 packets "H" + code): F0h the match is over, F1h this
// machine is out of sync.
//
// - The match-over message counts only when the service itself sent it
//   (source kHeatServiceSource): a player cannot end everyone's match.
// - Player numbers from the driver are 1-based in its information record;
//   the connections are 0..count-1.
#pragma once

#include <cstdint>

// The source byte the service's own messages carry.
constexpr uint8_t kHeatServiceSource = 0xFF;

// 1; -1 when the driver is absent, -2 when the information record is not 20
// bytes or not sound.
int32_t heatInit();
void heatSend(int32_t player, const uint8_t* data, int32_t length);
int32_t heatReceive(int32_t* source, uint8_t* buffer, int32_t size);

// Start state (tests).
void heatResetState();
