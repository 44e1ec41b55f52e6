// The DOS extender's DPMI services that the VESA code uses, over a private
// copy of conventional memory, and the VESA BIOS Extensions stand-in behind
// INT 10h function 4Fh: a VBE 2.0 adapter with 8-bit packed-pixel modes and
// a 4 MB linear frame buffer at physical address E0000000h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bios.h"

namespace plt {

constexpr uint32_t kVbeFrameBufferPhysical = 0xE0000000u;
constexpr uint32_t kVbeFrameBufferSize = 4u << 20;

// Host address of a linear address below 1 MB (conventional memory, text and
// VGA memory); nullptr above.
uint8_t* DosLinear(uint32_t linear);

// 0100h / 0101h.
bool DpmiAllocDosMemory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector);
bool DpmiFreeDosMemory(uint16_t selector);

// The real-mode register record of 0300h.
struct RealModeRegs {
  uint32_t edi = 0, esi = 0, ebp = 0, reserved = 0, ebx = 0, edx = 0, ecx = 0, eax = 0;
  uint16_t flags = 0, es = 0, ds = 0, fs = 0, gs = 0, ip = 0, cs = 0, sp = 0, ss = 0;
};
// 0300h: INT 10h and INT 33h are served; carry set in flags on failure.
bool DpmiSimulateRealModeInt(uint8_t number, RealModeRegs& regs);

// 0000h, 0001h, 0007h, 0008h, 0009h.
int DpmiAllocSelector();
bool DpmiFreeSelector(int selector);
bool DpmiSetSelectorBase(int selector, uint32_t base);
bool DpmiSetSelectorLimit(int selector, uint32_t limit);
bool DpmiSetSelectorRights(int selector, uint16_t rights);
// 0800h: only the frame buffers map; nullptr otherwise.
uint8_t* DpmiMapPhysical(uint32_t physical, uint32_t size);

// VBE stand-in settings (tests): present or not, and its version.  A
// stand-in configured is a new adapter: its counts below start again.
void VbeConfigure(bool present, uint16_t version);

// A mode of the VBE stand-in.  The default table is 640x400, 640x480,
// 800x600 and 1024x768 at 8 bits, packed pixel, linear, one page.
struct VbeModeSpec {
  uint16_t number = 0, width = 0, height = 0;
  uint8_t bitsPerPixel = 8, planes = 1, memoryModel = 4;  // 4 packed pixel, 6 direct colour
  bool supported = true, linear = true, vgaCompatible = true;
  uint8_t pages = 1;
  uint16_t granularityKb = 64;
};
// Replaces the mode table (an empty list restores the default) and the
// capabilities word of 4F00h.
void VbeSetModes(const std::vector<VbeModeSpec>& modes);
void VbeSetCapabilities(uint32_t capabilities);
// BX of the last accepted 4F02h (bit 14: linear asked), the bank of window A
// (4F05h) and the number of 4F09h palette calls.
uint16_t VbeLastModeRequest();
int VbeBank();
int VbePaletteCalls();
// Makes 0100h fail (tests).
void DpmiSetDosAllocFails(bool fails);
uint16_t VbeCurrentMode();
void VbeInt10(DosRegs& regs);

}  // namespace plt
