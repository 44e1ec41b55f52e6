// The main of every test program.  Tests read no terminal of the user's:
// whoever starts them, from a terminal or from CI, their standard input is
// /dev/null, and so is that of every program they start.  A test that needs
// a terminal makes its own (pty.h, tmux.h).  Only the input is taken away:
// what a test prints still reaches whoever watches it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  int none = ::open("/dev/null", O_RDONLY);
  if (none < 0 || ::dup2(none, STDIN_FILENO) < 0) {
    std::perror("tests: /dev/null as standard input");
    return 1;
  }
  if (none != STDIN_FILENO) ::close(none);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
