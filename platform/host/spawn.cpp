/*
 * Runs a program, found through PATH, with no arguments and this process's environment, and waits
 * for it. True means it started; its exit status is not passed on.
 */
#include "platform/spawn.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace plt {

bool SpawnAndWait(const char* program, std::string* error) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    // posix_spawnp returns the error code itself, so errno is not used.
    if (error) *error = std::strerror(rc);
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  return true;
}

}  // namespace plt
