// STAND-IN for the network game's half of the network layer (issue 30): no
// transport exists, so nothing is sent and nothing arrives, and a game has
// one player.  See standin.h; the routines are declared in src/network.h.
#include "src/network.h"

void netSendPacket(int32_t, const uint8_t*, int32_t) {}
void netBroadcastPacket(const uint8_t*, int32_t) {}

int32_t netGetPacket(int32_t* sender, uint8_t*) {
  *sender = -1;
  return 0;
}

void netProcessPackets() {
  int32_t sender;
  while (netGetPacket(&sender, gNetPacket) > 0) {
  }
}

void netSendInput() {}
