/*
 * Carries the game's packets in buffers that belong to the driver and change hands by moving
 * between its queues. A sender takes a free buffer into the held queue, fills it and moves it on
 * to be sent; a receiver holds one only while copying from it. mpathInit sets up the connection
 * chain and the packet rate that the network layer then reads.
 */
#include "src/mpath.h"

#include <algorithm>
#include <cstring>

#include "platform/online_services.h"
#include "src/dreko.h"
#include "src/lib/bytes.h"
#include "src/network.h"
#include "src/settings.h"
#include "src/shell.h"

namespace {

constexpr int32_t kInfoSize = 28;
constexpr int32_t kPlayerInfoSize = 20;
constexpr int32_t kRequestPlayerInfo = 1;
constexpr int32_t kHeader = 4;
constexpr int32_t kControlRequest = 8;
constexpr int32_t kControlReplyHeader = 8;
constexpr int32_t kTimingBehind = 200;
constexpr int32_t kTimingStep = 10;
constexpr int32_t kTimingMax = 8;
// Idle calls a control request waits for its reply before giving up.
constexpr int32_t kControlPatience = 100000;
constexpr int32_t kMovesPerPacket = 4;

// Waits without limit until the source queue has a buffer, so the driver must be present and
// working.
plt::MpathBuffer* TakeFree(plt::MpathDriver* d, int32_t from, int32_t to) {
  plt::MpathBuffer* b;
  while (!(b = d->Move(from, to))) d->Idle();
  return b;
}

}  // namespace

// On entry *size is the room in buffer. The request is filled while still in the free queue and
// only then moved, and a reply goes back to the free queue whether or not its data was usable.
void mpathControl(int32_t type, uint8_t* buffer, int32_t* size) {
  plt::MpathDriver* d = plt::MpathDriverFind();
  int32_t room = *size;
  *size = 0;
  plt::MpathBuffer* request = d ? d->Peek(plt::kMpathFreeControl) : nullptr;
  if (!request || !request->data || request->capacity < kControlRequest) return;
  PutLE16(request->data, 1);
  PutLE16(request->data + 2, 0);
  PutLE32(request->data + 4, uint32_t(type));
  request->length = kControlRequest;
  d->Move(plt::kMpathFreeControl, plt::kMpathControlRequests);
  d->Work();
  plt::MpathBuffer* reply = nullptr;
  for (int32_t i = 0; i < kControlPatience && !(reply = d->Peek(plt::kMpathControlReplies)); i++) d->Idle();
  if (!reply) return;
  if (reply->data && reply->length >= kControlReplyHeader) {
    int32_t replySize = int32_t(GetLE32(reply->data) >> 16);
    int32_t status = GetLE32s(reply->data + 4);
    if (status == 0 && replySize <= room && replySize <= reply->length - kControlReplyHeader) {
      std::memcpy(buffer, reply->data + kControlReplyHeader, size_t(replySize));
      *size = replySize;
    }
  }
  d->Move(plt::kMpathControlReplies, plt::kMpathFreeControl);
}

int32_t mpathInit() {
  plt::MpathDriver* d = plt::MpathDriverFind();
  int32_t infoSize = 0;
  if (!d || !d->Presence(&infoSize)) return -1;
  if (infoSize != kInfoSize) return -2;
  uint8_t info[kPlayerInfoSize];
  int32_t size = sizeof info;
  mpathControl(kRequestPlayerInfo, info, &size);
  if (size != kPlayerInfoSize) return -3;
  int32_t index = GetLE32s(info + 4), count = GetLE32s(info + 16);
  if (count < 1 || count > kMaxPlayers || index < 1 || index > count) return -3;
  myconnectindex = int16_t(index - 1);
  gConnectFirst = 0;
  for (int16_t& n : gConnectNext) n = -1;
  // Links the players in order and leaves the last at -1: three players give 0, 1, 2, end.
  for (int p = 0; p + 1 < count; p++) gConnectNext[p] = int16_t(p + 1);
  gConnectCount = int16_t(count);
  gOnlineService = kServiceMpath;
  // With more than one move per packet, netInitUsers turns master/slave mode into broadcast.
  gOptions.movesPerPacket = kMovesPerPacket;
  return 0;
}

void mpathSend(int32_t player, const uint8_t* data, int32_t length) {
  plt::MpathDriver* d = plt::MpathDriverFind();
  if (!d || length < 0) return;
  plt::MpathBuffer* b = TakeFree(d, plt::kMpathFreeSend, plt::kMpathHeld);
  if (!b->data || kHeader + length > b->capacity) {
    d->Move(plt::kMpathHeld, plt::kMpathFreeSend);
    return;
  }
  PutLE32(b->data, uint32_t(player < 0 ? -1 : player + 1));
  std::memcpy(b->data + kHeader, data, size_t(length));
  b->length = uint16_t(kHeader + length);
  d->Move(plt::kMpathHeld, plt::kMpathToSend);
  d->Work();
  d->Idle();
}

int32_t mpathReceive(int32_t* source, uint8_t* buffer, int32_t size) {
  *source = -1;
  plt::MpathDriver* d = plt::MpathDriverFind();
  plt::MpathBuffer* b = d ? d->Move(plt::kMpathReceived, plt::kMpathHeld) : nullptr;
  if (!b) return 0;
  // Negative for a packet shorter than its header, which the fits test below refuses. The buffer
  // is given back before any refusal, so a dropped packet costs none.
  int32_t length = b->length - kHeader;
  int32_t from = b->data && b->length >= kHeader ? GetLE16s(b->data) - 1 : -1;
  bool fits = b->data && length >= 0 && length <= size && b->length <= b->capacity;
  if (fits) std::memcpy(buffer, b->data + kHeader, size_t(length));
  d->Move(plt::kMpathHeld, plt::kMpathFreeSend);
  if (!fits || from < 0 || from >= kMaxPlayers) return 0;
  *source = from;
  return length;
}

bool mpathTiming() {
  uint32_t mine = gNetFifoHead[myconnectindex];
  int32_t wait = 0;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    int32_t ahead = int32_t(mine - gNetFifoHead[p]);
    if (ahead > kTimingBehind) return false;
    // A tenth of the largest lead, at most 8 clock units: a lead of 50 slots waits 5, one of 120
    // waits 8. Above 200 the sample is skipped altogether.
    wait = std::max(wait, ahead / kTimingStep);
  }
  wait = std::min(wait, kTimingMax);
  int32_t target = gGameClock.load() + wait;
  plt::MpathDriver* d = plt::MpathDriverFind();
  while (gGameClock.load() < target) {
    if (d) d->Idle();
    timerIdlePoll();
  }
  // Takes the wait back off the clock, so the pause delays this machine's next samples instead of
  // letting it catch up at once.
  if (wait) gGameClock.fetch_sub(wait);
  return true;
}
