#include "src/network.h"

#include <cstdio>
#include <cstring>

#include "src/config.h"
#include "src/db.h"
#include "src/dreko.h"
#include "src/engine/world.h"
#include "src/lib/bytes.h"
#include "src/lib/random.h"
#include "src/runcontrol.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/standin/standin.h"
#include "src/view.h"

PlayerInput gFifoInput[kInputFifoSize][kMaxPlayers];
uint32_t gNetFifoHead[kMaxPlayers];
uint32_t gNetFifoTail = 0;
uint32_t gMasterFifoTail = 0;
uint32_t gPredictTail = 0;
int32_t gNextInputTime = 0;
InputAccumulator gInputAccumulator;

int32_t gMyMinLag[kMaxPlayers];
int32_t gOtherMinLag = 0;
int32_t gMyMaxLag = 0;
int32_t gBufferJitter = 0;

uint32_t gSyncHistory[kSyncHistorySize][kMaxPlayers][kSyncWords];
uint32_t gSyncHead[kMaxPlayers];
uint32_t gSyncSent = 0;
uint32_t gSyncChecked = 0;
uint8_t gOutOfSync = 0;

int32_t gBarrierCount[kMaxPlayers];
uint8_t gNetPacket[kNetPacketSize];
int32_t gMaxPacketSent = 0;
int32_t gNetPlayers = 1;

namespace {

constexpr int32_t kRemoteSoundBase = 4400;
constexpr int32_t kKeepAliveAttempts = 8;
constexpr int32_t kPlayerSyncFirst = 34;
constexpr int32_t kPlayerSyncDwords = 216;

int32_t MovesPerPacket() { return gOptions.movesPerPacket < 1 ? 1 : gOptions.movesPerPacket; }

uint32_t Slot(uint32_t n) { return n % kInputFifoSize; }

// Sum of n little-endian dwords, wrapping.
uint32_t DwordSum(const uint8_t* p, int32_t n) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; i++) sum += GetLE32(p + 4 * i);
  return sum;
}

void Accumulate(const PlayerInput& in) {
  InputAccumulator& a = gInputAccumulator;
  a.flags |= in.flags;
  a.forward += in.forward;
  a.turn += in.turn;
  a.strafe += in.strafe;
  a.buttons |= in.buttons & 0xFF;
  a.actions |= in.actions & 0xFFFF;
  a.items |= in.items & 0xFF;
  if (in.weapon) a.weapon = uint8_t(in.weapon);
  a.look = in.look;
}

// The flags are ORed, not averaged: a quotient would move the run flag onto
// a field mark.
PlayerInput FinishAccumulator(int32_t moves) {
  const InputAccumulator& a = gInputAccumulator;
  PlayerInput in;
  in.flags = a.flags;
  in.forward = int8_t(a.forward / moves);
  in.turn = int16_t(a.turn / moves);
  in.strafe = int8_t(a.strafe / moves);
  in.buttons = a.buttons;
  in.actions = a.actions;
  in.items = a.items;
  in.weapon = int8_t(a.weapon);
  in.look = int8_t(a.look);
  gInputAccumulator = InputAccumulator{};
  return in;
}

// A slot between packet boundaries repeats the movement without the
// one-shot keys.
PlayerInput Repeated(PlayerInput in) {
  in.actions &= ~0xFFFFu;
  in.items &= ~0xFFu;
  in.weapon = 0;
  in.flags &= ~kInputWeaponMark;
  return in;
}

bool FarAhead() {
  uint32_t mine = gNetFifoHead[myconnectindex];
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (int32_t(mine - gNetFifoHead[p]) > kFifoMaxLead) return true;
  return false;
}

bool EveryoneAtBarrier() {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (gBarrierCount[p] < gBarrierCount[myconnectindex]) return false;
  return true;
}

}  // namespace

void netInitUsers() {
  std::memset(gBarrierCount, 0, sizeof gBarrierCount);
  gNetPlayers = gConnectCount;
  if (gOptions.netMode == kNetModeAuto) gOptions.netMode = gNetPlayers > 4 ? kNetModeMasterSlave : kNetModeBroadcast;
  gMaxPacketSent = 0;
}

void netResetState() {
  gGameClock.store(0);
  gLogicClock = 0;
  gNextInputTime = 0;
  gMasterFifoTail = 0;
  gPredictTail = 0;
  gNetFifoTail = 0;
  std::memset(gNetFifoHead, 0, sizeof gNetFifoHead);
  std::memset(gSyncHistory, 0, sizeof gSyncHistory);
  std::memset(gMyMinLag, 0, sizeof gMyMinLag);
  gOtherMinLag = 0;
  gMyMaxLag = 0;
  std::memset(gSyncHead, 0, sizeof gSyncHead);
  gSyncSent = 0;
  gSyncChecked = 0;
  gInputAccumulator = InputAccumulator{};
  gOutOfSync = 0;
}

void netPollInputDue() {
  if (gGameClock.load() < gNextInputTime || !gInputActive) return;
  gNextInputTime += 4;
  netExchangeInput();
}

void netExchangeInput() {
  if (gNetPlayers > 1) netProcessPackets();
  if (FarAhead()) return;

  uint32_t& head = gNetFifoHead[myconnectindex];
  rcBeforeInputSample(head);
  ctrlSampleInput();
  Accumulate(gInput);

  int32_t moves = MovesPerPacket();
  if (head % uint32_t(moves) != 0) {
    gFifoInput[Slot(head)][myconnectindex] = Repeated(gFifoInput[Slot(head - 1)][myconnectindex]);
    head++;
    return;
  }
  PlayerInput in = FinishAccumulator(moves);
  gFifoInput[Slot(head)][myconnectindex] = in;
  gInput = in;
  head++;

  if (gGameSettings.gameType == 0 || gNetPlayers == 1) {
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
      if (p == myconnectindex) continue;
      gFifoInput[Slot(gNetFifoHead[p])][p] = gFifoInput[Slot(gNetFifoHead[p] - 1)][p];
      gNetFifoHead[p]++;
    }
    return;
  }
  netSendInput();
}

void netBarrier() {
  if (gNetPlayers < 2) return;
  uint8_t packet = kPacketBarrier;
  netBroadcastPacket(&packet, 1);
  gBarrierCount[myconnectindex]++;
  while (!EveryoneAtBarrier()) {
    netProcessPackets();
    timerIdlePoll();
  }
}

void netLeaveGame() {
  if (gNetPlayers >= 2) {
    uint8_t packet[5] = {kPacketPlayerLeaves};
    PutLE32(packet + 1, uint32_t(int32_t(myconnectindex)));
    netBroadcastPacket(packet, sizeof packet);
  }
  netBarrier();
  gInputActive = 0;
  gQuitGame = 1;
}

void netSendProfile(int32_t player) {
  if (gNetPlayers < 2 || player < 0 || player >= kMaxPlayers) return;
  PlayerProfile& profile = gPlayerProfile[player];
  profile.autoAim = uint8_t(gOptions.autoAim ? 1 : 0);
  profile.skill = gOptions.skill;
  std::snprintf(profile.name, sizeof profile.name, "%s", PlayerName);
  uint8_t packet[1 + kPlayerProfileSize] = {kPacketProfile};
  PlayerProfileWrite(profile, packet + 1);
  netBroadcastPacket(packet, sizeof packet);
}

void netSendGameSettings() {
  if (gNetPlayers < 2) return;
  gNetGameSettings.version = gProgramVersion;
  uint8_t packet[5 + kNetGameSettingsSize] = {kPacketGameSettings};
  PutLE32(packet + 1, uint32_t(int32_t(myconnectindex)));
  NetGameSettingsWrite(gNetGameSettings, packet + 5);
  netBroadcastPacket(packet, sizeof packet);
}

void netSendRemoteSound(int32_t, int32_t n) {
  if (gNetPlayers >= 2) {
    uint8_t packet[2] = {kPacketRemoteSound, uint8_t(n)};
    netBroadcastPacket(packet, sizeof packet);
  }
  sndPlaySfx(kRemoteSoundBase + n, 128, -1, false);
}

void netSendKeepAlives() {
  int32_t last = 0;
  for (int32_t i = 0; i < kKeepAliveAttempts; i++) {
    if (i == 0 || gGameClock.load() >= last + 4) {
      uint8_t packet = kPacketKeepAlive;
      netBroadcastPacket(&packet, 1);
      last = gGameClock.load();
    }
    timerIdlePoll();
  }
}

void netSyncRecord(uint32_t first, uint32_t record[kSyncWords]) {
  record[0] = first;
  record[1] = record[2] = record[3] = 0;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    uint8_t image[kPlayerRecordSize];
    PlayerRecordWrite(gPlayerTable[p], image);
    record[1] ^= DwordSum(image + kPlayerSyncFirst, kPlayerSyncDwords);
    int nSprite = gPlayerTable[p].spriteIndex;
    if (nSprite < 0 || nSprite >= kMaxSprites) continue;
    uint8_t spriteImage[kSpriteRecSize];
    PutSpriteRec(spriteImage, sprite[nSprite]);
    record[2] ^= DwordSum(spriteImage, kSpriteRecSize / 4);
    int nXSprite = sprite[nSprite].extra;
    if (nXSprite > 0 && nXSprite < kMaxXSprites) record[3] ^= DwordSum(xsprite[nXSprite].raw, kXSpriteSize / 4);
  }
}

void netCalcSyncChecksums() {
  uint32_t record[kSyncWords];
  netSyncRecord(uint32_t(gameRand()), record);
  uint32_t& head = gSyncHead[myconnectindex];
  std::memcpy(gSyncHistory[head % kSyncHistorySize][myconnectindex], record, sizeof record);
  head++;
}

void netCheckSync() {
  if (gNetPlayers < 2) return;
  auto everyoneHas = [] {
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      if (int32_t(gSyncHead[p] - gSyncChecked) <= 0) return false;
    return true;
  };
  while (!gOutOfSync && everyoneHas()) {
    const uint32_t(*entry)[kSyncWords] = gSyncHistory[gSyncChecked % kSyncHistorySize];
    for (int p = gConnectFirst; p >= 0 && !gOutOfSync; p = gConnectNext[p]) {
      if (p == myconnectindex) continue;
      char text[64];
      int n = std::snprintf(text, sizeof text, "OUT OF SYNC (%d):", p);
      for (int w = 0; w < kSyncWords; w++)
        if (entry[p][w] != entry[gConnectFirst][w]) n += std::snprintf(text + n, sizeof text - size_t(n), " %d", w);
      if (std::strchr(text, ':')[1] == '\0') continue;
      viewSetMessageLine(text);
      gOutOfSync = 1;
    }
    gSyncChecked++;
  }
}

void netResetModule() {
  netResetState();
  for (auto& slot : gFifoInput)
    for (PlayerInput& in : slot) in = PlayerInput();
  std::memset(gBarrierCount, 0, sizeof gBarrierCount);
  gBufferJitter = 0;
  gNetPlayers = 1;
  gMaxPacketSent = 0;
}
