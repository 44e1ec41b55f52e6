/*
 * Parses short in-memory texts and checks what the tokenizer hands back. Each read goes through a
 * handle and leaves its text in the global token, so a check has to come before the next read. The
 * boolean on many calls says whether the read may move on to a later line. Errors that end the
 * program run in a child process, where the exit code and the printed text can be compared. The
 * last test installs an error hook that returns, which shows how reading goes on after an error.
 */
#include "src/lib/tokenlib.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "src/lib/util_lib.h"
#include "tests/support/child.h"

namespace {

// The length is passed explicitly, and the string is often a temporary that is gone once Parse
// returns, so later reads depend on the tokenizer holding its own copy.
int32_t Parse(const std::string& text) { return TOKEN_Parse(text.data(), int32_t(text.size()), "test.txt"); }

TEST(TokenLib, TokensCommentsAndLines) {
  int32_t h = Parse("abc;comment\n  def # other\n\nghi jkl\n");
  TOKEN_Get(h, true);
  EXPECT_STREQ(token, "abc");
  EXPECT_FALSE(TOKEN_TokenAvailable(h, false));
  EXPECT_TRUE(TOKEN_CommentAvailable(h, false));
  TOKEN_Get(h, true);
  EXPECT_STREQ(token, "def");
  EXPECT_EQ(TOKEN_GetLineNumber(h), 2);
  TOKEN_UnGet(h);
  TOKEN_Get(h, true);
  EXPECT_STREQ(token, "def");
  TOKEN_GetLine(h, true);
  EXPECT_STREQ(token, "ghi jkl");
  EXPECT_EQ(TOKEN_GetLineNumber(h), 4);
  EXPECT_FALSE(TOKEN_TokenAvailable(h, true));
  TOKEN_Reset(h);
  // The search runs forward from the start after the reset; running out of text gives false here,
  // not a fatal error.
  EXPECT_TRUE(TOKEN_GetSpecific(h, "ghi"));
  EXPECT_FALSE(TOKEN_GetSpecific(h, "zzz"));
  TOKEN_Free(h);
}

TEST(TokenLib, LastLineWithoutLineFeed) {
  int32_t h = Parse("one\r\ntwo words");
  TOKEN_GetLine(h, true);
  // A line read drops the line feed but keeps the carriage return, while the raw read below keeps
  // both.
  EXPECT_STREQ(token, "one\r");
  TOKEN_GetLine(h, true);
  EXPECT_STREQ(token, "two words");
  EXPECT_FALSE(TOKEN_TokenAvailable(h, true));
  TOKEN_Reset(h);
  TOKEN_GetRaw(h);
  EXPECT_STREQ(token, "one\r\n");
  TOKEN_GetRaw(h);
  // Nothing past the text is copied (the ASan build checks the read).
  EXPECT_STREQ(token, "two words");
  TOKEN_Free(h);
}

TEST(TokenLib, NumbersAndLinesInFile) {
  int32_t h = Parse("; a comment\n\n  42 -7.5\n");
  int32_t n = 0;
  double d = 0;
  // The comment line and the empty line are not counted, which leaves one line out of three.
  EXPECT_EQ(TOKEN_LinesInFile(h), 1);
  TOKEN_GetInteger(h, &n, true);
  EXPECT_EQ(n, 42);
  // The position is saved because counting has to scan the text, yet must not disturb a read in
  // progress.
  char* pos = tokenfiles[h]->pos;
  EXPECT_EQ(TOKEN_LinesInFile(h), 1);
  EXPECT_EQ(tokenfiles[h]->pos, pos);
  TOKEN_GetDouble(h, &d, false);
  EXPECT_DOUBLE_EQ(d, -7.5);
  TOKEN_Free(h);
}

TEST(TokenLib, LengthLimits) {
  // The longest results that fit are 127 characters for a token, 126 for a line, and 127 for a raw
  // line with its line feed included.
  std::string t127(127, 't');
  int32_t h = Parse(t127 + "\n" + std::string(126, 'l') + "\n");
  TOKEN_Get(h, true);
  EXPECT_EQ(std::strlen(token), 127u);
  TOKEN_GetLine(h, true);
  EXPECT_EQ(std::strlen(token), 126u);
  TOKEN_Free(h);
  h = Parse(std::string(126, 'r') + "\n");
  TOKEN_GetRaw(h);
  EXPECT_EQ(std::strlen(token), 127u);  // 126 and the line feed
  TOKEN_Free(h);

  // Each text is one character over its limit: 128 for the token, 127 for the line, and 127 plus
  // the line feed for the raw line.
  struct Case {
    std::string text;
    void (*op)(int32_t);
  } cases[] = {
      {std::string(128, 't'), [](int32_t x) { TOKEN_Get(x, true); }},
      {std::string(127, 'l') + "\n", [](int32_t x) { TOKEN_GetLine(x, true); }},
      {std::string(127, 'r') + "\n", [](int32_t x) { TOKEN_GetRaw(x); }},
  };
  for (const auto& c : cases) {
    ChildResult r = RunInChild([&] { c.op(Parse(c.text)); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Token too large on line 1\nin file test.txt\n\n");
  }
}

TEST(TokenLib, FatalReads) {
  ChildResult r = RunInChild([] {
    int32_t h = Parse("abc\ndef\n");
    TOKEN_Get(h, false);
    TOKEN_Get(h, false);
  });
  EXPECT_EQ(r.out, "Line 1 is incomplete\nin file test.txt\n\n");
  r = RunInChild([] {
    int32_t h = Parse("abc   ");
    TOKEN_Get(h, true);
    // The trailing blanks are not a token, so this read meets the end of the text.
    TOKEN_Get(h, true);
  });
  EXPECT_EQ(r.out, "End of token file reached prematurely reading test.txt\n\n");
  r = RunInChild([] { TOKEN_Get(7, true); });
  EXPECT_EQ(r.out, "TOKEN_Get: not a valid tokenhandle\n\n");
  r = RunInChild([] {
    // Twenty handles fill the table and the next request fails; the child process keeps the used
    // slots away from the other tests.
    for (int i = 0; i < 20; i++) TOKEN_New();
    TOKEN_New();
  });
  EXPECT_EQ(r.out, "TOKEN_New: No free token file slots available\n\n");
}

std::string gLastError;
// The hook is a plain function without a context argument, so the message is copied into a global.
void RecordError(const char* message) { gLastError = message; }

TEST(TokenLib, ReportAndReturnKeepsReadingInBounds) {
  ErrorHook old = utilSetErrorHook(RecordError);
  int32_t h = Parse(std::string(300, 'x') + "\nok");
  TOKEN_Get(h, true);
  EXPECT_EQ(gLastError, "Token too large on line 1\nin file test.txt\n");
  // Getting "ok" shows that the rest of the 300-character token was skipped and not returned in
  // pieces.
  TOKEN_Get(h, true);
  EXPECT_STREQ(token, "ok");
  TOKEN_Get(h, true);  // past the end: reported, no read beyond the text
  EXPECT_EQ(gLastError, "End of token file reached prematurely reading test.txt\n");
  TOKEN_Free(h);
  std::string longName(300, 'n');
  h = TOKEN_Parse("a", 1, longName.c_str());
  // A name that is too long is cut to 127 characters, with no error.
  EXPECT_EQ(std::strlen(tokenfiles[h]->name), 127u);
  TOKEN_Free(h);
  utilSetErrorHook(old);
}

}  // namespace
