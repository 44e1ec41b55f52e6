/*
 * Routes port reads and writes by number to the keyboard, joystick, timer and video modules,
 * keeping no state of its own. The two switches differ on purpose of direction: 0x60 and 0x3DA are
 * handled only for reading, 0x40 and 0x3C2 only for writing.
 */
#include "platform/ports.h"

#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "platform/vga.h"

namespace plt {

uint8_t InPort(uint16_t port) {
  switch (port) {
    case 0x60:
      return KbdPortData();
    case 0x61:
      return KbdPortControl();
    case 0x64:
      return KbdPortStatus();
    case 0x201:
      return JoyPortRead();
    case 0x3C0:
    case 0x3C1:
    case 0x3C4:
    case 0x3C5:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
    case 0x3CC:
    case 0x3CE:
    case 0x3CF:
    case 0x3D4:
    case 0x3D5:
    case 0x3DA:
      return VgaInPort(port);
    default:
      // An unhandled port reads with all bits set, as an empty PC bus usually does.
      return 0xFF;
  }
}

void OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:  // end of interrupt: nothing to acknowledge here
      break;
    case 0x40:
      TimerWriteCounter(value);
      break;
    case 0x43:
      TimerWriteControl(value);
      break;
    case 0x61:
      KbdSetPortControl(value);
      break;
    case 0x201:
      // The value is not passed on.
      JoyPortWrite();
      break;
    case 0x3C0:
    case 0x3C2:
    case 0x3C4:
    case 0x3C5:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
    case 0x3CE:
    case 0x3CF:
    case 0x3D4:
    case 0x3D5:
      VgaOutPort(port, value);
      break;
    default:
      break;
  }
}

}  // namespace plt
