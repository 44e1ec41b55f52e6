#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace plt {

namespace {
termios gSaved{};
void (*gResizeHandler)() = nullptr;

void OnResize(int) {
  if (gResizeHandler) gResizeHandler();
}
}  // namespace

bool TermInputIsTerminal() { return ::isatty(STDIN_FILENO); }
bool TermOutputIsTerminal() { return ::isatty(STDOUT_FILENO); }

bool TermEnterRaw() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &gSaved) != 0) return false;
  termios raw = gSaved;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | BRKINT | ISTRIP));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
}

void TermLeaveRaw() {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
}

int TermReadBytes(uint8_t* buffer, int size, int waitMs) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  if (::poll(&pfd, 1, waitMs) <= 0) return 0;
  ssize_t n = ::read(STDIN_FILENO, buffer, size_t(size));
  return n > 0 ? int(n) : 0;
}

bool TermWindowSize(int* rows, int* columns) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *columns = ws.ws_col;
  return true;
}

void TermWrite(const char* text, size_t size) {
  while (size > 0) {
    ssize_t w = ::write(STDOUT_FILENO, text, size);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    text += w;
    size -= size_t(w);
  }
}

void TermOnResize(void (*handler)()) {
  gResizeHandler = handler;
  std::signal(SIGWINCH, handler ? OnResize : SIG_DFL);
}

}  // namespace plt
