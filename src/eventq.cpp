/*
 * Carries events between sectors, walls and sprites, at once over numbered channels or later
 * through a queue ordered by the logic clock. evqIndexChannels builds the sorted receiver table
 * that evqSendChannel walks, so it must run on a loaded map before sends can reach their
 * receivers. evqSchedule and evqScheduleCallback fill the queue, and evqRunDue takes out what is
 * due and hands it to an object or a callback. Queue and table are saved as one block, which is
 * checked against the current world and callback table on loading, so both must be in place first.
 */
#include "src/eventq.h"

#include <algorithm>
#include <cstring>

#include "src/db.h"
#include "src/levels.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/shell.h"
#include "src/triggers.h"

static constexpr char kSourceName[] = "src\\eventq";

PQueue gEventQueue;
EventWord rxBucket[kMaxChannels];
// Channel c owns the rxBucket slots from rxBucketStart[c] up to, but not including,
// rxBucketStart[c + 1]: starts 4 and 7 mean slots 4, 5 and 6, equal starts mean no receiver. The
// extra last entry closes the last channel.
uint16_t rxBucketStart[kChannelCount + 1];

namespace {

// A sprite with this flags2 bit is passed over by channel sends; an event queued for it is still
// handed on.
constexpr int16_t kPendingStatus = 0x20;

// The caller's table is kept by pointer and not copied, so it has to live as long as events can
// run.
const EventCallback* gCallbacks = nullptr;
int gCallbackCount = 0;

class EventSave : public SaveHandler {
 public:
  EventSave() : SaveHandler(SaveBlock::EventQueue) {}
  void Load() override {
    static uint8_t block[kEventBlockSize];
    ReadBytes(block, kEventBlockSize);
    evqLoadBlock(block);
  }
  void Save() override {
    static uint8_t block[kEventBlockSize];
    evqSaveBlock(block);
    WriteBytes(block, kEventBlockSize);
  }
};
EventSave gEventSave;

// Replaces the two state commands by 0 or 1 from the sender's state at this moment: a sender with
// state 1 gives 0 for kCommandSenderNotState. A scheduled event therefore carries the state at
// scheduling, not at delivery. Other commands need no extra record on the sender.
int ResolveCommand(int nIndex, int nType, int command) {
  if (command == kCommandSenderState) return evqSourceState(nType, nIndex) ? 1 : 0;
  if (command == kCommandSenderNotState) return evqSourceState(nType, nIndex) ? 0 : 1;
  return command;
}

void Deliver(EventWord event) {
  switch (event.type()) {
    case kObjSector: trgDeliverSector(event.index(), event); break;
    case kObjWall: trgDeliverWall(event.index(), event); break;
    case kObjSprite: trgDeliverSprite(event.index(), event); break;
    default: break;
  }
}

bool SpriteListens(int nSprite, int nChannel) {
  const SpriteRec& s = sprite[nSprite];
  if (s.flags2 & kPendingStatus) return false;
  if (s.extra <= 0 || s.extra >= kMaxXSprites) return false;
  return nChannel < 0 || xsprite[s.extra].receiveChannel() == nChannel;
}

void BroadcastToStatus(int nStat, int nChannel, EventWord event) {
  for (int nSprite = statusfirstsprite[nStat]; nSprite >= 0;) {
    // The delivery may move the sprite to another list.
    int nNext = statusnextsprite[nSprite];
    if (SpriteListens(nSprite, nChannel)) trgDeliverSprite(nSprite, event);
    nSprite = nNext;
  }
}

// Sectors and walls are delivered to only with their records (sprites
// without one are skipped at delivery).
bool ValidObject(int nType, int nIndex) {
  switch (nType) {
    case kObjSector: return nIndex < numsectors && sector[nIndex].extra > 0 && sector[nIndex].extra < kMaxXSectors;
    case kObjWall: return nIndex < numwalls && wall[nIndex].extra > 0 && wall[nIndex].extra < kMaxXWalls;
    case kObjSprite: return nIndex < kMaxSprites;
    default: return false;
  }
}

}  // namespace

// An object asked for its state must have an extra record; without one the assertion fails. An
// unknown type counts as state 0.
int evqSourceState(int nType, int nIndex) {
  switch (nType) {
    case kObjSector: {
      int nXIndex = sector[nIndex].extra;
      dassert(nXIndex > 0 && nXIndex < kMaxXSectors);
      return xsector[nXIndex].state();
    }
    case kObjWall: {
      int nXIndex = wall[nIndex].extra;
      dassert(nXIndex > 0 && nXIndex < kMaxXWalls);
      return xwall[nXIndex].state();
    }
    case kObjSprite: {
      int nXIndex = sprite[nIndex].extra;
      dassert(nXIndex > 0 && nXIndex < kMaxXSprites);
      return xsprite[nXIndex].state();
    }
    default: return 0;
  }
}

int evqBucketChannel(EventWord entry) {
  int nIndex = entry.index();
  switch (entry.type()) {
    case kObjSector: {
      int nXIndex = sector[nIndex].extra;
      dassert(nXIndex > 0);
      return xsector[nXIndex].receiveChannel();
    }
    case kObjWall: {
      int nXIndex = wall[nIndex].extra;
      dassert(nXIndex > 0);
      return xwall[nXIndex].receiveChannel();
    }
    case kObjSprite: {
      int nXIndex = sprite[nIndex].extra;
      dassert(nXIndex > 0);
      return xsprite[nXIndex].receiveChannel();
    }
    default: ThrowError("Unexpected rxBucket type %d, index %d", entry.type(), nIndex); return 0;
  }
}

void evqSetCallbacks(const EventCallback* table, int count) {
  gCallbacks = table;
  gCallbackCount = table ? count : 0;
}

void evqIndexChannels() {
  // Queued events name objects by index, and an index means another object on a new map, so they
  // are dropped.
  gEventQueue.fNodeCount = 0;
  int nCount = 0;
  auto append = [&nCount](int nIndex, int nType) {
    dassert(nCount < kMaxChannels);
    rxBucket[nCount++] = EventWord(nIndex, nType, 0);
  };
  for (int i = 0; i < numsectors; i++) {
    int nXSector = sector[i].extra;
    if (nXSector >= kMaxXSectors) {
      ThrowError("Invalid xsector reference in sector %d", i);
      return;
    }
    if (nXSector > 0 && xsector[nXSector].receiveChannel() != 0) append(i, kObjSector);
  }
  for (int i = 0; i < numwalls; i++) {
    int nXWall = wall[i].extra;
    if (nXWall >= kMaxXWalls) {
      ThrowError("Invalid xwall reference in wall %d", i);
      return;
    }
    if (nXWall > 0 && xwall[nXWall].receiveChannel() != 0) append(i, kObjWall);
  }
  for (int i = 0; i < kMaxSprites; i++) {
    if (sprite[i].statnum >= kMaxStatus) continue;
    int nXSprite = sprite[i].extra;
    if (nXSprite >= kMaxXSprites) {
      ThrowError("Invalid xsprite reference in sprite %d", i);
      return;
    }
    if (nXSprite > 0 && xsprite[nXSprite].receiveChannel() != 0) append(i, kObjSprite);
  }
  // A stable sort keeps map order among the receivers of one channel, the
  // same on every machine.
  int32_t channel[kMaxChannels];
  for (int i = 0; i < nCount; i++) channel[i] = evqBucketChannel(rxBucket[i]);
  int order[kMaxChannels];
  for (int i = 0; i < nCount; i++) order[i] = i;
  std::stable_sort(order, order + nCount, [&channel](int a, int b) { return channel[a] < channel[b]; });
  EventWord sorted[kMaxChannels];
  for (int i = 0; i < nCount; i++) sorted[i] = rxBucket[order[i]];
  int j = 0;
  // Sorted channels 5, 5, 9 give start 0 for channels 0 to 5, 2 for 6 to 9 and 3 from 10 on, the
  // closing entry included.
  for (int ch = 0; ch < kChannelCount; ch++) {
    rxBucketStart[ch] = uint16_t(j);
    while (j < nCount && channel[order[j]] == ch) j++;
  }
  rxBucketStart[kChannelCount] = uint16_t(j);
  std::copy(sorted, sorted + nCount, rxBucket);
  // evqSaveBlock writes the whole array, so leftovers of an earlier map would reach the saved
  // game.
  std::fill(rxBucket + nCount, rxBucket + kMaxChannels, EventWord());
}

void trgShowLevelMessage(int nMessage) {
  const char* text = levelMessageText(nMessage);
  if (text) viewPostMessage(text);
}

void evqSendChannel(int nIndex, int nType, int nChannel, int command) {
  // Objects whose sends answer each other (a link or toggle loop in a map)
  // would recurse without end; sends nested deeper than this are dropped.
  static int depth = 0;
  if (depth >= kMaxSendDepth) return;
  struct Nest {
    Nest() { depth++; }
    ~Nest() { depth--; }
  } nest;
  // Resolved once, before any delivery, so the receivers get the same command even if one of them
  // changes the sender.
  command = ResolveCommand(nIndex, nType, command);
  EventWord event(nIndex, nType, command);
  // The two secret channels act on the level and then go on to the receiver table; text, level end
  // and the status broadcasts return before it. A numbered command carries its value on top of
  // kCommandNumbered, so kCommandNumbered + 3 on the setup channel passes 3 to
  // levelSetSecretTotal.
  switch (nChannel) {
    case kChannelSetupSecret:
      if (command < kCommandNumbered) {
        ThrowError("Invalid SetupSecret command by xobject %d(type %d)", nIndex, nType);
        return;
      }
      levelSetSecretTotal(command - kCommandNumbered);
      break;
    case kChannelSecret:
      if (command < kCommandNumbered) {
        ThrowError("Invalid Secret command by xobject %d(type %d)", nIndex, nType);
        return;
      }
      levelFoundSecret(command - kCommandNumbered);
      break;
    case kChannelTextOver:
      if (command < kCommandNumbered) {
        ThrowError("Invalid TextOver command by xobject %d(type %d)", nIndex, nType);
        return;
      }
      trgShowLevelMessage(command - kCommandNumbered);
      return;
    case kChannelEndLevelA: levelFinish(0); return;
    case kChannelEndLevelB: levelFinish(1); return;
    // These channels skip the table and read each listed sprite's present channel, so sprites
    // created since the indexing are reached as well. Unlike in the table walk, the sender itself
    // is not left out.
    case 80:
    case 81: BroadcastToStatus(kStatItem, nChannel, event); return;
    default:
      if (nChannel >= 90 && nChannel <= 97) {
        BroadcastToStatus(kStatThing, nChannel, event);
        return;
      }
      break;
  }
  if (nChannel <= 0 || nChannel >= kChannelCount) return;
  for (int i = rxBucketStart[nChannel]; i < rxBucketStart[nChannel + 1]; i++) {
    EventWord entry = rxBucket[i];
    int nRx = entry.index();
    if (entry.type() == nType && nRx == nIndex) continue;
    switch (entry.type()) {
      case kObjSector: trgDeliverSector(nRx, event); break;
      case kObjWall: trgDeliverWall(nRx, event); break;
      case kObjSprite:
        // The table dates from the indexing; the sprite may have lost its extra record or its
        // channel since, so both are looked up again. The -1 accepts whichever channel it has now.
        if (SpriteListens(nRx, -1) && xsprite[sprite[nRx].extra].receiveChannel() != 0)
          trgDeliverSprite(nRx, event);
        break;
      default: break;
    }
  }
}

void evqSchedule(int nIndex, int nType, uint32_t delay, int command) {
  dassert(command != kCommandCallback);
  command = ResolveCommand(nIndex, nType, command);
  if (gEventQueue.fNodeCount >= kPQueueSize) {
    ThrowError("Event queue full (%d events)", kPQueueSize);
    return;
  }
  // The priority is an absolute time: at clock 1000 a delay of 120 comes due when evqRunDue is
  // called with 1120 or more.
  gEventQueue.Push(uint32_t(gLogicClock) + delay, int32_t(EventWord(nIndex, nType, command).value));
}

void evqScheduleCallback(int nIndex, int nType, uint32_t delay, int funcID) {
  if (gEventQueue.fNodeCount >= kPQueueSize) {
    ThrowError("Event queue full (%d events)", kPQueueSize);
    return;
  }
  gEventQueue.Push(uint32_t(gLogicClock) + delay,
                   int32_t(EventWord(nIndex, nType, kCommandCallback, funcID).value));
}

void evqRunDue(uint32_t time) {
  // Objects that return to each other with no hold time requeue themselves
  // at once for ever; what is left after this many waits for the next tick.
  int32_t budget = kMaxEventsPerRun;
  // The smallest time is looked up anew each turn, so an event scheduled without delay by a
  // delivery still runs in this call while the budget lasts.
  while (gEventQueue.fNodeCount > 0 && gEventQueue.MinPriority() <= time && budget-- > 0) {
    EventWord event(uint32_t(gEventQueue.PopMin()));
    if (event.command() == kCommandCallback) {
      dassert(event.funcID() < gCallbackCount);
      dassert(gCallbacks[event.funcID()] != NULL);
      gCallbacks[event.funcID()](event.index());
    } else {
      Deliver(event);
    }
  }
}

void evqCancel(int nIndex, int nType) {
  // The low 16 bits hold index and type; masking off the command and funcID makes the key match
  // whatever is queued for the object.
  uint32_t key = EventWord(nIndex, nType, 0).value & 0xFFFF;
  gEventQueue.RemoveIf([key](const PQueueNode& n) { return (uint32_t(n.value) & 0xFFFF) == key; });
}

void evqCancelCallback(int nIndex, int nType, int funcID) {
  uint32_t key = EventWord(nIndex, nType, kCommandCallback, funcID).value;
  gEventQueue.RemoveIf([key](const PQueueNode& n) { return uint32_t(n.value) == key; });
}

// Order in the block: the queue image, the receiver entries of 4 bytes each, then the channel
// starts of 2 bytes each. evqLoadBlock reads it back in this order.
void evqSaveBlock(uint8_t out[kEventBlockSize]) {
  gEventQueue.SaveImage(out);
  uint8_t* p = out + PQueue::kImageSize;
  for (int i = 0; i < kMaxChannels; i++, p += 4) PutLE32(p, rxBucket[i].value);
  for (int i = 0; i <= kChannelCount; i++, p += 2) PutLE16(p, rxBucketStart[i]);
}

bool evqLoadBlock(const uint8_t in[kEventBlockSize]) {
  const char* fault = nullptr;
  // The queue is loaded in place while the table goes through local copies, so a fault found later
  // has to empty the queue again.
  if (!gEventQueue.LoadImage(in) || !gEventQueue.IsHeap()) fault = "event queue";
  for (int k = 1; !fault && k <= gEventQueue.fNodeCount; k++) {
    EventWord e(uint32_t(gEventQueue.elements[k].value));
    if (!ValidObject(e.type(), e.index()) ||
        (e.command() == kCommandCallback && e.funcID() >= gCallbackCount))
      fault = "queued event";
  }
  const uint8_t* p = in + PQueue::kImageSize;
  EventWord bucket[kMaxChannels];
  uint16_t start[kChannelCount + 1];
  for (int i = 0; i < kMaxChannels; i++, p += 4) bucket[i] = EventWord(GetLE32(p));
  for (int i = 0; i <= kChannelCount; i++, p += 2) start[i] = GetLE16(p);
  // Starts that do not fall and stay within kMaxChannels keep the walk in evqSendChannel inside
  // rxBucket.
  for (int i = 0; !fault && i <= kChannelCount; i++)
    if (start[i] > kMaxChannels || (i > 0 && start[i] < start[i - 1])) fault = "channel index";
  for (int i = 0; !fault && i < start[kChannelCount]; i++)
    if (!ValidObject(bucket[i].type(), bucket[i].index())) fault = "receiver";
  if (fault) {
    gEventQueue.fNodeCount = 0;
    std::fill(rxBucket, rxBucket + kMaxChannels, EventWord());
    std::fill(rxBucketStart, rxBucketStart + kChannelCount + 1, 0);
    ThrowError("Saved game has a damaged %s", fault);
    return false;
  }
  std::copy(bucket, bucket + kMaxChannels, rxBucket);
  std::copy(start, start + kChannelCount + 1, rxBucketStart);
  return true;
}
