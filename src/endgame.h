// The end-of-level screen ("LEVEL STATS" alone, "FRAG STATS" in a network
// game), its key and the step to the next level; the kill and secret tallies
// (src/shell.h declares them: the world below counts into them) and their
// saved-game block.
//
// Contract:
// - EndGameStart puts the input into mode 3 (or, with a menu up, under the
//   menu, which gives it back when it closes) and stops the level; a typed
//   key (none awaited with the MPATH service) synchronises the players,
//   makes the next level current, stops every sound and asks for the level
//   start, and puts the saved input mode back.
// - In a network game the message lines are drawn over the screen: a wait
//   for the others is told there.
// - The frag table shows at most kMaxPlayers rows; names from peers are cut
//   to their 12 bytes.
// - The tallies' block is five int32: secrets total, found and super found,
//   kills total and count.
#pragma once

#include <cstdint>

struct EndGameMgr {
  uint8_t active = 0;
  uint8_t inputMode = 0;  // saved on entry
};
extern EndGameMgr gEndGameMgr;
// Rows of the frag table: the connected players at the network start and at
// each level end.
extern int32_t gFragTableRows;

void EndGameStart();
void EndGameDraw();
void EndGameProcessKeys();
// The players are synchronised and the next level made current: the
// screen's key, or a quit asked there, which leaves from that wait.
void EndGameGoOn();

constexpr int32_t kEndGameBlockSize = 20;
void endgameSaveBlock(uint8_t out[kEndGameBlockSize]);
void endgameLoadBlock(const uint8_t in[kEndGameBlockSize]);

// Start state (tests).
void endgameResetState();
