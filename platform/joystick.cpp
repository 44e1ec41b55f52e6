/*
 * Models the game port as counters that port reads run down. A port write takes in pending host
 * events and loads each counter from its axis; every later read lowers the running ones by one and
 * reports their bits. The state is shared under one mutex, and the host's stick is opened on the
 * first port access unless a test or a reset came first.
 */
#include "platform/joystick.h"

#include <cstring>
#include <mutex>

#include "platform/joystick_device.h"

namespace plt {

namespace {

struct JoyState {
  std::mutex mutex;
  bool present = false;
  int counts[4] = {kJoyAxisAbsent, kJoyAxisAbsent, kJoyAxisAbsent, kJoyAxisAbsent};
  int remaining[4] = {0, 0, 0, 0};
  bool running = false;
  int buttons = 0;
  bool device = false;  // the host's stick is open
  bool deviceChecked = false;
};

JoyState& State() {
  static JoyState s;
  return s;
}

// Opens the host's stick once; it reports its axes at rest until it sends
// events.
void OpenDevice(JoyState& s) {
  if (s.deviceChecked) return;
  s.deviceChecked = true;
  s.device = JoyDeviceOpen();
  if (!s.device) return;
  s.present = true;
  // Centre, 300 reads, until an axis event arrives.
  for (int i = 0; i < 4; i++) s.counts[i] = JoyAxisToCount(0);
}

void DrainDevice(JoyState& s) {
  if (!s.device) return;
  JoyEventKind kind;
  int number, value;
  while (JoyDeviceNextEvent(&kind, &number, &value)) {
    if (number >= 4) continue;
    if (kind == JoyEventKind::Axis) {
      s.counts[number] = JoyAxisToCount(value);
    } else if (value) {
      s.buttons |= 1 << number;
    } else {
      s.buttons &= ~(1 << number);
    }
  }
}

}  // namespace

int JoyAxisToCount(int value) {
  if (value < -32767) value = -32767;
  if (value > 32767) value = 32767;
  // Value 16384 gives 300 + 140 = 440; the ends give 20 and 580.
  return 300 + value * 280 / 32767;
}

uint8_t JoyPortRead() {
  JoyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  OpenDevice(s);
  if (!s.present) return 0xFF;
  // Buttons are active low: button 1 alone held gives 0xE0 in the upper half.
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
  // An absent axis gets 0 here, but JoyPortRead tests for absence first and keeps its bit at 1.
  for (int i = 0; i < 4; i++) s.remaining[i] = s.counts[i] > 0 ? s.counts[i] : 0;
  s.running = true;
}

void JoySetCounts(int x1, int y1, int x2, int y2) {
  JoyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Marks the device as looked for, so a later port access does not open the host's stick over the
  // test values.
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
  if (s.device) JoyDeviceClose();
  s.device = false;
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
