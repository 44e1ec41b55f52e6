// Network games: two game processes on the loopback play the sample level
// headless with the virtual clock (so they run as fast as they can keep in
// step), for range(0) ticks.  Reported: the ticks the game keeps running per
// second, and the bytes each player sends per tick (frames as the driver
// carries them; on the wire each datagram adds 28 bytes of IPv4 and UDP
// headers, counted in wire_bytes/tick/player).  And the transport alone:
// packets of one input carried between two transports in one process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/netdriver.h"
#include "src/commit.h"
#include "src/engine/game_interface.h"
#include "tests/support/build_paths.h"
#include "tests/support/environment.h"

namespace fs = std::filesystem;

namespace {

const std::string kDreko = std::string(DREKO_BIN_DIR) + "/dreko";

std::string Kit() {
  static std::string dir = [] {
    std::string d = fs::temp_directory_path() / ("bench_net_" + std::to_string(getpid()));
    fs::create_directories(d);
    for (const auto& e : fs::directory_iterator(DREKO_CONTENT_DIR))
      if (e.is_regular_file())
        fs::copy_file(e.path(), fs::path(d) / e.path().filename(), fs::copy_options::overwrite_existing);
    std::ofstream(fs::path(d) / "NET.INI") << "[options]\nOnline=commit\nGameType=2\nEpisodeID=0\nLevelID=0\n";
    return d;
  }();
  return dir;
}

// Two free consecutive loopback ports.
int FreePorts() {
  for (int attempt = 0; attempt < 50; attempt++) {
    int fds[2] = {-1, -1}, base = 0;
    bool ok = true;
    for (int i = 0; i < 2 && ok; i++) {
      fds[i] = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(i == 0 ? 0 : base + 1));
      socklen_t size = sizeof a;
      ok = ::bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
           ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&a), &size) == 0;
      if (i == 0) base = ntohs(a.sin_port);
    }
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
    if (ok && base < 65535) return base;
  }
  return 0;
}

// Bytes and frames player n sent, from its closing line.
bool SentBy(const std::string& out, long long* frames, long long* bytes) {
  size_t at = out.rfind("Network: ");
  return at != std::string::npos && std::sscanf(out.c_str() + at, "Network: %lld frames of %lld bytes sent", frames, bytes) == 2;
}

void BM_TwoProcessGame(benchmark::State& state) {
  const std::string dir = Kit();
  long long ticks = state.range(0), frames = 0, bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    int base = FreePorts();
    if (!base) {
      state.SkipWithError("no free ports");
      return;
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (int p = 1; p <= 2; p++) {
      ChildEnvironment env({"DREKO_VIDEO=none", "DREKO_CLOCK=virtual", "DREKO_TICKS=" + std::to_string(ticks)});
      std::vector<std::string> args = {kDreko, "-net", "udp:" + std::to_string(p) + ":2:" + std::to_string(base),
                                       "-getopt", "NET.INI", "-nocd", "-nodemo"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      std::string out = dir + "/out" + std::to_string(p) + ".txt";
      pid_t pid = fork();
      if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::chdir(dir.c_str()) != 0) _exit(126);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execve(kDreko.c_str(), argv.data(), env.envp());
        _exit(127);
      }
      pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ok &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int p = 1; p <= 2; p++) {
      std::ifstream f(dir + "/out" + std::to_string(p) + ".txt");
      std::string text((std::istreambuf_iterator<char>(f)), {});
      long long fr = 0, by = 0;
      ok &= SentBy(text, &fr, &by);
      frames += fr;
      bytes += by;
    }
    if (!ok) {
      state.SkipWithError("a game process failed");
      return;
    }
  }
  double runs = double(state.iterations());
  state.counters["ticks/s"] = benchmark::Counter(double(ticks) * runs / seconds);
  state.counters["bytes/tick/player"] = benchmark::Counter(double(bytes) / (2.0 * double(ticks) * runs));
  state.counters["wire_bytes/tick/player"] =
      benchmark::Counter(double(bytes + 28 * frames) / (2.0 * double(ticks) * runs));
  state.counters["frames/tick/player"] = benchmark::Counter(double(frames) / (2.0 * double(ticks) * runs));
}
BENCHMARK(BM_TwoProcessGame)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One input packet each way through the transport: frame, CRC, ring,
// acknowledgement, over the in-memory network.
void BM_TransportRoundTrip(benchmark::State& state) {
  auto a = std::make_unique<CommitState>(), b = std::make_unique<CommitState>();
  plt::MemoryNetwork net(2);
  std::unique_ptr<plt::DatagramLink> links[2] = {net.Link(0), net.Link(1)};
  CommitState* sides[2] = {a.get(), b.get()};
  for (int s = 0; s < 2; s++) {
    commitSelect(sides[s]);
    plt::NetDriverAttach(&sides[s]->block, links[s].get(), s, 2);
    commitStart(s, 2);
  }
  uint8_t packet[8] = {2, 0x20, 4, 0, 0, 0, 1, 2};
  uint8_t buffer[576];
  int32_t source;
  int64_t n = 0;
  for (auto _ : state) {
    engineclock.store(int32_t(n++));
    for (int s = 0; s < 2; s++) {
      commitSelect(sides[s]);
      packet[7] = uint8_t(n);
      commitSend(1 - s, packet, sizeof packet);
    }
    for (int s = 0; s < 2; s++) {
      commitSelect(sides[1 - s]);
      benchmark::DoNotOptimize(commitReceive(&source, buffer, sizeof buffer));
    }
  }
  for (CommitState* s : sides) {
    commitSelect(s);
    commitResetState();
  }
  commitSelect(nullptr);
  state.counters["round trips/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransportRoundTrip);

}  // namespace
