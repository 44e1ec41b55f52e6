// What the stand-ins of src/world_services.h saw.
#pragma once

#include <cstdint>
#include <vector>

#include "world_services.h"

struct SeqStartCall {
  int nSeq, nType, nXIndex, nClient;
};
struct EffectCall {
  int type, nSector;
  int32_t x, y, z;
};
struct WorldDoubleLog {
  std::vector<SeqClientFunc> clients;  // in registration order
  std::vector<SeqStartCall> seqStarts;
  std::vector<EffectCall> effects;
  std::vector<int> wallGibs;  // gib types, one per call
  int effectResult = -1;
};
extern WorldDoubleLog gWorldDoubles;
// Clears the calls; the registered clients stay.
void worldDoublesReset();
