/*
 * Turns raw device readings into the axis values and button bits the rest of the controller layer
 * works with, for mouse, joystick and external controller. Joystick data runs from port counts
 * through a calibration slot to scaled values; detection fills a slot with a rough guess and the
 * prompted calibration replaces it. Readings are kept in globals, so order matters: the axes have
 * to be timed before they are scaled or the hat is decoded. An external controller works through
 * one byte record, and a null record pointer means none is in use.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/args.h"
#include "platform/external_control.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "src/lib/bytes.h"
#include "src/lib/control.h"
#include "src/lib/control_internal.h"
#include "src/lib/shown.h"
#include "src/lib/util_lib.h"
#include "src/lib/vidmsdos.h"

// As a factor in 15-bit fixed point 32768 is exactly 1; with the bias of 4096 taken off it is a
// configured value of 28672.
int32_t CONTROL_MouseSensitivity = 32768;
uint8_t CONTROL_JoystickPort = 0;
int32_t CONTROL_RudderEnabled = 0;
bool CONTROL_FlightStickHat = false;
bool CONTROL_FlightStickThrottle = false;
bool CONTROL_ThrustMasterHat = false;
int32_t CONTROL_JoyX1 = 0, CONTROL_JoyY1 = 0, CONTROL_JoyX2 = 0, CONTROL_JoyY2 = 0;
int32_t CONTROL_JoyMask = 0;
int32_t CONTROL_ThrustMasterHatOffset = 0;
JoystickCalibration CONTROL_JoyCalibration[2];
uint8_t* CONTROL_ExternalRecord = nullptr;

namespace {

// Limit on polls per reading. A line that never drops counts up to 4999, so a count of 4991 or
// more is taken as no stick.
constexpr int32_t kJoyReadLimit = 4999;
constexpr int32_t kJoyAbsentCount = 4991;
constexpr int32_t kFullDeflection = 2560;
constexpr uint16_t kExternalId = 0xDEAD;

// ExternalControl record offsets.
enum : int32_t {
  // Little-endian layout: six 4-byte axes fill bytes 4 to 27, 32 pairs of button functions fill 32
  // to 95, and six analog bytes fill 96 to 101.
  kExtId = 0,
  kExtVector = 2,
  kExtAxes = 4,
  kExtButtons = 28,
  kExtButtonMap = 32,
  kExtAnalogMap = 96,
  kExtCommand = 102,
  kExtDigitalMap = 104,
  kExtSize = 116,
};
static_assert(kExtSize == plt::kExternalRecordSize);

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// The mask of the axes to time for the configured stick.
int32_t JoystickMask() {
  // Bits 0 and 1 are the first stick's X and Y, bits 2 and 3 the second's. A first stick borrows
  // bit 2 for a rudder and bit 3 for a throttle or hat.
  if (CONTROL_JoystickPort == 1) return 0x0C;
  int32_t mask = 0x03;
  if (CONTROL_RudderEnabled) mask |= 0x04;
  if (CONTROL_FlightStickThrottle || CONTROL_ThrustMasterHat) mask |= 0x08;
  return mask;
}

int32_t StickX() { return CONTROL_JoystickPort == 1 ? CONTROL_JoyX2 : CONTROL_JoyX1; }
int32_t StickY() { return CONTROL_JoystickPort == 1 ? CONTROL_JoyY2 : CONTROL_JoyY1; }

// With the stick itself on the second port, that pair is already in use and cannot carry a rudder
// or throttle.
bool SecondPair() { return CONTROL_JoystickPort == 0 && (CONTROL_RudderEnabled || CONTROL_FlightStickThrottle); }

}  // namespace

// An axis position is the number of polls its port bit stays high after the trigger write. Axes
// outside CONTROL_JoyMask come back as 0.
void CONTROL_ReadJoystickCounts() {
  int32_t counts[4] = {0, 0, 0, 0};
  int32_t mask = CONTROL_JoyMask;
  {
    // An interrupt during the loop would take time without polls and make the counts too low.
    plt::InterruptsOff off;
    plt::OutPort(0x201, 0);
    for (int32_t i = 0; i < kJoyReadLimit; i++) {
      int32_t bits = plt::InPort(0x201) & mask;
      if (bits == 0) break;
      for (int a = 0; a < 4; a++)
        if (bits & (1 << a)) counts[a]++;
    }
  }
  CONTROL_JoyX1 = counts[0];
  CONTROL_JoyY1 = counts[1];
  CONTROL_JoyX2 = counts[2];
  CONTROL_JoyY2 = counts[3];
}

// Puts a dead zone of a twelfth of the range on each side of the centre and a whole-number scale
// on each half. For 0 to 1200 with centre 600 the dead zone is 500 to 700, and both scales are
// 2560 / 500 = 5.
void CONTROL_SetupCalibration(int32_t slot, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, int32_t centreX,
                              int32_t centreY) {
  JoystickCalibration& c = CONTROL_JoyCalibration[slot & 1];
  auto axis = [](int32_t lo, int32_t hi, int32_t centre, int32_t& min, int32_t& deadLow, int32_t& deadHigh,
                 int32_t& max, int32_t& lowScale, int32_t& highScale) {
    int32_t half = (hi - lo) / 12;
    // A tiny range still gets a dead zone of one count each way.
    if (half < 1) half = 1;
    min = lo;
    max = hi;
    deadLow = centre - half;
    deadHigh = centre + half;
    int32_t below = deadLow - lo, above = hi - deadHigh;
    // A centre so near an end that no travel is left would otherwise divide by zero.
    lowScale = kFullDeflection / (below == 0 ? 1 : below);
    highScale = kFullDeflection / (above == 0 ? 1 : above);
  };
  axis(minX, maxX, centreX, c.minX, c.deadLowX, c.deadHighX, c.maxX, c.lowScaleX, c.highScaleX);
  axis(minY, maxY, centreY, c.minY, c.deadLowY, c.deadHighY, c.maxY, c.lowScaleY, c.highScaleY);
}

// Measures from the edge of the dead zone, so the value starts near 0 when the stick leaves it.
// With the limits 0, 500, 700, 1200 and scale 5, a count of 300 gives (300 - 500) * 5 = -1000, and
// counts past 1200 stay at 2500.
int32_t CONTROL_ScaleJoystickValue(int32_t value, const JoystickCalibration& cal, int32_t axis) {
  int32_t min = axis ? cal.minY : cal.minX, max = axis ? cal.maxY : cal.maxX;
  int32_t deadLow = axis ? cal.deadLowY : cal.deadLowX, deadHigh = axis ? cal.deadHighY : cal.deadHighX;
  int32_t lowScale = axis ? cal.lowScaleY : cal.lowScaleX, highScale = axis ? cal.highScaleY : cal.highScaleX;
  if (value < deadLow) return ((value > min ? value : min) - deadLow) * lowScale;
  if (value > deadHigh) return ((value < max ? value : max) - deadHigh) * highScale;
  return 0;
}

// The file may hold any 32-bit number: the stored value stops at the edges.
void CONTROL_SetMouseSensitivity(int32_t sensitivity) {
  CONTROL_MouseSensitivity = int32_t(std::clamp<int64_t>(int64_t(sensitivity) + 4096, INT32_MIN, INT32_MAX));
}
int32_t CONTROL_GetMouseSensitivity() {
  return int32_t(std::clamp<int64_t>(int64_t(CONTROL_MouseSensitivity) - 4096, INT32_MIN, INT32_MAX));
}
void CONTROL_SetThrustMasterHatOffset(int32_t offset) { CONTROL_ThrustMasterHatOffset = offset; }
int32_t CONTROL_GetThrustMasterHatOffset() { return CONTROL_ThrustMasterHatOffset; }
int32_t CONTROL_GetMouseButtons() { return MOUSE_GetButtons(); }

int32_t CONTROL_StartMouse() {
  CONTROL_NumButtons = 3;
  return MOUSE_Init();
}

void CONTROL_CalibrateJoystick(ControlPrompt centre, ControlPrompt upperLeft, ControlPrompt lowerRight,
                               ControlPrompt throttle, ControlPrompt rudder) {
  ControlMenuInput record = {};
  // A button held at the start does not count.
  CONTROL_GetMenuInput(&record);
  // Marks the held button as already reported, so the first prompt waits for a new press.
  CONTROL_ConsumeMenuInput(&record);
  auto step = [&record](ControlPrompt prompt) {
    if (prompt) prompt();
    do {
      record = ControlMenuInput{};
      // Our devices deliver through the event pump, which the hardware did not need.
      ServiceEvents();
      CONTROL_GetMenuInput(&record);
    } while (!record.button0 && !record.button1);
    // The axes are timed at once after the press, while the stick is still where the prompt asked
    // for it. Only then is the press consumed, so it cannot answer the next prompt too.
    CONTROL_JoyMask = JoystickMask();
    CONTROL_ReadJoystickCounts();
    CONTROL_ConsumeMenuInput(&record);
  };

  step(centre);
  int32_t centreX = StickX(), centreY = StickY();
  step(upperLeft);
  int32_t minX = StickX(), minY = StickY();
  step(lowerRight);
  int32_t maxX = StickX(), maxY = StickY();
  // Corners less than a quarter of the centre count apart are not usable, so the range falls back
  // to twice the centre. With centre 600, corners at 580 and 700 differ by 120, below 150, and
  // become 0 and 1200.
  if (Abs(minX - maxX) < centreX / 4) minX = 0, maxX = 2 * centreX;
  if (Abs(minY - maxY) < centreY / 4) minY = 0, maxY = 2 * centreY;

  int32_t throttleCentre = 0, rudderCentre = 0;
  if (CONTROL_FlightStickThrottle) {
    step(throttle);
    throttleCentre = CONTROL_JoyY2;
  }
  if (CONTROL_RudderEnabled) {
    step(rudder);
    rudderCentre = CONTROL_JoyX2;
  }
  CONTROL_SetupCalibration(CONTROL_JoystickPort, minX, maxX, minY, maxY, centreX, centreY);
  // Rudder and throttle are only sampled at their centre, so their range is taken as 0 to twice
  // that. Slot 1 is free here because SecondPair requires the stick on port 0.
  if (SecondPair())
    CONTROL_SetupCalibration(1, 0, 2 * rudderCentre, 0, 2 * throttleCentre, rudderCentre, throttleCentre);
  CONTROL_JoystickNeedsCalibration = false;
}

namespace control {

// Times the stick once and takes its present position as the centre, which gives usable scales
// until the player calibrates. A count of 0 or one near the poll limit on either main axis means
// no stick.
bool DetectJoystick() {
  CONTROL_JoyMask = JoystickMask();
  CONTROL_ReadJoystickCounts();
  int32_t x = StickX(), y = StickY();
  if (x == 0 || y == 0 || x >= kJoyAbsentCount || y >= kJoyAbsentCount) return false;
  CONTROL_SetupCalibration(CONTROL_JoystickPort, 0, 2 * x, 0, 2 * y, x, y);
  return true;
}

bool DetectExternal() {
  // Cleared first, so every failed check below leaves the layer without an external controller.
  CONTROL_ExternalRecord = nullptr;
  int i = CheckParm("control");
  // The word after the option names a controller registered in this
  // process; it is never an address.
  const char* name = i ? plt::ArgValue(i + 1) : nullptr;
  if (!name) {
    std::printf("CONTROL_Startup: %s parameter is not present on the command line\n", "control");
    return false;
  }
  uint8_t* record = plt::ExternalFind(name);
  if (!record) {
    ShownPrintf(stdout, "CONTROL_Startup: no external controller is registered as \"%.32s\"\n", name);
    return false;
  }
  uint16_t id = GetLE16(record + kExtId);
  if (id != kExternalId) {
    std::printf("CONTROL_Startup: External API is incompatible with this version. id=%ld\n", long(id));
    return false;
  }
  std::printf("CONTROL_Startup: External controller found on vector %x\n", unsigned(GetLE16(record + kExtVector)));
  CONTROL_ExternalRecord = record;
  return true;
}

void ApplyExternalBindings() {
  const uint8_t* r = CONTROL_ExternalRecord;
  if (!r) return;
  CONTROL_NumButtons = kMaxControlButtons;
  for (int32_t b = 0; b < kMaxControlButtons; b++) {
    uint8_t single = r[kExtButtonMap + b * 2], twice = r[kExtButtonMap + b * 2 + 1];
    // An entry of kControlNone leaves the existing mapping of that button or axis alone.
    if (single != kControlNone) CONTROL_MapButton(single, b, 0);
    if (twice != kControlNone) CONTROL_MapButton(twice, b, 1);
  }
  for (int32_t a = 0; a < kMaxControlAxes; a++) {
    uint8_t analog = r[kExtAnalogMap + a];
    uint8_t negative = r[kExtDigitalMap + a * 2], positive = r[kExtDigitalMap + a * 2 + 1];
    if (analog != kControlNone) CONTROL_MapAnalogAxis(a, analog);
    if (negative != kControlNone) CONTROL_MapDigitalAxis(a, negative, 0);
    if (positive != kControlNone) CONTROL_MapDigitalAxis(a, positive, 1);
  }
}

// Writes each game value into the slot of the axis mapped to it, then runs the controller.
// ReadExternalAxes reads the same slots, so a result the controller leaves there replaces the
// input.
void ExchangeExternal(const ControlInput& input) {
  uint8_t* r = CONTROL_ExternalRecord;
  if (!r) return;
  for (int32_t a = 0; a < kMaxControlAxes; a++) {
    int32_t value = 0;
    switch (r[kExtAnalogMap + a]) {
      case analog_turning: value = input.turning; break;
      case analog_strafing: value = input.strafing; break;
      case analog_lookingupanddown: value = input.looking; break;
      case analog_elevation: value = input.vertical; break;
      case analog_rolling: value = input.rolling; break;
      case analog_moving: value = input.moving; break;
      // An axis without a known analog function keeps what its slot held.
      default: continue;
    }
    PutLE32(r + kExtAxes + a * 4, uint32_t(value));
  }
  // The command has to be in the record before the controller is run.
  PutLE16(r + kExtCommand, 1);
  plt::ExternalIssue(r);
}

void ReadExternalAxes(int32_t* values) {
  if (!CONTROL_ExternalRecord) return;
  for (int32_t a = 0; a < kMaxControlAxes; a++) values[a] = GetLE32s(CONTROL_ExternalRecord + kExtAxes + a * 4);
}

int32_t ReadExternalButtons() {
  return CONTROL_ExternalRecord ? int32_t(GetLE32(CONTROL_ExternalRecord + kExtButtons)) : 0;
}

// The weaker direction is cut to a third, so a nearly straight movement stays straight; on a tie
// that is X. With the start sensitivity, a delta of 10, 3 becomes 10, 1 and gives 320, 96.
void ReadMouseAxes(int32_t* values) {
  int32_t dx = 0, dy = 0;
  MOUSE_GetDelta(&dx, &dy);
  if (Abs(dx) > Abs(dy))
    dy /= 3;
  else
    dx /= 3;
  dx *= 32;
  // The product is formed in 64 bits because a large sensitivity would overflow 32.
  dx = int32_t(std::clamp<int64_t>((int64_t(dx) * CONTROL_MouseSensitivity) >> 15, INT32_MIN, INT32_MAX));
  dy *= 96;
  values[0] = dx;
  values[1] = dy;
}

// Expects an initialised array: entries 2 and 3 are set only with a second pair, yet entry 2 is
// halved in either case.
void ReadJoystickAxes(int32_t* values) {
  CONTROL_JoyMask = JoystickMask();
  CONTROL_ReadJoystickCounts();
  const JoystickCalibration& stick = CONTROL_JoyCalibration[CONTROL_JoystickPort & 1];
  values[0] = CONTROL_ScaleJoystickValue(StickX(), stick, 0);
  values[1] = CONTROL_ScaleJoystickValue(StickY(), stick, 1);
  if (SecondPair()) {
    values[2] = CONTROL_ScaleJoystickValue(CONTROL_JoyX2, CONTROL_JoyCalibration[1], 0);
    values[3] = CONTROL_ScaleJoystickValue(CONTROL_JoyY2, CONTROL_JoyCalibration[1], 1);
  }
  values[0] /= 2;
  values[2] /= 2;
}

// The port reports a pressed button as a 0 bit, hence the inversion. Buttons sit in bits 4 to 7,
// and the second stick's two move down to bits 0 and 1.
int32_t ReadJoystickButtons() {
  int32_t port = plt::InPort(0x201);
  if (CONTROL_JoystickPort == 1) return (~port >> 6) & 0x03;
  int32_t buttons = (~port >> 4) & 0x0F;
  if (CONTROL_FlightStickHat) {
    // Hat directions arrive as combinations with both low buttons down. Returning one bit from
    // 0x10 to 0x80 keeps those buttons from firing as well.
    switch (buttons) {
      case 3: return 0x80;
      case 7: return 0x40;
      case 11: return 0x20;
      case 15: return 0x10;
      default: break;
    }
  }
  if (CONTROL_ThrustMasterHat) {
    // Uses the count left by the last axis reading. Each band of 100 is one direction: 250 with
    // offset 0 gives p = 2 and sets 0x40, while 400 and above sets no hat bit.
    int32_t p = (CONTROL_JoyY2 + CONTROL_ThrustMasterHatOffset) / 100;
    if (p >= 0 && p <= 3) buttons |= 0x10 << p;
  }
  return buttons;
}

void ResetDevices() {
  CONTROL_MouseSensitivity = 32768;
  CONTROL_JoystickPort = 0;
  CONTROL_RudderEnabled = 0;
  CONTROL_FlightStickHat = CONTROL_FlightStickThrottle = CONTROL_ThrustMasterHat = false;
  CONTROL_JoyX1 = CONTROL_JoyY1 = CONTROL_JoyX2 = CONTROL_JoyY2 = 0;
  CONTROL_JoyMask = 0;
  CONTROL_ThrustMasterHatOffset = 0;
  std::memset(CONTROL_JoyCalibration, 0, sizeof CONTROL_JoyCalibration);
  CONTROL_ExternalRecord = nullptr;
}

}  // namespace control
