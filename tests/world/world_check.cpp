/*
 * Walks the status and sector sprite lists and returns a text for the first broken rule, or an
 * empty one. CheckFamily follows the lists of one kind and counts in seen how often it meets a
 * sprite; CheckSpriteLists then uses both counts to find sprites missing from a list or in one too
 * many.
 */
#include "tests/world/world_check.h"

#include <vector>

#include "src/db.h"

namespace {
std::string CheckFamily(const char* what, const int16_t* head, const int16_t* next, const int16_t* prev,
                        int lists, int16_t SpriteRec::*member, std::vector<int>& seen) {
  for (int k = 0; k < lists; k++) {
    int first = head[k];
    if (first < 0) continue;
    int count = 0, last = -1;
    for (int s = first; s >= 0; s = next[s]) {
      // The index is checked before it is used, and the count ends a walk around a cycle, since no
      // sound list holds more than kMaxSprites sprites.
      if (s >= kMaxSprites || ++count > kMaxSprites) return std::string(what) + " list broken";
      if (sprite[s].*member != k) return std::string(what) + " list " + std::to_string(k) + " holds sprite " +
                                         std::to_string(s) + " naming " + std::to_string(sprite[s].*member);
      if (s != first && prev[s] != last) return std::string(what) + " prev link wrong at " + std::to_string(s);
      seen[s]++;
      last = s;
    }
    // The head's prev holds the tail, not -1, which is why the loop skips it.
    if (prev[first] != last) return std::string(what) + " head prev is not the tail in list " + std::to_string(k);
  }
  return "";
}
}  // namespace

std::string CheckSpriteLists() {
  std::vector<int> inStatus(kMaxSprites), inSector(kMaxSprites);
  std::string r = CheckFamily("status", statusfirstsprite, statusnextsprite, statusprevsprite, kMaxStatus + 1,
                              &SpriteRec::statnum, inStatus);
  if (!r.empty()) return r;
  r = CheckFamily("sector", sectorfirstsprite, sectornextsprite, sectorprevsprite, kMaxSectors,
                  &SpriteRec::sectnum, inSector);
  if (!r.empty()) return r;
  for (int s = 0; s < kMaxSprites; s++) {
    if (inStatus[s] != 1) return "sprite " + std::to_string(s) + " is in " + std::to_string(inStatus[s]) + " status lists";
    // Status kMaxStatus is the free list, hence the kMaxStatus + 1 lists walked above.
    bool used = sprite[s].statnum < kMaxStatus;
    if (used && inSector[s] != 1) return "used sprite " + std::to_string(s) + " not in one sector list";
    if (!used && (inSector[s] != 0 || sprite[s].sectnum != -1))
      return "free sprite " + std::to_string(s) + " in a sector list";
  }
  return "";
}
