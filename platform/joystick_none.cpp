// The joystick where the host has no joystick device; see joystick_device.h.
#include "platform/joystick_device.h"

#ifndef DREKO_HAVE_JOYSTICK_DEVICE
namespace plt {

bool JoyDeviceOpen() { return false; }
void JoyDeviceClose() {}
bool JoyDeviceNextEvent(JoyEventKind*, int*, int*) { return false; }

}  // namespace plt
#endif
