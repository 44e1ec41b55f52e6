/*
 * Carries the packets of a network game through the communication block that a command-line word
 * names. engageInit finds the block and builds the connection list from it; until it succeeds
 * gBlock is null and nothing is sent or received. Sending and receiving both fill in that one
 * block and let CallDriver run its routine, so a received packet has to be copied out before the
 * next call.
 */
#include "src/engage.h"

#include <cstring>

#include "platform/args.h"
#include "platform/online_services.h"
#include "src/commit.h"
#include "src/network.h"
#include "src/shell.h"

namespace {

plt::CommBlock* gBlock = nullptr;

void CallDriver() {
  // Without a routine to call, a receive reads as no packet (other -1), while a send still returns
  // 0.
  if (gBlock->intnum >= plt::kCommCallRoutine && gBlock->routine) gBlock->routine(gBlock);
  else if (gBlock->command == plt::kCommReceive) gBlock->other = -1;
}

}  // namespace

int32_t engageInit() {
  gBlock = nullptr;
  int at = commitNetWord();
  const char* word = at ? plt::ArgValue(at + 1) : nullptr;
  plt::CommBlock* block = word ? plt::EngageBlockFind(word) : nullptr;
  if (!block) return 1;
  int32_t count = block->numplayers, me = block->myplayer - 1;
  if (count < 1 || count > kMaxPlayers || me < 0 || me >= count) return 1;
  gBlock = block;
  myconnectindex = int16_t(me);
  gConnectFirst = 0;
  for (int16_t& n : gConnectNext) n = -1;
  for (int p = 0; p + 1 < count; p++) gConnectNext[p] = int16_t(p + 1);
  gConnectCount = int16_t(count);
  gOnlineService = kServiceEngage;
  return 0;
}

int32_t engageSend(int32_t player, const uint8_t* data, int32_t length) {
  if (!gBlock || length < 0 || length > plt::kCommBufferSize) return 1;
  gBlock->command = plt::kCommSend;
  gBlock->other = int16_t(player + 1);
  std::memcpy(gBlock->buffer, data, size_t(length));
  gBlock->numbytes = int16_t(length);
  CallDriver();
  return 0;
}

int32_t engageReceive(int32_t* source, uint8_t* buffer, int32_t size) {
  *source = -1;
  if (!gBlock) return 0;
  gBlock->command = plt::kCommReceive;
  CallDriver();
  if (gBlock->other < 0) return 0;
  int32_t n = gBlock->numbytes;
  if (n < 0 || n > size || n > plt::kCommBufferSize) return 0;
  std::memcpy(buffer, gBlock->buffer, size_t(n));
  *source = gBlock->other - 1;
  return n;
}
