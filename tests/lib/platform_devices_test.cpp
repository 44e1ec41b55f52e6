/*
 * Checks simulated PC hardware through the ports and memory a program would use: VGA registers,
 * palette and planes, the game port timers, and a registry of external control records. Many VGA
 * settings take two steps, an index written to one port and then data to the next, so the order of
 * writes matters. The VGA fixture resets the BIOS and the adapter around each test; the other
 * tests reset or unregister what they use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bios.h"
#include "platform/external_control.h"
#include "platform/joystick.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "src/lib/vidmsdos.h"

namespace {

class VgaPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    plt::ResetBios();
    plt::ResetVga();
  }
  void TearDown() override {
    // The hook is global and would otherwise be called by a later test's present.
    plt::VgaSetPresentHook(nullptr);
    plt::ResetVga();
    plt::ResetBios();
  }
};

TEST_F(VgaPlatform, Mode13ImageThroughTheDac) {
  setBiosVideoMode(0x13);
  plt::VgaRam()[0] = 1;
  plt::VgaRam()[199 * 320 + 319] = 2;
  // The palette index is set once and moves on after three writes, so the six bytes fill colour 1
  // with (63, 0, 32) and colour 2 with (0, 63, 0).
  plt::OutPort(0x3C8, 1);
  for (uint8_t c : {63, 0, 32, 0, 63, 0}) plt::OutPort(0x3C9, c);
  plt::VgaImage image = plt::VgaVisibleImage();
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(image.pixels[0], 1);
  EXPECT_EQ(image.pixels[199 * 320 + 319], 2);
  std::vector<uint8_t> rgb = plt::VgaImageToRgb(image, plt::VgaDac());
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  // Palette levels run from 0 to 63 and are scaled to 255: 32 * 255 / 63 = 129.5, cut to 129.
  EXPECT_EQ(rgb[2], 129);
  EXPECT_EQ(rgb[(199 * 320 + 319) * 3 + 1], 255);
  EXPECT_EQ(rgb[3], 0);
}

TEST_F(VgaPlatform, PresentHookSeesTheVisiblePage) {
  // The hook is a lambda without captures, so it can count only through static variables.
  static int calls = 0;
  static int width = 0;
  calls = 0;
  plt::VgaPresent();  // headless: nothing
  plt::VgaSetPresentHook([](const plt::VgaImage& image, const uint8_t* dac) {
    calls++;
    width = image.width;
    EXPECT_EQ(dac, plt::VgaDac());
  });
  setBiosVideoMode(0x13);
  plt::VgaPresent();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(width, 320);
}

TEST_F(VgaPlatform, RegistersAndTheirQuirks) {
  setBiosVideoMode(0x13);
  // CRTC 0-7 are write-protected in mode 13h.
  plt::OutPort(0x3D4, 0x01);
  plt::OutPort(0x3D5, 0x22);
  EXPECT_EQ(plt::VgaCrtcReg(1), 0x4F);
  plt::OutPort(0x3D4, 0x11);
  // Bit 7 of CRTC register 11h is the write protection. The value 0x0E clears it, and the same
  // write to register 1 then takes effect.
  plt::OutPort(0x3D5, 0x0E);
  plt::OutPort(0x3D4, 0x01);
  plt::OutPort(0x3D5, 0x22);
  EXPECT_EQ(plt::VgaCrtcReg(1), 0x22);
  EXPECT_EQ(plt::InPort(0x3D5), 0x22);
  // The attribute controller alternates index and data; a status read resets it.
  plt::OutPort(0x3C0, 0x33);
  // Without this read the next write would be taken as data for the index just sent. In 0x33 the
  // low five bits select register 13h and bit 5 keeps the display on.
  plt::InPort(0x3DA);
  plt::OutPort(0x3C0, 0x33);
  plt::OutPort(0x3C0, 0x04);
  EXPECT_EQ(plt::VgaAttrReg(0x13), 0x04);
  // Every wait on the status register ends within two reads.
  bool sawSet = false, sawClear = false;
  for (int i = 0; i < 2; i++) {
    uint8_t s = plt::InPort(0x3DA);
    sawSet |= (s & 9) == 9;
    sawClear |= (s & 9) == 0;
  }
  EXPECT_TRUE(sawSet && sawClear);
}

TEST_F(VgaPlatform, UnchainedWritesFollowTheMapMask) {
  setBiosVideoMode(0x13);
  plt::OutPort(0x3C4, 4);
  // The value 6 leaves bit 3 clear, which turns chain-4 off and makes the map mask decide where
  // writes go.
  plt::OutPort(0x3C5, 0x06);
  ASSERT_FALSE(plt::VgaChain4());
  plt::OutPort(0x3C4, 2);
  // Mask 5 selects planes 0 and 2, so a single write stores the 9 in both and passes over plane 1.
  plt::OutPort(0x3C5, 0x05);
  plt::VgaWindowWrite(100, 9);
  EXPECT_EQ(plt::VgaPlane(0)[100], 9);
  EXPECT_EQ(plt::VgaPlane(1)[100], 0);
  EXPECT_EQ(plt::VgaPlane(2)[100], 9);
  EXPECT_EQ(plt::VgaRam()[100], 0);
  plt::OutPort(0x3CE, 4);
  // Reads come from one plane at a time, and this register selects plane 2.
  plt::OutPort(0x3CF, 2);
  EXPECT_EQ(plt::VgaWindowRead(100), 9);
  // Setting mode 13h again brings chain-4 back and clears the planes.
  setBiosVideoMode(0x13);
  EXPECT_TRUE(plt::VgaChain4());
  EXPECT_EQ(plt::VgaPlane(0)[100], 0);
}

TEST(GamePort, TimersFallAfterTheirCounts) {
  plt::ResetJoystick();
  EXPECT_EQ(plt::InPort(0x201), 0xFF);
  plt::JoySetCounts(2, 0, 1, plt::kJoyAxisAbsent);
  plt::JoySetButtons(0x5);
  // A write of any value starts the timers; each later read uses up one count.
  plt::OutPort(0x201, 0);
  // The high four bits show buttons inverted, so 5 reads as 0xA0. Axes 0 and 2 still run and give
  // 0x05, axis 1 with count 0 is already low, and the absent axis holds 0x08 high throughout.
  EXPECT_EQ(plt::InPort(0x201), 0xA0 | 0x08 | 0x05);
  EXPECT_EQ(plt::InPort(0x201), 0xA0 | 0x08 | 0x01);
  EXPECT_EQ(plt::InPort(0x201), 0xA0 | 0x08);
  plt::ResetJoystick();
  EXPECT_EQ(plt::JoyAxisToCount(0), 300);
  EXPECT_EQ(plt::JoyAxisToCount(-32767), 20);
  // Positions map to 20 through 580 around a centre of 300, and 40000 is clamped to the top.
  EXPECT_EQ(plt::JoyAxisToCount(40000), 580);
}

TEST(ExternalRegistry, NamesRecordsAndInterrupts) {
  static uint8_t a[plt::kExternalRecordSize], b[plt::kExternalRecordSize];
  static int hits = 0;
  hits = 0;
  EXPECT_FALSE(plt::ExternalRegister("", a, nullptr));
  EXPECT_FALSE(plt::ExternalRegister("x", nullptr, nullptr));
  ASSERT_TRUE(plt::ExternalRegister("first", a, [](uint8_t* r) { hits += r[0] + 1; }));
  ASSERT_TRUE(plt::ExternalRegister("second", b, nullptr));
  EXPECT_EQ(plt::ExternalFind("FIRST"), a);
  EXPECT_EQ(plt::ExternalFind("third"), nullptr);
  EXPECT_EQ(plt::ExternalFind(nullptr), nullptr);
  a[0] = 4;
  plt::ExternalIssue(a);
  plt::ExternalIssue(b);  // no routine: nothing happens
  // The routine ran once and added a[0] + 1 = 5; the second record has none.
  EXPECT_EQ(hits, 5);
  plt::ExternalUnregister("first");
  plt::ExternalUnregister("second");
  EXPECT_EQ(plt::ExternalFind("first"), nullptr);
  // After removal, issuing the same record no longer reaches its routine, so the count stays at 5.
  plt::ExternalIssue(a);
  EXPECT_EQ(hits, 5);
}

}  // namespace
