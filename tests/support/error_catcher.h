// Installs an error handler that records the message and returns, so tests
// can watch fatal paths in-process; the destructor restores the default.
#pragma once

#include <string>

class ErrorCatcher {
 public:
  ErrorCatcher();
  ~ErrorCatcher();
  // The last message raised since construction or Clear(), empty for none.
  const std::string& message() const;
  void Clear();
};
