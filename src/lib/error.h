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
  // As raised, valid only while the handler runs; the default handler
  // prints it as shown.h shows outside text.
  const char* text;
};

using ErrorHandler = void (*)(const ErrorInfo& info);

constexpr int kErrorMessageMax = 255;

void errSetSource(const char* file, int line);
// Only the first call of a run reaches the handler; later ones format and return.
void errRaise(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
ErrorHandler errSetHandler(ErrorHandler handler);
ErrorHandler errGetHandler();
void errDefaultHandler(const ErrorInfo& info);
// The line the default handler prints for the run's first error, from its
// raise on (a handler that waits may be cut short); null before.
const char* errGetMessage();
bool errGetRaised();
[[noreturn]] void assertFailed(const char* cond, const char* file, int line);
void dbgPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Puts the module back into its start state; for tests that install a
// handler that returns.
void errResetState();

// A refusal section, for work on outside data that must fail without ending
// the program (loading a saved game).  While one is open, errRaise keeps the
// first message and returns to its caller instead of reaching the handler,
// and later raises are dropped; the routines that raise go on as their
// contract says after a handler that returns (they report failure).  The
// section leaves the handler and the error state as it found them.
// Sections do not nest; assertions still end the program.
class ErrorTrap {
 public:
  ErrorTrap();
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool raised() const { return raised_; }
  // The first message, empty when nothing was raised.
  const char* message() const { return message_; }

 private:
  friend void errRaise(const char* fmt, ...);
  bool raised_ = false;
  char message_[kErrorMessageMax + 1] = {};
};
// True while a section is open and has caught a raise.
bool errTrapped();

#define ThrowError(...) (errSetSource(kSourceName, __LINE__), errRaise(__VA_ARGS__))
#define dassert(cond) ((cond) ? (void)0 : assertFailed(#cond, kSourceName, __LINE__))
