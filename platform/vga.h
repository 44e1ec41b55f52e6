// VGA bits beyond the BIOS: the DAC (3C7h read index, 3C8h write index,
// 3C9h data, three 6-bit components per entry) and the input status register
// 3DAh, whose retrace bit toggles on every read.
#pragma once

#include <cstdint>

namespace plt {

uint8_t VgaInPort(uint16_t port);
void VgaOutPort(uint16_t port, uint8_t value);
// 256 entries of 3 components, 0..63.
const uint8_t* VgaDac();
void ResetVgaDac();

}  // namespace plt
