#include "platform/vga.h"

#include <atomic>
#include <cstring>

namespace plt {

namespace {
uint8_t gDac[768];
int gReadIndex = 0;   // component position, entry * 3 + component
int gWriteIndex = 0;
std::atomic<uint8_t> gStatus{0};
}  // namespace

uint8_t VgaInPort(uint16_t port) {
  switch (port) {
    case 0x3C8:
      return uint8_t(gWriteIndex / 3);
    case 0x3C9: {
      uint8_t v = gDac[gReadIndex];
      gReadIndex = (gReadIndex + 1) % 768;
      return v;
    }
    case 0x3DA:
      return gStatus.fetch_xor(0x09) ^ 0x09;
    default:
      return 0xFF;
  }
}

void VgaOutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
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

}  // namespace plt
