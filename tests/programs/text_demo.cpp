// A small text-mode program for the terminal tests: shows a title and the
// name of every key typed until Escape.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bios.h"
#include "platform/textscreen.h"
#include "src/lib/keyboard.h"

namespace {

// A screen cell is two bytes, the character and then its attribute: with 80 columns, row 4, column
// 2 starts at (4 * 80 + 2) * 2 = 644. Text past the right edge is cut, as it would otherwise run
// on into the next row.
void Put(int row, int col, const std::string& text, uint8_t attr) {
  uint8_t* ram = plt::ColourTextRam();
  for (size_t i = 0; i < text.size() && col + int(i) < plt::kTextColumns; i++) {
    ram[(row * plt::kTextColumns + col + int(i)) * 2] = uint8_t(text[i]);
    ram[(row * plt::kTextColumns + col + int(i)) * 2 + 1] = attr;
  }
}

}  // namespace

int main() {
  KB_Startup();
  plt::TextPresenterStart();
  Put(0, 0, std::string(80, ' '), 0x1F);
  Put(0, 2, "Dreko text demo", 0x1F);
  Put(1, 0, std::string(80, char(196)), 0x07);
  Put(2, 2, "Press keys; Escape ends.", 0x0E);
  for (;;) {
    char ch = KB_Getch();
    std::string name;
    if (ch == 27) break;
    // A zero stands for a key without a character; the next call gives its scan code.
    if (ch == 0)
      name = KB_ScanCodeToString(uint8_t(KB_Getch()));
    else if (ch == 13)
      name = "Enter";
    else
      name = std::string(1, ch);
    // The blanks wipe out what a longer name left behind.
    Put(4, 2, "Key: " + name + std::string(20, ' '), 0x07);
  }
  plt::TextPresenterStop();
  KB_Shutdown();
  std::printf("demo done\n");
  return 0;
}
