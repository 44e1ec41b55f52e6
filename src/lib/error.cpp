/*
 * Formats a raised error and sends it either to the open ErrorTrap or to the installed handler,
 * which by default restores the terminal, prints and exits. The source position is set by a
 * separate call just before the raise, and the state is shared by the whole program. Failed
 * assertions bypass both trap and handler.
 */
#include "src/lib/error.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/exit.h"
#include "src/lib/shown.h"

static constexpr char kSourceName[] = "src\\error";

namespace {
const char* gErrFile = "";
int gErrLine = 0;
ErrorHandler gErrHandler = errDefaultHandler;
bool gErrReentry = false;
bool gErrRaised = false;
std::string gErrLastLine;
ErrorTrap* gTrap = nullptr;

std::string ShownLine(const ErrorInfo& info) {
  return std::string(info.file) + "(" + std::to_string(info.line) + "): " + ShownText(info.text) + "\n";
}
}  // namespace

void errSetSource(const char* file, int line) {
  gErrFile = file ? file : "";
  gErrLine = line;
}

void errRaise(const char* fmt, ...) {
  char text[kErrorMessageMax + 1];
  va_list args;
  va_start(args, fmt);
  // Messages may embed text from files: the bound keeps them in their buffer.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (gTrap) {
    // A trapped raise leaves gErrRaised and gErrReentry alone, so a later error outside the
    // section still reaches the handler.
    if (!gTrap->raised_) {
      gTrap->raised_ = true;
      std::snprintf(gTrap->message_, sizeof gTrap->message_, "%s", text);
    }
    return;
  }
  gErrRaised = true;
  if (gErrReentry) return;
  // Stays set until errResetState, so an error raised inside the handler cannot call it again.
  gErrReentry = true;
  ErrorInfo info{gErrFile, gErrLine, text};
  gErrLastLine = ShownLine(info);
  gErrHandler(info);
}

ErrorHandler errSetHandler(ErrorHandler handler) {
  ErrorHandler old = gErrHandler;
  gErrHandler = handler ? handler : errDefaultHandler;
  return old;
}

ErrorHandler errGetHandler() { return gErrHandler; }

void errDefaultHandler(const ErrorInfo& info) {
  gErrLastLine = ShownLine(info);
  // Give the terminal back first, or the message is lost on the text screen.
  plt::RunRestoreHooks();
  std::fwrite(gErrLastLine.data(), 1, gErrLastLine.size(), stdout);
  plt::ExitNow(1);
}

const char* errGetMessage() { return gErrRaised ? gErrLastLine.c_str() : nullptr; }

bool errGetRaised() { return gErrRaised; }

void assertFailed(const char* /*cond*/, const char* file, int line) {
  plt::SetTextMode();
  plt::RunRestoreHooks();
  char text[64 + kErrorMessageMax];
  std::snprintf(text, sizeof text, "ERROR (%i) %s", line, file);
  std::printf("%s\n", text);
  std::fflush(nullptr);
  plt::DebugBreak();
  plt::ExitRun(1, text);
}

void dbgPrintf(const char* /*fmt*/, ...) {}

ErrorTrap::ErrorTrap() {
  // The destructor sets gTrap to null and restores no outer section, so nesting has to stop here.
  dassert(gTrap == nullptr);
  gTrap = this;
}

ErrorTrap::~ErrorTrap() { gTrap = nullptr; }

bool errTrapped() { return gTrap && gTrap->raised(); }

void errResetState() {
  gErrFile = "";
  gErrLine = 0;
  gErrHandler = errDefaultHandler;
  gErrReentry = false;
  gErrRaised = false;
  gErrLastLine.clear();
}
