// The messages module: the chat entry line of input mode 2 with its keys,
// sending and macros; the typed cheats (the code table, the matcher, the
// effects and the flags other modules read); the cheat reset of a new game
// and the module's saved-game block (one byte: whether cheats were used).
//
// Contract:
// - The entry line keeps at most 40 characters; keys typed into it never
//   act in the game (their functions are cleared).
// - A line that is a cheat is never sent.  Cheats act only on the local
//   player of a single-player game (the frame-rate cheat in any game), never
//   while a demo is recorded or played back.
// - God mode changes the player's immunity only when its state changes.
// - The no-clip flag is the actors' gUnclippedMovement (src/actor.h).
#pragma once

#include <cstdint>

constexpr int kPlayerMsgMax = 40;

class PlayerMsg {
 public:
  void Clear();
  // Clear and back to the game keys.
  void Term();
  bool AddChar(char ch);
  void DelChar();
  void Set(const char* text);
  // To the other players (two or more), to the local list; then Term.
  void Send();
  void ProcessKeys();
  void Draw();

  int32_t m_nLength = 0;
  char m_zText[kPlayerMsgMax + 1] = {};
};

extern PlayerMsg gPlayerMsg;

extern uint8_t gInfiniteAmmo;
extern uint8_t gFullMap;
extern uint8_t gCheatsUsed;

enum CheatCode : int32_t { kCheatNone = 0, kCheatMax = 37 };
constexpr int kCheatCount = 36;

// True when the text is a cheat; the cheat has then run.
bool CheatCheck(const char* text);
// param: the rest of the line after a code that takes one (still in the
// table's substituted form), or null.
void CheatDispatch(int32_t nCheatCode, const char* param);
void CheatReset();
// The flags CheatReset clears, without touching a player: a loaded game
// starts without them (its own gCheatsUsed comes with its block), and the
// players' records come from the file after the main block.
void CheatResetFlags();

// The table's character substitution and its inverse (printable ASCII to
// printable ASCII, one to one), and a record's plain code (tests).
char cheatEncode(char c);
char cheatDecode(char c);
struct CheatInfo {
  const char* plainCode;  // null past the table
  int32_t number;
  bool takesParameter;
};
CheatInfo cheatRecord(int32_t index);

// The saved-game block.
constexpr int32_t kMessagesBlockSize = 1;
void messagesSaveBlock(uint8_t out[kMessagesBlockSize]);
void messagesLoadBlock(const uint8_t in[kMessagesBlockSize]);

// Start state (tests).
void messagesResetState();
