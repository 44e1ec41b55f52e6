#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "tests/support/child.h"
#include "tests/support/time_limits.h"

VirtualDisplay::VirtualDisplay() {
  int base = 200 + int(::getpid() % 500) * 8;
  for (int n = base; n < base + 8 && name_.empty(); n++) Start(n);
}

VirtualDisplay::~VirtualDisplay() { Stop(); }

bool VirtualDisplay::Installed() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

std::string VirtualDisplay::Unanswered() {
  for (int n = 49; n < 200; n++) {
    std::string number = std::to_string(n);
    bool socket = ::access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0;
    bool lock = ::access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0;
    if (!socket && !lock) return ":" + number;
  }
  return "";
}

bool VirtualDisplay::Drivable() { return Installed() && std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// The server writes its display number, then a line end, once it is ready,
// and ends if the pipe is closed before the line end is written; one that
// cannot take the display ends without a word.
void VirtualDisplay::Start(int display) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_t parent = ::getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A server that ends by SIGTERM removes its lock file; it is never stopped.
    EndWithParent(parent, SIGTERM);
    ::close(fds[0]);
    std::string number = ":" + std::to_string(display), fd = std::to_string(fds[1]);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("Xvfb", "Xvfb", number.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(fds[1]);
  std::string text;
  auto until = std::chrono::steady_clock::now() + ScaledLimit(120);
  while (pid_ > 0 && text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd ready{fds[0], POLLIN, 0};
    char part[16];
    ssize_t n = 0;
    if (::poll(&ready, 1, 100) == 1 && (n = ::read(fds[0], part, sizeof part)) <= 0) break;
    text.append(part, size_t(std::max<ssize_t>(n, 0)));
  }
  if (text.find('\n') != std::string::npos && std::atoi(text.c_str()) == display) name_ = ":" + std::to_string(display);
  ::close(fds[0]);
  if (name_.empty()) Stop();
}

void VirtualDisplay::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
