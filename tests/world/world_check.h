// Test helpers for the world: a list-invariant checker and a catcher for
// fatal errors whose handler returns.
#pragma once

#include <string>

// Empty when every used sprite is in exactly one sector list and one status
// list that its sectnum and statnum name, every free sprite is on the free
// status list, and each head's prev names its tail; else what is wrong.
std::string CheckSpriteLists();

// Installs a handler that records the message and returns; the destructor
// restores the default handler.
class ErrorCatcher {
 public:
  ErrorCatcher();
  ~ErrorCatcher();
  // The last message raised since construction or Clear(), empty for none.
  const std::string& message() const;
  void Clear();
};
