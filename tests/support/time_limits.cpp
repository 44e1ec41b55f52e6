#include "tests/support/time_limits.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/support/child.h"

namespace fs = std::filesystem;

namespace {

// What each thread of root and of its descendants has waited for a
// processor while it could run, in ns, by thread.
std::map<pid_t, long long> WaitedForAProcessor(pid_t root) {
  std::map<pid_t, long long> waited;
  std::vector<pid_t> processes = Descendants(root);
  processes.push_back(root);
  for (pid_t process : processes) {
    std::error_code error;
    for (fs::directory_iterator t("/proc/" + std::to_string(process) + "/task", error), end; !error && t != end;
         t.increment(error)) {
      std::istringstream stat(ReadProcFile((t->path() / "schedstat").string()));
      long long onProcessor = 0, queued = 0;
      if (stat >> onProcessor >> queued) waited[pid_t(std::stol(t->path().filename().string()))] = queued;
    }
  }
  return waited;
}

}  // namespace

OwnTime::OwnTime(pid_t root) : root_(root), from_(std::chrono::steady_clock::now()), read_(from_) {
  for (const auto& [thread, waited] : WaitedForAProcessor(root_)) waited_[thread] = {waited, waited};
}

std::chrono::nanoseconds OwnTime::Counted() {
  read_ = std::chrono::steady_clock::now();
  for (const auto& [thread, waited] : WaitedForAProcessor(root_)) {
    auto [at, fresh] = waited_.try_emplace(thread, waited, waited);
    if (!fresh) at->second.second = waited;
  }
  long long held = 0;
  for (const auto& [thread, waited] : waited_) held = std::max(held, waited.second - waited.first);
  counted_ = read_ - from_ - std::chrono::nanoseconds(held);
  return counted_;
}

bool OwnTime::Passed(int seconds) {
  if (std::chrono::steady_clock::now() - read_ >= std::chrono::milliseconds(100)) Counted();
  return counted_ >= ScaledLimit(seconds);
}
