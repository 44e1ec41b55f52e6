/*
 * Routes errors to a handler that keeps the latest text in one global string, shared by every
 * ErrorCatcher alive.
 */
#include "tests/support/error_catcher.h"

#include "src/lib/error.h"

namespace {
std::string gCaught;
void Catch(const ErrorInfo& info) { gCaught = info.text; }
}  // namespace

ErrorCatcher::ErrorCatcher() { Clear(); }
ErrorCatcher::~ErrorCatcher() { errResetState(); }
const std::string& ErrorCatcher::message() const { return gCaught; }
void ErrorCatcher::Clear() {
  errResetState();
  errSetHandler(Catch);
  gCaught.clear();
}
