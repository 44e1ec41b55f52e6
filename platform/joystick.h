// The game port at 201h: a write starts the four one-shot timers of the
// axes X1, Y1, X2, Y2 (bits 0-3 read 1 until each timer runs out); bits 4-7
// are the buttons, 0 while pressed.  Here a timer stays up for a number of
// port reads, the axis count.
//
// Sources: tests (JoySetCounts, JoySetButtons), the Linux joystick interface
// (the device DREKO_JOYSTICK names, else /dev/input/js0 when it exists;
// DREKO_JOYSTICK=0 turns it off), or nothing:
// without a source every bit reads 1, so the timers never fall and the stick
// counts as absent.
#pragma once

#include <cstdint>

namespace plt {

constexpr int kJoyAxisAbsent = -1;

uint8_t JoyPortRead();
void JoyPortWrite();

// Axis counts X1, Y1, X2, Y2 (reads while the bit is 1); kJoyAxisAbsent
// keeps the bit at 1.  Setting counts makes the port present.
void JoySetCounts(int x1, int y1, int x2, int y2);
// Bits 0-3: buttons 1-4 pressed.
void JoySetButtons(int pressed);
// Back to absent (no source, every bit 1).
void ResetJoystick();

// Linux joystick axis value (-32767..32767) as a port count: about 300 at
// rest, 20..580 at the ends.
int JoyAxisToCount(int value);

}  // namespace plt
