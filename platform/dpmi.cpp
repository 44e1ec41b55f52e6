/*
 * Emulates DOS memory blocks, selectors and VBE calls on top of one state object shared by the
 * whole process. A caller allocates a block, gets a host pointer to it from DosLinear, and names
 * the same place in ES:DI when VbeInt10 is to fill in or read a record. DpmiSimulateRealModeInt
 * carries registers to the BIOS and mouse routines and back. Setting a VBE mode clears the same
 * frame buffer that DpmiMapPhysical hands out. The Vbe setters shape the answers, and the query
 * functions report what the calls recorded.
 */
#include "platform/dpmi.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/mouse.h"
#include "platform/vga.h"

namespace plt {

namespace {

constexpr uint32_t kConventional = 0xA0000;
// Counted in 16-byte paragraphs: 0x1000 is linear 0x10000, which leaves 0x9000 paragraphs for
// blocks below 0xA0000.
constexpr uint16_t kFirstFreeSegment = 0x1000;
constexpr int kMaxSelectors = 64;

struct DosBlock {
  uint16_t segment, paragraphs, selector;
};

struct DpmiState {
  std::mutex mutex;
  std::vector<uint8_t> memory = std::vector<uint8_t>(kConventional);
  // In order of allocation, not of address; the search in DpmiAllocDosMemory keeps them from
  // overlapping.
  std::vector<DosBlock> blocks;
  struct Selector {
    bool used = false;
    uint32_t base = 0, limit = 0;
  } selectors[kMaxSelectors];
  std::vector<uint8_t> frameBuffer;
  bool vbePresent = true;
  uint16_t vbeVersion = 0x0200;
  uint16_t vbeMode = 0x03;
  uint32_t vbeCapabilities = 0;
  std::vector<VbeModeSpec> vbeModes;
  uint16_t vbeLastRequest = 0;
  int vbeBank = 0;
  int vbePaletteCalls = 0;
  bool dosAllocFails = false;
};

DpmiState& State() {
  // Never deleted, so host pointers into its memory stay valid while exit handlers run.
  static auto* s = new DpmiState;
  return *s;
}

const std::vector<VbeModeSpec>& Modes() {
  static const std::vector<VbeModeSpec> kDefault = {{0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600},
                                                    {0x105, 1024, 768}};
  const std::vector<VbeModeSpec>& set = State().vbeModes;
  return set.empty() ? kDefault : set;
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}

int SelectorIndex(int selector) {
  // Selectors start at 0x100 in steps of 8: 0x110 gives index 2, while 0x114 is refused for its
  // remainder of 4. Callers must test for -1 before indexing.
  int i = (selector - 0x100) / 8;
  return (selector >= 0x100 && (selector - 0x100) % 8 == 0 && i < kMaxSelectors) ? i : -1;
}

}  // namespace

uint8_t* DosLinear(uint32_t linear) {
  // Only the one address given is tested, not a length; addresses between the ranges give nullptr.
  if (linear < kConventional) return State().memory.data() + linear;
  if (linear >= 0xA0000 && linear < 0xA0000 + kVgaWindowSize) return VgaRam() + (linear - 0xA0000);
  if (linear >= 0xB0000 && linear < 0xB0000 + 80 * 25 * 2) return MonoTextRam() + (linear - 0xB0000);
  if (linear >= 0xB8000 && linear < 0xB8000 + kTextColumns * kTextMaxRows * 2)
    return ColourTextRam() + (linear - 0xB8000);
  return nullptr;
}

bool DpmiAllocDosMemory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector) {
  DpmiState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (paragraphs == 0 || s.dosAllocFails) return false;
  uint32_t seg = kFirstFreeSegment;
  for (;;) {
    bool moved = false;
    for (const DosBlock& b : s.blocks) {
      // On an overlap the candidate jumps to the end of that block and the scan starts again,
      // because the list is unsorted and an earlier entry may now collide. With a block at 0x1000
      // of 0x20 paragraphs, the next one lands at 0x1020. The candidate only grows, so the loop
      // ends.
      if (seg < uint32_t(b.segment) + b.paragraphs && seg + paragraphs > b.segment) {
        seg = uint32_t(b.segment) + b.paragraphs;
        moved = true;
      }
    }
    if (!moved) break;
  }
  // A block may end exactly at 0xA0000: 0x1000 + 0x9000 paragraphs fits, one more fails.
  if ((seg + paragraphs) * 16 > kConventional) return false;
  int index = -1;
  for (int i = 0; i < kMaxSelectors; i++)
    if (!s.selectors[i].used) {
      index = i;
      break;
    }
  if (index < 0) return false;
  // The limit is the last valid offset, not the size: 0x20 paragraphs are 512 bytes, limit 511.
  s.selectors[index] = {true, seg * 16, uint32_t(paragraphs) * 16 - 1};
  uint16_t sel = uint16_t(0x100 + index * 8);
  s.blocks.push_back({uint16_t(seg), paragraphs, sel});
  *segment = uint16_t(seg);
  *selector = sel;
  return true;
}

bool DpmiFreeDosMemory(uint16_t selector) {
  DpmiState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (size_t i = 0; i < s.blocks.size(); i++) {
    // A selector from DpmiAllocSelector has no block, so it ends in false here and must go to
    // DpmiFreeSelector.
    if (s.blocks[i].selector != selector) continue;
    s.blocks.erase(s.blocks.begin() + long(i));
    int index = SelectorIndex(selector);
    if (index >= 0) s.selectors[index].used = false;
    return true;
  }
  return false;
}

bool DpmiSimulateRealModeInt(uint8_t number, RealModeRegs& r) {
  DosRegs d;
  d.ax = uint16_t(r.eax);
  d.bx = uint16_t(r.ebx);
  d.cx = uint16_t(r.ecx);
  d.dx = uint16_t(r.edx);
  d.si = uint16_t(r.esi);
  d.di = uint16_t(r.edi);
  d.es = r.es;
  // Any other interrupt returns false before the copy back, so the caller's record stays
  // unchanged.
  if (number == 0x10)
    Int10(d);
  else if (number == 0x33)
    Int33(d);
  else
    return false;
  // Real-mode code sees 16-bit registers, so the upper halves are kept: EAX 0x12340003 with AX
  // returned as 0x004F becomes 0x1234004F.
  r.eax = (r.eax & 0xFFFF0000u) | d.ax;
  r.ebx = (r.ebx & 0xFFFF0000u) | d.bx;
  r.ecx = (r.ecx & 0xFFFF0000u) | d.cx;
  r.edx = (r.edx & 0xFFFF0000u) | d.dx;
  r.esi = (r.esi & 0xFFFF0000u) | d.si;
  r.edi = (r.edi & 0xFFFF0000u) | d.di;
  r.es = d.es;
  r.flags = d.flags;
  return true;
}

int DpmiAllocSelector() {
  DpmiState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (int i = 0; i < kMaxSelectors; i++) {
    if (s.selectors[i].used) continue;
    s.selectors[i] = {true, 0, 0};
    return 0x100 + i * 8;
  }
  return -1;
}

bool DpmiFreeSelector(int selector) {
  int i = SelectorIndex(selector);
  if (i < 0 || !State().selectors[i].used) return false;
  State().selectors[i].used = false;
  return true;
}

bool DpmiSetSelectorBase(int selector, uint32_t base) {
  int i = SelectorIndex(selector);
  if (i < 0 || !State().selectors[i].used) return false;
  State().selectors[i].base = base;
  return true;
}

bool DpmiSetSelectorLimit(int selector, uint32_t limit) {
  int i = SelectorIndex(selector);
  if (i < 0 || !State().selectors[i].used) return false;
  State().selectors[i].limit = limit;
  return true;
}

// The rights value is ignored; the result only tells whether the selector is allocated.
bool DpmiSetSelectorRights(int selector, uint16_t) {
  int i = SelectorIndex(selector);
  return i >= 0 && State().selectors[i].used;
}

uint8_t* DpmiMapPhysical(uint32_t physical, uint32_t size) {
  DpmiState& s = State();
  if (physical == kVbeFrameBufferPhysical && size <= kVbeFrameBufferSize) {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Allocated on first use and never resized, so every mapping returns the same lasting pointer.
    if (s.frameBuffer.empty()) s.frameBuffer.assign(kVbeFrameBufferSize, 0);
    return s.frameBuffer.data();
  }
  if (physical >= 0xA0000 && physical < 0x100000 && physical + size <= 0x100000) return DosLinear(physical);
  return nullptr;
}

// Starts the counts again but leaves the mode table, the capabilities and the current mode as they
// are.
void VbeConfigure(bool present, uint16_t version) {
  DpmiState& s = State();
  s.vbePresent = present;
  s.vbeVersion = version;
  s.vbeLastRequest = 0;
  s.vbeBank = 0;
  s.vbePaletteCalls = 0;
}

uint16_t VbeCurrentMode() { return State().vbeMode; }

void VbeSetModes(const std::vector<VbeModeSpec>& modes) { State().vbeModes = modes; }
void VbeSetCapabilities(uint32_t capabilities) { State().vbeCapabilities = capabilities; }
uint16_t VbeLastModeRequest() { return State().vbeLastRequest; }
int VbeBank() { return State().vbeBank; }
int VbePaletteCalls() { return State().vbePaletteCalls; }
void DpmiSetDosAllocFails(bool fails) { State().dosAllocFails = fails; }

void VbeInt10(DosRegs& r) {
  DpmiState& s = State();
  if (!s.vbePresent) return;  // no VBE: AX comes back unchanged
  uint8_t* buffer = DosLinear(uint32_t(r.es) * 16 + r.di);
  switch (r.al()) {
    case 0x00: {
      if (!buffer) break;
      // The caller's "VBE2" mark asks for the 512-byte block, and must be read before the memset
      // wipes it.
      bool vbe2 = std::memcmp(buffer, "VBE2", 4) == 0;
      std::memset(buffer, 0, vbe2 ? 512 : 256);
      std::memcpy(buffer, "VESA", 4);
      Put16(buffer + 4, s.vbeVersion);
      Put32(buffer + 10, s.vbeCapabilities);
      // The mode list sits in the block's reserved area.
      uint32_t list = uint32_t(r.es) * 16 + r.di + 0x22;
      // Stored as a far pointer, offset then segment: ES 0x1000 with DI 0 puts the list at
      // 0x10022, written as 1002:0002.
      Put16(buffer + 0x0E, uint16_t(list & 0xF));
      Put16(buffer + 0x10, uint16_t(list >> 4));
      // Memory is given in 64 KB units: 4 MB is 64.
      Put16(buffer + 0x12, uint16_t(kVbeFrameBufferSize >> 16));
      uint8_t* p = buffer + 0x22;
      // Holds back two bytes for the 0xFFFF that ends the list; a 256-byte block takes at most 110
      // modes.
      uint8_t* end = buffer + (vbe2 ? 512 : 256) - 2;
      for (const auto& m : Modes()) {
        if (p >= end) break;
        Put16(p, m.number);
        p += 2;
      }
      Put16(p, 0xFFFF);
      r.ax = 0x004F;
      break;
    }
    case 0x01: {
      // Failure is the preset answer, overwritten when a mode matches.
      r.ax = 0x014F;
      if (!buffer) break;
      for (const auto& m : Modes()) {
        if (m.number != (r.cx & 0x1FF)) continue;
        std::memset(buffer, 0, 256);
        // Colour graphics; supported, not VGA compatible and linear as the mode says.
        Put16(buffer + 0x00, uint16_t(0x1A | (m.supported ? 1 : 0) | (m.vgaCompatible ? 0 : 0x20) |
                                      (m.linear ? 0x80 : 0)));
        Put16(buffer + 0x04, m.granularityKb);
        // Bytes per line, with bits rounded up to whole bytes: 640 pixels at 15 bits take 1280.
        Put16(buffer + 0x10, uint16_t(m.width * ((m.bitsPerPixel + 7) / 8)));
        Put16(buffer + 0x12, m.width);
        Put16(buffer + 0x14, m.height);
        buffer[0x16] = 8;
        buffer[0x17] = 16;
        buffer[0x18] = m.planes;
        buffer[0x19] = m.bitsPerPixel;
        buffer[0x1A] = 1;
        buffer[0x1B] = m.memoryModel;
        // The field holds pages minus one; a count of 0 must not wrap to 255.
        buffer[0x1D] = uint8_t(m.pages > 0 ? m.pages - 1 : 0);
        if (m.linear) Put32(buffer + 0x28, kVbeFrameBufferPhysical);
        r.ax = 0x004F;
      }
      break;
    }
    case 0x02: {
      // Drops the flag bits, so 0x4101 selects mode 0x101; vbeLastRequest keeps BX with its flags.
      uint16_t mode = r.bx & 0x1FF;
      r.ax = 0x014F;
      for (const auto& m : Modes()) {
        if (m.number != mode) continue;
        s.vbeMode = mode;
        s.vbeLastRequest = r.bx;
        // Bit 15 asks to keep the display memory.
        if (!(r.bx & 0x8000)) {
          // DpmiMapPhysical locks the state's mutex, which is not recursive, so this call must be
          // made without holding it.
          uint8_t* fb = DpmiMapPhysical(kVbeFrameBufferPhysical, kVbeFrameBufferSize);
          std::memset(fb, 0, kVbeFrameBufferSize);
        }
        r.ax = 0x004F;
      }
      if (mode < 0x100) {
        // Below 0x100 AH is 0, the BIOS set-mode function, and AL is the mode.
        DosRegs set;
        set.ax = mode;
        Int10(set);
        s.vbeMode = mode;
        r.ax = 0x004F;
      }
      break;
    }
    case 0x03:
      r.bx = s.vbeMode;
      r.ax = 0x004F;
      break;
    case 0x05:  // bank window A
      if (r.bh() == 0) s.vbeBank = r.dx;
      r.ax = 0x004F;
      break;
    case 0x08:  // the DAC stays 6 bits wide
      r.setBh(6);
      r.ax = 0x004F;
      break;
    case 0x09: {  // palette through the DAC: entries B, G, R, 0
      uint32_t first = r.dx, count = r.cx;
      uint8_t* entries = DosLinear(uint32_t(r.es) * 16 + r.di);
      r.ax = 0x014F;
      // Entries must stay within the 256 colours: first 250 with count 10 is refused, and refused
      // calls are not counted.
      if (!entries || first + count > 256 || !DosLinear(uint32_t(r.es) * 16 + r.di + 4 * count)) break;
      s.vbePaletteCalls++;
      if ((r.bl() & 0x7F) == 1) {
        VgaOutPort(0x3C7, uint8_t(first));
        for (uint32_t i = 0; i < count; i++) {
          // The data port yields red, green, blue in turn and then steps to the next colour, so
          // the order of these reads matters.
          entries[4 * i + 2] = VgaInPort(0x3C9);
          entries[4 * i + 1] = VgaInPort(0x3C9);
          entries[4 * i] = VgaInPort(0x3C9);
          entries[4 * i + 3] = 0;
        }
      } else {
        VgaOutPort(0x3C8, uint8_t(first));
        for (uint32_t i = 0; i < count; i++) {
          VgaOutPort(0x3C9, entries[4 * i + 2]);
          VgaOutPort(0x3C9, entries[4 * i + 1]);
          VgaOutPort(0x3C9, entries[4 * i]);
        }
      }
      r.ax = 0x004F;
      break;
    }
    default:
      r.ax = 0x014F;
      break;
  }
}

}  // namespace plt
