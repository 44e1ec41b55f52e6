// The host's joystick behind the game port (joystick.h).  The real back end
// reads the Linux joystick device (platform/host/joystick_linux.cpp); the
// do-nothing one (platform/joystick_none.cpp) never finds a stick.
#pragma once

namespace plt {

// Opens the stick DREKO_JOYSTICK names ("0" none, empty or "1" the first
// one); false when there is none.
bool JoyDeviceOpen();
void JoyDeviceClose();

enum class JoyEventKind { Axis, Button };
// The next event the stick sent, if any: an axis moved (value -32767..32767)
// or a button changed (value 1 pressed, 0 released).  Never waits.
bool JoyDeviceNextEvent(JoyEventKind* kind, int* number, int* value);

}  // namespace plt
