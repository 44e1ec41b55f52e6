// The game program's main module: the shell state, the logic clocks, the
// version, the 120 Hz timer clients with their two drivers, start-up, the
// main loop, shut-down and the fatal-error hook.
//
// Start-up brings the subsystems up in a fixed order and shut-down brings
// them down in a fixed order; every module call of both, and of the fatal
// hook, is recorded in mainCalls() so that the order can be checked.
// A fatal error after the hook is installed shuts sound, timer, controls and
// tiles down, restores the text screen and the window, then passes the
// message to the handler installed before (exit code 1, configuration not
// written).
//
// Clocks: the real driver is the platform timer thread raising the timer
// interrupt; the virtual driver (DREKO_CLOCK=virtual) raises it on the main
// thread only: 4 clock units at the start of each main-loop pass and 1 unit
// per poll of every waiting loop, so every wait still ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "src/lib/error.h"

// ---- Shell state -----------------------------------------------------------

extern uint8_t gQuitGame;
extern uint8_t gRestartGame;
extern uint8_t gQuitRequest;
extern uint8_t gPaused;
enum InputMode : uint8_t { kInputGame = 0, kInputMenu = 1, kInputMessage = 2, kInputEndGame = 3 };
extern uint8_t gInputMode;
extern uint8_t gInputActive;
extern int32_t gSavedVideoMode;
extern ErrorHandler gOldErrorHandler;
extern int32_t gViewIndex;
// Set only by online-service launchers, which this platform does not have.
extern const char* gExitCommand;
extern const char* gHeatCommand;
extern uint8_t gLaunchedTen;
extern uint8_t gLaunchedHeat;
extern uint8_t gMasterQuit;
// The line a player ended by Ctrl+C or SIGTERM tells the others before its
// abort: it quit, where any other line before an abort is a failure's.
extern const char kInterruptedLine[];
extern const char kTerminatedLine[];
// Printed once a failing or interrupted player of a network game has sent
// the others its line and its abort: the launcher (dreko-net) counts such
// an end as told.
extern const char kToldLine[];

// gLogicTicks, +1 per game tick, is kept beside gLogicClock (shell.h): the
// actors read it too.

// ---- Version ---------------------------------------------------------------

extern const uint16_t gProgramVersion;  // 0x0114
// "1.20"; the same buffer on every call.
const char* VersionText();

// ---- Timer clients ---------------------------------------------------------

constexpr int kMaxTimerClients = 16;
constexpr int32_t kClockRate = 120;

// gGameClock += 1; engineclock := gGameClock.  Interrupt time.
void ClockTick();
// Schedules routine at rate calls per second; ignored past 16 clients.
void timerInstallClient(void (*routine)(), int32_t rate);
void timerStart();
void timerStop();
int timerClientCount();
bool timerStarted();

// The virtual driver's steps; both do nothing with the real driver.
bool timerVirtual();
// Raises the timer interrupt until gGameClock has moved by units.
void timerAdvance(int32_t units);
// One poll of a waiting loop: pumps events and moves the virtual clock 1 unit.
void timerIdlePoll();
// Whether the window (or the desktop session) asked the game to close; it
// stays asked.
bool WindowCloseAsked();
// What the main loop draws where no level runs: the background tile over
// the whole screen.
void DrawBackground();

// ---- The program -----------------------------------------------------------

// The whole program: start-up, main loop, shut-down.  0 after a normal
// shut-down; fatal errors end the process through the error handler.
int dreMain(int argc, char** argv);

// The resource heap's size for the free memory and the MAXALLOC limit.
int64_t mainHeapSize(int64_t freeMemory, int64_t limit);
// A benchmark's handles on the program: start-up as dreMain does it, and one
// pass of the main loop.
void dreStartUp(int argc, char** argv);
void dreMainLoopPass();

// Every module call of start-up, shut-down and the fatal hook, in order.
const std::vector<std::string>& mainCalls();

// Waits for a typed key while pumping events; returns at once when no key
// can come (headless, no terminal, no window, no script) and says so.
void WaitForTypedKey();
