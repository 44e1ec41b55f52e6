#include "src/lib/scriplib.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "src/lib/shown.h"
#include "src/lib/util_lib.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

using namespace std::string_literals;

int32_t Parse(const std::string& text) { return SCRIPT_Parse(text.data(), int32_t(text.size()), "DREKO.CFG"); }

std::string SaveToString(int32_t h) {
  TempDir t;
  SCRIPT_Save(h, t.File("out.cfg").c_str());
  return t.Read("out.cfg");
}

TEST(ScriptLib, GoldenRoundTrip) {
  const std::string input =
      "; written by hand\r\n"
      "\r\n"
      "[Screen Setup]\r\n"
      ";\r\n"
      "; Screen mode\r\n"
      "ScreenMode = 2\r\n"
      "ScreenWidth=640\r\n"
      "\r\n"
      "[Controls]  trailing text\r\n"
      "Unknown_Key = \"kept\"   \r\n"
      "MouseSensitivity = 0x10000\r\n"
      "[screen setup]\r\n"
      "screenmode = 3\r\n"
      "ScreenHeight =480\r\n"
      "[Comm Setup]\r\n"
      "PlayerName = \"Rowan Two\"\r\n";
  int32_t h = Parse(input);
  EXPECT_EQ(SaveToString(h),
            "[Screen Setup]\r\n"
            ";\r\n"
            "; Screen mode\r\n"
            "ScreenMode = 3\r\n"
            "ScreenWidth = 640\r\n"
            "ScreenHeight = 480\r\n"
            "[Controls]\r\n"
            "Unknown_Key = \"kept\"   \r\n"
            "MouseSensitivity = 0x10000\r\n"
            "[Comm Setup]\r\n"
            "PlayerName = \"Rowan Two\"\r\n");
  EXPECT_EQ(SCRIPT_NumberSections(h), 3);
  EXPECT_STREQ(SCRIPT_Section(h, 1), "Controls");
  EXPECT_EQ(SCRIPT_NumberEntries(h, "SCREEN SETUP"), 3);
  EXPECT_STREQ(SCRIPT_Entry(h, "Screen Setup", 2), "ScreenHeight");
  EXPECT_EQ(SCRIPT_NumberEntries(h, "Nowhere"), 0);
  SCRIPT_Free(h);
}

TEST(ScriptLib, SeparatorSpellings) {
  int32_t h = Parse("[S]\nA=5\nB =5\nC= 5\nD = 5\nE =\n");
  EXPECT_EQ(SaveToString(h), "[S]\r\nA = 5\r\nB = 5\r\nC = 5\r\nD = 5\r\nE = \r\n");
  EXPECT_STREQ(SCRIPT_GetRaw(h, "s", "c"), "5");
  EXPECT_EQ(SCRIPT_GetRaw(h, "s", "missing"), nullptr);
  SCRIPT_Free(h);
}

TEST(ScriptLib, NewKeysAndSections) {
  int32_t h = Parse("[One]\nA = 1\n; note\n[Two]\nB = 2\n");
  SCRIPT_PutNumber(h, "One", "New", 31, 1, 0);
  SCRIPT_PutNumber(h, "One", "None", 5, 0, 1);
  SCRIPT_PutNumber(h, "Two", "Neg", -2, 0, 0);
  SCRIPT_PutNumber(h, "Two", "NegHex", -1, 1, 0);
  SCRIPT_PutBoolean(h, "Three", "Flag", 7);
  SCRIPT_PutEOL(h, "Three");
  SCRIPT_PutMultiComment(h, "Three", "%d keys", 2);
  SCRIPT_PutDouble(h, "Three", "D", 1.5, 0);
  SCRIPT_PutDouble(h, "Three", "DNone", 1.5, 1);
  SCRIPT_PutDoubleString(h, "Three", "Fire", "LCtrl", nullptr);
  EXPECT_EQ(SaveToString(h),
            "[One]\r\nA = 1\r\n; note\r\nNew = 0x1f\r\nNone = ~\r\n"
            "[Two]\r\nB = 2\r\nNeg = -2\r\nNegHex = 0xffffffff\r\n"
            "[Three]\r\nFlag = 1\r\n; \r\n;2 keys\r\nD = 1.500000\r\nDNone = ~\r\nFire = \"LCtrl\" \"\"\r\n");
  SCRIPT_Free(h);
}

TEST(ScriptLib, TypedReaders) {
  int32_t h = Parse(
      "[K]\nHex = 0x1F\nCapHex = 0X1F\nNone = ~\nDec = -12\nB = 3\nZ = 0\nD = 2.25\n"
      "Move_Forward = \"Up\" \"\"\nS = \"hello world\"\n");
  int32_t n = 99;
  EXPECT_EQ(SCRIPT_GetNumber(h, "K", "Hex", &n), 0);
  EXPECT_EQ(n, 31);
  // Hexadecimal is "0x" alone: 0X1F would be taken as its 0.
  testing::internal::CaptureStderr();
  SCRIPT_GetNumber(h, "K", "CapHex", &n);
  EXPECT_EQ(n, 31);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DREKO.CFG line 3: [K] CapHex: 0X1F holds more than a number; it is not used\n");
  n = 99;
  EXPECT_EQ(SCRIPT_GetNumber(h, "K", "None", &n), 1);
  EXPECT_EQ(n, 99);
  EXPECT_EQ(SCRIPT_GetNumber(h, "K", "Absent", &n), 0);
  EXPECT_EQ(n, 99);
  SCRIPT_GetNumber(h, "K", "Dec", &n);
  EXPECT_EQ(n, -12);
  int32_t flag = 5;
  SCRIPT_GetBoolean(h, "K", "B", &flag);
  EXPECT_EQ(flag, 1);
  SCRIPT_GetBoolean(h, "K", "Z", &flag);
  EXPECT_EQ(flag, 0);
  double d = 0;
  SCRIPT_GetDouble(h, "K", "D", &d);
  EXPECT_DOUBLE_EQ(d, 2.25);
  SCRIPT_GetDouble(h, "K", "None", &d);
  EXPECT_DOUBLE_EQ(d, 2.25);
  char a[81], b[81];
  EXPECT_EQ(SCRIPT_GetDoubleString(h, "K", "Move_Forward", a, b), 0);
  EXPECT_STREQ(a, "Up");
  EXPECT_STREQ(b, "");
  EXPECT_EQ(SCRIPT_GetString(h, "K", "S", a), 11);
  EXPECT_STREQ(a, "hello world");
  std::strcpy(a, "same");
  EXPECT_EQ(SCRIPT_GetString(h, "K", "Absent", a), 0);
  EXPECT_STREQ(a, "same");
  SCRIPT_Free(h);
}

TEST(ScriptLib, LongStrings) {
  int32_t h = SCRIPT_Init("x.cfg");
  std::string s80(80, 'q');
  SCRIPT_PutString(h, "S", "Long", s80.c_str());
  char dest[81];
  EXPECT_EQ(SCRIPT_GetString(h, "S", "Long", dest), 80);
  EXPECT_EQ(std::string(dest), s80);
  // Longer texts are kept while the script lives; reading them back as a
  // string is refused.
  std::string s200(200, 'w');
  SCRIPT_PutDoubleString(h, "S", "Two", s200.c_str(), s200.c_str());
  EXPECT_EQ(std::strlen(SCRIPT_GetRaw(h, "S", "Two")), 405u);
  SCRIPT_PutString(h, "S", "TooLong", std::string(81, 'z').c_str());
  ChildResult r = RunInChild([&] {
    ::dup2(1, 2);
    char d[81] = "kept";
    std::printf("%d %s\n", int(SCRIPT_GetString(h, "S", "TooLong", d)), d);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "x.cfg: [S] TooLong: \"" + std::string(81, 'z') + "\" is longer than 80 characters; it is not used\n"
                   "-1 kept\n");
  SCRIPT_Free(h);
}

// Whatever the program saves loads again and is used: the blanks around
// "=" push a line that loaded at the format's limit beyond it, so such a
// line is saved without them; what the program put that cannot fit at all
// is left out, as its value would not be used when read back.
TEST(ScriptLib, EverySavedLineLoadsAgain) {
  std::string atLimit = "Key=" + std::string(121, 'v');  // 125 bytes and the carriage return
  std::string spacedFits = "Other=" + std::string(116, 'w');
  int32_t h = Parse("[S]\r\n" + atLimit + "\r\n" + spacedFits + "\r\n");
  SCRIPT_PutString(h, "S", "Huge", std::string(200, 'h').c_str());
  SCRIPT_PutComment(h, "S", std::string(300, 'c').c_str());
  SCRIPT_PutRaw(h, std::string(200, 'X').c_str(), "Lost", "1");
  std::string saved = SaveToString(h);
  EXPECT_NE(saved.find("\r\n" + atLimit + "\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\r\nOther = " + std::string(116, 'w') + "\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("Huge"), std::string::npos);
  EXPECT_EQ(saved.find("Lost"), std::string::npos);
  size_t line = 0;
  for (size_t start = 0, end; (end = saved.find('\n', start)) != std::string::npos; start = end + 1)
    line = std::max(line, end - start);
  EXPECT_LE(line, 126u);
  ChildResult r = RunInChild([&] {
    int32_t again = SCRIPT_Parse(saved.data(), int32_t(saved.size()), "DREKO.CFG");
    std::printf("%s", SCRIPT_GetRaw(again, "S", "Key"));
  });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, std::string(121, 'v'));
  SCRIPT_Free(h);
}

// A line holds 125 bytes before its line end, whichever end the file has:
// the writer ends its lines with a carriage return.  A longer line, of any
// kind, loads and is saved back whole; its value is not used, and a comment
// or a header is named when loading.
TEST(ScriptLib, ALineOfAnyLengthLoadsAndIsSavedWhole) {
  const struct {
    const char* kind;
    std::string (*make)(size_t length);
  } kKinds[] = {
      {"entry", [](size_t n) { return "K=" + std::string(n - 2, 'v'); }},
      {"comment", [](size_t n) { return ";" + std::string(n - 1, 'c'); }},
      {"section header", [](size_t n) { return "[" + std::string(n - 2, 's') + "]"; }},
  };
  auto shown = [](const std::string& text) { return text.size() <= 125 ? text : text.substr(0, 60) + "..."; };
  for (const std::string end : {"\n", "\r\n"}) {
    for (const auto& kind : kKinds) {
      for (size_t length : {125, 126, 127, 4000}) {
        SCOPED_TRACE(std::string(kind.kind) + " of " + std::to_string(length) + (end == "\n" ? ", LF" : ", CR LF"));
        const std::string line = kind.make(length);
        const bool entry = line[0] == 'K';
        ChildResult r = RunInChild([&] {
          ::dup2(1, 2);
          int32_t h = Parse("[S]" + end + line + end + "Last = 1" + end);
          const char* raw = SCRIPT_GetRaw(h, "S", "K");
          std::printf("=%s\n", raw ? raw : "(none)");
          std::printf("%s", SaveToString(h).c_str());
        });
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::string message;
        if (length > 125)
          message = entry ? "DREKO.CFG line 2: [S] K: " + shown(line.substr(2)) +
                                " is on a line longer than 125 bytes; it is not used\n"
                          : "DREKO.CFG line 2: " + shown(line) +
                                " is on a line longer than 125 bytes; it is kept as it is\n";
        std::string read = entry && length <= 125 ? line.substr(2) : "(none)";
        EXPECT_EQ(r.out, message + "=" + read + "\n[S]\r\n" + line + "\r\nLast = 1\r\n");
      }
    }
  }
}

// A line longer than the format's: the value on it is refused by every
// reader as any value it cannot use (the message names the line and key,
// the value shown by its start, once), the caller keeps what it had, and
// the line outlives the program's put and is saved as it was read.  A
// header opens its section all the same, so that the entries under it go
// nowhere else.
TEST(ScriptLib, AValueOnALineLongerThanTheFormatsIsNotUsed) {
  enum Reader { kNone, kString, kNumber, kBinding };
  const std::string kName(200, 'N'), kZeros(150, '0'), kKeyName(150, 'J'), kNote(200, 'c'), kTail(200, 'x');
  const std::string kWide = "\x1bx" + [] {
    std::string s;
    for (int i = 0; i < 100; i++) s += "\xc3\xa9";
    return s;
  }();
  const std::string kNotUsed = " is on a line longer than 125 bytes; it is not used\n";
  const std::string kKept = " is on a line longer than 125 bytes; it is kept as it is\n";
  struct Case {
    const char* what;
    Reader reader;
    std::string file;
    std::string out;  // messages, then what the caller holds
    std::string saved;
  } const cases[] = {
      {"a text", kString, "[S]\r\nK = \"" + kName + "\"\r\nNext = 1\r\n",
       "DREKO.CFG line 2: [S] K: \"" + kName.substr(0, 59) + "..." + kNotUsed + "=DIRED (none)\n",
       "[S]\r\nK = \"" + kName + "\"\r\nNext = 1\r\n"},
      {"a number", kNumber, "[S]\r\nK = " + kZeros + "12\r\n",
       "DREKO.CFG line 2: [S] K: " + kZeros.substr(0, 60) + "..." + kNotUsed + "=7\n",
       "[S]\r\nK = " + kZeros + "12\r\n"},
      {"a key binding", kBinding, "[S]\r\nK = \"" + kKeyName + "\" \"\"\r\n",
       "DREKO.CFG line 2: [S] K: \"" + kKeyName.substr(0, 59) + "..." + kNotUsed + "=A /\n",
       "[S]\r\nK = \"" + kKeyName + "\" \"\"\r\n"},
      // Cut between two characters, its control byte shown escaped.
      {"a text of wide characters", kString, "[S]\r\nK = \"" + kWide + "\"\r\n",
       "DREKO.CFG line 2: [S] K: \"\\x1bx" + kWide.substr(2, 56) + "..." + kNotUsed + "=DIRED (none)\n",
       "[S]\r\nK = \"" + kWide + "\"\r\n"},
      {"blanks before and a line feed alone after", kString, "[S]\n  \tK = \"" + kName + "\"\n",
       "DREKO.CFG line 2: [S] K: \"" + kName.substr(0, 59) + "..." + kNotUsed + "=DIRED (none)\n",
       "[S]\r\nK = \"" + kName + "\"\r\n"},
      // Control bytes after a line are no part of it, as always.
      {"long only through its control bytes", kString, "[S]\r\nK = \"Mine\"" + std::string(200, '\t') + "\r\n",
       "=Mine \"Mine\"\n", "[S]\r\nK = \"Put\"\r\n"},
      {"a key no reader asks for", kString, "[S]\r\nFuture = " + kTail + "\r\nK = \"Mine\"\r\n",
       "=Mine \"Mine\"\n", "[S]\r\nFuture = " + kTail + "\r\nK = \"Put\"\r\n"},
      {"a comment", kNone, "[S]\r\n;" + kNote + "\r\n",
       "DREKO.CFG line 2: ;" + kNote.substr(0, 59) + "..." + kKept + "=\n", "[S]\r\n;" + kNote + "\r\n"},
      {"a new section's header", kString, "[S]\r\nK = \"Mine\"\r\n[" + kTail + "]\r\nK = \"Other\"\r\n",
       "DREKO.CFG line 3: [" + kTail.substr(0, 59) + "..." + kKept + "=Mine \"Mine\"\n",
       "[S]\r\nK = \"Put\"\r\n[" + kTail + "]\r\nK = \"Other\"\r\n"},
      {"a header with more after it", kString, "[S] ;" + kTail + "\r\nK = \"Mine\"\r\n",
       "DREKO.CFG line 1: [S] ;" + kTail.substr(0, 55) + "..." + kKept + "=Mine \"Mine\"\n",
       "[S] ;" + kTail + "\r\nK = \"Put\"\r\n"},
      {"a header named before", kString, "[S]\r\nA = 1\r\n[s] " + kTail + "\r\nK = \"Mine\"\r\n",
       "DREKO.CFG line 3: [s] " + kTail.substr(0, 56) + "..." +
           " is on a line longer than 125 bytes; its section was named before, so it is not kept\n" +
           "=Mine \"Mine\"\n",
       "[S]\r\nA = 1\r\nK = \"Put\"\r\n"},
      // A key named twice takes the last value, at the first one's place.
      {"a long value replaced", kString, "[S]\r\nK = \"" + kName + "\"\r\nA = 1\r\nK = \"Mine\"\r\n",
       "=Mine \"Mine\"\n", "[S]\r\nK = \"Put\"\r\nA = 1\r\n"},
      {"a long value last", kString, "[S]\r\nK = \"Mine\"\r\nA = 1\r\nK = \"" + kName + "\"\r\n",
       "DREKO.CFG line 4: [S] K: \"" + kName.substr(0, 59) + "..." + kNotUsed + "=DIRED (none)\n",
       "[S]\r\nK = \"" + kName + "\"\r\nA = 1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildResult r = RunInChild([&] {
      ::dup2(1, 2);
      int32_t h = Parse(c.file);
      char a[81] = "A", b[81] = "/", name[81] = "DIRED";
      int32_t n = 7;
      switch (c.reader) {
        case kNone: std::printf("=\n"); break;
        case kString: {
          SCRIPT_GetString(h, "S", "K", name);
          const char* raw = SCRIPT_GetRaw(h, "S", "K");
          std::printf("=%s %s\n", name, raw ? raw : "(none)");
          SCRIPT_PutString(h, "S", "K", "Put");
          break;
        }
        case kNumber:
          SCRIPT_GetNumber(h, "S", "K", &n);
          std::printf("=%d\n", int(n));
          SCRIPT_PutNumber(h, "S", "K", 9, 0, 0);
          break;
        case kBinding:
          SCRIPT_GetDoubleString(h, "S", "K", a, b);
          std::printf("=%s %s\n", a, b);
          SCRIPT_PutDoubleString(h, "S", "K", "B", "");
          break;
      }
      std::string saved = SaveToString(h);
      std::fwrite(saved.data(), 1, saved.size(), stdout);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out + c.saved);
  }
}

TEST(ScriptLib, FatalInput) {
  struct Case {
    std::string text;
    const char* key;
    std::string out;
  } cases[] = {
      // A line the file cannot hold is named with its number, blank lines
      // counted, and shown as the other messages on the file show it.
      {"[S]\n#Key 5\n", nullptr, "No entry separator found for S in DREKO.CFG\nDREKO.CFG line 2: #Key 5\n"},
      {"[KeyDefinitions]\r\n\r\n  Move Forward = \"Up\" \"\"\r\n", nullptr,
       "No entry separator found for KeyDefinitions in DREKO.CFG\nDREKO.CFG line 3: Move Forward = \"Up\" \"\"\n"},
      {"[S]\nK = 1\nMove\x1b" "Forw\n", nullptr,
       "No entry separator found for S in DREKO.CFG\nDREKO.CFG line 3: Move\\x1bForw\n"},
      // A line too long for the format is held to it as any other.
      {"[S]\n" + std::string(200, 'k') + "\n", nullptr,
       "No entry separator found for S in DREKO.CFG\nDREKO.CFG line 2: " + std::string(60, 'k') + "...\n"},
      {"Stray\n[S]\n", nullptr, "No entry separator found for  in DREKO.CFG\nDREKO.CFG line 1: Stray\n"},
      {"[S]\nK = 1\n[Sect\n", nullptr,
       "No matching bracket found for section Sect in file DREKO.CFG\nDREKO.CFG line 3: [Sect\n"},
      // Read as far as its NUL it would be another section.
      {"[S]\nK = 1\n[Comm\0Setup]\nK = 2\n"s, nullptr,
       "NUL found in section name in file DREKO.CFG\nDREKO.CFG line 3: [Comm\\x00Setup]\n"},
      // A bad value names the file and its line.
      {"[S]\nK = unquoted\n", "K", "SCRIPT_GetString: no \" found\nDREKO.CFG line 2: [S] K\n"},
      {"[S]\n; c\n\nO = 1\nK = \"open\n", "K",
       "SCRIPT_GetString: no \" found at end of string \"open\nDREKO.CFG line 5: [S] K\n"},
      {"[S]\nK = \"a\" b\n", "DK",
       "SCRIPT_GetDoubleString: no \" found at start of string2 \"a\" b\nDREKO.CFG line 2: [S] K\n"},
  };
  for (const auto& c : cases) {
    ChildResult r = RunInChild([&] {
      int32_t h = Parse(c.text);
      char a[81], b[81];
      if (c.key && c.key[0] == 'D')
        SCRIPT_GetDoubleString(h, "S", "K", a, b);
      else if (c.key)
        SCRIPT_GetString(h, "S", c.key, a);
    });
    EXPECT_EQ(r.exitCode, 1) << c.text;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
  ChildResult r = RunInChild([] { SCRIPT_Save(3, "x"); });
  EXPECT_EQ(r.out, "SCRIPT_Save not a valid scripthandle\n\n");
  r = RunInChild([] { SCRIPT_Section(SCRIPT_Init("x"), 0); });
  EXPECT_EQ(r.out, "There are only 0 sections, section 0 could not be found\n\n");
}

// A number beyond 32 bits is clamped with a message naming the file, the
// line and the key; it is never wrapped into another number.
TEST(ScriptLib, NumbersBeyond32BitsAreClamped) {
  struct Case {
    const char* value;
    int32_t number;
    bool message;
  } cases[] = {
      {"-99999999999", INT32_MIN, true},
      {"99999999999", INT32_MAX, true},
      {"123456789012345678901234567890", INT32_MAX, true},
      {"2147483648", INT32_MAX, true},
      {"2147483647", INT32_MAX, false},
      {"-2147483648", INT32_MIN, false},
      {"0x123456789", -1, true},
      {"0xFFFFFFFF", -1, false},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      ::dup2(1, 2);  // the message with the number
      int32_t h = Parse(std::string("[Screen Setup]\nGamma = ") + c.value + "\n");
      int32_t n = 7;
      SCRIPT_GetNumber(h, "Screen Setup", "Gamma", &n);
      std::printf("=%d", int(n));
    });
    EXPECT_EQ(r.exitCode, 0) << c.value;
    std::string number = "=" + std::to_string(c.number);
    ASSERT_GE(r.out.size(), number.size()) << c.value;
    EXPECT_EQ(r.out.substr(r.out.size() - number.size()), number) << c.value << "\n" << r.out;
    EXPECT_EQ(r.out.find("DREKO.CFG line 2: [Screen Setup] Gamma: ") != std::string::npos, c.message)
        << c.value << "\n" << r.out;
  }
}

// A text holding a control byte, or with one after its closing quote, or
// a quote inside it, is not taken: the caller keeps its value, a message
// says what is wrong with which key in which line, and the file saves as it
// was read, the rest of the line with it.  Blanks after a value, and
// control bytes at the end of its line, are no part of it.
TEST(ScriptLib, ATextWithAControlByteIsNotUsedAndTheLineIsKept) {
  const std::string kLong(81, 'n');
  struct Case {
    std::string line;
    std::string kept;  // the value read; empty when it is refused
    std::string message;
  } const cases[] = {
      {"PlayerName = \"DI\x1bRED\"", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"DI\\x1bRED\" holds the control byte \\x1b; it is not used\n"},
      {"PlayerName = \"A\tB\"", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"A\\x09B\" holds the control byte \\x09; it is not used\n"},
      {"PlayerName = \"X\x7f\"", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"X\\x7f\" holds the control byte \\x7f; it is not used\n"},
      // A carriage return or NUL inside is a control byte like any other.
      {"PlayerName = \"DI\rRED\"", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"DI\\x0dRED\" holds the control byte \\x0d; it is not used\n"},
      {"PlayerName = \"DI\0RED\""s, "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"DI\\x00RED\" holds the control byte \\x00; it is not used\n"},
      {"PlayerName = \"" + kLong + "\"", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"" + kLong + "\" is longer than 80 characters; it is not used\n"},
      {"PlayerName = \"Name\"\t ", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"Name\"\\x09  holds the control byte \\x09; it is not used\n"},
      {"PlayerName = \"Name\" \x1b[0m", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"Name\" \\x1b[0m holds the control byte \\x1b; it is not used\n"},
      {"PlayerName = \"Name\"\t; mine", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"Name\"\\x09; mine holds the control byte \\x09; it is not used\n"},
      // A quote inside: the reader would stop at it.
      {"PlayerName = \"DI\"RED\"", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"DI\"RED\" holds a quote inside its text; it is not used\n"},
      {"PlayerName = \"DI\"RED", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"DI\"RED holds a quote inside its text; it is not used\n"},
      {"PlayerName = \"\"\"", "",
       "DREKO.CFG line 2: [Comm Setup] PlayerName: \"\"\" holds a quote inside its text; it is not used\n"},
      {"PlayerName = \"Zo\xc3\xab\"", "Zo\xc3\xab", ""},
      {"PlayerName = \"Name\"\t\x01", "Name", ""},
      {"PlayerName = \"Name\"\r\0"s, "Name", ""},
      {"PlayerName = \"" + kLong.substr(1) + "\"", kLong.substr(1), ""},
  };
  for (const Case& c : cases) {
    std::string file = "[Comm Setup]\r\n" + c.line + "\r\n; a\x02b\r\n";
    ChildResult r = RunInChild([&] {
      ::dup2(1, 2);
      int32_t h = Parse(file);
      char name[81] = "DIRED";
      SCRIPT_GetString(h, "Comm Setup", "PlayerName", name);
      std::printf("=%s\n", name);
      TempDir t;
      SCRIPT_Save(h, t.File("out.cfg").c_str());
      std::string saved = t.Read("out.cfg");
      std::fwrite(saved.data(), 1, saved.size(), stdout);
    });
    EXPECT_EQ(r.exitCode, 0) << c.line;
    bool kept = !c.kept.empty();
    std::string saved = kept ? "[Comm Setup]\r\nPlayerName = \"" + c.kept + "\"\r\n; a\x02b\r\n" : file;
    EXPECT_EQ(r.out, c.message + "=" + (kept ? c.kept : "DIRED") + "\n" + saved) << c.line;
  }
}

// Every reader refuses a value it cannot use in the same way: a number, a
// raw value or a key binding with a control byte (a carriage return and NUL
// among them), a key name over 80 characters or with a quote inside, a
// value the reader would take only in part.  The caller keeps what it had,
// a message names the line and what is wrong, and the line outlives the
// program's own put and the save, until the program releases it for a value
// of its own.  Control bytes around a value are no part of it, nor are
// blanks and a comment after a blank, which the program's put keeps.
TEST(ScriptLib, EveryReaderRefusesWhatItCannotUseAlike) {
  // kText: a raw value read as a text without its quotes (SCRIPT_TextUsable).
  enum Reader { kNumber, kBoolean, kDouble, kBinding, kRaw, kText, kString };
  // The line each reader's put writes.
  const char* const kPut[] = {"K = 9",   "K = 1",   "K = 9.000000", "K = \"Down\" \"\"",
                              "K = put", "K = put", "K = \"Down\""};
  const std::string kLong(81, 'k');
  struct Case {
    Reader reader;
    std::string value;
    std::string read;     // what the caller holds afterwards
    std::string message;  // empty when the value is used
  } const cases[] = {
      {kNumber, "1\x01" "2", "=7", "1\\x012 holds the control byte \\x01"},
      {kNumber, "12\r3", "=7", "12\\x0d3 holds the control byte \\x0d"},
      {kNumber, "1\0" "3"s, "=7", "1\\x003 holds the control byte \\x00"},
      {kNumber, "\x01" "42\r\0"s, "=42", ""},
      // Taken whole or not at all: what a number would be cut to.
      {kNumber, "3.5e2", "=7", "3.5e2 holds more than a number"},
      {kNumber, "320x", "=7", "320x holds more than a number"},
      {kNumber, "320 x", "=7", "320 x holds more than a number"},
      {kNumber, "320;mine", "=7", "320;mine holds more than a number"},
      {kNumber, "0x1fg", "=7", "0x1fg holds more than a number"},
      // After 0x only hexadecimal digits, after a sign only decimal ones:
      // no blank, sign or second prefix that a conversion would step over.
      {kNumber, "0x 5", "=7", "0x 5 is not a number"},
      {kNumber, "0x+5", "=7", "0x+5 is not a number"},
      {kNumber, "0x-5", "=7", "0x-5 is not a number"},
      {kNumber, "0x -1", "=7", "0x -1 is not a number"},
      {kNumber, "0x-330", "=7", "0x-330 is not a number"},
      {kNumber, "0x0x5", "=7", "0x0x5 holds more than a number"},
      {kNumber, "0x0X5", "=7", "0x0X5 holds more than a number"},
      {kNumber, "- 5", "=7", "- 5 is not a number"},
      {kNumber, "+-5", "=7", "+-5 is not a number"},
      {kNumber, "--5", "=7", "--5 is not a number"},
      {kNumber, "-0x5", "=7", "-0x5 holds more than a number"},
      {kNumber, "0x1F", "=31", ""},
      {kNumber, "0xFFFFFFFF", "=-1", ""},
      {kNumber, "0x00000000000000000330", "=816", ""},
      {kNumber, "-2147483648", "=-2147483648", ""},
      {kNumber, "0010", "=10", ""},
      {kNumber, "~5", "=7", "~5 holds more than a number"},
      {kNumber, "\"320\"", "=7", "\"320\" is not a number"},
      {kNumber, "0x", "=7", "0x is not a number"},
      {kNumber, "-", "=7", "- is not a number"},
      {kNumber, "", "=7", "is not a number"},
      {kNumber, "320 ; mine", "=320", ""},
      {kNumber, "-320   ", "=-320", ""},
      {kNumber, "+320", "=320", ""},
      {kNumber, "0x1f ; mine", "=31", ""},
      {kNumber, "~ ; mine", "=7", ""},
      {kBoolean, "1x", "=7", "1x holds more than a number"},
      {kBoolean, "~", "=7", "~ is not a number"},
      {kBoolean, "1 ; mine", "=1", ""},
      {kBoolean, "0\x1b" "1", "=7", "0\\x1b1 holds the control byte \\x1b"},
      {kBoolean, "0", "=0", ""},
      {kBoolean, "- 1", "=7", "- 1 is not a number"},
      {kBoolean, "+-1", "=7", "+-1 is not a number"},
      {kBoolean, "-1", "=1", ""},
      {kDouble, "2.\x7f" "5", "=7", "2.\\x7f5 holds the control byte \\x7f"},
      {kDouble, "2.5x", "=7", "2.5x holds more than a number"},
      {kDouble, "~x", "=7", "~x holds more than a number"},
      {kDouble, "x", "=7", "x is not a number"},
      {kDouble, "3.5e2 ; mine", "=350", ""},
      {kDouble, "~", "=7", ""},
      {kBinding, "\"U\x01p\" \"Kpad8\"", "=a b -1", "\"U\\x01p\" \"Kpad8\" holds the control byte \\x01"},
      {kBinding, "\"Up\" \"Kp\rad8\"", "=a b -1", "\"Up\" \"Kp\\x0dad8\" holds the control byte \\x0d"},
      {kBinding, "\"" + kLong + "\" \"\"", "=a b -1", "\"" + kLong + "\" \"\" is longer than 80 characters"},
      {kBinding, "\"Up\"\t\"Kpad8\"", "=Up Kpad8 5", ""},
      // Between the keys only a tab of the control bytes is a blank.
      {kBinding, "\"A\"\x01\"/\"", "=a b -1", "\"A\"\\x01\"/\" holds the control byte \\x01"},
      {kBinding, "\"A\"\0\"/\""s, "=a b -1", "\"A\"\\x00\"/\" holds the control byte \\x00"},
      {kBinding, "\"A\" \r \"/\"", "=a b -1", "\"A\" \\x0d \"/\" holds the control byte \\x0d"},
      {kBinding, "\"A\" or\x7f \"/\"", "=a b -1", "\"A\" or\\x7f \"/\" holds the control byte \\x7f"},
      // After the second key as after a text: a control byte there refuses
      // the binding, blanks and the line's end do not.
      {kBinding, "\"Up\" \"Kpad8\"\t ", "=a b -1", "\"Up\" \"Kpad8\"\\x09  holds the control byte \\x09"},
      {kBinding, "\"Up\" \"Kpad8\"\x1b[0m", "=a b -1", "\"Up\" \"Kpad8\"\\x1b[0m holds the control byte \\x1b"},
      {kBinding, "\"Up\" \"Kpad8\"\t; mine", "=a b -1", "\"Up\" \"Kpad8\"\\x09; mine holds the control byte \\x09"},
      {kBinding, "\"Up\" \"Kpad8\"   ", "=Up Kpad8 5", ""},
      {kBinding, "\"Up\" \"Kpad8\"\t", "=Up Kpad8 5", ""},
      // A quote inside a key: a closing quote followed by anything but a
      // blank or the line's end.  A lone key with one is refused, not fatal.
      {kBinding, "\"U\"p\" \"Kpad8\"", "=a b -1", "\"U\"p\" \"Kpad8\" holds a quote inside a key name"},
      {kBinding, "\"Up\" \"Kp\"ad8\"", "=a b -1", "\"Up\" \"Kp\"ad8\" holds a quote inside a key name"},
      {kBinding, "\"U\"p\"", "=a b -1", "\"U\"p\" holds a quote inside a key name"},
      {kBinding, "\"Up\"\"Kpad8\"", "=a b -1", "\"Up\"\"Kpad8\" holds a quote inside a key name"},
      {kBinding, "\"Up\" \"Kpad8\" ; mine", "=Up Kpad8 5", ""},
      // Taken whole or not at all: a third key, a stray word, what parts
      // the keys.
      {kBinding, "\"Up\" \"Kp\" ad8\"", "=a b -1", "\"Up\" \"Kp\" ad8\" holds more than two key names"},
      {kBinding, "\"Up\" \"Kpad8\" \"X\"", "=a b -1", "\"Up\" \"Kpad8\" \"X\" holds more than two key names"},
      {kBinding, "\"Up\" \"Kpad8\" ;mine", "=Up Kpad8 5", ""},
      {kBinding, "\"Up\" or \"Kpad8\"", "=a b -1", "\"Up\" or \"Kpad8\" is not two key names"},
      // The second key may open anywhere on the line, past the 80th
      // character after a wide gap or a first key of 80.
      {kBinding, "\"Up\"" + std::string(78, ' ') + "\"Kpad8\"", "=Up Kpad8 5", ""},
      {kBinding, "\"" + kLong.substr(1) + "\" \"Kpad8\"", "=" + kLong.substr(1) + " Kpad8 5", ""},
      {kBinding, "\"" + kLong.substr(1) + "\" \"\"", "=" + kLong.substr(1) + "  0", ""},
      {kBinding, "\"" + kLong.substr(1) + "\"" + std::string(20, ' ') + "or \"Kpad8\"", "=a b -1",
       "\"" + kLong.substr(1) + "\"" + std::string(20, ' ') + "or \"Kpad8\" is not two key names"},
      {kBinding, "\"\" \"\"", "=  0", ""},
      {kBinding, "\"Up\" \"\" ; mine", "=Up  0", ""},
      {kBinding, "\";\" \"\" ; mine", "=;  0", ""},
      {kString, "\"DIRED\" \"X\"", "=a -1", "\"DIRED\" \"X\" holds more than its text"},
      {kString, "\"DIRED\" x", "=a -1", "\"DIRED\" x holds more than its text"},
      {kString, "\"Na;me\" ; mine", "=Na;me 5", ""},
      {kString, "\"Na ;me\" ; mine", "=Na ;me 6", ""},
      {kString, "\"\"", "= 0", ""},
      // A NUL would cut what the caller gets.
      {kRaw, "\"se\0t\""s, "=(none)", "\"se\\x00t\" holds the control byte \\x00"},
      {kRaw, "12\x1b", "=12", ""},
      {kText, "\"" + kLong + "\"", "=refused", "\"" + kLong + "\" is longer than 80 characters"},
      {kText, "\"se\"t\"", "=refused", "\"se\"t\" holds a quote inside its text"},
      {kText, "\"fine\"", "=fine", ""},
  };
  for (const Case& c : cases) {
    const std::string file = "[S]\r\nK = " + c.value + "\r\nNext = 1\r\n";
    ChildResult r = RunInChild([&] {
      ::dup2(1, 2);
      int32_t h = Parse(file);
      int32_t n = 7;
      double d = 7;
      char a[81] = "a", b[81] = "b";
      switch (c.reader) {
        case kNumber:
          SCRIPT_GetNumber(h, "S", "K", &n);
          std::printf("=%d\n", int(n));
          SCRIPT_PutNumber(h, "S", "K", 9, 0, 0);
          break;
        case kBoolean:
          SCRIPT_GetBoolean(h, "S", "K", &n);
          std::printf("=%d\n", int(n));
          SCRIPT_PutBoolean(h, "S", "K", 1);
          break;
        case kDouble:
          SCRIPT_GetDouble(h, "S", "K", &d);
          std::printf("=%g\n", d);
          SCRIPT_PutDouble(h, "S", "K", 9, 0);
          break;
        case kBinding: {
          int32_t result = SCRIPT_GetDoubleString(h, "S", "K", a, b);
          std::printf("=%s %s %d\n", a, b, int(result));
          SCRIPT_PutDoubleString(h, "S", "K", "Down", "");
          break;
        }
        case kRaw: {
          const char* raw = SCRIPT_GetRaw(h, "S", "K");
          std::printf("=%s\n", raw ? raw : "(none)");
          SCRIPT_PutRaw(h, "S", "K", "put");
          break;
        }
        case kString: {
          int32_t result = SCRIPT_GetString(h, "S", "K", a);
          std::printf("=%s %d\n", a, int(result));
          SCRIPT_PutString(h, "S", "K", "Down");
          break;
        }
        case kText: {
          std::string text = SCRIPT_GetRaw(h, "S", "K");
          text = text.substr(1, text.size() - 2);
          std::printf("=%s\n", SCRIPT_TextUsable(h, "S", "K", text) ? text.c_str() : "refused");
          SCRIPT_PutRaw(h, "S", "K", "put");
          break;
        }
      }
      TempDir t;
      SCRIPT_Save(h, t.File("out.cfg").c_str());
      std::string saved = t.Read("out.cfg");
      std::fwrite(saved.data(), 1, saved.size(), stdout);
      SCRIPT_ReleaseRefused(h, "S", "K");
      SCRIPT_PutRaw(h, "S", "K", kPut[c.reader] + 4);
      SCRIPT_Save(h, t.File("out.cfg").c_str());
      saved = t.Read("out.cfg");
      std::fwrite(saved.data(), 1, saved.size(), stdout);
    });
    SCOPED_TRACE(c.message.empty() ? c.read : c.message);
    EXPECT_EQ(r.exitCode, 0);
    std::string message = c.message.empty() ? "" : "DREKO.CFG line 2: [S] K: " + c.message + "; it is not used\n";
    ASSERT_EQ(r.out.substr(0, message.size() + c.read.size() + 1), message + c.read + "\n");
    std::string saved = r.out.substr(message.size() + c.read.size() + 1);
    size_t comment = c.message.empty() ? c.value.rfind(" ;") : std::string::npos;
    const std::string released = "[S]\r\n" + std::string(kPut[c.reader]) +
                                 (comment == std::string::npos ? "" : c.value.substr(comment)) + "\r\nNext = 1\r\n";
    ASSERT_EQ(saved.substr(saved.size() - std::min(saved.size(), released.size())), released)
        << "released, the program's value is written";
    saved.resize(saved.size() - released.size());
    if (!c.message.empty()) {
      EXPECT_EQ(saved, file);
    } else if (comment == std::string::npos) {
      EXPECT_EQ(saved.find("K = " + c.value), std::string::npos) << "a value used is the program's to write";
    }
  }
}

// A refused value's line is saved as it was read, its blanks and all; a
// line whose value is used is the program's to write, and a comment after a
// blank on it stays after the program's value where the line has room, but
// never moves to another line of the key.
TEST(ScriptLib, ARefusedLineIsSavedAsItWasReadAndACommentStays) {
  const std::string kNote = " ; " + std::string(110, 'n');
  struct Case {
    std::string lines;  // of [S]
    const char* put;    // the program's number for K
    std::string saved;  // the lines of [S] saved
  } const cases[] = {
      {"K=3.5e2\r\n", "9", "K=3.5e2\r\n"},
      {"K   =  \"320\"   \r\n", "9", "K   =  \"320\"   \r\n"},
      {"K =320x ; mine\r\n", "9", "K =320x ; mine\r\n"},
      {"K=5 ; mine\r\n", "9", "K = 9 ; mine\r\n"},
      {"K=5   ; mine ; more\r\n", "9", "K = 9   ; mine ; more\r\n"},
      {"K = 5  \r\n", "9", "K = 9\r\n"},
      // Room for 125 bytes.
      {"K = 5" + kNote + "\r\n", "12345678", "K = 12345678" + kNote + "\r\n"},
      {"K = 5" + kNote + "\r\n", "123456789", "K = 123456789\r\n"},
      // A key named twice takes the last line's value, comment and all.
      {"K = 5 ; first\r\nA = 1\r\nK = 6\r\n", "9", "K = 9\r\nA = 1\r\n"},
      {"K = 5\r\nA = 1\r\nK = 6 ; last\r\n", "9", "K = 9 ; last\r\nA = 1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    testing::internal::CaptureStderr();
    int32_t h = Parse("[S]\r\n" + c.lines);
    int32_t n = 7;
    SCRIPT_GetNumber(h, "S", "K", &n);
    SCRIPT_PutRaw(h, "S", "K", c.put);
    std::string saved = SaveToString(h);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved, "[S]\r\n" + c.saved);
    SCRIPT_Free(h);
  }
}

// A program that saves a file loaded afresh after reading it keeps, byte
// for byte, the line a reader refused in the first load, and the line of a
// value it took whole in the user's spelling: the put leaves it, and
// nothing more is said.  A line changed since, a value taken changed
// (clamped, or cut by its caller), a key one of the loads lacks: the put is
// written.
TEST(ScriptLib, ALineReadIsKeptInTheFileLoadedAfresh) {
  const std::string kRefused = "K = 1\x01" "2", kLong = "K = " + std::string(130, '1');
  struct Case {
    std::string read, afresh;  // the line of K in each load, or none
    bool cut;                  // the caller took the value cut
    bool kept;
  } const cases[] = {
      {kRefused, kRefused, false, true},
      {kLong, kLong, false, true},
      {kRefused, "K = 1\x01" "3", false, false},
      {kLong, "K = " + std::string(130, '2'), false, false},
      {"K = 12", "K = 12", false, true},
      {"K = -5", "K = -5", false, true},
      {"K=0x0C  ; mine", "K=0x0C  ; mine", false, true},
      {"K = 12", "K = 13", false, false},
      {"K = 99999999999", "K = 99999999999", false, false},
      {"K = 12", "K = 12", true, false},
      {kRefused, "", false, false},
      {"", kRefused, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ShownName(c.read) + " / " + ShownName(c.afresh) + (c.cut ? " cut" : ""));
    testing::internal::CaptureStderr();
    int32_t read = Parse("[S]\r\n" + c.read + "\r\n");
    int32_t n = 7;
    SCRIPT_GetNumber(read, "S", "K", &n);
    if (c.cut) SCRIPT_ValueAltered(read, "S", "K");
    testing::internal::GetCapturedStderr();
    int32_t afresh = Parse("[S]\r\n" + c.afresh + "\r\n");
    testing::internal::CaptureStderr();
    SCRIPT_KeepAsRead(afresh, read, "S", "K");
    SCRIPT_PutNumber(afresh, "S", "K", 9, 0, 0);
    std::string saved = SaveToString(afresh);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(saved, "[S]\r\n" + (c.kept ? c.afresh : "K = 9") + "\r\n");
    SCRIPT_Free(afresh);
    SCRIPT_Free(read);
  }
}

TEST(ScriptLib, EntryBeforeFirstSectionIsDropped) {
  int32_t h = Parse("Stray = 1\n[S]\nK = 2\n");
  EXPECT_EQ(SaveToString(h), "[S]\r\nK = 2\r\n");
  SCRIPT_Free(h);
}

TEST(ScriptLib, MissingFileGivesEmptyScriptAndSaveCreatesIt) {
  TempDir t;
  std::string name = t.File("DREKO.CFG");
  int32_t h = SCRIPT_Load(name.c_str());
  EXPECT_EQ(SCRIPT_NumberSections(h), 0);
  SCRIPT_PutString(h, "Comm Setup", "PlayerName", "Player");
  SCRIPT_Save(h, name.c_str());
  SCRIPT_Free(h);
  EXPECT_EQ(t.Read("DREKO.CFG"), "[Comm Setup]\r\nPlayerName = \"Player\"\r\n");
  // Loaded again (case-blind), changed and saved: unknown keys survive.
  t.Write("DREKO.CFG", "[Comm Setup]\r\nPlayerName = \"Player\"\r\nFuture = 7\r\n");
  h = SCRIPT_Load((t.path() + "/dreko.cfg").c_str());
  SCRIPT_PutString(h, "Comm Setup", "PlayerName", "Other");
  SCRIPT_Save(h, name.c_str());
  SCRIPT_Free(h);
  EXPECT_EQ(t.Read("DREKO.CFG"), "[Comm Setup]\r\nPlayerName = \"Other\"\r\nFuture = 7\r\n");
}

std::string gLastError;
void RecordError(const char* message) { gLastError = message; }

// A long line is no error: it is an entry like any other.
TEST(ScriptLib, ReportAndReturnSkipsBadLines) {
  ErrorHook old = utilSetErrorHook(RecordError);
  int32_t h = Parse("[S]\nbad line\n" + std::string(200, 'k') + " = 1\nK = 2\n");
  EXPECT_EQ(gLastError, "No entry separator found for S in DREKO.CFG\nDREKO.CFG line 2: bad line");
  EXPECT_STREQ(SCRIPT_GetRaw(h, "S", "K"), "2");
  EXPECT_EQ(SCRIPT_NumberEntries(h, "S"), 2);
  SCRIPT_Free(h);
  utilSetErrorHook(old);
}

// Only the bytes the length gives are read: a last line that is a key with
// no separator, with more bytes after it in memory, is a bad line like any
// other.
TEST(ScriptLib, ParseReadsNoFurtherThanItsLength) {
  ErrorHook old = utilSetErrorHook(RecordError);
  gLastError.clear();
  const std::string text = "[S]\nK = 2\nbad";
  const std::string beyond = text + "X = 3\n";
  int32_t h = SCRIPT_Parse(beyond.data(), int32_t(text.size()), "DREKO.CFG");
  EXPECT_EQ(gLastError, "No entry separator found for S in DREKO.CFG\nDREKO.CFG line 3: bad");
  EXPECT_EQ(SaveToString(h), "[S]\r\nK = 2\r\n");
  SCRIPT_Free(h);
  utilSetErrorHook(old);
}

// One line applied as the loader applies each: the blanks before it
// skipped, nothing after its line feed read.
TEST(ScriptLib, DecodeTokenAppliesOneLine) {
  ErrorHook old = utilSetErrorHook(RecordError);
  gLastError.clear();
  int32_t h = SCRIPT_Init("DREKO.CFG");
  SCRIPT_DecodeToken(h, "[S]");
  SCRIPT_DecodeToken(h, " K = 5\nL = 6");
  SCRIPT_DecodeToken(h, "\t \tM=7");
  EXPECT_EQ(gLastError, "");
  EXPECT_EQ(SaveToString(h), "[S]\r\nK = 5\r\nM = 7\r\n");
  // A line on its own has no number to name.
  SCRIPT_DecodeToken(h, "bad\nX = 1");
  EXPECT_EQ(gLastError, "No entry separator found for S in DREKO.CFG\nDREKO.CFG: bad");
  SCRIPT_Free(h);
  utilSetErrorHook(old);
}

}  // namespace
