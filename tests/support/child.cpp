#include "tests/support/child.h"

#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

void EndWithParent(pid_t parent, int signal) {
  if (::prctl(PR_SET_PDEATHSIG, signal) != 0 || ::getppid() != parent) _exit(126);
}

ChildResult RunInChild(const std::function<void()>& body) {
  ChildResult result;
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return result;
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    EndWithParent(parent);
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::close(fds[1]);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
