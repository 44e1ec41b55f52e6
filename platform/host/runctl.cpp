/*
 * Reads the run settings from environment variables, checks them all at start and keeps one shared
 * copy. ParseRunControls does the work through a lookup function given by the caller, and
 * LoadRunControls runs it on the real environment. An unset or empty variable leaves its default,
 * while a bad value stops the parse with a message naming the variable.
 */
#include "platform/runctl.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/netdriver.h"

namespace plt {

namespace {

RunControls gControls;
bool gLoaded = false;

// Accepts a whole non-negative decimal number and leaves the output untouched otherwise. errno is
// cleared first because strtoll sets it only on overflow.
bool ParseCount(const char* text, int64_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 0) return false;
  *out = v;
  return true;
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

}  // namespace

// Fills a local copy and assigns it at the end, so a failure leaves the caller's settings as they
// were.
bool ParseRunControls(EnvLookup lookup, RunControls* out, std::string* error) {
  RunControls rc;
  auto fail = [&](const char* name, const char* value, const char* want) {
    *error = std::string(name) + "=" + (value ? value : "") + ": " + want;
    return false;
  };
  const char* v = lookup("DREKO_VIDEO");
  if (v && *v) {
    if (std::strcmp(v, "window") == 0)
      rc.video = VideoKind::Window;
    else if (std::strcmp(v, "none") == 0)
      rc.video = VideoKind::None;
    else
      return fail("DREKO_VIDEO", v, "expected window or none");
  } else {
    // The display test reads the real environment, even when the caller passes its own lookup.
    rc.video = HasDisplay() ? VideoKind::Window : VideoKind::None;
  }
  v = lookup("DREKO_CLOCK");
  if (v && *v) {
    if (std::strcmp(v, "real") == 0)
      rc.clock = ClockKind::Real;
    else if (std::strcmp(v, "virtual") == 0)
      rc.clock = ClockKind::Virtual;
    else
      return fail("DREKO_CLOCK", v, "expected real or virtual");
  }
  v = lookup("DREKO_TICKS");
  if (v && *v && !ParseCount(v, &rc.stopTicks)) return fail("DREKO_TICKS", v, "expected a tick count");
  v = lookup("DREKO_SHOTS");
  if (v && *v) {
    std::string list = v;
    size_t start = 0;
    // The "<=" lets an empty last item be seen: "5," gives "5" and then "", which ParseCount
    // refuses.
    while (start <= list.size()) {
      size_t comma = list.find(',', start);
      std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      int64_t tick;
      if (!ParseCount(item.c_str(), &tick)) return fail("DREKO_SHOTS", v, "expected ticks separated by commas");
      rc.shots.push_back(tick);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Sorted first because unique drops only neighbouring duplicates: "30,10,30" becomes 10, 30.
    std::sort(rc.shots.begin(), rc.shots.end());
    rc.shots.erase(std::unique(rc.shots.begin(), rc.shots.end()), rc.shots.end());
  }
  v = lookup("DREKO_SHOTDIR");
  if (v && *v) rc.shotDir = v;
  // The folder matters only when shots are asked for, so a bad one passes otherwise.
  if (!rc.shots.empty() && !IsDirectory(rc.shotDir))
    return fail("DREKO_SHOTDIR", rc.shotDir.c_str(), "not a folder");
  if ((v = lookup("DREKO_INPUT")) && *v) rc.inputScript = v;
  if ((v = lookup("DREKO_HASHLOG")) && *v) rc.hashLog = v;
  if ((v = lookup("DREKO_AUDIO_OUT")) && *v) rc.audioOut = v;
  // Read by the sound layer when the output opens; checked here, at start.
  if ((v = lookup("DREKO_AUDIO")) && *v && std::strcmp(v, "none") != 0 && std::strcmp(v, "device") != 0)
    return fail("DREKO_AUDIO", v, "expected none or device");
  if ((v = lookup("DREKO_CDDIR")) && *v) {
    if (!IsDirectory(v)) return fail("DREKO_CDDIR", v, "not a folder");
    rc.cdDir = v;
  }
  if ((v = lookup("DREKO_NETFAULT")) && *v) {
    // Parsed here only to catch mistakes early; the text itself is what is kept.
    NetFaults faults;
    std::string what;
    if (!ParseNetFaults(v, &faults, &what)) return fail("DREKO_NETFAULT", v, what.c_str());
    rc.netFaults = v;
  }
  if ((v = lookup("DREKO_WINDOW_TILE")) && *v) {
    int64_t n = 0, count = 0;
    std::string text = v;
    size_t slash = text.find('/');
    // "2/4" gives window 2 of 4, while "0/4", "5/4" and "1/65" are refused.
    if (slash == std::string::npos || !ParseCount(text.substr(0, slash).c_str(), &n) ||
        !ParseCount(text.substr(slash + 1).c_str(), &count) || n < 1 || count > 64 || n > count)
      return fail("DREKO_WINDOW_TILE", v, "expected n/N, the window's number n of N windows (1 <= n <= N <= 64)");
    rc.windowTile = int32_t(n);
    rc.windowTiles = int32_t(count);
  }
  *out = rc;
  return true;
}

// Later calls return at once after a success. A failed load does not set the flag, so the next
// call reads the environment again.
bool LoadRunControls(std::string* error) {
  if (gLoaded) return true;
  auto lookup = [](const char* name) -> const char* { return std::getenv(name); };
  if (!ParseRunControls(lookup, &gControls, error)) return false;
  // The window layer reads this before it opens anything.
  if (gControls.video == VideoKind::None) setenv("DREKO_HEADLESS", "1", 1);
  gLoaded = true;
  return true;
}

// Holds the defaults until LoadRunControls has succeeded.
const RunControls& GetRunControls() { return gControls; }

bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, &data)) {
    *error = path + ": cannot be read";
    return false;
  }
  text->assign(data.begin(), data.end());
  return true;
}

}  // namespace plt
