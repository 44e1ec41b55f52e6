#include "platform/exit.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace plt {

namespace {
TextModeHook gTextModeHook = nullptr;

constexpr int kMaxRestoreHooks = 8;
std::atomic<void (*)()> gRestoreHooks[kMaxRestoreHooks];
std::atomic<bool> gRestoreInstalled{false};

void OnWatchdog(int) {
  RunRestoreHooks();
  static const char kMessage[] = "watchdog: run time limit reached\n";
  ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(1);
}

void RestoreOnSignal(int sig) {
  RunRestoreHooks();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The signals caught as interrupts, a bit each; the one noted first.
std::atomic<unsigned> gCaught{0};
std::atomic<int> gInterrupt{0};
InterruptHandler gInterruptHandler = nullptr;
bool gActing = false;

bool Caught(int sig) { return gCaught.load() & (1u << sig); }

// The first only notes it; a second one means the user will not wait for
// the program's own end.
void Note(int sig) {
  int none = 0;
  if (!gInterrupt.compare_exchange_strong(none, sig)) RestoreOnSignal(sig);
}

void OnInterrupt(int sig) { Note(sig); }

// Leaves a signal that the program was started with ignored as it is;
// found gets the action it replaces.
void Install(int sig, const struct sigaction& with, struct sigaction* found = nullptr) {
  struct sigaction now {};
  if (::sigaction(sig, nullptr, &now) != 0 || (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN)) return;
  if (found) *found = now;
  ::sigaction(sig, &with, nullptr);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction with {};
  with.sa_handler = handler;
  with.sa_flags = SA_RESTART;
  sigemptyset(&with.sa_mask);
  Install(sig, with);
}

// A crash puts the terminal back too, and then takes its course: a fault
// happens again on return, now to the action found at start (the default
// with its core dump, or the sanitizer's report); a crash signal sent by
// kill, raise or abort is raised again for its default action.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gFoundForCrash[std::size(kCrashSignals)];

void OnCrash(int sig, siginfo_t* info, void*) {
  RunRestoreHooks();
  bool fault = info->si_code > 0;
  struct sigaction then {};
  then.sa_handler = SIG_DFL;
  for (size_t i = 0; i < std::size(kCrashSignals); i++)
    if (fault && kCrashSignals[i] == sig) then = gFoundForCrash[i];
  ::sigaction(sig, &then, nullptr);
  if (!fault) std::raise(sig);
}

void InstallOnCrash() {
  struct sigaction with {};
  with.sa_sigaction = OnCrash;
  // On the sanitizer's own stack where it keeps one, for a stack overflow.
  with.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&with.sa_mask);
  for (size_t i = 0; i < std::size(kCrashSignals); i++) Install(kCrashSignals[i], with, &gFoundForCrash[i]);
}

std::atomic<FailureHook> gFailureHook{nullptr};
std::atomic<std::thread::id> gFailureHookThread;
std::atomic<bool> gFailing{false};

// Once: a failure inside the hook ends the program without it.  Nothing
// the hook throws may stop the end, nor turn it into an abort.
void RunFailureHook(const char* why) {
  FailureHook hook = gFailureHook.load();
  if (!hook || gFailureHookThread.load() != std::this_thread::get_id() || gFailing.exchange(true)) return;
  try {
    hook(why);
  } catch (...) {
  }
}

// An exception that nothing caught (an allocation that failed, a bad input
// that slipped through) ends the program as a fatal error does: a message,
// the terminal back, exit code 1; never an abort with a core dump.
[[noreturn]] void OnTerminate() {
  const char* what = "unknown exception";
  std::string text;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      text = ex.what();
      what = text.c_str();
    } catch (...) {
    }
  } else {
    what = "internal error";
  }
  RunRestoreHooks();
  std::fflush(stdout);
  std::fprintf(stderr, "Fatal error: %s\n", what);
  std::fflush(stderr);
  RunFailureHook(what);
  std::fflush(stdout);
  _exit(1);
}

const bool gTerminateInstalled = (std::set_terminate(OnTerminate), true);
}  // namespace

void AddRestoreHook(void (*hook)()) {
  for (auto& slot : gRestoreHooks) {
    if (slot.load() == hook) return;
  }
  for (auto& slot : gRestoreHooks) {
    void (*expected)() = nullptr;
    if (slot.compare_exchange_strong(expected, hook)) break;
  }
  if (!gRestoreInstalled.exchange(true)) {
    std::atexit(RunRestoreHooks);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      if (!Caught(sig)) Install(sig, RestoreOnSignal);
    InstallOnCrash();
  }
}

void RemoveRestoreHook(void (*hook)()) {
  for (auto& slot : gRestoreHooks) {
    void (*expected)() = hook;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void RunRestoreHooks() {
  for (auto& slot : gRestoreHooks) {
    if (auto hook = slot.load()) hook();
  }
}

void CatchInterrupts(bool terminate) {
  for (int sig : {SIGINT, SIGTERM}) {
    if (sig == SIGTERM && !terminate) break;
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    gCaught.fetch_or(1u << sig);
    Install(sig, OnInterrupt);
  }
}

bool InterruptsCaught() { return Caught(SIGINT); }
void NoteInterrupt() { Note(SIGINT); }
InterruptKind InterruptNoted() {
  int sig = gInterrupt.load();
  return sig == 0 ? InterruptKind::None : sig == SIGTERM ? InterruptKind::Terminate : InterruptKind::CtrlC;
}
void SetInterruptHandler(InterruptHandler handler) { gInterruptHandler = handler; }

void ActOnInterrupt() {
  if (!gInterrupt.load() || gActing) return;
  gActing = true;
  if (gInterruptHandler) gInterruptHandler();
  EndByInterrupt();
}

void EndByInterrupt() {
  int sig = gInterrupt.load();
  if (sig == 0) sig = SIGINT;
  RunRestoreHooks();
  std::fflush(stdout);
  std::fflush(stderr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(sig, &byDefault, nullptr);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  std::raise(sig);
  _exit(128 + sig);
}

void StartWatchdogFromEnvironment() {
  const char* env = std::getenv("DREKO_WATCHDOG");
  if (!env) return;
  long seconds = std::strtol(env, nullptr, 10);
  if (seconds <= 0) return;
  std::signal(SIGALRM, OnWatchdog);
  ::alarm(unsigned(seconds));
}

FailureHook SetFailureHook(FailureHook hook) {
  gFailureHookThread.store(std::this_thread::get_id());
  return gFailureHook.exchange(hook);
}

void ExitNow(int code, const char* why) {
  if (code == 1) RunFailureHook(why);
  RunRestoreHooks();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

void ExitRun(int code, const char* why) {
  if (code == 1) RunFailureHook(why);
  std::exit(code);
}

void LineBufferOutput() {
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

bool DebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

void DebugBreak() {
  // An unguarded SIGTRAP would kill the process with a core dump.
  if (DebuggerAttached()) std::raise(SIGTRAP);
}

TextModeHook SetTextModeHook(TextModeHook hook) {
  TextModeHook old = gTextModeHook;
  gTextModeHook = hook;
  return old;
}

void SetTextMode() {
  if (gTextModeHook) gTextModeHook();
}

}  // namespace plt
