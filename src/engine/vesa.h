// The engine's VESA layer: usable 256-colour modes, mode set, frame buffer
// and pages, and the adapter palette.
#pragma once

#include <cstdint>


constexpr int kMaxVesaModes = 256;
extern int32_t vesamodecount;
extern int16_t vesamodenumber[kMaxVesaModes];
extern int32_t vesamodewidth[kMaxVesaModes];
extern int32_t vesamodeheight[kMaxVesaModes];

extern int32_t vesapagecount, vesapagesize, vesalinear, vesasinglepage, vesadrawtobuffer;
extern int32_t vesagranularity, vesavgacompatible;
extern uint16_t vesaversion;
extern uint32_t vesacapabilities;
extern uint8_t* vesalinearbuffer;
extern uint8_t* vesapagestart[64];
extern int16_t vesapagex[64], vesapagey[64];

// Registers of a real-mode interrupt call.
struct VesaRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
  bool carry = false;
};

// INT 10h (or another interrupt) with the given registers; returns AX.
uint16_t vesaInt86(int32_t number, const VesaRegs& in, VesaRegs* out);
uint16_t vesaInt86x(int32_t number, const VesaRegs& in, VesaRegs* out, uint16_t es);
// INT 10h with ES:DI at the transfer buffer holding size bytes of data, copied back after.
void vesaCallWithBuffer(VesaRegs* regs, void* data, int32_t size);
void vesaGetModes();
int32_t vesaSetMode(int32_t width, int32_t height);
void vesaMapFrameBuffer(uint32_t physical);
void setactivepage(int32_t page);
void showpage();
// entries: B, G, R, 0 with components 0..63.  1 on success.
int32_t vesaSetPalette(int32_t first, int32_t count, const uint8_t* entries);
void vesaReset();
int32_t vesaModeInfo(int32_t mode, uint8_t info[256]);
int32_t vesaSetDacWidth(int32_t bits);
void vesaGetPalette(int32_t first, int32_t count, uint8_t* entries);
