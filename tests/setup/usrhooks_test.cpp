// Setup's memory hooks of the sound library: the ordinary heap, with no
// resource heap behind them.
#include <cstring>
#include <gtest/gtest.h>

#include "setup/usrhooks.h"

namespace {

TEST(UsrHooks, BlocksFromTheOrdinaryHeap) {
  void* block = nullptr;
  ASSERT_EQ(USRHOOKS_GetMem(&block, 4096), USRHOOKS_Ok);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 4096);
  EXPECT_EQ(USRHOOKS_FreeMem(block), USRHOOKS_Ok);
  void* empty = nullptr;
  ASSERT_EQ(USRHOOKS_GetMem(&empty, 0), USRHOOKS_Ok);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(USRHOOKS_FreeMem(empty), USRHOOKS_Ok);
  EXPECT_EQ(USRHOOKS_FreeMem(nullptr), USRHOOKS_Error);
}

}  // namespace
