/*
 * Connects the game to the TEN online service through the client library that plt::TenLibraryFind
 * returns. tenDrekoInit registers the callbacks, waits until the game's options and enough players
 * have arrived, and builds the chain of connected players. After that, packets pass from the
 * Receive callback into a ring that tenReceive empties one at a time, keeping the server's own
 * messages to itself. Sending and receiving both let the library work and hold gGameClock to the
 * library's time. tenPreGame turns the service's options into game settings, and tenReportLag
 * sizes the input buffer from how far the others trail.
 */
#include "src/tendreko.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/exit.h"
#include "platform/file.h"
#include "platform/online_services.h"
#include "src/config.h"
#include "src/dreko.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/lib/shown.h"
#include "src/menu.h"
#include "src/network.h"
#include "src/player.h"
#include "src/settings.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\tendreko";

uint8_t gTenActivated = 0;
uint8_t gTenGameStarted = 0;
uint8_t gTenCreator = 0;
uint8_t gTenGotPregame = 0;
uint8_t gTenDebug = 0;
// The library time that corresponds to clock 0. tenAdjustClock derives the expected clock from it,
// so whatever moves the clock on purpose must move this too.
uint32_t gTenStartMs = 0;
// The clock at the last broadcast or correction. A lower clock at the next broadcast tells tenSend
// that a new level has begun.
int32_t gTenPrevClock = 0;

namespace {

constexpr int32_t kReliableOption = 5;
constexpr int32_t kMovesPerPacket = 2;
constexpr uint32_t kJoinPollMs = 200;
constexpr uint32_t kLagReportMs = 500;
constexpr int32_t kLagHistory = 10;
constexpr int32_t kFifoHistory = 32;
constexpr int32_t kMaxJitter = 32;
constexpr int32_t kMaxLag = 299;
constexpr int32_t kClockAhead = 32;
constexpr int32_t kServerTimerAdjust = 1;
constexpr int32_t kClockSyncRequest = 2;
constexpr int kKeyEsc = 1;
constexpr size_t kCreatedPrefix = 5;  // "creat" of "create"

// Holds its own copy of the bytes, so a packet outlasts the Receive call that brought it.
struct RingEntry {
  int32_t source;
  int32_t size;
  uint8_t bytes[kTenMaxPacket];
};
RingEntry gRing[kTenRingSize];
// Equal indices mean an empty ring, so one slot is left unused to tell full from empty.
int32_t gRingRead = 0;
int32_t gRingWrite = 0;

std::string gGameOptions;
int32_t gJoined = 0;
int32_t gPlayerCount = 1;
uint32_t gLastLagMs = 0;
bool gLagReported = false;
int32_t gLags[kLagHistory];
int32_t gLagCount = 0;
// One row per player, with the column taken from gFifoDiffNext modulo kFifoHistory, so the newest
// sample replaces the oldest.
int32_t gFifoDiff[8][kFifoHistory];
int32_t gFifoDiffNext = 0;

plt::TenLibrary* Library() { return plt::TenLibraryFind(); }

// Text beyond 255 characters is cut. In debug mode the line also appears on the player's screen.
void Log(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (plt::TenLibrary* lib = Library()) lib->Log(text);
  if (gTenDebug) viewPostMessage(text);
}

// The library's error report: the failing call and its code.
void LibraryError(const char* call, int32_t code) { ThrowError("TEN error %d in %s", int(code), call); }

// Compares only the first five letters, so "creating" matches as well; null does not.
bool Created(const char* gameData) { return gameData && std::strncmp(gameData, "create", kCreatedPrefix) == 0; }

// An option's number, or the default when it is missing.
int32_t OptionNumber(const char* name, int32_t fallback) {
  char text[16];
  if (plt::TenGetStringParam(gGameOptions.c_str(), name, text, sizeof text) != 0) return fallback;
  // Text that does not start with a number gives 0, not the fallback.
  return int32_t(std::strtol(text, nullptr, 10));
}

// A choice from a table by an option's number; outside it, the default's.
template <size_t N>
uint8_t Choice(const char* name, int32_t fallback, const uint8_t (&table)[N]) {
  int32_t v = OptionNumber(name, fallback);
  if (v < 0 || v >= int32_t(N)) v = fallback;
  return table[v];
}

// Runs for the local player's entry into the game. The creator also publishes its options, which
// start out empty.
void GameJoined(const char* gameData, const char* options, const char* playerName) {
  plt::TenLibrary* lib = Library();
  if (Created(gameData)) {
    gTenCreator = 1;
    lib->SendGameOptions("");
  }
  char text[64];
  std::snprintf(text, sizeof text, "name '%s' ", playerName ? playerName : "");
  lib->SendPlayerOptions(text);
  std::snprintf(PlayerName, sizeof PlayerName, "%s", playerName ? playerName : "");
  gGameOptions = options ? options : "";
  char count[16];
  if (int32_t rc = plt::TenGetStringParam(gGameOptions.c_str(), "pmax", count, sizeof count); rc != 0) {
    LibraryError("tenUtGetStringParam(gameTermOptions, \"pmax\", buf, sizeof(buf))", rc);
    return;
  }
  // The limits keep the chain that tenDrekoInit builds inside the player tables.
  gPlayerCount = std::clamp<int32_t>(int32_t(std::strtol(count, nullptr, 10)), 1, kMaxPlayers);
  std::printf("%d player TEN game\n", int(gPlayerCount));
  // Set last, because tenDrekoInit waits for it and then relies on gPlayerCount.
  gTenGotPregame = 1;
}

void PlayerJoined(int32_t index, bool isMe, const char* options, const char* gameData) {
  gJoined++;
  // The index comes from the service and later selects table rows, so it is stored only when in
  // range.
  bool valid = index >= 0 && index < kMaxPlayers;
  if (isMe && valid) myconnectindex = int16_t(index);
  if (Created(gameData) && valid) gConnectFirst = int16_t(index);
  char name[16];
  if (int32_t rc = plt::TenGetStringParam(options, "name", name, sizeof name); rc != 0) {
    LibraryError("tenUtGetStringParam(options, \"name\", nameBuf, sizeof(nameBuf))", rc);
    return;
  }
  std::printf("%s (player %d) is here.\n", ShownName(name).c_str(), int(index + 1));
}

void PlayerLeft(int32_t index) {
  if (!gTenGameStarted) std::printf("Player %d leaves.\n", int(index + 1));
}

// Before the game starts the text is raised as an error; afterwards it is printed and the game is
// asked to quit.
void Report(const char* kind, const char* text) {
  Log("%s: %s", kind, text ? text : "");
  if (!gTenGameStarted) {
    ThrowError("%s", text ? text : "");
    return;
  }
  ShownPrintf(stdout, "%s\n", text ? text : "");
  gQuitGame = 1;
}

void Alert(const char* text) { Report("alert", text); }
void DebugPrint(const char* text) { Report("debug message", text); }

void Receive(int32_t source, const uint8_t* bytes, int32_t size) {
  if (size < 0 || size >= kTenMaxPacket) {
    Log("dropped a packet of %d bytes from %d", int(size), int(source));
    return;
  }
  // When the next slot is the one still to be read, the new packet is dropped and the queued ones
  // stay.
  int32_t next = (gRingWrite + 1) % kTenRingSize;
  if (next == gRingRead) {
    Log("dropped a packet from %d: the receive ring is full", int(source));
    return;
  }
  RingEntry& e = gRing[gRingWrite];
  e.source = source;
  e.size = size;
  std::memcpy(e.bytes, bytes, size_t(size));
  // Moved on only after the entry is filled, so the reader does not meet a half-written packet.
  gRingWrite = next;
}

// The message is two little-endian numbers, the kind and a count of packets; other kinds and short
// messages are ignored.
void ServerMessage(const RingEntry& e) {
  if (e.size < 8 || GetLE32s(e.bytes) != kServerTimerAdjust) return;
  int32_t n = GetLE32s(e.bytes + 4);
  // A packet covers movesPerPacket moves of 4 ticks, so a count of 2 with 2 moves gives 16 ticks.
  int32_t delta = n * std::max(gOptions.movesPerPacket, 1) * 4;
  // Never below 0: the clock counts from the level start.
  int32_t clock = gGameClock.load();
  delta = std::min(delta, std::min(clock, gTenPrevClock));
  gGameClock.fetch_sub(delta);
  gTenPrevClock -= delta;
  // Moves the start by the same time, 133 ms for 16 ticks; otherwise tenAdjustClock would undo the
  // correction.
  gTenStartMs += uint32_t(int64_t(delta) * 1000 / 120);
  Log("server timer adjust %ld clock %ld", long(delta), long(gGameClock.load()));
}

}  // namespace

// gLags needs no clearing: with gLagCount at 0 its old values are not read.
void tenResetState() {
  gTenActivated = gTenGameStarted = gTenCreator = gTenGotPregame = gTenDebug = 0;
  gTenStartMs = 0;
  gTenPrevClock = 0;
  gRingRead = gRingWrite = 0;
  gGameOptions.clear();
  gJoined = 0;
  gPlayerCount = 1;
  gLastLagMs = 0;
  gLagReported = false;
  gLagCount = 0;
  gFifoDiffNext = 0;
  std::memset(gFifoDiff, 0, sizeof gFifoDiff);
}

// Blocks until the game can start and returns 0, or returns the error code when the arena cannot
// be opened. Escape ends the program from the wait.
int32_t tenDrekoInit() {
  plt::FileRemove("ten.log");
  plt::TenLibrary* lib = Library();
  // No client library on this host: the service cannot be reached.
  constexpr int32_t kNoLibrary = -1;
  int32_t rc = kNoLibrary;
  if (lib) {
    lib->SetOption(kReliableOption, 1);
    rc = lib->InitArena("dreko");
  }
  if (rc != 0) {
    LibraryError("tenArInitArena(\"dreko\")", rc);
    return rc;
  }
  Log("%20.20s", "tenDrekoInit");
  gTenActivated = 1;
  plt::TenRoutines routines;
  routines.gameJoined = GameJoined;
  routines.playerJoined = PlayerJoined;
  routines.playerLeft = PlayerLeft;
  routines.alert = Alert;
  routines.debugPrint = DebugPrint;
  routines.receive = Receive;
  lib->Register(routines);
  gOptions.movesPerPacket = kMovesPerPacket;
  gOnlineService = kServiceTen;
  gOptions.netMode = kNetModeBroadcast;
  std::printf("TEN is waiting for other players to join.\n");
  gTenStartMs = lib->Milliseconds();
  // Set one interval back, so the first pass polls at once. Unsigned subtraction keeps the
  // intervals right when the millisecond counter wraps.
  uint32_t last = gTenStartMs - kJoinPollMs;
  // Both tests are needed: gPlayerCount is 1 until the options arrive, so one early join would
  // otherwise end the wait.
  while (!(gTenGotPregame && gJoined >= gPlayerCount)) {
    if (gKeyState[kKeyEsc].load()) {
      std::printf("Quitting...\n");
      plt::ExitRun(0);
    }
    uint32_t now = lib->Milliseconds();
    if (now - last >= kJoinPollMs) {
      last = now;
      lib->IdleArena();
    } else {
      timerIdlePoll();
    }
  }
  // An index beyond the count would not be in the chain built below.
  if (myconnectindex >= gPlayerCount) myconnectindex = 0;
  for (int16_t& n : gConnectNext) n = -1;
  gConnectFirst = 0;
  // Three players give 0, 1, 2 and then -1, which ends the walks over the chain.
  for (int p = 0; p + 1 < gPlayerCount; p++) gConnectNext[p] = int16_t(p + 1);
  gConnectCount = int16_t(gPlayerCount);
  gTenGameStarted = 1;
  return 0;
}

void tenAdjustClock() {
  plt::TenLibrary* lib = Library();
  if (!gTenGameStarted || !lib) return;
  uint32_t elapsed = lib->Milliseconds() - gTenStartMs;
  // 120 ticks a second. In 32 bits the product would overflow after just under ten hours.
  int32_t expected = int32_t(uint64_t(elapsed) * 120 / 1000);
  int32_t clock = gGameClock.load();
  // The clock may run up to 32 ticks ahead but not behind: with 1200 expected, 1200 to 1232 is
  // left alone, while 1190 and 1240 are both set to 1200.
  if (clock >= expected && clock <= expected + kClockAhead) return;
  Log("adjust clock %ld  expected %ld  delta %ld", long(clock), long(expected), long(expected - clock));
  // Adds the difference instead of storing the value, so ticks counted since the load are kept.
  gGameClock.fetch_add(expected - clock);
  gTenPrevClock = expected;
}

// A player of -1 means everyone else, and only such a broadcast looks for a clock that was reset.
void tenSend(int32_t player, const uint8_t* data, int32_t length) {
  plt::TenLibrary* lib = Library();
  if (!lib) return;
  if (player == -1) {
    if (gGameClock.load() < gTenPrevClock) {
      // A new level reset the clock: the service starts counting again.
      uint8_t request[4];
      PutLE32(request, kClockSyncRequest);
      lib->SendToPlayer(kTenServerIndex, request, sizeof request);
      // The expected clock starts from 0 again, to match the reset game clock.
      gTenStartMs = lib->Milliseconds();
    }
    gTenPrevClock = gGameClock.load();
    // The text follows 5 leading bytes, so the 7 letters need at least 12. This message switches
    // debugging on locally and is not sent.
    bool debugSwitch = length > 11 && data[0] == kPacketMessage && std::strncmp(reinterpret_cast<const char*>(data + 5),
                                                                               "tendebug", 7) == 0;
    if (debugSwitch) {
      gTenDebug = 1;
    } else if (int32_t rc = lib->SendToOtherPlayers(data, length); rc != 0) {
      LibraryError("tenArSendToOtherPlayers(bufptr, buflen)", rc);
      return;
    }
  } else if (int32_t rc = lib->SendToPlayer(player, data, length); rc != 0) {
    LibraryError("tenArSendToPlayer(nIndex, bufptr, buflen)", rc);
    return;
  }
  lib->IdleArena();
  tenAdjustClock();
}

// Hands over at most one packet. A result of 0 with source -1 also covers a server message or a
// dropped packet, so it does not prove the ring empty.
int32_t tenReceive(int32_t* source, uint8_t* buffer, int32_t size) {
  *source = -1;
  plt::TenLibrary* lib = Library();
  if (!lib) return 0;
  tenAdjustClock();
  lib->IdleArena();
  if (gRingRead == gRingWrite) return 0;
  const RingEntry& e = gRing[gRingRead];
  gRingRead = (gRingRead + 1) % kTenRingSize;
  if (e.source == kTenServerIndex) {
    ServerMessage(e);
    return 0;
  }
  // The slot has already been released, so a packet too big for the buffer is dropped and cannot
  // block those behind it.
  if (e.size > size) return 0;
  std::memcpy(buffer, e.bytes, size_t(e.size));
  *source = e.source;
  return e.size;
}

void tenIdle() {
  if (plt::TenLibrary* lib = Library()) lib->IdleArena();
}

void tenReportKill(const char* fragText) {
  int a, b;
  if (!fragText || std::sscanf(fragText, "frag %d killed %d", &a, &b) != 2) return;
  char text[48];
  // The text counts players from 1, the service from 0: "frag 3 killed 5" becomes "kill '2 4' ".
  std::snprintf(text, sizeof text, "kill '%d %d' ", a - 1, b - 1);
  if (plt::TenLibrary* lib = Library()) lib->SendResult(text);
  Log("%s", text);
}

// Adds all 16 bytes modulo 256. The shifts make the result the same on either byte order: a record
// of 0x01020304 and three zeros gives 10.
uint8_t tenSyncByte(const uint32_t record[4]) {
  uint8_t sum = 0;
  for (int w = 0; w < 4; w++)
    for (int b = 0; b < 4; b++) sum = uint8_t(sum + (record[w] >> (8 * b)));
  return sum;
}

void tenReportLag() {
  plt::TenLibrary* lib = Library();
  if (!gTenGameStarted || !lib) return;
  uint32_t now = lib->Milliseconds();
  // Limits the work to once in 500 ms; the flag lets the first call through whatever the time is.
  if (gLagReported && now - gLastLagMs < kLagReportMs) return;
  gLagReported = true;
  gLastLagMs = now;
  int32_t maxLag = 0;
  uint32_t mine = gNetFifoHead[myconnectindex];
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    // The signed view of the unsigned difference stays right when the heads wrap. It is negative
    // for a player ahead of us, which maxLag ignores.
    int32_t diff = int32_t(mine - gNetFifoHead[p]);
    gFifoDiff[p][gFifoDiffNext % kFifoHistory] = diff;
    maxLag = std::max(maxLag, diff);
  }
  gFifoDiffNext++;
  maxLag = std::min(maxLag, kMaxLag);
  // Once ten values are held, the oldest is shifted out to make room at the end.
  if (gLagCount == kLagHistory) std::memmove(gLags, gLags + 1, sizeof gLags - sizeof gLags[0]);
  else gLagCount++;
  gLags[gLagCount - 1] = maxLag;
  int32_t worst = *std::max_element(gLags, gLags + gLagCount);
  // Moves per packet plus the worst recent lag, at most 32: 2 and 7 give 9. A spike raises the
  // buffer at once and keeps it up for ten reports, at least about 5 seconds.
  gBufferJitter = std::min(std::max(gOptions.movesPerPacket, 1) + worst, kMaxJitter);
}

// Only the game's creator goes on from here; it sends the settings to the others before it starts
// its own level.
void tenPreGame() {
  if (!gTenCreator || !gTenGotPregame) return;
  // These tables turn the service's option numbers into the game's: "game" 1 becomes type 3, and a
  // missing "game" becomes 2.
  static const uint8_t kGameTypes[] = {2, 3, 1};
  static const uint8_t kWeapons[] = {1, 2, 3, 0};
  static const uint8_t kItems[] = {1, 2, 0};
  NetGameSettings s;
  s.gameType = Choice("game", 0, kGameTypes);
  // Clamped before the cast, so 300 becomes 255 and does not wrap to 44.
  s.episode = uint8_t(std::clamp<int32_t>(OptionNumber("epis", 0), 0, 255));
  s.level = uint8_t(std::clamp<int32_t>(OptionNumber("levl", 0), 0, 255));
  s.difficulty = uint8_t(std::clamp<int32_t>(OptionNumber("diff", 0), 0, 4));
  s.monsters = uint8_t(std::clamp<int32_t>(OptionNumber("mstr", 0), 0, 2));
  s.weapons = Choice("wpns", 2, kWeapons);
  s.items = Choice("itms", 1, kItems);
  s.respawn = 0;
  Log("options '%s'", gGameOptions.c_str());
  // Room for 12 characters and the terminator. A name shorter than two characters counts as no
  // user map.
  char map[13];
  int32_t rc = plt::TenGetStringParam(gGameOptions.c_str(), "umap", map, sizeof map);
  if (rc == 0 && std::strlen(map) >= 2) {
    s.userMap = 1;
    std::snprintf(s.userMapName, sizeof s.userMapName, "%s", map);
  }
  Log("user map err %d name '%s'", int(rc), s.userMap ? s.userMapName : "");
  // Must be stored before netSendGameSettings, which is given no settings of its own.
  gNetGameSettings = s;
  netSendGameSettings();
  gStartNewGame = 1;
  gGameMenuMgr.Close();
  LoadingScreen("Starting Game", "Loading Level");
}

// The text lives in one static buffer that the next call overwrites. In debug mode it shows our
// jitter, or the lowest and highest lag of another player.
const char* tenPlayerStatusText(int32_t player) {
  static char text[16];
  text[0] = '\0';
  if (player < 0 || player >= kMaxPlayers) return text;
  if (!gTenDebug) {
    std::snprintf(text, sizeof text, "%2d", int(gPlayerTable[player].fragCount));
  } else if (player == myconnectindex) {
    std::snprintf(text, sizeof text, "jit %2d", int(gBufferJitter));
  } else {
    int32_t lo = 5000, hi = 0;
    // Until 32 samples exist only the filled columns count; with none the text shows the starting
    // limits, 5000 and 0.
    int32_t n = std::min(gFifoDiffNext, kFifoHistory);
    for (int32_t i = 0; i < n; i++) {
      lo = std::min(lo, gFifoDiff[player][i]);
      hi = std::max(hi, gFifoDiff[player][i]);
    }
    std::snprintf(text, sizeof text, "%2d - %2d", int(lo), int(hi));
  }
  return text;
}
