// VGA bits beyond the BIOS: the DAC (3C7h read index, 3C8h write index,
// 3C9h data, three 6-bit components per entry), the input status register
// 3DAh, whose retrace and display-enable bits toggle on every read so that
// every wait ends, and the register files the tweaked 256-colour modes
// program: miscellaneous output (3C2h), sequencer (3C4h/3C5h), graphics
// controller (3CEh/3CFh), CRTC (3D4h/3D5h, with the write protection of
// indexes 0-7) and the attribute controller (3C0h, flip-flop reset by a read
// of 3DAh).
//
// Video memory: four planes of 64 KB.  With chain-4 on (mode 13h) the CPU
// window at A0000h is plain memory (VgaRam) and the display reads it
// linearly; with chain-4 off, stores into the window go through
// VgaWindowWrite to the planes the map mask selects and the display reads the
// planes.  The two views are kept apart; every mode set clears what it uses.
#pragma once

#include <cstdint>
#include <vector>

namespace plt {

uint8_t VgaInPort(uint16_t port);
void VgaOutPort(uint16_t port, uint8_t value);
// 256 entries of 3 components, 0..63.
const uint8_t* VgaDac();
void ResetVgaDac();

// Register files as last written.
uint8_t VgaMiscOutput();
uint8_t VgaSeqReg(int index);     // 0-4
uint8_t VgaGcReg(int index);      // 0-8
uint8_t VgaCrtcReg(int index);    // 0-24
uint8_t VgaAttrReg(int index);    // 0-20
bool VgaChain4();

// Stores and loads through the CPU window while chain-4 is off (offset in
// the window, 0..65535).  With chain-4 on they touch VgaRam directly.
void VgaWindowWrite(uint32_t offset, uint8_t value);
uint8_t VgaWindowRead(uint32_t offset);
// True when the address lies in the CPU window.
bool VgaInWindow(const uint8_t* address);
const uint8_t* VgaPlane(int plane);  // 65536 bytes

// The BIOS mode set 13h calls this: registers of mode 13h, chain-4 on, the
// planes cleared when clear is set.
void VgaSetMode13Registers(bool clear);
// Registers, planes and DAC back to mode 13h's start state (tests).
void ResetVga();

// The page the CRTC shows, as colour indexes: its size comes from the
// horizontal and vertical display-end registers (and the scan doubling),
// its first byte from the start address and the pel panning, its row pitch
// from the offset register.
struct VgaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height indexes
};
VgaImage VgaVisibleImage();
// 8-bit RGB triples through a 6-bit DAC (component * 255 / 63).
std::vector<uint8_t> VgaImageToRgb(const VgaImage& image, const uint8_t* dac);

// Presentation: a window owner installs a routine that shows an image; the
// programs call VgaPresent after drawing a frame.  Headless it does nothing.
using VgaPresentHook = void (*)(const VgaImage& image, const uint8_t* dac);
VgaPresentHook VgaSetPresentHook(VgaPresentHook hook);
void VgaPresent();

}  // namespace plt
