/*
 * Answers the video BIOS calls of a VESA adapter from a configured mode list, and provides the
 * memory, mapping and palette ports that go with them. A caller takes a segment from DosAlloc,
 * passes it in ES to RealModeInterrupt and reads the reply at segment * 16 + DI in RealModeMemory.
 * The palette sits in the one FakeVbe, so function 4F09h and the DAC ports see the same entries.
 * Configure also restarts the allocator, so blocks handed out earlier will overlap new ones.
 */
#include "platform/vbe.h"

#include <cstring>

namespace plt {
namespace {

constexpr uint16_t kRomSegment = 0xC000;  // the adapter's mode list lives here
constexpr uint32_t kDosFirstSegment = 0x1000, kDosLastSegment = 0x9000;

uint16_t& NextSegment() {
  static uint16_t next = kDosFirstSegment;
  return next;
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Address of ES:DI with room for n bytes, or null.
uint8_t* At(uint16_t seg, uint16_t off, uint32_t n) {
  // The sum does not wrap at one megabyte: FFFF:FFFF is 0x10FFEF, still inside the 0x110000 bytes.
  uint32_t linear = uint32_t(seg) * 16 + off;
  if (linear + n > kRealModeBytes) return nullptr;
  return RealModeMemory() + linear;
}

}  // namespace

VbeAdapterConfig DefaultVbeConfig() {
  VbeAdapterConfig c;
  c.modes = {{0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}};
  return c;
}

FakeVbe::FakeVbe() : lfb(4u << 20, 0) { config_ = DefaultVbeConfig(); }

FakeVbe& FakeVbe::Get() {
  static FakeVbe adapter;
  return adapter;
}

void FakeVbe::Configure(const VbeAdapterConfig& config) {
  config_ = config;
  biosMode = 3;
  vbeMode = -1;
  bank = 0;
  paletteCalls = portWrites = 0;
  std::memset(dac, 0, sizeof dac);
  NextSegment() = kDosFirstSegment;
}

void FakeVbe::Int10(RealModeRegs* r) {
  const uint16_t fail = 0x014F, ok = 0x004F;
  // Function 00h carries the mode in AL, so it is matched on AH alone, before the switch on the
  // whole of AX. Bit 7 of AL is a flag and not part of the mode number.
  if ((r->ax >> 8) == 0x00) {
    biosMode = r->ax & 0x7F;
    return;
  }
  switch (r->ax) {
    case 0x4F00: {
      uint8_t* b = At(r->es, r->di, 512);
      if (!b) {
        r->ax = fail;
        return;
      }
      std::memset(b, 0, 512);
      std::memcpy(b, "VESA", 4);
      Put16(b + 4, config_.version);
      Put32(b + 10, config_.capabilities);
      // A far pointer, offset first: C000:0100 is linear 0xC0100, where the list is written next.
      Put16(b + 14, 0x0100);
      Put16(b + 16, kRomSegment);
      uint8_t* list = At(kRomSegment, 0x0100, 2 * uint32_t(config_.modes.size()) + 2);
      size_t i = 0;
      for (; i < config_.modes.size(); i++) Put16(list + 2 * i, config_.modes[i].number);
      // The end mark a caller scans for; the reply holds no count of modes.
      Put16(list + 2 * i, 0xFFFF);
      r->ax = ok;
      return;
    }
    case 0x4F01: {
      uint8_t* b = At(r->es, r->di, 256);
      const VbeModeSpec* m = nullptr;
      // Only the low nine bits of CX are compared. If a number is listed twice, the last entry
      // wins.
      for (const VbeModeSpec& s : config_.modes)
        if (s.number == (r->cx & 0x1FF)) m = &s;
      if (!b || !m) {
        r->ax = fail;
        return;
      }
      std::memset(b, 0, 256);
      // A default mode gives 0x01 | 0x80 | 0x1A = 0x9B. Bit 5 means not VGA compatible, hence the
      // reversed test.
      b[0] = uint8_t((m->supported ? 1 : 0) | (m->vgaCompatible ? 0 : 0x20) | (m->linear ? 0x80 : 0) | 0x1A);
      Put16(b + 4, m->granularityKb);
      // Bytes per row, with the pixel size rounded up to whole bytes: 15 bits count as (15 + 7) /
      // 8 = 2.
      Put16(b + 16, uint16_t(m->width * ((m->bitsPerPixel + 7) / 8)));
      Put16(b + 18, m->width);
      Put16(b + 20, m->height);
      b[24] = m->planes;
      b[25] = m->bitsPerPixel;
      b[27] = m->memoryModel;
      // The field counts the pages beyond the first, so 2 is stored as 1. Zero is kept from
      // wrapping to 255.
      b[29] = uint8_t(m->pages > 0 ? m->pages - 1 : 0);
      Put32(b + 40, m->linear ? lfbPhysical : 0);
      r->ax = ok;
      return;
    }
    case 0x4F02: {
      for (const VbeModeSpec& s : config_.modes)
        if (s.number == (r->bx & 0x1FF)) {
          // BX is kept whole, so 0x4101 records mode 101h together with the linear flag.
          vbeMode = r->bx;
          r->ax = ok;
          return;
        }
      r->ax = fail;
      return;
    }
    case 0x4F05:
      bank = r->dx;
      r->ax = ok;
      return;
    case 0x4F08:
      r->bx = 0x0600;
      r->ax = ok;
      return;
    case 0x4F09: {
      paletteCalls++;
      // Held in 32 bits so that first + count cannot wrap past the range check.
      uint32_t first = r->dx, count = r->cx;
      uint8_t* b = At(r->es, r->di, 4 * count);
      if (!b || first + count > 256) {
        r->ax = fail;
        return;
      }
      if ((r->bx & 0xFF) == 1) {  // read
        for (uint32_t i = 0; i < count; i++) {
          // The caller's block runs blue, green, red, zero, while dac holds red first, so the
          // components are swapped both ways.
          b[4 * i] = dac[first + i][2];
          b[4 * i + 1] = dac[first + i][1];
          b[4 * i + 2] = dac[first + i][0];
          b[4 * i + 3] = 0;
        }
      } else {
        for (uint32_t i = 0; i < count; i++) {
          dac[first + i][2] = b[4 * i] & 63;
          dac[first + i][1] = b[4 * i + 1] & 63;
          dac[first + i][0] = b[4 * i + 2] & 63;
        }
      }
      r->ax = ok;
      return;
    }
    default:
      r->ax = fail;  // 4F0Ah included: no protected-mode interface
      return;
  }
}

uint8_t* RealModeMemory() {
  // Never resized, so pointers into it stay valid.
  static std::vector<uint8_t> memory(kRealModeBytes, 0);
  return memory.data();
}

uint16_t DosAlloc(uint32_t paragraphs) {
  if (FakeVbe::Get().config().dosAllocFails || paragraphs == 0) return 0;
  uint16_t& next = NextSegment();
  // Segments only move up, since DosFree gives nothing back. A block may end exactly at 0x9000,
  // which leaves 0x8000 paragraphs, or 512 KB, in all.
  if (uint32_t(next) + paragraphs > kDosLastSegment) return 0;
  uint16_t seg = next;
  next = uint16_t(next + paragraphs);
  return seg;
}

void DosFree(uint16_t) {}

bool RealModeInterrupt(int32_t number, RealModeRegs* regs) {
  regs->carry = false;
  if (number == 0x10) {
    FakeVbe::Get().Int10(regs);
    return true;
  }
  // Any other interrupt counts as made but failed: the caller learns it from the carry flag, not
  // from the result.
  regs->carry = true;
  return true;
}

uint8_t* MapPhysical(uint32_t physical, uint32_t size) {
  FakeVbe& a = FakeVbe::Get();
  // Only the exact start of the frame buffer can be mapped, not an address inside it.
  if (a.config().mapFails || physical != a.lfbPhysical || size > a.lfb.size()) return nullptr;
  return a.lfb.data();
}

void PortOut(uint16_t port, uint8_t value) {
  FakeVbe& a = FakeVbe::Get();
  if (port == 0x3C8) {
    a.dacWrite_ = value * 3;
  } else if (port == 0x3C7) {
    a.dacRead_ = value * 3;
  } else if (port == 0x3C9) {
    // The position counts components: index 5 starts at 15, and three writes move on to entry 6.
    // After 767 it wraps to 0.
    int i = a.dacWrite_ % 768;
    a.dac[i / 3][i % 3] = value & 63;
    a.dacWrite_ = (i + 1) % 768;
    a.portWrites++;
  }
}

uint8_t PortIn(uint16_t port) {
  FakeVbe& a = FakeVbe::Get();
  if (port != 0x3C9) return 0;
  int i = a.dacRead_ % 768;
  a.dacRead_ = (i + 1) % 768;
  return a.dac[i / 3][i % 3];
}

}  // namespace plt
