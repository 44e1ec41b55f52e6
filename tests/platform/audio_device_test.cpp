// The device output, through SDL's disk driver where SDL is built in: the
// mix runs in the device's own thread and voices end there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_out.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"
#include "tests/support/time_limits.h"

namespace {

std::atomic<int> gEnds{0};
std::atomic<std::thread::id> gEndThread;

void Ended(uintptr_t value) {
  if (value == 5) {
    gEndThread = std::this_thread::get_id();
    gEnds++;
  }
}

// SDL's disk driver into the test's folder, for this test alone: the tests
// after it in the process get the output and the SDL driver that they would
// get in a process of their own.
class DiskDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    gEnds = 0;
    gEndThread = std::thread::id();
    Set("SDL_AUDIODRIVER", "disk", &driver_);
    Set("SDL_DISKAUDIOFILE", dir_.File("disk.raw").c_str(), &file_);
    plt::SetAudioOutputMode(plt::AudioOutputMode::Device);
  }
  void TearDown() override {
    // Closed here too when the test stopped half-way.
    FX_Shutdown();
    FX_SetCallBack(nullptr);
    plt::SetAudioOutputMode(plt::AudioOutputMode::Auto);
    Restore("SDL_AUDIODRIVER", driver_);
    Restore("SDL_DISKAUDIOFILE", file_);
  }
  static void Set(const char* name, const char* value, std::optional<std::string>* was) {
    if (const char* old = std::getenv(name)) *was = old;
    setenv(name, value, 1);
  }
  static void Restore(const char* name, const std::optional<std::string>& was) {
    if (was)
      setenv(name, was->c_str(), 1);
    else
      unsetenv(name);
  }
  TempDir dir_;
  std::optional<std::string> driver_, file_;
};

TEST_F(DiskDevice, MixesInItsOwnThreadAndEndsVoicesThere) {
  ASSERT_EQ(FX_Init(0, 8, 2, 16, 22050), FX_Ok);
  if (!plt::AudioOut::Get().IsDevice()) {
    FX_Shutdown();
    GTEST_SKIP() << "no device output in this build";
  }
  FX_SetCallBack(Ended);
  std::vector<uint8_t> raw(1100, 0x90);  // a twentieth of a second
  int h = FX_PlayRaw(raw.data(), uint32_t(raw.size()), 22050, 0, 255, 255, 255, 1, 5);
  ASSERT_GT(h, 0);
  FX_AdvanceGameTime(120);  // a device ignores game time
  WaitUntil([] { return gEnds != 0; }, 60);
  EXPECT_EQ(gEnds, 1);
  EXPECT_NE(gEndThread.load(), std::this_thread::get_id());
  EXPECT_EQ(FX_SoundActive(h), 0);
  EXPECT_EQ(FX_Shutdown(), FX_Ok);
  std::ifstream f(dir_.File("disk.raw"), std::ios::binary | std::ios::ate);
  EXPECT_GT(int64_t(f.tellg()), 0);
}

// Without a device the output says once, in one line, that sound is off and
// why, and the sound library's own messages about it stay unprinted: ALSA,
// asked for a device it does not have, names it on standard error.
TEST(DeviceOutput, WithoutADeviceOneLineSaysSoundIsOff) {
  ChildResult r = RunInChild([] {
    ::dup2(1, 2);
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "nosuchdevice", 1);
    plt::SetAudioOutputMode(plt::AudioOutputMode::Device);
    // Opened twice: the second failure says nothing more.
    FX_Init(0, 8, 2, 16, 22050);
    FX_Shutdown();
    FX_Init(0, 8, 2, 16, 44100);
    std::printf("device %d\n", int(plt::AudioOut::Get().IsDevice()));
    FX_Shutdown();
  });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string kOff = "Sound is off: ";
  ASSERT_EQ(r.out.compare(0, kOff.size(), kOff), 0) << r.out;
  const size_t end = r.out.find('\n');
  ASSERT_NE(end, std::string::npos);
  EXPECT_GT(end, kOff.size()) << "and why";
  EXPECT_EQ(r.out.substr(end + 1), "device 0\n") << "one line, once";
}

}  // namespace
