// In-process emulations of the online services' client side, for the
// transports' tests: the resident MPATH/HEAT driver (queues of buffer
// records, several drivers joined as one service) and the TEN client
// library (a scripted arena).  The ENGAGE driver's block is the external
// driver's, over the in-memory network (platform/netdriver.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/online_services.h"

// ---- MPATH and HEAT ------------------------------------------------------------

class EmulatedMpathService;

// One machine's driver.  Packets move between the drivers of one service on
// Work(); the header is MPATH's (i32 destination, player 1-based or -1; a
// received buffer starts with the i16 source) or HEAT's (one byte: the
// destination index or 0xFF; a received buffer starts with the source byte).
class EmulatedMpath : public plt::MpathDriver {
 public:
  EmulatedMpath(EmulatedMpathService* service, int index);
  int32_t Presence(int32_t* infoSize) override;
  void Work() override;
  int32_t Status(int32_t n) override { return status[n & 7]; }
  plt::MpathBuffer* Move(int32_t from, int32_t to) override;
  plt::MpathBuffer* Peek(int32_t queue) override;
  void Idle() override;

  // A packet as the driver delivers it (HEAT: with its source byte first).
  void Deliver(const std::vector<uint8_t>& data);
  int Queued(int32_t queue) const { return int(queues[size_t(queue)].size()); }

  bool present = true;
  int32_t infoSize = 28;
  // The reply to control request 1: 20 bytes with this player's number (at
  // 4) and the count (at 16) unless a test says otherwise.
  std::vector<uint8_t> playerInfo;
  int32_t controlStatus = 0;
  int32_t status[8] = {};
  int32_t idleCalls = 0;
  std::function<void()> onIdle;
  std::vector<std::unique_ptr<plt::MpathBuffer>> buffers;
  std::vector<std::unique_ptr<uint8_t[]>> storage;
  std::deque<plt::MpathBuffer*> queues[9];

 private:
  plt::MpathBuffer* NewBuffer(uint16_t capacity);
  EmulatedMpathService* service_;
  int index_;
};

class EmulatedMpathService {
 public:
  // players drivers; heat: HEAT's header; sendBuffers free send buffers each.
  EmulatedMpathService(int players, bool heat, int sendBuffers = 16);
  EmulatedMpath& Driver(int index) { return *drivers_[size_t(index)]; }
  bool heat() const { return heat_; }
  int players() const { return int(drivers_.size()); }

 private:
  bool heat_;
  std::vector<std::unique_ptr<EmulatedMpath>> drivers_;
};

// ---- TEN -----------------------------------------------------------------------

// A scripted arena: the clock moves by step milliseconds on every read;
// events queued by the test are given to the registered routines, one per
// IdleArena call; what the glue sends is recorded.
class FakeTenArena : public plt::TenLibrary {
 public:
  void SetOption(int32_t option, int32_t value) override { options.push_back({option, value}); }
  int32_t InitArena(const char* service) override {
    arenaName = service;
    return initResult;
  }
  void Register(const plt::TenRoutines& r) override { routines = r; }
  int32_t IdleArena() override;
  int32_t SendToPlayer(int32_t index, const uint8_t* bytes, int32_t length) override {
    sent.push_back({index, std::vector<uint8_t>(bytes, bytes + length)});
    return 0;
  }
  int32_t SendToOtherPlayers(const uint8_t* bytes, int32_t length) override {
    sent.push_back({-1, std::vector<uint8_t>(bytes, bytes + length)});
    return 0;
  }
  uint32_t Milliseconds() override { return now += step; }
  void SendGameOptions(const char* text) override { gameOptions.push_back(text); }
  void SendPlayerOptions(const char* text) override { playerOptions.push_back(text); }
  void SendResult(const char* text) override { results.push_back(text); }
  void Log(const char* text) override { log.push_back(text); }

  struct Sent {
    int32_t to;
    std::vector<uint8_t> bytes;
  };
  int32_t initResult = 0;
  std::string arenaName;
  plt::TenRoutines routines;
  std::deque<std::function<void(const plt::TenRoutines&)>> events;
  int32_t idleCalls = 0;
  uint32_t now = 1000;
  uint32_t step = 0;
  std::vector<std::pair<int32_t, int32_t>> options;
  std::vector<Sent> sent;
  std::vector<std::string> gameOptions, playerOptions, results, log;
};
