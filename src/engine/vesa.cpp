/*
 * Drives a VESA BIOS through DPMI: finds usable 256-colour modes, sets one, decides how drawing
 * reaches the screen, and loads or reads the palette. Calls that exchange a data block share one
 * DOS-memory buffer, allocated on first use. vesaGetModes fills the mode arrays, version and
 * capabilities; vesaSetMode runs it first, then chooses linear, banked or off-screen drawing and
 * sets the page globals that setactivepage relies on. The palette functions pick VGA ports or the
 * BIOS from the version, displaymode and the compatibility flag.
 */
#include "src/engine/vesa.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bios.h"
#include "platform/dpmi.h"
#include "platform/exit.h"
#include "platform/ports.h"
#include "src/engine/display.h"
#include "src/engine/glide.h"
#include "src/lib/bytes.h"

using namespace plt;

// The three arrays run in parallel and only entries below vesamodecount count, so a reorder must
// move all three, as Exchange does.
int32_t vesamodecount;
int16_t vesamodenumber[kMaxVesaModes];
int32_t vesamodewidth[kMaxVesaModes];
int32_t vesamodeheight[kMaxVesaModes];
int32_t vesapagecount, vesapagesize, vesalinear, vesasinglepage, vesadrawtobuffer;
int32_t vesagranularity, vesavgacompatible;
uint16_t vesaversion;
uint32_t vesacapabilities;
uint8_t* vesalinearbuffer;
uint8_t* vesapagestart[64];
int16_t vesapagex[64], vesapagey[64];

namespace {

int32_t gBufferSize = 1024;
uint16_t gBufferSelector;  // 0 = not allocated
uint16_t gBufferSegment;
bool gModesRead;
// The colours last handed over, 8 bits a component, for the accelerator.
uint8_t gPalette8[768];

// Mode-information fields.
struct ModeInfo {
  uint8_t attributes;
  uint16_t granularity, pitch, width, height;
  uint8_t planes, bpp, model, pages;
  uint32_t physical;
};

[[noreturn]] void DpmiFatal(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  // A failure must not look like success to the caller of the program.
  ExitRun(1);
}

// Clearing the selector turns a second call into a no-op and makes vesaCallWithBuffer allocate
// again; both vesaReset and the exit handler come here.
void FreeBuffer() {
  if (gBufferSelector) DpmiFreeDosMemory(gBufferSelector);
  gBufferSelector = 0;
}

// INT n through the DPMI host's real-mode call (0300h).
void Interrupt(int32_t number, VesaRegs* r) {
  plt::RealModeRegs m;
  m.eax = r->ax;
  m.ebx = r->bx;
  m.ecx = r->cx;
  m.edx = r->dx;
  m.esi = r->si;
  m.edi = r->di;
  m.es = r->es;
  if (!DpmiSimulateRealModeInt(uint8_t(number), m)) {
    // The registers keep the caller's values, so AX still holds the function number, such as
    // 4F01h, and a comparison with the success code 004Fh fails without a look at carry.
    r->carry = true;
    return;
  }
  r->ax = uint16_t(m.eax);
  r->bx = uint16_t(m.ebx);
  r->cx = uint16_t(m.ecx);
  r->dx = uint16_t(m.edx);
  r->si = uint16_t(m.esi);
  r->di = uint16_t(m.edi);
  r->es = m.es;
  r->carry = (m.flags & 1) != 0;
}

bool GetModeInfo(int32_t mode, ModeInfo* m) {
  // The zeros are copied to the shared buffer too, so fields the BIOS leaves alone read as 0
  // instead of bytes from an earlier call.
  uint8_t b[256] = {};
  VesaRegs r;
  r.ax = 0x4F01;
  r.cx = uint16_t(mode);
  vesaCallWithBuffer(&r, b, 256);
  if (r.ax != 0x004F) return false;
  m->attributes = b[0];
  m->granularity = GetLE16(b + 4);
  m->pitch = GetLE16(b + 16);
  m->width = GetLE16(b + 18);
  m->height = GetLE16(b + 20);
  m->planes = b[24];
  m->bpp = b[25];
  m->model = b[27];
  m->pages = b[29];
  m->physical = GetLE32(b + 40);
  return true;
}

// Attribute bit 0 says the hardware supports the mode; model 4 is packed pixel, which with 8 bits
// and one plane makes each pixel one byte.
bool Usable(const ModeInfo& m) { return (m.attributes & 1) && m.model == 4 && m.bpp == 8 && m.planes == 1; }

void Exchange(int i, int j) {
  std::swap(vesamodenumber[i], vesamodenumber[j]);
  std::swap(vesamodewidth[i], vesamodewidth[j]);
  std::swap(vesamodeheight[i], vesamodeheight[j]);
}

// Spreads 0..63 over 0..255 by repeating the top two bits at the bottom: 63 gives 252 | 3 = 255,
// and 32 gives 128 | 2 = 130.
inline uint8_t Widen(uint8_t v) { return uint8_t((v & 63) << 2 | (v & 63) >> 4); }

}  // namespace

uint16_t vesaInt86(int32_t number, const VesaRegs& in, VesaRegs* out) {
  *out = in;
  Interrupt(number, out);
  return out->ax;
}

uint16_t vesaInt86x(int32_t number, const VesaRegs& in, VesaRegs* out, uint16_t es) {
  *out = in;
  out->es = es;
  Interrupt(number, out);
  return out->ax;
}

// A full palette of 256 four-byte entries is 1024 bytes and just fits the buffer. The copy back
// happens even after a failed call, so callers must check AX before using the data.
void vesaCallWithBuffer(VesaRegs* regs, void* data, int32_t size) {
  if (gBufferSelector == 0) {
    if (!DpmiAllocDosMemory(uint16_t((gBufferSize + 15) / 16), &gBufferSegment, &gBufferSelector))
      DpmiFatal("DPMI_allocRealSeg failed!\n");
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit(FreeBuffer);
    }
  }
  // Never more than the buffer holds.
  size = std::max(0, std::min(size, gBufferSize));
  uint8_t* buffer = DosLinear(uint32_t(gBufferSegment) * 16);
  std::memcpy(buffer, data, size_t(size));
  regs->es = gBufferSegment;
  regs->di = 0;
  Interrupt(0x10, regs);
  std::memcpy(data, buffer, size_t(size));
}

void vesaGetModes() {
  // The engine's start-up empties the list; it is read again then.
  if (gModesRead && vesamodecount > 0) return;
  gModesRead = true;
  vesamodecount = 0;
  uint8_t block[512] = {'V', 'B', 'E', '2'};
  VesaRegs r;
  r.ax = 0x4F00;
  vesaCallWithBuffer(&r, block, 512);
  if (r.ax != 0x004F || std::memcmp(block, "VESA", 4) != 0) return;
  vesaversion = GetLE16(block + 4);
  vesacapabilities = GetLE32(block + 10);
  // The pointer is stored as offset, then segment: C000h:1234h becomes C0000h + 1234h = C1234h.
  uint32_t list = uint32_t(GetLE16(block + 16)) * 16 + GetLE16(block + 14);
  // The list is read only where memory exists and up to 1024 numbers.
  std::vector<uint16_t> modes;
  // All numbers are gathered before any mode is queried, because the list may lie inside the
  // information block and GetModeInfo overwrites that same transfer buffer.
  for (uint32_t p = list; modes.size() < 1024; p += 2) {
    const uint8_t* a = DosLinear(p);
    const uint8_t* b = DosLinear(p + 1);
    if (a == nullptr || b == nullptr) break;
    uint16_t m = uint16_t(*a | *b << 8);
    if (m == 0xFFFF) break;
    modes.push_back(m);
  }
  for (uint16_t mode : modes) {
    if (vesamodecount >= kMaxVesaModes) break;
    ModeInfo m;
    if (!GetModeInfo(mode, &m) || !Usable(m)) continue;
    vesamodenumber[vesamodecount] = int16_t(mode);
    vesamodewidth[vesamodecount] = m.width;
    vesamodeheight[vesamodecount] = m.height;
    vesamodecount++;
  }
  for (int i = 1; i < vesamodecount; i++)
    for (int j = 0; j < i; j++)
      if (vesamodeheight[i] < vesamodeheight[j]) Exchange(i, j);
  for (int i = 1; i < vesamodecount; i++)
    for (int j = 0; j < i; j++)
      if (vesamodewidth[i] < vesamodewidth[j]) Exchange(i, j);
}

int32_t vesaSetMode(int32_t width, int32_t height) {
  vesaGetModes();
  ModeInfo m{};
  int32_t number = -1;
  for (int i = 0; i < vesamodecount && number < 0; i++) {
    ModeInfo info;
    // Modes are queried again since the arrays hold no pitch, page count or frame buffer address.
    // The uint16_t cast keeps a number with its top bit set positive, as a negative one means
    // nothing found yet.
    if (GetModeInfo(uint16_t(vesamodenumber[i]), &info) && Usable(info) && info.width == width &&
        info.height == height) {
      m = info;
      number = uint16_t(vesamodenumber[i]);
    }
  }
  if (number < 0) return -1;
  bytesperrow = m.pitch;
  // The BIOS reports the pages beyond the first, so 0 means one page; 64 is the length of the
  // per-page arrays.
  vesapagecount = std::min(int32_t(m.pages) + 1, 64);
  bool linear = (m.attributes & 0x80) != 0;
  VesaRegs in, out;
  in.ax = 0x4F02;
  in.bx = uint16_t(number | (linear ? 0x4000 : 0));
  if (vesaInt86(0x10, in, &out) != 0x004F) return -1;
  vesavgacompatible = (m.attributes & 0x20) == 0;
  // 4F0Ah: protected-mode entries; the stand-in adapter offers none, so the
  // bank and palette calls go through INT 10h.
  in = {};
  in.ax = 0x4F0A;
  vesaInt86(0x10, in, &out);
  if (linear) {
    vesaMapFrameBuffer(m.physical);
    vesalinear = 1;
    vesadrawtobuffer = vesapagecount == 1 ? 1 : 0;
    vesapagesize = bytesperrow * height;
    // Pages beyond the mapped 4 MB are not used.
    while (vesapagecount > 1 && int64_t(vesapagecount) * vesapagesize > (4 << 20)) vesapagecount--;
    framebuffer = vesalinearbuffer;
    for (int k = 0; k < vesapagecount; k++) vesapagestart[k] = vesalinearbuffer + size_t(k) * vesapagesize;
  } else {
    // Pairs a window granularity in KB with the shift from 64 KB pages to window units. With 16 KB
    // the shift is 2, so setactivepage turns page 3 into position 12, and 12 * 16 KB = 3 * 64 KB.
    static const int kGranularity[][2] = {{64, 0}, {32, 1}, {16, 2}, {8, 3}, {4, 4}, {2, 5}, {1, 6}};
    vesagranularity = 0;
    for (auto& g : kGranularity)
      if (g[0] == m.granularity) vesagranularity = g[1];
    vesalinear = 0;
    // A 320x200 frame with a 320-byte pitch takes 64000 bytes and fits one 64 KB window, so pages
    // can be drawn directly; other banked cases draw into frameblock.
    if (width == 320 && height == 200 && vesapagecount >= 2) {
      vesadrawtobuffer = 0;
      vesapagesize = 65536;
      framebuffer = vgaMemory();
    } else {
      vesadrawtobuffer = 1;
      vesapagesize = bytesperrow * height;
      framebuffer = frameblock;
      vesapagecount = 1;
    }
  }
  vesasinglepage = vesadrawtobuffer;
  for (int k = 0; k < vesapagecount; k++) {
    // Expresses each page start as column and row. With 64 KB pages and a pitch of 320, page 1
    // starts at 65536 = 204 * 320 + 256, giving x = 256 and y = 204.
    int64_t offset = int64_t(k) * vesapagesize;
    vesapagex[k] = int16_t(bytesperrow ? offset % bytesperrow : 0);
    vesapagey[k] = int16_t(bytesperrow ? offset / bytesperrow : 0);
  }
  return 0;
}

void vesaMapFrameBuffer(uint32_t physical) {
  int selector = DpmiAllocSelector();
  if (selector < 0) DpmiFatal("DPMI_allocSelector() failed!\n");
  DpmiSetSelectorRights(selector, 0x8092);
  uint8_t* p = DpmiMapPhysical(physical, 0x3FFFFFu + 1);
  if (p == nullptr) DpmiFatal("DPMI_mapPhysicalToLinear() failed!\n");
  // The host address stands for the linear address of the mapping.
  if (!DpmiSetSelectorBase(selector, uint32_t(physical))) DpmiFatal("DPMI_setSelectorBase() failed!\n");
  if (!DpmiSetSelectorLimit(selector, 0x3FFFFFu)) DpmiFatal("DPMI_setSelectorLimit() failed!\n");
  static int previous = -1;
  if (previous >= 0) DpmiFreeSelector(previous);
  previous = selector;
  vesalinearbuffer = p;
}

void setactivepage(int32_t page) {
  if (page < 0 || page >= std::max(vesapagecount, 1)) page = 0;
  // Only banked direct drawing has a window to move; linear pages are plain addresses and
  // off-screen drawing uses one block.
  if (!vesasinglepage && !vesalinear) {
    framebuffer = vgaMemory();
    VesaRegs in, out;
    in.ax = 0x4F05;
    in.bx = 0;
    in.dx = uint16_t(page << vesagranularity);
    vesaInt86(0x10, in, &out);
  }
  if (vesadrawtobuffer)
    framebuffer = frameblock;
  else if (vesalinear)
    framebuffer = vesapagestart[page];
}

void showpage() {}

int32_t vesaSetPalette(int32_t first, int32_t count, const uint8_t* entries) {
  if (first < 0 || count < 0 || first + count > 256) return 0;
  for (int i = 0; i < count; i++) {
    const uint8_t* e = entries + 4 * i;
    uint8_t* c = gPalette8 + 3 * (first + i);
    c[0] = Widen(e[2]);
    c[1] = Widen(e[1]);
    c[2] = Widen(e[0]);
  }
  glideLoadPalette(gPalette8);
  // The DAC takes the index once, then red, green and blue for each colour, advancing by itself.
  // BIOS function 4F09h came with VBE 2.0, so lower versions must use the ports.
  if (vesavgacompatible || vesaversion < 0x0200 || displaymode != 1) {
    OutPort(0x3C8, uint8_t(first));
    for (int i = 0; i < count; i++) {
      OutPort(0x3C9, entries[4 * i + 2]);
      OutPort(0x3C9, entries[4 * i + 1]);
      OutPort(0x3C9, entries[4 * i]);
    }
    return 1;
  }
  VesaRegs r;
  r.ax = 0x4F09;
  r.bx = (vesacapabilities & 4) ? 0x80 : 0;
  r.cx = uint16_t(count);
  r.dx = uint16_t(first);
  // The call writes the buffer back over its data, so the caller's const entries need a copy.
  std::vector<uint8_t> copy(entries, entries + 4 * count);
  vesaCallWithBuffer(&r, copy.data(), 4 * count);
  return r.ax == 0x004F ? 1 : 0;
}

void vesaReset() {
  gBufferSize = 1024;
  // The block goes back rather than being forgotten.
  FreeBuffer();
  gModesRead = false;
}

// A 1 means the adapter supports the mode, not that it passes Usable, so text or planar modes can
// qualify too.
int32_t vesaModeInfo(int32_t mode, uint8_t info[256]) {
  VesaRegs r;
  r.ax = 0x4F01;
  r.cx = uint16_t(mode);
  vesaCallWithBuffer(&r, info, 256);
  return (r.ax == 0x004F && (info[0] & 1)) ? 1 : 0;
}

// Returns the width in effect, 6 when the DAC is not switchable or the BIOS refuses. BH carries
// both request and answer, so 8 goes in as 0800h.
int32_t vesaSetDacWidth(int32_t bits) {
  if (!(vesacapabilities & 1)) return 6;
  VesaRegs in, out;
  in.ax = 0x4F08;
  in.bx = uint16_t(bits << 8);
  if (vesaInt86(0x10, in, &out) != 0x004F) return 6;
  return out.bx >> 8;
}

void vesaGetPalette(int32_t first, int32_t count, uint8_t* entries) {
  if (first < 0 || count < 0 || first + count > 256) return;
  if (vesavgacompatible || vesaversion < 0x0200 || displaymode != 1) {
    // Port 3C7h sets the index for reading, where 3C8h sets it for writing; components arrive red
    // first but are stored blue first.
    OutPort(0x3C7, uint8_t(first));
    for (int i = 0; i < count; i++) {
      entries[4 * i + 2] = InPort(0x3C9);
      entries[4 * i + 1] = InPort(0x3C9);
      entries[4 * i] = InPort(0x3C9);
      entries[4 * i + 3] = 0;
    }
    return;
  }
  VesaRegs r;
  r.ax = 0x4F09;
  r.bx = 1;
  r.cx = uint16_t(count);
  r.dx = uint16_t(first);
  vesaCallWithBuffer(&r, entries, 4 * count);
}
