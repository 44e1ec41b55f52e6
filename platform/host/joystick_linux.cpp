/*
 * Reads Linux joystick events without blocking, through one device handle shared by the functions.
 * Opening chooses the path, and each poll skips queued events until it finds an axis or button;
 * with no device open it finds none.
 */
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/joystick_device.h"

namespace plt {

namespace {
int gDevice = -1;
}  // namespace

bool JoyDeviceOpen() {
  const char* env = std::getenv("DREKO_JOYSTICK");
  if (env && std::strcmp(env, "0") == 0) return false;
  // Unset, empty or "1" means the first joystick; other text is taken as a device path.
  const char* path = !env || !*env || std::strcmp(env, "1") == 0 ? "/dev/input/js0" : env;
  gDevice = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return gDevice >= 0;
}

void JoyDeviceClose() {
  if (gDevice >= 0) ::close(gDevice);
  gDevice = -1;
}

bool JoyDeviceNextEvent(JoyEventKind* kind, int* number, int* value) {
  js_event e;
  while (gDevice >= 0 && ::read(gDevice, &e, sizeof e) == ssize_t(sizeof e)) {
    // Events reporting the initial state carry this extra bit; without it they pass as ordinary
    // ones.
    int type = e.type & ~JS_EVENT_INIT;
    if (type != JS_EVENT_AXIS && type != JS_EVENT_BUTTON) continue;
    *kind = type == JS_EVENT_AXIS ? JoyEventKind::Axis : JoyEventKind::Button;
    *number = e.number;
    *value = e.value;
    return true;
  }
  return false;
}

}  // namespace plt
