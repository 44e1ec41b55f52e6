/*
 * Keeps a binary min-heap in a 1-based array, where the children of slot k are 2k and 2k + 1. Push
 * appends and sifts up; PopMin and RemoveAt fill the hole with the last element and restore the
 * order from there. SaveImage and LoadImage copy all slots, used or not, with the count at the
 * end.
 */
#include "src/lib/pqueue.h"

#include "src/lib/bytes.h"
#include "src/lib/error.h"

static constexpr char kSourceName[] = "src\\pqueue";

static_assert(PQueue::kImageSize == 8204);

PQueue::PQueue() : elements{}, fNodeCount(0) {}

void PQueue::SiftUp(int32_t k) {
  PQueueNode e = elements[k];
  // Slot 0 is the parent of slot 1, and no unsigned priority is below 0, so the loop stops at the
  // root without testing k.
  elements[0].priority = 0;
  while (elements[k / 2].priority > e.priority) {
    elements[k] = elements[k / 2];
    k /= 2;
  }
  elements[k] = e;
}

void PQueue::SiftDown(int32_t k) {
  PQueueNode e = elements[k];
  while (k <= fNodeCount / 2) {
    int32_t child = 2 * k;
    if (child < fNodeCount && elements[child].priority > elements[child + 1].priority) child++;
    if (e.priority <= elements[child].priority) break;
    elements[k] = elements[child];
    k = child;
  }
  elements[k] = e;
}

void PQueue::Push(uint32_t priority, int32_t value) {
  dassert(fNodeCount < kPQueueSize);
  fNodeCount++;
  elements[fNodeCount] = {priority, value};
  SiftUp(fNodeCount);
}

int32_t PQueue::PopMin() {
  dassert(fNodeCount > 0);
  int32_t value = elements[1].value;
  elements[1] = elements[fNodeCount];
  fNodeCount--;
  SiftDown(1);
  return value;
}

void PQueue::RemoveAt(int32_t k) {
  dassert(k <= fNodeCount);
  dassert(k >= 1);
  elements[k] = elements[fNodeCount];
  fNodeCount--;
  if (k > fNodeCount) return;
  // The element moved in may come from another branch, so it can be smaller than its new parent
  // and may have to climb.
  if (k > 1 && elements[k].priority < elements[k / 2].priority)
    SiftUp(k);
  else
    SiftDown(k);
}

bool PQueue::IsHeap() const {
  for (int32_t k = 2; k <= fNodeCount; k++)
    if (elements[k].priority < elements[k / 2].priority) return false;
  return true;
}

void PQueue::SaveImage(uint8_t out[kImageSize]) const {
  for (int32_t i = 0; i <= kPQueueSize; i++) {
    PutLE32(out + i * 8, elements[i].priority);
    PutLE32(out + i * 8 + 4, uint32_t(elements[i].value));
  }
  PutLE32(out + (kPQueueSize + 1) * 8, uint32_t(fNodeCount));
}

bool PQueue::LoadImage(const uint8_t in[kImageSize]) {
  int32_t count = GetLE32s(in + (kPQueueSize + 1) * 8);
  if (count < 0 || count > kPQueueSize) {
    fNodeCount = 0;
    return false;
  }
  for (int32_t i = 0; i <= kPQueueSize; i++) {
    elements[i].priority = GetLE32(in + i * 8);
    elements[i].value = GetLE32s(in + i * 8 + 4);
  }
  fNodeCount = count;
  return true;
}
