/*
 * Copies the words into static storage and gives plt::SetArgs a null-terminated argv over them,
 * its count without the null.
 */
#include "tests/support/command_line.h"

#include "platform/args.h"

void SetCommandLine(std::vector<std::string> words) {
  static std::vector<std::string> keep;
  static std::vector<char*> argv;
  keep = std::move(words);
  argv.clear();
  for (std::string& w : keep) argv.push_back(w.data());
  argv.push_back(nullptr);
  plt::SetArgs(int(keep.size()), argv.data());
}
