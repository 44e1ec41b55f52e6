/*
 * Ends the process with or without exit handlers, looks for a tracer through /proc, and holds one
 * replaceable hook for the return to text mode.
 */
#include "platform/exit.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace plt {

namespace {
TextModeHook gTextModeHook = nullptr;
}

void ExitNow(int code) {
  // _exit skips the C library's own flushing, so buffered output would be lost without these
  // calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

void ExitRun(int code) { std::exit(code); }

bool DebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      // The kernel reports 0 when nothing traces the process.
      attached = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

void DebugBreak() {
  // An unguarded SIGTRAP would kill the process with a core dump.
  if (DebuggerAttached()) std::raise(SIGTRAP);
}

TextModeHook SetTextModeHook(TextModeHook hook) {
  TextModeHook old = gTextModeHook;
  gTextModeHook = hook;
  return old;
}

void SetTextMode() {
  if (gTextModeHook) gTextModeHook();
}

}  // namespace plt
