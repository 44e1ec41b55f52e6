#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <shared_mutex>

#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/time_limits.h"

namespace {

// A fork copies the forking thread alone: another thread inside the
// allocator then leaves the allocator's lock held in the child for ever
// (the sanitizer's allocator, unlike the C library's, does not see to it),
// and a test's child stood at its first allocation.  A fork (the tests'
// children, the programs started) waits for the readers' appends; a
// reader's start is over before Start returns.
std::shared_mutex gAppending;

void GateForks() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::pthread_atfork([] { gAppending.lock(); }, [] { gAppending.unlock(); }, [] { gAppending.unlock(); });
  });
}

}  // namespace

PtyProgram::PtyProgram(int columns, int rows) {
  GateForks();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    master_ = slave_ = -1;
    return;
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) {
    if (wake_[1] >= 0 && ::write(wake_[1], "x", 1) != 1) {
    }
    reader_.join();
  }
  for (int fd : {master_, slave_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
}

std::string PtyProgram::Settings() const {
  termios t{};
  if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return "(no terminal)";
  char text[32];
  std::string s;
  for (unsigned long flags : {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag}) {
    std::snprintf(text, sizeof text, "%lx:", flags);
    s += text;
  }
  for (cc_t c : t.c_cc) {
    std::snprintf(text, sizeof text, "%x:", unsigned(c));
    s += text;
  }
  std::snprintf(text, sizeof text, "speed %u/%u", unsigned(cfgetispeed(&t)), unsigned(cfgetospeed(&t)));
  return s + text;
}

void PtyProgram::SetUsersSettings() {
  termios t{};
  if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return;
  t.c_iflag &= tcflag_t(~IXON);
  t.c_cc[VERASE] = 0x08;
  ::tcsetattr(slave_, TCSANOW, &t);
}

bool PtyProgram::Start(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env) {
  if (!Opened() || argv.empty() || pid_ > 0) return false;
  ChildEnvironment vars(env);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    EndWithParent(parent);
    // Its own session, led from this terminal: Ctrl+C reaches it as it
    // reaches a shell's foreground job.
    if (::setsid() < 0 || ::ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(126);
    for (int fd = 0; fd < 3; fd++)
      if (::dup2(slave_, fd) < 0) _exit(126);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    // A crash a test makes leaves no core file behind.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::execve(argp[0], argp.data(), vars.envp());
    _exit(127);
  }
  // Its start allocates too (see GateForks).
  std::promise<void> started;
  std::future<void> running = started.get_future();
  reader_ = std::thread([this, &started] {
    started.set_value();
    Read();
  });
  running.wait();
  return true;
}

void PtyProgram::Read() {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      // Read and kept under the lock, so that a byte the terminal no longer
      // holds is always in the output (Wait's drain counts on it).
      std::lock_guard<std::mutex> lock(mutex_);
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        std::shared_lock<std::shared_mutex> noFork(gAppending);
        output_.append(buffer, size_t(n));
        continue;
      }
    }
    // The other side is open here too: an error or hang-up is brief at most.
    if (fds[0].revents & (POLLERR | POLLHUP)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void PtyProgram::Type(const std::string& bytes) {
  if (master_ >= 0 && ::write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
  }
}

std::string PtyProgram::Output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

bool PtyProgram::WaitFor(const std::string& text, int limitSeconds) {
  return WaitUntil([&] { return Output().find(text) != std::string::npos; }, limitSeconds);
}

void PtyProgram::Drain() {
  // What the program wrote last may still be on its way through the
  // terminal when it has ended.  A mark written after it through the
  // terminal's own side comes after it (capitals and no line end: the
  // output settings a program may leave change neither): once the mark is
  // in the output, so is all the program wrote.  The mark is taken out.
  const std::string kMark = "\x1e" "DRAINED" "\x1e";
  if (slave_ < 0 || ::write(slave_, kMark.data(), kMark.size()) != ssize_t(kMark.size())) return;
  WaitUntil([&] { return Output().find(kMark) != std::string::npos; }, 60);
  std::lock_guard<std::mutex> lock(mutex_);
  size_t at = output_.rfind(kMark);
  if (at != std::string::npos) output_.erase(at, kMark.size());
}

int PtyProgram::Wait(int limitSeconds) {
  if (pid_ <= 0) return -1;
  int status = 0;
  bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limitSeconds);
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  Drain();
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
