#include "src/commit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/args.h"
#include "platform/runctl.h"
#include "src/actor_services.h"
#include "src/engine/game_interface.h"
#include "src/lib/bytes.h"
#include "src/lib/error.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\commit";

namespace {

constexpr uint8_t kFlagTwoPackets = 0x80;
// The header's fields (commit.h).
constexpr int32_t kAtSequence = 0;
constexpr int32_t kAtAcknowledgement = 4;
constexpr int32_t kAtRequest = 8;
constexpr int32_t kAtRequestDone = 12;
constexpr int32_t kAtFlags = 16;
// How far back a resend request may take an acknowledgement back.
constexpr int32_t kTakeBackWindow = 32;
// Clock units between the frames that answer a resend request early.
constexpr int32_t kPromptInterval = 8;
constexpr int32_t kMaxPacket = plt::kCommBufferSize - kCommitFrameOne;
// A bound on the frames one receive reads when none brings a packet.
constexpr int32_t kMostFramesARead = 1024;

uint16_t gCrcTable[256];
CommitState gGameCommit;

void BuildCrcTable() {
  for (int i = 0; i < 256; i++) {
    uint16_t crc = uint16_t(i << 8);
    for (int b = 0; b < 8; b++) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    gCrcTable[i] = crc;
  }
}

int32_t Now() { return engineclock.load(); }

bool IsPeer(int32_t player) { return player >= 0 && player < gCommit->players && player != gCommit->me; }

// Raised so that the next frame to the peer asks it to resend.
void AskResend(CommitConnection& c) { c.resendAsk = c.resendSeen + 1; }

void RingCopyIn(const uint8_t* data, int32_t length, int16_t* position, int64_t* start) {
  int32_t at = int32_t(gCommit->ringWritten % kCommitRingSize);
  int32_t first = std::min(length, kCommitRingSize - at);
  std::memcpy(gCommit->ring + at, data, size_t(first));
  std::memcpy(gCommit->ring, data + first, size_t(length - first));
  *position = int16_t(at);
  *start = gCommit->ringWritten;
  gCommit->ringWritten += length;
}

void RingCopyOut(const CommitStored& s, uint8_t* out) {
  int32_t first = std::min<int32_t>(s.length, kCommitRingSize - s.position);
  std::memcpy(out, gCommit->ring + s.position, size_t(first));
  std::memcpy(out + first, gCommit->ring, size_t(s.length - first));
}

// The stored packet with this number, or null when its entry or its bytes
// have been reused.
const CommitStored* Stored(const CommitConnection& c, int32_t sequence) {
  const CommitStored& s = c.store[sequence & (kCommitStoreSize - 1)];
  if (s.sequence != sequence || gCommit->ringWritten - s.start > kCommitRingSize) return nullptr;
  return &s;
}

bool SameAsStored(const CommitStored& s, const uint8_t* data, int32_t length) {
  if (s.length != length) return false;
  uint8_t copy[plt::kCommBufferSize];
  RingCopyOut(s, copy);
  return std::memcmp(copy, data, size_t(length)) == 0;
}

// Whether every packet from `from` on still has its bytes in the ring.
bool AllStored(const CommitConnection& c, int32_t from) {
  for (int32_t n = from; n < c.outNext; n++)
    if (!Stored(c, n)) return false;
  return true;
}

// Whether a resend request from the packet the peer expects is acted on.
// One for what it has acknowledged is a late copy, unless that
// acknowledgement was wrong (damaged or forged): while every packet from
// there on is among the last the peer could drop as old duplicates and
// whole in the ring, the acknowledgement is taken back and they go again;
// otherwise the request is ignored.
bool TakeRequest(CommitConnection& c, int32_t peerHas) {
  if (peerHas >= c.outAcked) return true;
  if (c.outNext - peerHas > kTakeBackWindow || !AllStored(c, peerHas)) return false;
  c.outAcked = peerHas;
  return true;
}

void LostConnection(int32_t player, int32_t sequence) {
  ThrowError("Lost the connection to player %d: packet %d can no longer be resent", int(player + 1), int(sequence));
}

// A packet of a frame that came `ahead` numbers past the expected one is
// kept for its turn; the first copy stays.  An empty packet is none.
void Hold(CommitConnection& c, int32_t ahead, const uint8_t* packet, int32_t length) {
  if (length <= 0 || ahead >= kCommitHeldAhead) return;
  int32_t sequence = c.inExpected + ahead;
  CommitHeld& held = c.held[sequence % kCommitHeldAhead];
  if (held.sequence == sequence) return;
  held.sequence = sequence;
  held.bytes.assign(packet, packet + length);
}

// A packet kept that is now any peer's next: its length, 0 when it is
// longer than the caller's buffer (its number used up), -1 when none is.
int32_t TakeHeld(int32_t* source, uint8_t* buffer, int32_t size) {
  for (int32_t p = 0; p < gCommit->players; p++) {
    if (!IsPeer(p)) continue;
    CommitConnection& c = gCommit->connection[p];
    CommitHeld& held = c.held[c.inExpected % kCommitHeldAhead];
    if (held.sequence != c.inExpected) continue;
    c.inExpected++;
    held.sequence = -1;
    int32_t n = int32_t(held.bytes.size());
    if (n > size) return 0;
    std::memcpy(buffer, held.bytes.data(), size_t(n));
    *source = p;
    return n;
  }
  return -1;
}

// Reads one frame: the length of the packet it delivers, 0 when it delivers
// none, -1 when no frame is waiting.
int32_t ReadFrame(int32_t* source, uint8_t* buffer, int32_t size) {
  gCommit->block.command = plt::kCommReceive;
  commitCallDriver();
  if (gCommit->block.other < 0) return -1;
  int32_t from = gCommit->block.other - 1;
  int32_t n = gCommit->block.numbytes;
  if (!IsPeer(from) || n < 0 || n > plt::kCommBufferSize) return 0;
  CommitConnection& c = gCommit->connection[from];
  const uint8_t* frame = gCommit->block.buffer;
  bool two = n > kAtFlags && (frame[kAtFlags] & kFlagTwoPackets);
  int32_t firstLength = two && n >= kCommitFrameTwo ? GetLE16s(frame + kCommitFrameHeader) : 0;
  // A corrupt frame, or one whose lengths do not add up, is asked for again.
  if (n < kCommitFrameOne || commitCrc16(frame, n - 2) != GetLE16(frame + n - 2) ||
      (two && (n < kCommitFrameTwo || firstLength < 0 || kCommitFrameTwo + firstLength > n))) {
    AskResend(c);
    return 0;
  }
  // Nothing wraps, so a frame however late is known for what it is.  One
  // that counts requests neither side made, or lies a whole store ahead, no
  // peer wrote: asked for again as a corrupt one.  An acknowledgement of
  // more than was sent (forged) is of all that was.
  int64_t sequence = GetLE32(frame + kAtSequence);
  int64_t peerHas = std::min<int64_t>(GetLE32(frame + kAtAcknowledgement), c.outNext);
  uint32_t asked = GetLE32(frame + kAtRequest), done = GetLE32(frame + kAtRequestDone);
  int64_t ahead = sequence - c.inExpected;
  if (int64_t(asked) > int64_t(c.resendDone) + 1 || done > c.resendAsk || ahead >= kCommitStoreSize) {
    AskResend(c);
    return 0;
  }
  c.framesHeard++;
  // The counters only go up: a late frame's are behind, and change nothing.
  c.resendSeen = std::max(c.resendSeen, done);
  c.outAcked = std::max(c.outAcked, int32_t(peerHas));
  if (asked > c.resendDone && TakeRequest(c, int32_t(peerHas))) {
    c.resendDone = asked;
    c.outSent = int32_t(peerHas);
  }
  const uint8_t* first = frame + (two ? kCommitFrameHeader + 2 : kCommitFrameHeader);
  if (!two) firstLength = n - kCommitFrameOne;
  int32_t secondLength = two ? n - kCommitFrameTwo - firstLength : 0;
  if (ahead != 0) {
    if (ahead < 0) return 0;
    AskResend(c);
    Hold(c, int32_t(ahead), first, firstLength);
    if (two) Hold(c, int32_t(ahead) + 1, first + firstLength, secondLength);
    if (gCommit->aheadWatch) {
      gCommit->aheadWatch(from, int32_t(ahead), first, firstLength);
      if (two) gCommit->aheadWatch(from, int32_t(ahead + 1), first + firstLength, secondLength);
    }
    return 0;
  }
  // A packet of no bytes is none (a frame for a packet this side has goes
  // empty): one that lacks it stops there and asks for it again.
  if (firstLength == 0 || (two && secondLength == 0)) AskResend(c);
  if (firstLength == 0) return 0;
  if (secondLength == 0) two = false;
  if (!two) {
    c.inExpected++;
    if (firstLength > size) return 0;
    std::memcpy(buffer, first, size_t(firstLength));
    *source = from;
    return firstLength;
  }
  const uint8_t* second = first + firstLength;
  c.inExpected += 2;
  if (secondLength <= size) {
    gCommit->pendingWaiting = true;
    gCommit->pendingSource = from;
    gCommit->pendingLength = secondLength;
    std::memcpy(gCommit->pendingBytes, second, size_t(secondLength));
  }
  if (firstLength > size) return 0;
  std::memcpy(buffer, first, size_t(firstLength));
  *source = from;
  return firstLength;
}

}  // namespace

CommitState* gCommit = &gGameCommit;

void commitSelect(CommitState* state) { gCommit = state ? state : &gGameCommit; }

uint16_t commitCrc16(const uint8_t* data, int32_t length) {
  if (gCrcTable[1] == 0) BuildCrcTable();
  uint16_t crc = 0;
  for (int32_t i = length - 1; i >= 0; i--) crc = uint16_t((crc << 8) ^ gCrcTable[(data[i] ^ (crc >> 8)) & 0xFF]);
  return crc;
}

void commitCallDriver() {
  plt::CommBlock& b = gCommit->block;
  // No software interrupt exists here: a driver always gives its routine.
  if (b.intnum >= plt::kCommCallRoutine && b.routine) b.routine(&b);
  else if (b.command == plt::kCommReceive) b.other = -1;
}

void commitResetState() {
  plt::NetDriverClose(&gCommit->block);
  gCommit->block = plt::CommBlock();
  for (CommitConnection& c : gCommit->connection) c = CommitConnection();
  gCommit->resendTimeout = 60;
  gCommit->retryInterval = 4;
  gCommit->ringWritten = 0;
  gCommit->pendingWaiting = false;
  gCommit->players = 1;
  gCommit->me = 0;
}

int commitNetWord() {
  for (int i = plt::ArgCount() - 1; i >= 1; i--) {
    char word[128];
    std::snprintf(word, sizeof word, "%s", plt::ArgValue(i));
    char* piece = word;
    while (*piece == '\\' || *piece == '-' || *piece == '/') piece++;
    piece[std::strcspn(piece, "\\-/")] = '\0';
    if (strcasecmp(piece, "net") == 0) return i;
  }
  return 0;
}

void commitInit() {
  BuildCrcTable();
  commitResetState();
  int at = commitNetWord();
  myconnectindex = 0;
  gConnectFirst = 0;
  for (int16_t& n : gConnectNext) n = -1;
  gConnectCount = 1;
  if (!at) return;
  const char* word = plt::ArgValue(at + 1);
  if (!word) {
    ThrowError("Missing argument for -net parameter");
    return;
  }
  plt::NetFaults faults;
  std::string error;
  if (!plt::ParseNetFaults(plt::GetRunControls().netFaults.c_str(), &faults, &error) ||
      !plt::NetDriverOpen(word, faults, &gCommit->block, &error)) {
    ThrowError("%s", error.c_str());
    return;
  }
  int32_t count = gCommit->block.numplayers, me = gCommit->block.myplayer - 1;
  if (count < 1 || count > plt::kMaxNetPlayers || me < 0 || me >= count) {
    ThrowError("The network driver reports player %d of %d", int(me + 1), int(count));
    return;
  }
  commitStart(me, count);
}

void commitStart(int32_t me, int32_t players) {
  BuildCrcTable();
  gCommit->players = players;
  gCommit->me = me;
  myconnectindex = int16_t(me);
  gConnectFirst = 0;
  gConnectCount = int16_t(players);
  for (int p = 0; p < kMaxPlayers; p++) gConnectNext[p] = int16_t(p + 1 < players ? p + 1 : -1);
  for (CommitConnection& c : gCommit->connection) c.lastTime = Now();
}

void commitSetTimeouts(int32_t resend, int32_t retry) {
  gCommit->resendTimeout = resend;
  gCommit->retryInterval = retry;
  for (CommitConnection& c : gCommit->connection) c.lastTime = Now();
}

void commitSend(int32_t player, const uint8_t* data, int32_t length) {
  if (gCommit->players < 2 || !IsPeer(player) || length <= 0 || length > kMaxPacket) return;
  CommitConnection& c = gCommit->connection[player];
  CommitStored& entry = c.store[c.outNext & (kCommitStoreSize - 1)];
  const CommitStored* previous = c.outNext > 0 ? Stored(c, c.outNext - 1) : nullptr;
  if (previous && SameAsStored(*previous, data, length)) {
    CommitStored shared = *previous;
    entry = shared;
  } else {
    entry.length = int16_t(length);
    RingCopyIn(data, length, &entry.position, &entry.start);
  }
  entry.sequence = c.outNext;
  c.lastTime = Now();
  c.outNext++;
  commitTransmit(player);
}

void commitTransmit(int32_t player) {
  if (!IsPeer(player)) return;
  CommitConnection& c = gCommit->connection[player];
  if (c.outSent == c.outNext) return;
  // What the peer has is not sent again, but for the last packet, which
  // goes again to carry this side's acknowledgement.
  if (c.outSent < c.outAcked) c.outSent = std::min(c.outAcked, c.outNext - 1);
  bool had = c.outSent < c.outAcked;
  uint8_t* frame = gCommit->block.buffer;
  PutLE32(frame + kAtSequence, uint32_t(c.outSent));
  PutLE32(frame + kAtAcknowledgement, uint32_t(c.inExpected));
  PutLE32(frame + kAtRequest, c.resendAsk);
  PutLE32(frame + kAtRequestDone, c.resendDone);
  frame[kAtFlags] = 0;
  // That last packet goes empty: the frame carries only this side's
  // acknowledgement and requests (a waiting machine sends one every few
  // units, and the packet may be half a kilobyte).  The peer drops it as
  // an old duplicate; one that lacks the packet after all asks for it.
  const CommitStored* first = had ? nullptr : Stored(c, c.outSent);
  const CommitStored* second = c.outNext - c.outSent >= 2 ? Stored(c, c.outSent + 1) : nullptr;
  if ((!first && !had) || (c.outNext - c.outSent >= 2 && !second)) {
    if (c.left) {
      c.outSent = c.outAcked = c.outNext;
      return;
    }
    LostConnection(player, first ? c.outSent + 1 : c.outSent);
    return;
  }
  int32_t length;
  if (!first) {
    length = kCommitFrameHeader;
  } else if (second && kCommitFrameTwo + first->length + second->length <= plt::kCommBufferSize) {
    frame[kAtFlags] |= kFlagTwoPackets;
    PutLE16(frame + kCommitFrameHeader, uint16_t(first->length));
    RingCopyOut(*first, frame + kCommitFrameHeader + 2);
    RingCopyOut(*second, frame + kCommitFrameHeader + 2 + first->length);
    length = kCommitFrameHeader + 2 + first->length + second->length;
    c.outSent++;
  } else {
    RingCopyOut(*first, frame + kCommitFrameHeader);
    length = kCommitFrameHeader + first->length;
  }
  c.outSent++;
  c.lastFrame = Now();
  c.ackSent = c.inExpected;
  uint16_t crc = commitCrc16(frame, length);
  frame[length] = uint8_t(crc);
  frame[length + 1] = uint8_t(crc >> 8);
  gCommit->block.other = int16_t(player + 1);
  gCommit->block.numbytes = int16_t(length + 2);
  gCommit->block.command = plt::kCommSend;
  commitCallDriver();
}

int32_t commitReceive(int32_t* source, uint8_t* buffer, int32_t size) {
  *source = -1;
  if (gCommit->players < 2) return 0;
  int32_t now = Now();
  for (int32_t p = 0; p < gCommit->players; p++) {
    if (p == gCommit->me) continue;
    CommitConnection& c = gCommit->connection[p];
    if (now < c.lastTime) c.lastTime = now;
    if (c.hushed) continue;
    if (int64_t(c.lastTime) + gCommit->resendTimeout < now) {
      AskResend(c);
      if (c.outSent == c.outNext && c.outSent > 0) {
        c.lastTime = now;
        c.outSent--;
      } else {
        c.lastTime += gCommit->retryInterval;
      }
      commitTransmit(p);
    } else if (now - c.lastFrame >= kPromptInterval &&
               (c.resendAsk != c.resendSeen || c.outSent != c.outNext || c.ackSent != c.inExpected)) {
      commitAcknowledge(p);
    }
  }
  // A second packet longer than this call's buffer is dropped, as a first
  // one would be.
  if (gCommit->pendingWaiting && gCommit->pendingLength > size) gCommit->pendingWaiting = false;
  if (gCommit->pendingWaiting) {
    gCommit->pendingWaiting = false;
    std::memcpy(buffer, gCommit->pendingBytes, size_t(gCommit->pendingLength));
    *source = gCommit->pendingSource;
    return gCommit->pendingLength;
  }

  // Frames that bring no packet (acknowledgements, duplicates, corrupt ones)
  // are read on past: a machine flooded with them would otherwise take one
  // datagram a call and let its socket overflow.
  for (int32_t frames = 0; frames < kMostFramesARead; frames++) {
    int32_t n = TakeHeld(source, buffer, size);
    if (n > 0) return n;
    if (n == 0) continue;
    n = ReadFrame(source, buffer, size);
    if (n < 0) return 0;
    // A second packet waits for the next call.
    if (n > 0 || gCommit->pendingWaiting) return n;
  }
  return 0;
}

int32_t commitLeave() {
  uint8_t packet[2] = {255, uint8_t(gCommit->me)};
  int32_t told = 0;
  for (int32_t p = 0; p < gCommit->players; p++) {
    if (p == gCommit->me) continue;
    commitSend(p, packet, sizeof packet);
    if (!gCommit->connection[p].left) told++;
  }
  return told;
}

void commitPeerLeft(int32_t player) {
  if (IsPeer(player)) gCommit->connection[player].left = true;
}

void commitPeerGone(int32_t player) {
  if (!IsPeer(player)) return;
  commitPeerLeft(player);
  gCommit->connection[player].outNeeded = 0;
}

void commitAcknowledge(int32_t player) {
  if (IsPeer(player) && !gCommit->connection[player].hushed) commitSpeak(player);
}

void commitSpeak(int32_t player) {
  if (gCommit->players < 2 || !IsPeer(player)) return;
  CommitConnection& c = gCommit->connection[player];
  if (c.outNext == 0) return;
  if (c.outSent == c.outNext) c.outSent--;
  commitTransmit(player);
}

void commitHush(int32_t player, bool hushed) {
  if (IsPeer(player)) gCommit->connection[player].hushed = hushed;
}

void commitFarewell(int32_t player, int32_t copies) {
  if (gCommit->players < 2 || !IsPeer(player) || copies < 1) return;
  CommitConnection& c = gCommit->connection[player];
  int32_t from = c.outAcked, last = c.outNext - 1;
  if (from > last) return;
  auto repeat = [&](int32_t start, int32_t times) {
    for (; times > 0; times--) {
      c.outSent = start;
      commitTransmit(player);
    }
  };
  // A frame starts at every packet and holds the next one too: the peer may
  // expect one past what it acknowledged, and to it a frame that starts
  // before that is an old duplicate.  The one of the last two goes as often
  // as asked, the others within the frames allowed.
  int32_t pair = std::max(last - 1, from);
  int32_t each = from == last ? copies : std::min(copies, (kCommitFarewellMostFrames - copies) / (last - from));
  if (AllStored(c, from) && each >= std::min(copies, kCommitFarewellLeastCopies)) {
    for (int32_t start = from; start <= last; start++) repeat(start, start == pair ? copies : each);
    return;
  }
  // The last two alone, which a peer that lost some before them sees at
  // least beyond its loss; then the last alone, for a peer that has the one
  // before it (its acknowledgement was lost), to which the first frame is
  // an old duplicate, and in case the two did not fit one frame.  Bytes the
  // ring has reused are nobody's to send.
  if (!Stored(c, last)) return;
  if (pair < last && Stored(c, pair)) repeat(pair, copies);
  repeat(last, copies);
}

void commitWait(int32_t milliseconds) { plt::NetDriverWait(&gCommit->block, milliseconds); }

int32_t commitBacklog() {
  int32_t backlog = 0;
  for (int32_t p = 0; p < gCommit->players; p++)
    if (p != gCommit->me && !gCommit->connection[p].left)
      backlog = std::max(backlog, gCommit->connection[p].outNext - gCommit->connection[p].outAcked);
  return backlog;
}

int32_t commitUnacknowledged(int32_t player) {
  const CommitConnection& c = gCommit->connection[player];
  return c.outNext - c.outAcked;
}

int32_t commitSentCount(int32_t player) { return IsPeer(player) ? gCommit->connection[player].outNext : 0; }

int32_t commitAcknowledgedCount(int32_t player) { return IsPeer(player) ? gCommit->connection[player].outAcked : 0; }

int64_t commitUnacknowledgedBytes() {
  int64_t oldest = gCommit->ringWritten;
  for (int32_t p = 0; p < gCommit->players; p++) {
    if (p == gCommit->me) continue;
    const CommitConnection& c = gCommit->connection[p];
    if (c.left || c.outAcked >= c.outNext) continue;
    // Its bytes reused already: the ring is past what that peer may ask for.
    const CommitStored* s = Stored(c, c.outAcked);
    if (!s) return kCommitRingSize + 1;
    oldest = std::min(oldest, s->start);
  }
  return gCommit->ringWritten - oldest;
}

void commitNeedArrival(int32_t player) {
  if (IsPeer(player)) gCommit->connection[player].outNeeded = gCommit->connection[player].outNext;
}

bool commitAwaitsArrival(int32_t player) {
  return IsPeer(player) && gCommit->connection[player].outAcked < gCommit->connection[player].outNeeded;
}

bool commitAcknowledgementOwed() {
  for (int32_t p = 0; p < gCommit->players; p++) {
    const CommitConnection& c = gCommit->connection[p];
    if (p != gCommit->me && !c.hushed && c.outNext > 0 && c.ackSent != c.inExpected) return true;
  }
  return false;
}

bool commitAllAcknowledged() {
  for (int32_t p = 0; p < gCommit->players; p++) {
    const CommitConnection& c = gCommit->connection[p];
    if (p != gCommit->me && c.outAcked < c.outNext) return false;
  }
  return true;
}
