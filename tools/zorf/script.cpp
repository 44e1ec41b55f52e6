/*
 * Reads resource scripts and turns their statements into calls on a replaceable set of actions.
 * ParseScript loads a file into a ScriptReader, and ParseScriptReader takes tokens from GetToken
 * and passes each statement to its own parser; an include comes back into ParseScript. The lexer
 * hands over its results in the globals gTokenText and gTokenValue, so a parser must copy the text
 * before asking for the next token. Errors are printed and counted, and parsing goes on. The
 * symbols collected in gDefines can afterwards be written out by WriteHeaderFile.
 */
#include "tools/zorf/script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/shown.h"
#include "tools/zorf/zorf.h"

static constexpr char kSourceName[] = "src\\zorf";

char gTokenText[kMaxTokenText + 1];
// Set only when GetToken returns kTokNumber; other tokens leave the old value.
int32_t gTokenValue;
int32_t gParseLevel;
// One entry for each open %ifdef level, nonzero while its statements are skipped. Entry 0 stands
// for the script outside any %ifdef and stays 0.
int32_t gParseSkip[kMaxParseLevels];
// The addDataBlock action is passed just the name, flags and id, so the bytes of a DATA statement
// reach it through this buffer and gDataLength.
uint8_t gDataBuffer[kDataBufferSize];
int32_t gDataLength;
int32_t gScriptErrors;
// Filled by EMIT and by the named form of AS. %ifdef does not look here, only in gCmdLineDefines.
std::vector<ScriptDefine> gDefines;
std::vector<ScriptDefine> gCmdLineDefines;

namespace {

struct Keyword {
  const char* text;
  int token;
};

// The order here is free, as SortKeywords arranges the table before its first use. No entry may be
// the beginning of another: GetToken returns at the first complete match, so the longer one would
// never be found.
Keyword gKeywords[] = {
    {",", kTokComma},         {";", kTokSemicolon},  {":", kTokColon},      {"=", kTokEquals},
    {"#", kTokHash},          {"//", kTokComment},   {"INCLUDE", kTokInclude}, {"RESOURCE", kTokResource},
    {"AS", kTokAs},           {"PRELOAD", kTokPreload}, {"PRELOCK", kTokPrelock}, {"DATA", kTokData},
    {"LOAD", kTokLoad},       {"EMIT", kTokEmit},    {"%ifdef", kTokIfdef}, {"%endif", kTokEndif},
    {"%else", kTokElse},
};
constexpr int kKeywordCount = int(sizeof gKeywords / sizeof gKeywords[0]);
bool gKeywordsSorted = false;

ScriptActions gActions = {ArchiveAddFiles, ArchiveAddDataBlock};
ScriptAssertHook gAssertHook = nullptr;
int gIncludeDepth = 0;
// The files of the scripts being read, outermost first, and what this run
// has read so far.
std::vector<std::string> gIncludeStack;
int gScriptFiles = 0;
int64_t gScriptBytes = 0;

int FoldChar(uint8_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Compares a keyword with the first n characters taken; a keyword that ends
// early compares below.
int CompareKeyword(const char* keyword, const char* taken, int n) {
  // Returns 0 while the characters taken are a beginning of the keyword, which is what lets
  // GetToken match one character at a time.
  for (int i = 0; i < n; i++) {
    if (keyword[i] == '\0') return -1;
    int d = FoldChar(uint8_t(keyword[i])) - FoldChar(uint8_t(taken[i]));
    if (d != 0) return d;
  }
  return 0;
}

bool IsWhite(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsAlnum(uint8_t c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int HexValue(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hook runs before assertFailed, which is still called if the hook returns.
void ScriptAssert(bool cond, const char* text, int line) {
  if (cond) return;
  if (gAssertHook) gAssertHook(text);
  assertFailed(text, kSourceName, line);
}
#define scrAssert(cond) ScriptAssert((cond), #cond, __LINE__)

}  // namespace

// The order must agree with CompareKeyword, case folded, because GetToken walks the table forward
// only.
void SortKeywords() {
  std::sort(gKeywords, gKeywords + kKeywordCount, [](const Keyword& a, const Keyword& b) {
    const char* p = a.text;
    const char* q = b.text;
    while (*p && FoldChar(uint8_t(*p)) == FoldChar(uint8_t(*q))) p++, q++;
    return FoldChar(uint8_t(*p)) < FoldChar(uint8_t(*q));
  });
  gKeywordsSorted = true;
}

// Returns the previous set, so that a caller can put it back.
ScriptActions scrSetActions(const ScriptActions& actions) {
  ScriptActions old = gActions;
  gActions = actions;
  return old;
}

ScriptAssertHook scrSetAssertHook(ScriptAssertHook hook) {
  ScriptAssertHook old = gAssertHook;
  gAssertHook = hook;
  return old;
}

// Clears what a run collects. The actions, the assert hook and the sorted keyword table are kept.
void scrResetState() {
  gDefines.clear();
  gCmdLineDefines.clear();
  gParseLevel = 0;
  std::memset(gParseSkip, 0, sizeof gParseSkip);
  gDataLength = 0;
  gTokenText[0] = '\0';
  gTokenValue = 0;
  gIncludeDepth = 0;
  gScriptErrors = 0;
  gIncludeStack.clear();
  gScriptFiles = 0;
  gScriptBytes = 0;
}

// --- Reader ---------------------------------------------------------------

void ScriptReader::Open(const char* name) {
  std::snprintf(m_fileName, sizeof m_fileName, "%s", name);
  std::vector<uint8_t> data;
  // Devices and pipes have no end to read up to.
  if (!plt::FileExists(name) || !plt::ReadWholeFile(name, &data)) {
    ThrowError("Error opening file %s", name);
    return;
  }
  OpenText(name, data.data(), data.size());
}

void ScriptReader::OpenText(const char* name, const void* data, size_t length) {
  // Copying m_fileName onto itself would be an overlapping snprintf, which is undefined.
  if (m_fileName != name) std::snprintf(m_fileName, sizeof m_fileName, "%s", name);
  // One spare byte, so that an empty file is an empty text rather than a
  // zero-sized block.
  m_block.assign(length + 1, 0);
  if (length) std::memcpy(m_block.data(), data, length);
  m_text = m_block.data();
  m_position = m_text;
  m_lineStart = m_text;
  m_line = 0;
  m_current = '\n';
  // The last byte of the file is never read.
  m_end = length ? m_text + length - 1 : m_text;
  m_savedPosition = m_position;
  m_savedChar = m_current;
  m_savedLine = m_line;
}

void ScriptReader::Close() {
  m_block.clear();
  m_block.shrink_to_fit();
  m_text = m_position = m_lineStart = m_end = m_savedPosition = nullptr;
  m_current = 0;
}

// The line number moves when a newline is left, not when it is reached, so a newline still belongs
// to the line it ends. m_position stands one past m_current. A zero byte in the text looks the
// same as the end.
void ScriptReader::NextChar() {
  if (m_current == '\n') {
    m_line++;
    m_lineStart = m_position;
  }
  if (m_position < m_end) {
    m_current = *m_position++;
  } else {
    m_current = 0;
  }
}

void ScriptReader::Save() {
  m_savedPosition = m_position;
  m_savedChar = m_current;
  m_savedLine = m_line;
}

// m_lineStart needs no saving: it moves only when a newline is left, and the lexer's look-ahead
// stops at the newline.
void ScriptReader::Restore() {
  m_position = m_savedPosition;
  m_current = m_savedChar;
  m_line = m_savedLine;
}

// Stops on ch without consuming it, and does not move if already there; the next GetToken starts
// after it.
void ScriptReader::SkipTo(uint8_t ch) {
  while (m_current != 0 && m_current != ch) NextChar();
}

// --- Lexer ----------------------------------------------------------------

int GetToken(ScriptReader& r) {
  if (!gKeywordsSorted) SortKeywords();
  gTokenText[0] = '\0';
  do {
    // Steps before looking, so each token must leave the reader on its own last character. That is
    // why the scans below save each accepted character and restore once they have read one too
    // many.
    r.NextChar();
  } while (IsWhite(r.m_current));
  if (r.m_current == 0) return kTokEnd;
  r.Save();

  // There are no escapes, and a string may span lines. The end of the text closes it just as a
  // quote does.
  if (r.m_current == '"') {
    int n = 0;
    for (;;) {
      r.NextChar();
      if (r.m_current == 0 || r.m_current == '"') break;
      if (n == kMaxTokenText) {
        gTokenText[n] = '\0';
        ScriptError(r, "String exceeds maximum string length");
        r.SkipTo('"');
        return kTokError;
      }
      gTokenText[n++] = char(r.m_current);
    }
    gTokenText[n] = '\0';
    return kTokString;
  }

  bool negative = false;
  // A minus counts only directly before a digit; otherwise the reader goes back and the character
  // is treated as the start of a keyword or symbol.
  if (r.m_current == '-') {
    r.NextChar();
    if (IsDigit(r.m_current))
      negative = true;
    else
      r.Restore();
  }
  if (IsDigit(r.m_current)) {
    uint32_t value = 0;
    bool hex = false;
    if (r.m_current == '0') {
      // Remembers the 0, so that a plain number such as 07 goes back to it and is read by the
      // decimal loop. With 0x1F the value goes 1, then 1 * 16 + 15 = 31.
      r.Save();
      r.NextChar();
      if (r.m_current == 'x' || r.m_current == 'X') {
        hex = true;
        for (;;) {
          r.NextChar();
          int d = HexValue(r.m_current);
          if (d < 0) break;
          value = value * 16u + uint32_t(d);
          r.Save();
        }
        r.Restore();
      } else {
        r.Restore();
      }
    }
    if (!hex) {
      for (;;) {
        // Unsigned arithmetic wraps instead of overflowing: 4294967295 ends up as -1 in
        // gTokenValue.
        value = value * 10u + uint32_t(r.m_current - '0');
        r.Save();
        r.NextChar();
        if (!IsDigit(r.m_current)) break;
      }
      r.Restore();
    }
    if (negative) value = 0u - value;
    gTokenValue = int32_t(value);
    return kTokNumber;
  }

  // Keywords are found as soon as the characters read spell one out.
  int row = 0;
  // The row never has to go back, since adding a character can only move the match down the sorted
  // table. For PRELOCK the walk stays on PRELOAD until the C, which sorts after A, moves it to the
  // next row.
  int n = 0;
  for (;;) {
    if (n == kMaxTokenText) break;
    gTokenText[n++] = char(r.m_current);
    gTokenText[n] = '\0';
    while (row < kKeywordCount && CompareKeyword(gKeywords[row].text, gTokenText, n) < 0) row++;
    if (row == kKeywordCount || CompareKeyword(gKeywords[row].text, gTokenText, n) > 0) break;
    if (gKeywords[row].text[n] == '\0') return gKeywords[row].token;
    r.NextChar();
  }

  // No keyword matched, so the same characters are read again from the first one as a symbol.
  r.Restore();
  n = 0;
  // Any other character becomes a symbol with empty text. It is still consumed, so the parser
  // always gets further.
  if (!IsAlnum(r.m_current)) {
    gTokenText[0] = '\0';
    return kTokSymbol;
  }
  for (;;) {
    if (n == kMaxTokenText) {
      gTokenText[n] = '\0';
      ScriptError(r, "Symbol exceeds maximum length");
      // Drops the rest of the long symbol, so that its tail is not taken for another token.
      while (IsAlnum(r.m_current)) {
        r.Save();
        r.NextChar();
      }
      r.Restore();
      return kTokError;
    }
    gTokenText[n++] = char(r.m_current);
    r.Save();
    r.NextChar();
    if (!IsAlnum(r.m_current)) break;
  }
  gTokenText[n] = '\0';
  r.Restore();
  return kTokSymbol;
}

// Only reports; the reader stays where it is and the caller chooses where to resume.
void ScriptError(ScriptReader& r, const char* message) {
  gScriptErrors++;
  std::string out;
  if (r.m_lineStart) {
    // Adds back the final byte that NextChar leaves out, but not the spare byte after the text.
    // For an empty file both ends are the same and nothing is printed.
    const uint8_t* stop = r.m_end + (r.m_end < r.m_text + r.m_block.size() - 1 ? 1 : 0);
    for (const uint8_t* p = r.m_lineStart; p < stop && *p != '\n'; p++)
      out += (*p >= 0x20 && *p < 0x7F) ? char(*p) : ' ';
    out += '\n';
    // A string spanning lines leaves the saved state on an earlier line.
    long count = r.m_savedPosition ? long(r.m_savedPosition - r.m_lineStart) : 0;
    if (count < 0) count = 0;
    // Each byte of the line was printed as one column, tabs included, so plain blanks line the
    // caret up just past the saved character.
    out.append(size_t(count), ' ');
    out += "^\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  ShownPrintf(stdout, "Error in %s line %d: %s\n\n", r.m_fileName, r.m_line, message);
}

// --- Parser ---------------------------------------------------------------

int AddDefine(const char* name, int32_t value) {
  scrAssert(gDefines.size() < size_t(kMaxDefines));
  gDefines.push_back({name, value});
  return int(gDefines.size()) - 1;
}

int AddCmdLineDefine(const char* name, int32_t value) {
  scrAssert(gCmdLineDefines.size() < size_t(kMaxCmdLineDefines));
  gCmdLineDefines.push_back({name, value});
  return int(gCmdLineDefines.size()) - 1;
}

namespace {

// Ignores case and the value, so a symbol defined as 0 still counts as defined.
bool IsCmdLineDefined(const char* name) {
  for (const ScriptDefine& d : gCmdLineDefines)
    if (strcasecmp(d.name.c_str(), name) == 0) return true;
  return false;
}

// Asked only just before an action is called. Skipped statements are still parsed in full, so
// their errors are counted and their symbols defined.
bool Skipping() { return gParseSkip[gParseLevel] != 0; }

// Reports and recovers at the next ';'.
bool Fail(ScriptReader& r, const char* message) {
  // When the offending token is itself the ';', SkipTo does not move and the next statement is not
  // lost.
  ScriptError(r, message);
  r.SkipTo(';');
  return false;
}

// The optional "AS [symbol =] number" after a name; tok holds the next token.
bool ParseAs(ScriptReader& r, int& tok, uint8_t& flags, int32_t& id) {
  // Without AS, tok is left for the caller. AS 5 sets only the id; AS NAME = 5 also adds NAME to
  // gDefines.
  if (tok != kTokAs) return true;
  tok = GetToken(r);
  if (tok == kTokSymbol) {
    char symbol[kMaxTokenText + 1];
    // The next GetToken overwrites gTokenText, so the name has to be copied first.
    std::memcpy(symbol, gTokenText, sizeof symbol);
    if (GetToken(r) != kTokEquals) return Fail(r, "Missing '='");
    if (GetToken(r) != kTokNumber) return Fail(r, "Constant expected");
    AddDefine(symbol, gTokenValue);
  } else if (tok != kTokNumber) {
    return Fail(r, "Constant expected");
  }
  id = gTokenValue;
  // Tells an id of 0 from no id at all.
  flags |= kFlagHasId;
  tok = GetToken(r);
  return true;
}

bool ParseFlag(ScriptReader& r, int tok, uint8_t& flags) {
  if (tok == kTokPreload) {
    flags |= kFlagPreload;
    return true;
  }
  if (tok == kTokPrelock) {
    flags |= kFlagPrelock;
    return true;
  }
  return Fail(r, "Unrecognized flag");
}

// The head both statements share: a string, then an optional AS clause.
// Leaves the token after them in tok.
bool ParseStatementHead(ScriptReader& r, char (&text)[kMaxTokenText + 1], uint8_t& flags, int32_t& id, int& tok) {
  if (GetToken(r) != kTokString) {
    Fail(r, "String constant exected");
    return false;
  }
  std::memcpy(text, gTokenText, sizeof text);
  flags = 0;
  id = 0;
  tok = GetToken(r);
  return ParseAs(r, tok, flags, id);
}

void ParseResource(ScriptReader& r) {
  char pattern[kMaxTokenText + 1];
  uint8_t flags;
  int32_t id;
  int tok;
  if (!ParseStatementHead(r, pattern, flags, id, tok)) return;
  // Only RESOURCE entries get this flag; ParseData never sets it.
  if (gNoEncrypt == 0) flags |= kFlagEncrypted;
  while (tok == kTokComma) {
    if (!ParseFlag(r, GetToken(r), flags)) return;
    tok = GetToken(r);
  }
  if (tok != kTokSemicolon) {
    Fail(r, "';' expected");
    return;
  }
  if (!Skipping()) gActions.addFiles(pattern, flags, id);
}

bool AppendData(ScriptReader& r, const void* data, int n) {
  if (gDataLength + n > kDataBufferSize) return Fail(r, "Data exceeds maximum data length");
  std::memcpy(gDataBuffer + gDataLength, data, size_t(n));
  gDataLength += n;
  return true;
}

void ParseData(ScriptReader& r) {
  char name[kMaxTokenText + 1];
  uint8_t flags;
  int32_t id;
  int tok;
  if (!ParseStatementHead(r, name, flags, id, tok)) return;
  while (tok == kTokComma) {
    if (!ParseFlag(r, GetToken(r), flags)) return;
    tok = GetToken(r);
  }
  // Flags are also accepted here without a comma before them. ParseFlag cannot fail on these two
  // tokens, so its result is not needed.
  while (tok == kTokPreload || tok == kTokPrelock) {
    ParseFlag(r, tok, flags);
    tok = GetToken(r);
  }
  if (tok != kTokColon) {
    Fail(r, "':' expected");
    return;
  }
  gDataLength = 0;
  for (;;) {
    tok = GetToken(r);
    if (tok == kTokString) {
      // The terminating zero is stored too: "AB" takes three bytes.
      if (!AppendData(r, gTokenText, int(std::strlen(gTokenText)) + 1)) return;
    } else if (tok == kTokNumber) {
      // Numbers are stored as four bytes, lowest first, whatever the host's byte order: 258
      // becomes 2, 1, 0, 0.
      uint8_t bytes[4] = {uint8_t(gTokenValue), uint8_t(uint32_t(gTokenValue) >> 8),
                          uint8_t(uint32_t(gTokenValue) >> 16), uint8_t(uint32_t(gTokenValue) >> 24)};
      if (!AppendData(r, bytes, 4)) return;
    } else {
      Fail(r, "Constant expected");
      return;
    }
    tok = GetToken(r);
    if (tok != kTokComma) break;
  }
  if (tok != kTokSemicolon) {
    Fail(r, "Semicolon expected");
    return;
  }
  if (!Skipping()) gActions.addDataBlock(name, flags, id);
}

void ParseEmit(ScriptReader& r) {
  if (GetToken(r) != kTokSymbol) {
    Fail(r, "Symbol name expected");
    return;
  }
  char symbol[kMaxTokenText + 1];
  std::memcpy(symbol, gTokenText, sizeof symbol);
  if (GetToken(r) != kTokEquals) {
    Fail(r, "Missing '='");
    return;
  }
  if (GetToken(r) != kTokNumber) {
    Fail(r, "Constant expected");
    return;
  }
  AddDefine(symbol, gTokenValue);
  // EMIT ends with its line rather than with a ';', and anything after the number is ignored.
  r.SkipTo('\n');
}

void ParseIfdef(ScriptReader& r) {
  if (GetToken(r) != kTokSymbol) {
    ScriptError(r, "Parameter error in ifdef");
    r.SkipTo('\n');
    return;
  }
  bool defined = IsCmdLineDefined(gTokenText);
  gParseLevel++;
  scrAssert(gParseLevel < kMaxParseLevels);
  // A block inside a skipped one stays skipped even if its symbol is defined, because it takes
  // over the value of the level above.
  gParseSkip[gParseLevel] = defined ? gParseSkip[gParseLevel - 1] : 1;
}

void ParseInclude(ScriptReader& r) {
  if (GetToken(r) != kTokInclude) {
    ScriptError(r, "Unknown directive");
    r.SkipTo('\n');
    return;
  }
  if (GetToken(r) != kTokString) {
    ScriptError(r, "String constant exected");
    return;
  }
  if (gIncludeDepth >= kMaxIncludeDepth) {
    ScriptError(r, "Includes nested too deeply");
    return;
  }
  char name[kMaxTokenText + 1];
  // Parsing the included script overwrites gTokenText, so the name needs its own copy.
  std::memcpy(name, gTokenText, sizeof name);
  char path[kMaxScriptPath] = {};
  std::memcpy(path, name, std::min(std::strlen(name), sizeof path - 1));
  EnsureExtension(path, int32_t(sizeof path), ".RFS");
  std::string id = plt::FileIdentity(path);
  // A file without an identity cannot be matched against the stack; the depth limit above still
  // stops it from including itself forever.
  if (!id.empty() && std::find(gIncludeStack.begin(), gIncludeStack.end(), id) != gIncludeStack.end()) {
    ScriptError(r, "Include cycle: the script is already being read");
    return;
  }
  // The length is asked for before the file is loaded, so an oversized script is refused without
  // reading it.
  if (gScriptFiles >= kMaxScriptFiles || gScriptBytes + plt::FileLength(path) > kMaxScriptBytes) {
    ScriptError(r, "Too many included scripts in one run");
    return;
  }
  ParseScript(name);
}

}  // namespace

void ParseScriptReader(ScriptReader& r) {
  gParseLevel = 0;
  gParseSkip[0] = 0;
  for (;;) {
    int tok = GetToken(r);
    switch (tok) {
      case kTokEnd:
        return;
      case kTokHash:
        ParseInclude(r);
        break;
      case kTokComment:
        r.SkipTo('\n');
        break;
      case kTokResource:
        ParseResource(r);
        break;
      case kTokData:
        ParseData(r);
        break;
      case kTokEmit:
        ParseEmit(r);
        break;
      case kTokIfdef:
        ParseIfdef(r);
        break;
      case kTokElse:
        if (gParseLevel == 0) {
          ScriptError(r, "Unexpected else");
        } else if (gParseSkip[gParseLevel - 1] == 0) {
          // Flips only when the enclosing level is active; inside a skipped block both branches
          // stay skipped.
          gParseSkip[gParseLevel] = gParseSkip[gParseLevel] ? 0 : 1;
        }
        r.SkipTo('\n');
        break;
      case kTokEndif:
        if (gParseLevel == 0)
          ScriptError(r, "Unexpected Endif");
        else
          gParseLevel--;
        r.SkipTo('\n');
        break;
      default:
        Fail(r, "Syntax error");
        break;
    }
  }
}

void ParseScript(const char* name) {
  char path[kMaxScriptPath];
  // A name cut to fit could open a different file, so one that is too long is an error.
  if (std::strlen(name) >= sizeof path) {
    ThrowError("Error opening file %s", name);
    return;
  }
  std::snprintf(path, sizeof path, "%s", name);
  EnsureExtension(path, int32_t(sizeof path), ".RFS");
  ScriptReader reader;
  reader.Open(path);
  gScriptFiles++;
  gScriptBytes += int64_t(reader.m_block.size());
  // Pushed before parsing, so that an include inside this script finds it on the stack. The
  // outermost script counts towards the file and byte totals as well.
  gIncludeStack.push_back(plt::FileIdentity(path));
  gIncludeDepth++;
  ParseScriptReader(reader);
  gIncludeDepth--;
  gIncludeStack.pop_back();
  reader.Close();
}

bool WriteHeaderFile(const char* archivePath) {
  char path[kMaxArchivePath];
  if (std::strlen(archivePath) >= sizeof path) {
    ShownPrintf(stdout, "ERROR: Can't Create header file %s\n", archivePath);
    return false;
  }
  std::snprintf(path, sizeof path, "%s", archivePath);
  ReplaceExtension(path, int32_t(sizeof path), ".H");
  ShownPrintf(stdout, "Creating header file %s\n", path);

  // The guard is a macro name: a file name may hold characters that are not.
  std::string guard = plt::SplitPath(archivePath).name;
  // A name of my-data gives the guard __MY_DATA_H. The cast matters because isalnum is undefined
  // for negative char values.
  for (char& c : guard) c = std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(c)) : '_';

  std::string text;
  // Lines end in CR LF on every platform.
  auto line = [&text](const std::string& s) { text += s + "\r\n"; };
  line("/" + std::string(79, '*'));
  line("\tZORF generated header file");
  line("\tDo not modify directly");
  line(std::string(79, '*') + "/");
  line("");
  line("#ifndef __" + guard + "_H");
  line("#define __" + guard + "_H");
  line("");
  for (const ScriptDefine& d : gDefines) {
    // Symbols from the lexer have at most kMaxTokenText characters; the 64 spare bytes hold the
    // directive, the padding and a value of up to 11 characters.
    char buf[kMaxTokenText + 64];
    std::snprintf(buf, sizeof buf, "#define %-20s %d", d.name.c_str(), int(d.value));
    line(buf);
  }
  line("");
  line("#endif\t// __" + guard + "_H");

  std::string error;
  if (!plt::WriteFileAtomic(path, text.data(), text.size(), &error)) {
    ShownPrintf(stdout, "ERROR: Can't Create header file %s\n", path);
    return false;
  }
  return true;
}
