// The external driver transport, the network layer's default (online
// service 0): packets go to the multiplayer driver through its communication
// block (platform/netdriver.h), wrapped in frames that carry sequence
// numbers, acknowledgements, resend requests and a CRC-16, so that a link
// that loses, repeats, corrupts or reorders datagrams still delivers every
// packet once and in order.
//
// - The block is gCommit->block; the word after "net" on the command line
//   names the driver that fills it (never an address).  Without "net" the
//   game has one player whatever the online service.
// - Frame: sequence, acknowledgement (the sequence expected next), this
//   side's resend request counter, the peer's request last acted on (each
//   u32, low byte first), flags (bit 7 two packets follow), one packet or
//   (i16 length, first, second), CRC-16 low byte first.  Nothing wraps in a
//   game, and every peer is this program: a datagram a route held for
//   seconds or minutes is known for what it is, and never taken for a newer
//   one (with 8-bit numbers one 193..255 behind read as ahead and was
//   delivered in place of the packet due).
// - Every sent packet is kept in a ring of 16384 bytes (the last 256 per
//   player) until it can no longer be asked for; a resend of a packet whose
//   bytes were overwritten ends the game ("Lost the connection ...") rather
//   than sending something else under its number.  A packet the peer has
//   acknowledged is not sent again, but for the last one, which goes again
//   as an empty packet (no bytes) to carry an acknowledgement.
// - A received frame that is corrupt, inconsistent (lengths beyond the
//   frame, request counters neither side reached, a sequence a whole store
//   ahead) or ahead of the
//   expected sequence asks the peer to resend, and so does an empty packet
//   under the expected number (the peer took it for delivered); any frame
//   behind it is an old duplicate, dropped silently; a packet longer than
//   the caller's buffer is dropped (its number used up).  Acknowledgements
//   and request counters only go up: a late frame's move nothing back.  The packets of a
//   frame ahead, up to kCommitHeldAhead - 1 numbers on, are kept and
//   delivered in their turn once those before them have come: a machine
//   that reads its socket only now and then (held up, starved) would
//   otherwise take only what came before the first loss of each burst,
//   and a packet behind a few dozen others took it minutes on a lossy link.
// - A resend request not yet acted on from a packet the peer has
//   acknowledged is ignored, unless every packet from there on is one of
//   the last 32 and still in the ring: then the acknowledgement is taken
//   back (it was forged, or damaged with a CRC that fits) and they go
//   again.  A late frame's request was acted on already.
// - A receive reads on past frames that bring no packet, until one does or
//   none is waiting.
// - A resend request still unanswered, packets still to go again after
//   one, or an acknowledgement no frame has carried yet, are sent with the
//   next receive at most every 8 units, not only at the time-out (a waiting
//   machine sends no packets of its own, nor does one left alone to a
//   peer that left).
// - Time-outs are in engine-clock units.  Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/netdriver.h"

constexpr int32_t kCommitConnections = 16;
constexpr int32_t kCommitStoreSize = 256;
constexpr int32_t kCommitRingSize = 16384;
// A farewell's frames go at once: a machine that reads its socket only now
// and then must hold them beside what is there (on Linux a small datagram
// takes 832 bytes of a socket's receive buffer: the default buffer holds
// 256, the one the driver asks for 630).
constexpr int32_t kCommitFarewellMostFrames = 256;
// With fewer copies each frame of a farewell is too often lost whole (with
// 3 datagrams in 10 lost, one in 1,400 at 6 copies).
constexpr int32_t kCommitFarewellLeastCopies = 6;
// A frame's header, and header and CRC around one packet, and around two.
constexpr int32_t kCommitFrameHeader = 17;
constexpr int32_t kCommitFrameOne = kCommitFrameHeader + 2;
constexpr int32_t kCommitFrameTwo = kCommitFrameHeader + 4;
// Packets kept that came ahead of the expected one: their numbers lie
// within this many of it (the sequence numbers' old duplicates lie behind).
constexpr int32_t kCommitHeldAhead = 64;

struct CommitStored {
  int16_t length = 0;
  int16_t position = 0;
  int32_t sequence = -1;  // which packet the entry holds; -1 none
  int64_t start = 0;      // ring bytes written before it: the bytes are whole
                          // while fewer than the ring's size were written after
};

// A packet that came ahead of the expected sequence.
struct CommitHeld {
  int32_t sequence = -1;  // which packet it is; -1 none
  std::vector<uint8_t> bytes;
};

struct CommitConnection {
  int32_t outNext = 0;     // sequence number of the next new packet
  int32_t outSent = 0;     // of the next packet to transmit
  int32_t inExpected = 0;  // expected next from the peer
  int32_t lastTime = 0;    // engine clock of the last transmission
  int32_t outAcked = 0;    // the peer expects this one next (what it has)
  int32_t lastFrame = 0;   // engine clock of the last frame sent
  int32_t outNeeded = 0;   // the packets before this one must reach the peer (commitNeedArrival)
  int32_t ackSent = 0;     // the acknowledgement the last frame to the peer carried
  uint32_t resendAsk = 0;   // raised to ask the peer for a resend
  uint32_t resendSeen = 0;  // the most the peer said it acted on of ours
  uint32_t resendDone = 0;  // the last peer request acted on
  bool left = false;       // the peer left the game (commitPeerLeft)
  bool hushed = false;     // the peer is silent: no resends or prompts (commitHush)
  int64_t framesHeard = 0;  // frames from the peer that passed their check
  CommitStored store[kCommitStoreSize];
  CommitHeld held[kCommitHeldAhead];  // by sequence modulo the size
};

// Shown each packet of a frame that came ahead of the expected sequence
// (after a loss), which the transport cannot deliver yet and may never;
// `ahead` is how many sequence numbers past the expected one it lies (1 on).
using CommitAheadWatch = void (*)(int32_t player, int32_t ahead, const uint8_t* packet, int32_t length);

// One machine's side of the transport: its block, its connections, the
// ring of stored packets and the pending second packet.
struct CommitState {
  plt::CommBlock block;
  CommitConnection connection[kCommitConnections];
  int32_t resendTimeout = 60;
  int32_t retryInterval = 4;
  int32_t players = 1;
  int32_t me = 0;
  uint8_t ring[kCommitRingSize] = {};
  int64_t ringWritten = 0;  // bytes ever written; the write position is this modulo the size
  // The second packet of a two-packet frame, for the next receive.
  bool pendingWaiting = false;
  int32_t pendingSource = 0;
  int32_t pendingLength = 0;
  uint8_t pendingBytes[plt::kCommBufferSize] = {};
  CommitAheadWatch aheadWatch = nullptr;
};

// The state every routine below works on: the game's own, or (in tests)
// one of several selected in turn.
extern CommitState* gCommit;
// Selects a state; null selects the game's own.
void commitSelect(CommitState* state);
// Opens the transport over a driver already in the block (tests): players,
// this player, the clocks as commitInit leaves them.
void commitStart(int32_t me, int32_t players);

// The CRC-16 of the frames: polynomial 0x1021, initial 0, bytes taken from
// the last to the first.
uint16_t commitCrc16(const uint8_t* data, int32_t length);

// Start-up: counters cleared; with "net" on the command line, the driver the
// next word names is opened (fatal when it cannot be) and the connection
// list is 0..count-1; without it one player.  The driver's faults come from
// the run controls (DREKO_NETFAULT).
void commitInit();
// The command line's last word "net" (leading '-', '/' or '\\' and anything
// from a later one of them ignored, case-blind), 0 when there is none.
int commitNetWord();
void commitSetTimeouts(int32_t resend, int32_t retry);
void commitSend(int32_t player, const uint8_t* data, int32_t length);
void commitTransmit(int32_t player);
// One packet (at most size bytes) and its sender; 0 when none.
int32_t commitReceive(int32_t* source, uint8_t* buffer, int32_t size);
// Tells every other player that this one leaves: {255, this player}.  The
// number of them still in the game it went to: none in a game of one, and
// none in a network game's demo played back, which has no peers.
int32_t commitLeave();
// The player left the game.  What it has not acknowledged still goes again
// while the ring holds it (a leaver may wait for its last packets), but no
// longer holds back new inputs (commitBacklog, commitUnacknowledgedBytes),
// and once its bytes are reused it is given up instead of ending the game.
void commitPeerLeft(int32_t player);
// The peer has fallen silent and is taken for gone: as commitPeerLeft, and
// what it was to have (commitNeedArrival) is no longer waited for.
void commitPeerGone(int32_t player);
void commitCallDriver();
// Sends the last packet to a player once more (the peer drops it as an old
// duplicate), or what is still outstanding, so that a frame carries this
// side's acknowledgement now.  Nothing to a hushed peer.
void commitAcknowledge(int32_t player);
// The same, hushed or not: the frames that tell a silent peer that this
// machine is still there.
void commitSpeak(int32_t player);
// A peer that has been silent a while is hushed: the resends of the
// time-out and the prompts stop, and only new packets and commitSpeak go to
// it.  A machine that is stopped finds its socket full of what came while
// it was, and whatever came after that is lost.
void commitHush(int32_t player, bool hushed);
// What a leaver (or a failing machine) sends last to a peer that lacks some
// of its packets, as nobody sends them again: every packet the peer has not
// acknowledged, in order, in frames that start at each packet and hold the
// next one too (the peer may have more than it acknowledged), each frame
// several times running: a copy must come before the peer's window of
// frames it keeps past a loss has moved on.  The frame of the last two (a
// departure and its barrier) goes `copies` times, the others as often
// within kCommitFarewellMostFrames frames, but not fewer than
// kCommitFarewellLeastCopies times.  Otherwise, as when the ring has reused
// some of the bytes, only the last two go: their frame `copies` times, which
// a peer that lost some before them sees at least beyond its loss, then the
// frame of the last alone `copies` times, for a peer that has the one before
// it (to which the first is an old duplicate) and for two packets too long
// to share a frame.
void commitFarewell(int32_t player, int32_t copies);
// Sleeps until a frame may have arrived, at most milliseconds.
void commitWait(int32_t milliseconds);
// What was sent to the player so far must reach it before this machine
// ends (the network layer's barrier packets and all before them).
void commitNeedArrival(int32_t player);
// Whether a peer, one that left too, has not yet acknowledged what it must
// have (commitNeedArrival).
bool commitAwaitsArrival(int32_t player);
// Whether every other player acknowledged every packet sent to it.
bool commitAllAcknowledged();
// Whether some peer has sent a packet that no frame to it has acknowledged
// yet: the next receive sends one (a peer may wait for it to end).
bool commitAcknowledgementOwed();
// The most packets sent to one player and not yet acknowledged.  The store
// keeps the last 256 sent to a player for resends, so the network layer
// stops sending inputs well before that.
int32_t commitBacklog();
// The packets sent to the player and not yet acknowledged.
int32_t commitUnacknowledged(int32_t player);
// The packets sent to the player so far: once the peer's acknowledgement
// reaches this count (commitAcknowledgedCount) it has every one of them.
int32_t commitSentCount(int32_t player);
int32_t commitAcknowledgedCount(int32_t player);
// Ring bytes written since the oldest packet a peer has not acknowledged:
// past the ring's size that packet can no longer be resent.
int64_t commitUnacknowledgedBytes();

// Start state, driver closed (tests).
void commitResetState();
