// VESA services: a VBE 2.0 mode with a linear frame buffer, through DPMI.
#pragma once

#include <cstdint>

#include "platform/dpmi.h"

constexpr int kMaxVesaModes = 50;

void DPMI_allocRealSeg(int32_t size, uint16_t* selector, uint16_t* segment);
void DPMI_freeRealSeg(uint16_t selector);
// Real-mode interrupt with registers (and segment registers); true unless
// the carry flag came back set.
bool DPMI_int86(uint8_t number, plt::RealModeRegs& regs);
bool DPMI_int86x(uint8_t number, plt::RealModeRegs& regs);
int DPMI_allocSelector();
uint8_t* DPMI_mapPhysicalToLinear(uint32_t physical, uint32_t limit);
void DPMI_setSelectorBase(int selector, uint32_t base);
void DPMI_setSelectorLimit(int selector, uint32_t limit);

void VBE_initRMBuf();
void VESA_ExitVBEBuf();
// INT 10h with data passed in ES:DI through the transfer buffer.
void VBE_callESDI(plt::RealModeRegs& regs, void* data, int32_t size);
// The VBE version (e.g. 0x200), 0 when there is none.
int32_t VBE_detect();
// Fills the 256-byte mode information; true when the mode is supported.
bool VBE_getModeInfo(int32_t mode, uint8_t info[256]);
bool VBE_setVideoMode(int32_t mode);
uint8_t* GetPtrToLFB(uint32_t physical);
uint8_t* VESA_InitGraphics(int32_t width, int32_t height);
uint8_t* VESA_SetMode(int32_t width, int32_t height);
void VESA_TextMode();
void VESA_Shutdown();

// The chosen mode.
extern uint16_t VesaModeList[kMaxVesaModes + 1];
extern int32_t VesaWidth, VesaHeight, VesaBytesPerLine, VesaImageSize;
extern uint8_t* VesaFrameBuffer;
