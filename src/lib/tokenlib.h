// Token reader: text held in memory read as blank-separated tokens, whole
// lines and raw lines, with a line number for the messages.
#pragma once

#include <cstdint>

constexpr int kMaxTokenFiles = 20;
constexpr int kMaxTokenLength = 128;

struct TokenFile {
  char name[128];
  char* start;   // own copy of the text
  char* pos;
  char* end;     // one past the last byte; the text is not terminated
  int32_t line;
  int32_t unget;
};

extern TokenFile* tokenfiles[kMaxTokenFiles];
extern int32_t tokenlibrarycalled;
// The last token, line or raw line read, on any handle.
extern char token[kMaxTokenLength];

int32_t TOKEN_New();
void TOKEN_Free(int32_t handle);
int32_t TOKEN_Parse(const char* data, int32_t length, const char* filename);
int32_t TOKEN_Load(const char* filename);
void TOKEN_Reset(int32_t handle);
int32_t TOKEN_GetLineNumber(int32_t handle);
void TOKEN_CheckOverflow(int32_t handle);
void TOKEN_SkipWhiteSpace(int32_t handle, bool crossline);
void TOKEN_SkipNonToken(int32_t handle, bool crossline);
bool TOKEN_TokenAvailable(int32_t handle, bool crossline);
bool TOKEN_CommentAvailable(int32_t handle, bool crossline);
void TOKEN_Get(int32_t handle, bool crossline);
void TOKEN_UnGet(int32_t handle);
void TOKEN_GetLine(int32_t handle, bool crossline);
void TOKEN_GetRaw(int32_t handle);
bool TOKEN_GetSpecific(int32_t handle, const char* text);
void TOKEN_GetInteger(int32_t handle, int32_t* number, bool crossline);
void TOKEN_GetDouble(int32_t handle, double* number, bool crossline);
int32_t TOKEN_LinesInFile(int32_t handle);

// Advances to the next line feed; true when the end came first.
bool SkipToEOL(char** cursor, const char* end);
