// The way out: a crash has the restore hooks give the terminal back, and the
// program still ends by the crash's signal; a signal ignored at start stays so.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A write to a page that is not mapped at all: a fault of another code.
void WriteToAnUnmappedPage() {
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED || ::munmap(page, 4096) != 0) return;
  *static_cast<volatile char*>(page) = 1;
}

void SayFoundAndEnd(int, siginfo_t*, void*) {
  static const char kFound[] = "found\n";
  ssize_t ignored = ::write(STDOUT_FILENO, kFound, sizeof kFound - 1);
  (void)ignored;
  _exit(3);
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

// The action a fault finds at start (the sanitizer's report, a debugger's
// handler) still gets it, whatever kind of fault it is.
TEST(Crash, AFaultReachesTheHandlerFoundAtStart) {
  const struct {
    const char* what;
    void (*crash)();
  } kFaults[] = {
      {"a page not mapped", WriteToAnUnmappedPage},
      {"a page only to read", WriteToAReadOnlyPage},
  };
  for (const auto& f : kFaults) {
    ChildResult r = RunInChild([&] {
      struct sigaction found {};
      found.sa_sigaction = SayFoundAndEnd;
      found.sa_flags = SA_SIGINFO;
      sigemptyset(&found.sa_mask);
      ::sigaction(SIGSEGV, &found, nullptr);
      plt::AddRestoreHook(SayRestored);
      f.crash();
      std::printf("went on\n");
    });
    EXPECT_EQ(r.out, "restored\nfound\n") << f.what;
    EXPECT_EQ(r.exitCode, 3) << f.what;
  }
}

// A signal the program was started with ignored (nohup's hang-up, the
// interrupt of a job in the background) neither stops it nor runs the hooks.
TEST(Exit, ASignalIgnoredAtStartStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    ChildResult r = RunInChild([&] {
      ::signal(sig, SIG_IGN);
      plt::AddRestoreHook(SayRestored);
      ::raise(sig);
      std::printf("went on\n");
    });
    EXPECT_EQ(r.out, "went on\n") << strsignal(sig);
    EXPECT_EQ(r.exitCode, 0) << strsignal(sig);
  }
}

}  // namespace
