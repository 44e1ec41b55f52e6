/*
 * Keeps posted lines in a ring of kMessageLines slots and draws those whose time has not run out.
 * Post writes at next and pushes out the oldest line, at first, once there are more than maxLines;
 * Draw and DrawFromBottom drop expired lines from the same end. Both drawing methods wrap through
 * viewWrapText, so one line may take several rows. SetFont sets the font together with the line
 * height that scrolling and row placement depend on.
 */
#include "src/viewmsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/dreko.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewfont.h"

MessageList gMessageList;

namespace {
constexpr int32_t kLogicRate = 120;  // gLogicClock units per second of game time
// A push slides the list up from one line lower over this much logic time.
constexpr int32_t kScrollTime = 120;
constexpr int32_t kScreenWidth = 320;  // the units the view's text is drawn in
}  // namespace

// Starts switched off: Post already stores lines, but nothing is drawn until Enable(true). The
// line height of 8 serves until SetFont measures a font.
MessageList::MessageList()
    : enabled(0),
      x(1),
      y(0),
      scrollOffset(0),
      scrollTime(0),
      font(0),
      lineHeight(8),
      maxLines(4),
      time(5),
      classMask(15),
      count(0),
      first(0),
      next(0),
      lines() {}

void MessageList::Enable(bool on) {
  if (on) {
    enabled = 1;
  } else {
    enabled = 0;
    Clear();
  }
}

// The texts stay in their slots; a count of 0 keeps the drawing and viewLastMessage away from
// them.
void MessageList::Clear() { count = first = next = 0; }

void MessageList::SetMaxLines(int32_t n) { maxLines = std::clamp(n, 1, kMessageLines); }

void MessageList::SetTime(int32_t n) { time = std::clamp(n, 1, 8); }

void MessageList::SetFont(int32_t n) {
  font = n;
  // For a font number out of range the former line height remains.
  viewMeasureText(n, nullptr, nullptr, &lineHeight);
}

void MessageList::SetPosition(int32_t nx, int32_t ny) {
  // The inner max keeps the upper bound at 0 or more, as std::clamp requires.
  x = std::clamp(nx, 0, std::max(gScaledWindow.right, 0));
  y = std::clamp(ny, 0, std::max(gScaledWindow.bottom, 0));
}

void MessageList::SetClassMask(int32_t mask) { classMask = uint8_t(mask & 15); }

void MessageList::Post(const char* text, int32_t messageClass) {
  if (messageClass == 0 || classMask == 0) return;
  MessageLine& line = lines[next];
  // Longer text is cut to 80 characters, which leaves room for the terminator; a null text becomes
  // an empty line.
  std::snprintf(line.text, sizeof line.text, "%.80s", text ? text : "");
  // Fixed at posting, so a later SetTime does not touch this line. A time of 5 gives 600 units.
  line.expiry = gLogicClock + time * kLogicRate;
  next = (next + 1) % kMessageLines;
  count++;
  // With 16 lines already held, the write above has replaced the oldest one, so first must move
  // past it.
  if (count > maxLines) {
    first = (first + 1) % kMessageLines;
    count = maxLines;
    scrollTime = gLogicClock;
    scrollOffset = lineHeight;
  }
}

void MessageList::Withdraw(const char* prefix) {
  // The prefix must not be null; an empty one matches every line and empties the list.
  size_t n = std::strlen(prefix);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; i++) {
    const MessageLine line = lines[(first + i) % kMessageLines];
    if (std::strncmp(line.text, prefix, n) == 0) continue;
    // Packs in place: kept never exceeds i, so no unread line is overwritten. With lines in slots
    // 14, 15 and 0, removing the middle one moves slot 0 to 15 and sets next to 0.
    lines[(first + kept++) % kMessageLines] = line;
  }
  for (int32_t i = kept; i < count; i++) lines[(first + i) % kMessageLines] = MessageLine();
  count = kept;
  next = (first + kept) % kMessageLines;
}

void MessageList::Draw() {
  if (count == 0 || !enabled || gInputMode == kInputMessage) return;
  const bool map = gViewMode == kViewModeMap;
  if (scrollOffset != 0) {
    int32_t elapsed = std::clamp(gLogicClock - scrollTime, 0, kScrollTime);
    // With a line height of 8, 30 units after the push the offset is 8 * 90 / 120 = 6; it reaches
    // 0 at 120.
    scrollOffset = lineHeight * (kScrollTime - elapsed) / kScrollTime;
  }
  int32_t n = count;
  // Older lines are darker: four lines get shades 32, 16, 0 and -16. Lines found expired still
  // count in n.
  int32_t shade = std::min(8 * n, 48);
  int32_t x0 = map ? 0 : gScaledWindow.left;
  int32_t right = map ? kScreenWidth - 1 : gScaledWindow.right;
  int32_t ly = (map ? 0 : y) + scrollOffset;
  // Every line present at the start is visited once; the expired ones are
  // the oldest and leave from the front.
  const int32_t start = first;
  for (int32_t i = 0; i < n; i++) {
    const MessageLine& line = lines[(start + i) % kMessageLines];
    if (gLogicClock < line.expiry) {
      // A line wider than the view goes on below (a wait report that
      // names a player): nothing is drawn past its right edge.
      for (const std::string& row : viewWrapText(font, line.text, right - x0)) {
        // Starting one unit in, a row of the full wrap width, 319 on the map, ends at the right
        // edge, unit 319.
        viewDrawText(font, row.c_str(), x0 + 1, ly, shade, 0, kAlignLeft, false);
        ly += lineHeight;
      }
      shade = std::max(shade - 64 / n, -128);
    } else {
      first = (first + 1) % kMessageLines;
      count--;
    }
  }
}

void MessageList::DrawFromBottom(int32_t top, int32_t bottom) {
  if (count == 0 || !enabled || gInputMode == kInputMessage) return;
  struct Row {
    std::string text;
    int32_t shade;
  };
  // Rows are collected before drawing, because only after wrapping is it known how many must be
  // left out at the old end.
  std::vector<Row> rows;
  int32_t n = count;
  int32_t shade = std::min(8 * n, 48);
  const int32_t start = first;
  for (int32_t i = 0; i < n; i++) {
    const MessageLine& line = lines[(start + i) % kMessageLines];
    if (gLogicClock < line.expiry) {
      for (std::string& row : viewWrapText(font, line.text, kScreenWidth - 2)) rows.push_back({std::move(row), shade});
      shade = std::max(shade - 64 / n, -128);
    } else {
      first = (first + 1) % kMessageLines;
      count--;
    }
  }
  // From 100 to 139 there is room for 40 / 8 = 5 rows. A reversed range gives none, and a line
  // height of 0 is not divided by.
  size_t fit = size_t(std::max(bottom - top + 1, 0) / std::max(lineHeight, 1));
  size_t from = rows.size() > fit ? rows.size() - fit : 0;
  // Five rows of 8 with bottom 139 start at 100, so the last one ends on bottom.
  int32_t ly = bottom + 1 - int32_t(rows.size() - from) * lineHeight;
  for (size_t i = from; i < rows.size(); i++, ly += lineHeight)
    viewDrawText(font, rows[i].text.c_str(), 1, ly, rows[i].shade, 0, kAlignLeft, false);
}

void viewWithdrawMessages(const char* prefix) { gMessageList.Withdraw(prefix); }

const char* viewLastMessage() {
  if (gMessageList.count == 0) return "";
  // Adding the ring size first avoids a negative index: next 0 leads to slot 15. The pointer leads
  // into the ring, so a later Post can change its text.
  return gMessageList.lines[(gMessageList.next + kMessageLines - 1) % kMessageLines].text;
}
