// What the controller layer's mapping and device halves share.
#pragma once

#include "src/lib/control.h"

namespace control {

// Joystick detection for the joystick kinds; true when found.
bool DetectJoystick();
// External controller detection; true when found (messages printed).
bool DetectExternal();
// Binds the external controller's own maps.
void ApplyExternalBindings();
// Hands the caller's input to the external program and runs its interrupt.
void ExchangeExternal(const ControlInput& input);
// Device axes into values[0..5]; device buttons as bits.
void ReadMouseAxes(int32_t* values);
void ReadJoystickAxes(int32_t* values);
void ReadExternalAxes(int32_t* values);
int32_t ReadJoystickButtons();
int32_t ReadExternalButtons();
void ResetDevices();

}  // namespace control
