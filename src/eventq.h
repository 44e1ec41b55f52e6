// The event queue: commands sent on channels to every receiver of the
// channel, at once or when due on the game-logic clock, and timed callbacks.
#pragma once

#include <cstdint>

#include "src/lib/pqueue.h"

// Object types of events.
constexpr int kObjWall = 0;
constexpr int kObjSprite = 3;
constexpr int kObjSector = 6;

enum Command : int {
  kCommandOff = 0,
  kCommandOn = 1,
  kCommandSenderState = 2,
  kCommandToggle = 3,
  kCommandSenderNotState = 4,
  kCommandLink = 5,
  kCommandLock = 6,
  kCommandUnlock = 7,
  kCommandToggleLock = 8,
  kCommandHoldAtOff = 9,
  kCommandHoldAtOn = 10,
  kCommandHoldAtEither = 11,
  kCommandCallback = 20,
  kCommandRepeat = 21,
  kCommandNumbered = 64,
};

constexpr int kMaxChannels = 4096;
constexpr int kChannelCount = 1024;
// Sends nested deeper than this (a loop of objects answering each other)
// are dropped.
constexpr int kMaxSendDepth = 256;
// Events run by one evqRunDue at most; the rest wait for the next call.
constexpr int kMaxEventsPerRun = 1 << 16;

enum Channel : int {
  kChannelSetupSecret = 1,
  kChannelSecret = 2,
  kChannelTextOver = 3,
  kChannelEndLevelA = 4,
  kChannelEndLevelB = 5,
  kChannelLevelStart = 7,
  kChannelLevelStartTeams = 8,
  kChannelLevelStartCoop = 9,
  kChannelLevelStartFlags = 10,
};

// index bits 0-12, type 13-15, command 16-23, funcID 24-31.
struct EventWord {
  uint32_t value = 0;
  EventWord() = default;
  explicit EventWord(uint32_t v) : value(v) {}
  EventWord(int index, int type, int command, int funcID = 0)
      : value((uint32_t(index) & 0x1FFF) | ((uint32_t(type) & 7) << 13) | ((uint32_t(command) & 0xFF) << 16) |
              ((uint32_t(funcID) & 0xFF) << 24)) {}
  int index() const { return int(value & 0x1FFF); }
  int type() const { return int((value >> 13) & 7); }
  int command() const { return int((value >> 16) & 0xFF); }
  int funcID() const { return int(value >> 24); }
};

extern PQueue gEventQueue;
extern EventWord rxBucket[kMaxChannels];
extern uint16_t rxBucketStart[kChannelCount + 1];

// The routines that callback events run, by the event's funcID: the world's
// callback table, which worldRegisterClients installs.  The queue keeps the
// pointer; a funcID at or beyond count is refused.
using EventCallback = void (*)(int nIndex);
void evqSetCallbacks(const EventCallback* table, int count);

void evqIndexChannels();
void evqSendChannel(int nIndex, int nType, int nChannel, int command);
// delay in game-logic clock units.
void evqSchedule(int nIndex, int nType, uint32_t delay, int command);
void evqScheduleCallback(int nIndex, int nType, uint32_t delay, int funcID);
void evqRunDue(uint32_t time);
void evqCancel(int nIndex, int nType);
void evqCancelCallback(int nIndex, int nType, int funcID);
int evqSourceState(int nType, int nIndex);
int evqBucketChannel(EventWord entry);
// Level message n (0-based) to the view, when the level has it.
void trgShowLevelMessage(int nMessage);

// The saved-game block: queue image, rxBucket, rxBucketStart.
constexpr int32_t kEventBlockSize = PQueue::kImageSize + kMaxChannels * 4 + (kChannelCount + 1) * 2;
void evqSaveBlock(uint8_t out[kEventBlockSize]);
// False, after a fatal report and with the queue and index left empty, when
// the block is not a consistent queue and index.
bool evqLoadBlock(const uint8_t in[kEventBlockSize]);
