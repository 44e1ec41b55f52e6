/*
 * Drives programs in a private tmux server by building command lines and running them through the
 * shell. The constructor only picks a socket name; Start brings up the session, and Keys and
 * Capture reach it by that name, so Start comes first. WaitFor repeats Capture until the text
 * appears or the deadline passes.
 */
#include "tests/support/tmux.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "tests/support/time_limits.h"

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

Tmux::Tmux(int columns, int rows) : columns_(columns), rows_(rows) {
  static int serial = 0;
  // The process id keeps test programs running side by side apart; the serial does so for objects
  // within one process.
  socket_ = "dreko_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
}

Tmux::~Tmux() { RunShell(Base() + " kill-server 2>/dev/null"); }

bool Tmux::Available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

std::string Tmux::Base() const { return "tmux -L " + socket_ + " -f /dev/null"; }

void Tmux::Start(const std::string& shellCommand) {
  RunShell(Base() + " new-session -d -x " + std::to_string(columns_) + " -y " + std::to_string(rows_) + " \"" +
           shellCommand + "\"");
}

void Tmux::Keys(const std::string& keys) { RunShell(Base() + " send-keys -t 0 " + keys); }

std::string Tmux::Capture(bool colours) {
  return RunShell(Base() + " capture-pane -p -t 0" + (colours ? " -e" : "") + " 2>/dev/null");
}

bool Tmux::WaitFor(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + ScaledLimit(120);
  for (;;) {
    // Looking before checking the clock gives the text at least one chance.
    if (Capture().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
