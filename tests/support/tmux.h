// A detached tmux server of the test's own (80 x 25 unless told) for programs that need
// a real terminal: keys go in with send-keys, the screen comes back with
// capture-pane.  The server is killed with the object.
#pragma once

#include <string>

class Tmux {
 public:
  explicit Tmux(int columns = 80, int rows = 25);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool Available();
  // Runs the shell command in the pane.
  void Start(const std::string& shellCommand);
  // tmux key names, as send-keys takes them.
  void Keys(const std::string& keys);
  std::string Capture(bool colours = false);
  // Polls the pane until the text shows (at most 30 seconds: a limit only
  // stops a hang, and a busy machine of two cores takes ten to draw a menu).
  bool WaitFor(const std::string& text);

 private:
  std::string Base() const;
  std::string socket_;
  int columns_, rows_;
};

// Output of a shell command.
std::string RunShell(const std::string& command);
