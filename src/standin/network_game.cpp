// STAND-IN for the network game's half of the network layer (issue 30): no
// transport exists, so nothing is sent and nothing arrives, and a game has
// one player.  See standin.h; the routines are declared in src/network.h.
// The packets that would have gone out are kept for tests.
#include <algorithm>
#include <cstring>

#include "src/lib/bytes.h"
#include "src/network.h"
#include "src/standin/standin.h"

int32_t gOnlineService = kServiceCommit;

namespace {

constexpr size_t kKeptPackets = 64;
std::vector<std::vector<uint8_t>> gSent;

void Keep(const uint8_t* data, int32_t length) {
  if (gSent.size() == kKeptPackets) gSent.erase(gSent.begin());
  gSent.emplace_back(data, data + std::max(length, 0));
}

}  // namespace

void netSendPacket(int32_t, const uint8_t* data, int32_t length) { Keep(data, length); }
void netBroadcastPacket(const uint8_t* data, int32_t length) { Keep(data, length); }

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

void netSendFragText(const char*) {}

void netSendMessage(int32_t sender, const char* text) {
  if (gNetPlayers < 2 || !text) return;
  uint8_t packet[kNetPacketSize] = {kPacketMessage};
  PutLE32(packet + 1, uint32_t(sender));
  size_t n = std::min(std::strlen(text), size_t(kNetPacketSize - 6));
  std::memcpy(packet + 5, text, n);
  packet[5 + n] = '\0';
  netBroadcastPacket(packet, int32_t(6 + n));
}

std::vector<std::vector<uint8_t>>& netStandinSent() { return gSent; }
