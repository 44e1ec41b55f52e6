// A virtual X server of the test's own, for a program in a window.  The
// display number is chosen from this process's id, clear of the low numbers
// desktops and other tools take, and the next one is tried while a number
// is in use: a server that cannot have its number ends at once, so two
// tests never share a display.  (Picking the first number without a lock
// file, as xvfb-run -a does, lets two tests starting together end up on one
// server, or on none.)
#pragma once

#include <sys/types.h>

#include <string>

class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when no server could be started.
  const std::string& name() const { return name_; }

  // Whether a virtual X server can be run here at all, and whether keys and
  // pointer moves can be sent to its windows too (xdotool).
  static bool Installed();
  static bool Drivable();

  // ":N" where no server answers: below the numbers the virtual servers
  // take, with no server's socket or lock file; empty when none is free.
  static std::string Unanswered();

 private:
  void Start(int display);
  void Stop();

  pid_t pid_ = -1;
  std::string name_;
};
