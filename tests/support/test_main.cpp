// The main of every test program.  Tests read no terminal of the user's:
// whoever starts them, from a terminal or from CI, their standard input is
// /dev/null, and so is that of every program they start.  A test that needs
// a terminal makes its own (pty.h, tmux.h).  Only the input is taken away:
// what a test prints still reaches whoever watches it.
//
// Nor do they use the user's display: started from a desktop, a test would
// show its windows there (a game's default is a window wherever a display
// is named), and a key pressed in the test's own display would miss them.
// The tests run as without a desktop; one that wants a window makes its
// own display (virtual_display.h) and names it to what it starts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

// The leak check of the sanitizer build passes over what the desktop
// libraries keep once a window was open, in a test of the window itself as
// in the programs the tests start in a window (tests/data/lsan_window.supp,
// given to those by LSAN_OPTIONS).
extern const char kLsanWindowSuppressions[];
extern "C" const char* __lsan_default_suppressions() { return kLsanWindowSuppressions; }

int main(int argc, char** argv) {
  int none = ::open("/dev/null", O_RDONLY);
  if (none < 0 || ::dup2(none, STDIN_FILENO) < 0) {
    std::perror("tests: /dev/null as standard input");
    return 1;
  }
  if (none != STDIN_FILENO) ::close(none);
  // SDL_VIDEODRIVER=wayland would take even an X window to the user's
  // Wayland display; an X client without XAUTHORITY reads the user's
  // ~/.Xauthority, whose cookies are no test's business.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(name);
  ::setenv("XAUTHORITY", "/dev/null", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
