#include "src/lib/shown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace std::string_literals;

struct ShownCase {
  std::string text, shown;
  const char* what;
};

const ShownCase kShownCases[] = {
    {"", "", "nothing"},
    {"PLAYER 1.MAP", "PLAYER 1.MAP", "printable ASCII"},
    {"a\\x1b", "a\\x1b", "a backslash stays"},
    {"one\ntwo\tthree\n", "one\ntwo\tthree\n", "newline and tab stay"},
    {"A\x1b[31mB", "A\\x1b[31mB", "escape"},
    {"\a\b\r\f\v", "\\x07\\x08\\x0d\\x0c\\x0b", "bell, backspace, carriage return, feeds"},
    {"a\0b"s, "a\\x00b", "a zero byte inside the text"},
    {"\x01\x1f", "\\x01\\x1f", "the ends of the low controls"},
    {"del\x7f", "del\\x7f", "DEL"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "UTF-8 stays"},
    {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf", "U+00A0 and on are no controls"},
    {"\xc2\x9b" "1m", "\\xc2\\x9b1m", "a C1 control in UTF-8"},
    {"\x9b" "31m", "\\x9b31m", "a lone C1 byte"},
    {"\x82" "t\xe9", "\\x82t\\xe9", "code page bytes"},
    {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf", "overlong forms"},
    {"\xed\xa0\x80", "\\xed\\xa0\\x80", "a surrogate"},
    {"\xf4\x90\x80\x80 \xf5", "\\xf4\\x90\\x80\\x80 \\xf5", "beyond U+10FFFF"},
    {"\xe2\x82", "\\xe2\\x82", "a character cut short at the end"},
    {"\xe2\x1b[m", "\\xe2\\x1b[m", "a control inside a sequence"},
};

TEST(ShownText, Table) {
  for (const ShownCase& c : kShownCases) {
    EXPECT_EQ(ShownText(c.text), c.shown) << c.what;
    char out[128];
    EXPECT_EQ(ShownText(out, sizeof out, c.text), c.shown.size()) << c.what;
    EXPECT_EQ(std::string(out), c.shown) << c.what;
  }
}

// Nothing is written past the buffer, and what is cut is cut at a whole
// character or escape.
TEST(ShownText, BoundedByTheBuffer) {
  struct Bound {
    const char* text;
    size_t size;
    const char* shown;
  } const kBounds[] = {
      {"abc", 4, "abc"},
      {"abcd", 4, "abc"},
      {"ab\x1b", 7, "ab\\x1b"},
      {"ab\x1b", 6, "ab"},
      {"a\xc3\xa9", 4, "a\xc3\xa9"},
      {"a\xc3\xa9", 3, "a"},
      {"\x1b", 1, ""},
      {"x", 1, ""},
  };
  for (const Bound& b : kBounds) {
    char out[16];
    std::memset(out, '#', sizeof out);
    size_t n = ShownText(out, b.size, b.text);
    EXPECT_STREQ(out, b.shown) << b.text << " in " << b.size;
    EXPECT_EQ(n, std::strlen(b.shown));
    for (size_t i = b.size; i < sizeof out; i++) EXPECT_EQ(out[i], '#') << b.text << " in " << b.size << " at " << i;
  }
  char untouched = '#';
  EXPECT_EQ(ShownText(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, '#');
}

// A name is one line: its newline and tab are shown too, and the rest as
// ShownText shows it; cut only at a whole escape.
TEST(ShownName, OneLine) {
  const ShownCase kNames[] = {
      {"A\nLeft\tX", "A\\x0aLeft\\x09X", "newline and tab"},
      {"line\r\n", "line\\x0d\\x0a", "a line end of another system"},
      {"Zo\xc3\xab.cfg", "Zo\xc3\xab.cfg", "UTF-8 stays"},
      {"A\x1b[31m\x9b", "A\\x1b[31m\\x9b", "the other controls as in text"},
  };
  for (const ShownCase& c : kNames) {
    EXPECT_EQ(ShownName(c.text), c.shown) << c.what;
    char out[64];
    EXPECT_EQ(ShownName(out, sizeof out, c.text), c.shown.size()) << c.what;
    EXPECT_STREQ(out, c.shown.c_str()) << c.what;
  }
  char out[8];
  EXPECT_EQ(ShownName(out, 7, "ab\ncd"), 6u);
  EXPECT_STREQ(out, "ab\\x0a");
  EXPECT_EQ(ShownName(out, 6, "ab\ncd"), 2u);
  EXPECT_STREQ(out, "ab");
}

// The formatted text as a whole: the format's own newlines stay, what the
// arguments bring is shown.
// A text cut to a field ends between two characters: a UTF-8 character is
// kept whole or left out; any other byte is a character of its own.
TEST(Utf8Fitting, CutsOnlyBetweenCharacters) {
  struct Case {
    std::string text;
    size_t most, fitting;
  } const cases[] = {
      {"DIRED", 11, 5},
      {"ABCDEFGHIJK", 11, 11},
      {"ABCDEFGHIJKL", 11, 11},
      {"ABCDEFGHIJ\xc3\xab", 11, 10},       // ë would be cut in half
      {"ABCDEFGHI\xc3\xab", 11, 11},
      {"ABCDEFGHI\xe6\x97\xa5", 11, 9},     // 日
      {"ABCDEFGH\xe6\x97\xa5", 11, 11},
      {"ABCDEFG\xf0\x9f\x98\x80", 10, 7},   // four bytes
      {"ABCDEFGHIJ\xc3", 11, 11},           // a malformed byte is one
      {"ABCDEFGHIJ\xc2\x80", 11, 11},       // so is each byte of a C1 control
      {"\xc3\xab", 1, 0},
      {"", 11, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Fitting(c.text, c.most), c.fitting) << ShownName(c.text) << " " << c.most;
  EXPECT_EQ(Utf8CharLength("\xe6\x97\xa5x"), 3u);
  EXPECT_EQ(Utf8CharLength("\xe6\x97"), 1u);
  EXPECT_EQ(Utf8CharLength("x"), 1u);
  EXPECT_EQ(Utf8CharLength(""), 0u);
}

TEST(ShownText, Printf) {
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  ASSERT_NE(stream, nullptr);
  ShownPrintf(stream, "Error in %s line %d:\n\t%s\n", "A\x1b[2J.RFS", 3, "bad\r");
  ShownPrintf(stream, "%s", "");
  std::fclose(stream);
  EXPECT_EQ(std::string(data, size), "Error in A\\x1b[2J.RFS line 3:\n\tbad\\x0d\n");
  std::free(data);
}

}  // namespace
