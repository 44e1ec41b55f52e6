// The environment of a program a test starts with one of its own (execve):
// the test's, where each variable the test sets takes the place of the one
// inherited.  A program reads the first entry of a name, so one added after
// the inherited would be no change at all.  Built before the fork: nothing
// is allocated in the child.
#pragma once

#include <string>
#include <vector>

class ChildEnvironment {
 public:
  // NAME=value sets NAME, NAME= (or NAME) leaves it out; a later change of
  // a name takes the place of an earlier one.
  explicit ChildEnvironment(const std::vector<std::string>& changes);
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  // For execve: valid while the object lives.
  char** envp() { return pointers_.data(); }

 private:
  std::vector<std::string> vars_;
  std::vector<char*> pointers_;
};
