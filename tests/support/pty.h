// A program on a pseudo-terminal of the test's own, as a user's shell runs
// it in the foreground: its own session, the terminal as its controlling
// terminal and as its standard input, output and error.  Bytes typed go in
// through the terminal's other side, where a thread reads what the program
// prints as it comes (so that it never blocks on a full terminal).  The test
// keeps the terminal open, so its settings can be read before and after.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PtyProgram {
 public:
  explicit PtyProgram(int columns = 80, int rows = 25);
  // A program still running is killed.
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // False when no pseudo-terminal could be opened.
  bool Opened() const { return master_ >= 0; }

  // The terminal's settings, in the form `stty -g` prints them (flags,
  // control characters, then the speeds).
  std::string Settings() const;
  // Settings a user's shell might have left: no flow control keys, erase
  // on Ctrl+H; a program that puts "sane" defaults back in place of what
  // it found changes them.
  void SetUsersSettings();

  // Starts argv[0] (a path) in folder dir with env (NAME=value in place of
  // the test's own, NAME= removes one); false when it could not be started.
  bool Start(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env);
  pid_t pid() const { return pid_; }

  // Types bytes into the terminal, as keys are.
  void Type(const std::string& bytes);
  // Everything the program has printed so far.
  std::string Output();
  // Waits up to limitSeconds (scaled) for the output to hold text.
  bool WaitFor(const std::string& text, int limitSeconds);
  // Waits up to limitSeconds (scaled) for the program to end: its exit code,
  // or 128 + the signal that ended it; -1 when it still ran (then it is
  // killed).
  int Wait(int limitSeconds);

 private:
  void Read();
  // Waits for what the ended program wrote to reach the output.
  void Drain();

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  int wake_[2] = {-1, -1};
};
