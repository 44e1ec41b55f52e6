// A crash on the way out: the restore hooks give the terminal back, and the
// program still ends by the crash's signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/exit.h"
#include "tests/support/child.h"
#include "tests/support/time_limits.h"

namespace {

void SayRestored() {
  static const char kRestored[] = "restored\n";
  ssize_t ignored = ::write(STDOUT_FILENO, kRestored, sizeof kRestored - 1);
  (void)ignored;
}

// A real fault: a write to a page that may only be read.
void WriteToAReadOnlyPage() {
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  *static_cast<volatile char*>(page) = 1;
}

// A fault happens again on the handler's return, for the action found at
// start; the sanitizer build's is its report, which ends with exit code 1.
TEST(Crash, GivesTheTerminalBackAndStillEndsByItsSignal) {
  const struct {
    const char* what;
    void (*crash)();
    int signal;
    bool fault;
  } kCrashes[] = {
      {"a fault", WriteToAReadOnlyPage, SIGSEGV, true},
      {"abort", [] { std::abort(); }, SIGABRT, false},
      {"SIGSEGV sent", [] { ::kill(::getpid(), SIGSEGV); }, SIGSEGV, false},
      {"SIGBUS raised", [] { ::raise(SIGBUS); }, SIGBUS, false},
      {"SIGFPE raised", [] { ::raise(SIGFPE); }, SIGFPE, false},
      {"SIGILL raised", [] { ::raise(SIGILL); }, SIGILL, false},
  };
  for (const auto& c : kCrashes) {
    ChildResult r = RunInChild([&] {
      plt::AddRestoreHook(SayRestored);
      c.crash();
      std::printf("went on\n");
    });
    EXPECT_EQ(r.out, "restored\n") << c.what;
#ifdef DREKO_TESTS_SANITIZED
    if (c.fault) {
      EXPECT_EQ(r.exitCode, 1) << c.what;
      continue;
    }
#endif
    EXPECT_EQ(r.signal, c.signal) << c.what;
  }
}

}  // namespace
