/*
 * Runs the modal boxes in which a user edits a text, a number or a slider position on the text
 * screen. The number box is built on the text box: MenuInputValue turns the value into text, lets
 * InputString edit it and parses what comes back, until the result is in range or the user gives
 * up. The text box and the slider share a window layout and a loop that draws the state, waits for
 * a key and applies it. Both read the keyboard queue, so they flush it before they start.
 * InputString also switches the keypad and the typed-cell hook, and undoes both after its loop.
 */
#include "setup/mnu_inpt.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "setup/menu_lib.h"
#include "setup/wndo_lib.h"
#include "src/lib/keyboard.h"
#include "src/lib/shown.h"

namespace {

// Compared with what a second KB_Getch returns after a first one gave 0. The keypad digits 7, 4, 6
// and 1 serve only the slider, as Home, Left, Right and End.
enum : int32_t {
  kKeyKpad7 = 71, kKeyKpad4 = 75, kKeyKpad6 = 77, kKeyKpad1 = 79, kKeyDelete = 95, kKeyHome = 97, kKeyEnd = 98,
  kKeyKpdEnt = 104, kKeyLeft = 107, kKeyRight = 108,
};

constexpr char kInputFooter[] = "Escape to abort  Enter to end";
constexpr char kInputHelp[] = "Type the new text, Enter accepts it";
constexpr char kSliderHelp[] = "Use the arrow keys, home and end to adjust the value";
constexpr char kSliderLine[] = "\x1b\x1a Move Slider  Enter Accepts  Escape Aborts";
// In bytes, and it holds even when the caller's buffer is larger.
constexpr int32_t kMaxEditText = 80;
constexpr int32_t kSliderCells = 30;
// The value text starts 33 columns into the slider line and is padded to ten cells, so it ends at
// column 42.
constexpr int32_t kSliderWidth = 42;

int32_t Length(const char* text) { return text ? int32_t(std::strlen(text)) : 0; }

// A window with the prompt, two dividers and a footer line; 4 rows high.
int32_t OpenInputWindow(int32_t width, const char* prompt, const char* footer) {
  // The size names the last row, not a count: height 4 gives rows 0 to 4, with row 2 left free for
  // the caller's field.
  int32_t handle = OpenCenteredWindow(width, 4, 11, 1);
  DrawWindowCenteredString(handle, 0, prompt, 11, 1);
  DrawWindowDivider(handle, 1);
  DrawWindowDivider(handle, 3);
  DrawWindowCenteredString(handle, 4, footer, 11, 1);
  return handle;
}

void DrawCursor(int32_t handle, int32_t x, int32_t y) {
  uint8_t ch;
  int32_t fg, bg;
  GetWindowCharacter(handle, x, y, &ch, &fg, &bg);
  // XOR recolours the cell and keeps its character: the field's 11 on 0 becomes 5 on 14.
  DrawWindowCharacter(handle, x, y, ch, fg ^ 0x0E, bg ^ 0x0E);
}

// A typed character without a key goes into the queue as its cell.
void AddTypedCell(uint8_t cell) { KB_Addch(char(cell)); }

// Hexadecimal prints the bits as unsigned, so -1 gives ffffffff. The longest text, -2147483648,
// has 11 characters.
std::string Number(int32_t value, bool hex) {
  char text[24];
  if (hex)
    std::snprintf(text, sizeof text, "%" PRIx32, uint32_t(value));
  else
    std::snprintf(text, sizeof text, "%" PRId32, value);
  return text;
}

// The whole text must be a number of the base.
bool ParseNumber(const char* text, bool hex, int32_t* value) {
  const char* p = text;
  // A minus sign counts only in decimal, and a lone "-" fails the next test because no digit
  // follows it.
  if (!hex && *p == '-') p++;
  if (!*p) return false;
  // strtoll would skip leading blanks, accept a "0x" prefix and stop quietly at the first bad
  // character, so each character is checked beforehand.
  for (const char* q = p; *q; q++)
    if (hex ? !std::isxdigit(uint8_t(*q)) : !std::isdigit(uint8_t(*q))) return false;
  errno = 0;
  long long v = std::strtoll(text, nullptr, hex ? 16 : 10);
  // errno catches what overflows long long, the limits what overflows int32_t: hexadecimal
  // 80000000 is refused.
  if (errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *value = int32_t(v);
  return true;
}

}  // namespace

int32_t InputString(char* buffer, const char* prompt, int32_t escape, int32_t length) {
  // This return must stay ahead of the keyboard setup, which is undone only at the end.
  if (!buffer || length < 1) return 0;
  KB_FlushKeyboardQueue();
  KB_ClearKeysDown();
  KB_TurnKeypadOn();
  plt::TypedCellHook previousHook = plt::KbdSetTypedCellHook(AddTypedCell);
  int32_t width = std::max({length + 4, Length(prompt) - 1, Length(kInputFooter) - 1});
  int32_t handle = OpenInputWindow(width, prompt, kInputFooter);
  int32_t field = (width - length) / 2;
  // One byte is kept for the terminator: length 13 allows 12 bytes, length 200 still only 80.
  size_t limit = size_t(std::min(kMaxEditText, length - 1));
  // The text is UTF-8, as the file keeps it, edited a character at a time.
  std::vector<std::string> text;
  // A starting text over the limit is cut here, and Enter then stores the cut text.
  std::string_view start(buffer, Utf8Fitting(buffer, limit));
  for (size_t at = 0; at < start.size();) {
    size_t n = Utf8CharLength(start.substr(at));
    text.emplace_back(start.substr(at, n));
    at += n;
  }
  size_t bytes = start.size();
  size_t cursor = text.size();
  int32_t result = -1;
  while (result < 0) {
    std::string cells;
    size_t cursorCell = 0;
    for (size_t i = 0; i < text.size(); i++) {
      // The cursor counts characters while the screen counts cells, so its column is the width of
      // everything before it.
      if (i == cursor) cursorCell = cells.size();
      cells += plt::TextToCells(text[i]);
    }
    if (cursor == text.size()) cursorCell = cells.size();
    cells.resize(std::min(cells.size(), size_t(length)));
    // Blanks go first, or a text that got shorter would leave its old end on screen.
    DrawWindowString(handle, field, 2, std::string(size_t(length), ' ').c_str(), 11, 0);
    DrawWindowString(handle, field, 2, cells.c_str(), 11, 0);
    DrawCursor(handle, field + int32_t(std::min(cursorCell, size_t(length - 1))), 2);
    char ch = KB_Getch();
    if (ch == 0) {
      switch (uint8_t(KB_Getch())) {
        case kKeyDelete:
          if (cursor < text.size()) {
            // The size is read before the erase, as afterwards this index names the next
            // character.
            bytes -= text[cursor].size();
            text.erase(text.begin() + std::ptrdiff_t(cursor));
          }
          break;
        case kKeyHome:
          cursor = 0;
          break;
        case kKeyEnd:
          cursor = text.size();
          break;
        case kKeyLeft:
          if (cursor > 0) cursor--;
          break;
        case kKeyRight:
          if (cursor < text.size()) cursor++;
          break;
        case kKeyKpdEnt:
          result = 1;
          break;
        default:
          break;
      }
      continue;
    }
    switch (ch) {
      case 8:
        if (cursor > 0) {
          bytes -= text[--cursor].size();
          text.erase(text.begin() + std::ptrdiff_t(cursor));
        }
        break;
      case 9:
      case 13:
        result = 1;
        break;
      case 27:
        // Without permission to escape the key does nothing and the loop goes on.
        if (escape) result = 0;
        break;
      default: {
        // Printable ASCII but the double quote, or a character of the cells'
        // upper half as UTF-8; a character that does not fit whole is refused.
        uint8_t c = uint8_t(ch);
        std::string typed = c >= 0x20 && c <= 0x7E && c != '"' ? std::string(1, ch)
                            : c >= 0x80                         ? std::string(plt::Cp437ToUtf8(c))
                                                                : std::string();
        // The limit is in bytes: with 11 of 12 used, a plain letter still fits but a two-byte "ë"
        // does not.
        if (!typed.empty() && bytes + typed.size() <= limit) {
          bytes += typed.size();
          text.insert(text.begin() + std::ptrdiff_t(cursor++), typed);
        }
        break;
      }
    }
  }
  if (result == 1) {
    std::string joined;
    for (const std::string& c : text) joined += c;
    // bytes never passes limit, so text and terminator fit into length bytes.
    std::memcpy(buffer, joined.c_str(), joined.size() + 1);
  }
  CloseWindow(handle);
  plt::KbdSetTypedCellHook(previousHook);
  KB_FlushKeyboardQueue();
  KB_TurnKeypadOff();
  return result;
}

int32_t MenuInputString(char* buffer, const char* prompt, int32_t escape, int32_t length) {
  DrawHelpString(kInputHelp);
  return InputString(buffer, prompt, escape, length);
}

// The variable is written only when a text is accepted; Escape returns before that.
int32_t MenuInputValue(int32_t* variable, const char* text, int32_t escape, int32_t hexadecimal, int32_t minimum,
                       int32_t maximum) {
  bool hex = hexadecimal != 0;
  std::string prompt =
      std::string("Enter a value to ") + (text ? text : "") + (hex ? " in hexadecimal." : " in decimal.");
  std::string help = "Enter a value between " + Number(minimum, hex) + " and " + Number(maximum, hex);
  // The room follows from the maximum alone: 65535 has five digits, so length is 6 with the
  // terminator. At most this is 12, well inside buffer.
  int32_t length = int32_t(Number(maximum, hex).size()) + 1;
  char buffer[24] = "";
  // -1 stands for "Default" and is shown as an empty box.
  if (*variable != -1) {
    std::string start = Number(*variable, hex);
    // A value read from a file may not fit the box; it then starts empty.
    if (int32_t(start.size()) <= length - 1) std::snprintf(buffer, sizeof buffer, "%s", start.c_str());
  }
  for (;;) {
    DrawHelpString(help.c_str());
    if (!InputString(buffer, prompt.c_str(), escape, length)) return 0;
    if (!buffer[0]) {
      *variable = -1;
      return 1;
    }
    int32_t value;
    // A refused text stays in buffer, so the next round opens the box with it for correction.
    if (ParseNumber(buffer, hex, &value) && value >= minimum && value <= maximum) {
      *variable = value;
      return 1;
    }
  }
}

int32_t MenuInputSlider(int32_t* variable, const char* prompt, int32_t minimum, int32_t maximum, int32_t fixedpoint,
                        int32_t scale) {
  KB_FlushKeyboardQueue();
  DrawHelpString(kSliderHelp);
  int32_t width = std::max({kSliderWidth, Length(prompt) - 1, Length(kSliderLine) - 1});
  int32_t handle = OpenInputWindow(width, prompt, kSliderLine);
  // The scale divides the value for display, so 0 is taken as 1.
  if (scale == 0) scale = 1;
  // A fixed-point step is a tenth of a unit, so scale 1000 gives 100. Otherwise it is a thirtieth
  // of the range: 0 to 255 gives 8. Narrow ranges would give 0 and never move, hence the minimum
  // of 1.
  int32_t step = fixedpoint ? scale / 10 : (maximum - minimum) / kSliderCells;
  if (step < 1) step = 1;
  int32_t original = *variable;
  int32_t taken = 1;
  int32_t column = (width - kSliderWidth) / 2;
  for (bool done = false; !done;) {
    int64_t range = int64_t(maximum) - minimum;
    // 64 bits keep the product from overflowing. In 0 to 255 the value 128 lands on cell 15. The
    // maximum gives 30, one past the last cell, and a starting value outside the range is clamped
    // when drawn.
    int64_t position = range > 0 ? (int64_t(*variable) - minimum) * kSliderCells / range : 0;
    if (position == kSliderCells) position = kSliderCells - 1;
    DrawSlider(handle, column, 2, kSliderCells, int32_t(std::clamp<int64_t>(position, 0, kSliderCells - 1)), 0);
    char text[40];
    if (fixedpoint)
      std::snprintf(text, sizeof text, "(%7.2f)", double(*variable) / scale);
    else
      std::snprintf(text, sizeof text, "(%" PRId32 ")", *variable);
    std::string shown = text;
    // Trailing blanks cover a longer number drawn before, as when "(100)" becomes "(95)".
    if (shown.size() < 9) shown.resize(10, ' ');
    DrawWindowString(handle, column + 33, 2, shown.c_str(), 11, 1);
    char ch = KB_Getch();
    if (ch == 0) {
      switch (uint8_t(KB_Getch())) {
        case kKeyHome:
        case kKeyKpad7:
          *variable = minimum;
          break;
        case kKeyLeft:
        case kKeyKpad4:
          *variable = int32_t(std::max<int64_t>(int64_t(*variable) - step, minimum));
          break;
        case kKeyRight:
        case kKeyKpad6:
          *variable = int32_t(std::min<int64_t>(int64_t(*variable) + step, maximum));
          break;
        case kKeyEnd:
        case kKeyKpad1:
          *variable = maximum;
          break;
        case kKeyKpdEnt:
          done = true;
          break;
        default:
          break;
      }
    } else if (ch == 13) {
      done = true;
    } else if (ch == 27) {
      *variable = original;
      taken = 0;
      done = true;
    }
  }
  CloseWindow(handle);
  return taken;
}
