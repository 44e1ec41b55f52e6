// The message list: short lines every module posts (the shell's
// viewPostMessage), drawn at the top left of the view for a few seconds of
// game time each, the oldest pushed out when more arrive than it shows.
//
// Contract:
// - A line keeps at most 80 characters and expires on gLogicClock, so lines
//   stand still with the game logic.
// - Lines expire in the order they were posted; the drawing drops them.
// - Posting is refused while the class mask is 0 or for class 0.
#pragma once

#include <cstdint>

constexpr int kMessageLines = 16;
constexpr int kMessageTextMax = 80;

struct MessageLine {
  int32_t expiry;  // gLogicClock
  char text[kMessageTextMax + 1];
};

class MessageList {
 public:
  MessageList();
  // On sets enabled; off also empties the list.
  void Enable(bool on);
  void Clear();
  void SetMaxLines(int32_t n);  // clamped 1..16
  void SetTime(int32_t n);      // seconds, clamped 1..8
  // The font and its tallest glyph as the line height.
  void SetFont(int32_t n);
  // Clamped into the scaled view window.
  void SetPosition(int32_t x, int32_t y);
  void SetClassMask(int32_t mask);
  void Post(const char* text, int32_t messageClass = 15);
  // The lines that start with prefix leave the list, the others keep their
  // order: a line that told of what is over (a wait) goes with it.
  void Withdraw(const char* prefix);
  // Hidden while a message is typed (input mode 2); lines still expire.
  void Draw();
  // The same over a screen of its own (320 x 200, the whole width): the
  // newest rows that fit between top and bottom, the newest lowest, where
  // the screen and its menus leave room.
  void DrawFromBottom(int32_t top, int32_t bottom);

  uint8_t enabled;
  int32_t x, y;
  // A push draws the list one line lower and slides it up over 120 units of
  // logic time from scrollTime, the gLogicClock of the push.
  int32_t scrollOffset;
  int32_t scrollTime;
  int32_t font;
  int32_t lineHeight;
  int32_t maxLines;
  int32_t time;
  uint8_t classMask;
  int32_t count, first, next;
  MessageLine lines[kMessageLines];
};

extern MessageList gMessageList;

// The line posted last, or "" when the list is empty (tests).
const char* viewLastMessage();
// gMessageList.Withdraw.
void viewWithdrawMessages(const char* prefix);
