// The online services' client side: the resident driver of the MPATH and
// HEAT services, the ENGAGE service's driver block and the TEN client
// library, as the game's transports call them.
//
// None of them exists on this host: the finders return null (the shipped
// program's start-up then fails with the service's own message).  Tests
// install in-process emulations through the Install routines; an installed
// object stays the caller's and must outlive its use (null uninstalls).
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/netdriver.h"

namespace plt {

// ---- MPATH and HEAT: the resident driver -------------------------------------

// The fields of a driver buffer record the game uses.
struct MpathBuffer {
  uint8_t* data = nullptr;  // null: the driver gave no room
  uint16_t capacity = 0;
  uint16_t length = 0;
};

enum MpathQueue : int32_t {
  kMpathFreeSend = 0,
  kMpathHeld = 1,
  kMpathToSend = 3,
  kMpathReceived = 4,
  kMpathFreeControl = 6,
  kMpathControlReplies = 7,
  kMpathControlRequests = 8,
};

// The driver's functions: 11 presence, 2 work, 6 status, 7 move, 8 peek, and
// the time-slice release.
class MpathDriver {
 public:
  virtual ~MpathDriver() = default;
  // Non-zero when the driver is present; its information record's size.
  virtual int32_t Presence(int32_t* infoSize) = 0;
  virtual void Work() = 0;
  virtual int32_t Status(int32_t n) = 0;
  // Moves the first buffer of one queue to the end of another; null when
  // the first queue is empty.
  virtual MpathBuffer* Move(int32_t from, int32_t to) = 0;
  // The first buffer of a queue, null when it is empty.
  virtual MpathBuffer* Peek(int32_t queue) = 0;
  virtual void Idle() = 0;
};

MpathDriver* MpathDriverFind();
void MpathDriverInstall(MpathDriver* driver);

// ---- ENGAGE: the driver's block ----------------------------------------------

// The block of the driver that started the game with "net" and the word
// given; null when no such driver runs.
CommBlock* EngageBlockFind(const char* word);
void EngageBlockInstall(CommBlock* block);

// ---- TEN: the client library -------------------------------------------------

struct TenRoutines {
  void (*gameJoined)(const char* gameData, const char* options, const char* playerName) = nullptr;
  void (*playerJoined)(int32_t index, bool isMe, const char* options, const char* gameData) = nullptr;
  void (*playerLeft)(int32_t index) = nullptr;
  void (*alert)(const char* text) = nullptr;
  void (*debugPrint)(const char* text) = nullptr;
  void (*receive)(int32_t source, const uint8_t* bytes, int32_t size) = nullptr;
};

// The library's calls; results 0 on success, else an error code.
class TenLibrary {
 public:
  virtual ~TenLibrary() = default;
  virtual void SetOption(int32_t option, int32_t value) = 0;
  virtual int32_t InitArena(const char* service) = 0;
  virtual void Register(const TenRoutines& routines) = 0;
  // Polls the connection; calls the registered routines.
  virtual int32_t IdleArena() = 0;
  virtual int32_t SendToPlayer(int32_t index, const uint8_t* bytes, int32_t length) = 0;
  virtual int32_t SendToOtherPlayers(const uint8_t* bytes, int32_t length) = 0;
  virtual uint32_t Milliseconds() = 0;
  virtual void SendGameOptions(const char* text) = 0;
  virtual void SendPlayerOptions(const char* text) = 0;
  virtual void SendResult(const char* text) = 0;
  virtual void Log(const char* text) = 0;
};

TenLibrary* TenLibraryFind();
void TenLibraryInstall(TenLibrary* library);

// The value of "name 'value'" in an options text, cut to size - 1
// characters and terminated; 0 when found.
int32_t TenGetStringParam(const char* options, const char* name, char* buffer, int32_t size);

}  // namespace plt
