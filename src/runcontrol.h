// The game's side of the run controls (platform/runctl.h): stopping after N
// logic ticks, screenshots of the presented frame at listed ticks, scripted
// key presses and releases fed through the real keyboard path before the
// input sample they are keyed by, and the per-tick state-hash log.
//
// A scripted press goes down at its sample, but its typed key enters the
// typed-key ring only when the ring holds no unread key: the menus take one
// typed key a pass and clear the rest, and a pass may take many samples.
// Held keys follow one at a time, in order, each at a sample that finds the
// ring read.
//
// Input script: one line per sample, "<sample> <event>...", '#' starts a
// comment; an event is +Name (press), -Name (release) or Name (press at this
// sample, release at the next); names are the keyboard module's key names
// ("Up", "Space", "LCtrl", "A").  Errors name the file and the line.
//
// The hash log and the screenshots are written through temporary names and
// renamed into place; the log is committed at shut-down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the run controls, the input script and opens the hash log; fatal
// with a clear message on a bad value or file.
void rcStart();
bool rcHeadless();
// Ticks run since start, across levels; the statistics screen's, where the
// world stands still, are not counted.
int64_t rcTickCount();
// The tick limit (DREKO_TICKS), -1 without one.
int64_t rcTickLimit();
// The input exchange calls this just before it samples input.  Samples are
// counted from the start of the run, and again from 0 when its first level
// starts; from then on across loads and level changes, so one script plays
// through a load and into the next level.
void rcBeforeInputSample();
// A level starts (its input FIFO from slot 0).
void rcLevelStarted();
// A sample was due but none is taken (the end screen waits for a key with
// input stopped): the script's events of the next sample number are
// delivered all the same, as a user's keys would arrive.
void rcSampleSkipped();
// After every game tick but the statistics screen's (the main loop leaves
// those uncounted): log its hash, stop when the tick limit is reached (in a
// network game after a barrier, so that every machine runs it).
void rcAfterTick();
// Whether the tick that runs `ahead` ticks after the next one comes before
// the tick limit (always without one).  A network game samples no input
// for a tick past it, so that the players given a later limit find where
// this one's input ends.
bool rcRunsBeforeTheStop(uint32_t ahead);
// Before the ticks of a main-loop pass or a demo's playback: a limit of 0
// ends the game before its first tick (through the stop's barrier in a
// network game), as every later limit does after its own last tick.
void rcStopBeforeATickPastTheLimit();
// Once per main-loop pass of a network game: when the next tick waits for
// the input of a player that stopped at its own, earlier tick limit, this
// machine stops there too, as at its own limit (netPeerStopped).
void rcStopWithAStoppedPeer();
// After every shown frame: a screenshot when this tick is listed, as
// tickNNNNNN.png, or tickNNNNNN.n.png once a network game of several players
// was seen (n this player's number), so that players in one folder write
// apart.
void rcAfterShowPage();
// Shut-down: commits the hash log.
void rcFinish();
// A fatal error: the hash log's temporary file is removed, the old log kept.
void rcAbandon();
// Start state of the module (tests): nothing read, counted or delivered.
void rcResetState();

// Parses an input script into its event list (tests); false with the error.
struct RcKeyEvent {
  uint32_t sample;
  uint8_t code;
  bool pressed;
};
bool rcParseInputScript(const std::string& text, const std::string& name, std::vector<RcKeyEvent>* out,
                        std::string* error);
