/*
 * Keeps the VGA registers, palette and four memory planes that programs drive through ports, and
 * builds the picture they describe. Most port pairs work in two steps: an index write picks a
 * register, then the data port reads or writes it. The CPU window goes to VgaRam or to the planes
 * depending on the chain-4 bit, and VgaVisibleImage makes the same choice, so an image shows only
 * what was stored under the current setting. VgaPresent hands that image and the palette to the
 * installed hook. State is set to mode 13h before main runs.
 */
#include "platform/vga.h"

#include <atomic>
#include <cstring>

#include "platform/bios.h"

namespace plt {

namespace {

constexpr int kPlaneSize = 65536;

uint8_t gDac[768];
int gReadIndex = 0;   // component position, entry * 3 + component
int gWriteIndex = 0;
// Holds the value last returned by port 3DAh, for bits 0 and 3.
std::atomic<uint8_t> gStatus{0};

uint8_t gMisc = 0x63;
uint8_t gSeq[5];
uint8_t gGc[9];
uint8_t gCrtc[25];
uint8_t gAttr[21];
int gSeqIndex = 0, gGcIndex = 0, gCrtcIndex = 0, gAttrIndex = 0;
bool gAttrData = false;  // the attribute flip-flop: next write is data
uint8_t gPlanes[4][kPlaneSize];
std::atomic<VgaPresentHook> gPresentHook{nullptr};

// clang-format off
constexpr uint8_t kMode13Seq[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr uint8_t kMode13Gc[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
// Register 11h is 0x8E here, with bit 7 set, so a program must clear that bit before it can change
// registers 0-7.
constexpr uint8_t kMode13Crtc[25] = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
// clang-format on

void LoadMode13Registers() {
  gMisc = 0x63;
  std::memcpy(gSeq, kMode13Seq, sizeof gSeq);
  std::memcpy(gGc, kMode13Gc, sizeof gGc);
  std::memcpy(gCrtc, kMode13Crtc, sizeof gCrtc);
  for (int i = 0; i < 16; i++) gAttr[i] = uint8_t(i);
  gAttr[0x10] = 0x41;
  gAttr[0x11] = 0x00;
  gAttr[0x12] = 0x0F;
  gAttr[0x13] = 0x00;
  gAttr[0x14] = 0x00;
  // The indexes and the flip-flop are reset too, so the first write to 3C0h after a mode set is
  // taken as an index.
  gSeqIndex = gGcIndex = gCrtcIndex = gAttrIndex = 0;
  gAttrData = false;
}

void WriteCrtc(uint8_t value) {
  int index = gCrtcIndex;
  // The index port lets through 0-31 but there are 25 registers; writes to the others are dropped,
  // and reads of them give 0xFF.
  if (index >= int(sizeof gCrtc)) return;
  // Bit 7 of register 11h protects 0-7, except the line-compare bit of 07h.
  if ((gCrtc[0x11] & 0x80) && index <= 7) {
    if (index == 7) gCrtc[7] = uint8_t((gCrtc[7] & ~0x10) | (value & 0x10));
    return;
  }
  gCrtc[index] = value;
}

// Exists for its initialiser, which fills the register arrays at program start. It must stay below
// the tables and variables it uses.
const bool gRegistersLoaded = (LoadMode13Registers(), true);

}  // namespace

uint8_t VgaInPort(uint16_t port) {
  switch (port) {
    case 0x3C0:
      return uint8_t(gAttrIndex);
    case 0x3C1:
      return gAttrIndex < int(sizeof gAttr) ? gAttr[gAttrIndex] : 0xFF;
    case 0x3C4:
      return uint8_t(gSeqIndex);
    case 0x3C5:
      return gSeqIndex < int(sizeof gSeq) ? gSeq[gSeqIndex] : 0xFF;
    case 0x3CC:
      return gMisc;
    case 0x3CE:
      return uint8_t(gGcIndex);
    case 0x3CF:
      return gGcIndex < int(sizeof gGc) ? gGc[gGcIndex] : 0xFF;
    case 0x3D4:
      return uint8_t(gCrtcIndex);
    case 0x3D5:
      return gCrtcIndex < int(sizeof gCrtc) ? gCrtc[gCrtcIndex] : 0xFF;
    case 0x3C8:
      // The entry the next write goes to, without the component: position 16 is entry 5.
      return uint8_t(gWriteIndex / 3);
    case 0x3C9: {
      uint8_t v = gDac[gReadIndex];
      gReadIndex = (gReadIndex + 1) % 768;
      return v;
    }
    case 0x3DA:
      gAttrData = false;
      // fetch_xor returns the old value, so the second XOR gives the new one. After a reset the
      // reads run 0x09, 0x00, 0x09, which ends a loop waiting for either level.
      return gStatus.fetch_xor(0x09) ^ 0x09;
    default:
      return 0xFF;
  }
}

void VgaOutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C0:
      if (!gAttrData)
        gAttrIndex = value & 0x1F;
      else if (gAttrIndex < int(sizeof gAttr))
        gAttr[gAttrIndex] = value;
      // Index and data share this port, so each write flips the meaning of the next, even when the
      // index has no register. A read of 3DAh brings it back to index.
      gAttrData = !gAttrData;
      break;
    case 0x3C2:
      gMisc = value;
      break;
    case 0x3C4:
      gSeqIndex = value & 0x07;
      break;
    case 0x3C5:
      if (gSeqIndex < int(sizeof gSeq)) gSeq[gSeqIndex] = value;
      break;
    case 0x3CE:
      gGcIndex = value & 0x0F;
      break;
    case 0x3CF:
      if (gGcIndex < int(sizeof gGc)) gGc[gGcIndex] = value;
      break;
    case 0x3D4:
      gCrtcIndex = value & 0x1F;
      break;
    case 0x3D5:
      WriteCrtc(value);
      break;
    case 0x3C7:
      // Reading and writing keep separate positions, so a palette can be read from one entry while
      // another is being written.
      gReadIndex = value * 3;
      break;
    case 0x3C8:
      gWriteIndex = value * 3;
      break;
    case 0x3C9:
      gDac[gWriteIndex] = value & 0x3F;
      gWriteIndex = (gWriteIndex + 1) % 768;
      break;
    default:
      break;
  }
}

const uint8_t* VgaDac() { return gDac; }

void ResetVgaDac() {
  std::memset(gDac, 0, sizeof gDac);
  gReadIndex = gWriteIndex = 0;
}

uint8_t VgaMiscOutput() { return gMisc; }
uint8_t VgaSeqReg(int index) { return index >= 0 && index < int(sizeof gSeq) ? gSeq[index] : 0xFF; }
uint8_t VgaGcReg(int index) { return index >= 0 && index < int(sizeof gGc) ? gGc[index] : 0xFF; }
uint8_t VgaCrtcReg(int index) { return index >= 0 && index < int(sizeof gCrtc) ? gCrtc[index] : 0xFF; }
uint8_t VgaAttrReg(int index) { return index >= 0 && index < int(sizeof gAttr) ? gAttr[index] : 0xFF; }
bool VgaChain4() { return (gSeq[4] & 0x08) != 0; }

void VgaWindowWrite(uint32_t offset, uint8_t value) {
  offset &= kPlaneSize - 1;
  if (VgaChain4()) {
    VgaRam()[offset] = value;
    return;
  }
  // One store can reach several planes: mask 0x0F fills the same offset in all four, which is four
  // neighbouring pixels.
  uint8_t mask = gSeq[2];
  for (int p = 0; p < 4; p++)
    if (mask & (1 << p)) gPlanes[p][offset] = value;
}

uint8_t VgaWindowRead(uint32_t offset) {
  offset &= kPlaneSize - 1;
  if (VgaChain4()) return VgaRam()[offset];
  // A read comes from a single plane, picked by graphics register 4 and not by the map mask used
  // for writes.
  return gPlanes[gGc[4] & 3][offset];
}

bool VgaInWindow(const uint8_t* address) {
  const uint8_t* window = VgaRam();
  return address >= window && address < window + kVgaWindowSize;
}

const uint8_t* VgaPlane(int plane) { return gPlanes[plane & 3]; }

void VgaSetMode13Registers(bool clear) {
  LoadMode13Registers();
  if (clear) std::memset(gPlanes, 0, sizeof gPlanes);
}

void ResetVga() {
  LoadMode13Registers();
  std::memset(gPlanes, 0, sizeof gPlanes);
  std::memset(VgaRam(), 0, kVgaWindowSize);
  ResetVgaDac();
  gStatus.store(0);
}

VgaImage VgaVisibleImage() {
  VgaImage image;
  // Each character column counts as four pixels: 0x4F gives (79 + 1) * 4 = 320.
  int width = (gCrtc[0x01] + 1) * 4;
  // Bits 8 and 9 of the last line sit in register 07h. In mode 13h, 0x8F plus 0x100 is 399, so 400
  // lines; register 09h shows each row twice, giving a height of 200.
  int lines = gCrtc[0x12] | ((gCrtc[0x07] & 0x02) << 7) | ((gCrtc[0x07] & 0x40) << 3);
  lines += 1;
  int perRow = (gCrtc[0x09] & 0x1F) + 1;
  if (gCrtc[0x09] & 0x80) perRow *= 2;
  int height = lines / perRow;
  if (width > 1024) width = 1024;
  if (height > 1024) height = 1024;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height), 0);
  uint32_t start = uint32_t(gCrtc[0x0C]) << 8 | gCrtc[0x0D];
  // The panning register counts half pixels here, so 2 shifts the picture by one pixel.
  int pan = (gAttr[0x13] & 0x0F) >> 1;
  if (VgaChain4()) {
    // Double-word addressing: each start unit is four pixels.
    const uint8_t* ram = VgaRam();
    uint32_t first = start * 4 + uint32_t(pan);
    // 0x28 * 8 = 320 pixels from one row to the next. Addresses wrap at 64 KB, as the window does.
    uint32_t pitch = uint32_t(gCrtc[0x13]) * 8;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        image.pixels[size_t(y) * width + x] = ram[(first + y * pitch + x) & (kPlaneSize - 1)];
  } else {
    // The same 0x28 gives 80 bytes per plane, which is again 320 pixels, since each byte address
    // covers four.
    uint32_t pitch = uint32_t(gCrtc[0x13]) * 2;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        // Pixels rotate through the planes: pixel 5 is byte 1 of plane 1. Panning is added first,
        // so it moves across planes as well as bytes.
        uint32_t px = uint32_t(x + pan);
        image.pixels[size_t(y) * width + x] = gPlanes[px & 3][(start + y * pitch + px / 4) & (kPlaneSize - 1)];
      }
  }
  return image;
}

std::vector<uint8_t> VgaImageToRgb(const VgaImage& image, const uint8_t* dac) {
  std::vector<uint8_t> rgb(image.pixels.size() * 3);
  // Scales 0-63 to the full byte range, rounding down: 63 becomes 255 and 32 becomes 129.
  for (size_t i = 0; i < image.pixels.size(); i++)
    for (int c = 0; c < 3; c++) rgb[i * 3 + c] = uint8_t((dac[image.pixels[i] * 3 + c] & 0x3F) * 255 / 63);
  return rgb;
}

VgaPresentHook VgaSetPresentHook(VgaPresentHook hook) { return gPresentHook.exchange(hook); }

void VgaPresent() {
  // The hook is loaded once, so a change in between cannot turn the tested pointer into null. The
  // image is a temporary that ends with the call, so a hook must copy what it wants to keep.
  if (VgaPresentHook hook = gPresentHook.load()) hook(VgaVisibleImage(), gDac);
}

}  // namespace plt
