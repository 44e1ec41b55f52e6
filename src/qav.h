// Weapon and overlay animations (resources of type "QAV"), read in place from
// the locked resource: a 36-byte header, then 204-byte frames of up to eight
// layers each.  The owner writes the origin (x, y) and the sound sprite right
// before drawing or running triggers.
//
// Until the QAV module exists its routines are stand-ins
// (src/standin/qav.cpp): nothing is drawn, no trigger runs.
#pragma once

#include <cstdint>

struct PlayerRecord;

// The header as it lies in the resource (little-endian, packed).
struct QAV {
  uint8_t reserved[8];
  int32_t nFrames;
  int32_t ticksPerFrame;  // clock units per frame, > 0
  int32_t duration;       // clock units
  int32_t x, y;           // draw origin, screen pixels
  uint32_t soundSprite;   // the sprite frame sounds follow (the module's reference), 0: 2-D sound
  uint8_t reserved2[4];
};
static_assert(sizeof(QAV) == 36);

// The frame of time t, layers composed with the caller's flags, shade and
// palette (palette 0: each layer's own).
void qavDrawAt(QAV* pQAV, int time, int flags, int shade, int palette);
// Sounds and client calls of every frame starting in (fromTime, toTime].
void qavRunTriggers(QAV* pQAV, int fromTime, int toTime, int client, PlayerRecord* pPlayer);
// Loads every tile the animation uses.
void qavWarmTiles(QAV* pQAV);
