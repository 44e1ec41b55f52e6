/*
 * Splits texts held in memory into words, lines and numbers, each text reached through a handle
 * into tokenfiles. TOKEN_Load reads a file and passes it to TOKEN_Parse, which stores a copy; the
 * getters then move that copy's pos forward, most of them through StartToken, which passes white
 * space and comments. Results land in the one global token buffer shared by all handles, so a
 * caller must use or copy a token before the next read. The stored text has no terminator, so
 * scans are bounded by end.
 */
#include "src/lib/tokenlib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/lib/file_lib.h"
#include "src/lib/util_lib.h"

TokenFile* tokenfiles[kMaxTokenFiles];
int32_t tokenlibrarycalled = 0;
char token[kMaxTokenLength];

namespace {

// Errors may return (report-and-return mode), so every reader below stays
// inside the text and always makes progress whatever Error does.

TokenFile* Check(int32_t handle, const char* op) {
  if (handle < 0 || handle >= kMaxTokenFiles || !tokenfiles[handle]) {
    Error("%s: not a valid tokenhandle\n", op);
    return nullptr;
  }
  return tokenfiles[handle];
}

bool AtEnd(const TokenFile* t) { return t->pos >= t->end; }

// The cast keeps bytes above 127 from comparing as negative where char is signed, so they belong
// to tokens. Every control character, zero included, counts as white.
bool White(char c) { return uint8_t(c) <= 32; }

bool CommentStart(char c) { return c == ';' || c == '#'; }

bool Overflow(TokenFile* t) {
  if (!AtEnd(t)) return false;
  Error("End of token file reached prematurely reading %s\n", t->name);
  return true;
}

// Skips white space; false when it stopped on an error.
bool SkipWhite(TokenFile* t, bool crossline) {
  // Running out of text is an error here, not a quiet end, so callers that expect an end ask
  // TOKEN_TokenAvailable first.
  if (Overflow(t)) return false;
  while (White(*t->pos)) {
    char c = *t->pos++;
    if (c == '\n') {
      if (!crossline) {
        Error("Line %i is incomplete\nin file %s\n", t->line, t->name);
        return false;
      }
      t->line++;
    }
    if (Overflow(t)) return false;
  }
  return true;
}

bool SkipNonToken(TokenFile* t, bool crossline) {
  for (;;) {
    if (!SkipWhite(t, crossline)) return false;
    if (!CommentStart(*t->pos)) return true;
    // This stops on the line feed, not after it, so the next SkipWhite counts the line or, without
    // crossline, reports it as incomplete.
    SkipToEOL(&t->pos, t->end);
  }
}

// Looks ahead with a pointer of its own, so neither pos nor line moves and no error is raised.
// With comments set, a comment character counts as something found.
bool Available(const TokenFile* t, bool crossline, bool comments) {
  const char* p = t->pos;
  while (p < t->end) {
    char c = *p;
    // Tested before White, which would also accept a line feed and so cross the line.
    if (c == '\n' && !crossline) return false;
    if (White(c)) {
      p++;
      continue;
    }
    if (comments || !CommentStart(c)) return true;
    while (p < t->end && *p != '\n') p++;
  }
  return false;
}

// Length up to the next line feed or the end.
int32_t LineLength(const TokenFile* t) {
  const char* p = t->pos;
  while (p < t->end && *p != '\n') p++;
  return int32_t(p - t->pos);
}

}  // namespace

bool SkipToEOL(char** cursor, const char* end) {
  while (*cursor < end && **cursor != '\n') (*cursor)++;
  return *cursor >= end;
}

int32_t TOKEN_New() {
  if (!tokenlibrarycalled) {
    tokenlibrarycalled = 1;
    for (auto& slot : tokenfiles) slot = nullptr;
  }
  for (int32_t i = 0; i < kMaxTokenFiles; i++) {
    if (tokenfiles[i]) continue;
    auto* t = static_cast<TokenFile*>(SafeMalloc(sizeof(TokenFile)));
    if (!t) return -1;
    std::memset(t, 0, sizeof *t);
    tokenfiles[i] = t;
    return i;
  }
  Error("TOKEN_New: No free token file slots available\n");
  return -1;
}

void TOKEN_Free(int32_t handle) {
  // A bad or already freed handle is passed over quietly, unlike in the calls that go through
  // Check.
  if (handle < 0 || handle >= kMaxTokenFiles || !tokenfiles[handle]) return;
  TokenFile* t = tokenfiles[handle];
  if (t->start) SafeFree(t->start);
  SafeFree(t);
  tokenfiles[handle] = nullptr;
}

int32_t TOKEN_Parse(const char* data, int32_t length, const char* filename) {
  int32_t handle = TOKEN_New();
  if (handle < 0) return -1;
  TokenFile* t = tokenfiles[handle];
  if (length < 0) length = 0;
  // At least one byte is asked for, so a null start means a failed allocation even when the text
  // is empty.
  t->start = static_cast<char*>(SafeMalloc(length > 0 ? length : 1));
  if (!t->start) {
    TOKEN_Free(handle);
    return -1;
  }
  // The text is copied, so data stays the caller's; TOKEN_Load relies on this when it frees its
  // buffer straight afterwards.
  if (length > 0) std::memcpy(t->start, data, size_t(length));
  t->end = t->start + length;
  std::snprintf(t->name, sizeof t->name, "%s", filename);
  TOKEN_Reset(handle);
  return handle;
}

int32_t TOKEN_Load(const char* filename) {
  void* buffer = nullptr;
  int32_t length = LoadFile(filename, &buffer);
  if (!buffer) return -1;
  int32_t handle = TOKEN_Parse(static_cast<char*>(buffer), length, filename);
  SafeFree(buffer);
  return handle;
}

void TOKEN_Reset(int32_t handle) {
  TokenFile* t = Check(handle, "TOKEN_Reset");
  if (!t) return;
  t->pos = t->start;
  t->line = 1;
  t->unget = 0;
}

int32_t TOKEN_GetLineNumber(int32_t handle) {
  TokenFile* t = Check(handle, "TOKEN_GetLineNumber");
  return t ? t->line : 0;
}

void TOKEN_CheckOverflow(int32_t handle) {
  TokenFile* t = Check(handle, "TOKEN_CheckOverflow");
  if (t) Overflow(t);
}

void TOKEN_SkipWhiteSpace(int32_t handle, bool crossline) {
  TokenFile* t = Check(handle, "TOKEN_SkipWhiteSpace");
  if (t) SkipWhite(t, crossline);
}

void TOKEN_SkipNonToken(int32_t handle, bool crossline) {
  TokenFile* t = Check(handle, "TOKEN_SkipNonToken");
  if (t) SkipNonToken(t, crossline);
}

bool TOKEN_TokenAvailable(int32_t handle, bool crossline) {
  TokenFile* t = Check(handle, "TOKEN_TokenAvailable");
  return t && Available(t, crossline, false);
}

bool TOKEN_CommentAvailable(int32_t handle, bool crossline) {
  TokenFile* t = Check(handle, "TOKEN_CommentAvailable");
  return t && Available(t, crossline, true);
}

namespace {

// The file positioned at the start of the next token; null when the handle is
// bad, nothing is left, or an ungot token stands (token keeps it).
TokenFile* StartToken(int32_t handle, const char* caller, bool crossline) {
  TokenFile* t = Check(handle, caller);
  if (!t) return nullptr;
  // Clearing the flag and returning null makes the getter leave token as it was, which hands the
  // same token out again. Only one step back is possible, and a read through another handle in
  // between would replace the text. TOKEN_GetLine then also yields just that token, not a line.
  if (t->unget) {
    t->unget = 0;
    return nullptr;
  }
  // Emptied first, so a read that fails leaves an empty token and not the previous one.
  token[0] = '\0';
  return SkipNonToken(t, crossline) ? t : nullptr;
}

}  // namespace

void TOKEN_Get(int32_t handle, bool crossline) {
  TokenFile* t = StartToken(handle, "TOKEN_Get", crossline);
  if (!t) return;
  int32_t n = 0;
  // A comment character ends a token even without a space: "abc;note" gives "abc", and the rest is
  // skipped by the next read.
  while (!AtEnd(t) && !White(*t->pos) && !CommentStart(*t->pos)) {
    if (n == kMaxTokenLength - 1) {
      // The shortened token is terminated before Error is called, and the loop after it drops the
      // remainder, so that the next read does not start in the middle of a word.
      token[n] = '\0';
      Error("Token too large on line %i\nin file %s\n", t->line, t->name);
      while (!AtEnd(t) && !White(*t->pos) && !CommentStart(*t->pos)) t->pos++;
      return;
    }
    token[n++] = *t->pos++;
  }
  token[n] = '\0';
}

void TOKEN_UnGet(int32_t handle) {
  TokenFile* t = Check(handle, "TOKEN_UnGet");
  if (t) t->unget = 1;
}

void TOKEN_GetLine(int32_t handle, bool crossline) {
  TokenFile* t = StartToken(handle, "TOKEN_GetLine", crossline);
  if (!t) return;
  // The line runs from the next token to the line feed, with later spaces and comments kept: "  a
  // b ;c" gives "a b ;c". The line feed stays unread, for the next skip to count.
  int32_t length = LineLength(t);
  if (length >= kMaxTokenLength - 1) {
    Error("Token too large on line %i\nin file %s\n", t->line, t->name);
    length = kMaxTokenLength - 2;
    std::memcpy(token, t->pos, size_t(length));
    token[length] = '\0';
    SkipToEOL(&t->pos, t->end);
    return;
  }
  std::memcpy(token, t->pos, size_t(length));
  token[length] = '\0';
  t->pos += length;
}

void TOKEN_GetRaw(int32_t handle) {
  TokenFile* t = Check(handle, "TOKEN_GetRaw");
  if (!t) return;
  // The zeros serve as the terminator for the copy below, and leave token empty when an error
  // returns early.
  std::memset(token, 0, sizeof token);
  // SkipWhite is used and not SkipNonToken, so a comment line is returned as text.
  if (!SkipWhite(t, true)) return;
  int32_t length = LineLength(t);
  // The longest line accepted is kMaxTokenLength - 2 bytes, which leaves room for its line feed
  // and a final zero.
  if (length >= kMaxTokenLength - 1) {
    Error("Token too large on line %i\nin file %s\n", t->line, t->name);
    SkipToEOL(&t->pos, t->end);
    return;
  }
  // Only the line and its own line feed, never the byte past the text.
  int32_t copy = length + (t->pos + length < t->end ? 1 : 0);
  std::memcpy(token, t->pos, size_t(copy));
  t->pos += length;
}

bool TOKEN_GetSpecific(int32_t handle, const char* text) {
  TokenFile* t = Check(handle, "TOKEN_GetSpecific");
  if (!t) return false;
  // Asking first means that a missing text ends in false without the end-of-file error. The match
  // is on a whole token and by case; on success reading goes on right after it, on failure the
  // text has been read through.
  while (Available(t, true, false)) {
    TOKEN_Get(handle, true);
    if (std::strcmp(token, text) == 0) return true;
  }
  return false;
}

void TOKEN_GetInteger(int32_t handle, int32_t* number, bool crossline) {
  if (!Check(handle, "TOKEN_GetInteger")) return;
  // A failed read leaves token empty, which atoi turns into 0; "12abc" gives 12. A bad handle
  // leaves *number unchanged.
  TOKEN_Get(handle, crossline);
  *number = int32_t(std::atoi(token));
}

void TOKEN_GetDouble(int32_t handle, double* number, bool crossline) {
  if (!Check(handle, "TOKEN_GetDouble")) return;
  TOKEN_Get(handle, crossline);
  *number = std::strtod(token, nullptr);
}

int32_t TOKEN_LinesInFile(int32_t handle) {
  TokenFile* t = Check(handle, "TOKEN_LinesInFile");
  if (!t) return 0;
  // The saved copy restores pos, line and unget at the end, so counting does not disturb a read in
  // progress, though token is overwritten.
  TokenFile saved = *t;
  t->pos = t->start;
  t->line = 1;
  t->unget = 0;
  int32_t lines = 0;
  // Only lines that hold a token count: the four lines "a", an empty one, ";x" and "b" give 2.
  while (Available(t, true, false)) {
    char* before = t->pos;
    TOKEN_GetLine(handle, true);
    lines++;
    // Ends the count if a read took nothing, which would otherwise repeat for ever.
    if (t->pos == before) break;
  }
  *t = saved;
  return lines;
}
