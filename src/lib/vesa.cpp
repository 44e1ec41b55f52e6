/*
 * Finds and sets a linear frame buffer mode with real-mode BIOS calls made through DPMI.
 * VESA_SetMode first has VBE_detect fill VesaModeList, then VESA_InitGraphics queries the listed
 * modes until one fits and maps its memory. Data for the BIOS passes through one DOS memory buffer
 * shared by these calls, allocated on first use and kept until VESA_ExitVBEBuf.
 */
#include "src/lib/vesa.h"

#include <cstring>

#include "src/lib/util_lib.h"
#include "src/lib/vidmsdos.h"

uint16_t VesaModeList[kMaxVesaModes + 1] = {0xFFFF};
int32_t VesaWidth = 0, VesaHeight = 0, VesaBytesPerLine = 0, VesaImageSize = 0;
uint8_t* VesaFrameBuffer = nullptr;

namespace {

constexpr int32_t kTransferSize = 1024;
uint16_t gBufSelector = 0;
uint16_t gBufSegment = 0;
bool gBufAllocated = false;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16); }

}  // namespace

void DPMI_allocRealSeg(int32_t size, uint16_t* selector, uint16_t* segment) {
  // DOS memory is counted in 16-byte paragraphs, rounded up: 1024 bytes take 64, and 1 byte takes
  // 1.
  uint16_t paragraphs = uint16_t((size + 15) >> 4);
  if (size <= 0 || !plt::DpmiAllocDosMemory(paragraphs, segment, selector))
    Error("DPMI_allocRealSeg : Failed on allocation of %d bytes in VESA.C.", int(size));
}

void DPMI_freeRealSeg(uint16_t selector) { plt::DpmiFreeDosMemory(selector); }

bool DPMI_int86(uint8_t number, plt::RealModeRegs& regs) {
  // For calls that pass no pointer; VBE_callESDI uses DPMI_int86x directly because its ES must
  // survive.
  regs.es = regs.ds = 0;
  return DPMI_int86x(number, regs);
}

bool DPMI_int86x(uint8_t number, plt::RealModeRegs& regs) {
  if (!plt::DpmiSimulateRealModeInt(number, regs)) return false;
  return (regs.flags & 1) == 0;
}

int DPMI_allocSelector() {
  int selector = plt::DpmiAllocSelector();
  if (selector < 0 || !plt::DpmiSetSelectorRights(selector, 0x8092)) {
    Error("DPMI_allocSelector : Unable to allocate selector in VESA.C");
    return -1;
  }
  return selector;
}

uint8_t* DPMI_mapPhysicalToLinear(uint32_t physical, uint32_t limit) {
  // The limit is the last valid offset, so the size is one more: 0x3FFFFF maps 4 MB.
  uint8_t* p = plt::DpmiMapPhysical(physical, limit + 1);
  if (!p) Error("DPMI_mapPhysicalToLinear() failed!");
  return p;
}

void DPMI_setSelectorBase(int selector, uint32_t base) {
  if (!plt::DpmiSetSelectorBase(selector, base)) Error("DPMI_setSelectorBase() failed!");
}

void DPMI_setSelectorLimit(int selector, uint32_t limit) {
  if (!plt::DpmiSetSelectorLimit(selector, limit)) Error("DPMI_setSelectorLimit() failed!");
}

void VBE_initRMBuf() {
  if (gBufAllocated) return;
  DPMI_allocRealSeg(kTransferSize, &gBufSelector, &gBufSegment);
  gBufAllocated = true;
}

void VESA_ExitVBEBuf() {
  if (!gBufAllocated) return;
  DPMI_freeRealSeg(gBufSelector);
  gBufAllocated = false;
}

void VBE_callESDI(plt::RealModeRegs& regs, void* data, int32_t size) {
  VBE_initRMBuf();
  // Keeps both copies inside the transfer buffer.
  if (size > kTransferSize) size = kTransferSize;
  // Segment 0x1234 starts at linear address 0x12340.
  uint8_t* buffer = plt::DosLinear(uint32_t(gBufSegment) * 16);
  std::memcpy(buffer, data, size_t(size));
  regs.es = gBufSegment;
  regs.edi = 0;
  // The carry result is not used; callers judge success by the status left in AX.
  DPMI_int86x(0x10, regs);
  std::memcpy(data, buffer, size_t(size));
}

int32_t VBE_detect() {
  uint8_t info[512] = {};
  // This signature asks the BIOS for the VBE 2.0 form of the block; on success it is replaced by
  // "VESA".
  std::memcpy(info, "VBE2", 4);
  plt::RealModeRegs regs;
  regs.eax = 0x4F00;
  VBE_callESDI(regs, info, sizeof info);
  if ((regs.eax & 0xFFFF) != 0x004F || std::memcmp(info, "VESA", 4) != 0) return 0;
  // The mode list is a real-mode far pointer; it points into the transfer
  // buffer on every adapter this runs on, else it is read where it lies.
  uint32_t linear = uint32_t(Get16(info + 0x10)) * 16 + Get16(info + 0x0E);
  uint32_t base = uint32_t(gBufSegment) * 16;
  // A list inside the transfer buffer is read from the local copy at the same offset: with base
  // 0x20000, linear 0x20100 becomes info + 0x100.
  const uint8_t* list = (linear >= base && linear < base + sizeof info) ? info + (linear - base) : plt::DosLinear(linear);
  int n = 0;
  while (list && n < kMaxVesaModes) {
    uint16_t mode = Get16(list + n * 2);
    if (mode == 0xFFFF) break;
    VesaModeList[n++] = mode;
  }
  // The array has one entry more than kMaxVesaModes, so the end mark fits even after a full list.
  VesaModeList[n] = 0xFFFF;
  return Get16(info + 4);
}

bool VBE_getModeInfo(int32_t mode, uint8_t info[256]) {
  // Fields that the BIOS leaves unwritten then read as zero.
  std::memset(info, 0, 256);
  plt::RealModeRegs regs;
  regs.eax = 0x4F01;
  regs.ecx = uint32_t(mode);
  VBE_callESDI(regs, info, 256);
  return (regs.eax & 0xFFFF) == 0x004F && (Get16(info) & 1);
}

bool VBE_setVideoMode(int32_t mode) {
  plt::RealModeRegs regs;
  regs.eax = 0x4F02;
  regs.ebx = uint32_t(mode);
  DPMI_int86(0x10, regs);
  return (regs.eax & 0xFFFF) == 0x004F;
}

uint8_t* GetPtrToLFB(uint32_t physical) { return DPMI_mapPhysicalToLinear(physical, 0x3FFFFF); }

uint8_t* VESA_InitGraphics(int32_t width, int32_t height) {
  uint8_t info[256];
  for (int i = 0; i < kMaxVesaModes && VesaModeList[i] != 0xFFFF; i++) {
    int32_t mode = VesaModeList[i];
    if (!VBE_getModeInfo(mode, info)) continue;
    // Accepts only modes with a linear frame buffer, packed pixels, 8 bits per pixel and a single
    // plane.
    if (!(Get16(info) & 0x80) || info[0x1B] != 4 || info[0x19] != 8 || info[0x18] != 1) continue;
    if (Get16(info + 0x12) != width || Get16(info + 0x14) != height) continue;
    VesaWidth = width;
    VesaHeight = height;
    VesaBytesPerLine = Get16(info + 0x10);
    // Uses the line pitch, which may exceed the width: 1024 bytes by 480 lines make 491520.
    VesaImageSize = VesaBytesPerLine * height;
    // Bit 14 of the mode number asks for the linear frame buffer instead of the banked window.
    VBE_setVideoMode(mode | 0x4000);
    VesaFrameBuffer = GetPtrToLFB(Get32(info + 0x28));
    return VesaFrameBuffer;
  }
  // Released first, because Error does not return unless a hook is installed.
  VESA_ExitVBEBuf();
  Error("Valid video mode not found\n");
  return nullptr;
}

uint8_t* VESA_SetMode(int32_t width, int32_t height) {
  // The major version is in the high byte, so 0x102 fails here, as does the 0 that means no VBE.
  if (VBE_detect() < 0x200) {
    VESA_ExitVBEBuf();
    Error("This program requires VBE 2.0; Please install UniVBE 5.1.");
    return nullptr;
  }
  return VESA_InitGraphics(width, height);
}

void VESA_TextMode() { setBiosVideoMode(3); }

void VESA_Shutdown() { VESA_ExitVBEBuf(); }
