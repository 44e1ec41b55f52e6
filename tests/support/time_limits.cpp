#include "tests/support/time_limits.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>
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

OwnTime::OwnTime(pid_t root)
    : OwnTime(OwnTimeSource{[] { return std::chrono::steady_clock::now(); },
                            [root] { return WaitedForAProcessor(root); }}) {}

OwnTime::OwnTime(OwnTimeSource source) : source_(std::move(source)), from_(source_.now()), read_(from_) {
  for (const auto& [thread, waited] : source_.waited()) waited_[thread] = {waited, waited};
}

std::chrono::nanoseconds OwnTime::Counted() {
  read_ = source_.now();
  for (const auto& [thread, waited] : source_.waited()) {
    auto [at, fresh] = waited_.try_emplace(thread, waited, waited);
    if (!fresh) at->second.second = waited;
  }
  // The most, not the sum: threads wait side by side, and their sum could
  // outgrow the wall time and stop the clock.
  long long held = 0;
  for (const auto& [thread, waited] : waited_) held = std::max(held, waited.second - waited.first);
  const std::chrono::nanoseconds wall = read_ - from_;
  counted_ = std::max(wall - std::chrono::nanoseconds(held), wall / kOwnTimeLeastShare);
  return counted_;
}

bool OwnTime::Passed(int seconds) {
  if (source_.now() - read_ >= std::chrono::milliseconds(100)) Counted();
  return counted_ >= ScaledLimit(seconds);
}
