// I/O ports of the devices the programs program directly: the interrupt
// controller (20h), the timer (40h, 43h), the keyboard controller (60h, 61h,
// 64h), the game port (201h, joystick.h) and the VGA (3C0h-3DAh, vga.h).
// Other ports read as FFh and ignore writes.
#pragma once

#include <cstdint>

namespace plt {

uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

}  // namespace plt
