/*
 * Stands in for the sequence, effect and gib services by logging their arguments in one shared
 * record; effect spawns return a result the test can set.
 */
#include "doubles/world_doubles.h"

CallbackFunc gCallback[kCallbackMax];
WorldDoubleLog gWorldDoubles;

void worldDoublesReset() {
  gWorldDoubles.seqStarts.clear();
  gWorldDoubles.effects.clear();
  gWorldDoubles.wallGibs.clear();
  gWorldDoubles.effectResult = -1;
}

int seqAddClient(SeqClientFunc client) {
  gWorldDoubles.clients.push_back(client);
  // The id is the client's index in the list, so the first registered gets 0.
  return int(gWorldDoubles.clients.size()) - 1;
}

void seqStart(int nSeq, int nType, int nXIndex, int nClient) {
  gWorldDoubles.seqStarts.push_back({nSeq, nType, nXIndex, nClient});
}

int EffectPool::Spawn(int type, int nSector, int32_t x, int32_t y, int32_t z, int32_t) {
  gWorldDoubles.effects.push_back({type, nSector, x, y, z});
  return gWorldDoubles.effectResult;
}

void ScatterWallGibs(int, int nGibType, const GibVector*) { gWorldDoubles.wallGibs.push_back(nGibType); }
