#include "src/network.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "src/commit.h"
#include "src/config.h"
#include "src/db.h"
#include "src/demo.h"
#include "src/dreko.h"
#include "src/engage.h"
#include "src/endgame.h"
#include "src/gamemenu.h"
#include "src/engine/world.h"
#include "src/gametick.h"
#include "src/heat.h"
#include "src/levels.h"
#include "src/menu.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/lib/key.h"
#include "src/lib/random.h"
#include "src/lib/shown.h"
#include "src/mpath.h"
#include "src/player.h"
#include "src/runcontrol.h"
#include "src/seq.h"
#include "src/settings.h"
#include "src/shell.h"
#include "src/sound.h"
#include "src/tendreko.h"
#include "src/view.h"
#include "src/viewmsg.h"

static constexpr char kSourceName[] = "src\\network";

int32_t gOnlineService = kServiceCommit;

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

int32_t gBarrierCount[kMaxPlayers][kBarrierCounts];
uint8_t gNetPacket[kNetPacketSize];
int32_t gMaxPacketSent = 0;
int32_t gNetPlayers = 1;

namespace {

constexpr int32_t kRemoteSoundBase = 4400;
constexpr int32_t kRemoteSoundVolume = 128;
constexpr int32_t kKeepAliveAttempts = 8;
constexpr int32_t kPlayerSyncFirst = 34;
constexpr int32_t kPlayerSyncDwords = 216;
constexpr int32_t kSyncRecordBytes = 4 * kSyncWords;
constexpr int32_t kLagPeriod = 16;
constexpr int32_t kNoLag = 0x7FFFFFFF;
constexpr int32_t kNoResendTime = 0x3FFFFFFF;
// The most the jitter reserve may grow to (see netSendInput).
constexpr int32_t kMaxBufferJitter = kInputFifoSize - kFifoMaxLead - 16;
constexpr int32_t kAcknowledgeEvery = 8;
// Packets to one player not yet acknowledged before no more inputs are sent.
constexpr int32_t kMaxBacklog = 160;
// Ring bytes the packets not yet acknowledged may hold before no more
// inputs are sent: the rest is kept for what must go whatever (barriers,
// departures, messages).
constexpr int64_t kMostUnacknowledgedBytes = kCommitRingSize / 2;
constexpr int kTenIdleCalls = 162;
constexpr int kKeyEsc = 1;
// A departure passed on without inputs: type, sender, leaver, end, first.
constexpr int32_t kRemovedNoticeSize = 17;

enum InputField : uint8_t {
  kFieldButtons = 1 << 0,
  kFieldActions = 1 << 1,
  kFieldItems = 1 << 2,
  kFieldWeapon = 1 << 3,
  kFieldLook = 1 << 4,
  kFieldMarks = 0x1F,
};

const NetTransport* gTransport = nullptr;
// The level start's first barrier: settings that arrive in it were sent
// before their sender started this level, so they start nothing new.
bool gStartingLevel = false;
// From the level start's first barrier until the FIFO starts again: the
// inputs that come meanwhile are the next level's.  A peer may play them
// already: barriers are counted, and one that took a departure here ran
// its barriers before this machine's last one of the level start.  They
// wait in the held packets, kept through the FIFO's new start.
bool gNextLevelInputsWait = false;
int gPollCount = 0;
// Settings that came before the start-up read the episode list; after it
// they are taken at once, even when the list is empty.
bool gSettingsHeld = false;
bool gEpisodesRead = false;
NetGameSettings gHeldSettings;
int32_t gHeldSender = 0;

// Each player's last message: a machine that fails sends its error as one
// just before its abort packet.
char gLastText[kMaxPlayers][kNetPacketSize];

// When this machine started waiting for each player (0: it does not), and
// when the wait is next reported.
int64_t gWaitSince[kMaxPlayers];
int64_t gWaitReportAt[kMaxPlayers];
// When the wait for each player was last told (0: not yet).
int64_t gWaitToldAt[kMaxPlayers];
// A line that names the player as waited for is on the view: it goes when
// the wait is over (the statistics screen's lines would stand for ever).
bool gWaitLineShown[kMaxPlayers];
// The ticks' tail as last seen by netQuitIfStalled, and since when: the
// game stands still since then.
uint32_t gStallTail = 0;
int64_t gStallSince = 0;
// A slave whose next tick waits for the master's frame stands since (0: it
// does not): the master's last frame.  Whatever it waits for then, at a
// barrier too, is timed from there.
int64_t gStoodSince = 0;
// Whether the master itself was silent when the stand was last looked at:
// the stand was a wait for the master alone (its own wait runs on from
// there), and a barrier's wait for another slave begins at the barrier.
bool gStoodOnSilentMaster = false;
// When a master that waits for a slave's input next tells the other slaves
// that it is still there.
int64_t gSlavesToldAt = 0;
// When this machine last looked at its waits.
int64_t gWaitsWatchedAt = 0;

// A player who sent its departure leaves before the tick of the first slot
// it has no input for, on every machine alike.
bool gLeaving[kMaxPlayers];
uint32_t gLeaveAt[kMaxPlayers];

// A player whose departure or abort has come is going, even while that
// packet waits behind its inputs: no barrier waits for it any more (it sends
// at most one more barrier packet), and another departure or abort from it
// is dropped.
bool gDeparting[kMaxPlayers];

// Its departure was seen beyond a loss, in a frame the transport could not
// deliver: it left, and what it sent last may never come
// (netTakeLostDepartures).  Forgotten once a frame in sequence comes from
// it after that one: the transport's count of its frames delivered then.
bool gSeenLeaving[kMaxPlayers];
int32_t gSeenLeavingAt[kMaxPlayers];
// When a frame of the player's last came ahead of the sequence here (0:
// never): more of what it sent is still on the way.
int64_t gAheadAt[kMaxPlayers];
// When a packet of the player's other than a keep-alive last came in
// sequence (0: never): it is still bringing what it sent.
int64_t gBroughtAt[kMaxPlayers];
// For a departure seen beyond a loss: how far this machine said that it
// waits for the leaver's last moves (1: from the others, 2: from one that
// has them).
int gLostMovesTold[kMaxPlayers];
// The leavers whose last moves each player said it lacks (a bit each): it
// too saw the departure only beyond a loss (this machine's own: those it
// said so of).  Nobody waits for such a player to pass them on.
uint32_t gLacksMoves[kMaxPlayers];
// Its last inputs came passed on by another player, with its departure
// (DeparturePassedOn): its own input packets, which would read as the slots
// after them, are dropped, and so is its own departure.
bool gPassedOn[kMaxPlayers];
// The parts of a departure passed on that have come so far, per sender and
// leaver: the leaver's inputs from slot `first`, the departure at `end`.
// Forgotten as soon as the leaver is heard again.
struct PassedOnParts {
  bool gathering = false;
  bool whole = false;  // the last part came (TakePassedOn)
  uint32_t first = 0;
  uint32_t end = 0;
  std::vector<PlayerInput> inputs;
};
PassedOnParts gPassedOnParts[kMaxPlayers][kMaxPlayers];

// This machine took the player's departure passed on, not its own, and
// told it so (TellRemoved), at this wall-clock time (0: it did not).  A
// player removed so may still play (it stood long, or the departure was
// forged): while it is heard it is told again.
int64_t gToldRemovedAt[kMaxPlayers];
// The player whose word that it removed this machine came beyond a loss
// (NoteLeavingAhead), -1 none: the game ends here at the next read.
int32_t gRemovedBy = -1;

// A player that stopped at its tick limit, or with one that did, says so
// (StopNotice) before its stop's barrier word: its count of stop words
// then (-1: it has not stopped), and the players its stop names as having
// reached their own limits (a bit each).  It comes to no other barrier, so
// no barrier but this machine's own stop waits for it.
int32_t gStopBase[kMaxPlayers] = {-1, -1, -1, -1, -1, -1, -1, -1};
uint32_t gStopNames[kMaxPlayers];
// The tick limit each player told at the start (TellTickLimit), -1 none: a
// stop's word counts only for a limit told and reached.
int64_t gTickLimit[kMaxPlayers] = {-1, -1, -1, -1, -1, -1, -1, -1};
// This machine has stopped (its notice went out); whether it stopped with
// players that did (netPeerStopped), and whom its stop names.
bool gStopping = false;
bool gStopByPeer = false;
uint32_t gStopWith = 0;

bool Stopped(int32_t player) { return gStopBase[player] >= 0; }

// A slave has another slave's inputs from the master's frames, which may
// come after that slave's own word that it stopped: the word waits here,
// with the sender's count of stop words when it came, until the frames bring its
// end or the master has stopped with all its frames here.
struct WaitingStop {
  bool waiting = false;
  uint32_t end = 0;
  uint32_t names = 0;
  int32_t base = 0;
};
WaitingStop gWaitingStop[kMaxPlayers];

void ForgetPassedOnParts(int32_t leaver) {
  for (auto& bySender : gPassedOnParts) bySender[leaver] = PassedOnParts();
}

// The barriers this machine waits at.  A departure that comes in one is
// taken there, with its own barriers (their words are their own, so no
// peer takes them for another's), but at the stop's; one that comes while
// departures are taken joins them: the depth stays two at most however
// many departures peers send.
int gBarrierDepth = 0;
// This machine takes departures: the master sends no frame between their
// barrier words, where the slaves read where the leavers' inputs end.
bool gTakingDeparture = false;
// The departures it takes, each at its barrier (1: the first, 2: the
// second; 0: none).  Each goes on as soon as everyone awaited has reached
// it, whatever the others: two players that took two departures in turns
// of their own never wait for each other.
uint8_t gDepartureStage[kMaxPlayers];
// The count of the barrier this machine waits at (kAwaitDepartures: the
// departures it takes, each at its stage; -1: none).
constexpr int32_t kAwaitDepartures = -2;
int32_t gAwaitedWord = -1;
// The count of the barrier inside which departures are taken (-1: none):
// the wait the player sees is that barrier's.
int32_t gEnclosingWord = -1;
// A departure taken at the statistics screen before the player's key
// leaves the screen asking for it: the player waits for nobody yet.
bool gScreenAsksForKey = false;
// Whether the player may leave from the barrier this machine waits at: a
// departure taken inside the start-up's, where no window is open yet, is
// no more a wait to leave from than that one.
bool gWaitQuittable = true;
// From the level start's first barrier to the FIFO's reset the last
// level's frames are over: a slave may already read the next level's
// slots, and the master sends no more of them.
bool gLevelFramesOver = false;
// An input sample reads the packets: the engine's drawing takes samples in
// the middle of a frame, so a departure waits for the main loop's own read,
// where its barrier may show the quit question.
bool gSampling = false;
// This machine's departure has gone out: it runs no more ticks, waits at
// no barrier for ever and leaves once.
bool gLeft = false;
// A quit the player asked for in play, as the main loop first saw it (0:
// none): when, whether the window was closed then, the last slot sampled
// then (it, or the next, carries the quit), and the players its leave has
// named as waited for.
int64_t gQuitAskedAt = 0;
bool gClosedAtAsk = false;
uint32_t gQuitSlot = 0;
bool gLeaveNamed[kMaxPlayers];

// Who writes the lag bytes and for whom: the level's first connection and
// the players after it, as at the level's start.  Fixed for the level, so
// that a departure never changes how a packet reads on one machine before
// another.
int16_t gLagMaster = 0;
int16_t gLagPlayers[kMaxPlayers];
int32_t gLagCount = 0;

// A sender's packets that wait here, in order, behind inputs that found no
// room in the FIFO (see HoldBack).
std::deque<std::vector<uint8_t>> gHeld[kMaxPlayers];
// Far more than a sender can be ahead while its unacknowledged packets stay
// under kMaxBacklog.
constexpr size_t kMostHeldPackets = 1024;

// A level of this game has been played here: from then on a peer's abort
// is a player leaving, also between two games, not a start that failed.
bool gPlayed = false;

// In master/slave mode, the master's frames here (those held too) when its
// word of each leaver's departure's first barrier came.
uint32_t gFramesAtMasterWord[kMaxPlayers];

// When a waiting loop's virtual clock unit is over.
std::chrono::steady_clock::time_point gWaitUnitEnd;

int32_t MovesPerPacket() { return gOptions.movesPerPacket < 1 ? 1 : gOptions.movesPerPacket; }

uint32_t Slot(uint32_t n) { return n % kInputFifoSize; }

bool Connected(int32_t player) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p == player) return true;
  return false;
}

// This machine is the master of a master/slave game: its frames carry
// every player's input to the slaves.
bool MastersFrames() {
  return gNetPlayers > 1 && gOptions.netMode == kNetModeMasterSlave && myconnectindex == gConnectFirst &&
         gGameSettings.gameType != 0 && !gLevelFramesOver;
}

bool SlaveHere() { return gOptions.netMode == kNetModeMasterSlave && myconnectindex != gConnectFirst; }

bool MasterGoing() { return gLeaving[gConnectFirst] || gDeparting[gConnectFirst]; }

bool UsesLagBytes() { return gOnlineService != kServiceTen && gOnlineService != kServiceMpath; }

// Whether the player's inputs end before this slot.
bool GoneBy(int32_t player, uint32_t slot) { return gLeaving[player] && int32_t(slot - gLeaveAt[player]) >= 0; }

bool IsInputPacket(uint8_t type) {
  return type == kPacketMasterFrame || type == kPacketSlaveInput || type == kPacketBroadcastInput;
}

// A wait for a player is timed from the last input that came from it: on a
// lossy link the ticks catch up with its inputs on nearly every pass, which
// is no wait.  A slave has every input from the master's frames: its stand
// is timed from the master's last frame, whatever else the master sends
// (its keep-alives say that it waits for another slave; a departure passed
// on, while it stands at a barrier, tells nothing of the frames).
void RestartWait(int32_t sender, uint8_t type) {
  // At a barrier the wait is for the barrier packet, whatever else comes.
  if (gBarrierDepth > 0 || !IsInputPacket(type)) return;
  gWaitSince[sender] = 0;
  if (gOptions.netMode == kNetModeMasterSlave && sender == gConnectFirst) gStoodSince = 0;
}

void SnapshotLagList() {
  gLagMaster = gConnectFirst;
  gLagCount = 0;
  for (int p = gConnectNext[gConnectFirst]; p >= 0; p = gConnectNext[p]) gLagPlayers[gLagCount++] = int16_t(p);
}

// ---- Transports ------------------------------------------------------------

void CommitBroadcast(const uint8_t* data, int32_t length) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p != myconnectindex) commitSend(p, data, length);
}

const NetTransport kCommitTransport = {commitSend, CommitBroadcast, commitReceive, commitWait};
const NetTransport kMpathTransport = {mpathSend, [](const uint8_t* d, int32_t n) { mpathSend(-1, d, n); }, mpathReceive,
                                      nullptr};
const NetTransport kEngageTransport = {[](int32_t p, const uint8_t* d, int32_t n) { engageSend(p, d, n); },
                                       [](const uint8_t* d, int32_t n) { engageSend(-1, d, n); }, engageReceive,
                                       nullptr};
const NetTransport kHeatTransport = {heatSend, [](const uint8_t* d, int32_t n) { heatSend(-1, d, n); }, heatReceive,
                                     nullptr};
const NetTransport kTenTransport = {tenSend, [](const uint8_t* d, int32_t n) { tenSend(-1, d, n); }, tenReceive,
                                    nullptr};

const NetTransport& ServiceTransport() {
  switch (gOnlineService) {
    case kServiceMpath: return kMpathTransport;
    case kServiceEngage: return kEngageTransport;
    case kServiceHeat: return kHeatTransport;
    case kServiceTen: return kTenTransport;
    default: return kCommitTransport;
  }
}

const NetTransport& Transport() { return gTransport ? *gTransport : ServiceTransport(); }

// The external driver transport carries the packets: its counts of what
// each peer has acknowledged are there to read (a test's transport has none).
bool CommitInUse() { return gOnlineService == kServiceCommit && !gTransport; }

// What this machine sends of its own accord (a departure passed on, a
// master's word to its slaves) never takes the place of a packet that a
// peer may still ask to have again: it goes only while the packets the
// peers have not acknowledged leave it room in the resend ring (what the
// inputs may fill, InputHeldBack), and while the sequence numbers to the
// player allow.
bool MayVolunteer(int32_t player, int32_t packets, int32_t bytes) {
  return !CommitInUse() || (commitUnacknowledged(player) + packets <= kMaxBacklog &&
                            commitUnacknowledgedBytes() + bytes <= kMostUnacknowledgedBytes);
}

// A master's keep-alive tells a slave that the master waits for another
// player (whom its report names).  A slave that has yet to acknowledge
// more than a second of the master's packets would have it late, behind
// them, and the report later still, while its own wait for the master
// stood untold: it gets none, and tells that wait itself.
constexpr int32_t kMostBehindForKeepAlives = kClockRate / 4;

bool KeepAliveInTime(int32_t slave) {
  return !CommitInUse() || commitUnacknowledged(slave) <= kMostBehindForKeepAlives;
}

// ---- Reading packets -------------------------------------------------------

// A cursor that fails instead of reading past the packet.
class PacketReader {
 public:
  PacketReader(const uint8_t* data, int32_t length) : p_(data), left_(length) {}
  bool Byte(uint8_t* v) {
    if (left_ < 1) return false;
    *v = *p_++;
    left_--;
    return true;
  }
  bool Int32(int32_t* v) {
    if (left_ < 4) return false;
    *v = GetLE32s(p_);
    p_ += 4;
    left_ -= 4;
    return true;
  }
  bool Input(PlayerInput* in) {
    int32_t n = netDecodeInput(p_, left_, in);
    p_ += n;
    left_ -= n;
    return n > 0;
  }
  const uint8_t* Take(int32_t n) {
    if (n < 0 || left_ < n) return nullptr;
    const uint8_t* at = p_;
    p_ += n;
    left_ -= n;
    return at;
  }
  // The text to its terminator, null when none lies within the packet.
  const char* Text() {
    const void* end = std::memchr(p_, 0, size_t(left_));
    if (!end) return nullptr;
    return reinterpret_cast<const char*>(Take(int32_t(static_cast<const uint8_t*>(end) - p_) + 1));
  }
  int32_t left() const { return left_; }
  const uint8_t* here() const { return p_; }

 private:
  const uint8_t* p_;
  int32_t left_;
};

// Sync records at the end of an input packet: whole records, or none.
struct SyncTail {
  const uint8_t* data = nullptr;
  int32_t count = 0;
};

bool ReadSyncTail(PacketReader& r, SyncTail* tail) {
  int32_t size = gOnlineService == kServiceTen ? 1 : kSyncRecordBytes;
  if (r.left() % size != 0) return false;
  tail->count = r.left() / size;
  tail->data = r.Take(r.left());
  return true;
}

void StoreSync(int32_t player, const uint8_t* record) {
  uint32_t* entry = gSyncHistory[gSyncHead[player] % kSyncHistorySize][player];
  if (gOnlineService == kServiceTen) {
    entry[0] = record[0];
    entry[1] = entry[2] = entry[3] = 0;
  } else {
    for (int w = 0; w < kSyncWords; w++) entry[w] = GetLE32(record + 4 * w);
  }
  gSyncHead[player]++;
}

void StoreSyncTail(int32_t player, const SyncTail& tail) {
  int32_t size = gOnlineService == kServiceTen ? 1 : kSyncRecordBytes;
  for (int32_t i = 0; i < tail.count; i++) StoreSync(player, tail.data + i * size);
}

void ReportDesync(int32_t player, const char* what) {
  if (gOutOfSync) return;
  char text[64];
  std::snprintf(text, sizeof text, "OUT OF SYNC (%d): %s", int(player), what);
  viewSetMessageLine(text);
  gOutOfSync = 1;
}

// Whether a player's FIFO has room for n more slots before the tail; a
// peer that runs further ahead would overwrite slots not yet run.
bool FifoRoom(int32_t player, int32_t n) {
  return int32_t(gNetFifoHead[player] + uint32_t(n) - gNetFifoTail) <= kInputFifoSize;
}

void PutInput(int32_t player, const PlayerInput& in) {
  gFifoInput[Slot(gNetFifoHead[player])][player] = in;
  gNetFifoHead[player]++;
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

// One byte per player after the master; this machine's is the lag the
// master saw of it.
void TakeLagBytes(const uint8_t* lag) {
  for (int32_t k = 0; k < gLagCount; k++)
    if (gLagPlayers[k] == myconnectindex) gOtherMinLag = int8_t(lag[k]);
}

// The input packets' handlers return false, having stored nothing, when the
// inputs find no room yet.
bool MasterFrame(int32_t sender, PacketReader& r) {
  if (sender != gConnectFirst || myconnectindex == gConnectFirst) return true;
  // The frame's slot holds the players whose inputs reach it.
  uint32_t slot = gNetFifoHead[gConnectFirst];
  PlayerInput inputs[kMaxPlayers];
  int players[kMaxPlayers];
  int n = 0;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (GoneBy(p, slot)) continue;
    if (!r.Input(&inputs[n])) return true;
    players[n++] = p;
  }
  bool lagDue = sender == gLagMaster && slot % kLagPeriod == 0;
  const uint8_t* lag = r.Take(lagDue ? gLagCount : 0);
  SyncTail tail;
  if (!lag || !ReadSyncTail(r, &tail)) return true;
  for (int i = 0; i < n; i++)
    if (players[i] != myconnectindex && !FifoRoom(players[i], 1)) return false;
  for (int i = 0; i < n; i++)
    if (players[i] != myconnectindex) PutInput(players[i], inputs[i]);
  if (lagDue) TakeLagBytes(lag);
  int32_t size = gOnlineService == kServiceTen ? 1 : kSyncRecordBytes;
  for (int32_t k = 0; k < tail.count; k++)
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      if (p != myconnectindex) StoreSync(p, tail.data + k * size);
  return true;
}

bool SlaveInput(int32_t sender, PacketReader& r) {
  if (myconnectindex != gConnectFirst) return true;
  PlayerInput in;
  SyncTail tail;
  if (!r.Input(&in) || !ReadSyncTail(r, &tail)) return true;
  if (!FifoRoom(sender, 1)) return false;
  PutInput(sender, in);
  StoreSyncTail(sender, tail);
  return true;
}

bool BroadcastInput(int32_t sender, PacketReader& r) {
  bool lagDue = sender == gLagMaster && gNetFifoHead[sender] % kLagPeriod == 0 && UsesLagBytes();
  const uint8_t* lag = r.Take(lagDue ? gLagCount : 0);
  PlayerInput in;
  SyncTail tail;
  int32_t moves = MovesPerPacket();
  if (!lag || !r.Input(&in) || !ReadSyncTail(r, &tail)) return true;
  if (!FifoRoom(sender, moves)) return false;
  if (lagDue) TakeLagBytes(lag);
  PutInput(sender, in);
  for (int32_t i = 1; i < moves; i++) PutInput(sender, Repeated(in));
  StoreSyncTail(sender, tail);
  return true;
}

void Message(int32_t sender, PacketReader& r) {
  int32_t named;
  const char* text;
  if (!r.Int32(&named) || named != sender || !(text = r.Text())) return;
  // "/n..." is for player n alone.
  if (text[0] == '/' && text[1] != '\0' && text[1] != '1' + myconnectindex) return;
  std::snprintf(gLastText[sender], sizeof gLastText[sender], "%s", text);
  char line[kNetPacketSize + 16];
  std::snprintf(line, sizeof line, "%s : %s", gPlayerProfile[sender].name, text);
  viewPostMessage(line);
  sndPlaySample("DMRADIO", kRemoteSoundVolume, -1);
}

void TakeSettings(int32_t sender, const NetGameSettings& s) {
  if (netGameSettingsFault(s)) {
    std::printf("Ignored the invalid game settings of player %d\n", int(sender + 1));
    return;
  }
  gNetGameSettings = s;
  if (!gStartingLevel) gStartNewGame = 1;
}

void Settings(int32_t sender, PacketReader& r) {
  int32_t named;
  const uint8_t* bytes;
  if (!r.Int32(&named) || named != sender || !(bytes = r.Take(kNetGameSettingsSize))) return;
  NetGameSettings s;
  NetGameSettingsRead(&s, bytes);
  if (s.version != gProgramVersion) {
    ThrowError("\nThese versions of Dreko cannot play together.\n");
    return;
  }
  // A peer may send them while this machine still waits at start-up, before
  // it has read the episodes: they wait for the list (netTakeHeldSettings).
  if (gEpisodeCount == 0 && !gEpisodesRead) {
    gHeldSettings = s;
    gHeldSender = sender;
    gSettingsHeld = true;
    return;
  }
  TakeSettings(sender, s);
}

void Profile(int32_t sender, PacketReader& r) {
  const uint8_t* bytes = r.Take(kPlayerProfileSize);
  if (!bytes) return;
  PlayerProfile& profile = gPlayerProfile[sender];
  PlayerProfileRead(&profile, bytes);
  profile.skill = std::clamp<int32_t>(profile.skill, 0, 4);
  profile.autoAim = profile.autoAim ? 1 : 0;
  profile.name[sizeof profile.name - 1] = '\0';
}

// Every input the sender sent came before its departure: its FIFO head is
// final, and the departure waits for the tick that needs the next one.
void ScheduleDeparture(int32_t sender) {
  if (gGameStarted) {
    gLeaving[sender] = true;
    gLeaveAt[sender] = gNetFifoHead[sender];
  } else {
    netPlayerLeave(sender);
  }
}

// The player is going: no barrier waits for it, and what this machine
// sends it no longer counts against the limits on unacknowledged packets:
// it runs no tick after its departure and may never acknowledge them, and
// counted they would stop this machine's own input short of the departure.
void MarkDeparting(int32_t player) {
  gDeparting[player] = true;
  if (CommitInUse()) commitPeerLeft(player);
}

bool WaitAtBarrier(int32_t word, int64_t limitMs, bool quittable = true);
bool Silent(int32_t player);
void TellRemoved(int32_t player);
void EndRemoved(int32_t by);
void TakeStopNotice(int32_t sender, uint32_t end, uint32_t names);
// A departure passed on that came whole counts once its leaver has been
// silent here for 5 seconds, as one that has gone: another's word removes
// nobody who is heard, and whatever the leaver itself sends meanwhile
// forgets it.  Taken outside input samples and the stop (DepartureWaits),
// once its inputs find room in the FIFO, as the leaver's own would.
void TakePassedOn(int32_t sender, int32_t leaver);
// A departure seen beyond a loss whose leaver has been silent as long as
// counts as gone: what it sent last will not come.
bool GoneWithLostMoves(int32_t player);
void TakeLostDeparture(int32_t leaver);
// A machine that stopped runs no main loop: at its stop's barrier it says
// which departures seen beyond a loss it lacks the last moves of, as the
// main loop does, or those that lack them too would wait for it for ever.
void TellLostMovesLacked();

// Only the external driver transport can lose a departure: under the
// online services nobody passes one on, nor takes one passed on.
bool DeparturesCanBeLost() { return gOnlineService == kServiceCommit; }

// A slave ends with its master at the end of the master's frames, and
// waits at no barrier for it: nobody needs its barrier packets (the
// master's leave is over once its slaves have gone, and another slave
// that had the word ends alike), and another slave that lacks the word
// (it may be another player's, forged to this slave alone) plays on with
// the master and would never come to the barrier; those two play on
// without this slave, which tells them as it ends (netPlayerLeave).  The
// other slaves are passed the word on, should the master's own copy have
// been lost to them: one takes it only once the master is silent there.
bool PassDepartureOn(int32_t player, int32_t leaver);

void TakeMastersDeparture() {
  int32_t master = gConnectFirst;
  for (int p = gConnectNext[master]; gGameStarted && DeparturesCanBeLost() && p >= 0; p = gConnectNext[p])
    if (p != myconnectindex && !gLeaving[p] && !gDeparting[p]) PassDepartureOn(p, master);
  ScheduleDeparture(master);
}

int32_t DepartureCount(int32_t leaver, uint8_t stage) {
  return netBarrierCountIndex(stage == 1 ? kBarrierDeparture : kBarrierDepartureDone, leaver);
}

void SendBarrierWord(int32_t index);
bool AnyAwaits(int32_t index);

// In master/slave mode a slave's inputs reach the other slaves only in the
// master's frames, while its departure reaches them straight from it: their
// FIFO heads for it differ from the master's.  The departure is taken at
// the master's frames instead: the master first forwards all it can (so
// that none of its ticks runs past the frames) and sends no frame while it
// takes departures; a slave takes the frames it had when the master's word
// of the departure's first barrier came.  A master that has stopped takes
// no departure (it would have needed this slave's word first): its frames
// hold the leaver's inputs to their end, where this slave stops with it,
// and the leaver stays in them.  Nor does a master that went without
// coming to the barrier: its frames hold the leaver's inputs to their end,
// where this slave ends with it (the leaver may be a slave that ended so).
void ScheduleTakenDeparture(int32_t leaver) {
  if (!gGameStarted || gOptions.netMode != kNetModeMasterSlave || leaver == gConnectFirst) {
    ScheduleDeparture(leaver);
    return;
  }
  bool master = myconnectindex == gConnectFirst;
  bool masterTookIt = master || gBarrierCount[gConnectFirst][DepartureCount(leaver, 1)] > 0;
  if (masterTookIt && (master || !Stopped(gConnectFirst))) {
    gLeaving[leaver] = true;
    gLeaveAt[leaver] = master ? gMasterFifoTail : gFramesAtMasterWord[leaver];
  }
}

// A departure's barrier that every player awaited has reached goes on:
// past its first every player who stays holds the departure, which is
// scheduled; past its second it is over.
void AdvanceDepartures() {
  for (int32_t leaver = 0; leaver < kMaxPlayers; leaver++) {
    uint8_t& stage = gDepartureStage[leaver];
    if (stage == 0 || AnyAwaits(DepartureCount(leaver, stage))) continue;
    if (stage == 2) {
      stage = 0;
      continue;
    }
    ScheduleTakenDeparture(leaver);
    stage = 2;
    SendBarrierWord(DepartureCount(leaver, 2));
  }
}

bool TakingDepartures() {
  for (uint8_t stage : gDepartureStage)
    if (stage != 0) return true;
  return false;
}

// A departure is taken with two barriers, which pass it on to those that
// lack it.  Those under way take in one that comes meanwhile: each waits
// for its own words only.  A machine that has left (or leaves while it
// waits) takes none: it sends nothing more and runs no tick.
void TakeDeparture(int32_t leaver) {
  if (gLeft || gDepartureStage[leaver] != 0) return;
  if (SlaveHere() && leaver == gConnectFirst) {
    TakeMastersDeparture();
    return;
  }
  gDepartureStage[leaver] = 1;
  if (gTakingDeparture) {
    SendBarrierWord(DepartureCount(leaver, 1));
    return;
  }
  // Inside another barrier the master forwarded all it could before that
  // barrier's word: a frame after it would reach a slave past the barrier.
  if (gGameStarted && gOptions.netMode == kNetModeMasterSlave && gBarrierDepth == 0) netForwardFrames();
  struct Over {
    int32_t awaited = gAwaitedWord;
    int32_t enclosing = gEnclosingWord;
    ~Over() {
      gTakingDeparture = false;
      gAwaitedWord = awaited;
      gEnclosingWord = enclosing;
      std::memset(gDepartureStage, 0, sizeof gDepartureStage);
    }
  } over;
  gTakingDeparture = true;
  gEnclosingWord = gBarrierDepth > 0 ? gAwaitedWord : -1;
  gAwaitedWord = kAwaitDepartures;
  SendBarrierWord(DepartureCount(leaver, 1));
  WaitAtBarrier(kAwaitDepartures, 0);
}

// A departure's barriers start inside no input sample, nor inside the
// stop's barrier: a player that stopped takes none.
bool DepartureWaits() { return gSampling || (gBarrierDepth > 0 && gStopping); }

// False (nothing done) while the departure waits.
bool PlayerLeaves(int32_t sender, PacketReader& r) {
  int32_t named;
  if (!r.Int32(&named) || named != sender) return true;
  if (DepartureWaits()) return false;
  // Another player passes its last inputs on, and the departure with them.
  if (!gPassedOn[sender]) TakeDeparture(sender);
  return true;
}

// A departure passed on (kPacketDeparturePassedOn) by a player that took it
// to this one, which did not: the leaver's packets were lost, and it is gone
// and cannot send them again.  In broadcast mode the leaver's inputs come
// with it, from the first slot on (those this machine has are skipped), in
// packets that end with the one at its last slot; in master/slave mode the
// master's frames hold them.  The parts gather (PassedOnParts), and nothing
// of them counts before the last has come: a departure passed on in part
// changes nothing about how the leaver's own packets are taken.  Slots lie
// within a FIFO of this machine's head for the leaver, or the packet is
// refused.  One that came whole waits for TakePassedOn.
bool DeparturePassedOn(int32_t sender, PacketReader& r) {
  int32_t named, leaver, end, first;
  if (!r.Int32(&named) || named != sender || !r.Int32(&leaver) || !r.Int32(&end) || !r.Int32(&first)) return true;
  // One naming its sender, without inputs: the sender stopped (StopNotice);
  // its end is its FIFO head, its first slot the players its stop names.
  // With inputs: its end is the sender's tick limit (TellTickLimit).
  if (leaver == sender) {
    if (r.left() == 0)
      TakeStopNotice(sender, uint32_t(end), uint32_t(first));
    else if (!gGameStarted && !gPlayed && gTickLimit[sender] < 0)
      gTickLimit[sender] = uint32_t(end);
    return true;
  }
  // One naming this machine, without inputs: the sender took a departure
  // of this player passed on (TellRemoved).
  if (leaver == myconnectindex && r.left() == 0 && DeparturesCanBeLost() && !gLeft) {
    EndRemoved(sender);
    return true;
  }
  if (!DeparturesCanBeLost() || leaver < 0 || leaver >= kMaxPlayers || leaver == myconnectindex ||
      leaver == sender || !Connected(leaver) || !gGameStarted)
    return true;
  PassedOnParts& parts = gPassedOnParts[sender][leaver];
  // Taken already (from the leaver, or passed on by another).
  if (gLeaving[leaver] || gDeparting[leaver]) {
    parts = PassedOnParts();
    return true;
  }
  bool broadcast = gOptions.netMode != kNetModeMasterSlave;
  int32_t moves = MovesPerPacket();
  // A part goes on from the one before it, or starts the departure afresh.
  bool continues = parts.gathering && !parts.whole && parts.end == uint32_t(end) &&
                   uint32_t(first) == parts.first + uint32_t(parts.inputs.size()) * uint32_t(moves);
  std::vector<PlayerInput> inputs = continues ? parts.inputs : std::vector<PlayerInput>();
  for (PlayerInput in; broadcast && r.left() > 0; inputs.push_back(in))
    if (!r.Input(&in)) return true;
  // Slot numbers grow without bound: compared in 64 bits.
  int64_t head = gNetFifoHead[leaver];
  int64_t from = continues ? parts.first : uint32_t(first), last = uint32_t(end);
  int64_t stop = from + int64_t(inputs.size()) * moves;
  // Slots before the first nobody passed on: this machine cannot fill them.
  // Nor can it have inputs past the leaver's last.
  if (broadcast && (from > head || head - from > kInputFifoSize || (head - from) % moves != 0 || last < head ||
                    last - head > kInputFifoSize || stop > last)) {
    parts = PassedOnParts();
    return true;
  }
  parts = {true, !broadcast || stop == last, uint32_t(from), uint32_t(last), std::move(inputs)};
  TakePassedOn(sender, leaver);
  return true;
}

void TakePassedOn(int32_t sender, int32_t leaver) {
  PassedOnParts& parts = gPassedOnParts[sender][leaver];
  if (!parts.whole || !Connected(leaver) || gLeaving[leaver] || gDeparting[leaver] || !Silent(leaver) ||
      DepartureWaits())
    return;
  int32_t moves = MovesPerPacket();
  int64_t head = gNetFifoHead[leaver], from = parts.first;
  int64_t stop = from + int64_t(parts.inputs.size()) * moves;
  if (gOptions.netMode != kNetModeMasterSlave &&
      (from > head || head - from > kInputFifoSize || (head - from) % moves != 0 || int64_t(parts.end) < head)) {
    parts = PassedOnParts();
    return;
  }
  if (stop > head && !FifoRoom(leaver, int32_t(stop - head))) return;
  std::vector<PlayerInput> inputs = std::move(parts.inputs);
  ForgetPassedOnParts(leaver);
  gPassedOn[leaver] = true;
  for (size_t i = size_t((head - from) / moves); i < inputs.size(); i++) {
    PutInput(leaver, inputs[i]);
    for (int32_t k = 1; k < moves; k++) PutInput(leaver, Repeated(inputs[i]));
  }
  MarkDeparting(leaver);
  // Before the departure's barrier packets, so that it is read first.
  TellRemoved(leaver);
  TakeDeparture(leaver);
}

// A departure or an abort that names its sender: the sender is going.
bool SaysItLeaves(int32_t sender, const uint8_t* data, int32_t length) {
  PacketReader r(data + 1, length - 1);
  int32_t named;
  uint8_t byte;
  switch (data[0]) {
    case kPacketPlayerLeaves: return r.Int32(&named) && named == sender;
    case kPacketAbort: return r.Byte(&byte) && byte == sender;
    default: return false;
  }
}

// A player's number and name as the messages show them: "2 (NAME)", or "2"
// before its profile came.  The name is the peer's: shown on one line, its
// control bytes as \xNN, as a fatal message prints it.
struct PlayerTag {
  char text[40];
  explicit PlayerTag(int32_t player) {
    char name[24];
    ShownName(name, sizeof name, gPlayerProfile[player].name);
    if (*name)
      std::snprintf(text, sizeof text, "%d (%s)", int(player + 1), name);
    else
      std::snprintf(text, sizeof text, "%d", int(player + 1));
  }
};


// The slots of the player's inputs this machine holds: in its FIFO and in
// the input packets held back for room (a slave's all come in the
// master's frames).
uint32_t InputsHeld(int32_t player) {
  uint32_t n = gNetFifoHead[player];
  for (const std::vector<uint8_t>& packet : gHeld[SlaveHere() ? gConnectFirst : player])
    if (IsInputPacket(packet[0])) n += packet[0] == kPacketBroadcastInput ? uint32_t(MovesPerPacket()) : 1u;
  return n;
}

// The word judged where this machine holds the sender's inputs up to its
// end, in this level's slots, so that the ticks there count as the limits
// do, across level ends (the statistics screen's ticks count as none).  A
// slave holds only what the master's frames brought, which end where the
// master stopped, however far the sender's own input went: it judges the
// word at the last of them.
void JudgeStop(int32_t sender, uint32_t end, uint32_t names, int32_t base) {
  uint32_t inputs = InputsHeld(sender);
  if (SlaveHere() && int32_t(end - inputs) > 0) end = inputs;
  int32_t ahead = int32_t(end - gNetFifoTail);
  if (gEndGameMgr.active) ahead = std::min(ahead, 0);
  int64_t ticksAtEnd = rcTickCount() + ahead;
  bool held = int32_t(end - inputs) <= 0;
  uint32_t reached = 0;
  for (int p = gConnectFirst; held && p >= 0; p = gConnectNext[p]) {
    int64_t limit = p == myconnectindex ? rcTickLimit() : gTickLimit[p];
    if ((names >> p & 1) && limit >= 0 && ticksAtEnd >= limit) reached |= 1u << p;
  }
  if (reached == 0) {
    ThrowError("Player %s said it stopped at a tick limit that no player has reached", PlayerTag(sender).text);
    return;
  }
  gStopBase[sender] = base;
  gStopNames[sender] = reached;
}

// A player's word that it stopped (StopNotice), naming the players its stop
// names as having reached their limits.  It counts only where this machine
// holds the sender's inputs up to the word's end (JudgeStop), and only for
// those of the game that told a tick limit at the start and have reached
// it there: any other word ends the game here as a failure, saying so, as
// a forged removal does.  Once only.
void TakeStopNotice(int32_t sender, uint32_t end, uint32_t names) {
  if (Stopped(sender) || gLeft) return;
  WaitingStop& waiting = gWaitingStop[sender];
  if (SlaveHere() && sender != gConnectFirst && int32_t(end - InputsHeld(sender)) > 0) {
    // Of two words the nearer end is judged first.
    if (!waiting.waiting || int32_t(end - waiting.end) < 0)
      waiting = {true, end, names, gBarrierCount[sender][kBarrierStop]};
    return;
  }
  waiting = WaitingStop();
  JudgeStop(sender, end, names, gBarrierCount[sender][kBarrierStop]);
}

// The words that wait for the master's frames: judged once these bring
// the end, or once the master has stopped and every frame of its is here.
void JudgeWaitingStops() {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    WaitingStop waiting = gWaitingStop[p];
    if (!waiting.waiting || gLeft) continue;
    if (gLeaving[p] || gDeparting[p] || Stopped(p)) {
      gWaitingStop[p] = WaitingStop();
      continue;
    }
    bool framesOver = Stopped(gConnectFirst) && gHeld[gConnectFirst].empty();
    if (int32_t(waiting.end - InputsHeld(p)) > 0 && !framesOver) continue;
    gWaitingStop[p] = WaitingStop();
    JudgeStop(p, waiting.end, waiting.names, waiting.base);
  }
}

// The line with which a game ends that lost a leaver's last moves.
using LostMovesText = char[128];
constexpr char kLostMovesLine[] = " left, and its last moves were lost: the game cannot go on";

void LostMovesLine(int32_t leaver, bool named, LostMovesText& text) {
  if (named)
    std::snprintf(text, sizeof text, "Player %s%s", PlayerTag(leaver).text, kLostMovesLine);
  else
    std::snprintf(text, sizeof text, "Player %d%s", int(leaver + 1), kLostMovesLine);
}

// The player a machine's last message says so of, or -1: the line whole,
// naming a player of the game as the sender names it (with the name, or
// without it when the sender had not had its profile).
int32_t LostMovesOf(const char* text) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    for (bool named : {true, false}) {
      LostMovesText line;
      LostMovesLine(p, named, line);
      if (std::strcmp(text, line) == 0) return p;
    }
  }
  return -1;
}

int64_t NowMs();

// A frame lies no further ahead than its sender may have had in flight:
// its inputs stop at kMaxBacklog unanswered, and a few packets more (its
// departure, its barrier) may follow them.
constexpr int32_t kMostAheadInFlight = kMaxBacklog + 8;

// A departure or abort in a frame that came after a loss: the transport
// delivers nothing after the loss until it is resent, and a leaver that
// gave up on this machine never resends it.  Anyone can send a frame under
// a player's address, and the CRC is no secret: a frame further ahead than
// the player could have sent tells nothing, and one in sequence after it
// says the player still sends (gSeenLeavingAt).
void NoteLeavingAhead(int32_t player, int32_t ahead, const uint8_t* packet, int32_t length) {
  // The word that this machine was removed counts wherever it comes: what
  // a player that removed it sent before, the transport there may have
  // given up on, and this machine would ask for it in vain.
  if (player >= 0 && player < kMaxPlayers && length == kRemovedNoticeSize && packet[0] == kPacketDeparturePassedOn &&
      int32_t(GetLE32(packet + 1)) == player && int32_t(GetLE32(packet + 5)) == myconnectindex)
    gRemovedBy = player;
  if (!gGameStarted || player < 0 || player >= kMaxPlayers || ahead < 1 || ahead > kMostAheadInFlight) return;
  gAheadAt[player] = NowMs();
  if (length <= 0 || !SaysItLeaves(player, packet, length)) return;
  gSeenLeaving[player] = true;
  gSeenLeavingAt[player] = gCommit->connection[player].inExpected;
}

// Whether a departure seen beyond a loss still stands: no frame of the
// player's has come in sequence since.
bool StillSeenLeaving(int32_t player) {
  if (gSeenLeaving[player] && gCommit->connection[player].inExpected != gSeenLeavingAt[player])
    gSeenLeaving[player] = false;
  return gSeenLeaving[player];
}

// Whether a machine's last message tells of another's start that failed:
// it ended on that one's abort, and its own abort passes the reason on (it
// may come before that one's, and names the machine whose start failed).
bool TellsAFailedStart(const char* text) {
  int player, end = 0;
  return std::sscanf(text, "Player %d could not start the game%n", &player, &end) == 1 && end > 0;
}

// The player's last message: one that waits behind its held inputs, in
// its turn, is the last it sent.
std::string LastText(int32_t sender) {
  for (auto packet = gHeld[sender].rbegin(); packet != gHeld[sender].rend(); ++packet) {
    PacketReader r(packet->data() + 1, int32_t(packet->size()) - 1);
    int32_t named;
    const char* text;
    if ((*packet)[0] == kPacketMessage && r.Int32(&named) && named == sender && (text = r.Text())) return text;
  }
  return gLastText[sender];
}

// Whether an abort from the player ends the game here rather than only
// removing its sender: before the first level, or when the sender lost a
// leaver's last moves that this machine lacks too: the leaver is silent
// here, its departure not taken.  Its last message is a text any player
// can send, so that alone ends nothing.
bool MasterFailed(int32_t sender);

bool AbortEndsTheGame(int32_t sender) {
  if (!gGameStarted && !gPlayed) return true;
  if (MasterFailed(sender)) return true;
  int32_t leaver = LostMovesOf(LastText(sender).c_str());
  return leaver >= 0 && leaver != sender && leaver != myconnectindex && Connected(leaver) && !gDeparting[leaver] &&
         !gLeaving[leaver] && Silent(leaver);
}

// A master/slave master's abort ends its slaves' game: after the line of
// Ctrl+C or SIGTERM as its quit, after any other as its failure, which is
// theirs too (the game did not end as any player chose).
bool MasterFailed(int32_t sender) {
  if (!SlaveHere() || sender != gConnectFirst) return false;
  std::string why = LastText(sender);
  return why != kInterruptedLine && why != kTerminatedLine;
}

// The reason a peer's failure gave, on one line: its error text may start
// or end with a line break.
std::string Reason(std::string text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// A machine that failed (or was ended by Ctrl+C or SIGTERM) says so before
// it ends: it is gone (so no barrier waits for it), and the player here
// sees the menu (netProcessPackets presses Escape for the player as it
// comes, but at the statistics screen, where Escape is the screen's key;
// the menu it opens closes at the level's end).  Before the
// first level has started the others would wait for it (or for the
// settings it was to send) for ever: the game ends here too, with its
// reason.  In a level it leaves as by its departure, with the departure's
// barriers: a player who stays and lacks its last moves gets them passed
// on; between two games it is removed at once.  False (nothing done) while
// the departure waits.
bool Abort(int32_t sender, PacketReader& r) {
  uint8_t named;
  if (!r.Byte(&named) || named != sender) return true;
  if (!gGameStarted && !gPlayed) {
    const char* why = gLastText[sender];
    if (TellsAFailedStart(why))
      ThrowError("%s", why);
    else
      ThrowError("Player %d could not start the game%s%s", int(sender + 1), *why ? ": " : ".", why);
    return true;
  }
  if (MasterFailed(sender)) {
    std::string why = Reason(LastText(sender));
    ThrowError("Dreko exited the network game because the master computer failed%s%s", why.empty() ? "." : ": ",
               why.c_str());
    return true;
  }
  if (AbortEndsTheGame(sender)) {
    ThrowError("%s", LastText(sender).c_str());
    return true;
  }
  if (!gGameStarted) {
    ScheduleDeparture(sender);
  } else {
    if (DepartureWaits()) return false;
    if (!gPassedOn[sender]) TakeDeparture(sender);
  }
  return true;
}

// The frames of the master's that are held here, not yet in the FIFO.
uint32_t HeldMasterFrames() {
  uint32_t n = 0;
  for (const std::vector<uint8_t>& packet : gHeld[gConnectFirst]) n += packet[0] == kPacketMasterFrame;
  return n;
}

// A barrier word counts for its purpose alone.  The master's word of a
// departure's first barrier marks where its frames end for the leaver: it
// sends none while it takes departures.
void BarrierWord(int32_t sender, PacketReader& r) {
  uint8_t purpose, player;
  if (!r.Byte(&purpose) || !r.Byte(&player) || r.left() != 0) return;
  if (purpose == kBarrierLacksMoves) {
    if (player < kMaxPlayers) gLacksMoves[sender] |= 1u << player;
    return;
  }
  int32_t index = netBarrierCountIndex(purpose, player);
  if (index < 0) return;
  gBarrierCount[sender][index]++;
  if (sender == gConnectFirst && purpose == kBarrierDeparture)
    gFramesAtMasterWord[player] = gNetFifoHead[sender] + HeldMasterFrames();
}

// False when the packet's inputs find no room yet, or it is a departure
// that must wait for the barrier to end (nothing was taken).
bool HandlePacket(int32_t sender, const uint8_t* data, int32_t length) {
  PacketReader r(data + 1, length - 1);
  bool taken = true;
  if (gNextLevelInputsWait && IsInputPacket(data[0])) return false;
  if (gPassedOn[sender] && IsInputPacket(data[0])) return true;
  switch (data[0]) {
    case kPacketMasterFrame: taken = MasterFrame(sender, r); break;
    case kPacketSlaveInput: taken = SlaveInput(sender, r); break;
    case kPacketBroadcastInput: taken = BroadcastInput(sender, r); break;
    case kPacketMessage: Message(sender, r); break;
    case kPacketRemoteSound: {
      uint8_t n;
      if (r.Byte(&n)) sndPlaySfx(kRemoteSoundBase + n, kRemoteSoundVolume, -1, false);
      break;
    }
    case kPacketDeparturePassedOn: taken = DeparturePassedOn(sender, r); break;
    case kPacketPlayerLeaves: taken = PlayerLeaves(sender, r); break;
    case kPacketBarrier: BarrierWord(sender, r); break;
    case kPacketProfile: Profile(sender, r); break;
    case kPacketGameSettings: Settings(sender, r); break;
    case kPacketAbort: taken = Abort(sender, r); break;
    default: break;  // frag texts, keep-alives and unknown types
  }
  if (taken) RestartWait(sender, data[0]);
  return taken;
}

bool IsInputPacket(const std::vector<uint8_t>& packet) { return IsInputPacket(packet[0]); }

// Whether a packet waits behind its sender's held inputs, in its turn.
// What brings another player's moves (a departure passed on) or ends the
// game here (an abort that does, a removal, a stop) never waits there: the
// held inputs may wait for room that only it can make, as the ticks wait
// for a leaver's last moves that come passed on.  Barrier packets are
// counted at once: a machine waiting at a barrier runs no ticks, and the
// sender sent the inputs before them.
bool WaitsItsTurn(int32_t sender, const uint8_t* data) {
  switch (data[0]) {
    case kPacketBarrier:
    case kPacketDeparturePassedOn: return false;
    case kPacketAbort: return !AbortEndsTheGame(sender);
    default: return true;
  }
}

// A sender judges its lead by its own view of the slowest player; a
// receiver whose link from that player lags runs its ticks further back,
// and the sender's inputs can come before there is room for them.  They
// wait here, and what the sender sent after them that waits its turn
// (WaitsItsTurn) waits behind them, until the ticks make room.
void HoldBack(int32_t sender, const uint8_t* data, int32_t length) {
  std::deque<std::vector<uint8_t>>& held = gHeld[sender];
  if (held.size() >= kMostHeldPackets) {
    ReportDesync(sender, "input queue overrun");
    return;
  }
  held.emplace_back(data, data + length);
}

// The packets held back, in order, for as long as their inputs find room.
void TakeHeldPackets() {
  for (int32_t p = 0; p < kMaxPlayers; p++) {
    std::deque<std::vector<uint8_t>>& held = gHeld[p];
    while (!held.empty() && Connected(p)) {
      // Taken out first: handling it may wait at a barrier, which takes
      // the packets after it.
      std::vector<uint8_t> packet = std::move(held.front());
      held.pop_front();
      if (!HandlePacket(p, packet.data(), int32_t(packet.size()))) {
        held.push_front(std::move(packet));
        break;
      }
    }
    // An abort held behind inputs that comes to end the game here (its
    // leaver has fallen silent since) ends it now: nothing comes after it.
    if (!held.empty() && held.back()[0] == kPacketAbort && Connected(p) && AbortEndsTheGame(p)) {
      std::vector<uint8_t> packet = std::move(held.back());
      held.pop_back();
      HandlePacket(p, packet.data(), int32_t(packet.size()));
    }
  }
}

// At a level's start the FIFO starts again: the inputs held back were for
// the last level; what came after them is taken now, as in the level
// start's barrier (settings among them start no other level).  With
// keepNextLevels, inputs held are the next level's (gNextLevelInputsWait):
// they and what came after them stay held.  What is held while this runs
// (a departure's barriers) is the next level's, and stays too.
void TakeHeldPacketsWithoutInputs(bool keepNextLevels = false) {
  bool starting = gStartingLevel;
  gStartingLevel = true;
  std::deque<std::vector<uint8_t>> taken[kMaxPlayers];
  for (int32_t p = 0; p < kMaxPlayers; p++) {
    taken[p].swap(gHeld[p]);
    if (!keepNextLevels) continue;
    auto kept = std::find_if(taken[p].begin(), taken[p].end(),
                             [](const std::vector<uint8_t>& packet) { return IsInputPacket(packet); });
    gHeld[p].assign(std::make_move_iterator(kept), std::make_move_iterator(taken[p].end()));
    taken[p].erase(kept, taken[p].end());
  }
  for (int32_t p = 0; p < kMaxPlayers; p++)
    for (const std::vector<uint8_t>& packet : taken[p])
      if (Connected(p) && !IsInputPacket(packet)) HandlePacket(p, packet.data(), int32_t(packet.size()));
  gStartingLevel = starting;
}

// ---- Writing packets -------------------------------------------------------

class PacketWriter {
 public:
  explicit PacketWriter(uint8_t type) { bytes_[size_++] = type; }
  void Byte(uint8_t v) { bytes_[size_++] = v; }
  void Int32(int32_t v) {
    PutLE32(bytes_ + size_, uint32_t(v));
    size_ += 4;
  }
  void Input(const PlayerInput& in) { size_ += netEncodeInput(in, bytes_ + size_); }
  bool Room(int32_t n) const { return size_ + n <= kNetPacketSize; }
  void Bytes(const uint8_t* p, int32_t n) {
    std::memcpy(bytes_ + size_, p, size_t(n));
    size_ += n;
  }
  const uint8_t* data() const { return bytes_; }
  int32_t size() const { return size_; }

 private:
  uint8_t bytes_[kNetPacketSize];
  int32_t size_ = 0;
};

// A message (type 3) in packet, the text cut to the packet, always
// terminated; its length.
int32_t MessagePacket(int32_t sender, const char* text, uint8_t* packet) {
  packet[0] = kPacketMessage;
  PutLE32(packet + 1, uint32_t(sender));
  size_t n = std::min(std::strlen(text), size_t(kNetPacketSize - 6));
  std::memcpy(packet + 5, text, n);
  packet[5 + n] = '\0';
  return int32_t(6 + n);
}

int8_t LagByte(int32_t lag) { return int8_t(std::clamp(lag, -128, 127)); }

void ForgetMinLags() {
  for (int32_t& lag : gMyMinLag) lag = kNoLag;
}

void PutLagBytes(PacketWriter& w) {
  for (int32_t k = 0; k < gLagCount; k++) w.Byte(uint8_t(LagByte(gMyMinLag[gLagPlayers[k]])));
  ForgetMinLags();
}

// This player's sync records not yet sent, as many as fit.
void PutPendingSync(PacketWriter& w) {
  while (int32_t(gSyncHead[myconnectindex] - gSyncSent) > 0) {
    const uint32_t* record = gSyncHistory[gSyncSent % kSyncHistorySize][myconnectindex];
    if (gOnlineService == kServiceTen) {
      if (!w.Room(1)) return;
      w.Byte(tenSyncByte(record));
    } else {
      if (!w.Room(kSyncRecordBytes)) return;
      uint8_t bytes[kSyncRecordBytes];
      for (int i = 0; i < kSyncWords; i++) PutLE32(bytes + 4 * i, record[i]);
      w.Bytes(bytes, kSyncRecordBytes);
    }
    gSyncSent++;
  }
}

// A slave's clock follows what the master saw of its inputs.
void CorrectSlaveClock() {
  // Without its master (it left) nobody reports the lag; one that is
  // leaving is measured no more, and its lag stays kNoLag.
  if (!Connected(gLagMaster) || gMyMinLag[gLagMaster] == kNoLag) return;
  int32_t d = gMyMinLag[gLagMaster] - gOtherMinLag;
  if (d < -2 || d > 2) {
    if (d >= -8 && d <= 8)
      d = d > 0 ? 1 : -1;
    else
      d /= 2;
    gGameClock.fetch_sub(4 * d);
    gOtherMinLag += d;
    gMyMinLag[gLagMaster] -= d;
  }
}

// Every slot all inputs have reached.  keepAlives: as it samples, a master
// that forwards nothing tells the slaves after the player it lacks that it
// is still there.
void SendMasterFrames(bool keepAlives) {
  bool forwarded = false;
  for (;;) {
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
      if (int32_t(gNetFifoHead[p] - gMasterFifoTail) > 0 || GoneBy(p, gMasterFifoTail)) continue;
      if (!forwarded && keepAlives) {
        uint8_t keepAlive = kPacketKeepAlive;
        for (int q = p; q >= 0; q = gConnectNext[q])
          if (q != myconnectindex && MayVolunteer(q, 1, 1) && KeepAliveInTime(q)) netSendPacket(q, &keepAlive, 1);
      }
      return;
    }
    PacketWriter w(kPacketMasterFrame);
    PlayerInput* slot = gFifoInput[Slot(gMasterFifoTail)];
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
      if (GoneBy(p, gMasterFifoTail)) continue;
      uint8_t encoded[kEncodedInputMax];
      netEncodeInput(slot[p], encoded);
      slot[p].flags = (slot[p].flags & ~uint32_t(kFieldMarks)) | (encoded[0] & kFieldMarks);
      w.Input(slot[p]);
    }
    if (gMasterFifoTail % kLagPeriod == 0 && myconnectindex == gLagMaster) PutLagBytes(w);
    PutPendingSync(w);
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      if (p != myconnectindex) netSendPacket(p, w.data(), w.size());
    gMasterFifoTail++;
    forwarded = true;
  }
}

// ---- Local state -----------------------------------------------------------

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

// A player who is leaving sends no more inputs and no more barriers.
bool FarAhead() {
  uint32_t mine = gNetFifoHead[myconnectindex];
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (!gLeaving[p] && int32_t(mine - gNetFifoHead[p]) > kFifoMaxLead) return true;
  return false;
}

// With the external driver the sequence numbers allow no more packets in
// flight, or every peer's unacknowledged packets, which share one resend
// ring, fill half of it (with many players the bytes run out first).
bool InputHeldBack() {
  return CommitInUse() && (commitBacklog() > kMaxBacklog || commitUnacknowledgedBytes() > kMostUnacknowledgedBytes);
}

// With the external driver, a machine that waits (at a barrier, at
// shut-down) sends the others a frame every few units: it carries its
// acknowledgement and its resend requests, which otherwise would wait for
// the next packet or the resend time-out.
void AcknowledgeWhileWaiting(int32_t* last) {
  if (!CommitInUse() || gGameClock.load() - *last < kAcknowledgeEvery) return;
  *last = gGameClock.load();
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p != myconnectindex) commitAcknowledge(p);
}

// The players who wait for this machine's barrier packet must have it
// before this machine ends (netSendKeepAlives): that packet and all before
// it.  A player who is leaving waited for the barrier before its departure
// only (one whose departure has come but waits its turn still needs it).
void NeedBarrierArrival() {
  if (!CommitInUse()) return;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p != myconnectindex && !gLeaving[p]) commitNeedArrival(p);
}

// Whether a barrier may wait for the player at all.  One whose departure
// or abort was seen beyond a loss, and that has been silent since as long
// as counts as gone, has left: the main loop takes its departure
// (netTakeLostDepartures).
bool Heeded(int32_t player) {
  if (player == myconnectindex || gLeaving[player] || gDeparting[player] ||
      (StillSeenLeaving(player) && Silent(player)))
    return false;
  // A slave whose master is going ends with it, and waits for no other
  // slave: one that had the word ends too, and one that lacks it (the word
  // may be another's, forged to this slave alone) plays on with the master
  // and never comes.  One that leaves itself waits for the others as any
  // leaver: they come to take its departure.
  return !(SlaveHere() && MasterGoing() && !gLeft && player != gConnectFirst);
}

// Whether the player has yet to send the word of a barrier this machine
// has reached.  A player that stopped comes to no barrier but its stop.
bool AwaitedFor(int32_t player, int32_t index) {
  return Heeded(player) && !Stopped(player) && gBarrierCount[player][index] < gBarrierCount[myconnectindex][index];
}

bool AnyAwaits(int32_t index) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (AwaitedFor(p, index)) return true;
  return false;
}

// Whether the barrier this machine waits at still waits for the player:
// its word of that barrier, or of any departure's this machine takes, at
// the departure's stage.  This machine's own stop waits until every other
// player has stopped too (its barrier word after its word that it stopped
// came); one that left at the stop waits for those that take its
// departure, as any leaver.
bool AwaitedAtBarrier(int32_t player) {
  if (!Heeded(player)) return false;
  if (gStopping && !gLeft)
    return !Stopped(player) || gBarrierCount[player][kBarrierStop] <= gStopBase[player];
  if (gAwaitedWord >= 0) return AwaitedFor(player, gAwaitedWord);
  for (int32_t leaver = 0; gAwaitedWord == kAwaitDepartures && leaver < kMaxPlayers; leaver++)
    if (gDepartureStage[leaver] != 0 && AwaitedFor(player, DepartureCount(leaver, gDepartureStage[leaver])))
      return true;
  return false;
}

// Whom a barrier still waits for: AwaitedAtBarrier, or at the statistics
// screen, once this machine left from its wait, LacksTheDeparture.
using Awaited = bool (*)(int32_t player);

bool EveryoneAtBarrier(Awaited awaited = AwaitedAtBarrier) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (awaited(p)) return false;
  return true;
}

// A master/slave master that goes where no level runs (at the statistics
// screen, or from a level's end to the next level's first tick, where the
// input is off) ends its slaves' game there: none of its frames is left to
// run, and the slaves wait for nobody else's key.
bool MasterGoneBetweenLevels() {
  return SlaveHere() && !gLeft && MasterGoing() &&
         (gEndGameMgr.active || gLevelFramesOver || !gInputActive);
}

// At the statistics screen the level's ticks are over, and the others take
// a departure at the next level's start: one that left from the screen's
// wait waits until every other player holds its departure, not for their
// keys, and its "Left while waiting" stays the wait's last line (the
// shut-down has nothing left to wait for).  One that left itself needs
// nothing more.
bool LacksTheDeparture(int32_t player) {
  return player != myconnectindex && !gLeaving[player] && !gDeparting[player] && CommitInUse() &&
         commitAwaitsArrival(player);
}

// ---- Waits for a player --------------------------------------------------------

// A killed peer sends nothing and the game just stands still: a wait for a
// player that lasts this long is told on screen and in the output, and again
// each time it has doubled (at most a minute apart).
constexpr int64_t kWaitReportMs = 5000;
constexpr int64_t kWaitReportMaxGapMs = 60000;
// How long a machine that failed waits for the others to have its last frames.
constexpr int64_t kFailureFlushMs = 3000;

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

NetWallClock gWallClock = SteadyMs;

int64_t NowMs() { return gWallClock(); }

// Room for the longest name tag and reason the compiler can see.
using WaitText = char[160];

// The lines that named the player as waited for leave the view; whether
// there were any.
bool WithdrawWaitLines(int32_t player) {
  if (!gWaitLineShown[player]) return false;
  gWaitLineShown[player] = false;
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "Waiting for player %s", PlayerTag(player).text);
  viewWithdrawMessages(prefix);
  return true;
}

// Whether the wait for the player is to be told now (its text in text,
// with why it waits); withdrawn, whether lines naming it went.
bool WaitToTell(int32_t player, bool waiting, const char* why, WaitText& text, bool* withdrawn) {
  if (!waiting) {
    gWaitSince[player] = 0;
    *withdrawn = WithdrawWaitLines(player) || *withdrawn;
    return false;
  }
  int64_t now = NowMs();
  if (gWaitSince[player] == 0) {
    gWaitSince[player] = gStoodSince != 0 && !gStoodOnSilentMaster ? gStoodSince : now;
    gWaitReportAt[player] = gWaitSince[player] + kWaitReportMs;
    gWaitToldAt[player] = 0;
    return false;
  }
  // A stand that begins inside a long wait for the player (the ticks ran
  // meanwhile on its inputs passed on by another) is told 5 seconds into
  // it, not on the long wait's schedule.
  int64_t due = gWaitReportAt[player];
  if (gStallSince > std::max(gWaitSince[player], gWaitToldAt[player]))
    due = std::min(due, gStallSince + kWaitReportMs);
  if (now < due) return false;
  int64_t waited = now - gWaitSince[player];
  gWaitReportAt[player] = now + std::min(waited, kWaitReportMaxGapMs);
  gWaitToldAt[player] = now;
  std::snprintf(text, sizeof text, "Waiting for player %s: %s for %lld seconds", PlayerTag(player).text, why,
                static_cast<long long>(waited / 1000));
  return true;
}

// In master/slave mode a slave has every input from the master's frames,
// which stop whoever is silent: only the master knows whose input it lacks.
// It sends its reports to the slaves it does not wait for, and while it
// waits a keep-alive every second, so that they do not take it for the
// silent one.  A slave that does not answer either (its inputs are still
// ahead) gets nothing that would crowd out what it may ask for again
// (MayVolunteer).
template <typename WaitingFor>
void TellSlaves(const uint8_t* packet, int32_t length, WaitingFor waitingFor) {
  for (int p = gConnectNext[gConnectFirst]; p >= 0; p = gConnectNext[p])
    if (!gLeaving[p] && !waitingFor(p) && MayVolunteer(p, 1, length)) netSendPacket(p, packet, length);
}

constexpr int64_t kTellSlavesEveryMs = 1000;

template <typename WaitingFor>
void KeepSlavesHearing(WaitingFor waitingFor) {
  int64_t now = NowMs();
  bool waits = false;
  for (int p = gConnectNext[gConnectFirst]; p >= 0; p = gConnectNext[p])
    waits = waits || (gWaitSince[p] != 0 && now - gWaitSince[p] >= kTellSlavesEveryMs);
  if (!waits || now < gSlavesToldAt) return;
  gSlavesToldAt = now + kTellSlavesEveryMs;
  uint8_t keepAlive = kPacketKeepAlive;
  TellSlaves(&keepAlive, 1, [&](int32_t p) { return waitingFor(p) || !KeepAliveInTime(p); });
}

// A screen that stays live in a wait is drawn this often (the main loop
// draws it every pass).
constexpr int64_t kDrawEveryMs = 25;

// This machine did not look at its waits for this long: it was stopped or
// held up itself, and what it did not hear then blames nobody.
constexpr int64_t kWatchGapMs = 1000;

constexpr char kNothingFromIt[] = "nothing from it";

// why(p) says what the wait for p is for ("nothing from it", say).  With
// tellSlaves, the reports go to the slaves too (the master's waits for
// their inputs).
// Whether the lines changed: a wait told, or one over and its lines gone.
template <typename WaitingFor, typename Why>
bool WatchWaits(WaitingFor waitingFor, Why why, bool tellSlaves = false) {
  if (NowMs() - gWaitsWatchedAt > kWatchGapMs) {
    std::memset(gWaitSince, 0, sizeof gWaitSince);
    gStoodSince = 0;
  }
  bool told = false;
  for (int32_t p = 0; p < kMaxPlayers; p++) {
    WaitText text;
    bool waiting = p != myconnectindex && Connected(p) && !gLeaving[p] && waitingFor(p);
    if (!WaitToTell(p, waiting, waiting ? why(p) : "", text, &told)) continue;
    viewPostMessage(text);
    gWaitLineShown[p] = true;
    told = true;
    if (!tellSlaves) continue;
    uint8_t packet[kNetPacketSize];
    TellSlaves(packet, MessagePacket(myconnectindex, text, packet), waitingFor);
  }
  // Counted from here: telling a wait (its output may be held up by a
  // busy disk) is no stop of this machine.
  gWaitsWatchedAt = NowMs();
  return told;
}

// A leave that is not over this soon names whom it waits for, at once,
// each player once: the view stands meanwhile, or plays on to the tick
// that takes the quit.  One that has not been heard for a while holds the
// leave up for sure: it is named at once.
constexpr int64_t kLeavingToldAfterMs = 250;

bool Answering(int32_t player);

// Whether it named someone.
template <typename WaitingFor>
bool TellLeaving(int64_t since, WaitingFor waitingFor) {
  bool soon = NowMs() - since < kLeavingToldAfterMs;
  bool told = false;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (p == myconnectindex || gLeaveNamed[p] || !waitingFor(p) || (soon && Answering(p))) continue;
    gLeaveNamed[p] = true;
    char text[80];
    std::snprintf(text, sizeof text, "Leaving: waiting for player %s", PlayerTag(p).text);
    viewPostMessage(text);
    told = true;
  }
  return told;
}

// The statistics screen's wait names at once the players it waits for:
// those who have yet to press their keys there.
void TellAwaited() {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (!AwaitedAtBarrier(p)) continue;
    char text[80];
    std::snprintf(text, sizeof text, "Waiting for player %s", PlayerTag(p).text);
    viewPostMessage(text);
    gWaitLineShown[p] = true;
  }
}

// A player who leaves waits this long for the others at its last barrier:
// one that stays answers until it has the packet, but may itself be gone.
constexpr int64_t kLeaveWaitMs = 30000;
// A player heard from neither frame nor packet for this long is taken for
// gone (its departure seen beyond a loss, or passed on, counts): one that
// runs sends a frame every kSpeakEveryMs.
constexpr int64_t kSilentMs = 5000;
// With the external driver every machine sends each peer a frame at least
// this often by the wall clock, whatever its game clock does (the virtual
// clock of a slow machine that waits moves a unit a pass), so that a peer
// that runs is never taken for silent.
constexpr int64_t kSpeakEveryMs = 500;
// A quit that no tick has taken this long after it was asked, or while no
// tick ran for this long, takes effect at once.
constexpr int64_t kStalledQuitMs = 2000;
// The copies of the frame of a leaver's last two packets (its departure and
// barrier) that its farewell sends (commitFarewell), and at most of each
// frame before them: a link that loses three datagrams in ten loses all ten
// once in about 170,000.
constexpr int32_t kFarewellCopies = 10;
// A player that left waits this long at most at shut-down for the others
// to acknowledge its last packets, and when that is over (0: it did not
// leave).  One who stays and lacks them must have them to pass them on,
// but the leave is over.
constexpr int64_t kLastPacketsMs = 1500;
int64_t gLastPacketsBy = 0;
// At shut-down a peer not heard for this long while this machine listened
// has ended or is lost, and is no longer waited for: several resend
// time-outs of the peer.  By the wall clock: the game clock of a starved
// machine drops the ticks it missed and would stretch the wait to minutes.
constexpr int64_t kFlushQuietMs = 5000;
// However long the others keep talking, shut-down ends after this.
constexpr int64_t kFlushLimitMs = 20 * kFlushQuietMs;

// This machine's departure has gone: it samples and plays no more, and
// ends once its last packets are answered or the wait for them is over.
void EndAfterLeave() {
  gLastPacketsBy = NowMs() + kLastPacketsMs;
  gInputActive = 0;
  gQuitGame = 1;
}

// When each player was last heard from (a packet, or with the external
// driver any frame), by the wall clock; 0 before anything was noted.
int64_t gHeardAt[kMaxPlayers];
int64_t gFramesHeard[kMaxPlayers];
// When this machine last read what came.  A player is silent for as long
// as this machine listened in vain: not while it ran ticks or was held up
// itself, with the player's packets waiting in its socket.
int64_t gListenedAt = 0;

int64_t gSpokeAt[kMaxPlayers];

// A peer silent this long is hushed (commitHush): a stopped machine's
// socket drops what comes once it is full, and the resends and prompts of
// a machine waiting for it would fill it ahead of a departure that matters.
constexpr int64_t kHushAfterMs = 1000;
// After this long, a silent peer hears this machine only every kSpeakRarelyMs
// (within kSilentMs still): a peer stopped for many minutes finds the last
// of what was sent it, a departure say, in its socket.
constexpr int64_t kSpeakRarelyAfterMs = 10000;
constexpr int64_t kSpeakRarelyMs = 2000;

// A player that left may still wait at its barrier for this machine's
// packets while it has not acknowledged them and is heard; one that has
// them, or has gone silent, waits for nothing more.
bool StillAwaitsUs(int32_t player) {
  const CommitConnection& c = gCommit->connection[player];
  return !c.left || (c.outAcked < c.outNext && !Silent(player));
}

// The last packet to each peer once more (a duplicate it drops, but hears),
// those that left too while they may wait for this machine.
void SpeakUp() {
  if (!CommitInUse()) return;
  int64_t now = NowMs();
  for (int32_t p = 0; p < gCommit->players; p++) {
    if (p == myconnectindex || !StillAwaitsUs(p)) continue;
    int64_t quiet = gHeardAt[p] == 0 ? 0 : now - gHeardAt[p];
    commitHush(p, quiet >= kHushAfterMs);
    if (now - gSpokeAt[p] < (quiet >= kSpeakRarelyAfterMs ? kSpeakRarelyMs : kSpeakEveryMs)) continue;
    gSpokeAt[p] = now;
    commitSpeak(p);
  }
}

void NoteFramesHeard() {
  bool commit = CommitInUse();
  int64_t now = NowMs();
  for (int32_t p = 0; p < kMaxPlayers; p++) {
    int64_t frames = commit ? gCommit->connection[p].framesHeard : 0;
    if (gHeardAt[p] != 0 && frames == gFramesHeard[p]) continue;
    gFramesHeard[p] = frames;
    gHeardAt[p] = now;
  }
  gListenedAt = now;
}

// Reads every frame that came (the transport answers resend requests as it
// reads); their packets are of no use to a machine that is ending.
void DrainFrames() {
  int32_t sender;
  uint8_t scratch[kNetPacketSize];
  while (commitReceive(&sender, scratch, sizeof scratch) > 0) {
  }
  NoteFramesHeard();
  SpeakUp();
}

int64_t SilentFor(int32_t player) { return gHeardAt[player] == 0 ? 0 : gListenedAt - gHeardAt[player]; }

bool Silent(int32_t player) { return SilentFor(player) >= kSilentMs; }

// A peer that runs is heard every kSpeakEveryMs: one heard within this
// long answers.
constexpr int64_t kAnsweringMs = 2000;

bool Answering(int32_t player) { return SilentFor(player) < kAnsweringMs; }

// A player waited for that answers (its frames are being read) has not yet
// come so far.
const char* WaitWhy(int32_t player) { return Answering(player) ? "behind" : kNothingFromIt; }

// Whether none of the players the barrier still waits for has been heard
// within quietMs.  A leaver goes then; one that is heard again finds its
// departure (commitFarewell).
bool NoAwaitedOneHeardWithin(int64_t quietMs, Awaited awaited) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (awaited(p) && SilentFor(p) < quietMs) return false;
  return true;
}

// A player that lacks the leaver's departure never reaches the barrier of
// one that took it.  It gets the departure and in broadcast mode the
// leaver's inputs that it may lack: at most those beyond the lead it may
// run ahead of the leaver's last input it has, and at most what the FIFO
// holds.  All of it or nothing (MayVolunteer); whether it went.
bool PassDepartureOn(int32_t player, int32_t leaver) {
  int32_t moves = MovesPerPacket();
  uint32_t end = gNetFifoHead[leaver];
  int64_t from = end;
  if (gOptions.netMode != kNetModeMasterSlave) {
    from = std::max<int64_t>({0, int64_t(end) - (kInputFifoSize - moves),
                              int64_t(gNetFifoHead[player]) - kFifoMaxLead - 2 * moves});
    from = std::min<int64_t>(from - from % moves, end);
  }
  uint32_t first = uint32_t(from);
  std::vector<PacketWriter> packets;
  int32_t bytes = 0;
  do {
    PacketWriter& w = packets.emplace_back(kPacketDeparturePassedOn);
    w.Int32(myconnectindex);
    w.Int32(leaver);
    w.Int32(int32_t(end));
    w.Int32(int32_t(first));
    for (; int32_t(end - first) > 0 && w.Room(kEncodedInputMax); first += uint32_t(moves))
      w.Input(gFifoInput[Slot(first)][leaver]);
    bytes += w.size();
  } while (int32_t(end - first) > 0);
  if (!MayVolunteer(player, int32_t(packets.size()), bytes)) return false;
  for (const PacketWriter& w : packets) netSendPacket(player, w.data(), w.size());
  return true;
}

// A departure's first barrier waits this long for a player before it passes
// the departure on, and passes it on again this long after, once the player
// has been heard meanwhile and has acknowledged all of the last one: it
// takes a departure passed on only once the leaver is silent there too, a
// stopped one finds its socket full, and what it has not acknowledged the
// transport sends again anyway.
constexpr int64_t kPassOnAfterMs = 1000;
constexpr int64_t kPassOnAgainMs = 2000;

// This machine's departure: the others take it at its FIFO head, after
// every input it sent.
void SendDeparture() {
  gLeft = true;
  if (gNetPlayers < 2) return;
  uint8_t packet[5] = {kPacketPlayerLeaves};
  PutLE32(packet + 1, uint32_t(int32_t(myconnectindex)));
  netBroadcastPacket(packet, sizeof packet);
}

// Those who stay must have this machine's departure before it ends.
void NeedDepartureArrival() {
  if (!CommitInUse()) return;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p != myconnectindex && !gLeaving[p] && !gDeparting[p]) commitNeedArrival(p);
}

// The word to a player whose departure this machine took from another (a
// departure passed on with no inputs, naming the player itself; older
// versions ignore one naming them): it still plays, so it ends.
void TellRemoved(int32_t player) {
  PacketWriter w(kPacketDeparturePassedOn);
  w.Int32(myconnectindex);
  w.Int32(player);
  w.Int32(int32_t(gNetFifoHead[player]));
  w.Int32(int32_t(gNetFifoHead[player]));
  netSendPacket(player, w.data(), w.size());
  gToldRemovedAt[player] = NowMs();
  // Before this machine ends, while the player is heard.
  if (CommitInUse()) commitNeedArrival(player);
}

// A player removed here that is heard again may lack the word: it stood
// with a full socket, and the transport gives up on what a player that
// left has not acknowledged once the ring has reused it.  Told anew, the
// word comes beyond that loss, where it still counts (NoteLeavingAhead).
void TellRemovedAgain() {
  int64_t now = NowMs();
  for (int32_t p = 0; p < kMaxPlayers; p++)
    if (gToldRemovedAt[p] != 0 && gHeardAt[p] > gToldRemovedAt[p] && now - gToldRemovedAt[p] >= kPassOnAgainMs &&
        MayVolunteer(p, 1, kRemovedNoticeSize))
      TellRemoved(p);
}

// Removed by another player's word: this machine plays no more.  Its own
// departure goes to those that have not removed it, which take it, barriers
// and all, as the one that removed it took the departure passed on; then
// the game ends here as a failure (its abort after the departure is
// dropped).  A master/slave master's departure would end its slaves as
// after its quit: its abort alone ends them, as after a failure.
void EndRemoved(int32_t by) {
  bool master = gOptions.netMode == kNetModeMasterSlave && myconnectindex == gConnectFirst;
  if (!gLeft && !master) SendDeparture();
  ThrowError("Removed from the game by player %s", PlayerTag(by).text);
}

// The leaver's barrier gave up on those it still waits for.
void LeaveWithoutAnswer(Awaited awaited = AwaitedAtBarrier) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (!awaited(p)) continue;
    // One that answers has not caught up: it is not left without an answer.
    char text[80];
    if (Answering(p))
      std::snprintf(text, sizeof text, "Left before player %s caught up", PlayerTag(p).text);
    else
      std::snprintf(text, sizeof text, "Left without an answer from player %d", int(p + 1));
    viewPostMessage(text);
    if (!CommitInUse()) continue;
    // Nor will one that does not answer acknowledge what it was sent:
    // shut-down does not wait for it (nor long for one that answers).
    if (!Answering(p)) commitPeerGone(p);
    // Nobody will send this machine's departure again: what the peer lacks
    // of its packets goes now, each frame a few times running, for one that
    // answers and for one only held up.
    commitFarewell(p, kFarewellCopies);
  }
}

// Whether this machine has a leaver's departure and all its inputs, to pass
// on from its stop: taken, or come at the stop, where none is taken, and
// held with none of the leaver's inputs before it.
bool HoldsDeparture(int32_t leaver) {
  if (leaver == myconnectindex || !Connected(leaver)) return false;
  const std::deque<std::vector<uint8_t>>& held = gHeld[leaver];
  return gLeaving[leaver] || (gDeparting[leaver] && held.size() == 1 &&
                               (held.front()[0] == kPacketPlayerLeaves || held.front()[0] == kPacketAbort));
}

// This machine's word of a barrier, counted as it goes.  The players who
// wait for it must have it before this machine ends (netSendKeepAlives).
void SendBarrierWord(int32_t index) {
  uint8_t packet[kBarrierWordSize];
  netBarrierWord(index, packet);
  netBroadcastPacket(packet, kBarrierWordSize);
  gBarrierCount[myconnectindex][index]++;
  NeedBarrierArrival();
}

// Sends this machine's word of the barrier (its count `word`) and waits for
// everyone's: for ever with limitMs 0, else until limitMs has passed or
// those still waited for have all gone silent; false when it gave up.  With
// kAwaitDepartures it waits until the departures this machine takes are
// over (their words go as each reaches a stage: TakeDeparture,
// AdvanceDepartures), and passes each on to those that have yet to take
// it, after a while and again while they are heard (kPassOnAgainMs); so
// does the stop with every departure it holds: a player that lacks one
// never reaches the stop.
//
// A wait for ever, not a departure's, ends the game here when a player
// that stopped holds up the next tick (the statistics screen of a level
// that ended on its tick limit): this machine stops too, in step (false).
//
// A wait for ever is one the player can leave, as in play, but the
// start-up's (not quittable: no window is open yet) (QuitAskedInWait: F10's
// question, the menu's quit, the window closed): the departure goes out
// with the word of its first barrier, the barrier goes on as the leaver's
// own, which waits for the others' words of it (they take the departure
// inside whatever barrier they wait at) and gives up on those that do not
// answer, and the game ends here (false), with a line naming whom it
// waited for.  Where no level runs (a level's start, the statistics screen)
// the others remove the player at once.  A barrier inside which the player
// left, in a departure taken there, is over too (false).  Nor does a
// master forward frames here: none goes while departures are taken.
bool WaitAtBarrier(int32_t word, int64_t limitMs, bool quittable) {
  bool departures = word == kAwaitDepartures;
  if (gNetPlayers < 2 && !departures) return true;
  // This machine is ending (it left, or ended with its master, which says
  // so as it goes): nobody comes to its barrier any more.
  if (gLeft && limitMs == 0) return false;
  struct Restore {
    int32_t word;
    bool quittable;
    ~Restore() {
      gAwaitedWord = word;
      gWaitQuittable = quittable;
    }
  } restore{gAwaitedWord, gWaitQuittable};
  quittable = quittable && (gBarrierDepth == 0 || gWaitQuittable);
  gWaitQuittable = quittable;
  if (!departures) {
    // What the others need to come this far goes first: the master's
    // frames, which otherwise go only as it samples (a level's end stops
    // that).  None while departures are taken, nor after this machine's
    // departure or stop (the others end its frames there).
    if (!gTakingDeparture && !gLeft && !gStopping) netForwardFrames();
    gAwaitedWord = word;
    SendBarrierWord(word);
  }
  int32_t acknowledged = gGameClock.load();
  int64_t start = NowMs();
  // A player that is leaving goes at once when it asks again: the quit
  // question's yes, the menu's quit, or the window closed since it asked to
  // leave.  Its leave is timed from the quit it asked for in play.
  bool leaving = limitMs != 0 && gLeft, namesWhom = leaving;
  bool asked = leaving && gQuitAskedAt != 0;
  int64_t end = (asked ? gQuitAskedAt : start) + limitMs;
  bool closedAtLeave = asked ? gClosedAtAsk : WindowCloseAsked();
  bool everyone = false;
  // Silence is judged by what has been read, so only after a first read.
  bool read = false;
  bool passing = (departures || gStopping) && gGameStarted && DeparturesCanBeLost();
  auto passesOn = [departures](int32_t leaver, int32_t player) {
    return departures ? gDepartureStage[leaver] != 0 && AwaitedFor(player, DepartureCount(leaver, 1))
                      : HoldsDeparture(leaver);
  };
  int64_t passOnAt = NowMs() + kPassOnAfterMs;
  int64_t passedAt[kMaxPlayers] = {};
  int32_t passedUpTo[kMaxPlayers] = {};
  bool mayLeave = limitMs == 0 && quittable, left = false;
  bool mayStop = mayLeave && !departures && !gStopping, stops = false;
  // A quit asked at the statistics screen (its window closed) leaves from
  // the screen's wait, though every other player pressed its key: gone on,
  // it would leave from the next level's start, naming as waited for those
  // that waited for it.
  bool screensQuit = word == kBarrierEndScreen && !gStopping && mayLeave;
  auto quitPending = [&] { return screensQuit && !left && gQuitRequest && !gQuitGame; };
  // At the statistics screen the wait is shown from the player's key on:
  // the screen no longer asks for one.  Before it the player waits for
  // nobody, in a departure's barriers there too: the screen stays as the
  // main loop shows it, drawn and taking its key, from which the wait is
  // shown.
  bool atEndScreen = word == kBarrierEndScreen && !gStopping, waitShown = false;
  bool beforeKey = gEndGameMgr.active && gBarrierDepth == 0 && departures;
  bool tellsWaits = !beforeKey;
  struct AsksForKey {
    bool was = gScreenAsksForKey;
    ~AsksForKey() { gScreenAsksForKey = was; }
  } asksForKey;
  gScreenAsksForKey = beforeKey;
  int64_t drawnAt = NowMs();
  // Whom a leave from here names as waited for: whom the wait the player
  // sees waits for.  Before the screen's key, nobody; in departures taken
  // inside another barrier, whom that one waits for, and a player the
  // departures' wait has named (the others answer them at once).
  auto namedAtLeave = [&](int32_t p) {
    if (!tellsWaits) return false;
    if (!departures || gEnclosingWord < 0) return AwaitedAtBarrier(p);
    return AwaitedFor(p, gEnclosingWord) || (gWaitLineShown[p] && AwaitedAtBarrier(p));
  };
  gBarrierDepth++;
  // A leaver gives up on those silent long enough to count as gone; one
  // that left from this wait, on those that do not answer: the player has
  // waited for them already, and asked to go.
  int64_t quietMs = kSilentMs;
  bool masterGone = false;
  Awaited awaited = AwaitedAtBarrier;
  auto over = [&] {
    if (!departures || left) return EveryoneAtBarrier(awaited);
    AdvanceDepartures();
    return !TakingDepartures();
  };
  // A master gone where no level runs ends the wait however few it still
  // waits for: no slave waits for another then.
  while (!(masterGone = MasterGoneBetweenLevels()) && (!(everyone = over()) || quitPending()) &&
         !(stops = mayStop && netPeerStopped()) &&
         !(gLeft && !leaving) &&
         (limitMs == 0 || (NowMs() < end && !(read && NoAwaitedOneHeardWithin(quietMs, awaited))))) {
    netProcessPackets();
    read = true;
    if (gStopping) TellLostMovesLacked();
    // The player left inside a departure taken here: this wait is over,
    // and names nobody it waited for.
    if (gLeft && !leaving) break;
    int64_t now = NowMs();
    for (int p = gConnectFirst; passing && now >= passOnAt && p >= 0; p = gConnectNext[p]) {
      if (!AwaitedAtBarrier(p)) continue;
      if (passedAt[p] != 0 && (now - passedAt[p] < kPassOnAgainMs || gHeardAt[p] <= passedAt[p] ||
                               (CommitInUse() && commitAcknowledgedCount(p) < passedUpTo[p])))
        continue;
      bool passed = false;
      for (int32_t leaver = 0; leaver < kMaxPlayers; leaver++)
        if (leaver != p && passesOn(leaver, p) && PassDepartureOn(p, leaver)) passed = true;
      if (!passed) continue;
      passedAt[p] = now;
      passedUpTo[p] = CommitInUse() ? commitSentCount(p) : 0;
    }
    AcknowledgeWhileWaiting(&acknowledged);
    bool draw = beforeKey && NowMs() - drawnAt >= kDrawEveryMs;
    if (draw) drawnAt = NowMs();
    if (beforeKey && !left && EndScreenPassInWait(draw)) {
      // The key: the wait is shown from here, and names at once whom it
      // waits for.
      beforeKey = gScreenAsksForKey = false;
      tellsWaits = atEndScreen = true;
    }
    // A line the wait posts or withdraws where the player may leave (a
    // window is open) is shown so at once: the main loop, which draws, does
    // not run here.
    // Once the player has left, the lines that named whom it waited for
    // are the last of the wait.
    bool told = !left && tellsWaits && WatchWaits(AwaitedAtBarrier, WaitWhy);
    if (atEndScreen && !waitShown && !left) {
      waitShown = told = true;
      TellAwaited();
    }
    if (namesWhom) told = TellLeaving(asked ? gQuitAskedAt : start, AwaitedAtBarrier) || told;
    netWaitAUnit();
    if (leaving && (QuitAskedAgainInWait() || (!closedAtLeave && WindowCloseAsked()))) break;
    if (mayLeave && QuitAskedInWait()) {
      for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
        if (!namedAtLeave(p)) continue;
        char text[80];
        std::snprintf(text, sizeof text, "Left while waiting for player %s", PlayerTag(p).text);
        viewPostMessage(text);
        told = true;
      }
      mayLeave = mayStop = false;
      gScreenAsksForKey = false;
      left = true;
      leaving = true;
      closedAtLeave = WindowCloseAsked();
      SendDeparture();
      NeedDepartureArrival();
      gAwaitedWord = DepartureCount(myconnectindex, 1);
      SendBarrierWord(gAwaitedWord);
      limitMs = kLeaveWaitMs;
      end = NowMs() + limitMs;
      quietMs = kAnsweringMs;
      if (gEndGameMgr.active) awaited = LacksTheDeparture;
    }
    if (told && (mayLeave || leaving)) DrawWaitScreen();
  }
  gBarrierDepth--;
  WatchWaits([](int32_t) { return false; }, WaitWhy);
  if (masterGone) {
    netPlayerLeave(gConnectFirst);
    return false;
  }
  if (mayStop && (stops || netPeerStopped())) {
    netStopBarrier();
    gQuitGame = 1;
    return false;
  }
  // The player left inside a departure taken here.
  if (gLeft && !leaving) return false;
  if (limitMs != 0 && !everyone) LeaveWithoutAnswer(awaited);
  if (!left) return everyone;
  EndAfterLeave();
  return false;
}

}  // namespace

// ---- Encoded input -----------------------------------------------------------

int32_t netEncodeInput(const PlayerInput& in, uint8_t* out) {
  uint8_t marks = 0;
  if (in.buttons & 0xFF) marks |= kFieldButtons;
  if (in.actions & 0xFFFF) marks |= kFieldActions;
  if (in.items & 0xFF) marks |= kFieldItems;
  if (in.weapon) marks |= kFieldWeapon;
  if (in.look) marks |= kFieldLook;
  uint8_t* p = out;
  *p++ = uint8_t((in.flags & ~uint32_t(kFieldMarks)) | marks);
  *p++ = uint8_t(in.forward);
  PutLE16(p, uint16_t(in.turn));
  p += 2;
  *p++ = uint8_t(in.strafe);
  if (marks & kFieldButtons) *p++ = uint8_t(in.buttons);
  if (marks & kFieldActions) {
    PutLE16(p, uint16_t(in.actions));
    p += 2;
  }
  if (marks & kFieldItems) *p++ = uint8_t(in.items);
  if (marks & kFieldWeapon) *p++ = uint8_t(in.weapon);
  if (marks & kFieldLook) *p++ = uint8_t(in.look);
  return int32_t(p - out);
}

int32_t netDecodeInput(const uint8_t* data, int32_t length, PlayerInput* in) {
  *in = PlayerInput();
  if (length < kEncodedInputMin) return 0;
  uint8_t flags = data[0];
  int32_t need = kEncodedInputMin + ((flags & kFieldButtons) ? 1 : 0) + ((flags & kFieldActions) ? 2 : 0) +
                 ((flags & kFieldItems) ? 1 : 0) + ((flags & kFieldWeapon) ? 1 : 0) + ((flags & kFieldLook) ? 1 : 0);
  if (length < need) return 0;
  const uint8_t* p = data;
  in->flags = *p++;
  in->forward = int8_t(*p++);
  in->turn = GetLE16s(p);
  p += 2;
  in->strafe = int8_t(*p++);
  if (flags & kFieldButtons) in->buttons = *p++;
  if (flags & kFieldActions) {
    in->actions = GetLE16(p);
    p += 2;
  }
  if (flags & kFieldItems) in->items = *p++;
  if (flags & kFieldWeapon) in->weapon = int8_t(*p++);
  if (flags & kFieldLook) in->look = int8_t(*p++);
  return need;
}

// ---- Barrier words -----------------------------------------------------------

int32_t netBarrierCountIndex(int32_t purpose, int32_t leaver) {
  if (purpose == kBarrierDeparture || purpose == kBarrierDepartureDone)
    return leaver >= 0 && leaver < kMaxPlayers ? kBarrierDeparture + 2 * leaver + (purpose - kBarrierDeparture) : -1;
  return purpose >= 0 && purpose < kBarrierDeparture && leaver == 0 ? purpose : -1;
}

void netBarrierWord(int32_t index, uint8_t* packet) {
  packet[0] = kPacketBarrier;
  packet[1] = uint8_t(index < kBarrierDeparture ? index : kBarrierDeparture + (index - kBarrierDeparture) % 2);
  packet[2] = uint8_t(index < kBarrierDeparture ? 0 : (index - kBarrierDeparture) / 2);
}

// ---- Transport ---------------------------------------------------------------

void netUseTransport(const NetTransport* transport) { gTransport = transport; }

void netSetWallClock(NetWallClock clock) { gWallClock = clock ? clock : SteadyMs; }

void netSendPacket(int32_t player, const uint8_t* data, int32_t length) {
  gMaxPacketSent = std::max(gMaxPacketSent, length);
  Transport().send(player, data, length);
}

void netBroadcastPacket(const uint8_t* data, int32_t length) {
  gMaxPacketSent = std::max(gMaxPacketSent, length);
  Transport().broadcast(data, length);
}

int32_t netGetPacket(int32_t* sender, uint8_t* buffer) {
  for (;;) {
    *sender = -1;
    int32_t n = Transport().receive(sender, buffer, kNetPacketSize);
    if (n <= 0) return 0;
    // The transport's sender decides who sent it; only the game's players count.
    if (*sender >= 0 && *sender < kMaxPlayers && *sender != myconnectindex && Connected(*sender)) {
      gHeardAt[*sender] = NowMs();
      if (buffer[0] != kPacketKeepAlive) gBroughtAt[*sender] = gHeardAt[*sender];
      return n;
    }
  }
}

void netProcessPackets() {
  TakeHeldPackets();
  for (int32_t sender = 0; sender < kMaxPlayers; sender++)
    for (int32_t leaver = 0; leaver < kMaxPlayers; leaver++) TakePassedOn(sender, leaver);
  int32_t sender;
  int32_t n;
  while ((n = netGetPacket(&sender, gNetPacket)) > 0) {
    // Handling may take further packets (barriers): work on a copy.
    uint8_t packet[kNetPacketSize];
    std::memcpy(packet, gNetPacket, size_t(n));
    // What it sends itself says that it still plays.
    ForgetPassedOnParts(sender);
    // A player leaves once.  One that failed shows the player here the menu
    // at once, in a wait too, where its departure waits for the wait's end.
    if (SaysItLeaves(sender, packet, n)) {
      if (gDeparting[sender]) continue;
      MarkDeparting(sender);
      // At the statistics screen Escape would be the screen's key, which
      // only the player presses.
      if (packet[0] == kPacketAbort && !gEndGameMgr.active) gGameMenuMgr.PressForPlayer(kKeyEsc);
    }
    if ((!gHeld[sender].empty() && WaitsItsTurn(sender, packet)) || !HandlePacket(sender, packet, n))
      HoldBack(sender, packet, n);
  }
  JudgeWaitingStops();
  NoteFramesHeard();
  SpeakUp();
  TellRemovedAgain();
  if (gRemovedBy >= 0 && !gLeft) EndRemoved(gRemovedBy);
}

void netWaitForPacket(int32_t milliseconds) {
  const NetTransport& t = Transport();
  if (t.wait) t.wait(milliseconds);
}

// The virtual clock moves a unit per millisecond of waiting however many
// packets wake the wait: the resends and acknowledgements it paces would
// otherwise race with the frames that come, and bury a slow peer.
void netWaitAUnit() {
  if (timerVirtual()) {
    auto now = std::chrono::steady_clock::now();
    if (now < gWaitUnitEnd) {
      netWaitForPacket(1);
      return;
    }
    gWaitUnitEnd = now + std::chrono::milliseconds(1);
  } else {
    netWaitForPacket(1);
  }
  timerIdlePoll();
}

int32_t netLeadOverPeers() {
  int32_t lead = 0;
  uint32_t mine = gNetFifoHead[myconnectindex];
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p != myconnectindex && !gLeaving[p]) lead = std::max(lead, int32_t(mine - gNetFifoHead[p]));
  return lead;
}

// ---- The layer -----------------------------------------------------------------

void netInitUsers() {
  std::memset(gBarrierCount, 0, sizeof gBarrierCount);
  if (CommitInUse()) {
    commitInit();
    gCommit->aheadWatch = NoteLeavingAhead;
  }
  gNetPlayers = gConnectCount;
  if (gOptions.netMode == kNetModeAuto) gOptions.netMode = gNetPlayers > 4 ? kNetModeMasterSlave : kNetModeBroadcast;
  // The master does not expand a slave's inputs: master/slave sends every move.
  if (gOptions.netMode == kNetModeMasterSlave && MovesPerPacket() > 1) gOptions.netMode = kNetModeBroadcast;
  gMaxPacketSent = 0;
  SnapshotLagList();
  if (MovesPerPacket() > 1 && !gOptions.resend) commitSetTimeouts(kNoResendTime, kNoResendTime);
}

namespace {

// At the statistics screen each machine runs as many ticks as it happens
// to hold, and a departure that comes around a level's start comes before
// its players are placed on some machines and after on others: until the
// next level's FIFO starts again a departure waits (heldForTheLevel), but
// a master's, which ends the game.  Every machine has taken it before the
// level's first tick, which needs the leaver's input or its departure.
void ApplyDepartures(bool heldForTheLevel) {
  for (int p = 0; p < kMaxPlayers; p++) {
    if (!gLeaving[p] || int32_t(gNetFifoTail - gLeaveAt[p]) < 0) continue;
    if (heldForTheLevel && !(gOptions.netMode == kNetModeMasterSlave && p == gConnectFirst)) continue;
    gLeaving[p] = false;
    netPlayerLeave(p);
  }
}

}  // namespace

void netApplyDepartures() {
  // Where no level runs a master's departure taken in play ends this slave
  // at once: the slots up to it may never run (the statistics screen runs
  // only what its own input reached).
  if (MasterGoneBetweenLevels()) {
    netPlayerLeave(gConnectFirst);
    return;
  }
  ApplyDepartures(gEndGameMgr.active || gLevelFramesOver);
}

void netResetState() {
  TakeHeldPacketsWithoutInputs(gNextLevelInputsWait);
  // Who writes the lag bytes is taken with the leavers still there: a
  // machine that takes a departure only before the level's first tick has
  // them here too.
  SnapshotLagList();
  // The FIFO starts again: departures still waiting for their slot happen
  // now, once the players are placed, as on a machine that takes them only
  // before the level's first tick.
  for (int p = 0; p < kMaxPlayers; p++) gLeaveAt[p] = gNetFifoTail;
  ApplyDepartures(false);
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
  // Inputs passed on, and the ends of the words that wait, were the last
  // level's slots.
  std::memset(gPassedOn, 0, sizeof gPassedOn);
  for (WaitingStop& waiting : gWaitingStop) waiting = WaitingStop();
  for (int32_t p = 0; p < kMaxPlayers; p++) ForgetPassedOnParts(p);
  std::memset(gSyncHead, 0, sizeof gSyncHead);
  gSyncSent = 0;
  gSyncChecked = 0;
  gInputAccumulator = InputAccumulator{};
  gOutOfSync = 0;
  std::memset(gFramesAtMasterWord, 0, sizeof gFramesAtMasterWord);
  gLeft = false;
  gLevelFramesOver = false;
  gQuitAskedAt = 0;
  std::memset(gLeaveNamed, 0, sizeof gLeaveNamed);
  gLastPacketsBy = 0;
  gNextLevelInputsWait = false;
}

void netPollInputDue() {
  if (gOnlineService == kServiceTen && ++gPollCount % kTenIdleCalls == 0) tenIdle();
  // A barrier takes no sample (one that draws its quit question polls).
  if (gGameClock.load() < gNextInputTime || !gInputActive || gBarrierDepth > 0) return;
  // Before its level has started a network game keeps no input: the level
  // start empties the FIFO.  Samples taken then (the start-up waits for the
  // others for as long as it takes) would use up the input script's first
  // samples, so a scripted sample would land on another tick from run to run.
  if (gNetPlayers > 1 && !gGameStarted) return;
  gNextInputTime += 4;
  netExchangeInput();
}

void netExchangeInput() {
  if (gNetPlayers > 1 || netPeersStillWaiting()) {
    gSampling = true;
    netProcessPackets();
    gSampling = false;
  }
  if (gOnlineService == kServiceMpath ? !mpathTiming() : FarAhead()) return;
  if (InputHeldBack()) return;
  // The lead is judged by the peers' heads, which may themselves be a whole
  // FIFO ahead of the ticks here: the local input, like a peer's, waits for
  // a slot that has been run.
  if (!FifoRoom(myconnectindex, 1)) return;

  uint32_t& head = gNetFifoHead[myconnectindex];
  int32_t moves = MovesPerPacket();
  // With a tick limit a network game's input ends where its ticks do (at
  // the end of a packet of moves): a peer given a later limit finds the
  // end and stops there too (netPeerStopped).
  if (gNetPlayers > 1 && head % uint32_t(moves) == 0 && !rcRunsBeforeTheStop(head - gNetFifoTail)) {
    // The slaves still get what comes of theirs.
    if (MastersFrames()) SendMasterFrames(true);
    return;
  }

  if (gGameStarted) gPlayed = true;
  rcBeforeInputSample();
  ctrlSampleInput();
  Accumulate(gInput);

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

void netSendInput() {
  uint32_t head = gNetFifoHead[myconnectindex];
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (p == myconnectindex || gLeaving[p]) continue;
    int32_t lag = int32_t(head - 1 - gNetFifoHead[p]);
    gMyMinLag[p] = std::min(gMyMinLag[p], lag);
    gMyMaxLag = std::max(gMyMaxLag, lag);
  }
  if (head % kLagPeriod == 0) {
    int32_t d = gMyMaxLag - gBufferJitter;
    gMyMaxLag = 0;
    if (d > 0) gBufferJitter += (d + 2) >> 2;
    if (d < 0) gBufferJitter -= (2 - d) >> 2;
    // A peer may run kFifoMaxLead slots ahead of the slowest head, and the
    // ticks here stay the reserve behind it: a larger reserve would let that
    // peer's inputs overrun the FIFO slots not yet run.
    gBufferJitter = std::min(gBufferJitter, kMaxBufferJitter);
    if (gOnlineService == kServiceTen) tenReportLag();
  }

  bool master = myconnectindex == gConnectFirst;
  bool reportDue = (head - 1) % kLagPeriod == 0;
  if (gOptions.netMode == kNetModeMasterSlave) {
    if (master) {
      SendMasterFrames(true);
      return;
    }
    PacketWriter w(kPacketSlaveInput);
    if (reportDue) {
      CorrectSlaveClock();
      ForgetMinLags();
    }
    w.Input(gInput);
    PutPendingSync(w);
    netSendPacket(gConnectFirst, w.data(), w.size());
    return;
  }
  PacketWriter w(kPacketBroadcastInput);
  if (reportDue && UsesLagBytes()) {
    if (myconnectindex == gLagMaster) {
      PutLagBytes(w);
    } else {
      CorrectSlaveClock();
      ForgetMinLags();
    }
  }
  w.Input(gInput);
  PutPendingSync(w);
  netBroadcastPacket(w.data(), w.size());
}

void netBarrier(NetBarrierPurpose purpose) { WaitAtBarrier(netBarrierCountIndex(purpose, 0), 0); }

namespace {

// This machine's tick limit (DREKO_TICKS), for the others to judge its stop
// by: a departure passed on that names its sender, with one (empty) input,
// whose end is the limit: the game's own packet, so that no record's layout
// changes.  It goes before the start-up's barrier packet, so every peer has
// it before the game.
void TellTickLimit() {
  int64_t limit = rcTickLimit();
  if (limit < 0) return;
  PacketWriter w(kPacketDeparturePassedOn);
  w.Int32(myconnectindex);
  w.Int32(myconnectindex);
  w.Int32(int32_t(std::min<int64_t>(limit, INT32_MAX)));
  w.Int32(0);
  w.Input(PlayerInput());
  netBroadcastPacket(w.data(), w.size());
}

}  // namespace

void netStartUpBarrier() {
  if (gNetPlayers < 2) return;
  TellTickLimit();
  WaitAtBarrier(kBarrierStartUp, 0, false);
}

void netLeaveBarrier() { WaitAtBarrier(DepartureCount(myconnectindex, 1), kLeaveWaitMs); }

void netLevelStartBarrier() {
  gStartingLevel = true;
  netBarrier(kBarrierLevelStart);
  gStartingLevel = false;
  if (gQuitGame) return;
  gLevelFramesOver = true;
  gNextLevelInputsWait = true;
  // A departure that waited for this barrier is taken now.  Those who left
  // at the last level's end are placed in this level and gone before its
  // first tick, on every machine alike, wherever each took the departure
  // (netResetState); a master/slave master's ends the game here.
  TakeHeldPacketsWithoutInputs();
  // So is one seen beyond a loss whose leaver fell silent while this
  // machine waited at the statistics screen's barrier (which waited for it
  // no more then): every machine runs a departure's barriers before its
  // level's first tick, or none does, so that the last barrier before it
  // is one and the same everywhere.
  for (int p = gConnectFirst; p >= 0 && !gQuitGame;)
    if (GoneWithLostMoves(p)) {
      TakeLostDeparture(p);
      p = gConnectFirst;
    } else {
      p = gConnectNext[p];
    }
  for (int p = 0; p < kMaxPlayers; p++) gLeaveAt[p] = gNetFifoTail;
  netApplyDepartures();
}

void netLeaveGame() {
  // It left in a barrier, where a tick's quit may still wait.
  if (gLeft) return;
  // A master's ticks may have run slots not yet forwarded: the slaves end
  // at its departure, so they get those first.
  netForwardFrames();
  SendDeparture();
  netLeaveBarrier();
  EndAfterLeave();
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
  sndPlaySfx(kRemoteSoundBase + n, kRemoteSoundVolume, -1, false);
}

void netSendMessage(int32_t sender, const char* text) {
  if (gNetPlayers < 2 || !text) return;
  uint8_t packet[kNetPacketSize];
  netBroadcastPacket(packet, MessagePacket(sender, text, packet));
}

void netSendFragText(const char* text) {
  if (gNetPlayers < 2 || !text || !*text) return;
  if (gOnlineService == kServiceTen) {
    tenReportKill(text);
    return;
  }
  uint8_t packet[kNetPacketSize] = {kPacketFragText};
  size_t n = std::min(std::strlen(text), size_t(kNetPacketSize - 2));
  std::memcpy(packet + 1, text, n);
  packet[1 + n] = '\0';
  netBroadcastPacket(packet, int32_t(2 + n));
}

bool netPeersStillWaiting() {
  return CommitInUse() && gCommit->players > 1 && (!commitAllAcknowledged() || commitAcknowledgementOwed());
}

void netSendKeepAlives() {
  int64_t sentBefore = plt::NetDriverStatsOf(&gCommit->block).framesSent;
  int32_t last = 0;
  // A player that left sends none: its departure and barrier stay its last
  // two packets, which go again to one that lacks them (below).
  for (int32_t i = 0; i < kKeepAliveAttempts && gNetPlayers > 1 && !gLeft; i++) {
    if (i == 0 || gGameClock.load() >= last + 4) {
      uint8_t packet = kPacketKeepAlive;
      netBroadcastPacket(&packet, 1);
      last = gGameClock.load();
    }
    timerIdlePoll();
  }
  // The others may still need this machine's last barrier packet and the
  // inputs before it to finish their ticks and pass their barriers: the
  // frames are resent until acknowledged, and every few units a frame takes
  // this side's acknowledgement back.  What went after that barrier (the
  // keep-alives above) nobody needs, and a peer that has ended never
  // acknowledges it.  A peer that has ended falls silent: one not heard for
  // kFlushQuietMs is not waited for, whatever the others still send.
  // Those who left are waited for too: a leaver waits at its barrier for
  // this machine's packet.
  if (!CommitInUse() || gCommit->players < 2) return;
  int32_t acknowledged = gGameClock.load();
  int64_t waitedFrom = NowMs();
  auto awaited = [&] {
    for (int32_t p = 0; p < gCommit->players; p++) {
      if (p == myconnectindex || !commitAwaitsArrival(p)) continue;
      if (std::min(SilentFor(p), gListenedAt - waitedFrom) < kFlushQuietMs) return true;
    }
    return false;
  };
  // A player that left and has ended is not waited for, nor one never
  // heard from.
  auto forgetGone = [] {
    for (int32_t p = 0; p < gCommit->players; p++) {
      const CommitConnection& c = gCommit->connection[p];
      if (p != myconnectindex && ((c.left && SilentFor(p) >= kHushAfterMs) || c.framesHeard == 0)) commitPeerGone(p);
    }
  };
  // A player that left waits a little only, and no longer once one who
  // stays has all it sent: that one passes its departure on to the others
  // (in master/slave mode the master, whose frames hold every input).
  auto onePassesItOn = [] {
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
      const CommitConnection& c = gCommit->connection[p];
      bool holdsInputs = gOptions.netMode != kNetModeMasterSlave || p == gConnectFirst;
      if (p != myconnectindex && !c.left && holdsInputs && c.outNeeded > 0 && !commitAwaitsArrival(p)) return true;
    }
    return false;
  };
  // A leaver's wait is part of its leave: one that lasts names whom it
  // waits for, as the leave's barrier does.
  auto lacksOurs = [](int32_t p) { return !gCommit->connection[p].left && commitAwaitsArrival(p); };
  for (;;) {
    DrainFrames();
    forgetGone();
    if (!awaited() || NowMs() - waitedFrom >= kFlushLimitMs ||
        (gLastPacketsBy != 0 && (NowMs() >= gLastPacketsBy || onePassesItOn())))
      break;
    // A slave that ends with its master did not choose to leave: its wait
    // names nobody.
    if (gLeft && !gMasterQuit && TellLeaving(waitedFrom, lacksOurs)) DrawWaitScreen();
    AcknowledgeWhileWaiting(&acknowledged);
    netWaitAUnit();
  }
  // A last frame to each peer takes this side's acknowledgement of what it
  // sent: one that waits for it need not wait for this machine's silence.
  // What a peer still lacks of the packets it must have goes once more,
  // each frame a few times running (commitFarewell), after every frame that
  // came in sequence (one such frame after a departure seen beyond a loss
  // says that the player still sends).  Nobody sends them again: a peer
  // that stood silent (stopped, or starved on a lossy link) while this
  // machine's stop barrier packet was lost to it would otherwise wait at
  // its stop for ever.
  for (int32_t p = 0; p < gCommit->players; p++) {
    if (p == myconnectindex) continue;
    commitAcknowledge(p);
    if (commitAwaitsArrival(p)) commitFarewell(p, kFarewellCopies);
  }
  plt::NetDriverStats stats = plt::NetDriverStatsOf(&gCommit->block);
  std::printf("Network: %lld frames of %lld bytes sent, %lld frames of %lld bytes received, %lld frames sent at "
              "shut-down\n",
              static_cast<long long>(stats.framesSent), static_cast<long long>(stats.bytesSent),
              static_cast<long long>(stats.framesReceived), static_cast<long long>(stats.bytesReceived),
              static_cast<long long>(stats.framesSent - sentBefore));
}

void netFlushAfterFailure() {
  if (!CommitInUse() || gNetPlayers < 2) return;
  // A peer never heard from (one that never came) acknowledges nothing.
  auto unacknowledged = [](int32_t p) {
    const CommitConnection& c = gCommit->connection[p];
    return p != myconnectindex && c.framesHeard > 0 && c.outAcked < c.outNext;
  };
  auto awaited = [&] {
    for (int32_t p = 0; p < gCommit->players; p++)
      if (unacknowledged(p)) return true;
    return false;
  };
  // The peers ask again for what they missed, by their own clocks; this one
  // may stand still (the virtual clock) or stop at any moment.
  int64_t end = NowMs() + kFailureFlushMs;
  while (awaited() && NowMs() < end) {
    DrainFrames();
    commitWait(1);
    timerIdlePoll();
  }
  // Nobody sends this machine's last packets (its line, its abort) again:
  // what a peer lacks of them goes a few times more, and one that cannot
  // take it all sees the abort at least beyond what it lost.
  for (int32_t p = 0; p < gCommit->players; p++)
    if (unacknowledged(p)) commitFarewell(p, kFarewellCopies);
}

void netPlayerLeave(int32_t n) {
  if (n < 0 || n >= kMaxPlayers || !Connected(n)) return;
  gLeaving[n] = false;
  gDeparting[n] = false;
  gSeenLeaving[n] = false;
  gLostMovesTold[n] = 0;
  gLacksMoves[n] = 0;
  for (uint32_t& lacks : gLacksMoves) lacks &= ~(1u << n);
  char text[80];
  std::snprintf(text, sizeof text, "%s left the game with %d frags.", gPlayerProfile[n].name,
                int(gPlayerTable[n].fragCount));
  viewPostMessage(text);
  if (gGameStarted) {
    int nSprite = gPlayerTable[n].spriteIndex;
    if (nSprite >= 0 && nSprite < kMaxSprites) {
      if (sprite[nSprite].extra > 0) seqStop(kSeqSprite, sprite[nSprite].extra);
      actQueueStatus(nSprite, kStatFree);
    }
    if (gViewIndex == n) {
      gViewIndex = myconnectindex;
      gViewedPlayer = myconnectindex;
    }
  }
  bool wasMaster = gConnectFirst == n;
  bool endsWithMaster = wasMaster && gOptions.netMode == kNetModeMasterSlave;
  // A slave ends with its master, wherever it stands: it tells the others
  // as it goes, the master too (the word that it went may be another's),
  // so that nobody waits for it.  Its shut-down still waits for the
  // master, which may wait at its leave barrier for this slave's packets.
  if (endsWithMaster && !gLeft && !gDemo.playing) {
    SendDeparture();
    NeedDepartureArrival();
  }
  if (wasMaster) {
    gConnectFirst = gConnectNext[n];
  } else {
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      if (gConnectNext[p] == n) gConnectNext[p] = gConnectNext[n];
  }
  gConnectNext[n] = -1;
  if (CommitInUse()) commitPeerLeft(n);
  if (endsWithMaster) {
    gMasterQuit = 1;
    gQuitGame = 1;
    gQuitRequest = 1;
  }
  gNetPlayers--;
  gConnectCount = int16_t(std::max(gConnectCount - 1, 1));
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
  if (gNetPlayers < 2 || gGameSettings.gameType == 0) return;
  auto everyoneHas = [] {
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      if (int32_t(gSyncHead[p] - gSyncChecked) <= 0) return false;
    return true;
  };
  bool ten = gOnlineService == kServiceTen;
  while (!gOutOfSync && everyoneHas()) {
    const uint32_t(*entry)[kSyncWords] = gSyncHistory[gSyncChecked % kSyncHistorySize];
    uint32_t mine = ten ? tenSyncByte(entry[myconnectindex]) : 0;
    for (int p = gConnectFirst; p >= 0 && !gOutOfSync; p = gConnectNext[p]) {
      if (p == myconnectindex) continue;
      char text[64];
      int n = std::snprintf(text, sizeof text, "OUT OF SYNC (%d):", p);
      bool differs = false;
      if (ten) {
        differs = entry[p][0] != mine;
      } else {
        for (int w = 0; w < kSyncWords; w++) {
          if (entry[p][w] == entry[gConnectFirst][w]) continue;
          differs = true;
          n += std::snprintf(text + n, sizeof text - size_t(n), " %d", w);
        }
      }
      if (!differs) continue;
      viewSetMessageLine(text);
      gOutOfSync = 1;
    }
    gSyncChecked++;
  }
}

const char* netGameSettingsFault(const NetGameSettings& s) {
  if (s.gameType < 1 || s.gameType > 3) return "GameType";
  if (s.difficulty > 4) return "GameDifficulty";
  if (s.monsters > 2) return "MonsterSettings";
  if (s.userMap) {
    // Only a bare file name: the map is looked for in the user map folder of
    // every machine alike.
    const char* name = s.userMapName;
    size_t length = strnlen(name, sizeof s.userMapName);
    if (length == 0 || length == sizeof s.userMapName || std::strpbrk(name, "/\\:") != nullptr ||
        std::strstr(name, "..") != nullptr)
      return "UserMapName";
    return nullptr;
  }
  if (s.episode >= gEpisodeCount) return "EpisodeID";
  if (s.level >= gEpisodeInfo[s.episode].nLevels) return "LevelID";
  return nullptr;
}

void netWatchInputWaits() {
  if (gNetPlayers < 2) return;
  // Nobody samples on the end screen: the ticks wait for nothing there.
  bool due = gInputActive && int32_t(gNetFifoHead[myconnectindex] - gNetFifoTail) > 0;
  bool masterSlave = gOptions.netMode == kNetModeMasterSlave;
  bool master = myconnectindex == gConnectFirst;
  // This machine's own input can be what the ticks lack: its packets to a
  // peer wait to be acknowledged.
  char why[48] = "";
  int32_t holder = -1;
  if (gInputActive && InputHeldBack()) {
    for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
      if (p != myconnectindex && !gDeparting[p] && (holder < 0 || commitUnacknowledged(p) > commitUnacknowledged(holder)))
        holder = p;
    if (holder >= 0) std::snprintf(why, sizeof why, "%d packets unanswered", int(commitUnacknowledged(holder)));
  }
  // A slave waits for the master's frames, which hold every input.
  auto inputFrom = [=](int32_t p) {
    return due && gNetFifoHead[p] == gNetFifoTail && (master || !masterSlave || p == gConnectFirst);
  };
  // Nothing from a peer says more than what it left unanswered.
  if (holder >= 0 && inputFrom(holder)) holder = -1;
  // A slave tells its own stand too, whatever the master's reports do: the
  // other slaves it does not hear either (the master waits for their input,
  // as every machine that runs speaks to every other) are named, else the
  // master.
  bool slave = masterSlave && !master;
  bool stands = slave && inputFrom(gConnectFirst);
  if (!stands) gStoodSince = 0;
  if (stands && gStoodSince == 0) gStoodSince = NowMs();
  gStoodOnSilentMaster = stands && !Answering(gConnectFirst);
  auto unheardSlave = [=](int32_t p) {
    return stands && p != gConnectFirst && p != myconnectindex && !Answering(p) && !gDeparting[p];
  };
  bool anyUnheard = false;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) anyUnheard = anyUnheard || unheardSlave(p);
  auto waitingFor = [=](int32_t p) {
    if (p == holder) return true;
    if (!slave) return inputFrom(p);
    return p == gConnectFirst ? stands && !anyUnheard : unheardSlave(p);
  };
  WatchWaits(waitingFor, [=](int32_t p) { return p == holder ? why : WaitWhy(p); }, masterSlave && master);
  // While another slave holds the stand up, the master is not whom this
  // one waits for: its wait begins once that one is heard again.
  if (anyUnheard) gStoodSince = NowMs();
  if (masterSlave && master) KeepSlavesHearing(waitingFor);
}

void netTakeHeldSettings() {
  gEpisodesRead = true;
  if (!gSettingsHeld) return;
  gSettingsHeld = false;
  TakeSettings(gHeldSender, gHeldSettings);
}

void netQuitIfStalled() {
  int64_t now = NowMs();
  if (gStallSince == 0 || gNetFifoTail != gStallTail) {
    gStallTail = gNetFifoTail;
    gStallSince = now;
  }
  if (!gQuitRequest || gQuitGame || gNetPlayers < 2) return;
  if (gQuitAskedAt == 0) {
    gQuitAskedAt = now;
    gClosedAtAsk = WindowCloseAsked();
    gQuitSlot = gNetFifoHead[myconnectindex] - 1;
    std::memset(gLeaveNamed, 0, sizeof gLeaveNamed);
  }
  // The tick that takes the quit waits for those whose inputs have not
  // reached the slot that carries it.
  TellLeaving(gQuitAskedAt, [](int32_t p) {
    return !gLeaving[p] && !gDeparting[p] && int32_t(gQuitSlot - gNetFifoHead[p]) >= 0;
  });
  // Asked again: a menu opened meanwhile (F10, Escape), or the window closed.
  bool again = menuIsOpen() || (!gClosedAtAsk && WindowCloseAsked());
  if (again || now - gQuitAskedAt >= kStalledQuitMs || now - gStallSince >= kStalledQuitMs) netLeaveGame();
}

namespace {

// Whether another player than the leaver stays: one seen leaving beyond a
// loss stays until it has been silent as long as counts as gone (its
// frames may still bring what it held), or does not count at all.
bool AnotherStays(int32_t leaver, bool seenLeavingStays) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p != myconnectindex && p != leaver && !gDeparting[p] && !gLeaving[p] &&
        !(StillSeenLeaving(p) && (!seenLeavingStays || Silent(p))))
      return true;
  return false;
}

}  // namespace

// Whether the player's departure is this machine's alone to take: in
// broadcast mode nobody else stays (one whose own departure was seen
// beyond a loss, silent since, has gone too), and in master/slave mode the
// master's frames decide where a slave's inputs end, and a master who
// leaves ends the game.
bool DecidesAloneOn(int32_t leaver) {
  return gOptions.netMode == kNetModeMasterSlave || !AnotherStays(leaver, true);
}

namespace {

// Whether another player who stays has a leaver's last moves for this
// machine: it took the departure (its word of the departure's first
// barrier came: it waits there for this one and passes the departure on;
// one that stopped passes on only what it holds), or its departure passed
// on is coming.
bool PassesOn(int32_t player, int32_t leaver) {
  return (!Stopped(player) && gBarrierCount[player][DepartureCount(leaver, 1)] > 0) ||
         gPassedOnParts[player][leaver].gathering;
}

// Whether another player may yet have a leaver's last moves for this
// machine: it stays (one seen leaving beyond a loss stays until it counts
// as gone), and it passes them on or has not said that it lacks them,
// however long it has been silent: a stopped or starved machine brings
// them once it runs again.
bool MayHaveThem(int32_t player, int32_t leaver) {
  return player != myconnectindex && player != leaver && !gLeaving[player] && !gDeparting[player] &&
         !GoneWithLostMoves(player) && (PassesOn(player, leaver) || !(gLacksMoves[player] >> leaver & 1));
}

// The player to name as the one the leaver's last moves come from, or -1:
// one that passes them on, else one that may have them.  One that left
// itself has only what its frames still bring: it is named only while they
// come ahead of a loss, or in sequence, lately.
int32_t MayPassOn(int32_t leaver) {
  int32_t maybe = -1;
  auto lately = [](int64_t at) { return at != 0 && gListenedAt - at < kSilentMs; };
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (!MayHaveThem(p, leaver)) continue;
    if (PassesOn(p, leaver)) return p;
    if (maybe < 0 && (!StillSeenLeaving(p) || lately(gAheadAt[p]) || lately(gBroughtAt[p]))) maybe = p;
  }
  return maybe;
}

bool AnyMayHaveThem(int32_t leaver) {
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (MayHaveThem(p, leaver)) return true;
  return false;
}

// This machine lacks the leaver's last moves as well, and says so once
// (kBarrierLacksMoves), so that the others that lack them wait for it no
// more.
void SayLacksThem(int32_t leaver) {
  if (gLacksMoves[myconnectindex] >> leaver & 1) return;
  gLacksMoves[myconnectindex] |= 1u << leaver;
  uint8_t word[kBarrierWordSize] = {kPacketBarrier, kBarrierLacksMoves, uint8_t(leaver)};
  netBroadcastPacket(word, kBarrierWordSize);
}

// Once a leaver seen beyond a loss has been silent long enough to count as
// gone, this machine says that it waits for its last moves, and again from
// whom once one of the others is known to have them.  Where every other
// player has left too (seen beyond a loss, and not yet silent), only one
// whose frames may still bring them is named.
void TellLostMovesAwaited(int32_t leaver, int32_t holder) {
  bool othersStay = AnotherStays(leaver, false);
  bool named = holder >= 0 && (PassesOn(holder, leaver) || !othersStay);
  if (!named && !othersStay) return;
  int told = named ? 2 : 1;
  if (gLostMovesTold[leaver] >= told) return;
  gLostMovesTold[leaver] = told;
  char text[160];
  int n = std::snprintf(text, sizeof text, "Player %s left: its last moves to come from ",
                        PlayerTag(leaver).text);
  if (named)
    std::snprintf(text + n, sizeof text - size_t(n), "player %s", PlayerTag(holder).text);
  else
    std::snprintf(text + n, sizeof text - size_t(n), "the players who stay");
  viewPostMessage(text);
}

bool GoneWithLostMoves(int32_t p) {
  return p != myconnectindex && StillSeenLeaving(p) && !gDeparting[p] && !gLeaving[p] && Silent(p);
}

// What the leaver sent last was lost: this machine takes its departure at
// the inputs that came.
void TakeLostDeparture(int32_t leaver) {
  char text[96];
  std::snprintf(text, sizeof text, "Player %s left: what it sent last was lost", PlayerTag(leaver).text);
  viewPostMessage(text);
  MarkDeparting(leaver);
  if (CommitInUse()) commitPeerGone(leaver);
  TakeDeparture(leaver);
}

void TellLostMovesLacked() {
  if (gNetPlayers < 2 || !gGameStarted) return;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (GoneWithLostMoves(p) && !DecidesAloneOn(p)) SayLacksThem(p);
}

}  // namespace

void netTakeLostDepartures() {
  if (gNetPlayers < 2 || !gGameStarted) return;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p]) {
    if (!GoneWithLostMoves(p)) continue;
    // At the statistics screen this machine has run the level's last tick,
    // which needed every player's input: what the leaver sent after that is
    // of no use.  Its departure's barriers pass on what it sent before to
    // any player still short of the level's end.
    if (gEndGameMgr.active || DecidesAloneOn(p)) {
      TakeLostDeparture(p);
      return;
    }
    // Another player who stays may have what this machine lacks, and pass
    // it on however long a stopped or starved machine takes to bring it.
    SayLacksThem(p);
    TellLostMovesAwaited(p, MayPassOn(p));
    if (AnyMayHaveThem(p)) continue;
    LostMovesText line;
    LostMovesLine(p, true, line);
    ThrowError("%s", line);
  }
}

void netForwardFrames() {
  if (MastersFrames()) SendMasterFrames(false);
}

void netForwardBeforeTick() {
  if (MastersFrames() && !gLeft && !gStopping && int32_t(gNetFifoTail - gMasterFifoTail) >= 0)
    SendMasterFrames(false);
}

namespace {

// This machine stopped: the players it stops with hold up its next tick, or
// (0) its own tick limit.  It says so before its stop's barrier packet, in
// a departure passed on that names its sender (type 6, the game's own),
// without inputs: its FIFO head, and the players its stop names as first
// slot.
void SendStopNotice() {
  gStopping = true;
  if (!gStopByPeer) gStopWith = 1u << myconnectindex;
  PacketWriter w(kPacketDeparturePassedOn);
  w.Int32(myconnectindex);
  w.Int32(myconnectindex);
  w.Int32(int32_t(gNetFifoHead[myconnectindex]));
  w.Int32(int32_t(gStopWith));
  netBroadcastPacket(w.data(), w.size());
}

// The players that stopped whose input the next tick here lacks, a bit
// each: a slave heeds the master alone, whose frames hold every input and
// go out whole before its stop.
uint32_t StoppedAhead() {
  bool slave = gOptions.netMode == kNetModeMasterSlave && myconnectindex != gConnectFirst;
  uint32_t stopped = 0;
  for (int p = gConnectFirst; p >= 0; p = gConnectNext[p])
    if (p != myconnectindex && Stopped(p) && !gLeaving[p] && !gDeparting[p] && (!slave || p == gConnectFirst) &&
        gNetFifoHead[p] == gNetFifoTail && gHeld[p].empty())
      stopped |= 1u << p;
  return stopped;
}

}  // namespace

void netStopBarrier() {
  if (gNetPlayers < 2 || gLeft || gStopping) return;
  netForwardFrames();
  SendStopNotice();
  netBarrier(kBarrierStop);
}

bool netPeerStopped() {
  if (gNetPlayers < 2 || gLeft || gStopping) return false;
  uint32_t stopped = StoppedAhead();
  if (stopped == 0) return false;
  // Each names those that reached their own limits: itself, or those it
  // stopped with (the master names the slaves whose input ended its
  // frames).  In broadcast mode the inputs of those that stopped with them
  // may run further, and are not what the next tick lacks.
  uint32_t named = 0;
  for (int32_t p = 0; p < kMaxPlayers; p++)
    if (stopped >> p & 1) named |= gStopNames[p];
  named &= ~(1u << myconnectindex);
  std::vector<int32_t> names;
  for (int32_t p = 0; p < kMaxPlayers; p++)
    if ((named ? named : stopped) >> p & 1) names.push_back(p);
  std::string text = "Stopped with player ";
  for (size_t i = 0; i < names.size(); i++) {
    if (i > 0) text += i + 1 < names.size() ? ", player " : " and player ";
    text += PlayerTag(names[i]).text;
  }
  // Without names it cannot tell why they stopped.
  if (named) text += names.size() > 1 ? " at their tick limits" : " at its tick limit";
  viewPostMessage(text.c_str());
  gStopByPeer = true;
  gStopWith = named;
  return true;
}

bool netStopped() { return gStopping; }

bool netLeft() { return gLeft; }

bool netWaiting() { return gBarrierDepth > 0; }

bool netWaitShown() { return gBarrierDepth > 0 && !gScreenAsksForKey; }

void netResetModule() {
  // The last game's departures are over with it: the state reset below
  // would otherwise take those still waiting, and send for them.
  for (auto& held : gHeld) held.clear();
  std::memset(gLeaving, 0, sizeof gLeaving);
  netResetState();
  for (auto& slot : gFifoInput)
    for (PlayerInput& in : slot) in = PlayerInput();
  std::memset(gBarrierCount, 0, sizeof gBarrierCount);
  gBufferJitter = 0;
  gNetPlayers = 1;
  gMaxPacketSent = 0;
  gOnlineService = kServiceCommit;
  gTransport = nullptr;
  gStartingLevel = false;
  gSettingsHeld = false;
  gEpisodesRead = false;
  std::memset(gLastText, 0, sizeof gLastText);
  std::memset(gWaitSince, 0, sizeof gWaitSince);
  std::memset(gWaitLineShown, 0, sizeof gWaitLineShown);
  gSlavesToldAt = 0;
  gWaitsWatchedAt = 0;
  gStoodSince = 0;
  gStoodOnSilentMaster = false;
  gPollCount = 0;
  std::memset(gLeaving, 0, sizeof gLeaving);
  std::memset(gDeparting, 0, sizeof gDeparting);
  std::memset(gSeenLeaving, 0, sizeof gSeenLeaving);
  std::memset(gAheadAt, 0, sizeof gAheadAt);
  std::memset(gBroughtAt, 0, sizeof gBroughtAt);
  std::memset(gLostMovesTold, 0, sizeof gLostMovesTold);
  std::memset(gLacksMoves, 0, sizeof gLacksMoves);
  std::memset(gPassedOn, 0, sizeof gPassedOn);
  std::memset(gSpokeAt, 0, sizeof gSpokeAt);
  gBarrierDepth = 0;
  gTakingDeparture = false;
  std::memset(gDepartureStage, 0, sizeof gDepartureStage);
  gAwaitedWord = -1;
  gWaitQuittable = true;
  gSampling = false;
  std::memset(gHeardAt, 0, sizeof gHeardAt);
  gListenedAt = 0;
  gStallSince = 0;
  gPlayed = false;
  std::memset(gToldRemovedAt, 0, sizeof gToldRemovedAt);
  gRemovedBy = -1;
  std::fill(std::begin(gStopBase), std::end(gStopBase), -1);
  std::fill(std::begin(gTickLimit), std::end(gTickLimit), -1);
  std::memset(gStopNames, 0, sizeof gStopNames);
  gStopping = gStopByPeer = false;
  gStopWith = 0;
  SnapshotLagList();
  commitResetState();
  gCommit->aheadWatch = NoteLeavingAhead;
}
