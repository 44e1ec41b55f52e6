/*
 * Feeds short script texts to the zorf lexer and parser and checks the tokens, the actions asked
 * for, the printed errors and the header file made from the symbols. The two script actions are
 * swapped for recorders that append to gCalls, so a RESOURCE or DATA statement shows up as a
 * record instead of being carried out. The fixture resets the script state and sorts the keywords
 * before a test, then puts the old actions back after it. Cases that end the process run in a
 * child, whose exit code and output are checked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/tempdir.h"
#include "tools/zorf/script.h"
#include "tools/zorf/zorf.h"

namespace {

// One recorded action. RecordFiles leaves data empty; RecordData fills it.
struct Call {
  std::string what;  // "files" or "data"
  std::string name;
  uint8_t flags;
  int32_t id;
  std::vector<uint8_t> data;
};
std::vector<Call> gCalls;

void RecordFiles(const char* pattern, uint8_t flags, int32_t id) { gCalls.push_back({"files", pattern, flags, id, {}}); }
// Copies the bytes out at once, because gDataBuffer and gDataLength are globals shared by
// successive DATA statements.
void RecordData(char* name, uint8_t flags, int32_t id) {
  gCalls.push_back({"data", name, flags, id, std::vector<uint8_t>(gDataBuffer, gDataBuffer + gDataLength)});
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scrResetState();
    // Lex makes the same call for itself, since the ScriptLexer tests run without this fixture.
    SortKeywords();
    gCalls.clear();
    // The returned previous actions are kept so that TearDown can reinstall them and later tests
    // do not write into gCalls.
    old_ = scrSetActions({RecordFiles, RecordData});
  }
  void TearDown() override {
    scrSetActions(old_);
    scrResetState();
  }
  // Parses the text as a script; returns what was printed.
  std::string Parse(const std::string& text, const char* name = "TEST.RFS") {
    // A new reader for each call, but gCalls and the symbol tables carry over between calls within
    // a test; a test that parses repeatedly clears gCalls itself.
    ScriptReader r;
    r.OpenText(name, text.data(), text.size());
    ::testing::internal::CaptureStdout();
    ParseScriptReader(r);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  ScriptActions old_{};
};

// Snapshot of one token. The value is copied for every kind, so it is worth comparing only when
// kind is kTokNumber.
struct Lexed {
  int kind;
  std::string text;
  int32_t value;
};

// Collects tokens until kTokEnd, copying gTokenText and gTokenValue after each GetToken because
// the next call reuses them. The end token itself is not returned.
std::vector<Lexed> Lex(const std::string& text, std::string* printed = nullptr) {
  SortKeywords();
  ScriptReader r;
  r.OpenText("LEX", text.data(), text.size());
  std::vector<Lexed> out;
  ::testing::internal::CaptureStdout();
  // The bound keeps a lexer that never reports the end from hanging the test; texts given here
  // must therefore stay under 100 tokens.
  for (int guard = 0; guard < 100; guard++) {
    int k = GetToken(r);
    if (k == kTokEnd) break;
    out.push_back({k, gTokenText, gTokenValue});
  }
  std::fflush(stdout);
  std::string s = ::testing::internal::GetCapturedStdout();
  if (printed) *printed = s;
  return out;
}

// The last byte of a script is never read: every text here ends with a
// line feed that stands for it.
TEST(ScriptLexer, TokenTable) {
  // Notable rows: 4294967297 is 2^32 + 1 and wraps to 1, and 0xFFFFFFFF comes back as -1. A
  // keyword is taken as soon as its letters match, so ASSET splits into AS and SET. A minus sign
  // not followed by a digit, or an underscore, gives a symbol with empty text. The lone ";" yields
  // nothing because it is the unread last byte.
  struct Case {
    const char* text;
    std::vector<int> kinds;
    std::vector<int32_t> values;  // for number tokens, in order
    std::vector<std::string> texts;  // for symbol and string tokens, in order
  } cases[] = {
      {"0x1F\n", {kTokNumber}, {31}, {}},
      {"-12\n", {kTokNumber}, {-12}, {}},
      {"0x\n", {kTokNumber, kTokSymbol}, {0}, {"x"}},
      {"- 5\n", {kTokSymbol, kTokNumber}, {5}, {""}},
      {"4294967297\n", {kTokNumber}, {1}, {}},
      {"0xFFFFFFFF\n", {kTokNumber}, {-1}, {}},
      {"ASSET\n", {kTokAs, kTokSymbol}, {}, {"SET"}},
      {"DATABASE\n", {kTokData, kTokSymbol}, {}, {"BASE"}},
      {"resource Resource RESOURCE\n", {kTokResource, kTokResource, kTokResource}, {}, {}},
      {"MY_SYM\n", {kTokSymbol, kTokSymbol, kTokSymbol}, {}, {"MY", "", "SYM"}},
      {"DOOR\n", {kTokSymbol}, {}, {"DOOR"}},
      {"\"a b\nc\" ;\n", {kTokString, kTokSemicolon}, {}, {"a b\nc"}},
      {"%ifdef %else %endif // # , : = ;\n",
       {kTokIfdef, kTokElse, kTokEndif, kTokComment, kTokHash, kTokComma, kTokColon, kTokEquals, kTokSemicolon},
       {},
       {}},
      {"include as preload prelock load emit\n",
       {kTokInclude, kTokAs, kTokPreload, kTokPrelock, kTokLoad, kTokEmit},
       {},
       {}},
      {"", {}, {}, {}},
      {";", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Lexed> got = Lex(c.text);
    ASSERT_EQ(got.size(), c.kinds.size());
    // Numbers and texts are listed apart from the kinds, so each list has its own cursor that
    // moves only on a token of its sort.
    size_t nv = 0, nt = 0;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].kind, c.kinds[i]) << "token " << i;
      if (got[i].kind == kTokNumber && nv < c.values.size()) {
        EXPECT_EQ(got[i].value, c.values[nv++]);
      }
      if ((got[i].kind == kTokSymbol || got[i].kind == kTokString) && nt < c.texts.size()) {
        EXPECT_EQ(got[i].text, c.texts[nt++]);
      }
    }
  }
}

// 256 characters is the longest string accepted, and 257 is the first length refused.
TEST(ScriptLexer, StringLengthLimit) {
  std::string ok(256, 'a');
  std::vector<Lexed> got = Lex("\"" + ok + "\";\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, kTokString);
  EXPECT_EQ(got[0].text, ok);

  std::string printed;
  got = Lex("\"" + std::string(257, 'b') + "\" ;\n", &printed);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, kTokError);
  EXPECT_EQ(got[1].kind, kTokSemicolon);  // reading goes on after the closing quote
  EXPECT_NE(printed.find("String exceeds maximum string length"), std::string::npos);
}

// The 300 letters must collapse into a single error token. If the tail were read as a further
// symbol, the count would be three instead of two.
TEST(ScriptLexer, OverlongSymbolIsAnErrorNotAnOverflow) {
  std::string printed;
  std::vector<Lexed> got = Lex(std::string(300, 'Q') + " ;\n", &printed);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, kTokError);
  EXPECT_EQ(got[1].kind, kTokSemicolon);
  EXPECT_NE(printed.find("Symbol exceeds maximum length"), std::string::npos);
}

// 100 becomes the four bytes 100, 0, 0, 0 and "ABC" becomes three letters and a zero, eight bytes
// in total.
TEST_F(ScriptTest, DataItemsAreLittleEndianNumbersAndTerminatedStrings) {
  Parse("DATA \"X.SFX\": 100, \"ABC\";\n");
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].what, "data");
  EXPECT_EQ(gCalls[0].name, "X.SFX");
  EXPECT_EQ(gCalls[0].data, (std::vector<uint8_t>{100, 0, 0, 0, 'A', 'B', 'C', 0}));
  EXPECT_EQ(gCalls[0].flags, 0);
}

// Five numbers take 5 * 4 = 20 bytes, "DOOR" with its zero takes 5 and the last number 4, which
// makes 29. The string therefore starts at offset 20.
TEST_F(ScriptTest, SfxDescriptorWithIdAndFlags) {
  Parse("data \"DOOR.SFX\" as 268, PRELOAD:\t200, 0x10000, 0x0, 1, -1, \"DOOR\", 0;\n");
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].data.size(), 29u);
  EXPECT_EQ(gCalls[0].id, 268);
  EXPECT_EQ(gCalls[0].flags, kFlagHasId | kFlagPreload);
  // The second number starts at offset 4, and 0x10000 is stored as 0, 0, 1, 0, so its only set
  // byte is the third.
  EXPECT_EQ(gCalls[0].data[4 + 2], 1);           // pitch 0x10000
  EXPECT_EQ(gCalls[0].data[16], 0xFF);           // loopStart -1
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&gCalls[0].data[20])), "DOOR");
}

// Covers the forms of the flag list. An id contributes 0x01, PRELOAD 0x04 and PRELOCK 0x08, so id
// with both gives 0x0D and both without an id give 0x0C. RESOURCE separates flags with commas,
// while DATA here takes them with blanks alone.
TEST_F(ScriptTest, ResourceStatements) {
  Parse("RESOURCE \"*.RAW\" AS 5, PRELOAD;\n"
        "resource \"a.map\" as SYM = 7, prelock, preload;\n"
        "RESOURCE \"b.dat\";\n"
        "DATA \"P.DAT\" PRELOCK PRELOAD: 1;\n");
  ASSERT_EQ(gCalls.size(), 4u);
  EXPECT_EQ(gCalls[0].name, "*.RAW");
  EXPECT_EQ(gCalls[0].id, 5);
  EXPECT_EQ(gCalls[0].flags, 0x05);
  EXPECT_EQ(gCalls[1].id, 7);
  EXPECT_EQ(gCalls[1].flags, 0x0D);
  EXPECT_EQ(gCalls[2].flags, 0);
  EXPECT_EQ(gCalls[2].id, 0);
  EXPECT_EQ(gCalls[3].flags, 0x0C);
  // Only the "SYM = 7" form enters a symbol; the plain "AS 5" sets an id without naming it.
  ASSERT_EQ(gDefines.size(), 1u);
  EXPECT_EQ(gDefines[0].name, "SYM");
  EXPECT_EQ(gDefines[0].value, 7);
}

TEST_F(ScriptTest, ResourceEnciphersOnlyWhenNoEncryptIsCleared) {
  gNoEncrypt = 0;
  Parse("RESOURCE \"a.raw\";\nDATA \"B.DAT\": 1;\n");
  // Set back ahead of the ASSERT, which leaves the test at once on failure and would skip a later
  // restore.
  gNoEncrypt = 1;
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].flags, kFlagEncrypted);
  EXPECT_EQ(gCalls[1].flags, 0);
}

TEST_F(ScriptTest, ErrorsAreReportedAndParsingRecoversAtSemicolon) {
  // Each text holds one bad statement or directive followed by a good one. The directive rows have
  // no semicolon before the good RESOURCE, so recovery there must not skip ahead to the next
  // semicolon, or "ok" would be swallowed.
  struct Case {
    const char* text;
    const char* message;
    size_t callsAfter;  // the statement after the bad one still runs
  } cases[] = {
      {"RESOURCE \"a.dat\" PRELOAD;\nRESOURCE \"ok\";\n", "';' expected", 1},
      {"RESOURCE \"a.dat\", FOO;\nRESOURCE \"ok\";\n", "Unrecognized flag", 1},
      {"RESOURCE 5;\nRESOURCE \"ok\";\n", "String constant exected", 1},
      {"RESOURCE \"a\" AS X 5;\nRESOURCE \"ok\";\n", "Missing '='", 1},
      {"RESOURCE \"a\" AS \"x\";\nRESOURCE \"ok\";\n", "Constant expected", 1},
      {"DATA \"A.B\" 5;\nRESOURCE \"ok\";\n", "':' expected", 1},
      {"DATA \"A.B\": 5 6;\nRESOURCE \"ok\";\n", "Semicolon expected", 1},
      {"DATA \"A.B\": ;\nRESOURCE \"ok\";\n", "Constant expected", 1},
      {"EMIT 5 = 5;\nRESOURCE \"ok\";\n", "Symbol name expected", 1},
      {"EMIT MY_SYM = 5;\nRESOURCE \"ok\";\n", "Missing '='", 1},
      {"AS;\nRESOURCE \"ok\";\n", "Syntax error", 1},
      {"#FOO\nRESOURCE \"ok\";\n", "Unknown directive", 1},
      {"%else\nRESOURCE \"ok\";\n", "Unexpected else", 1},
      {"%endif\nRESOURCE \"ok\";\n", "Unexpected Endif", 1},
      {"%ifdef 5\nRESOURCE \"ok\";\n", "Parameter error in ifdef", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Parse does not empty gCalls, so without this the count would include the earlier cases.
    gCalls.clear();
    std::string out = Parse(c.text);
    // The leading ": " and the trailing blank line pin the message from end to end, so a longer or
    // shorter wording fails.
    EXPECT_NE(out.find(std::string(": ") + c.message + "\n\n"), std::string::npos) << out;
    // Must be an ASSERT: back() on an empty vector in the next line would be undefined.
    ASSERT_EQ(gCalls.size(), c.callsAfter);
    EXPECT_EQ(gCalls.back().name, "ok");
  }
}

TEST_F(ScriptTest, ErrorReportFormat) {
  // RESOURCE, a blank and "a" with its quotes fill 12 columns; the control byte is the 13th, hence
  // 13 blanks before the caret. The comment on the first line makes the reported line number 2.
  std::string out = Parse("// first\nRESOURCE \"a\"\x01 ZZ;\n", "MY.RFS");
  // The line echoed with the control byte as a blank, blanks up to and
  // including the token's first character, the caret, then the message.
  EXPECT_EQ(out, "RESOURCE \"a\"  ZZ;\n" + std::string(13, ' ') + "^\nError in MY.RFS line 2: ';' expected\n\n");
}

// With no line feed after it, the semicolon is the unread last byte, so the statement looks
// unfinished: an error is printed and no action runs.
TEST_F(ScriptTest, FinalSemicolonAsLastByteIsLost) {
  std::string out = Parse("RESOURCE \"a.dat\";");
  EXPECT_TRUE(gCalls.empty());
  EXPECT_NE(out.find("';' expected"), std::string::npos);
}

TEST_F(ScriptTest, EmptyScriptParsesAsEmpty) {
  EXPECT_EQ(Parse(""), "");
  EXPECT_EQ(Parse("\n"), "");
  EXPECT_TRUE(gCalls.empty());
}

// A statement that overflows the buffer makes no call at all, not one with cut data, and the
// statement after it still runs. Filling the buffer to its last byte is allowed.
TEST_F(ScriptTest, DataBeyondBufferIsRefused) {
  std::string text = "DATA \"BIG.DAT\": 0";
  // Counting starts at 1 because the text already holds the first number, which gives 275 numbers
  // of four bytes.
  for (int i = 1; i < 275; i++) text += ", " + std::to_string(i);  // 1,100 bytes
  text += ";\nRESOURCE \"ok\";\n";
  std::string out = Parse(text);
  EXPECT_NE(out.find("Data exceeds maximum data length"), std::string::npos);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].name, "ok");

  gCalls.clear();
  text = "DATA \"FULL.DAT\": 0";
  for (int i = 1; i < 256; i++) text += ", " + std::to_string(i);  // exactly 1,024 bytes
  text += ";\n";
  Parse(text);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].data.size(), 1024u);
}

// Shows that names match without regard to case, that an %else nested in a skipped block does not
// switch reading back on, and that %ifdef looks only at command line defines: MADE comes from
// EMIT, so "no5" stays out.
TEST_F(ScriptTest, ConditionalBlocks) {
  AddCmdLineDefine("DEBUG", 1);
  Parse("%ifdef debug\nRESOURCE \"yes1\";\n%else\nRESOURCE \"no1\";\n%endif\n"
        "%ifdef OTHER\nRESOURCE \"no2\";\n"
        "  %ifdef DEBUG\n  RESOURCE \"no3\";\n  %else\n  RESOURCE \"no4\";\n  %endif\n"
        "%else\nRESOURCE \"yes2\";\n%endif\n"
        "EMIT MADE = 3\n%ifdef MADE\nRESOURCE \"no5\";\n%endif\n"
        "RESOURCE \"yes3\";\n");
  std::vector<std::string> names;
  for (const Call& c : gCalls) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"yes1", "yes2", "yes3"}));
}

// An include is followed even inside a block that is being skipped. On return the nesting is gone,
// so "after" runs although NOPE is undefined, and the closing %endif has nothing to match.
TEST_F(ScriptTest, IncludeRunsInSkippedBlockAndResetsNesting) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  dir.Write("INC.RFS", "RESOURCE \"inner\";\n\n");
  std::string out = Parse("%ifdef NOPE\n#include \"inc\"\nRESOURCE \"after\";\n%endif\n");
  std::vector<std::string> names;
  for (const Call& c : gCalls) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"inner", "after"}));
  EXPECT_NE(out.find("Unexpected Endif"), std::string::npos);
}

// The inner include is refused although its spelling differs in case from the file's. That is one
// error, and the script then goes on to its own RESOURCE, which accounts for the single call.
TEST_F(ScriptTest, SelfIncludeStopsWithAnError) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  dir.Write("SELF.RFS", "#INCLUDE \"self.rfs\"\nRESOURCE \"x\";\n\n");
  ::testing::internal::CaptureStdout();
  ParseScript("self");
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Include cycle: the script is already being read"), std::string::npos) << out;
  EXPECT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gScriptErrors, 1);
}

// Every file includes the next one before its own RESOURCE, so the number of calls equals the
// number of files opened. The file at the limit reports the error and still runs its RESOURCE.
TEST_F(ScriptTest, IncludesNestAtMostSixteenDeep) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  // The last file names n20, which is never written; the depth limit has to stop the chain before
  // that matters.
  for (int i = 0; i < 20; i++)
    dir.Write("N" + std::to_string(i) + ".RFS",
              "#INCLUDE \"n" + std::to_string(i + 1) + ".rfs\"\nRESOURCE \"x\";\n\n");
  ::testing::internal::CaptureStdout();
  ParseScript("n0");
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Includes nested too deeply"), std::string::npos) << out;
  EXPECT_EQ(gCalls.size(), size_t(kMaxIncludeDepth));
}

TEST_F(ScriptTest, MissingScriptIsFatal) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  // Runs in a child because a script that cannot be opened ends the process with code 1.
  ChildResult r = RunInChild([] { ParseScript("nothere"); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Error opening file nothere.RFS"), std::string::npos);
}

// Four open blocks are accepted and the statement inside them runs; the fifth ends the process.
TEST_F(ScriptTest, FifthNestedIfdefFailsTheAssertion) {
  AddCmdLineDefine("A", 1);
  std::string four = "%ifdef A\n%ifdef A\n%ifdef A\n%ifdef A\nRESOURCE \"deep\";\n";
  Parse(four);
  ASSERT_EQ(gCalls.size(), 1u);
  std::string five = four + "%ifdef A\n";
  // Drives the reader directly instead of calling Parse, whose stdout capture would keep the
  // message out of the child's output.
  ChildResult r = RunInChild([&] {
    ScriptReader reader;
    reader.OpenText("T", five.data(), five.size());
    ParseScriptReader(reader);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("ERROR ("), std::string::npos);
}

TEST_F(ScriptTest, NameTablesAreBounded) {
  // The same name is added over and over and each one takes a slot, so repeats fill the table and
  // the next add ends the process.
  for (int i = 0; i < kMaxCmdLineDefines; i++) AddCmdLineDefine("N", 1);
  ChildResult r = RunInChild([] { AddCmdLineDefine("M", 1); });
  EXPECT_EQ(r.exitCode, 1);
  for (int i = 0; i < kMaxDefines; i++) AddDefine("S", i);
  r = RunInChild([] { AddDefine("T", 1); });
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace

namespace {

// A symbol emitted twice is listed twice, in the order the statements ran and not sorted. The
// header keeps the script's base name with .H as extension, while the guard uses it in capitals.
TEST_F(ScriptTest, HeaderFileListsSymbolsInTableOrder) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  // CRLF line ends in the script must not disturb EMIT, which has no semicolon here to end it.
  Parse("EMIT ZED = 7\r\nRESOURCE \"a.raw\" AS ALPHA = 12;\r\nEMIT ZED = -3\r\n");
  ASSERT_EQ(gDefines.size(), 3u);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(WriteHeaderFile("sounds.rff"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Creating header file sounds.H\n");
  std::string stars(79, '*');
  std::string want = "/" + stars + "\r\n\tZORF generated header file\r\n\tDo not modify directly\r\n" + stars +
                     "/\r\n\r\n#ifndef __SOUNDS_H\r\n#define __SOUNDS_H\r\n\r\n"
                     "#define ZED                  7\r\n"
                     "#define ALPHA                12\r\n"
                     "#define ZED                  -3\r\n"
                     "\r\n#endif\t// __SOUNDS_H\r\n";
  EXPECT_EQ(dir.Read("sounds.H"), want);
}

TEST_F(ScriptTest, HeaderFileGuardAndFailures) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  // A name that is no identifier still gives a usable guard; an empty table
  // writes the frame alone, replacing an old header whole.
  dir.Write("MY-ART.H", "old contents that are longer than the new header will be, by far, surely........");
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(WriteHeaderFile("my-art.rff"));
  ::testing::internal::GetCapturedStdout();
  std::string got = dir.Read("MY-ART.H");
  // The hyphen becomes an underscore in the guard, and with no symbols the two blank lines meet
  // between #define and #endif.
  EXPECT_NE(got.find("#ifndef __MY_ART_H\r\n#define __MY_ART_H\r\n\r\n\r\n#endif\t// __MY_ART_H\r\n"), std::string::npos);
  EXPECT_EQ(got.find("old contents"), std::string::npos);

  // A directory that does not exist: reported, nothing left behind.
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(WriteHeaderFile("nodir/x.rff"));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("ERROR: Can't Create header file"), std::string::npos);
  ::testing::internal::CaptureStdout();
  // 300 letters exceed the usual 255-byte limit for a file name, so this must return false and not
  // overrun a buffer.
  EXPECT_FALSE(WriteHeaderFile(std::string(300, 'a').c_str()));
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
