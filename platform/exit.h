// Process exit paths, the debugger breakpoint and the "back to text mode" hook.
#pragma once

namespace plt {

// Ends the program at once: standard output is flushed, exit handlers do not run.
// With code 1 it is a failing end (below); why is its text, when there is one.
[[noreturn]] void ExitNow(int code, const char* why = nullptr);

// Ends the program through the run time's exit: exit handlers run in reverse order.
// With code 1 it is a failing end (below).
[[noreturn]] void ExitRun(int code, const char* why = nullptr);

// A failing end: ExitNow(1), ExitRun(1), or an exception that nothing
// caught (whose message is printed first, with the terminal back).  Before
// the program ends, the failure hook runs, so that the program can tell
// others it goes (a network game's peers): why is the exception's text or
// the exit's, null when there is none.  It runs once: a failing end inside
// it (a second exception, an exit) ends the program with code 1 without
// running it again, and an exception it throws does not stop the end.  It
// runs only on the thread that set it, where the program's own code may
// run; a failing end on another thread, an end in a signal handler (the
// watchdog, a crash) and an end with another code go without it.  Returns
// the hook it replaces; null removes it.
using FailureHook = void (*)(const char* why);
FailureHook SetFailureHook(FailureHook hook);

// Standard output that is not a terminal (a log file, a pipe) goes out a line
// at a time, so a stop by a signal loses no finished line.  Called first
// thing, before anything is printed.
void LineBufferOutput();

// True when a tracer (debugger) is attached to this process.
bool DebuggerAttached();

// A breakpoint that only fires under a debugger; without one it does nothing.
void DebugBreak();

// The display layer installs a routine that drops graphics and returns to the
// 80x25 text screen; headless it is a no-op.
using TextModeHook = void (*)();
TextModeHook SetTextModeHook(TextModeHook hook);
void SetTextMode();

// Routines that put the user's terminal back (raw mode, alternate screen).
// They run on every way out: the run time's exit, ExitNow, the signals
// SIGTERM, SIGHUP, SIGQUIT and SIGINT (after which the signal is raised
// again; SIGINT and SIGTERM only where they are not caught, see below), and a
// crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), which then ends the
// program by its signal as before, core dump and all.  They must be safe
// to call twice and from a signal handler.  A signal that was ignored when
// the program started (a background job's Ctrl+C, nohup's hang-up) stays
// ignored.
void AddRestoreHook(void (*hook)());
void RemoveRestoreHook(void (*hook)());
void RunRestoreHooks();

// Ctrl+C.  Once a program has called CatchInterrupts, SIGINT, and the Ctrl+C
// byte that a terminal in raw mode passes on as input (terminal.h), only
// note an interrupt: the program acts on it from its waits, where
// PumpEvents calls ActOnInterrupt.  With terminate, SIGTERM is an
// interrupt too, for a program whose end tells others (a network game's
// peers): a kill then ends it the same way.  A second one of either
// before the program has ended ends it at once, with the terminal put back.
void CatchInterrupts(bool terminate = false);
bool InterruptsCaught();
// Safe in a signal handler: the Ctrl+C byte.
void NoteInterrupt();
// Which came first, for the program's own line.
enum class InterruptKind { None, CtrlC, Terminate };
InterruptKind InterruptNoted();
// The program's own end of an interrupt (telling others, saying why); it
// may wait, and its waits' calls of ActOnInterrupt return at once.
using InterruptHandler = void (*)();
void SetInterruptHandler(InterruptHandler handler);
// With an interrupt noted: the handler, then EndByInterrupt.
void ActOnInterrupt();
// The terminal put back, output flushed, and the program ends as one that
// Ctrl+C stopped: by SIGINT itself, so that the shell sees status 130 and a
// script that ran it stops too; after a SIGTERM, by SIGTERM (143).
[[noreturn]] void EndByInterrupt();

// Headless runs may bound their whole run time: with DREKO_WATCHDOG set to a
// number of seconds, the program ends after that long with the terminal
// restored, a message on standard error and exit code 1.  It ends in a
// signal handler: the failure hook does not run.
void StartWatchdogFromEnvironment();

}  // namespace plt
