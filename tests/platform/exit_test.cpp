// The way out: a crash has the restore hooks give the terminal back, and the
// program still ends by the crash's signal; a signal ignored at start stays
// so; a caught interrupt waits for the program to act on it; a failing end
// runs the failure hook once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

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
// interrupt of a job in the background) neither stops it nor runs the hooks,
// where interrupts are caught too.
TEST(Exit, ASignalIgnoredAtStartStaysIgnored) {
  for (bool caught : {false, true}) {
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
      ChildResult r = RunInChild([&] {
        ::signal(sig, SIG_IGN);
        plt::AddRestoreHook(SayRestored);
        if (caught) plt::CatchInterrupts(true);
        ::raise(sig);
        plt::ActOnInterrupt();
        std::printf("went on\n");
      });
      EXPECT_EQ(r.out, "went on\n") << strsignal(sig) << (caught ? ", caught" : "");
      EXPECT_EQ(r.exitCode, 0) << strsignal(sig) << (caught ? ", caught" : "");
    }
  }
}

const char* NameOf(plt::InterruptKind noted) {
  switch (noted) {
    case plt::InterruptKind::None: return "none";
    case plt::InterruptKind::CtrlC: return "Ctrl+C";
    case plt::InterruptKind::Terminate: return "SIGTERM";
  }
  return "?";
}

void SayHandled() {
  std::printf("handled %s\n", NameOf(plt::InterruptNoted()));
  std::fflush(stdout);
}

// Sent to the program under test: a signal, or the Ctrl+C byte that a
// terminal in raw mode passes on.
constexpr int kCtrlCByte = 0;
void Send(int what) {
  if (what == kCtrlCByte)
    plt::NoteInterrupt();
  else
    ::raise(what);
}

// Caught, SIGINT (and SIGTERM where the program asks for it) only notes the
// interrupt: the program goes on to a wait, where its handler runs, then
// the terminal comes back and the program ends by that same signal.  Not
// asked for, SIGTERM still ends it at once, the terminal back.  The restore
// hooks may come before or after the interrupts are caught.
TEST(Exit, ACaughtInterruptEndsTheProgramByItsSignalWhereItIsActedOn) {
  const struct {
    const char* what;
    bool terminate;   // CatchInterrupts(terminate)
    bool hookFirst;   // AddRestoreHook before CatchInterrupts
    int sent;
    const char* out;
    int signal;       // that ended the program
  } kRows[] = {
      {"SIGINT", false, false, SIGINT, "went on, Ctrl+C\nhandled Ctrl+C\nrestored\n", SIGINT},
      {"the Ctrl+C byte", true, false, kCtrlCByte, "went on, Ctrl+C\nhandled Ctrl+C\nrestored\n", SIGINT},
      {"SIGINT, SIGTERM caught too", true, true, SIGINT, "went on, Ctrl+C\nhandled Ctrl+C\nrestored\n", SIGINT},
      {"SIGTERM caught", true, false, SIGTERM, "went on, SIGTERM\nhandled SIGTERM\nrestored\n", SIGTERM},
      {"SIGTERM caught, the hook first", true, true, SIGTERM, "went on, SIGTERM\nhandled SIGTERM\nrestored\n",
       SIGTERM},
      {"SIGTERM not caught", false, false, SIGTERM, "restored\n", SIGTERM},
      {"SIGTERM not caught, the hook first", false, true, SIGTERM, "restored\n", SIGTERM},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      if (row.hookFirst) plt::AddRestoreHook(SayRestored);
      plt::CatchInterrupts(row.terminate);
      if (!row.hookFirst) plt::AddRestoreHook(SayRestored);
      plt::SetInterruptHandler(SayHandled);
      Send(row.sent);
      std::printf("went on, %s\n", NameOf(plt::InterruptNoted()));
      std::fflush(stdout);
      plt::ActOnInterrupt();
      std::printf("not ended\n");
    });
    EXPECT_EQ(r.out, row.out) << row.what;
    EXPECT_EQ(r.signal, row.signal) << row.what;
  }
}

// A second interrupt, of either kind, before the program has acted on the
// first ends it at once by its own signal, the terminal back: the user
// will not wait for the program's own end.
TEST(Exit, ASecondInterruptEndsTheProgramAtOnce) {
  const struct {
    const char* what;
    int first, second;
    int signal;  // that ended the program
  } kRows[] = {
      {"SIGINT twice", SIGINT, SIGINT, SIGINT},
      {"SIGTERM twice", SIGTERM, SIGTERM, SIGTERM},
      {"SIGTERM, then SIGINT", SIGTERM, SIGINT, SIGINT},
      {"SIGINT, then SIGTERM", SIGINT, SIGTERM, SIGTERM},
      {"the Ctrl+C byte, then SIGTERM", kCtrlCByte, SIGTERM, SIGTERM},
      {"SIGTERM, then the Ctrl+C byte", SIGTERM, kCtrlCByte, SIGINT},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      plt::CatchInterrupts(true);
      plt::AddRestoreHook(SayRestored);
      plt::SetInterruptHandler(SayHandled);
      Send(row.first);
      Send(row.second);
      std::printf("went on\n");
    });
    EXPECT_EQ(r.out, "restored\n") << row.what;
    EXPECT_EQ(r.signal, row.signal) << row.what;
  }
}

// The failure hook says what it was given; a row's hook may then fail
// itself.
void SayFailure(const char* why) {
  std::printf("told: %s\n", why ? why : "(nothing)");
  std::fflush(stdout);
}

// An exception that nothing catches: terminate with it current, as when no
// handler is found.
void Uncaught(const char* what) {
  try {
    throw std::runtime_error(what);
  } catch (...) {
    std::terminate();
  }
}

// A failing end (code 1, or an exception nothing caught) runs the failure
// hook once, with the text it has, on the thread that set it; other codes
// and other threads do not.  A failure inside the hook still ends the
// program with code 1, without running it again.
TEST(Exit, AFailingEndRunsTheFailureHookOnce) {
  const struct {
    const char* what;
    void (*hook)(const char*);
    void (*end)();
    int code;
    const char* out;  // standard output and error together
  } kRows[] = {
      {"an uncaught exception", SayFailure, [] { Uncaught("disk on fire"); }, 1,
       "Fatal error: disk on fire\ntold: disk on fire\n"},
      {"ExitRun(1)", SayFailure, [] { plt::ExitRun(1); }, 1, "told: (nothing)\n"},
      {"ExitRun(1) with a text", SayFailure, [] { plt::ExitRun(1, "ERROR (12) src\\actor"); }, 1,
       "told: ERROR (12) src\\actor\n"},
      {"ExitNow(1)", SayFailure, [] { plt::ExitNow(1, "gone"); }, 1, "told: gone\n"},
      {"ExitRun(0)", SayFailure, [] { plt::ExitRun(0); }, 0, ""},
      {"ExitNow(0)", SayFailure, [] { plt::ExitNow(0); }, 0, ""},
      {"ExitRun(255)", SayFailure, [] { plt::ExitRun(255); }, 255, ""},
      {"ExitNow(1) on another thread", SayFailure, [] { std::thread([] { plt::ExitNow(1); }).join(); }, 1, ""},
      {"an exception thrown by the hook",
       [](const char* why) {
         SayFailure(why);
         throw std::runtime_error("again");
       },
       [] { plt::ExitRun(1, "first"); }, 1, "told: first\n"},
      {"an exception that the hook does not catch",
       [](const char* why) {
         SayFailure(why);
         Uncaught("again");
       },
       [] { Uncaught("first"); }, 1, "Fatal error: first\ntold: first\nFatal error: again\n"},
      {"ExitRun(1) in the hook",
       [](const char* why) {
         SayFailure(why);
         plt::ExitRun(1, "again");
       },
       [] { plt::ExitNow(1, "first"); }, 1, "told: first\n"},
  };
  for (const auto& row : kRows) {
    ChildResult r = RunInChild([&] {
      ::dup2(STDOUT_FILENO, STDERR_FILENO);
      plt::SetFailureHook(row.hook);
      row.end();
      std::printf("went on\n");
    });
    EXPECT_EQ(r.out, row.out) << row.what;
    EXPECT_EQ(r.exitCode, row.code) << row.what;
  }
}

}  // namespace
