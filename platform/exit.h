// Process exit paths, the debugger breakpoint and the "back to text mode" hook.
#pragma once

namespace plt {

// Ends the program at once: standard output is flushed, exit handlers do not run.
[[noreturn]] void ExitNow(int code);

// Ends the program through the run time's exit: exit handlers run in reverse order.
[[noreturn]] void ExitRun(int code);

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
// They run on every way out: the run time's exit, ExitNow, and the signals
// SIGTERM, SIGHUP, SIGQUIT and SIGINT (after which the signal is raised
// again).  They must be safe to call twice and from a signal handler.
void AddRestoreHook(void (*hook)());
void RemoveRestoreHook(void (*hook)());
void RunRestoreHooks();

// Headless runs may bound their whole run time: with DREKO_WATCHDOG set to a
// number of seconds, the program ends after that long with the terminal
// restored, a message on standard error and exit code 1.
void StartWatchdogFromEnvironment();

}  // namespace plt
