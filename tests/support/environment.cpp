/*
 * Builds a child's environment from the inherited one, with the given changes applied in order.
 */
#include "tests/support/environment.h"

#include <algorithm>

extern char** environ;

ChildEnvironment::ChildEnvironment(const std::vector<std::string>& changes) {
  for (char** e = environ; *e; e++) vars_.emplace_back(*e);
  for (const std::string& change : changes) {
    size_t eq = change.find('=');
    // The added '=' keeps a change of HOME from also removing HOMEPAGE.
    std::string name = change.substr(0, eq) + "=";
    std::erase_if(vars_, [&](const std::string& v) { return v.compare(0, name.size(), name) == 0; });
    if (eq != std::string::npos && eq + 1 < change.size()) vars_.push_back(change);
  }
  // Pointers are taken last, since growing vars_ could move its strings.
  for (std::string& v : vars_) pointers_.push_back(v.data());
  pointers_.push_back(nullptr);
}
