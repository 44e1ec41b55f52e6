// A test's child processes: code whose fate is to end the process runs in
// a forked child with its standard output captured, a program (a game, a
// tool) in a process group of its own (Spawn), a shell command to its end
// or its limit (RunLimited), and every child of a test ends when the test
// does (EndWithParent).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
  int exitCode = -1;   // when the child exited
  int signal = 0;      // when it was killed by a signal
  std::string out;     // everything it wrote to standard output
};

// A body that returns ends the child with code 0 without exit handlers.
ChildResult RunInChild(const std::function<void()>& body);

// For a child after fork (before exec): it gets signal when the thread that
// forked it ends, however the test ends (a time limit's kill, Ctrl+C), so
// that no game or server of a test outlives it; SIGKILL ends one that is
// stopped too.  parent is getpid() taken before the fork: a child whose
// parent ended before the call ends at once.
void EndWithParent(pid_t parent, int signal = SIGKILL);

// Starts argv (found on the path) with env (NAME=value in place of the
// test's own) in the folder where (the test's own when empty), its output
// and errors to the file out (or to the descriptor outFd when one is
// given), its standard input /dev/null.  It ends with the test
// (EndWithParent), and runs in a process group of its own, whose only tie
// is the test: a program the test holds stopped is sent SIGHUP by the
// kernel when its group is left without one, as happens to the tests'
// group when whatever started them ends first.  A fileSizeLimit above 0
// is the most any file it writes may hold: a write past it fails, as on a
// full disk.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
            const std::string& where = "", int outFd = -1, long long fileSizeLimit = 0);

// Runs command in a shell, in a process group of its own, its standard
// input /dev/null, and returns what it wrote to standard output once it
// has ended and closed that.  Should limitSeconds of the test's own time
// (WaitUntil) pass first, the group is killed, and the output ends with a
// line that says so.
ChildResult RunLimited(const std::string& command, int limitSeconds);

// A file of /proc: empty once its process has gone (reading it then fails,
// and a stream would throw).
std::string ReadProcFile(const std::string& path);
// The processes that pid started, and theirs, as /proc lists them now.
std::vector<pid_t> Descendants(pid_t pid);
