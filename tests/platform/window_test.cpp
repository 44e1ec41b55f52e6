// The window shows frames only where a display answers; elsewhere it stays closed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/accel.h"
#include "platform/window.h"

namespace {

int gEvents;

TEST(Window, PresentsSwappedFramesWhenADisplayExists) {
  plt::SoftAccelConfig config;
  config.present = true;
  plt::SoftAccel acc(config);
  acc.Init();
  ASSERT_TRUE(acc.WinOpen(0, plt::kRes512x384, 0, plt::kColorFormatAbgr, 0, 2, 0));
  acc.BufferClear(0x0000FF00u, 0, 0);
  acc.BufferSwap(1);
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("DREKO_HEADLESS");
  bool expectWindow = plt::Window::Supported() && display && *display && !(headless && *headless);
  EXPECT_EQ(plt::Window::Get().IsOpen(), expectWindow);
  if (!expectWindow) GTEST_SKIP() << "no display";
  EXPECT_GE(plt::Window::Get().scale(), 1);
  gEvents = 0;
  plt::Window::Get().SetEventHook([](const void*, void*) { gEvents++; }, nullptr);
  plt::Window::Get().PumpEvents();
  plt::Window::Get().SetEventHook(nullptr, nullptr);
  plt::Window::Get().Close();
  EXPECT_FALSE(plt::Window::Get().IsOpen());
}

}  // namespace
