/*
 * Checks the min-heap of priority and value pairs by comparing pop order, the raw 1-based elements
 * array and the saved image with worked results. Calls expected to end the process go through
 * RunInChild, which hands back the exit code and printed text. Removal from the middle gets the
 * closest look, because the last element fills the hole and may have to climb; a long random run
 * against a std::multiset then mixes the operations.
 */
#include "src/lib/pqueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "tests/support/child.h"

namespace {

// Stores each priority as its own value too, so a popped or matched value tells which element it
// was.
std::unique_ptr<PQueue> QueueOf(const std::vector<uint32_t>& priorities) {
  auto q = std::make_unique<PQueue>();
  for (size_t i = 0; i < priorities.size(); i++) q->Push(priorities[i], int32_t(priorities[i]));
  return q;
}

TEST(PQueue, PopsInPriorityOrder) {
  PQueue q;
  q.Push(5, 50);
  q.Push(3, 30);
  q.Push(8, 80);
  q.Push(1, 10);
  EXPECT_EQ(q.MinPriority(), 1u);
  EXPECT_EQ(q.PopMin(), 10);
  EXPECT_EQ(q.PopMin(), 30);
  EXPECT_EQ(q.PopMin(), 50);
  EXPECT_EQ(q.PopMin(), 80);
  EXPECT_EQ(q.fNodeCount, 0);
}

TEST(PQueue, PrioritiesCompareUnsigned) {
  PQueue q;
  // Read as signed numbers, the first two would be negative and would come out ahead of 7.
  q.Push(0xFFFFFFFFu, 1);
  q.Push(0x80000000u, 2);
  q.Push(7, 3);
  EXPECT_EQ(q.PopMin(), 3);
  EXPECT_EQ(q.PopMin(), 2);
  EXPECT_EQ(q.PopMin(), 1);
}

TEST(PQueue, HoldsExactlyItsCapacity) {
  auto q = std::make_unique<PQueue>();
  // Priorities fall from kPQueueSize to 1, so each push brings a new minimum that must climb to
  // the root.
  for (int i = 0; i < kPQueueSize; i++) q->Push(uint32_t(kPQueueSize - i), i);
  EXPECT_EQ(q->fNodeCount, kPQueueSize);
  EXPECT_TRUE(q->IsHeap());
  ChildResult r = RunInChild([&] { q->Push(1, 1); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("src\\pqueue"), std::string::npos) << r.out;
}

TEST(PQueue, RemoveOutsideTheHeapIsRefused) {
  auto q = QueueOf({4, 2});
  // With two elements the valid positions are 1 and 2; 0 and 3 lie just outside either end.
  for (int32_t k : {0, 3, -1}) {
    ChildResult r = RunInChild([&] { q->RemoveAt(k); });
    EXPECT_EQ(r.exitCode, 1) << k;
  }
  PQueue empty;
  EXPECT_EQ(RunInChild([&] { empty.PopMin(); }).exitCode, 1);
}

TEST(PQueue, RemoveLastOnlyShortens) {
  auto q = QueueOf({1, 4, 2, 9});
  PQueueNode before[4];
  for (int i = 0; i < 3; i++) before[i] = q->elements[i + 1];
  q->RemoveAt(4);
  EXPECT_EQ(q->fNodeCount, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(q->elements[i + 1].priority, before[i].priority);
}

// The replacement climbs above the removed slot: the former last element
// (priority 3) moves from position 6 to position 2.
TEST(PQueue, RemoveWhoseReplacementSiftsUp) {
  auto q = std::make_unique<PQueue>();
  // Built in this order the heap holds exactly [1, 10, 2, 11, 12, 3].
  for (uint32_t p : {1u, 10u, 2u, 11u, 12u, 3u}) q->Push(p, int32_t(p));
  ASSERT_EQ(q->fNodeCount, 6);
  std::vector<uint32_t> layout;
  for (int k = 1; k <= 6; k++) layout.push_back(q->elements[k].priority);
  ASSERT_EQ(layout, (std::vector<uint32_t>{1, 10, 2, 11, 12, 3}));

  // 3 fills position 4, is smaller than its parent 10 at position 2 and trades places with it; the
  // root 1 stops the climb.
  q->RemoveAt(4);
  EXPECT_EQ(q->elements[2].priority, 3u);
  EXPECT_EQ(q->elements[4].priority, 10u);
  EXPECT_TRUE(q->IsHeap());
  std::vector<int32_t> popped;
  while (q->fNodeCount) popped.push_back(q->PopMin());
  EXPECT_EQ(popped, (std::vector<int32_t>{1, 2, 3, 10, 12}));
}

// Cancelling two events, one of which the first removal moves to a lower
// position: an upward scan that re-examines the slot misses it; RemoveIf
// removes both.
TEST(PQueue, CancelScanFindsEveryMatch) {
  auto matches = [](const PQueueNode& n) { return n.value == 11 || n.value == 3; };

  auto naive = QueueOf({1, 10, 2, 11, 12, 3});
  // At k = 4 the 11 goes, 3 climbs to position 2 and 10 drops to 4. The scan carries on from 4, so
  // 3 is not looked at again.
  for (int32_t k = 1; k <= naive->fNodeCount;) {
    if (matches(naive->elements[k]))
      naive->RemoveAt(k);
    else
      k++;
  }
  int left = 0;
  for (int k = 1; k <= naive->fNodeCount; k++) left += matches(naive->elements[k]);
  EXPECT_EQ(left, 1) << "the fixture no longer shows the upward-scan fault";

  auto q = QueueOf({1, 10, 2, 11, 12, 3});
  EXPECT_EQ(q->RemoveIf(matches), 2);
  EXPECT_EQ(q->fNodeCount, 4);
  EXPECT_TRUE(q->IsHeap());
  std::multiset<int32_t> rest;
  while (q->fNodeCount) rest.insert(q->PopMin());
  EXPECT_EQ(rest, (std::multiset<int32_t>{1, 2, 10, 12}));
}

TEST(PQueue, RandomOperationsMatchAMultiset) {
  std::mt19937 rng(12345);
  auto q = std::make_unique<PQueue>();
  std::multiset<std::pair<uint32_t, int32_t>> model;
  for (int step = 0; step < 20000; step++) {
    int op = int(rng() % 10);
    // A push drawn while the queue is full falls through to the pop branch.
    if (op < 5 && q->fNodeCount < kPQueueSize) {
      uint32_t p = rng() % 64;  // many equal priorities
      int32_t v = int32_t(rng());
      q->Push(p, v);
      model.insert({p, v});
    } else if (op < 8 && q->fNodeCount > 0) {
      uint32_t p = q->MinPriority();
      EXPECT_EQ(p, model.begin()->first);
      int32_t v = q->PopMin();
      // Equal priorities may leave in any order, so the model looks up the pair that came out
      // instead of taking its first. Erasing by iterator drops one copy, not every equal pair.
      auto it = model.find({p, v});
      ASSERT_NE(it, model.end());
      model.erase(it);
    } else if (q->fNodeCount > 0) {
      int32_t k = int32_t(rng() % uint32_t(q->fNodeCount)) + 1;
      auto it = model.find({q->elements[k].priority, q->elements[k].value});
      ASSERT_NE(it, model.end());
      model.erase(it);
      q->RemoveAt(k);
    }
    ASSERT_TRUE(q->IsHeap()) << "step " << step;
    ASSERT_EQ(size_t(q->fNodeCount), model.size());
  }
}

TEST(PQueue, ImageRoundTripAndCountCheck) {
  auto q = QueueOf({9, 4, 7});
  std::vector<uint8_t> image(PQueue::kImageSize);
  q->SaveImage(image.data());
  EXPECT_EQ(image[8204 - 4], 3);  // the count follows the 1025 pairs
  auto r = std::make_unique<PQueue>();
  ASSERT_TRUE(r->LoadImage(image.data()));
  EXPECT_EQ(r->PopMin(), 4);
  EXPECT_EQ(r->PopMin(), 7);

  // r still holds the 9, so the zero count below shows that a refused load empties the queue.
  // Elements start at position 1, so a count of 1025 would reach one past the last pair.
  image[8204 - 4] = 0x01;
  image[8204 - 3] = 0x04;  // 1025
  EXPECT_FALSE(r->LoadImage(image.data()));
  EXPECT_EQ(r->fNodeCount, 0);
  image[8204 - 1] = 0x80;  // negative
  EXPECT_FALSE(r->LoadImage(image.data()));
}

}  // namespace
