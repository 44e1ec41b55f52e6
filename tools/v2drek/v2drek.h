// The map converter: engine maps of version 7 into game maps.
#pragma once

#include <cstdint>

struct EngineMapStart {
  int32_t x, y, z;
  int16_t angle, sector;
};

enum class EngineMapResult {
  kConverted,   // the world holds the map's sectors and walls
  kNotEngineMap,  // the version is not 7
  kBadMap,      // counts or geometry the game's reader would refuse
};

// Decodes an engine map into the world (sprites dropped, game fields
// cleared).  A map that ends early is the fatal "Read buffer overflow"; when
// the error handler returns, kBadMap.  why receives the reason for kBadMap.
EngineMapResult v2dLoadEngineMap(const uint8_t* data, int32_t size, EngineMapStart* start, char* why,
                                 int whySize);
