#include "platform/joystick.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plt {

namespace {

struct JoyState {
  std::mutex mutex;
  bool present = false;
  int counts[4] = {kJoyAxisAbsent, kJoyAxisAbsent, kJoyAxisAbsent, kJoyAxisAbsent};
  int remaining[4] = {0, 0, 0, 0};
  bool running = false;
  int buttons = 0;
  int device = -1;       // Linux joystick descriptor
  bool deviceChecked = false;
};

JoyState& State() {
  static JoyState s;
  return s;
}

// Opens the joystick device once (DREKO_JOYSTICK, else the first one); it
// reports its axes at rest until it sends events.
void OpenDevice(JoyState& s) {
  if (s.deviceChecked) return;
  s.deviceChecked = true;
  const char* env = std::getenv("DREKO_JOYSTICK");
  if (env && std::strcmp(env, "0") == 0) return;
  const char* path = !env || !*env || std::strcmp(env, "1") == 0 ? "/dev/input/js0" : env;
  s.device = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (s.device < 0) return;
  s.present = true;
  for (int i = 0; i < 4; i++) s.counts[i] = JoyAxisToCount(0);
}

void DrainDevice(JoyState& s) {
  if (s.device < 0) return;
  js_event e;
  while (::read(s.device, &e, sizeof e) == ssize_t(sizeof e)) {
    int type = e.type & ~JS_EVENT_INIT;
    if (type == JS_EVENT_AXIS && e.number < 4) s.counts[e.number] = JoyAxisToCount(e.value);
    if (type == JS_EVENT_BUTTON && e.number < 4) {
      if (e.value)
        s.buttons |= 1 << e.number;
      else
        s.buttons &= ~(1 << e.number);
    }
  }
}

}  // namespace

int JoyAxisToCount(int value) {
  if (value < -32767) value = -32767;
  if (value > 32767) value = 32767;
  return 300 + value * 280 / 32767;
}

uint8_t JoyPortRead() {
  JoyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  OpenDevice(s);
  if (!s.present) return 0xFF;
  uint8_t bits = uint8_t((~s.buttons & 0x0F) << 4);
  for (int i = 0; i < 4; i++) {
    if (s.counts[i] == kJoyAxisAbsent) {
      bits |= uint8_t(1 << i);
    } else if (s.running && s.remaining[i] > 0) {
      bits |= uint8_t(1 << i);
      s.remaining[i]--;
    }
  }
  return bits;
}

void JoyPortWrite() {
  JoyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  OpenDevice(s);
  DrainDevice(s);
  for (int i = 0; i < 4; i++) s.remaining[i] = s.counts[i] > 0 ? s.counts[i] : 0;
  s.running = true;
}

void JoySetCounts(int x1, int y1, int x2, int y2) {
  JoyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.deviceChecked = true;
  s.present = true;
  int c[4] = {x1, y1, x2, y2};
  std::memcpy(s.counts, c, sizeof c);
}

void JoySetButtons(int pressed) {
  JoyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.buttons = pressed & 0x0F;
}

void ResetJoystick() {
  JoyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.device >= 0) ::close(s.device);
  s.device = -1;
  s.deviceChecked = true;
  s.present = false;
  for (int i = 0; i < 4; i++) {
    s.counts[i] = kJoyAxisAbsent;
    s.remaining[i] = 0;
  }
  s.running = false;
  s.buttons = 0;
}

}  // namespace plt
