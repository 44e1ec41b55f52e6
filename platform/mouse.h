// The mouse driver's INT 33h: 00h reset, 01h/02h show/hide, 03h buttons and
// position, 07h/08h ranges, 0Bh motion counters.  Absent by default (the
// headless case); DREKO_MOUSE=1 or MouseSetPresent(true) installs it.
// Motion and buttons come from MouseMove / MouseSetButtons (a window source
// or a test); the state is atomic.
#pragma once

#include "platform/bios.h"

namespace plt {

void Int33(DosRegs& regs);
void MouseSetPresent(bool present);
bool MousePresent();
// Motion in mickeys; the position follows within the ranges.
void MouseMove(int dx, int dy);
// Bit 0 left, bit 1 right, bit 2 middle.
void MouseSetButtons(int buttons);
void ResetMouse();
// Function 0Ch: a routine the driver calls after each movement (mask bit 0).
using MouseEventHandler = void (*)();
void MouseSetEventHandler(MouseEventHandler handler);

}  // namespace plt
