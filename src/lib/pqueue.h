// Fixed-capacity min-heap of {priority, value} pairs.  The event queue keeps
// its pending events here and saves the queue's byte image whole.
#pragma once

#include <cstdint>

constexpr int32_t kPQueueSize = 1024;

struct PQueueNode {
  uint32_t priority;
  int32_t value;
};

class PQueue {
 public:
  // Byte image: the 1025 pairs (slot 0 the sentinel), then fNodeCount.
  static constexpr int32_t kImageSize = (kPQueueSize + 1) * 8 + 4;

  PQueue();

  void Push(uint32_t priority, int32_t value);
  // The caller makes sure the queue is not empty.
  int32_t PopMin();
  // k is 1-based.
  void RemoveAt(int32_t k);

  // Removes every element the predicate accepts and returns how many.  The
  // scan runs from the last position down and looks at a position again after
  // a removal: the element moved in by a removal either comes from a position
  // already looked at or climbs to a position not yet reached, so nothing is
  // skipped.  (Scanning upwards misses an element that climbs past the scan.)
  template <typename Pred>
  int32_t RemoveIf(Pred pred) {
    int32_t removed = 0;
    for (int32_t k = fNodeCount; k >= 1;) {
      if (pred(elements[k])) {
        RemoveAt(k);
        removed++;
        if (k > fNodeCount) k--;
      } else {
        k--;
      }
    }
    return removed;
  }

  uint32_t MinPriority() const { return elements[1].priority; }
  // True when every position keeps the heap order (for checks and tests).
  bool IsHeap() const;

  void SaveImage(uint8_t out[kImageSize]) const;
  // False, with the queue left empty, when the stored count is out of range.
  bool LoadImage(const uint8_t in[kImageSize]);

  PQueueNode elements[kPQueueSize + 1];
  int32_t fNodeCount;

 private:
  void SiftUp(int32_t k);
  void SiftDown(int32_t k);
};
