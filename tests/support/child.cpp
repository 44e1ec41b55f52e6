/*
 * Forks the tests' child processes and collects how they end. RunInChild and RunLimited take the
 * output through a pipe and reap the child themselves; Spawn sends output to a file or descriptor
 * and returns the pid, which leaves the waiting to its caller. In each of them the child calls
 * EndWithParent before anything else. The /proc readers at the end find the processes that a child
 * started in turn.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/support/environment.h"
#include "tests/support/time_limits.h"

// The order matters: a parent that ended before prctl would never trigger the signal, so its pid
// is compared afterwards. From then on the signal covers it.
void EndWithParent(pid_t parent, int signal) {
  if (::prctl(PR_SET_PDEATHSIG, signal) != 0 || ::getppid() != parent) _exit(126);
}

ChildResult RunInChild(const std::function<void()>& body) {
  ChildResult result;
  // Text still in the stdio buffers would be copied by the fork and written twice.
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
    // _exit does not flush stdio, so text the body printed into the pipe would be lost without
    // this.
    std::fflush(nullptr);
    _exit(0);
  }
  ::close(fds[1]);
  // The parent's write end is closed first, as read returns 0 only when no writer is left. Reading
  // comes before waitpid because a child that fills the pipe blocks until someone empties it.
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only one of the two applies: a child killed by a signal keeps exitCode at -1.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
            const std::string& where, int outFd, long long fileSizeLimit) {
  ChildEnvironment vars(env);
  // execvpe wants writable char pointers, so they point into a copy, made before the fork.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    EndWithParent(parent);
    ::setpgid(0, 0);
    int fd = outFd >= 0 ? outFd : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // out is opened before the chdir, so a relative path counts from the test's own folder, not
    // from where.
    if (fd < 0 || (!where.empty() && ::chdir(where.c_str()) != 0)) _exit(126);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // No terminal to read, whoever started the tests, as dreko-net's players.
    int none = ::open("/dev/null", O_RDONLY);
    if (none < 0) _exit(126);
    ::dup2(none, 0);
    // A program runs as from a terminal's foreground, whoever started the
    // tests: a shell's background job ignores Ctrl+C, and so would it.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    // A write past a file size limit, a full disk that a test may make at
    // any time, fails rather than ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    if (fileSizeLimit > 0) {
      struct rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    ::execvpe(argp[0], argp.data(), vars.envp());
    // Reached only when exec fails; 127 tells that apart from the 126 of a failed setup.
    _exit(127);
  }
  return pid;
}

ChildResult RunLimited(const std::string& command, int limitSeconds) {
  ChildResult result;
  std::fflush(nullptr);
  int fds[2];
  // Close-on-exec drops both pipe ends in the shell; the dup2 copy on descriptor 1 lacks the flag
  // and stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    EndWithParent(parent);
    ::setpgid(0, 0);
    int none = ::open("/dev/null", O_RDONLY);
    if (none < 0) _exit(126);
    ::dup2(none, 0);
    ::dup2(fds[1], 1);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return result;
  }
  // Here too: a kill of the group may come before the child has made it.
  ::setpgid(pid, pid);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  bool open = true, reaped = false;
  int status = 0;
  // What has come; false once the write ends are all closed.
  auto read = [&] {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) result.out.append(buffer, size_t(n));
      if (n == 0) open = false;
      // An empty pipe (EAGAIN) returns with open still true, to be tried at the next poll; an
      // interrupted read is repeated.
      if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
  };
  bool ended = WaitUntil(
      [&] {
        if (open) read();
        if (!reaped) reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        // Both are needed: the shell can exit while a background process still holds the pipe, or
        // close its output and run on.
        return !open && reaped;
      },
      limitSeconds);
  if (!ended) {
    ::kill(-pid, SIGKILL);
    // Skipped when already reaped, as a second wait for the same child would fail and leave
    // nothing to collect.
    if (!reaped) ::waitpid(pid, &status, 0);
    // Picks up what was written between the last poll and the kill.
    read();
    result.out += "\n(killed: still running after " + std::to_string(ScaledLimit(limitSeconds).count()) +
                  " seconds of the test's own time)\n";
  }
  ::close(fds[0]);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string ReadProcFile(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

std::vector<pid_t> Descendants(pid_t pid) {
  namespace fs = std::filesystem;
  std::vector<pid_t> found, next = {pid};
  while (!next.empty()) {
    // The kernel lists children under the thread that forked them, so each thread of the process
    // is read.
    std::string tasks = "/proc/" + std::to_string(next.back()) + "/task";
    next.pop_back();
    std::error_code error;
    // The error_code forms end the loop quietly when a process goes away midway, where the others
    // would throw.
    for (fs::directory_iterator t(tasks, error), end; !error && t != end; t.increment(error)) {
      std::istringstream children(ReadProcFile((t->path() / "children").string()));
      for (pid_t child; children >> child;) {
        found.push_back(child);
        next.push_back(child);
      }
    }
  }
  return found;
}
