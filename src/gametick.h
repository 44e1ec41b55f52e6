// The game tick, the level start and the in-game keys: the routines every
// machine and every demo must run alike.
//
// - RunGameTick runs FIFO slot gNetFifoTail (the main loop calls it only when
//   every connected player's input for it is there): it merges each player's
//   input into the player's record, takes the sync record on its schedule,
//   handles the quit, restart and pause requests, and then, unless the world
//   stands still, moves the players, the world modules and the actors in a
//   fixed order.  The world changes only here, from the inputs and the one
//   random generator.
// - The world stands still while paused, while the end-of-level screen is up,
//   and in a single-player game while a menu is open.  Demo playback obeys
//   the pause (it comes from the recorded inputs) but no menu or end screen,
//   and a demo being recorded does not stop for a menu either, so playback
//   runs exactly the ticks that were recorded.
// - BeginLevel starts the level gGameSettings describes: reads the map,
//   seeds the generator with the map's CRC-32, removes what does not belong
//   in this game, sets up the modules and spawns the players (carried over
//   with their weapons when the last level was completed).
// - ProcessKeys: the keys that act on this machine only, and the delirium
//   view offsets.  F12 holds a free screenshot name; the next presented
//   frame is written under it (WriteHeldScreenshot) and the name released.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/controls.h"
#include "src/settings.h"

extern uint8_t gChaseView;
extern int16_t gQuickSaveSlot;
extern int16_t gQuickLoadSlot;

void RunGameTick();
void BeginLevel(GameSettings* settings);
void ProcessKeys();
// A pass of a network wait (a barrier), where the main loop does not run:
// F10 asks the quit question and Escape opens the wait's menu (options,
// help, credits and QUIT, which asks it too: nothing that starts or loads a
// game), which take their own keys and are drawn over what the main loop
// would draw (the view, the end screen or the background); other keys wait
// for the main loop, the Escape the game pressed for the player too (its
// menu is the one of the screen the wait goes back to).  True once the player asked to quit (the
// question's yes, or the window closed).  The wait starts only where the
// main loop could draw (not inside a frame) and takes no input sample
// meanwhile.
bool QuitAskedInWait();
// The same for a player that is leaving already: true once the question is
// answered yes again.
bool QuitAskedAgainInWait();
// Shows what a pass of the main loop would draw at such a wait, with the
// menu when one is open: a line the wait posts is seen at once.
void DrawWaitScreen();
// The statistics screen's input script: its keys come at the pace samples
// would be taken (the screen takes none).
void SampleSkippedIfDue();
// A pass of the statistics screen while a peer's departure is taken there
// before the player's key, where the main loop does not run: the script's
// keys come, and with draw the screen is drawn as the main loop draws it.
// True once a key for the screen has come: it stays typed for the
// main loop, which goes on with it once the departure is over (F10 and
// Escape are the wait's).
bool EndScreenPassInWait(bool draw);
// Stops everything audible and animated of the level (also the end screen's
// start).
void StopLevel();
// Loads the tiles marked drawn, then clears the marks.
void PrecacheTiles();

// A tick's merge of one player's slot into its record: movement copied, one-shot keys ORed until
// the player update clears them, a weapon choice of 0 keeps the last one.
void MergePlayerInput(PlayerInput* copy, const PlayerInput& slot);

// The name F12 holds for the next frame; empty when none.
const char* HeldScreenshotName();
// After a frame is presented: writes it as a 24-bit TGA under the held name
// (atomically) and releases the name.
void WriteHeldScreenshot();

// The hash of the run controls' log: the sync record without a random draw
// (word 0 is the generator's state) and the CRC-32 of the sprite, sector and
// wall arrays and of the extension records in use.
uint32_t gameStateHash();

// Tests: every module step of RunGameTick and BeginLevel is appended to the
// sink while one is set (null stops it).
void gameRecordSteps(std::vector<std::string>* sink);
// Start state of the module (tests).
void gameTickResetState();
