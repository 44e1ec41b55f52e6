/*
 * Carries packets over the MPATH driver by moving buffers between its lists: free, held, outgoing
 * for a send; received, held, free for a receive. heatInit has to run first, since it builds the
 * chain of connections that the end of a match walks. Both directions share one counter: a queued
 * packet clears it, and three buffers taken in without a send start the throttle on receiving.
 * heatReceive also reports lost sync and ends the match when the service says so.
 */
#include "src/heat.h"

#include <cstring>

#include "platform/online_services.h"
#include "src/dreko.h"
#include "src/endgame.h"
#include "src/levels.h"
#include "src/lib/bytes.h"
#include "src/mpath.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/view.h"

namespace {

constexpr int32_t kPlayerInfoSize = 20;
constexpr int32_t kRequestPlayerInfo = 1;
constexpr uint8_t kServicePacket = 254;
constexpr uint8_t kServiceLetter = 'H';
constexpr uint8_t kMatchOver = 0xF0;
constexpr uint8_t kOutOfSync = 0xF1;
constexpr int32_t kCongestionStatus = 3;
constexpr int32_t kStatusValues = 6;
constexpr int32_t kReceiveBurst = 3;
constexpr int32_t kPatience = 100000;

bool gSyncReported = false;
int32_t gReceivedSinceSend = 0;

void MatchOver() {
  if (gGameSettings.gameType == 3)
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) gPlayerTable[p].fragCount = gTeamScore[gPlayerTable[p].team & 7];
  levelFinish(0);
  EndGameStart();
  viewSetWindowSize(gViewSize);
  gNetPlayers = 1;
  gLaunchedHeat = 1;
  gStartNewGame = 0;
}

}  // namespace

void heatResetState() {
  gSyncReported = false;
  gReceivedSinceSend = 0;
}

int32_t heatInit() {
  plt::MpathDriver* d = plt::MpathDriverFind();
  int32_t infoSize = 0;
  if (!d || !d->Presence(&infoSize)) return -1;
  uint8_t info[kPlayerInfoSize];
  int32_t size = sizeof info;
  mpathControl(kRequestPlayerInfo, info, &size);
  if (size != kPlayerInfoSize) return -2;
  int32_t number = GetLE32s(info + 4), count = GetLE32s(info + 16);
  // Checked before the connection variables are written, so a refused record leaves them as they
  // were. Number 2 of 3 gives index 1 and the chain 0, 1, 2, -1.
  if (count < 1 || count > kMaxPlayers || number < 1 || number > count) return -2;
  heatResetState();
  myconnectindex = int16_t(number - 1);
  gConnectFirst = 0;
  for (int16_t& n : gConnectNext) n = -1;
  for (int p = 0; p + 1 < count; p++) gConnectNext[p] = int16_t(p + 1);
  gConnectCount = int16_t(count);
  gOnlineService = kServiceHeat;
  return 1;
}

void heatSend(int32_t player, const uint8_t* data, int32_t length) {
  plt::MpathDriver* d = plt::MpathDriverFind();
  if (!d || length < 0) return;
  plt::MpathBuffer* b = d->Move(plt::kMpathFreeSend, plt::kMpathHeld);
  if (!b) {
    int32_t status[kStatusValues];
    for (int32_t i = 0; i < kStatusValues; i++) status[i] = d->Status(i);
    // With no free buffer the packet is dropped at once unless this status is positive; then up to
    // 100000 idle passes give the driver time to free one.
    if (status[kCongestionStatus] <= 0) return;
    for (int32_t i = 0; i < kPatience && !(b = d->Move(plt::kMpathFreeSend, plt::kMpathHeld)); i++) d->Idle();
    if (!b) return;
  }
  // The header takes one byte and the total must stay below the capacity, so a 100-byte buffer
  // carries at most 98 bytes of data. The held buffer goes back even when nothing is sent, or the
  // free list would lose it.
  if (!b->data || length + 1 >= b->capacity) {
    d->Move(plt::kMpathHeld, plt::kMpathFreeSend);
    return;
  }
  b->data[0] = uint8_t(player);
  std::memcpy(b->data + 1, data, size_t(length));
  b->length = uint16_t(length + 1);
  d->Move(plt::kMpathHeld, plt::kMpathToSend);
  d->Work();
  gReceivedSinceSend = 0;
  d->Idle();
}

int32_t heatReceive(int32_t* source, uint8_t* buffer, int32_t size) {
  *source = -1;
  plt::MpathDriver* d = plt::MpathDriverFind();
  if (!d) return 0;
  if (gOutOfSync && !gSyncReported) {
    const uint8_t report[3] = {kServicePacket, kServiceLetter, kOutOfSync};
    heatSend(-1, report, sizeof report);
    gSyncReported = true;
  }
  // A machine that only receives takes at most one packet every second call.
  if (gReceivedSinceSend >= kReceiveBurst) {
    gReceivedSinceSend = kReceiveBurst - 1;
    return 0;
  }
  plt::MpathBuffer* b = d->Move(plt::kMpathReceived, plt::kMpathHeld);
  if (!b) return 0;
  int32_t length = b->length - 1;
  bool sound = b->data && length >= 0 && b->length <= b->capacity;
  uint8_t from = sound ? b->data[0] : 0;
  const uint8_t* packet = sound ? b->data + 1 : nullptr;
  if (sound && from == kHeatServiceSource && length > 2 && packet[0] == kServicePacket &&
      packet[1] == kServiceLetter && packet[2] == kMatchOver) {
    d->Move(plt::kMpathHeld, plt::kMpathFreeSend);
    MatchOver();
    return 0;
  }
  bool fits = sound && length <= size && from != kHeatServiceSource;
  if (fits) std::memcpy(buffer, packet, size_t(length));
  // Handed back after the copy, because packet points into this buffer. A packet that did not fit
  // still counts towards the throttle.
  d->Move(plt::kMpathHeld, plt::kMpathFreeSend);
  gReceivedSinceSend++;
  if (!fits) return 0;
  *source = from;
  return length;
}
