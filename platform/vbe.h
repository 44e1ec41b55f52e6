// A fake display adapter with VESA BIOS Extensions, the real-mode memory it
// answers through, DOS memory blocks, physical mapping of its frame buffer
// and the VGA palette ports.  Nothing it holds is ever shown: the picture the
// user sees is the accelerator's.
#pragma once

#include <cstdint>
#include <vector>

namespace plt {

struct RealModeRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
  bool carry = false;
};

struct VbeModeSpec {
  uint16_t number = 0;
  uint16_t width = 0, height = 0;
  uint8_t bitsPerPixel = 8;
  uint8_t planes = 1;
  uint8_t memoryModel = 4;  // 4 packed pixel, 6 direct colour
  bool supported = true;
  bool linear = true;
  bool vgaCompatible = true;
  uint8_t pages = 2;
  uint16_t granularityKb = 64;
};

struct VbeAdapterConfig {
  uint16_t version = 0x0200;
  uint32_t capabilities = 0;
  std::vector<VbeModeSpec> modes;
  bool dosAllocFails = false;
  bool mapFails = false;
};

// 640x400, 640x480, 800x600 and 1024x768 at 8 bits, linear, two pages.
VbeAdapterConfig DefaultVbeConfig();

class FakeVbe {
 public:
  static FakeVbe& Get();
  void Configure(const VbeAdapterConfig& config);
  const VbeAdapterConfig& config() const { return config_; }

  // INT 10h.
  void Int10(RealModeRegs* regs);

  int32_t biosMode = 3;
  int32_t vbeMode = -1;  // with bit 14 when linear was asked
  int32_t bank = 0;
  int32_t paletteCalls = 0;  // function 4F09h
  int32_t portWrites = 0;    // bytes written to the DAC data port
  uint8_t dac[256][3] = {};
  uint32_t lfbPhysical = 0xE0000000u;
  std::vector<uint8_t> lfb;  // 4 MB

 private:
  FakeVbe();
  VbeAdapterConfig config_;
  int dacWrite_ = 0, dacRead_ = 0;
  friend void PortOut(uint16_t port, uint8_t value);
  friend uint8_t PortIn(uint16_t port);
};

// The first megabyte of the address space (plus the high area).
constexpr uint32_t kRealModeBytes = 0x110000;
uint8_t* RealModeMemory();
// A DOS memory block of the given paragraphs: its segment, 0 on failure.
uint16_t DosAlloc(uint32_t paragraphs);
void DosFree(uint16_t segment);
// A real-mode software interrupt; false when the host cannot make it.
bool RealModeInterrupt(int32_t number, RealModeRegs* regs);
// Host address of physical memory (the adapter's frame buffer), or null.
uint8_t* MapPhysical(uint32_t physical, uint32_t size);
void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

}  // namespace plt
