// Running code whose fate is to end the process: the body runs in a forked
// child with its standard output captured.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
  int exitCode = -1;   // when the child exited
  int signal = 0;      // when it was killed by a signal
  std::string out;     // everything it wrote to standard output
};

// A body that returns ends the child with code 0 without exit handlers.
ChildResult RunInChild(const std::function<void()>& body);
