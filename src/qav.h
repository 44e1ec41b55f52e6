// Weapon and overlay animations: resources of type "QAV", read in place from
// the locked resource (little-endian, packed): a 36-byte header, then
// nFrames frames of 204 bytes, each with eight 24-byte layers drawn in order.
// While the owner advances an animation's time, the frames passed start
// their sounds and hand their trigger numbers to a client routine (the
// weapons fire this way).
//
// Contract:
// - A QAV is checked once, when its owner locks it (qavLockEntry): the size
//   holds every frame, there is at least one frame, ticksPerFrame > 0,
//   0 < duration <= nFrames x ticksPerFrame and every layer's tile is below
//   kMaxTiles.  A bad one is refused with a message naming the resource, so
//   drawing and trigger runs never read outside the frames or the tile tables.
// - The run-time fields x, y and soundSprite are shared by every user of the
//   resource: each user writes them right before drawing or running triggers.
//   soundSprite holds a sprite index + 1 (0: 2-D sound), never a pointer.
// - Time is in clock units from the animation's start; qavDrawAt wants
//   0 <= time < duration (an assertion otherwise).
// - Client numbers are the registration order from 0; -1 is no client.  A
//   client number outside the registered ones calls nothing.
#pragma once

#include <cstdint>

struct DictEntry;
struct PlayerRecord;

constexpr int kMaxQavClients = 64;
constexpr int kQavLayers = 8;

struct QavLayer {
  int32_t tile;    // <= 0: empty
  int32_t x, y;    // offset from the origin, pixels
  int32_t zoom;    // 16.16
  int32_t flags;   // drawtile2d flags; kQavMirror mirrors the layer
  int8_t shade;    // added to the caller's
  uint8_t palette; // used when the caller gives none
  int16_t angle;
};
static_assert(sizeof(QavLayer) == 24);

constexpr int32_t kQavMirror = 0x100;

struct QavFrame {
  int32_t trigger;       // > 0: handed to the client
  int32_t sound;         // > 0: started when the frame is reached
  uint8_t soundChannel;  // on a sprite: channel soundChannel + 16
  uint8_t reserved[3];
  QavLayer layers[kQavLayers];
};
static_assert(sizeof(QavFrame) == 204);

// The header as it lies in the resource.
struct QAV {
  uint8_t reserved[8];
  int32_t nFrames;
  int32_t ticksPerFrame;  // clock units per frame, > 0
  int32_t duration;       // clock units
  int32_t x, y;           // draw origin, screen pixels
  uint32_t soundSprite;   // sprite index + 1 that frame sounds follow; 0: 2-D sound
  uint8_t reserved2[4];
};
static_assert(sizeof(QAV) == 36);
constexpr int kQavHeaderSize = 36;
constexpr int kQavFrameSize = 204;

using QavClientFunc = void (*)(int nTrigger, PlayerRecord* pPlayer);

// Frame n of a checked QAV.
QavFrame* qavFrame(QAV* pQAV, int n);
// Why the bytes are no usable QAV, or null when they are one.
const char* qavCheck(const void* data, uint32_t size);
// Locks the entry and checks it; a bad one is unlocked and refused with
// "QAV <name> (<id>) <why>" (fatal), giving null.
QAV* qavLockEntry(DictEntry* pEntry);

// Asserts "nClients < kMaxQavClients"; the client's number.
int qavAddClient(QavClientFunc routine);
// Registered clients so far.
int qavClientCount();
// The frame of time t, layers composed with the caller's flags, shade and
// palette (palette 0: each layer's own), clipped to the view window.
void qavDrawAt(QAV* pQAV, int time, int flags, int shade, int palette);
// One layer alone at (x, y) by the same rules.
void qavDrawLayer(int x, int y, const QavLayer* pLayer, int flags, int shade, int palette);
// Sounds and client calls of every frame starting in (fromTime, toTime].
void qavRunTriggers(QAV* pQAV, int fromTime, int toTime, int client, PlayerRecord* pPlayer);
// Loads every tile the animation uses, with its animation frames and views.
void qavWarmTiles(QAV* pQAV);
