/*
 * Checks the timer code without hardware by calling pitInterrupt as if the chip had fired. Port
 * writes go through a hook into gPorts, and a counting function stands in for the handler that was
 * installed before. The tests compare how often tasks and the previous handler run, and which
 * divisor is sent to the chip as tasks come and go.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/zorf/timer.h"

namespace {

std::vector<std::pair<uint16_t, uint8_t>> gPorts;
int gFast = 0, gSlow = 0, gThird = 0, gPrevious = 0;

void RecordPort(uint16_t port, uint8_t value) { gPorts.push_back({port, value}); }
void Fast() { gFast++; }
void Slow() { gSlow++; }
void Third() { gThird++; }
void Previous() { gPrevious++; }

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPorts.clear();
    gFast = gSlow = gThird = gPrevious = 0;
    pitSetPortHook(RecordPort);
    pitSetVector(Previous);
    pitInstall();
    // Drops whatever pitInstall wrote, so tests see only the writes they cause.
    gPorts.clear();
  }
  void TearDown() override {
    pitRemove();
    // The task list is global, so it is emptied here by hand to keep tasks out of the next test.
    gPitTaskCount = 0;
    gPitClockAccumulator = 0;
    pitSetVector(nullptr);
    pitSetPortHook(nullptr);
  }
  // The writes that load a divisor: the command byte to 0x43, then low and high byte to 0x40. 9943
  // is 0x26D7, so 0xD7 goes before 0x26.
  static std::vector<std::pair<uint16_t, uint8_t>> Program(int divisor) {
    return {{0x43, 0x36}, {0x40, uint8_t(divisor & 0xFF)}, {0x40, uint8_t((divisor >> 8) & 0xFF)}};
  }
};

TEST_F(TimerTest, TwoTasksRunAtTheirRates) {
  EXPECT_EQ(pitGetVector(), pitInterrupt);
  pitAddTask(Fast, 120);
  pitAddTask(Slow, 35);
  EXPECT_EQ(gPitMasterRate, 120);
  // 1193180 / 120 is 9943.17, cut to 9943.
  EXPECT_EQ(gPitDivisor, 9943);
  EXPECT_EQ(gPorts, Program(9943));
  gPorts.clear();
  for (int i = 0; i < 1200; i++) pitInterrupt();  // ten seconds
  EXPECT_EQ(gFast, 1200);
  EXPECT_EQ(gSlow, 350);
  // The previous handler still expects the standard rate: 1200 * 9943 / 65536 is about 182 calls.
  EXPECT_NEAR(gPrevious, 182, 1);
  // Every interrupt not passed on is acknowledged here.
  int eoi = 0;
  for (auto& p : gPorts) eoi += (p.first == 0x20 && p.second == 0x20);
  EXPECT_EQ(eoi + gPrevious, 1200);
}

TEST_F(TimerTest, SlowRatesLeaveTheChipAlone) {
  // 1193180 / 10 is 119318, beyond the 65536 maximum, so the chip keeps its standard rate and each
  // interrupt also reaches the previous handler.
  pitAddTask(Third, 10);
  EXPECT_TRUE(gPorts.empty());
  EXPECT_EQ(gPitMasterRate, 0);
  EXPECT_EQ(gPitDivisor, 65536);
  for (int i = 0; i < 50; i++) pitInterrupt();
  EXPECT_EQ(gThird, 50);
  EXPECT_EQ(gPrevious, 50);
}

TEST_F(TimerTest, SeventeenthTaskIgnoredAndRemovalRetunes) {
  pitAddTask(Fast, 120);
  pitAddTask(Slow, 35);
  for (int i = 2; i < 16; i++) pitAddTask(Third, 20);
  EXPECT_EQ(gPitTaskCount, 16);
  // Were this accepted, the master rate would jump to 500.
  pitAddTask(Previous, 500);
  EXPECT_EQ(gPitTaskCount, 16);
  EXPECT_EQ(gPitMasterRate, 120);
  gPorts.clear();
  pitRemoveTask(Fast);
  EXPECT_EQ(gPitTaskCount, 15);
  // With Fast gone, the fastest task left is Slow at 35, ahead of the ones at 20.
  EXPECT_EQ(gPitMasterRate, 35);
  EXPECT_EQ(gPitDivisor, 1193180 / 35);
  EXPECT_EQ(gPorts, Program(1193180 / 35));
  pitSetTaskRate(Slow, 70);
  EXPECT_EQ(gPitMasterRate, 70);
  pitRemoveTask(Fast);  // not there: nothing
  EXPECT_EQ(gPitTaskCount, 15);
}

TEST_F(TimerTest, RemoveRestoresTheVectorAndStandardRate) {
  pitAddTask(Fast, 120);
  gPorts.clear();
  pitRemove();
  EXPECT_EQ(gPitInstalled, 0);
  // The chip treats a divisor of 0 as 65536, its slowest rate.
  EXPECT_EQ(gPorts, Program(0));
  EXPECT_EQ(pitGetVector(), Previous);
}

}  // namespace
