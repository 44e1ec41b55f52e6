/*
 * Joins several in-process drivers into one service so that packets pass between them without a
 * network. Buffer records circulate through numbered queues: Work() answers waiting control
 * requests first, then copies each outgoing packet to its destination drivers and frees the
 * sender's buffer. Separately, a scripted arena runs queued events against the registered
 * routines.
 */
#include "tests/dreko/online_emulation.h"

#include <cstring>

#include "src/lib/bytes.h"

namespace {

constexpr uint16_t kBufferSize = 600;
constexpr uint16_t kControlSize = 64;

}  // namespace

EmulatedMpath::EmulatedMpath(EmulatedMpathService* service, int index) : service_(service), index_(index) {
  playerInfo.assign(20, 0);
  PutLE32(playerInfo.data() + 4, uint32_t(index + 1));
  PutLE32(playerInfo.data() + 16, uint32_t(service->players()));
  for (int i = 0; i < 4; i++) queues[plt::kMpathFreeControl].push_back(NewBuffer(kControlSize));
}

// Queues hold bare pointers; the driver owns each record and its bytes until it is destroyed. Both
// are allocated separately, so the pointers survive growth of the vectors.
plt::MpathBuffer* EmulatedMpath::NewBuffer(uint16_t capacity) {
  storage.push_back(std::make_unique<uint8_t[]>(capacity));
  buffers.push_back(std::make_unique<plt::MpathBuffer>());
  plt::MpathBuffer* b = buffers.back().get();
  b->data = storage.back().get();
  b->capacity = capacity;
  return b;
}

int32_t EmulatedMpath::Presence(int32_t* size) {
  *size = infoSize;
  return present ? 1 : 0;
}

plt::MpathBuffer* EmulatedMpath::Move(int32_t from, int32_t to) {
  auto& q = queues[size_t(from)];
  if (q.empty()) return nullptr;
  plt::MpathBuffer* b = q.front();
  q.pop_front();
  queues[size_t(to)].push_back(b);
  return b;
}

plt::MpathBuffer* EmulatedMpath::Peek(int32_t queue) {
  auto& q = queues[size_t(queue)];
  return q.empty() ? nullptr : q.front();
}

void EmulatedMpath::Idle() {
  idleCalls++;
  if (onIdle) onIdle();
}

void EmulatedMpath::Deliver(const std::vector<uint8_t>& data) {
  plt::MpathBuffer* b = NewBuffer(kBufferSize);
  if (!data.empty()) std::memcpy(b->data, data.data(), data.size());
  b->length = uint16_t(data.size());
  queues[plt::kMpathReceived].push_back(b);
}

void EmulatedMpath::Work() {
  // Control requests: the reply is written into the request's buffer.
  while (plt::MpathBuffer* b = Peek(plt::kMpathControlRequests)) {
    int32_t type = GetLE32s(b->data + 4);
    std::vector<uint8_t> reply = type == 1 ? playerInfo : std::vector<uint8_t>();
    size_t room = b->capacity - 8u;
    size_t n = reply.size() < room ? reply.size() : room;
    // The upper 16 bits give the full reply size even if only part fits: 20 bytes gives
    // 0x00140000. The status below overwrites the request type, which therefore had to be read
    // first.
    PutLE32(b->data, uint32_t(reply.size()) << 16);
    PutLE32(b->data + 4, uint32_t(controlStatus));
    std::memcpy(b->data + 8, reply.data(), n);
    b->length = uint16_t(8 + n);
    Move(plt::kMpathControlRequests, plt::kMpathControlReplies);
  }
  while (plt::MpathBuffer* b = Peek(plt::kMpathToSend)) {
    bool heat = service_->heat();
    int header = heat ? 1 : 4;
    int32_t to = heat ? (b->data[0] == 0xFF ? -1 : b->data[0]) : GetLE32s(b->data) - 1;
    // The subtraction turned MPATH's -1 into -2, which would match no driver.
    if (!heat && GetLE32s(b->data) == -1) to = -1;
    std::vector<uint8_t> payload(b->data + header, b->data + b->length);
    for (int p = 0; p < service_->players(); p++) {
      if (p == index_ || (to != -1 && to != p)) continue;
      std::vector<uint8_t> data;
      if (heat) {
        data.push_back(uint8_t(index_));
      } else {
        // Four header bytes with the 1-based source in the low two: index 2 becomes 3, 0, 0, 0.
        data.assign(4, 0);
        PutLE16(data.data(), uint16_t(index_ + 1));
      }
      data.insert(data.end(), payload.begin(), payload.end());
      service_->Driver(p).Deliver(data);
    }
    Move(plt::kMpathToSend, plt::kMpathFreeSend);
  }
}

EmulatedMpathService::EmulatedMpathService(int players, bool heat, int sendBuffers) : heat_(heat) {
  for (int i = 0; i < players; i++) drivers_.push_back(std::make_unique<EmulatedMpath>(this, i));
  // Each driver was constructed before joining drivers_, so it read a count that was too low: with
  // three players, 0, 1 and 2. The records are rebuilt here with the full count.
  for (auto& d : drivers_) {
    d->playerInfo.assign(20, 0);
    PutLE32(d->playerInfo.data() + 16, uint32_t(players));
  }
  for (int i = 0; i < players; i++) {
    PutLE32(drivers_[size_t(i)]->playerInfo.data() + 4, uint32_t(i + 1));
    for (int k = 0; k < sendBuffers; k++) {
      // Free send buffers of the driver's own.
      drivers_[size_t(i)]->Deliver({});
      plt::MpathBuffer* b = drivers_[size_t(i)]->queues[plt::kMpathReceived].back();
      drivers_[size_t(i)]->queues[plt::kMpathReceived].pop_back();
      b->length = 0;
      drivers_[size_t(i)]->queues[plt::kMpathFreeSend].push_back(b);
    }
  }
}

int32_t FakeTenArena::IdleArena() {
  idleCalls++;
  if (!events.empty()) {
    // Copied and removed before it runs, so an event may queue another, which waits for a later
    // call.
    auto e = events.front();
    events.pop_front();
    e(routines);
  }
  return 0;
}
