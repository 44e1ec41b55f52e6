// The archive script language (.RFS): reader, lexer and parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxTokenText = 256;
constexpr int kMaxParseLevels = 5;
constexpr int kMaxDefines = 1000;
constexpr int kMaxCmdLineDefines = 5;
constexpr int kDataBufferSize = 1024;
// Includes nest at most this deep; a script already being read is never
// included again (a cycle), and a run reads at most kMaxScriptFiles scripts
// of kMaxScriptBytes together, so that scripts that include one another
// many times over end in a message, not in hours of work.
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxScriptFiles = 1000;
constexpr int64_t kMaxScriptBytes = 64ll << 20;
constexpr int kMaxScriptPath = 144;

enum TokenKind : int {
  kTokError = 0,
  kTokEnd = 1,
  kTokString = 2,
  kTokNumber = 3,
  kTokSymbol = 4,
  kTokComma = 5,
  kTokSemicolon = 6,
  kTokColon = 7,
  kTokEquals = 8,
  kTokHash = 9,
  kTokComment = 10,
  kTokInclude = 11,
  kTokResource = 12,
  kTokAs = 13,
  kTokPreload = 14,
  kTokPrelock = 15,
  kTokData = 16,
  kTokLoad = 17,
  kTokEmit = 18,
  kTokIfdef = 19,
  kTokEndif = 20,
  kTokElse = 21,
};

class ScriptReader {
 public:
  ScriptReader() = default;
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Reads the whole file; fatal when it cannot be opened.
  void Open(const char* name);
  // The same over text already in memory.
  void OpenText(const char* name, const void* data, size_t length);
  void Close();

  void NextChar();
  void Save();
  void Restore();
  void SkipTo(uint8_t ch);

  std::vector<uint8_t> m_block;
  const uint8_t* m_text = nullptr;
  uint8_t m_current = 0;
  const uint8_t* m_position = nullptr;
  const uint8_t* m_lineStart = nullptr;
  const uint8_t* m_end = nullptr;
  const uint8_t* m_savedPosition = nullptr;
  uint8_t m_savedChar = 0;
  int32_t m_savedLine = 0;
  int32_t m_line = 0;
  char m_fileName[kMaxScriptPath] = {};
};

extern char gTokenText[kMaxTokenText + 1];
extern int32_t gTokenValue;
extern int32_t gParseLevel;
extern int32_t gParseSkip[kMaxParseLevels];
extern uint8_t gDataBuffer[kDataBufferSize];
extern int32_t gDataLength;
// Errors reported by ScriptError in this run; a run with any fails.
extern int32_t gScriptErrors;

struct ScriptDefine {
  std::string name;
  int32_t value;
};
extern std::vector<ScriptDefine> gDefines;
extern std::vector<ScriptDefine> gCmdLineDefines;

void SortKeywords();
int GetToken(ScriptReader& reader);
void ScriptError(ScriptReader& reader, const char* message);
void ParseScript(const char* name);
// Parses an already opened reader (the body of ParseScript).
void ParseScriptReader(ScriptReader& reader);
int AddDefine(const char* name, int32_t value);
int AddCmdLineDefine(const char* name, int32_t value);

// What the statements carry out; the archive tool's builder by default.
struct ScriptActions {
  void (*addFiles)(const char* pattern, uint8_t flags, int32_t id);
  void (*addDataBlock)(char* name, uint8_t flags, int32_t id);
};
ScriptActions scrSetActions(const ScriptActions& actions);

// Called before a failed script assertion ends the program; a fuzz driver
// installs one that throws so that the run goes on.
using ScriptAssertHook = void (*)(const char* cond);
ScriptAssertHook scrSetAssertHook(ScriptAssertHook hook);

// Writes the symbol table as a C header beside the archive (its extension
// replaced by ".H"); false, with a message printed, when it cannot be written.
bool WriteHeaderFile(const char* archivePath);

// Back to the start state: tables emptied, nesting cleared.
void scrResetState();
