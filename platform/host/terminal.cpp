#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/exit.h"

namespace plt {

namespace {
// What the terminal had when raw mode was entered; put back only while
// gRaw says it was taken.
termios gSaved{};
std::atomic<bool> gRaw{false};
void (*gResizeHandler)() = nullptr;

constexpr uint8_t kCtrlC = 0x03;

void OnResize(int) {
  if (gResizeHandler) gResizeHandler();
}
}  // namespace

bool TermInputIsTerminal() { return ::isatty(STDIN_FILENO); }
bool TermOutputIsTerminal() { return ::isatty(STDOUT_FILENO); }

bool TermEnterRaw() {
  if (gRaw.load()) return true;
  termios found{};
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &found) != 0) return false;
  gSaved = found;
  AddRestoreHook(TermLeaveRaw);
  termios raw = found;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | BRKINT | ISTRIP));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Marked before the change: a signal between the two puts back what was
  // found, which is harmless.
  gRaw.store(true);
  // Keys typed before stay to be read: a letter typed as the setup file
  // chooser's list shows is the choice.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) return true;
  gRaw.store(false);
  return false;
}

void TermLeaveRaw() {
  if (!gRaw.exchange(false)) return;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
}

int TermReadBytes(uint8_t* buffer, int size, int waitMs) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  if (::poll(&pfd, 1, waitMs) <= 0) return 0;
  ssize_t n = ::read(STDIN_FILENO, buffer, size_t(size));
  if (n <= 0) return 0;
  if (!InterruptsCaught()) return int(n);
  // Raw mode turned the terminal's own Ctrl+C off: it comes as a byte.
  int kept = 0;
  for (ssize_t i = 0; i < n; i++) {
    if (buffer[i] == kCtrlC)
      NoteInterrupt();
    else
      buffer[kept++] = buffer[i];
  }
  return kept;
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
