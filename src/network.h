// The network layer: the input FIFO that every game runs through, one
// player or eight, the input exchange, barriers, departures and the
// synchronisation records that show whether the machines still agree.
//
// - Every 4 clock units (netPollInput, shell.h) the local input is sampled,
//   accumulated up to the moves-per-packet boundary and stored at the local
//   FIFO head; a game tick runs slot gNetFifoTail once every connected
//   player's head is past it.
// - Slot numbers grow without bound and are taken modulo 256.
// - With one player the exchange ends after the local slot (and the copies
//   for any other connection); in a network game it goes on with the lag,
//   the jitter reserve and the input packet (broadcast, or master/slave).
// - Packets go through the transport of the online service (NetTransport);
//   every packet from a peer is decoded with a bounded reader, and one that
//   ends early, names another sender than the transport's or names a player
//   outside the connection list is dropped.  Inputs that find no room in the
//   FIFO wait, with what their sender sent after them (barrier packets
//   apart), until the ticks make room.  A player leaves once: its first
//   departure or abort marks it as going, even while that packet waits;
//   later ones are dropped.
// - All machines of one game must run the same moves per packet and network
//   mode: the packets do not carry them.
// - A sync record is four words: one random draw, then over the players the
//   XOR of the dword sums of the packed player record (bytes 34..897), the
//   player's sprite and its extension record.  A record never holds a
//   pointer, so equal worlds give equal records on every machine.
// - Main thread only; gGameClock is written with one atomic operation.
#pragma once

#include <cstdint>

#include "src/actor_services.h"
#include "src/controls.h"
#include "src/settings.h"

constexpr int32_t kInputFifoSize = 256;
constexpr int32_t kSyncHistorySize = 256;
constexpr int32_t kSyncWords = 4;
constexpr int32_t kNetPacketSize = 576;
// The local head may run this far ahead of the slowest player, and never
// more than the FIFO beyond the slot the next tick runs.
constexpr int32_t kFifoMaxLead = 200;

enum NetPacketType : uint8_t {
  kPacketMasterFrame = 0,
  kPacketSlaveInput = 1,
  kPacketBroadcastInput = 2,
  kPacketMessage = 3,
  kPacketRemoteSound = 4,
  kPacketFragText = 5,
  // i32 sender index, i32 leaver index, u32 the leaver's last slot + 1,
  // u32 first slot, then the leaver's inputs from that slot (broadcast mode):
  // a departure passed on by a player who took it to one that lacks it.
  // Without inputs, one naming the receiver tells it that it was removed,
  // and one naming the sender that the sender stopped at the tick limit.
  kPacketDeparturePassedOn = 6,
  kPacketPlayerLeaves = 7,
  // u8 purpose (NetBarrierPurpose), u8 player: the leaver for a departure's
  // two barriers, 0 for the others.
  kPacketBarrier = 250,
  kPacketProfile = 251,
  kPacketGameSettings = 252,
  kPacketKeepAlive = 254,
  kPacketAbort = 255,
};

enum OnlineService : int32_t {
  kServiceCommit = 0,  // the external driver transport, the default
  kServiceMpath = 1,
  kServiceEngage = 2,
  kServiceHeat = 3,
  kServiceTen = 4,
};
extern int32_t gOnlineService;

// What the layer needs of a transport.  receive returns the length of one
// packet copied into buffer (at most size bytes) with its sender, 0 when
// none is waiting; wait sleeps until a packet may be waiting (may be null).
struct NetTransport {
  void (*send)(int32_t player, const uint8_t* data, int32_t length);
  void (*broadcast)(const uint8_t* data, int32_t length);
  int32_t (*receive)(int32_t* sender, uint8_t* buffer, int32_t size);
  void (*wait)(int32_t milliseconds);
};
// The transport in use: the online service's, chosen by netInitUsers, or a
// test's own.
void netUseTransport(const NetTransport* transport);
// The wall clock, in milliseconds, of the layer's timers (wait reports,
// silence, the hush of silent peers, passing a departure on, the stalled
// quit, the leave limit); null restores the steady clock.  Tests set one
// they move by hand.
using NetWallClock = int64_t (*)();
void netSetWallClock(NetWallClock clock);

// ---- Encoded input -----------------------------------------------------------

constexpr int32_t kEncodedInputMin = 5;
constexpr int32_t kEncodedInputMax = 11;
// Writes the 5..11 bytes of an input (flags byte bits 0..4 mark the
// optional fields present); returns the length.
int32_t netEncodeInput(const PlayerInput& input, uint8_t* out);
// Decodes into a zeroed input; the bytes used, 0 when the data ends early.
int32_t netDecodeInput(const uint8_t* data, int32_t length, PlayerInput* input);

// ---- Input FIFO --------------------------------------------------------------

extern PlayerInput gFifoInput[kInputFifoSize][kMaxPlayers];
extern uint32_t gNetFifoHead[kMaxPlayers];  // next slot each player fills
extern uint32_t gNetFifoTail;               // next slot a tick runs
extern uint32_t gMasterFifoTail;            // next slot the master forwards
extern uint32_t gPredictTail;               // next local slot the view predicts
extern int32_t gNextInputTime;              // game clock of the next sample

// Samples summed or ORed up to a packet boundary.
struct InputAccumulator {
  uint32_t flags;
  int32_t forward, turn, strafe;
  uint32_t buttons, actions, items;
  uint8_t weapon;  // the last non-zero choice
  int32_t look;    // the last value
};
extern InputAccumulator gInputAccumulator;

// ---- Lag, sync, barriers -----------------------------------------------------

extern int32_t gMyMinLag[kMaxPlayers];
extern int32_t gOtherMinLag;
extern int32_t gMyMaxLag;
// FIFO entries the main loop keeps in reserve before running ticks; 0 with one player.
extern int32_t gBufferJitter;

extern uint32_t gSyncHistory[kSyncHistorySize][kMaxPlayers][kSyncWords];
extern uint32_t gSyncHead[kMaxPlayers];
extern uint32_t gSyncSent;
extern uint32_t gSyncChecked;
extern uint8_t gOutOfSync;

// What a barrier is for.  Each barrier word names its purpose, and a
// barrier waits for the others' words of that purpose alone, counted per
// purpose (a departure's two per leaver): no word of one barrier can pass
// another.
enum NetBarrierPurpose : uint8_t {
  kBarrierStartUp = 0,
  kBarrierLevelStart = 1,  // the level start's first: the last level's departures follow it
  kBarrierLevelPlay = 2,   // the level start's last, before its first tick
  kBarrierEndScreen = 3,   // the statistics screen's, from the player's key
  kBarrierLoaded = 4,      // a game loaded where no level ran
  kBarrierStop = 5,        // the tick limit's stop
  kBarrierDeparture = 6,   // a departure's first, and its leaver's own
  kBarrierDepartureDone = 7,
  kBarrierLacksMoves = 8,  // no barrier: the sender lacks the named leaver's last moves
};
constexpr int32_t kBarrierPurposes = 9;
constexpr int32_t kBarrierWordSize = 3;
// One count per purpose, and per leaver for a departure's two.
constexpr int32_t kBarrierCounts = kBarrierDeparture + 2 * kMaxPlayers;
// The count a word of the purpose (and leaver) adds to, -1 for none.
int32_t netBarrierCountIndex(int32_t purpose, int32_t leaver);
// The word of a count's barrier, kBarrierWordSize bytes.
void netBarrierWord(int32_t index, uint8_t* packet);

// The barrier words that came from each player (this machine's own: those
// it sent), by count index.
extern int32_t gBarrierCount[kMaxPlayers][kBarrierCounts];
extern uint8_t gNetPacket[kNetPacketSize];
extern int32_t gMaxPacketSent;
// Players at start-up, less those that left.
extern int32_t gNetPlayers;

// ---- Routines ----------------------------------------------------------------

void netInitUsers();
// Level start and after loading a game: clocks, FIFO counters, sync state.
void netResetState();
// What netPollInput does: an input exchange when the game clock has reached
// gNextInputTime and input is active, not while this machine waits at a
// barrier.  The exchange's read of the packets takes no departure: the
// engine's drawing polls in the middle of a frame, and a departure's
// barriers wait for the main loop's read.
void netPollInputDue();
void netExchangeInput();
// With two or more players, waits until every player has reached this
// barrier (its word of the purpose came), those going apart.  No time-out:
// a silent loss stops the game here (and after a few seconds the players
// waited for are named).  A departure that comes meanwhile is taken inside
// it, with its own barriers (but at the stop's), as a peer that has not
// come this far may wait for them.  The player may leave while it waits
// (QuitAskedInWait: F10's question, the menu's quit, the window closed):
// the barrier goes on as the leaver's (netLeaveBarrier), the game ends
// here (gQuitGame) and a line names whom it waited for; a quit asked at
// the statistics screen leaves from its barrier though nobody is left to
// wait for.  A machine that has left, or whose master did, waits at no
// such barrier.
void netBarrier(NetBarrierPurpose purpose);
// The start-up's wait for the other players: the same, but no window is
// open yet and no quit is read there.
void netStartUpBarrier();
// The barrier of a player who leaves the game: the same, but it goes on
// with a message once those it waits for have been heard from neither
// frame nor packet for 5 seconds (with the external driver every machine
// that runs sends its peers a frame every half second), and 30 seconds
// after the quit in any case, or at once when the player asks again.  A
// player that left from a wait (netBarrier) gives up after 2 seconds
// already.  One that does not answer is not waited for at shut-down
// either.  A line names each player it still waits for after a moment.
void netLeaveBarrier();
// The level start's first barrier: game settings that arrive while it waits
// were sent before their sender started this level and start no other.  A
// departure that comes while it waits is taken inside it, as at any
// barrier; then those held behind the last level's inputs and those seen
// beyond a loss whose leavers fell silent are taken, and every departure
// of the last level (taken at its end or at its statistics screen) takes
// effect before this level's players are placed.
void netLevelStartBarrier();
// Game settings are usable when this is null, else it names the options
// file's key of the first field that is not: GameType, GameDifficulty,
// MonsterSettings, EpisodeID, LevelID (a level of the episode list) or
// UserMapName (a user map needs a bare file name of 1..12 characters).  The
// sender, the peers and the level start all check by this one rule.
const char* netGameSettingsFault(const NetGameSettings& settings);
// Settings a peer sent before the start-up read the episode list are
// checked and taken now; the start-up calls it once the list is read, and
// settings that come later are taken at once (an empty list too).
void netTakeHeldSettings();
// Once per main-loop pass of a started game: a player whose input the next
// tick has waited for several seconds is named on screen and in the output
// (the barriers do the same for the players they wait for).
void netWatchInputWaits();
// Once per main-loop pass of a started game.  A quit the player asked for
// takes effect at the tick of the input that carries it, which a silent or
// slow peer holds back: when none has taken it 2 seconds after it was
// asked, or none has run for 2 seconds, or the player asks again (a menu
// opened, the window closed), the player leaves at once (the others take
// the departure at this machine's FIFO head, as ever).  Meanwhile the view
// names the players whose inputs the quit's tick waits for.
void netQuitIfStalled();
// Once per main-loop pass of a started game.  A player whose departure was
// seen only beyond a loss (in a frame the transport could not deliver), and
// that has then been silent for 5 seconds, left with its last packets lost.
// Where nobody can disagree (no other player stays, or master/slave mode,
// where the master's frames decide) its departure is taken at the inputs
// that came; otherwise another player that has the departure passes it on,
// and once every other player who stays has said that it lacks it too the
// game ends here and on every peer, naming the leaver.
void netTakeLostDepartures();
// The master of a master/slave game forwards every slot all inputs have
// reached (the exchange does so as it samples): before every barrier but
// between a departure's two, and before it leaves or stops.
void netForwardFrames();
// The main loop calls this before each tick: the master's frame of the slot
// the tick runs goes first, if it has not gone.  A level's end stops the
// samples while the ticks of the inputs that came still run, and the
// slaves need those frames to reach the statistics screen.
void netForwardBeforeTick();
// The barrier of the tick limit's stop (DREKO_TICKS): the master's frames
// forwarded, then the word that this machine stopped (a departure passed on
// that names its sender; the players its stop names), then the barrier,
// which waits until every other player has stopped too.  A player that
// stopped comes to no other barrier: none waits for it.  It passes on the
// departures it holds to those it waits for.  Once only.
void netStopBarrier();
// Once per main-loop pass, and at a barrier: whether the next tick waits
// for the input of a player that stopped (not going; for a slave, the
// master): the players were given different tick limits, and this one,
// whose limit is later or none, stops there too.  Says so on screen and in
// the output, naming those that reached their own limits.
bool netPeerStopped();
// Whether this machine has stopped so (netStopBarrier).
bool netStopped();
// Whether this machine's departure has gone out (it left, or ends with its
// master): a barrier of its waits for the others' barrier packets only,
// stopped or not.
bool netLeft();
// Whether this machine waits at a barrier (the menus' choices that would
// start a game do nothing then).
bool netWaiting();
// Whether the player sees this machine wait: at a barrier, but in a peer's
// departure taken at the statistics screen before the player's key, where
// the screen still asks for it.
bool netWaitShown();
// This player's departure, its leave barrier, and the end of the game here;
// once only.
void netLeaveGame();
void netSendProfile(int32_t player);
void netSendGameSettings();
// Remote sound n for everyone; always plays here too.
void netSendRemoteSound(int32_t player, int32_t n);
// Chat text from sender to everyone.
void netSendMessage(int32_t sender, const char* text);
// With two players or more, a non-empty text goes to every peer (packet 5;
// with TEN, reported to the service).
void netSendFragText(const char* text);
// A burst of keep-alives (with two players or more), then (with the
// external driver) until the others, those who left too, acknowledged this
// machine's last barrier packet and all before it: a peer not heard for 600
// clock units, or never heard, is not waited for, and the wait ends after
// 12,000 in any case.  A player that left sends no keep-alive and waits 1.5
// seconds at most, less once one who stays has all it sent; then its
// departure and barrier go a few times more to each that lacks them.
void netSendKeepAlives();
// With the external driver: whether a peer, one that left too, has not yet
// acknowledged all this machine sent it, or has not yet been told that all
// it sent came.  A player who left may still wait for its barrier packet,
// or for the acknowledgement of its own, so one left alone goes on
// answering.
bool netPeersStillWaiting();
// The fatal-error hook, after its abort packet: with the external driver,
// until the others (those ever heard from) have acknowledged every frame,
// for a few seconds at most; then its last two packets go a few times more
// to each that lacks them.
void netFlushAfterFailure();
// Player n left: message, its sprite removed, unlinked from the list.  A
// master/slave slave whose master left ends, and tells the others first.
void netPlayerLeave(int32_t n);
// A player's departure packet takes effect before the tick of the first slot
// it sent no input for (the FIFO head it had when the packet came, which is
// the same on every machine): the main loop calls this before each tick.
// At the statistics screen it waits for the next level's start (a master's
// of a master/slave game, which ends it, does not: where no level runs the
// slaves end at once, wherever its slot lies).
void netApplyDepartures();

// The record for the current world, with `first` as word 0.
void netSyncRecord(uint32_t first, uint32_t record[kSyncWords]);
// Draws one random number: the tick's schedule decides when.
void netCalcSyncChecksums();
// Once per main-loop pass in a game of two or more players.
void netCheckSync();

// ---- Packets -----------------------------------------------------------------

void netSendPacket(int32_t player, const uint8_t* data, int32_t length);
void netBroadcastPacket(const uint8_t* data, int32_t length);
// The length of the packet received (at most kNetPacketSize bytes), 0 when
// none is waiting; packets from outside the connection list are dropped.
int32_t netGetPacket(int32_t* sender, uint8_t* buffer);
void netProcessPackets();
// The exchange's steps after the local slot in a game of two or more
// players: lag, jitter and the input packets.
void netSendInput();

// How far this machine's FIFO head runs ahead of the slowest other player's.
int32_t netLeadOverPeers();
// Sleeps until a packet may have arrived, at most milliseconds.
void netWaitForPacket(int32_t milliseconds);
// One pass of a loop that waits for the network: a packet, at most a
// millisecond.  The virtual clock moves a unit per millisecond of such
// waits however many packets wake them; the real one moves by itself.
void netWaitAUnit();

// Start state of the layer (tests); sends nothing, whatever the last game
// left waiting.
void netResetModule();
