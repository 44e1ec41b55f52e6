// Fatal errors and assertions of the game code.
//
// Each source file names itself once:
//   static constexpr char kSourceName[] = "src\\resource";
// and raises with ThrowError("...", ...) or checks with dassert(cond).
#pragma once

#include <cstdint>

struct ErrorInfo {
  const char* file;
  int32_t line;
  const char* text;  // valid only while the handler runs
};

using ErrorHandler = void (*)(const ErrorInfo& info);

constexpr int kErrorMessageMax = 255;

void errSetSource(const char* file, int line);
// Only the first call of a run reaches the handler; later ones format and return.
void errRaise(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
ErrorHandler errSetHandler(ErrorHandler handler);
void errDefaultHandler(const ErrorInfo& info);
const char* errGetMessage();
bool errGetRaised();
[[noreturn]] void assertFailed(const char* cond, const char* file, int line);
void dbgPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Puts the module back into its start state; for tests that install a
// handler that returns.
void errResetState();

#define ThrowError(...) (errSetSource(kSourceName, __LINE__), errRaise(__VA_ARGS__))
#define dassert(cond) ((cond) ? (void)0 : assertFailed(#cond, kSourceName, __LINE__))
