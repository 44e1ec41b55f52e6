// Network games end to end: game processes in a copy of the content kit,
// joined by the UDP driver on the loopback with faults injected, headless
// with the virtual clock.  Every machine's state-hash log must be the same
// tick for tick, no machine may report OUT OF SYNC, and a limit of own time
// (tests/support/time_limits.h) ends the run when a peer hangs (a lost
// peer stops the others by design).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/netdriver.h"
#include "src/commit.h"
#include "src/dreko.h"
#include "src/engine/game_interface.h"
#include "src/lib/bytes.h"
#include "src/network.h"
#include "src/player.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/pty.h"
#include "tests/support/tempdir.h"
#include "tests/support/time_limits.h"
#include "tests/support/udp_ports.h"
#include "tests/support/virtual_display.h"

namespace fs = std::filesystem;

namespace {

const std::string kContent = DREKO_CONTENT_DIR;
const std::string kDreko = std::string(DREKO_BIN_DIR) + "/dreko";
const std::string kLauncher = std::string(DREKO_BIN_DIR) + "/dreko-net";

void CopyKit(const TempDir& dir) {
  for (const auto& e : fs::directory_iterator(kContent))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A cooperative network game of E1M1, the level the kit's walk-through plays.
constexpr char kCooperativeE1M1[] = "[options]\nOnline=commit\nGameType=1\nEpisodeID=0\nLevelID=0\n";

// The tick on which the kit's walk-through ends E1M1 (ticks counted as
// DREKO_TICKS counts them).
constexpr int kLevelEnd = 1107;

// The kit's walk-through of E1M1 to its exit switch, and the key that
// leaves the statistics screen after it, as player 1's input script: ""
// without one.
std::string WalkThrough() {
  std::string walk = ReadFile(std::string(DREKO_TEST_SOURCE_DIR) + "/../content/walkthrough.txt");
  return walk.find("Space") == std::string::npos ? "" : walk;
}

// The walk-through without its key at the statistics screen: its player
// stays there until a key comes from elsewhere.
std::string WalkToTheExit() {
  std::istringstream lines(WalkThrough());
  std::string walk, line;
  while (std::getline(lines, line)) {
    int sample;
    if (std::sscanf(line.c_str(), "%d", &sample) != 1 || sample <= kLevelEnd) walk += line + "\n";
  }
  return walk;
}

// Space every 20 samples from just after the level's end, or from the
// sample given: a player given it leaves the statistics screen.
std::string SpacesAtTheStatisticsScreen(int from = kLevelEnd + 3) {
  std::string spaces;
  for (int sample = from; sample < from + 890; sample += 20) spaces += std::to_string(sample) + " Space\n";
  return spaces;
}

std::vector<std::string> HashesOf(const std::string& log) {
  std::vector<std::string> hashes;
  std::istringstream lines(log);
  std::string tick, hash;
  while (lines >> tick >> hash) hashes.push_back(hash);
  return hashes;
}

// The bytes of a hash log before the line of a tick ("%lld %08x\n" a
// tick from tick 0): a file size limit there fails that line's write.
long long HashLogBytesBefore(int tick) {
  long long bytes = 0;
  for (int t = 0; t < tick; t++) bytes += std::to_string(t).size() + 10;
  return bytes;
}

// Fills the disk under a running game: its file size limit becomes what
// its hash log (written under a hidden name until it ends) holds now, so
// that the line of the next tick it runs cannot be written.  False when
// the log or the limit could not be set.
bool FillTheDiskUnder(pid_t pid, const TempDir& dir, const std::string& log) {
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path(), error)) {
    if (!e.path().filename().string().starts_with("." + log + ".")) continue;
    uintmax_t size = fs::file_size(e.path(), error);
    if (error) return false;
    struct rlimit limit = {rlim_t(size), rlim_t(size)};
    return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
  }
  return false;
}

// The ticks a running game has logged in its hash log (written under a
// hidden name until it ends).
size_t TicksLogged(const TempDir& dir, const std::string& log) {
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path(), error))
    if (e.path().filename().string().starts_with("." + log + ".")) return HashesOf(ReadFile(e.path().string())).size();
  return 0;
}

struct Player {
  std::vector<std::string> env;   // NAME=value, in place of the test's own
  std::vector<std::string> args;  // after the program
  int startAfterMs = 0;           // from the start of the first
  std::string where;              // its folder, when not the common one
  long long fileSizeLimit = 0;    // the most any file it writes may hold (0: none)
  std::string out;                // standard output and error
  int code = -1;
};

std::string OutFile(const TempDir& dir, size_t i) { return dir.File("out" + std::to_string(i + 1) + ".txt"); }

// Starts player i's game (its output to out<i+1>.txt in dir, or to outFd
// when one is given).
pid_t StartPlayer(const TempDir& dir, const Player& player, size_t i, int outFd = -1) {
  std::vector<std::string> args = {kDreko};
  args.insert(args.end(), player.args.begin(), player.args.end());
  return Spawn(args, player.env, OutFile(dir, i), player.where.empty() ? dir.path() : player.where, outFd,
               player.fileSizeLimit);
}

// Starts every player's game in dir (each after its delay) and waits; after
// limit seconds the ones still running are killed and false is returned.
bool RunTogether(const TempDir& dir, std::vector<Player>& players, int limitSeconds) {
  std::vector<pid_t> pids(players.size(), 0);
  std::vector<size_t> order;
  for (size_t i = 0; i < players.size(); i++) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return players[a].startAfterMs < players[b].startAfterMs; });
  auto started = std::chrono::steady_clock::now();
  for (size_t i : order) {
    std::this_thread::sleep_until(started + std::chrono::milliseconds(players[i].startAfterMs));
    pids[i] = StartPlayer(dir, players[i], i);
  }
  // Reaps the ones that have ended; whether all have.
  auto reap = [&](int options) {
    bool all = true;
    for (size_t i = 0; i < pids.size(); i++) {
      int status;
      if (pids[i] > 0 && ::waitpid(pids[i], &status, options) == pids[i]) {
        players[i].code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pids[i] = 0;
      }
      all = all && pids[i] == 0;
    }
    return all;
  };
  bool inTime = WaitUntil([&] { return reap(WNOHANG); }, limitSeconds);
  if (!inTime) {
    for (pid_t pid : pids)
      if (pid > 0) ::kill(pid, SIGKILL);
    reap(0);
  }
  for (size_t i = 0; i < players.size(); i++) players[i].out = ReadFile(OutFile(dir, i));
  return inTime;
}

// Waits up to limit seconds for a running game's output to hold text, after
// the first line that holds `after` when one is given.
bool OutputShows(const TempDir& dir, size_t i, const std::string& text, int limitSeconds,
                 const std::string& after = "") {
  return WaitUntil(
      [&] {
        std::string out = ReadFile(OutFile(dir, i));
        size_t from = out.find(after);
        return from != std::string::npos && out.find(text, from) != std::string::npos;
      },
      limitSeconds);
}

// Waits up to limit seconds for a running game to print text past the first
// from bytes of its output.
bool PrintsPast(const TempDir& dir, size_t i, size_t from, const std::string& text, int limitSeconds) {
  return WaitUntil([&] { return ReadFile(OutFile(dir, i)).find(text, from) != std::string::npos; }, limitSeconds);
}

// Waits up to limit seconds for a running game to write a file (a picture).
bool Appears(const std::string& path, int limitSeconds) {
  return WaitUntil([&] { return fs::exists(path); }, limitSeconds);
}

// The statistics screen shows from the first frame after the level's last
// tick (tick 1106 of the walk-through): the picture the game writes then
// says that the player sees it.
std::string StatisticsShots(const TempDir& dir, const Player& player, size_t i) {
  return (fs::path(player.where.empty() ? dir.path() : player.where) / ("stats" + std::to_string(i + 1))).string();
}

void ShowsTheStatisticsScreen(Player& player, const TempDir& dir, size_t i) {
  std::string shots = StatisticsShots(dir, player, i);
  fs::create_directories(shots);
  player.env.insert(player.env.end(), {"DREKO_SHOTS=1106", "DREKO_SHOTDIR=" + shots});
}

bool SeesTheStatisticsScreen(const TempDir& dir, const Player& player, size_t i, int limitSeconds) {
  fs::path shots = StatisticsShots(dir, player, i);
  return WaitUntil([&] { return !fs::is_empty(shots); }, limitSeconds);
}

// The exit code of a game (128 + the signal that ended it), -1 when it is
// still running after limit seconds (then it is killed).
int Reap(pid_t pid, int limitSeconds) {
  int status;
  if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limitSeconds)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A player that a person or a signal asks to go ends "within seconds": a
// few on an idle machine, where it gives up on a silent peer by the wall
// clock.  Where that is what a test checks, this is its bound, loose
// enough for a machine loaded to five times its cores.
constexpr int kEndsWithinSeconds = 60;

// Where two hash logs part: the first tick whose hash differs, or the
// lengths; empty when they are the same.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::vector<std::string> x = HashesOf(a), y = HashesOf(b);
  for (size_t t = 0; t < std::min(x.size(), y.size()); t++)
    if (x[t] != y[t]) return "tick " + std::to_string(t) + ": " + x[t] + " and " + y[t];
  if (x.size() != y.size()) return std::to_string(x.size()) + " and " + std::to_string(y.size()) + " ticks";
  return "";
}

struct HeldLeaver;
struct QuitInADeparture;
struct QuitAtTheEndScreen;
struct SlowStayer;

class NetGame : public ::testing::Test {
 protected:
  void SetUp() override { FreshKit(); }

  // The kit as it was before any game ran in it (a game writes its setup
  // file at shut-down).
  void FreshKit() {
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    CopyKit(dir_);
    dir_.Write("NET.INI", "[options]\nOnline=commit\nGameType=2\nEpisodeID=0\nLevelID=0\n");
  }

  // n players on ports from a free run, each with its own hash log and
  // input script, the common environment and options added; player n's
  // faults come from seed seedBase + n.
  std::vector<Player> Players(int n, int ticks, const std::vector<std::string>& scripts, const std::string& faults,
                              const std::vector<std::string>& options = {}, int seedBase = 0) {
    int base = FreeUdpPortRun(n);
    EXPECT_NE(base, 0) << "no free ports";
    std::vector<Player> players(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      Player& p = players[size_t(i)];
      std::string me = std::to_string(i + 1);
      dir_.Write("keys" + me + ".txt", i < int(scripts.size()) ? scripts[size_t(i)] : "");
      p.env = {"DREKO_VIDEO=none", "DREKO_CLOCK=virtual", "DREKO_TICKS=" + std::to_string(ticks),
               "DREKO_HASHLOG=h" + me + ".log", "DREKO_INPUT=keys" + me + ".txt"};
      if (!faults.empty()) p.env.push_back("DREKO_NETFAULT=seed=" + std::to_string(seedBase + i + 1) + "," + faults);
      p.args = {"-net", "udp:" + me + ":" + std::to_string(n) + ":" + std::to_string(base),
                "-getopt", "NET.INI", "-nocd", "-nodemo"};
      p.args.insert(p.args.end(), options.begin(), options.end());
    }
    return players;
  }

  std::string Log(int player) { return ReadFile(dir_.File("h" + std::to_string(player) + ".log")); }

  void PlayOnAfterHeldLeavers(const std::vector<HeldLeaver>& rows);
  void PlayOnAfterAHeldLeaver(const HeldLeaver& row, const VirtualDisplay& display);
  void QuitInsideADeparture(const QuitInADeparture& row, const VirtualDisplay& display);
  void QuitAtTheStatisticsScreen(const QuitAtTheEndScreen& row, const VirtualDisplay& display);
  void PlayBesideASlowStayer(const SlowStayer& row, const VirtualDisplay& display);
  void PlayBesideSlowStayers(const std::vector<SlowStayer>& rows, std::vector<size_t> sanitized);

  TempDir dir_;
};

// Lines of outputs that report a desynchronised game.
int OutOfSyncLines(const std::vector<Player>& players) {
  int n = 0;
  for (const Player& p : players) n += p.out.find("OUT OF SYNC") != std::string::npos;
  return n;
}

// Those lines, each after its player's number.
std::string OutOfSyncReports(const std::vector<Player>& players) {
  std::string text;
  for (size_t i = 0; i < players.size(); i++) {
    std::istringstream lines(players[i].out);
    std::string line;
    while (std::getline(lines, line))
      if (line.find("OUT OF SYNC") != std::string::npos) text += "[" + std::to_string(i + 1) + "] " + line + "\n";
  }
  return text;
}

// Two machines, every fault of the driver in both directions, a few
// thousand ticks.  Each player pauses the game once: the pauses travel as
// input and stop the world on both at the same ticks.  (They fall where the
// tick count is no multiple of 8, so that no sync draw moves the generator
// while the world stands.)
TEST_F(NetGame, TwoPlayersStayInStepThroughAFaultyLink) {
  std::vector<Player> players = Players(2, 2000, {"401 Pause\n461 Pause\n", "1505 Pause\n1585 Pause\n"},
                                        "drop=10,reorder=10,dup=5,corrupt=2,delay=5");
  ASSERT_TRUE(RunTogether(dir_, players, 600)) << "a peer hung\n" << players[0].out << players[1].out;
  for (const Player& p : players) ASSERT_EQ(p.code, 0) << p.out;
  EXPECT_EQ(OutOfSyncLines(players), 0);
  std::string log = Log(1);
  std::vector<std::string> hashes = HashesOf(log);
  ASSERT_EQ(hashes.size(), 2000u);
  EXPECT_EQ(Log(2), log);
  for (int t = 410; t < 455; t++) EXPECT_EQ(hashes[size_t(t)], hashes[410]) << "player 1 paused, tick " << t;
  for (int t = 1510; t < 1580; t++) EXPECT_EQ(hashes[size_t(t)], hashes[1510]) << "player 2 paused, tick " << t;
  EXPECT_NE(hashes[475], hashes[410]);
  EXPECT_NE(hashes[1600], hashes[1510]);
}

// Two moves per packet: each packet carries one averaged input that the
// receivers expand into two slots.
TEST_F(NetGame, TwoMovesPerPacket) {
  std::vector<Player> players =
      Players(2, 1000, {"100 Pause\n140 Pause\n"}, "drop=10,reorder=10", {"-f2"});
  ASSERT_TRUE(RunTogether(dir_, players, 600)) << "a peer hung\n" << players[0].out << players[1].out;
  for (const Player& p : players) ASSERT_EQ(p.code, 0) << p.out;
  EXPECT_EQ(OutOfSyncLines(players), 0);
  EXPECT_EQ(HashesOf(Log(1)).size(), 1000u);
  EXPECT_EQ(Log(2), Log(1));
}

// Escape, QUIT, Y from an input sample on.  Scripted keys reach the menus
// one at a time however many samples a pass takes (a slave's clock
// correction takes several), so their spacing is only for the reader.
const char kLeaveAt100[] = "100 Escape\n125 Up\n150 Enter\n175 Y\n";
const char kLeaveAt200[] = "200 Escape\n225 Up\n250 Enter\n275 Y\n";

// A player quits (Escape, QUIT, Y) from input 200; the others go on without
// it, still alike, and say that it left.  In master/slave mode a slave's
// inputs reach the other slaves only in the master's frames, while its
// departure reaches them directly: they must still drop it at the tick the
// master does.
TEST_F(NetGame, APlayerLeavesMidGame) {
  const struct {
    const char* what;
    int leaver;
    const char* faults;
    std::vector<std::string> options;
  } kRows[] = {
      {"broadcast", 3, "drop=5,reorder=5", {}},
      {"master/slave, the last slave leaves", 3, "", {"-masterslave"}},
      {"master/slave, the first slave leaves", 2, "", {"-masterslave"}},
      {"master/slave through faults", 3, "drop=5,reorder=5", {"-masterslave"}},
      {"master/slave through faults, the first slave leaves", 2, "drop=10,dup=5,delay=10", {"-masterslave"}},
  };
  // The game in which the leaver's quit question is never answered (its
  // keys short of the Y), by leaver: the same world as the leave's until
  // the others drop the leaver.
  const std::string leave = kLeaveAt200, noYes = leave.substr(0, leave.rfind("275 Y"));
  std::vector<std::string> stayed[4];
  for (const auto& row : kRows) {
    if (!stayed[row.leaver].empty()) continue;
    FreshKit();
    std::vector<std::string> scripts(3);
    scripts[size_t(row.leaver - 1)] = noYes;
    std::vector<Player> players = Players(3, 600, scripts, "");
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << "nobody leaves: a peer hung\n" << players[0].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << "nobody leaves\n" << p.out;
    for (int i = 1; i <= 3; i++)
      ASSERT_EQ(HashesOf(Log(i)).size(), 600u) << "nobody leaves, yet player " << i << " did";
    stayed[row.leaver] = HashesOf(Log(1));
  }
  for (const auto& row : kRows) {
    FreshKit();
    std::vector<std::string> scripts(3);
    scripts[size_t(row.leaver - 1)] = leave;
    std::vector<Player> players = Players(3, 600, scripts, row.faults, row.options);
    ASSERT_TRUE(RunTogether(dir_, players, 600))
        << row.what << ": a peer hung\n" << players[0].out << players[1].out << players[2].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << row.what << "\n" << p.out;
    EXPECT_EQ(OutOfSyncLines(players), 0) << row.what << "\n" << OutOfSyncReports(players);
    std::vector<int> stayers;
    for (int i = 1; i <= 3; i++)
      if (i != row.leaver) stayers.push_back(i);
    std::string log = Log(stayers[0]);
    EXPECT_EQ(HashesOf(log).size(), 600u) << row.what;
    EXPECT_EQ(FirstDifference(Log(stayers[1]), log), "") << row.what;
    std::vector<std::string> leaver = HashesOf(Log(row.leaver)), stayer = HashesOf(log);
    // The leaver ran the ticks up to its quit like the others, and so none
    // past where they dropped it: that tick's world lacks it.
    ASSERT_FALSE(leaver.empty()) << row.what;
    ASSERT_LE(leaver.size(), stayer.size()) << row.what;
    for (size_t t = 0; t + 1 < leaver.size(); t++) ASSERT_EQ(leaver[t], stayer[t]) << row.what << ", tick " << t;
    // Its last tick is unlike theirs when that tick took its quit, which the
    // others take at the same tick: one after the Y of input 275.  A quit
    // that no tick takes (a busy machine holds a peer's inputs up) takes
    // effect a while after it was asked, wherever the ticks are.
    bool tookItsQuit = leaver.back() != stayer[leaver.size() - 1];
    if (tookItsQuit) {
      EXPECT_GT(leaver.size() - 1, 275u) << row.what << ": the quit was taken before its Y";
    }
    // Where the stayers' world lost the leaver: their first tick unlike the
    // game's in which nobody leaves.  That game tells it only where it went
    // as this one did up to the leaver's end: the menu opens at the pass
    // after the Escape's sample, and on a busy machine a pass takes several
    // samples, played in the game (running), not as the menu's blank ones.
    const std::vector<std::string>& unanswered = stayed[row.leaver];
    size_t quit = 0;
    while (quit < std::min(stayer.size(), unanswered.size()) && stayer[quit] == unanswered[quit]) quit++;
    // A sample ahead of the ticks waits for room in the FIFO: the quit rides
    // on one at most a FIFO past the Y's.
    if (quit + 1 >= leaver.size()) {
      EXPECT_LE(quit, size_t(275 + kInputFifoSize)) << row.what << ": the others played the leaver on long after its Y";
      if (tookItsQuit) {
        EXPECT_EQ(leaver.size(), quit + 1) << row.what << ": the others took the quit at another tick";
      }
    }
    for (int i : stayers)
      EXPECT_NE(players[size_t(i - 1)].out.find(" left the game with 0 frags."), std::string::npos) << row.what;
  }
}

// Of two players, the one who stays is soon alone; the one who leaves still
// waits for its barrier packet, which the faulty link may have lost.  The
// one who stays goes on answering until the leaver has it.  The leaver's
// departure follows what it sampled, up to a FIFO ahead of the tick that
// took its quit: the one who stays plays on past that.
TEST_F(NetGame, TheLeaverOfATwoPlayerGameIsLetGo) {
  for (int seed : {0, 10, 20, 30, 40, 50}) {
    FreshKit();
    std::vector<Player> players =
        Players(2, 300 + kInputFifoSize, {"", kLeaveAt100}, "drop=30,dup=5,delay=10", {}, seed);
    ASSERT_TRUE(RunTogether(dir_, players, 600))
        << "seed " << seed << ": a peer hung\n" << players[0].out << players[1].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << "seed " << seed << "\n" << p.out;
    EXPECT_EQ(HashesOf(Log(1)).size(), size_t(300 + kInputFifoSize)) << "seed " << seed;
    EXPECT_LT(HashesOf(Log(2)).size(), 300u) << "seed " << seed << ": player 2 never quit";
    EXPECT_NE(players[0].out.find(" left the game with 0 frags."), std::string::npos)
        << "seed " << seed << "\n" << players[0].out << players[1].out;
  }
}

// Games started by hand end in every case: what a test left running or
// stopped is killed when it goes out of scope.
struct Running {
  std::vector<pid_t> pids;
  ~Running() { End(); }
  void End() {
    for (pid_t pid : pids) {
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      ::kill(pid, SIGCONT);
      ::waitpid(pid, nullptr, 0);
    }
    pids.clear();
  }
};

// A player whose peer has gone silent (stopped here, as a machine that hangs
// or is gone) can still leave.  No tick takes its quit while the peer's
// input is missing: once none has run for a while the quit takes effect at
// once, the leaver gives up on the silent peer's answer and ends.  Its
// departure waits in the peer's socket; resumed, the peer plays on alone, in
// step with what the leaver played (or, when the leaver's link lost some of
// it, without that).  The leaver (player 1, whose lag reports
// steer the other's clock) runs on the real clock, so it samples, and takes
// its scripted keys, up to its lead beyond the stopped peer; the peer is
// stopped once the leaver has taken its sample 90, whose Caps Lock it tells
// ("Auto run OFF"), far ahead of the Y: the real clock runs while the level
// start waits for the slower peer and the leaver's samples catch up after,
// so no fixed wait after the level shows would do.
TEST_F(NetGame, APlayerLeavesASilentPeer) {
  const struct {
    const char* what;
    const char* keys;
    int seed;           // 0: no faults
    bool leaverFaulty;  // else only the silent peer's datagrams are faulted
  } kRows[] = {
      {"the menu's quit", "90 CapLck\n150 Escape\n165 Up\n180 Enter\n195 Y\n", 0, false},
      {"F10", "90 CapLck\n150 F10\n195 Y\n", 0, false},
      {"the menu's quit, the peer's link faulty", "90 CapLck\n150 Escape\n165 Up\n180 Enter\n195 Y\n", 60, false},
      {"F10, both links faulty", "90 CapLck\n150 F10\n195 Y\n", 70, true},
  };
  for (const auto& row : kRows) {
    FreshKit();
    std::vector<Player> players =
        Players(2, 600, {row.keys, ""}, row.seed ? "drop=10,dup=5,delay=5,reorder=5" : "", {}, row.seed);
    std::vector<std::string>& env = players[0].env;
    std::replace(env.begin(), env.end(), std::string("DREKO_CLOCK=virtual"), std::string("DREKO_CLOCK=real"));
    if (!row.leaverFaulty)
      env.erase(std::remove_if(env.begin(), env.end(),
                               [](const std::string& e) { return e.rfind("DREKO_NETFAULT=", 0) == 0; }),
                env.end());
    Running run;
    run.pids = {StartPlayer(dir_, players[0], 0), StartPlayer(dir_, players[1], 1)};
    for (size_t i : {0u, 1u})
      ASSERT_TRUE(OutputShows(dir_, i, "Drekobath: First Room", 300)) << row.what << "\n" << ReadFile(OutFile(dir_, i));
    ASSERT_TRUE(OutputShows(dir_, 0, "Auto run OFF", 300)) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
    ::kill(run.pids[1], SIGSTOP);
    auto stopped = std::chrono::steady_clock::now();
    int code = Reap(run.pids[0], kEndsWithinSeconds);
    run.pids[0] = 0;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
    std::string out = ReadFile(OutFile(dir_, 0));
    EXPECT_EQ(code, 0) << row.what << ": the leaver did not end\n" << out;
    EXPECT_NE(out.find("Left without an answer from player 2"), std::string::npos) << row.what << "\n" << out;
    std::printf("%s: the leaver ended %.1f s after its peer stopped\n", row.what, double(took.count()) / 1000);
    ::kill(run.pids[1], SIGCONT);
    EXPECT_EQ(Reap(run.pids[1], 600), 0) << row.what << "\n" << ReadFile(OutFile(dir_, 1));
    run.pids[1] = 0;
    std::string stayer = ReadFile(OutFile(dir_, 1));
    EXPECT_NE(stayer.find(" left the game with 0 frags."), std::string::npos) << row.what << "\n" << stayer;
    std::vector<std::string> alone = HashesOf(Log(2)), left = HashesOf(Log(1));
    EXPECT_EQ(alone.size(), 600u) << row.what;
    // What the leaver sent last may be lost, and the one who stays plays on
    // without it.
    if (row.leaverFaulty) continue;
    ASSERT_GT(left.size(), 30u) << row.what;
    ASSERT_LT(left.size(), 195u) << row.what << ": the peer stopped after the tick of the Y";
    for (size_t t = 0; t < left.size(); t++) ASSERT_EQ(left[t], alone[t]) << row.what << ", tick " << t;
  }
}

// The master of a master/slave game quits: the slaves end with it, but not
// before it has their barrier packets, which it waits for as it leaves.
// Through a faulty link one may be lost and must go again.
TEST_F(NetGame, TheMasterWhoQuitsIsLetGo) {
  for (int seed : {20, 30, 40, 50, 60}) {
    FreshKit();
    std::vector<Player> players = Players(3, 400, {kLeaveAt100}, "drop=30,dup=5,delay=10", {"-masterslave"}, seed);
    ASSERT_TRUE(RunTogether(dir_, players, 600))
        << "seed " << seed << ": a peer hung\n" << players[0].out << players[1].out << players[2].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << "seed " << seed << "\n" << p.out;
    EXPECT_EQ(players[0].out.find("Left without an answer"), std::string::npos) << "seed " << seed << "\n"
                                                                               << players[0].out;
    EXPECT_LT(HashesOf(Log(1)).size(), 300u) << "seed " << seed << ": the master never quit";
    for (int i : {2, 3})
      EXPECT_NE(players[size_t(i - 1)].out.find("because the master computer quit"), std::string::npos)
          << "seed " << seed << ", player " << i << "\n" << players[size_t(i - 1)].out;
    EXPECT_EQ(FirstDifference(Log(3), Log(2)), "") << "seed " << seed << "\n" << players[1].out << players[2].out;
  }
}

// ---- A hostile peer ----------------------------------------------------------

// How the hostile peer goes once it has sent its forgeries: as a player who
// quits (its departure and its barrier), or as a machine that fails (the
// line it sent last, then its abort).
enum class HostileExit { kDeparture, kAbort };

constexpr int32_t kHostileIndex = 2;
constexpr char kHostileName[] = "HOSTILE";

std::vector<uint8_t> Le32(uint32_t v) {
  uint8_t b[4];
  PutLE32(b, v);
  return std::vector<uint8_t>(b, b + 4);
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A departure passed on (type 6) from the hostile peer: the leaver, the
// slot after its last input, the first slot, and count copies of one input.
std::vector<uint8_t> ForgedPassOn(int32_t leaver, uint32_t end, uint32_t first, int count) {
  std::vector<uint8_t> packet = std::vector<uint8_t>{kPacketDeparturePassedOn} + Le32(kHostileIndex) +
                                Le32(uint32_t(leaver)) + Le32(end) + Le32(first);
  PlayerInput in;
  in.forward = 8;
  in.turn = 512;
  for (int i = 0; i < count; i++) {
    uint8_t bytes[kEncodedInputMax];
    packet.insert(packet.end(), bytes, bytes + netEncodeInput(in, bytes));
  }
  return packet;
}

// The transport of player 3 of a game whose players 1 and 2 are real, a
// peer that plays no move: over a UDP driver of its own (word:
// "udp:3:3:PORT") it sends its profile, and as it passes it answers every
// barrier the others enter and acknowledges what they send.
class QuietPeer {
 public:
  // False, saying why on standard output after who, when the driver cannot
  // be opened.
  bool Start(const std::string& word, const char* who) {
    commitSelect(state_.get());
    std::string error;
    if (!plt::NetDriverOpen(word.c_str(), plt::NetFaults(), &gCommit->block, &error)) {
      std::printf("%s: %s\n", who, error.c_str());
      return false;
    }
    commitStart(kHostileIndex, 3);
    start_ = std::chrono::steady_clock::now();
    PlayerProfile profile;
    std::snprintf(profile.name, sizeof profile.name, "%s", kHostileName);
    std::vector<uint8_t> packet(1 + kPlayerProfileSize, kPacketProfile);
    PlayerProfileWrite(profile, packet.data() + 1);
    Both(packet);
    return true;
  }

  void Both(const std::vector<uint8_t>& packet) {
    for (int32_t p : {0, 1}) commitSend(p, packet.data(), int32_t(packet.size()));
  }

  // Reads what came, counting the others' barriers and inputs.  The
  // transport's time-outs run on the engine's clock, which nothing else
  // moves here.
  void Pass() {
    auto now = std::chrono::steady_clock::now();
    engineclock.store(int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count() *
                              kClockRate / 1000));
    int32_t from, n;
    uint8_t packet[kNetPacketSize];
    while ((n = commitReceive(&from, packet, sizeof packet)) > 0) {
      if (from != 0 && from != 1) continue;
      inputs[from] += packet[0] == kPacketBroadcastInput;
      if (packet[0] != kPacketBarrier) continue;
      barriers[from]++;
      int32_t index = n == kBarrierWordSize ? netBarrierCountIndex(packet[1], packet[2]) : -1;
      if (index >= 0) heard_[from][index]++;
    }
    // Every barrier either player came to, this one comes to too.
    for (int32_t index = 0; index < kBarrierCounts; index++) {
      for (; mine[index] < std::max(heard_[0][index], heard_[1][index]); mine[index]++) {
        std::vector<uint8_t> word(kBarrierWordSize);
        netBarrierWord(index, word.data());
        Both(word);
      }
    }
    for (int32_t p : {0, 1}) {
      if (gCommit->connection[p].inExpected == acknowledged_[p]) continue;
      acknowledged_[p] = gCommit->connection[p].inExpected;
      commitAcknowledge(p);
    }
    commitWait(1);
  }

  // The barrier words that came from each player, and those this one sent,
  // by count.
  int barriers[2] = {}, inputs[2] = {}, mine[kBarrierCounts] = {};

 private:
  int heard_[2][kBarrierCounts] = {};
  std::unique_ptr<CommitState> state_ = std::make_unique<CommitState>();
  std::chrono::steady_clock::time_point start_;
  int32_t acknowledged_[2] = {};
};

// Runs body in a child whose output goes, a line at a time, to out3.txt
// in dir.
pid_t StartPeer(const TempDir& dir, const std::function<void()>& body) {
  std::string out = OutFile(dir, 2);
  std::fflush(nullptr);
  pid_t parent = ::getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  EndWithParent(parent);
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) _exit(126);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  body();
  std::fflush(nullptr);
  _exit(0);
}

// Player 3 of a game whose players 1 and 2 are real: it speaks the game's
// transport over a UDP driver of its own (word: "udp:3:3:PORT") and sends
// its profile and every barrier the others enter, acknowledges what they
// send, but sends no input.  Once both have sampled as far ahead of it as
// they may, it sends each of them packets forged to crash it, to remove the
// other player, or to make it play other moves for the other, and the line
// a game that lost the other's last moves ends with; then it goes (how) and
// answers on until the limit.  Given player 2's process (stopped), it stops
// that instead and sends player 1 one forgery, a departure of player 2's
// passed on, and goes once player 1 has entered that departure's two
// barriers (the pass-on counts there once player 2 has been silent 5
// seconds).  Runs in a child; tells what it did on standard output.
void PlayHostilePeer(const std::string& word, HostileExit how, int limitSeconds, pid_t stopped) {
  QuietPeer peer;
  if (!peer.Start(word, "hostile")) return;

  // Without its input the others run no tick: each samples up to the lead
  // it may have over the slowest player, and stops there.  Those inputs
  // are what a forgery must know of.
  OwnTime clock(::getppid());
  constexpr int kStalledHead = kFifoMaxLead + 1;
  while ((peer.inputs[0] < kStalledHead || peer.inputs[1] < kStalledHead) && !clock.Passed(limitSeconds))
    peer.Pass();
  // What is on its way settles (the scene's length, not a limit).
  for (auto settled = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - settled < std::chrono::milliseconds(200);)
    peer.Pass();
  std::printf("hostile: %d inputs from player 1, %d from player 2\n", peer.inputs[0], peer.inputs[1]);
  if (stopped > 0) {
    ::kill(stopped, SIGSTOP);
    std::printf("hostile: stopped player 2\n");
    uint32_t head = uint32_t(peer.inputs[1]);
    std::vector<uint8_t> passOn = ForgedPassOn(1, head + 8, head - 8, 16);
    commitSend(0, passOn.data(), int32_t(passOn.size()));
    for (int entered = peer.barriers[0]; peer.barriers[0] < entered + 2 && !clock.Passed(limitSeconds);)
      peer.Pass();
    std::printf("hostile: player 1 took player 2's departure\n");
  } else {
    for (int32_t to : {0, 1}) {
      int32_t other = 1 - to;
      uint32_t head = uint32_t(peer.inputs[other]);
      std::vector<std::vector<uint8_t>> forged;
      // The slot after the other's last one, 2^31 past its head here (or a
      // little less far, should some of its inputs still be on the way).
      for (uint32_t k = 0; k <= 8 && k <= head; k++) {
        uint32_t first = head - k + 0x80000000u;
        forged.push_back(ForgedPassOn(other, first + 1, first, 1));
      }
      // Its last input before slot 0, or the last one it sent: it would leave
      // there.
      forged.push_back(ForgedPassOn(other, 0, 0, 0));
      forged.push_back(ForgedPassOn(other, head, head, 0));
      // Its inputs from a little before its head on, the end a little past it
      // or far off.
      forged.push_back(ForgedPassOn(other, head + 8, head - 8, 16));
      forged.push_back(ForgedPassOn(other, head + 100000, head - 8, 16));
      std::string line = "Player " + std::to_string(other + 1) +
                         " (DIRED) left, and its last moves were lost: the game cannot go on";
      std::vector<uint8_t> message = std::vector<uint8_t>{kPacketMessage} + Le32(kHostileIndex);
      message.insert(message.end(), line.begin(), line.end() + 1);
      forged.push_back(message);
      for (const std::vector<uint8_t>& packet : forged) commitSend(to, packet.data(), int32_t(packet.size()));
      std::printf("hostile: sent player %d %zu forged packets about player %d\n", int(to + 1), forged.size(),
                  int(other + 1));
    }
  }
  if (how == HostileExit::kDeparture) {
    peer.Both(std::vector<uint8_t>{kPacketPlayerLeaves} + Le32(kHostileIndex));
    std::vector<uint8_t> word(kBarrierWordSize);
    netBarrierWord(netBarrierCountIndex(kBarrierDeparture, kHostileIndex), word.data());
    peer.Both(word);
    peer.mine[netBarrierCountIndex(kBarrierDeparture, kHostileIndex)]++;
    std::printf("hostile: left\n");
  } else {
    peer.Both({kPacketAbort, uint8_t(kHostileIndex)});
    std::printf("hostile: aborted\n");
  }
  std::fflush(stdout);
  while (!clock.Passed(limitSeconds)) peer.Pass();
}

// Starts the hostile peer in a child, its output to out3.txt in dir.
pid_t StartHostilePeer(const TempDir& dir, const std::string& word, HostileExit how, int limitSeconds,
                       pid_t stopped = 0) {
  return StartPeer(dir, [&] { PlayHostilePeer(word, how, limitSeconds, stopped); });
}

// Player 3 is no game but a peer that sends forged packets, each once, to
// the two real players once their level runs (they wait for its input):
// departures passed on that would crash a player (slots 2^31 from the head),
// remove the other player who still plays, or feed it other moves for the
// other, and the line a game ends with that lost the other's last moves.
// Then it quits, or fails (an abort after that line).  No tick runs without
// its input: the players remove player 3 alone, before their first tick
// (it sent no input), and play on alike to the stop.
TEST_F(NetGame, AHostilePeerCrashesNobodyAndRemovesNobody) {
  const struct {
    const char* what;
    HostileExit how;
  } kRows[] = {{"it quits", HostileExit::kDeparture}, {"it fails", HostileExit::kAbort}};
  for (const auto& row : kRows) {
    FreshKit();
    std::vector<Player> players = Players(3, 300, {}, "");
    auto net = std::find(players[2].args.begin(), players[2].args.end(), "-net");
    ASSERT_NE(net, players[2].args.end());
    std::string word = net[1];
    players.pop_back();
    Running hostile;
    hostile.pids = {StartHostilePeer(dir_, word, row.how, 600)};
    bool inTime = RunTogether(dir_, players, 600);
    std::string told = ReadFile(OutFile(dir_, 2));
    ASSERT_TRUE(inTime) << row.what << ": a peer hung\n" << players[0].out << players[1].out << told;
    EXPECT_NE(told.find(row.how == HostileExit::kDeparture ? "hostile: left" : "hostile: aborted"), std::string::npos)
        << row.what << "\n" << told;
    std::string stalled = std::to_string(kFifoMaxLead + 1);
    EXPECT_NE(told.find("hostile: " + stalled + " inputs from player 1, " + stalled + " from player 2"),
              std::string::npos)
        << row.what << ": forged before both had run ahead\n" << told;
    for (size_t i = 0; i < players.size(); i++) {
      const std::string& out = players[i].out;
      std::string who = std::string(row.what) + ", player " + std::to_string(i + 1) + "\n" + out;
      EXPECT_EQ(players[i].code, 0) << who;
      EXPECT_NE(out.find(std::string(kHostileName) + " left the game with 0 frags."), std::string::npos) << who;
      EXPECT_EQ(out.find("DIRED left the game"), std::string::npos) << who;
      // The line comes only as the hostile peer's chat, never as the end.
      std::istringstream lines(out);
      std::string line;
      while (std::getline(lines, line)) {
        if (line.find("the game cannot go on") == std::string::npos) continue;
        EXPECT_EQ(line.rfind(std::string(kHostileName) + " : ", 0), 0u) << who;
      }
      EXPECT_EQ(out.find("OUT OF SYNC"), std::string::npos) << who;
    }
    std::string log = Log(1);
    EXPECT_EQ(HashesOf(log).size(), 300u) << row.what;
    EXPECT_EQ(FirstDifference(Log(2), log), "") << row.what;
  }
}

// The hostile peer stops player 2 once both have run ahead, and sends
// player 1 a departure of player 2's passed on: once player 2 has been
// silent there 5 seconds it counts, player 1 removes player 2 and, once the
// hostile peer has quit too, plays alone to the stop.  Player 2, continued
// after that, finds the word that it was removed and ends as a failure; it
// neither reads player 1's barriers as a stop nor stands for ever.
TEST_F(NetGame, APlayerAHostilePeerHadRemovedEndsSayingSo) {
  std::vector<Player> players = Players(3, 300, {}, "");
  auto net = std::find(players[2].args.begin(), players[2].args.end(), "-net");
  ASSERT_NE(net, players[2].args.end());
  std::string word = net[1];
  players.pop_back();
  Running run, hostile;
  run.pids = {StartPlayer(dir_, players[0], 0), StartPlayer(dir_, players[1], 1)};
  hostile.pids = {StartHostilePeer(dir_, word, HostileExit::kDeparture, 600, run.pids[1])};
  int code = Reap(run.pids[0], 600);
  run.pids[0] = 0;
  std::string told = ReadFile(OutFile(dir_, 2)), out = ReadFile(OutFile(dir_, 0));
  std::string stalled = std::to_string(kFifoMaxLead + 1);
  EXPECT_NE(told.find("hostile: " + stalled + " inputs from player 1, " + stalled + " from player 2"),
            std::string::npos)
      << "forged before both had run ahead\n" << told;
  EXPECT_NE(told.find("hostile: stopped player 2"), std::string::npos) << told;
  EXPECT_NE(told.find("hostile: left"), std::string::npos) << told;
  EXPECT_EQ(code, 0) << "player 1\n" << out << told;
  EXPECT_NE(out.find(std::string(kHostileName) + " left the game with 0 frags."), std::string::npos) << out;
  EXPECT_NE(out.find("DIRED left the game with 0 frags."), std::string::npos) << out;
  EXPECT_EQ(HashesOf(Log(1)).size(), 300u);
  ::kill(run.pids[1], SIGCONT);
  code = Reap(run.pids[1], 300);
  run.pids[1] = 0;
  std::string removed = ReadFile(OutFile(dir_, 1));
  EXPECT_EQ(code, 1) << "player 2\n" << removed;
  EXPECT_NE(removed.find("Removed from the game by player 1"), std::string::npos) << removed;
  EXPECT_EQ(removed.find("at its tick limit"), std::string::npos) << removed;
  EXPECT_TRUE(HashesOf(Log(2)).empty()) << "player 2 played on";
  for (const std::string& o : {out, removed}) EXPECT_EQ(o.find("OUT OF SYNC"), std::string::npos) << o;
}

// Player 3 of a master/slave game whose players 1 (the master) and 2 are
// real, a peer as the hostile one above: it sends its profile, answers
// every barrier and acknowledges what comes, but sends no input.  Once the
// master has entered its level (its third barrier: the start-up's and the
// level start's two) it sends the master one forged packet, then answers
// on until the limit.  Runs in a child; its output to out3.txt in dir.
pid_t StartMastersForger(const TempDir& dir, const std::string& word, const std::vector<uint8_t>& forgery,
                         int limitSeconds) {
  return StartPeer(dir, [&] {
    QuietPeer peer;
    if (!peer.Start(word, "forger")) return;
    OwnTime clock(::getppid());
    while (peer.barriers[0] < 3 && !clock.Passed(limitSeconds)) peer.Pass();
    // What is on its way settles (the scene's length, not a limit).
    for (auto settled = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - settled < std::chrono::milliseconds(500);)
      peer.Pass();
    commitSend(0, forgery.data(), int32_t(forgery.size()));
    std::printf("forger: sent the master its forgery\n");
    while (!clock.Passed(limitSeconds)) peer.Pass();
  });
}

// A master/slave master that fails ends its slaves as a failure: each ends
// with exit code 1, saying that the master failed and why, whether its disk
// filled (its hash log's line of tick 300) or a forged word ended it (a
// stop at a tick limit nobody told or reached, a word that it was removed,
// from the third player, a peer that plays no move).  One that quits, here
// by SIGTERM, ends them as ever: exit code 0, "the master computer quit".
TEST_F(NetGame, ASlaveWhoseMasterFailedEndsAsAFailure) {
  const std::string kFailed = "Dreko exited the network game because the master computer failed: ";
  const struct {
    const char* what;
    std::vector<uint8_t> forgery;  // from the third player, which plays no move; else a game
    int code;
    std::string line;
  } kRows[] = {
      {"its disk full", {}, 1, kFailed + "DREKO_HASHLOG"},
      {"ended by SIGTERM", {}, 0, "Dreko exited the network game because the master computer quit."},
      {"a forged stop", std::vector<uint8_t>{kPacketDeparturePassedOn} + Le32(kHostileIndex) + Le32(kHostileIndex) +
                            Le32(0) + Le32(1u << kHostileIndex),
       1, kFailed + "Player 3 (HOSTILE) said it stopped at a tick limit that no player has reached"},
      {"a forged removal", std::vector<uint8_t>{kPacketDeparturePassedOn} + Le32(kHostileIndex) + Le32(0) + Le32(0) +
                               Le32(0),
       1, kFailed + "Removed from the game by player 3 (HOSTILE)"},
  };
  for (const auto& row : kRows) {
    FreshKit();
    std::vector<Player> players = Players(3, 5000, {}, "", {"-masterslave"});
    Running run, forger;
    if (!row.forgery.empty()) {
      auto net = std::find(players[2].args.begin(), players[2].args.end(), "-net");
      ASSERT_NE(net, players[2].args.end());
      std::string word = net[1];
      players.pop_back();
      forger.pids = {StartMastersForger(dir_, word, row.forgery, 600)};
    } else if (row.code == 1) {
      players[0].fileSizeLimit = HashLogBytesBefore(300);
    } else {
      // Its picture of tick 300 says that it plays.
      players[0].env.insert(players[0].env.end(), {"DREKO_SHOTS=300", "DREKO_SHOTDIR=" + dir_.path()});
    }
    for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
    if (row.forgery.empty() && row.code == 0) {
      ASSERT_TRUE(Appears(dir_.File("tick000300.1.png"), 300)) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
      ::kill(run.pids[0], SIGTERM);
    }
    int master = Reap(run.pids[0], 300);
    run.pids[0] = 0;
    EXPECT_EQ(master, row.code == 0 ? 143 : 1) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
    for (size_t i = 1; i < players.size(); i++) {
      EXPECT_EQ(Reap(run.pids[i], 300), row.code) << row.what << ", player " << i + 1 << "\n"
                                                  << ReadFile(OutFile(dir_, i));
      run.pids[i] = 0;
      std::string out = ReadFile(OutFile(dir_, i));
      EXPECT_NE(out.find(row.line), std::string::npos) << row.what << ", player " << i + 1 << "\n" << out;
    }
  }
}

void RealClock(Player& player) {
  std::replace(player.env.begin(), player.env.end(), std::string("DREKO_CLOCK=virtual"),
               std::string("DREKO_CLOCK=real"));
}

// The player in a window of the display, without sound.
void InWindow(Player& player, const VirtualDisplay& display) {
  std::replace(player.env.begin(), player.env.end(), std::string("DREKO_VIDEO=none"),
               std::string("DREKO_VIDEO=window"));
  // Under the sanitizer build the leak check at exit stops the desktop
  // libraries' threads, and its tracer at times crashes doing so: a windowed
  // game's leaks are ProgramRun's to find, these tests' are what it plays.
  player.env.insert(player.env.end(),
                    {"DISPLAY=" + display.name(), "DREKO_AUDIO=none", "ASAN_OPTIONS=detect_leaks=0"});
}

// The window of a game, by its process, in a shell command.  A search that
// meets a window closing meanwhile (another player's, which ended) fails
// with an X error, and is made again.
std::string WindowOf(pid_t pid) {
  return "$(for i in 1 2 3 4 5; do xdotool search --all --pid " + std::to_string(pid) +
         " --onlyvisible --name '^dreko$' 2>/dev/null && break; sleep 0.2; done)";
}

// Lets a continued process run for ms of its own time (OwnTime), so that a
// busy machine gives a slow player as much to run as an idle one does (it
// stands by the wall clock, as its peers see it).  Returns early once
// stop() holds.
template <typename Stop>
void RunFor(pid_t pid, int ms, Stop stop) {
  OwnTime own(pid);
  while (!stop()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
    if (own.Counted() >= std::chrono::milliseconds(ms)) return;
  }
}

// Presses keys (xdotool's names) in the games' windows, each key in every
// window in turn, each game given half a second of its own time (RunFor)
// before each key: a menu takes one key a pass and drops what came with
// it, and on a busy machine a pass takes longer by the wall clock, not in
// its own time.  False when a press could not be made.
bool PressInWindows(const std::string& display, const std::vector<pid_t>& pids,
                    const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    for (pid_t pid : pids) RunFor(pid, 500, [] { return false; });
    for (pid_t pid : pids) {
      std::string cmd = "set -e; export DISPLAY=" + display + "; W=" + WindowOf(pid) +
                        "; xdotool windowfocus $W; xdotool key " + key;
      if (std::system(cmd.c_str()) != 0) return false;
    }
  }
  return true;
}

// A leaver held by the players it waits for, and what it leaves behind.
struct HeldLeaver {
  const char* what;
  int players;
  std::vector<std::string> options;
  int leaver;
  std::vector<int> stopped;
  int quitAfterSeconds;      // from its first report of the wait, 5 seconds into it
  int continueAfterSeconds;  // from the leaver's end
  std::vector<std::string> keys;
  const char* leaverFaults = "";  // its link's
};

const std::vector<std::string> kF10 = {"F10", "y"}, kMenuQuit = {"Escape", "Up", "Return", "y"};

// Players stopped while the others play on: those stop at the lead they may
// run ahead, held until the stopped ones answer.  The leaver quits in a
// window once it has said that it waits for them, and a while after, its
// quit taken by nobody's tick, and leaves the silent ones without an
// answer.  Continued, each player who stays finds
// the departure and plays on to the stop, in step with the others, and
// with what the leaver played unless its link lost some of that.
void NetGame::PlayOnAfterAHeldLeaver(const HeldLeaver& row, const VirtualDisplay& display) {
  const TempDir& dir = dir_;
  std::vector<Player> players =
      Players(row.players, 450, std::vector<std::string>(size_t(row.players), "90 CapLck\n"), "", row.options);
  size_t l = size_t(row.leaver - 1);
  RealClock(players[l]);
  InWindow(players[l], display);
  if (*row.leaverFaults) players[l].env.push_back(std::string("DREKO_NETFAULT=seed=7,") + row.leaverFaults);
  // The stopped ones too run on the real clock: their samples fall behind
  // the leaver's as a person's do.
  for (int s : row.stopped) RealClock(players[size_t(s - 1)]);
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir, players[i], i));
  for (size_t i = 0; i < players.size(); i++)
    ASSERT_TRUE(OutputShows(dir, i, "Auto run OFF", 300)) << row.what << "\n" << ReadFile(OutFile(dir, i));
  size_t before = ReadFile(OutFile(dir, l)).size();
  for (int s : row.stopped) ::kill(run.pids[size_t(s - 1)], SIGSTOP);
  // Held: its ticks have waited 5 seconds for a stopped one.  It samples 30
  // inputs a second, and with 160 unanswered it waits: a few seconds more
  // take it past the lead (the scene's length, not a limit).
  ASSERT_TRUE(PrintsPast(dir, l, before, "Waiting for player " + std::to_string(row.stopped[0]) + " (", 300))
      << row.what << ": the leaver never said that it waits\n" << ReadFile(OutFile(dir, l));
  std::this_thread::sleep_for(std::chrono::seconds(row.quitAfterSeconds));
  ASSERT_TRUE(PressInWindows(display.name(), {run.pids[l]}, row.keys)) << row.what << ": the keys could not be pressed";
  EXPECT_EQ(Reap(run.pids[l], 300), 0) << row.what << ": the leaver did not end\n" << ReadFile(OutFile(dir, l));
  run.pids[l] = 0;
  std::string left = ReadFile(OutFile(dir, l));
  EXPECT_NE(left.find("Left without an answer from player"), std::string::npos) << row.what << "\n" << left;
  std::this_thread::sleep_for(std::chrono::seconds(row.continueAfterSeconds));
  for (int s : row.stopped) ::kill(run.pids[size_t(s - 1)], SIGCONT);
  std::vector<std::string> stayers;
  for (size_t i = 0; i < players.size(); i++) {
    if (i == l) continue;
    EXPECT_EQ(Reap(run.pids[i], 600), 0) << row.what << ", player " << i + 1 << "\n" << ReadFile(OutFile(dir, i));
    run.pids[i] = 0;
    std::string out = ReadFile(OutFile(dir, i));
    EXPECT_NE(out.find(" left the game with 0 frags."), std::string::npos) << row.what << "\n" << out;
    stayers.push_back(Log(int(i + 1)));
  }
  std::vector<std::string> hashes = HashesOf(stayers[0]);
  EXPECT_EQ(hashes.size(), 450u) << row.what;
  for (size_t i = 1; i < stayers.size(); i++) EXPECT_EQ(FirstDifference(stayers[i], stayers[0]), "") << row.what;
  if (*row.leaverFaults && row.players == 2) return;  // the one who stays may lack some of what the leaver played
  std::vector<std::string> leaverHashes = HashesOf(Log(row.leaver));
  ASSERT_GT(leaverHashes.size(), 30u) << row.what;
  for (size_t t = 0; t + 1 < leaverHashes.size(); t++)
    ASSERT_EQ(leaverHashes[t], hashes[t]) << row.what << ", tick " << t;
}

// Each row in a fresh kit, the leavers in windows of one virtual X server.
void NetGame::PlayOnAfterHeldLeavers(const std::vector<HeldLeaver>& rows) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  for (const HeldLeaver& row : rows) {
    FreshKit();
    PlayOnAfterAHeldLeaver(row, display);
  }
}

TEST_F(NetGame, PlayersWhoStayPlayOnAfterALeaverTheyHeld) {
  PlayOnAfterHeldLeavers({
      {"2 players, F10", 2, {}, 1, {2}, 3, 0, kF10},
      {"3 players, the menu's quit, a long stall", 3, {}, 1, {3}, 15, 10, kMenuQuit},
      {"4 players in master/slave mode, a slave leaves", 4, {"-masterslave"}, 2, {4}, 3, 0, kF10},
  });
}

// The leaver's link loses 3 datagrams in 10, and nobody sends again what the
// stopped players lost of its last packets.  Alone, the one who stays plays
// on without them; of two who stay, the one that was not stopped has them
// all and passes them on.
TEST_F(NetGame, PlayersWhoStayPlayOnWhenTheLeaversLastMovesAreLost) {
  PlayOnAfterHeldLeavers({
      {"2 players", 2, {}, 1, {2}, 3, 0, kF10, "drop=30"},
      {"3 players, the third stopped", 3, {}, 1, {3}, 3, 0, kF10, "drop=30"},
  });
}

// Whether a child has ended, left to be reaped.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// A player starved of processor time in long slices (it runs one second in
// eight) while the other, on the real clock, runs ahead as far as it may
// and quits by its script: the starved one plays on alone to the stop,
// having played what the leaver played.
TEST_F(NetGame, AStarvedPlayerPlaysOnAfterTheOtherLeaves) {
  std::vector<Player> players = Players(2, 450, {kLeaveAt200, ""}, "");
  for (Player& p : players) RealClock(p);
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
  ASSERT_TRUE(OutputShows(dir_, 1, "Drekobath: First Room", 300)) << ReadFile(OutFile(dir_, 1));
  // Until the leaver has ended (it is left to be reaped), or in any case a
  // while.
  auto ended = [&] { return Ended(run.pids[0]); };
  OwnTime clock;
  while (!ended() && !clock.Passed(600)) {
    // Stopped for seven seconds, less when the leaver ends meanwhile.
    ::kill(run.pids[1], SIGSTOP);
    for (int i = 0; i < 70; i++) {
      if (ended()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(run.pids[1], SIGCONT);
    RunFor(run.pids[1], 1000, [] { return false; });
  }
  ::kill(run.pids[1], SIGCONT);
  EXPECT_EQ(Reap(run.pids[0], 300), 0) << ReadFile(OutFile(dir_, 0));
  run.pids[0] = 0;
  EXPECT_EQ(Reap(run.pids[1], 600), 0) << ReadFile(OutFile(dir_, 1));
  run.pids[1] = 0;
  std::string out = ReadFile(OutFile(dir_, 1));
  EXPECT_NE(out.find(" left the game with 0 frags."), std::string::npos) << out;
  std::vector<std::string> alone = HashesOf(Log(2)), left = HashesOf(Log(1));
  EXPECT_EQ(alone.size(), 450u);
  ASSERT_GT(left.size(), 30u) << ReadFile(OutFile(dir_, 0));
  // A stopped machine's full socket may drop the leaver's last frames, and
  // alone with it the one who stays then plays on without its last moves:
  // at most those the leaver had unanswered (its inputs stop at 160).
  size_t played = left.size() - 1;
  if (out.find("left: what it sent last was lost") != std::string::npos) played = played > 161 ? played - 161 : 0;
  for (size_t t = 0; t < played; t++) ASSERT_EQ(left[t], alone[t]) << "tick " << t;
}

// How the player who stays quits: F10 or the menu's quit in its window, its
// window closed, or F10 in its window and the first player's at once.
enum class StayerQuits { kF10, kMenu, kWindowClosed, kTogether };

struct QuitInADeparture {
  const char* what;
  std::vector<std::string> options;
  bool killed;  // the silent player is killed, else stopped and continued at the end
  StayerQuits how;
};

const std::string kCloseWindow = std::string(DREKO_BINARY_DIR) + "/tests/close_window";

// Asks a game's window to close, as a desktop's close button does.
bool CloseWindow(const std::string& display, pid_t pid) {
  std::string cmd = "set -e; export DISPLAY=" + display + "; W=" + WindowOf(pid) + "; " + kCloseWindow + " $W";
  return std::system(cmd.c_str()) == 0;
}

// Three players on the real clock, the second in a window; the third is
// stopped (its machine hangs).  The first quits by its script and leaves the
// third without an answer, and the second, which waits at the first one's
// departure for the third, quits there; or both quit by keys at once, and
// the second is held in the first one's departure.  The second must end
// within seconds, telling the others it left.  A master/slave slave whose
// master left waits for the third only until it is silent long enough to
// count as gone (it ends with the master too): it may have ended with the
// master by then, or before its own quit was read.  A third player that was
// only stopped plays on alone when continued (or ends with the master), in
// step with what the others played.
void NetGame::QuitInsideADeparture(const QuitInADeparture& row, const VirtualDisplay& display) {
  const char kQuit[] = "90 CapLck\n150 F10\n195 Y\n", kStay[] = "90 CapLck\n";
  bool together = row.how == StayerQuits::kTogether;
  std::vector<Player> players = Players(3, 350, {together ? kStay : kQuit, kStay, kStay}, "", row.options);
  for (Player& p : players) RealClock(p);
  InWindow(players[1], display);
  if (together) InWindow(players[0], display);
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
  for (size_t i = 0; i < players.size(); i++)
    ASSERT_TRUE(OutputShows(dir_, i, "Auto run OFF", 300)) << row.what << "\n" << ReadFile(OutFile(dir_, i));
  size_t before[2] = {ReadFile(OutFile(dir_, 0)).size(), ReadFile(OutFile(dir_, 1)).size()};
  ::kill(run.pids[2], SIGSTOP);
  if (together) {
    // Their ticks have waited 5 seconds for the third once they say so: a
    // quit leaves at once.
    for (size_t i : {0u, 1u})
      ASSERT_TRUE(PrintsPast(dir_, i, before[i], "Waiting for player 3 (", 300))
          << row.what << ", player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
  } else {
    EXPECT_EQ(Reap(run.pids[0], 300), 0) << row.what << ": the first did not end\n" << ReadFile(OutFile(dir_, 0));
    run.pids[0] = 0;
    // The second answered its departure: it waits at its barrier.
    std::string first = ReadFile(OutFile(dir_, 0));
    EXPECT_EQ(first.find("Left without an answer from player 2"), std::string::npos) << row.what << "\n" << first;
  }
  if (row.killed) {
    ::kill(run.pids[2], SIGKILL);
    ::waitpid(run.pids[2], nullptr, 0);
    run.pids[2] = 0;
  }
  bool slaveOfMasterGone = !row.options.empty();
  auto asked = std::chrono::steady_clock::now();
  bool quitAsked = row.how == StayerQuits::kWindowClosed;
  if (quitAsked) {
    quitAsked = CloseWindow(display.name(), run.pids[1]);
  } else {
    std::vector<pid_t> quitting = {run.pids[1]};
    if (together) quitting.insert(quitting.begin(), run.pids[0]);
    quitAsked = PressInWindows(display.name(), quitting, row.how == StayerQuits::kMenu ? kMenuQuit : kF10);
  }
  // Its window may have gone with it: the slave ends with its master, also
  // while the key was on its way.
  ASSERT_TRUE(quitAsked ||
              (slaveOfMasterGone && WaitUntil([&] { return Ended(run.pids[1]); }, kEndsWithinSeconds)))
      << row.what << ": the quit could not be asked";
  for (size_t i : {0u, 1u}) {
    if (run.pids[i] == 0) continue;
    int code = Reap(run.pids[i], kEndsWithinSeconds);
    run.pids[i] = 0;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_EQ(code, 0) << row.what << ": player " << i + 1 << " did not end\n" << ReadFile(OutFile(dir_, i));
    std::printf("%s: player %zu ended %.1f s after its quit\n", row.what, i + 1, double(took.count()) / 1000);
  }
  for (size_t i : {0u, 1u}) {
    std::string out = ReadFile(OutFile(dir_, i));
    bool leftWithoutAnswer = out.find("Left without an answer from player 3") != std::string::npos;
    bool endedWithMaster = out.find("because the master computer quit") != std::string::npos;
    EXPECT_TRUE(leftWithoutAnswer || (i == 1 && slaveOfMasterGone && endedWithMaster)) << row.what << "\n" << out;
  }
  if (row.killed) return;
  ::kill(run.pids[2], SIGCONT);
  EXPECT_EQ(Reap(run.pids[2], 600), 0) << row.what << "\n" << ReadFile(OutFile(dir_, 2));
  run.pids[2] = 0;
  std::string third = ReadFile(OutFile(dir_, 2));
  EXPECT_NE(third.find(" left the game with 0 frags."), std::string::npos) << row.what << "\n" << third;
  std::vector<std::string> stayer = HashesOf(Log(3));
  for (int leaver : {1, 2}) {
    std::vector<std::string> left = HashesOf(Log(leaver));
    ASSERT_GT(left.size(), 30u) << row.what << ", player " << leaver;
    ASSERT_LE(left.size(), stayer.size()) << row.what << ", player " << leaver;
    for (size_t t = 0; t + 1 < left.size(); t++)
      ASSERT_EQ(left[t], stayer[t]) << row.what << ", player " << leaver << ", tick " << t;
  }
}

// The rows of a table a test plays: all of them, or in the sanitizer build,
// whose games run several times slower, those listed there (one of each way
// out and each mode, say).
std::vector<size_t> RowsPlayed(size_t rows, std::vector<size_t> sanitized) {
#ifdef DREKO_TESTS_SANITIZED
  (void)rows;
  return sanitized;
#else
  (void)sanitized;
  std::vector<size_t> all(rows);
  for (size_t i = 0; i < rows; i++) all[i] = i;
  return all;
#endif
}

// The player who quits while it waits inside another's departure for a
// silent one: by F10, by the menu's quit or by closing its window, with the
// silent one stopped or gone for good, in broadcast and master/slave games
// (where the one who left first is the master); and two who quit at once.
TEST_F(NetGame, APlayerWhoWaitsInADepartureCanQuit) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!fs::exists(kCloseWindow)) GTEST_SKIP() << "close_window was not made (no X library)";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const QuitInADeparture kRows[] = {
      {"F10, the third stopped", {}, false, StayerQuits::kF10},
      {"the menu's quit, the third stopped", {}, false, StayerQuits::kMenu},
      {"the window closed, the third killed", {}, true, StayerQuits::kWindowClosed},
      {"master/slave, F10, the third killed", {"-masterslave"}, true, StayerQuits::kF10},
      {"master/slave, the window closed, the third stopped", {"-masterslave"}, false, StayerQuits::kWindowClosed},
      {"two quit at once, the third stopped", {}, false, StayerQuits::kTogether},
      {"master/slave, two quit at once, the third killed", {"-masterslave"}, true, StayerQuits::kTogether},
  };
  for (size_t i : RowsPlayed(std::size(kRows), {0, 1, 4, 6})) {
    FreshKit();
    QuitInsideADeparture(kRows[i], display);
  }
}

// How a slow machine runs: for a while of its own time (RunFor), then it
// stands by the wall clock, each drawn afresh from its range (a scene's
// length, no deadline).
struct Slowness {
  const char* what;
  int runMinMs, runMaxMs;
  int standMinMs, standMaxMs;
};

// Held by something else, it runs 30 ms in every second and a half.
constexpr Slowness kStarved = {"starved", 30, 30, 1470, 1470};
constexpr Slowness kStalls = {"stalling", 20, 100, 200, 1500};
constexpr Slowness kLongStalls = {"stalling long", 10, 50, 500, 2500};
// Held up by a busy machine: it stands a second or three at a time.
constexpr Slowness kHeldUp = {"held up", 20, 50, 1000, 3000};

// Slows a process down as a machine that something else holds, until the
// slower goes out of scope.
class Slower {
 public:
  Slower(pid_t pid, const Slowness& how, unsigned seed = 1)
      : thread_([this, pid, how, seed] {
          std::mt19937 random(seed);
          auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
          while (!done_) {
            ::kill(pid, SIGSTOP);
            // In steps, so that the slower ends promptly.
            for (int ms = draw(how.standMinMs, how.standMaxMs); ms > 0 && !done_; ms -= 10)
              std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
            ::kill(pid, SIGCONT);
            RunFor(pid, draw(how.runMinMs, how.runMaxMs), [this] { return done_.load(); });
          }
        }) {}
  ~Slower() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// How the last player leaves: by its script (headless), or by F10 and Y in
// its window, asked once, or asked again by F10 and Y or by closing the
// window once it has said that it is leaving.
enum class Leave { kScripted, kAskedOnce, kAskedAgainByF10, kAskedAgainByClosing };

struct SlowStayer {
  const char* what;
  int players;
  std::vector<std::string> options;
  int drop;  // datagrams in a hundred every link loses
  Slowness slowness;
  Leave leave;
  int seed;
  // Asked again this long after it said that it is leaving (0: by F10 in
  // the leave's barrier, 2 seconds after the quit, or by closing the window
  // before that); a master/slave leave is soon over.
  int askAgainMs = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point then) {
  return double(
             std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - then).count()) /
         1000;
}

// Every player on the real clock, every link lossy, the second player slow
// from the start to the end of the game, as a slow machine stays; the last
// one runs as far ahead as it may and leaves.  Asked in its window, it
// says at once that it is leaving and whom it waits for, and asked again
// it ends within seconds.  Whichever player who stays lacks its last moves
// gets them from one that has them, however slow it is: every player who
// stays plays on to the stop, in step with the others and with what the
// leaver played.
void NetGame::PlayBesideASlowStayer(const SlowStayer& row, const VirtualDisplay& display) {
  // The slow one runs the whole game slowly: a short one, but one whose
  // stop lies well past the leave (see the leaver's limit below).
  constexpr int kTicks = 300;
  bool scripted = row.leave == Leave::kScripted;
  size_t l = size_t(row.players - 1);
  std::vector<std::string> scripts(size_t(row.players), "90 CapLck\n");
  if (scripted) scripts[l] += "120 Escape\n135 Up\n150 Enter\n165 Y\n";
  std::vector<Player> players = Players(row.players, kTicks, scripts,
                                        "drop=" + std::to_string(row.drop) + ",dup=5,delay=10", row.options, row.seed);
  for (Player& p : players) RealClock(p);
  // The leaver's input runs on while its quit waits for the slow one, and
  // its departure comes at its FIFO head: one at the stop's slot would be
  // taken by nobody (the stop's barrier takes none).  Its own limit, short
  // of the others', keeps its input and so its departure inside the game;
  // its ticks, held by the slow one, are far from that limit when it
  // leaves (some 6 seconds in, 2 seconds after its quit at the latest).
  for (std::string& v : players[l].env)
    if (v.rfind("DREKO_TICKS=", 0) == 0) v = "DREKO_TICKS=" + std::to_string(kTicks - 10);
  if (!scripted) InWindow(players[l], display);
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
  for (size_t i = 0; i < players.size(); i++)
    ASSERT_TRUE(OutputShows(dir_, i, "Auto run OFF", 300)) << row.what << "\n" << ReadFile(OutFile(dir_, i));
  Slower slow(run.pids[1], row.slowness, unsigned(row.seed));
  if (!scripted) {
    // It plays a while first (the scene's length, not a limit).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(PressInWindows(display.name(), {run.pids[l]}, kF10)) << row.what << ": the keys could not be pressed";
    auto asked = std::chrono::steady_clock::now();
    // Its quit waits for the slow one's inputs, and it says so at once; on
    // a busy machine the slow one's slices grow, and where it had already
    // sent the quit's slot the quit's own tick ends the leaver unasked.
    auto said = [&] { return ReadFile(OutFile(dir_, l)).find("Leaving: waiting for player ") != std::string::npos; };
    ASSERT_TRUE(WaitUntil([&] { return said() || Ended(run.pids[l]); }, kEndsWithinSeconds))
        << row.what << "\n" << ReadFile(OutFile(dir_, l));
    if (said())
      std::printf("%s: said it was leaving %.1f s after its quit\n", row.what, SecondsSince(asked));
    else
      std::printf("%s: its quit waited for nobody\n", row.what);
    if (row.leave != Leave::kAskedOnce) {
      // A person reads the line and asks again, unless the leave is over:
      // F10 once the quit has taken effect (2 seconds after it was asked),
      // in the leave's barrier; the window closed before that.
      int askAgainMs = row.askAgainMs ? row.askAgainMs : row.leave == Leave::kAskedAgainByF10 ? 3000 : 1000;
      std::this_thread::sleep_for(std::chrono::milliseconds(askAgainMs));
      bool asked = !Ended(run.pids[l]) && (row.leave == Leave::kAskedAgainByClosing
                                               ? CloseWindow(display.name(), run.pids[l])
                                               : PressInWindows(display.name(), {run.pids[l]}, kF10));
      // Its window may go as the keys are pressed.
      if (!asked) {
        ASSERT_TRUE(WaitUntil([&] { return Ended(run.pids[l]); }, kEndsWithinSeconds))
            << row.what << ": could not ask again\n" << ReadFile(OutFile(dir_, l));
        std::printf("%s: it ended before it was asked again\n", row.what);
      } else {
        auto askedAgain = std::chrono::steady_clock::now();
        EXPECT_EQ(Reap(run.pids[l], kEndsWithinSeconds), 0) << row.what << ": the leaver did not end\n" << ReadFile(OutFile(dir_, l));
        run.pids[l] = 0;
        std::printf("%s: ended %.1f s after it was asked again\n", row.what, SecondsSince(askedAgain));
      }
    }
  }
  if (run.pids[l] != 0) {
    // Beside one that does not catch up, a leave asked once lasts 30 seconds.
    EXPECT_EQ(Reap(run.pids[l], 300), 0) << row.what << ": the leaver did not end\n" << ReadFile(OutFile(dir_, l));
    run.pids[l] = 0;
  }
  std::string left = ReadFile(OutFile(dir_, l));
  auto gone = std::chrono::steady_clock::now();
  for (size_t i = 0; i < l; i++) {
    EXPECT_EQ(Reap(run.pids[i], 600), 0) << row.what << ", player " << i + 1 << "\n"
                                         << ReadFile(OutFile(dir_, i)) << "\nthe leaver:\n" << left;
    run.pids[i] = 0;
    std::string out = ReadFile(OutFile(dir_, i));
    EXPECT_NE(out.find(" left the game with 0 frags."), std::string::npos)
        << row.what << ", player " << i + 1 << "\n" << out << "\nthe leaver:\n" << left;
  }
  std::printf("%s: the players who stay ended %.1f s after the leaver\n", row.what, SecondsSince(gone));
  std::string log = Log(1);
  EXPECT_EQ(HashesOf(log).size(), size_t(kTicks)) << row.what;
  for (int i = 2; i <= int(l); i++) EXPECT_EQ(FirstDifference(Log(i), log), "") << row.what << ", player " << i;
  std::vector<std::string> leaver = HashesOf(Log(row.players)), stayer = HashesOf(log);
  // The leaver's ticks follow the slow player's inputs: on a busy machine
  // its quit may take effect (2 seconds after it was asked) a few ticks in.
  ASSERT_FALSE(leaver.empty()) << row.what;
  std::printf("%s: the leaver ran %zu ticks\n", row.what, leaver.size());
  ASSERT_LE(leaver.size(), stayer.size()) << row.what;
  for (size_t t = 0; t + 1 < leaver.size(); t++) ASSERT_EQ(leaver[t], stayer[t]) << row.what << ", tick " << t;
}

void NetGame::PlayBesideSlowStayers(const std::vector<SlowStayer>& rows, std::vector<size_t> sanitized) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (RowsPlayed(rows.size(), sanitized).empty()) GTEST_SKIP() << "played by the default build";
  if (!fs::exists(kCloseWindow)) GTEST_SKIP() << "close_window was not made (no X library)";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  for (size_t r : RowsPlayed(rows.size(), std::move(sanitized))) {
    FreshKit();
    PlayBesideASlowStayer(rows[r], display);
  }
}

// The quit beside a slow player, asked again by F10 in the leave's barrier
// or by closing the window before the quit took effect (it leaves at once,
// the first often lacking some of its last moves too).
TEST_F(NetGame, AQuitBesideASlowPeerSaysSoAndEndsWhenAskedAgain) {
  PlayBesideSlowStayers(
      {
          {"asked again by F10", 3, {}, 30, kStarved, Leave::kAskedAgainByF10, 0},
          {"asked again by closing the window", 3, {}, 30, kStarved, Leave::kAskedAgainByClosing, 10},
      },
      {0});
}

// The slow player who stays plays on, in three-player games, whatever the
// link loses and however its machine is slow.
TEST_F(NetGame, ASlowPlayerWhoStaysGetsTheLeaversLastMoves) {
  PlayBesideSlowStayers(
      {
          {"asked once, starved, drop=10", 3, {}, 10, kStarved, Leave::kAskedOnce, 20},
          {"scripted, stalling, drop=40", 3, {}, 40, kStalls, Leave::kScripted, 30},
          {"master/slave, asked again by F10, stalling, drop=20", 3, {"-masterslave"}, 20, kStalls,
           Leave::kAskedAgainByF10, 50, 700},
      },
      {1});
}

// The same beside a machine that stands up to two and a half seconds at a
// time, with three and four players.
TEST_F(NetGame, ASlowPlayerWhoStaysGetsTheLeaversLastMovesThroughLongStalls) {
  PlayBesideSlowStayers(
      {
          {"scripted, stalling long, drop=40", 3, {}, 40, kLongStalls, Leave::kScripted, 40},
          {"4 players, scripted, stalling long, drop=30", 4, {}, 30, kLongStalls, Leave::kScripted, 70},
      },
      {});
}

// Four players: two who stay besides the slow one.
TEST_F(NetGame, ASlowPlayerWhoStaysGetsTheLeaversLastMovesOfFour) {
  PlayBesideSlowStayers(
      {
          {"4 players, asked again by closing the window, starved, drop=20", 4, {}, 20, kStarved,
           Leave::kAskedAgainByClosing, 60},
          {"4 players, master/slave, asked once, stalling, drop=40", 4, {"-masterslave"}, 40, kStalls,
           Leave::kAskedOnce, 80},
      },
      {});
}

// How the other player is while the first waits at the statistics screen.
enum class Other { kRunning, kStopped, kKilled };

struct QuitAtTheEndScreen {
  const char* what;
  std::vector<std::string> options;
  Other other;
  bool closeWindow;  // else the keys
  std::vector<std::string> keys;
};

// Two players of a cooperative game: the first, in a window, walks E1M1 to
// its exit switch (the kit's walk-through) and presses Space at the
// statistics screen, where it waits for the second, which presses nothing
// (it runs, or is stopped or killed).  The first quits there, by F10 and Y,
// the menu's quit or closing its window: it ends within seconds with exit
// code 0 (the player asked to), naming whom it waited for.  The second,
// given its Space, goes on to the next level without it (a slave ends with
// its master).
void NetGame::QuitAtTheStatisticsScreen(const QuitAtTheEndScreen& row, const VirtualDisplay& display) {
  dir_.Write("NET.INI", kCooperativeE1M1);
  ASSERT_NE(WalkThrough(), "") << "no walk-through";
  std::vector<Player> players = Players(2, 5000, {WalkToTheExit(), ""}, "", row.options);
  for (Player& p : players) InWindow(p, display);
  ShowsTheStatisticsScreen(players[0], dir_, 0);
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
  // Its Space once it shows the statistics screen: a scripted key may come
  // while it still plays, on a busy machine, and is lost there.
  ASSERT_TRUE(SeesTheStatisticsScreen(dir_, players[0], 0, 600)) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
  size_t keyed = ReadFile(OutFile(dir_, 0)).size();
  ASSERT_TRUE(PressInWindows(display.name(), {run.pids[0]}, {"space"})) << row.what << ": the key could not be pressed";
  // Its wait at the statistics screen's barrier, named from its key on,
  // before any 5 seconds' report.
  ASSERT_TRUE(PrintsPast(dir_, 0, keyed, "Waiting for player 2 (DIRED)", 300))
      << row.what << "\n" << ReadFile(OutFile(dir_, 0));
  std::string waiting = ReadFile(OutFile(dir_, 0));
  size_t told = waiting.find("Waiting for player 2", keyed);
  EXPECT_EQ(waiting.compare(told, 29, "Waiting for player 2 (DIRED)\n"), 0) << row.what << ": not from its key\n"
                                                                           << waiting;
  size_t before = waiting.size();
  if (row.other != Other::kRunning) ::kill(run.pids[1], row.other == Other::kStopped ? SIGSTOP : SIGKILL);
  if (row.other == Other::kKilled) {
    ::waitpid(run.pids[1], nullptr, 0);
    run.pids[1] = 0;
  }
  // Once it has stopped answering, as the first says.
  if (row.other != Other::kRunning) {
    ASSERT_TRUE(PrintsPast(dir_, 0, before, "Waiting for player 2 (DIRED): nothing from it", 300))
        << row.what << "\n" << ReadFile(OutFile(dir_, 0));
  }
  auto asked = std::chrono::steady_clock::now();
  if (row.closeWindow)
    ASSERT_TRUE(CloseWindow(display.name(), run.pids[0])) << row.what << ": the window could not be closed";
  else
    ASSERT_TRUE(PressInWindows(display.name(), {run.pids[0]}, row.keys))
        << row.what << ": the keys could not be pressed";
  EXPECT_EQ(Reap(run.pids[0], kEndsWithinSeconds), 0) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
  run.pids[0] = 0;
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  std::printf("%s: ended %.1f s after its quit began\n", row.what, double(took.count()) / 1000);
  std::string first = ReadFile(OutFile(dir_, 0));
  EXPECT_NE(first.find("Left while waiting for player 2 (DIRED)"), std::string::npos) << row.what << "\n" << first;
  if (row.other == Other::kKilled) return;
  if (row.other == Other::kStopped) ::kill(run.pids[1], SIGCONT);
  // Its departure takes effect after the last input it sent, which the
  // second may not have run yet: it is gone by the next level at the
  // latest.  (A slave that had run them all ends at once, its window with
  // it: the press may then find none.)
  PressInWindows(display.name(), {run.pids[1]}, {"space"});
  EXPECT_TRUE(OutputShows(dir_, 1, "DIRED left the game with", 300)) << row.what << "\n" << ReadFile(OutFile(dir_, 1));
  if (row.options.empty()) return;
  // The master left a master/slave game: the slave ends with it.
  EXPECT_EQ(Reap(run.pids[1], kEndsWithinSeconds), 0) << row.what << "\n" << ReadFile(OutFile(dir_, 1));
  run.pids[1] = 0;
  std::string second = ReadFile(OutFile(dir_, 1));
  EXPECT_NE(second.find("because the master computer quit"), std::string::npos) << row.what << "\n" << second;
}

TEST_F(NetGame, APlayerWhoWaitsAtTheStatisticsScreenCanQuit) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!fs::exists(kCloseWindow)) GTEST_SKIP() << "close_window was not made (no X library)";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const QuitAtTheEndScreen kRows[] = {
      {"F10, the other running", {}, Other::kRunning, false, kF10},
      {"the menu's quit, the other stopped", {}, Other::kStopped, false, kMenuQuit},
      {"the window closed, the other killed", {}, Other::kKilled, true, {}},
      {"master/slave, the menu's quit, the other running", {"-masterslave"}, Other::kRunning, false, kMenuQuit},
      {"master/slave, F10, the other stopped", {"-masterslave"}, Other::kStopped, false, kF10},
  };
  // Each row walks a level in two windows: the sanitizer build plays the
  // broadcast ones, as the master/slave rows draw nothing the others do not.
  for (size_t i : RowsPlayed(std::size(kRows), {0, 1, 2})) {
    FreshKit();
    QuitAtTheStatisticsScreen(kRows[i], display);
  }
}

// Three players of a cooperative game at E1M1's end: the first walks the
// level (the kit's walk-through) and waits at the statistics screen, the
// third waits there too and quits by F10 and Y in its window, and the
// second, in a window, presses its key only after that: the first takes
// the leaver's departure after its wait, the second at its statistics
// screen.  Both go on to the next level without the leaver, in step: a
// departure taken at the statistics screen, where each machine runs as many
// ticks as it holds, is done at the next level's start, before its players
// are placed.
TEST_F(NetGame, ALeaveAtTheStatisticsScreenLeavesTheOthersInStep) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const struct {
    const char* what;
    std::vector<std::string> options;
  } kRows[] = {
      {"master/slave, a slave leaves", {"-masterslave"}},
      {"broadcast", {"-broadcast"}},
  };
  std::string walk = WalkThrough();
  ASSERT_NE(walk, "") << "no walk-through";
  std::string spaces = SpacesAtTheStatisticsScreen();
  for (size_t r : RowsPlayed(std::size(kRows), {0})) {
    const auto& row = kRows[r];
    FreshKit();
    dir_.Write("NET.INI", kCooperativeE1M1);
    std::vector<Player> players = Players(3, 1250, {walk + spaces, "", spaces}, "drop=10,dup=5,delay=10", row.options);
    InWindow(players[1], display);
    InWindow(players[2], display);
    Running run;
    for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
    // Its wait at the statistics screen, not a report of a wait in the level.
    ASSERT_TRUE(OutputShows(dir_, 2, "Waiting for player 2 (DIRED)\n", 600, "Cooperative: First Room"))
        << row.what << "\n" << ReadFile(OutFile(dir_, 2));
    ASSERT_TRUE(PressInWindows(display.name(), {run.pids[2]}, kF10)) << row.what << ": the keys could not be pressed";
    EXPECT_EQ(Reap(run.pids[2], kEndsWithinSeconds), 0) << row.what << "\n" << ReadFile(OutFile(dir_, 2));
    run.pids[2] = 0;
    // It ended once the others had its departure's barrier packets: the
    // second took the departure at its statistics screen.
    ASSERT_TRUE(PressInWindows(display.name(), {run.pids[1]}, {"space"}))
        << row.what << ": the key could not be pressed";
    for (size_t i = 0; i < 2; i++) {
      EXPECT_EQ(Reap(run.pids[i], 600), 0) << row.what << ", player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
      run.pids[i] = 0;
      std::string out = ReadFile(OutFile(dir_, i));
      EXPECT_NE(out.find("Cooperative: Feature Map"), std::string::npos) << row.what << ", player " << i + 1 << "\n"
                                                                         << out;
      EXPECT_EQ(out.find("OUT OF SYNC"), std::string::npos) << row.what << ", player " << i + 1 << "\n" << out;
      EXPECT_EQ(HashesOf(Log(int(i + 1))).size(), 1250u) << row.what << ", player " << i + 1;
    }
    EXPECT_EQ(FirstDifference(Log(1), Log(2)), "") << row.what;
  }
}

// How a player leaves at its statistics screen: a signal, its window
// closed, a failure to load the next level once every key is in, or F10
// and Y or the menu's quit in its window.
enum class StatsLeave { kSigint, kSigterm, kClose, kFails, kF10, kMenu };

// Three players of a cooperative game in windows: the first walks E1M1 to
// its exit switch (the kit's walk-through).  Once every player sees its
// statistics screen, one leaves there, before its key or once it waits
// there for the others (Ctrl+C, SIGTERM, its window closed before its key,
// F10 and Y or the menu's quit once it waits); the others, who have not
// pressed theirs yet, then press Space once each, as a player does.  Or the
// one whose next level's map is damaged presses its key last and fails to
// load it.  Each player who stays goes on to the next level and plays to
// the stop in step: a peer's failure presses no Escape at the statistics
// screen, a menu opened there gives the screen its keys back when it
// closes, and a leaver is placed in the next level and gone before its
// first tick on every machine, wherever each took its departure.  A leave
// from the window or the keys goes from the screen's wait, and once the
// others hold its departure, not when they press their keys, which come
// after it ended.  A master/slave game ends with its master.  A row a
// test, so that the rows run side by side.
struct StatsLeaveRow {
  const char* what;
  std::vector<std::string> options;
  size_t leaver;
  StatsLeave how;
  bool afterItsKey;
};
const StatsLeaveRow kStatsLeaveRows[] = {
    {"broadcast, Ctrl+C before its key", {"-broadcast"}, 2, StatsLeave::kSigint, false},
    {"broadcast, SIGTERM while it waits", {"-broadcast"}, 1, StatsLeave::kSigterm, true},
    {"master/slave, SIGTERM before its key", {"-masterslave"}, 1, StatsLeave::kSigterm, false},
    {"master/slave, Ctrl+C while it waits", {"-masterslave"}, 2, StatsLeave::kSigint, true},
    {"broadcast, the window closed before its key", {"-broadcast"}, 2, StatsLeave::kClose, false},
    {"broadcast, a failure to load the next level", {"-broadcast"}, 1, StatsLeave::kFails, true},
    {"master/slave, a failure to load the next level", {"-masterslave"}, 2, StatsLeave::kFails, true},
    {"master/slave, the master's Ctrl+C before its key", {"-masterslave"}, 0, StatsLeave::kSigint, false},
    {"broadcast, F10 and Y while it waits", {"-broadcast"}, 1, StatsLeave::kF10, true},
    {"master/slave, the menu's quit while it waits", {"-masterslave"}, 2, StatsLeave::kMenu, true},
};

class NetGameAtTheStatisticsScreen : public NetGame, public ::testing::WithParamInterface<size_t> {};

TEST_P(NetGameAtTheStatisticsScreen, APlayerWhoLeavesThereLeavesTheOthersGoingOn) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!fs::exists(kCloseWindow)) GTEST_SKIP() << "close_window was not made (no X library)";
  std::vector<size_t> played = RowsPlayed(std::size(kStatsLeaveRows), {0, 3, 6});
  if (std::find(played.begin(), played.end(), GetParam()) == played.end())
    GTEST_SKIP() << "played by the default build";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const StatsLeaveRow& row = kStatsLeaveRows[GetParam()];
  std::string walk = WalkThrough();
  ASSERT_NE(walk, "") << "no walk-through";
  // Its last line presses the statistics screen's key.
  walk = walk.substr(0, walk.rfind("Space", walk.size() - 2));
  walk = walk.substr(0, walk.rfind('\n') + 1);
  constexpr int kTicks = 1250;
  FreshKit();
  dir_.Write("NET.INI", kCooperativeE1M1);
  const size_t leaver = row.leaver;
  const bool fails = row.how == StatsLeave::kFails;
  const bool masterLeaves = leaver == 0 && row.options == std::vector<std::string>{"-masterslave"};
  std::vector<Player> players = Players(3, kTicks, {walk, "", ""}, "drop=10,dup=5", row.options);
  // Its own copy of the kit, with the next level's map damaged (a loose
  // file takes the place of the archive's entry).
  TempDir own;
  if (fails) {
    CopyKit(own);
    std::string map = ReadFile(kContent + "/rff/E1M2.MAP");
    for (size_t k = map.size() / 2; k < map.size() / 2 + 64 && k < map.size(); k++) map[k] = char(map[k] ^ 0x5A);
    own.Write("E1M2.MAP", map);
    own.Write("NET.INI", kCooperativeE1M1);
    own.Write("keys" + std::to_string(leaver + 1) + ".txt", "");
    players[leaver].where = own.path();
  }
  for (size_t i = 0; i < players.size(); i++) {
    InWindow(players[i], display);
    ShowsTheStatisticsScreen(players[i], dir_, i);
  }
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
  for (size_t i = 0; i < players.size(); i++)
    ASSERT_TRUE(SeesTheStatisticsScreen(dir_, players[i], i, 600)) << row.what << ", player " << i + 1 << "\n"
                                                                    << ReadFile(OutFile(dir_, i));
  if (fails) {
    // The others' keys first: it fails once every key is in.
    for (size_t i = 0; i < players.size(); i++) {
      if (i == leaver) continue;
      size_t keyed = ReadFile(OutFile(dir_, i)).size();
      ASSERT_TRUE(PressInWindows(display.name(), {run.pids[i]}, {"space"}))
          << row.what << ", player " << i + 1 << ": the key could not be pressed";
      ASSERT_TRUE(PrintsPast(dir_, i, keyed, "Waiting for player", 300))
          << row.what << ", player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
    }
  }
  if (row.afterItsKey) {
    size_t keyed = ReadFile(OutFile(dir_, leaver)).size();
    ASSERT_TRUE(PressInWindows(display.name(), {run.pids[leaver]}, {"space"})) << row.what;
    if (!fails) {
      ASSERT_TRUE(PrintsPast(dir_, leaver, keyed, "Waiting for player", 300))
          << row.what << "\n" << ReadFile(OutFile(dir_, leaver));
    }
  }
  int signal = row.how == StatsLeave::kSigint ? SIGINT : SIGTERM;
  auto asked = std::chrono::steady_clock::now();
  if (row.how == StatsLeave::kClose)
    ASSERT_TRUE(CloseWindow(display.name(), run.pids[leaver])) << row.what << ": the window could not be closed";
  else if (row.how == StatsLeave::kF10 || row.how == StatsLeave::kMenu)
    ASSERT_TRUE(PressInWindows(display.name(), {run.pids[leaver]}, row.how == StatsLeave::kF10 ? kF10 : kMenuQuit))
        << row.what << ": the keys could not be pressed";
  else if (!fails)
    ::kill(run.pids[leaver], signal);
  int code = Reap(run.pids[leaver], kEndsWithinSeconds);
  run.pids[leaver] = 0;
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  std::string gone = ReadFile(OutFile(dir_, leaver));
  if (fails) {
    EXPECT_EQ(code, 1) << row.what << "\n" << gone;
    EXPECT_NE(gone.find("Map File does not match CRC"), std::string::npos) << row.what << "\n" << gone;
  } else if (row.how == StatsLeave::kClose || row.how == StatsLeave::kF10 || row.how == StatsLeave::kMenu) {
    EXPECT_EQ(code, 0) << row.what << "\n" << gone;
    EXPECT_NE(gone.find("Left while waiting for player"), std::string::npos) << row.what << "\n" << gone;
    EXPECT_EQ(gone.find("Leaving: waiting for"), std::string::npos) << row.what << "\n" << gone;
    // It went once the others held its departure: their keys came after.
    EXPECT_EQ(gone.find("caught up"), std::string::npos) << row.what << ": it waited for their keys\n" << gone;
    EXPECT_EQ(gone.find("without an answer"), std::string::npos) << row.what << "\n" << gone;
    std::printf("%s: ended %.1f s after the leave\n", row.what, double(took.count()) / 1000);
  } else {
    EXPECT_EQ(code, 128 + signal) << row.what << "\n" << gone;
  }
  for (size_t i = 0; i < players.size() && !fails; i++) {
    if (i == leaver) continue;
    // A slave may have ended with its master already, its window with it.
    bool pressed = PressInWindows(display.name(), {run.pids[i]}, {"space"});
    ASSERT_TRUE(pressed || masterLeaves) << row.what << ", player " << i + 1 << ": the key could not be pressed";
  }
  std::vector<std::string> logs;
  for (size_t i = 0; i < players.size(); i++) {
    if (i == leaver) continue;
    EXPECT_EQ(Reap(run.pids[i], 600), 0) << row.what << ", player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
    run.pids[i] = 0;
    std::string out = ReadFile(OutFile(dir_, i));
    EXPECT_EQ(out.find("OUT OF SYNC"), std::string::npos) << row.what << ", player " << i + 1 << "\n" << out;
    if (masterLeaves) {
      EXPECT_NE(out.find("because the master computer quit"), std::string::npos) << row.what << ", player " << i + 1
                                                                                   << "\n" << out;
      continue;
    }
    EXPECT_NE(out.find("Cooperative: Feature Map"), std::string::npos) << row.what << ", player " << i + 1 << "\n"
                                                                       << out;
    logs.push_back(Log(int(i + 1)));
    EXPECT_EQ(HashesOf(logs.back()).size(), size_t(kTicks)) << row.what << ", player " << i + 1;
  }
  if (logs.size() == 2) {
    EXPECT_EQ(FirstDifference(logs[0], logs[1]), "") << row.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, NetGameAtTheStatisticsScreen, ::testing::Range<size_t>(0, std::size(kStatsLeaveRows)));

// Three players of a cooperative broadcast game in windows at E1M1's
// statistics screen: the second is stopped (SIGSTOP), and the third closes
// its window there.  The first takes the third's end beside the stopped
// one, and its screen stays live: its key, pressed then, shows at once that
// it waits for the second.  Continued, the second takes the end too and
// presses its key, and both play the next level to the stop in step.
TEST_F(NetGame, TheStatisticsScreenTakesItsKeyWhileAPeersEndWaitsForAStoppedOne) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!fs::exists(kCloseWindow)) GTEST_SKIP() << "close_window was not made (no X library)";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  std::string walk = WalkThrough();
  ASSERT_NE(walk, "") << "no walk-through";
  // Its last line presses the statistics screen's key.
  walk = walk.substr(0, walk.rfind("Space", walk.size() - 2));
  walk = walk.substr(0, walk.rfind('\n') + 1);
  constexpr int kTicks = 1250;
  FreshKit();
  dir_.Write("NET.INI", kCooperativeE1M1);
  std::vector<Player> players = Players(3, kTicks, {walk, "", ""}, "drop=10,dup=5", {"-broadcast"});
  for (size_t i = 0; i < players.size(); i++) {
    InWindow(players[i], display);
    ShowsTheStatisticsScreen(players[i], dir_, i);
  }
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
  for (size_t i = 0; i < players.size(); i++)
    ASSERT_TRUE(SeesTheStatisticsScreen(dir_, players[i], i, 600)) << "player " << i + 1 << "\n"
                                                                    << ReadFile(OutFile(dir_, i));
  ::kill(run.pids[1], SIGSTOP);
  ASSERT_TRUE(CloseWindow(display.name(), run.pids[2])) << "the window could not be closed";
  EXPECT_EQ(Reap(run.pids[2], kEndsWithinSeconds), 0) << ReadFile(OutFile(dir_, 2));
  run.pids[2] = 0;
  size_t keyed = ReadFile(OutFile(dir_, 0)).size();
  ASSERT_TRUE(PressInWindows(display.name(), {run.pids[0]}, {"space"})) << "the key could not be pressed";
  bool shown = PrintsPast(dir_, 0, keyed, "Waiting for player 2 (DIRED)\n", 300);
  ::kill(run.pids[1], SIGCONT);
  EXPECT_TRUE(shown) << "the screen took no key\n" << ReadFile(OutFile(dir_, 0));
  ASSERT_TRUE(PressInWindows(display.name(), {run.pids[1]}, {"space"})) << "the key could not be pressed";
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(Reap(run.pids[i], 600), 0) << "player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
    run.pids[i] = 0;
    std::string out = ReadFile(OutFile(dir_, i));
    EXPECT_NE(out.find("Cooperative: Feature Map"), std::string::npos) << "player " << i + 1 << "\n" << out;
    EXPECT_EQ(out.find("OUT OF SYNC"), std::string::npos) << "player " << i + 1 << "\n" << out;
    EXPECT_EQ(HashesOf(Log(int(i + 1))).size(), size_t(kTicks)) << "player " << i + 1;
  }
  EXPECT_EQ(FirstDifference(Log(1), Log(2)), "");
}

// Three players of a cooperative game in windows at E1M1's statistics
// screen: the third closes its window there before its key, the second then
// presses its key and waits for the first, and the first closes its window
// before its key.  The first ends at once without naming the second, which
// waited for it, as waited for; the second goes on to the next level and
// plays to the stop (a master/slave slave ends with its master).
TEST_F(NetGame, TwoLeavesAtTheStatisticsScreenNameNobodyTheyDidNotWaitFor) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!fs::exists(kCloseWindow)) GTEST_SKIP() << "close_window was not made (no X library)";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const struct {
    const char* what;
    std::vector<std::string> options;
  } kRows[] = {
      {"broadcast", {"-broadcast"}},
      {"master/slave", {"-masterslave"}},
  };
  std::string walk = WalkThrough();
  ASSERT_NE(walk, "") << "no walk-through";
  // Its last line presses the statistics screen's key.
  walk = walk.substr(0, walk.rfind("Space", walk.size() - 2));
  walk = walk.substr(0, walk.rfind('\n') + 1);
  constexpr int kTicks = 1250;
  for (size_t r : RowsPlayed(std::size(kRows), {0})) {
    const auto& row = kRows[r];
    const bool masterSlave = row.options == std::vector<std::string>{"-masterslave"};
    FreshKit();
    dir_.Write("NET.INI", kCooperativeE1M1);
    std::vector<Player> players = Players(3, kTicks, {walk, "", ""}, "drop=10,dup=5", row.options);
    for (size_t i = 0; i < players.size(); i++) {
      InWindow(players[i], display);
      ShowsTheStatisticsScreen(players[i], dir_, i);
    }
    Running run;
    for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
    for (size_t i = 0; i < players.size(); i++)
      ASSERT_TRUE(SeesTheStatisticsScreen(dir_, players[i], i, 600)) << row.what << ", player " << i + 1 << "\n"
                                                                      << ReadFile(OutFile(dir_, i));
    ASSERT_TRUE(CloseWindow(display.name(), run.pids[2])) << row.what << ": the window could not be closed";
    EXPECT_EQ(Reap(run.pids[2], kEndsWithinSeconds), 0) << row.what << "\n" << ReadFile(OutFile(dir_, 2));
    run.pids[2] = 0;
    size_t keyed = ReadFile(OutFile(dir_, 1)).size();
    ASSERT_TRUE(PressInWindows(display.name(), {run.pids[1]}, {"space"})) << row.what;
    ASSERT_TRUE(PrintsPast(dir_, 1, keyed, "Waiting for player 1", 300))
        << row.what << "\n" << ReadFile(OutFile(dir_, 1));
    ASSERT_TRUE(CloseWindow(display.name(), run.pids[0])) << row.what << ": the window could not be closed";
    EXPECT_EQ(Reap(run.pids[0], kEndsWithinSeconds), 0) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
    run.pids[0] = 0;
    std::string first = ReadFile(OutFile(dir_, 0));
    EXPECT_EQ(first.find("waiting for player 2"), std::string::npos) << row.what << "\n" << first;
    EXPECT_EQ(Reap(run.pids[1], 600), 0) << row.what << "\n" << ReadFile(OutFile(dir_, 1));
    run.pids[1] = 0;
    std::string second = ReadFile(OutFile(dir_, 1));
    EXPECT_EQ(second.find("OUT OF SYNC"), std::string::npos) << row.what << "\n" << second;
    if (masterSlave) {
      EXPECT_NE(second.find("because the master computer quit"), std::string::npos) << row.what << "\n" << second;
    } else {
      EXPECT_NE(second.find("Cooperative: Feature Map"), std::string::npos) << row.what << "\n" << second;
      EXPECT_EQ(HashesOf(Log(2)).size(), size_t(kTicks)) << row.what;
    }
  }
}

// Three players of a cooperative master/slave game: the master walks
// E1M1 to its exit switch (the kit's walk-through), presses Space in its
// window once it shows the statistics screen (its picture of the level's
// last tick is written: a scripted key may come while it still plays, on a
// busy machine, and is lost there), and leaves from the screen's wait: F10
// and Y or its window closed, or Ctrl+C.  Its slaves
// have not pressed their keys, and press none: the game is over with the
// master, and each ends within seconds of it, as after any quit of its
// master (exit code 0, "the master computer quit"), without going on to
// the next level; the master ends at once, having left from its wait.
TEST_F(NetGame, AMasterWhoLeavesAtTheStatisticsScreensWaitEndsItsSlaves) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!fs::exists(kCloseWindow)) GTEST_SKIP() << "close_window was not made (no X library)";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  enum class Leave { kF10, kClose, kSigint };
  const struct {
    const char* what;
    Leave how;
  } kRows[] = {
      {"F10 and Y", Leave::kF10},
      {"the window closed", Leave::kClose},
      {"Ctrl+C", Leave::kSigint},
  };
  ASSERT_NE(WalkThrough(), "") << "no walk-through";
  const std::string walk = WalkToTheExit();
  for (size_t r : RowsPlayed(std::size(kRows), {0})) {
    const auto& row = kRows[r];
    FreshKit();
    dir_.Write("NET.INI", kCooperativeE1M1);
    std::vector<Player> players = Players(3, 1250, {walk, "", ""}, "drop=10,dup=5", {"-masterslave"});
    InWindow(players[0], display);
    ShowsTheStatisticsScreen(players[0], dir_, 0);
    Running run;
    for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
    ASSERT_TRUE(SeesTheStatisticsScreen(dir_, players[0], 0, 600)) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
    size_t keyed = ReadFile(OutFile(dir_, 0)).size();
    ASSERT_TRUE(PressInWindows(display.name(), {run.pids[0]}, {"space"})) << row.what << ": the key could not be pressed";
    ASSERT_TRUE(PrintsPast(dir_, 0, keyed, "Waiting for player", 300))
        << row.what << "\n" << ReadFile(OutFile(dir_, 0));
    if (row.how == Leave::kF10)
      ASSERT_TRUE(PressInWindows(display.name(), {run.pids[0]}, kF10)) << row.what << ": the keys could not be pressed";
    else if (row.how == Leave::kClose)
      ASSERT_TRUE(CloseWindow(display.name(), run.pids[0])) << row.what << ": the window could not be closed";
    else
      ::kill(run.pids[0], SIGINT);
    EXPECT_EQ(Reap(run.pids[0], kEndsWithinSeconds), row.how == Leave::kSigint ? 130 : 0) << row.what << "\n"
                                                                           << ReadFile(OutFile(dir_, 0));
    run.pids[0] = 0;
    std::string master = ReadFile(OutFile(dir_, 0));
    if (row.how != Leave::kSigint) {
      EXPECT_NE(master.find("Left while waiting for player"), std::string::npos) << row.what << "\n" << master;
      EXPECT_EQ(master.find("caught up"), std::string::npos) << row.what << ": it waited for their keys\n" << master;
    }
    for (size_t i = 1; i < players.size(); i++) {
      EXPECT_EQ(Reap(run.pids[i], kEndsWithinSeconds), 0) << row.what << ", player " << i + 1 << ": it stood\n"
                                           << ReadFile(OutFile(dir_, i));
      run.pids[i] = 0;
      std::string out = ReadFile(OutFile(dir_, i));
      EXPECT_NE(out.find("because the master computer quit"), std::string::npos) << row.what << ", player " << i + 1
                                                                                   << "\n" << out;
      EXPECT_EQ(out.find("Cooperative: Feature Map"), std::string::npos) << row.what << ", player " << i + 1 << "\n"
                                                                          << out;
    }
  }
}

// How a peer ends: Ctrl+C, SIGTERM, or a failure (its disk full as it
// writes its hash log's line of the next tick it runs).
enum class PeerEnd { kSigint, kSigterm, kFails };

// Three players of a cooperative game: the first walks E1M1 to its exit
// switch (the kit's walk-through, on the real clock) and presses Space at
// the statistics screen by its script; the second plays in a window; the
// third ends, by Ctrl+C, by SIGTERM, or failing as its disk fills, and
// the end reaches the second some four seconds of play before its level's
// end.  The order comes by design: the second is held (stopped) at its
// tick 990 until the first, whose clock runs on, has sampled its walk past
// the level's end (it says that it waits for the second), and the third
// has sampled as far ahead as it may, past the level's end too, where the
// others take its departure.  Then the third is signalled, or its disk
// filled so that it fails at the next tick it runs, which waits for the
// second's next input: the second runs in slices of a few milliseconds,
// held between them, until the third has ended.  So the end is in the
// second's socket before it runs on, short of its level's end, which the
// test checks (its hash log).  (Should the second's inputs have run past
// the level's end before it was held, the third has run the level's last
// tick and fails at none in the level: the game is played again.)  The end reaches the others in play: each game presses Escape for its
// player, the menu opens, and the level ends under it.  That menu was the
// game's: the second's one Space at its statistics screen, pressed in its
// window as a person does, and the first's by its script take both on to
// the next level in step, playing to the stop.  A row a test.
struct PeerEndRow {
  const char* what;
  std::vector<std::string> options;
  PeerEnd how;
};
const PeerEndRow kPeerEndRows[] = {
    {"broadcast, Ctrl+C", {"-broadcast"}, PeerEnd::kSigint},
    {"broadcast, a failure", {"-broadcast"}, PeerEnd::kFails},
    {"master/slave, SIGTERM", {"-masterslave"}, PeerEnd::kSigterm},
    {"master/slave, a failure", {"-masterslave"}, PeerEnd::kFails},
};

class NetGameInALevelsLastSeconds : public NetGame, public ::testing::WithParamInterface<size_t> {};

TEST_P(NetGameInALevelsLastSeconds, APeersEndLeavesThePlayersKeyToTheScreen) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  std::vector<size_t> played = RowsPlayed(std::size(kPeerEndRows), {1, 2});
  if (std::find(played.begin(), played.end(), GetParam()) == played.end())
    GTEST_SKIP() << "played by the default build";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  std::string walk = WalkThrough();
  ASSERT_NE(walk, "") << "no walk-through";
  // Its last line presses the statistics screen's key: Space every 20
  // samples from the level's end instead, until the second is there.
  walk = walk.substr(0, walk.rfind("Space", walk.size() - 2));
  walk = walk.substr(0, walk.rfind('\n') + 1) + SpacesAtTheStatisticsScreen();
  constexpr int kTicks = 1250, kHeldAt = 990;
  const PeerEndRow& row = kPeerEndRows[GetParam()];
  std::vector<Player> players;
  std::string shots;
  Running run;
  for (int attempt = 1;; attempt++) {
    FreshKit();
    dir_.Write("NET.INI", kCooperativeE1M1);
    players = Players(3, kTicks, {walk, "", SpacesAtTheStatisticsScreen()}, "", row.options);
    RealClock(players[0]);
    InWindow(players[1], display);
    shots = dir_.File("shots2");
    fs::create_directories(shots);
    players[1].env.insert(players[1].env.end(),
                          {"DREKO_SHOTS=" + std::to_string(kHeldAt) + ",1106", "DREKO_SHOTDIR=" + shots});
    for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
    ASSERT_TRUE(Appears(shots + "/tick000" + std::to_string(kHeldAt) + ".2.png", 600))
        << row.what << "\n" << ReadFile(OutFile(dir_, 1));
    ::kill(run.pids[1], SIGSTOP);
    size_t told = ReadFile(OutFile(dir_, 0)).size();
    ASSERT_TRUE(PrintsPast(dir_, 0, told, "Waiting for player 2", 300))
        << row.what << ": the first never said that it waits\n"
        << ReadFile(OutFile(dir_, 0));
    // The second samples ahead of its ticks, the more so on a busy machine.
    // Had its inputs passed the level's end, the third has run the level's
    // last tick: it runs no other in play, where it is to fail.  Again, in
    // a fresh game.
    if (row.how != PeerEnd::kFails || TicksLogged(dir_, "h3.log") < size_t(kLevelEnd)) break;
    ASSERT_LT(attempt, 3) << row.what << ": the second's inputs passed the level's end before it was held, every time";
    std::printf("%s: the third ran the level's last tick before the second was held; again\n", row.what);
    run.End();
  }
  if (row.how == PeerEnd::kFails) {
    ASSERT_TRUE(FillTheDiskUnder(run.pids[2], dir_, "h3.log")) << row.what << ": the disk could not be filled";
    // Each slice may send the third the input its next tick waits for, which
    // it then runs (the scene's lengths, not limits).
    OwnTime clock;
    while (!Ended(run.pids[2]) && !clock.Passed(300)) {
      ::kill(run.pids[1], SIGCONT);
      RunFor(run.pids[1], 5, [] { return false; });
      ::kill(run.pids[1], SIGSTOP);
      RunFor(run.pids[2], 200, [&] { return Ended(run.pids[2]); });
    }
  } else {
    ::kill(run.pids[2], row.how == PeerEnd::kSigint ? SIGINT : SIGTERM);
  }
  const int ended = row.how == PeerEnd::kSigint ? 130 : row.how == PeerEnd::kSigterm ? 143 : 1;
  EXPECT_EQ(Reap(run.pids[2], 300), ended) << row.what << "\n" << ReadFile(OutFile(dir_, 2));
  run.pids[2] = 0;
  // The order this row is for: the second still plays, the end waiting in
  // its socket.
  ASSERT_LT(TicksLogged(dir_, "h2.log"), size_t(kLevelEnd)) << row.what << ": the second was not held in play";
  ::kill(run.pids[1], SIGCONT);
  ASSERT_TRUE(Appears(shots + "/tick001106.2.png", 600)) << row.what << "\n" << ReadFile(OutFile(dir_, 1));
  ASSERT_TRUE(PressInWindows(display.name(), {run.pids[1]}, {"space"}))
      << row.what << ": the key could not be pressed";
  const char* line = row.how == PeerEnd::kSigint    ? "Interrupted (Ctrl+C)"
                     : row.how == PeerEnd::kSigterm ? "Terminated (SIGTERM)"
                                                    : "DREKO_HASHLOG";
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(Reap(run.pids[i], 600), 0) << row.what << ", player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
    run.pids[i] = 0;
    std::string out = ReadFile(OutFile(dir_, i));
    EXPECT_NE(out.find(std::string("DIRED : ") + line), std::string::npos) << row.what << ", player " << i + 1
                                                                           << ": the end came\n" << out;
    EXPECT_NE(out.find("Cooperative: Feature Map"), std::string::npos) << row.what << ", player " << i + 1 << "\n"
                                                                        << out;
    EXPECT_EQ(out.find("OUT OF SYNC"), std::string::npos) << row.what << ", player " << i + 1 << "\n" << out;
    EXPECT_EQ(HashesOf(Log(int(i + 1))).size(), size_t(kTicks)) << row.what << ", player " << i + 1;
  }
  EXPECT_EQ(FirstDifference(Log(1), Log(2)), "") << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, NetGameInALevelsLastSeconds, ::testing::Range<size_t>(0, std::size(kPeerEndRows)));

// The first player of a cooperative game walks E1M1 (the kit's
// walk-through) and waits at the statistics screen for the second, which
// is still on its own.  There it presses Escape, Return, Up, Up, Return:
// in the main menu NEW GAME's START GAME, which would start the first level
// for the second and leave the first going on alone; in the wait's menu
// nothing that starts a game.  Given its Space, the second goes on with
// the first to the next level, and both play to the stop.
TEST_F(NetGame, TheMenuAtTheStatisticsScreensWaitStartsNoGame) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
#ifdef DREKO_TESTS_SANITIZED
  // Minutes of a walk in two windows: the sanitizer build plays this wait in
  // APlayerWhoWaitsAtTheStatisticsScreenCanQuit, and the wait's menu in
  // NetPackets.AMenuOpenedBeforeAWaitStartsNoGameThere.
  GTEST_SKIP() << "played by the default build";
#endif
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  dir_.Write("NET.INI", kCooperativeE1M1);
  ASSERT_NE(WalkThrough(), "") << "no walk-through";
  std::vector<Player> players = Players(2, 3000, {WalkToTheExit(), ""}, "");
  for (Player& p : players) InWindow(p, display);
  ShowsTheStatisticsScreen(players[0], dir_, 0);
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
  // Its Space once it shows the statistics screen (a scripted key may come
  // while it still plays, on a busy machine), then the keys at its wait.
  ASSERT_TRUE(SeesTheStatisticsScreen(dir_, players[0], 0, 600)) << ReadFile(OutFile(dir_, 0));
  size_t keyed = ReadFile(OutFile(dir_, 0)).size();
  ASSERT_TRUE(PressInWindows(display.name(), {run.pids[0]}, {"space"})) << "the key could not be pressed";
  ASSERT_TRUE(PrintsPast(dir_, 0, keyed, "Waiting for player 2 (DIRED)\n", 300)) << ReadFile(OutFile(dir_, 0));
  ASSERT_TRUE(PressInWindows(display.name(), {run.pids[0]}, {"Escape", "Return", "Up", "Up", "Return"}))
      << "the keys could not be pressed";
  ASSERT_TRUE(PressInWindows(display.name(), {run.pids[1]}, {"space"})) << "the key could not be pressed";
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(Reap(run.pids[i], 600), 0) << "player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
    run.pids[i] = 0;
  }
  for (size_t i = 0; i < 2; i++) {
    std::string out = ReadFile(OutFile(dir_, i));
    size_t first = out.find("Cooperative: First Room");
    ASSERT_NE(first, std::string::npos) << "player " << i + 1 << "\n" << out;
    EXPECT_EQ(out.find("Cooperative: First Room", first + 1), std::string::npos)
        << "player " << i + 1 << " started the first level again\n" << out;
    EXPECT_NE(out.find("Cooperative: Feature Map", first), std::string::npos) << "player " << i + 1 << "\n" << out;
  }
}

// ---- Starting, stopping, replaying --------------------------------------------

// One machine reads the settings from its options file and sends them; the
// other, without one, waits in its menu and starts the level they name.  They
// may reach it while it still waits at start-up, before it has read the
// episodes: it keeps them.  Either may start first, up to a second apart.
TEST_F(NetGame, AGameWithOneOptionsFileStartsWhoeverStartsFirst) {
  const struct {
    int withFile;  // the player given -getopt
    int late;      // the player started later
    int delayMs;
  } kRows[] = {{1, 2, 0}, {1, 2, 200}, {1, 2, 500}, {1, 2, 1000}, {2, 1, 300}, {2, 2, 300}, {1, 1, 700}};
  for (const auto& row : kRows) {
    std::string what = "options file on player " + std::to_string(row.withFile) + ", player " +
                       std::to_string(row.late) + " " + std::to_string(row.delayMs) + " ms late";
    FreshKit();
    std::vector<Player> players = Players(2, 200, {}, "");
    Player& plain = players[size_t(2 - row.withFile)];
    auto getopt = std::find(plain.args.begin(), plain.args.end(), "-getopt");
    ASSERT_NE(getopt, plain.args.end());
    plain.args.erase(getopt, getopt + 2);
    players[size_t(row.late - 1)].startAfterMs = row.delayMs;
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << what << ": a peer hung\n" << players[0].out << players[1].out;
    for (const Player& p : players) {
      ASSERT_EQ(p.code, 0) << what << "\n" << p.out;
      EXPECT_EQ(p.out.find("Ignored the invalid game settings"), std::string::npos) << what << "\n" << p.out;
    }
    std::string log = Log(1);
    EXPECT_EQ(HashesOf(log).size(), 200u) << what;
    EXPECT_EQ(FirstDifference(Log(2), log), "") << what;
  }
}

// The first player with the options file, the others without it (they
// take the settings the first sends).
std::vector<Player> OneOptionsFile(std::vector<Player> players, const std::string& file) {
  for (size_t i = 1; i < players.size(); i++) {
    auto getopt = std::find(players[i].args.begin(), players[i].args.end(), "-getopt");
    players[i].args.erase(getopt, getopt + 2);
  }
  *(std::find(players[0].args.begin(), players[0].args.end(), "-getopt") + 1) = file;
  return players;
}

// A DREKO.INI without episodes: only a user map can be played, and the
// settings are taken whenever they come, also after the start-up.
TEST_F(NetGame, AGameWithoutEpisodesPlaysTheUserMap) {
  for (bool bothHaveTheFile : {false, true}) {
    std::string what = bothHaveTheFile ? "both with the options file" : "one with the options file";
    FreshKit();
    std::istringstream lines(ReadFile(dir_.File("DREKO.INI")));
    std::string line, ini;
    bool episode = false;
    while (std::getline(lines, line)) {
      if (!line.empty() && line[0] == '[') episode = line.rfind("[Episode", 0) == 0;
      if (!episode) ini += line + "\n";
    }
    ASSERT_EQ(ini.find("[Episode"), std::string::npos);
    dir_.Write("DREKO.INI", ini);
    dir_.Write("MAP.INI", "[options]\nOnline=commit\nGameType=2\nUserMap=1\nUserMapName=USERMAP.MAP\n");
    std::vector<Player> players = Players(2, 150, {}, "", {"-getopt", "MAP.INI"});
    if (!bothHaveTheFile) players = OneOptionsFile(players, "MAP.INI");
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << what << ": a peer hung\n" << players[0].out << players[1].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << what << "\n" << p.out;
    std::string log = Log(1);
    EXPECT_EQ(HashesOf(log).size(), 150u) << what;
    EXPECT_EQ(FirstDifference(Log(2), log), "") << what;
  }
}

// An options file its sender refuses ends the others too, with the reason:
// they would wait for its settings for ever.  The whole name is checked:
// cut to its 12 characters it named another map, or hid a path.
TEST_F(NetGame, ARefusedOptionsFileEndsEveryPlayer) {
  for (const char* name : {"USERMAPXXXXXX", "USERMAP.MAPXYZ", "USERMAP.MAPX/../NET.INI", "../USERMAP.MAP"}) {
    FreshKit();
    dir_.Write("BAD.INI", std::string("[options]\nOnline=commit\nGameType=2\nUserMap=1\nUserMapName=") + name + "\n");
    std::vector<Player> players = OneOptionsFile(Players(2, 150, {}, ""), "BAD.INI");
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << name << ": a peer hung\n" << players[0].out << players[1].out;
    EXPECT_EQ(players[0].code, 1) << name << "\n" << players[0].out;
    EXPECT_NE(players[0].out.find("Invalid UserMapName in BAD.INI"), std::string::npos) << name << "\n"
                                                                                        << players[0].out;
    EXPECT_EQ(players[1].code, 1) << name << "\n" << players[1].out;
    EXPECT_NE(players[1].out.find("Player 1 could not start the game: Invalid UserMapName in BAD.INI"),
              std::string::npos)
        << name << "\n"
        << players[1].out;
    EXPECT_EQ(players[1].out.find("Error opening map file"), std::string::npos) << name << "\n" << players[1].out;
  }
}

// Of three players, the second plain peer often gets the abort of the first
// one, which passes the refusal on, before the sender's own: every peer
// still names the player whose start failed.  The sender's link loses
// datagrams (so that one of its aborts comes late), each run by other seeds.
TEST_F(NetGame, ARefusedOptionsFileIsNamedByEveryPeer) {
  const std::string reason = "Player 1 could not start the game: Invalid GameType in BAD.INI";
  for (int run = 1; run <= 6; run++) {
    FreshKit();
    dir_.Write("BAD.INI", "[options]\nOnline=commit\nGameType=9\n");
    std::vector<Player> players = OneOptionsFile(Players(3, 150, {}, "drop=30", {}, 10 * run), "BAD.INI");
    for (size_t i : {1u, 2u})
      std::erase_if(players[i].env, [](const std::string& e) { return e.rfind("DREKO_NETFAULT=", 0) == 0; });
    ASSERT_TRUE(RunTogether(dir_, players, 600))
        << "run " << run << ": a peer hung\n" << players[0].out << players[1].out << players[2].out;
    EXPECT_EQ(players[0].code, 1) << "run " << run << "\n" << players[0].out;
    for (size_t i : {1u, 2u}) {
      const std::string& out = players[i].out;
      EXPECT_EQ(players[i].code, 1) << "run " << run << ", player " << i + 1 << "\n" << out;
      EXPECT_NE(out.find(reason), std::string::npos) << "run " << run << ", player " << i + 1 << "\n" << out;
      for (const char* other : {"Player 2 could not", "Player 3 could not"})
        EXPECT_EQ(out.find(other), std::string::npos) << "run " << run << ", player " << i + 1 << "\n" << out;
    }
  }
}

// A user map that one machine lacks: it says so, and every machine ends
// before the level is played, naming the map.
TEST_F(NetGame, AUserMapMissingOnAPeerEndsEveryPlayer) {
  TempDir other;
  CopyKit(other);
  fs::remove(other.File("USERMAP.MAP"));
  other.Write("keys2.txt", "");
  dir_.Write("MAP.INI", "[options]\nOnline=commit\nGameType=2\nUserMap=1\nUserMapName=USERMAP.MAP\n");
  std::vector<Player> players = OneOptionsFile(Players(2, 150, {}, ""), "MAP.INI");
  players[1].where = other.path();
  ASSERT_TRUE(RunTogether(dir_, players, 600)) << "a peer hung\n" << players[0].out << players[1].out;
  EXPECT_EQ(players[1].code, 1) << players[1].out;
  EXPECT_NE(players[1].out.find("Error opening map file USERMAP"), std::string::npos) << players[1].out;
  EXPECT_EQ(players[0].code, 1) << players[0].out;
  EXPECT_NE(players[0].out.find("Player 2 could not start the game: Error opening map file USERMAP"), std::string::npos)
      << players[0].out;
  EXPECT_EQ(HashesOf(Log(1)).size(), 0u) << "the level was played alone";
}

// The reports of waits in an output, in order: whom for and how long,
// whatever the wait is for (nothing from the player, or this machine's
// packets it left unanswered: a machine that ran ahead of a starved peer
// is held by those before the peer's inputs run out).
struct WaitReport {
  int player;
  int seconds;
};
std::vector<WaitReport> WaitReportsIn(const std::string& out) {
  const std::string lead = "Waiting for player ", gap = " for ";
  std::vector<WaitReport> reports;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find(lead), n = line.rfind(gap);
    if (at == std::string::npos || n == std::string::npos || n < at + lead.size() ||
        line.find(" seconds", n) == std::string::npos)
      continue;
    reports.push_back({std::atoi(line.c_str() + at + lead.size()), std::atoi(line.c_str() + n + gap.size())});
  }
  return reports;
}

// The seconds of each report of a wait for the player, in order.
std::vector<int> WaitReports(const std::string& out, int player) {
  std::vector<int> seconds;
  for (const WaitReport& r : WaitReportsIn(out))
    if (r.player == player) seconds.push_back(r.seconds);
  return seconds;
}

// Each report in an output, as the output says it, for failure messages.
std::string Reports(const std::vector<WaitReport>& reports) {
  std::string text;
  for (const WaitReport& r : reports)
    text += "player " + std::to_string(r.player) + ", " + std::to_string(r.seconds) + " s\n";
  return text;
}

// A peer that was killed, or never came, leaves the others waiting: after
// 5 seconds they say whom they wait for and how long, and again each time
// the wait has doubled.
TEST_F(NetGame, AWaitForAMissingPlayerIsReported) {
  for (bool killed : {true, false}) {
    std::string what = killed ? "player 2 killed in the level" : "player 2 never came";
    FreshKit();
    std::vector<Player> players = Players(2, 1000000, {}, "");
    pid_t first = StartPlayer(dir_, players[0], 0);
    if (killed) {
      pid_t second = StartPlayer(dir_, players[1], 1);
      EXPECT_TRUE(OutputShows(dir_, 1, "Drekobath: First Room", 300)) << what << "\n" << ReadFile(OutFile(dir_, 1));
      ::kill(second, SIGKILL);
      Reap(second, 300);
    }
    bool told = WaitUntil([&] { return WaitReports(ReadFile(OutFile(dir_, 0)), 2).size() >= 2; }, 300);
    ::kill(first, SIGTERM);
    EXPECT_EQ(Reap(first, 300), 128 + SIGTERM) << what;
    std::string out = ReadFile(OutFile(dir_, 0));
    EXPECT_TRUE(told) << what << "\n" << out;
    std::vector<int> reports = WaitReports(out, 2);
    ASSERT_GE(reports.size(), 2u) << what << "\n" << out;
    EXPECT_GE(reports[0], 5) << what << "\n" << out;
    EXPECT_LT(reports[0], 10) << what << ": a wait is timed from its start\n" << out;
    EXPECT_GE(reports[1], 2 * reports[0]) << what << ": reported again only once the wait has doubled\n" << out;
    EXPECT_LE(reports.size(), 3u) << what << "\n" << out;
  }
}

// SIGTERM ends a player in a window that has no terminal (as dreko-net
// starts it) at once, as it ends a headless one, by the signal and not as
// a quit: while it waits at start-up for a peer that never comes, and in
// play.
TEST_F(NetGame, SIGTERMEndsAPlayerInAWindowWithoutATerminal) {
  if (!VirtualDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  const struct {
    const char* what;
    bool peerComes;
    const char* after;  // in the windowed player's output
  } kRows[] = {
      {"waiting at start-up for a peer that never comes", false, "Waiting for network players!"},
      {"in play", true, "Drekobath: First Room"},
  };
  for (const auto& row : kRows) {
    FreshKit();
    std::vector<Player> players = Players(2, 1000000, {}, "");
    InWindow(players[0], display);
    RealClock(players[0]);
    pid_t first = StartPlayer(dir_, players[0], 0);
    pid_t second = row.peerComes ? StartPlayer(dir_, players[1], 1) : 0;
    EXPECT_TRUE(OutputShows(dir_, 0, row.after, 300)) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
    ::kill(first, SIGTERM);
    EXPECT_EQ(Reap(first, 120), 128 + SIGTERM) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
    EXPECT_NE(ReadFile(OutFile(dir_, 0)).find("Terminated (SIGTERM)"), std::string::npos) << row.what;
    if (second > 0) {
      EXPECT_TRUE(OutputShows(dir_, 1, " : Terminated (SIGTERM)", 300))
          << row.what << "\n" << ReadFile(OutFile(dir_, 1));
      ::kill(second, SIGTERM);
      Reap(second, 120);
    }
  }
}

// A process's state letter from /proc (R, S, T for stopped, Z ...); 0 when
// there is no such process.
char ProcessState(pid_t pid) {
  std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

// A test that is killed (a time limit, Ctrl+C) takes its games with it,
// stopped ones too.  A helper process stands for the test: it starts a
// player that waits for a peer that never comes, stops it once the game
// runs, and is killed.
TEST_F(NetGame, TheGamesOfAKilledTestEndWithIt) {
  std::vector<Player> players = Players(2, 1000000, {}, "");
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t helper = fork();
  if (helper == 0) {
    ::close(report[0]);
    // The game's copy of this pipe closes at its exec, after it was told to
    // end with the helper.
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) _exit(1);
    pid_t game = StartPlayer(dir_, players[0], 0);
    ::close(started[1]);
    char byte;
    while (::read(started[0], &byte, 1) > 0) {
    }
    ::kill(game, SIGSTOP);
    if (::write(report[1], &game, sizeof game) != sizeof game) _exit(1);
    for (;;) ::pause();
  }
  ::close(report[1]);
  pid_t game = 0;
  pollfd ready{report[0], POLLIN, 0};
  bool reported = ::poll(&ready, 1, int(ScaledLimit(120).count() * 1000)) == 1 &&
                  ::read(report[0], &game, sizeof game) == sizeof game;
  ::close(report[0]);
  EXPECT_TRUE(reported && WaitUntil([&] { return ProcessState(game) == 'T'; }, 60)) << "the game was not stopped";
  ::kill(helper, SIGKILL);
  ::waitpid(helper, nullptr, 0);
  ASSERT_TRUE(reported);
  // Killed, it may stay a zombie for whoever took it over to reap.
  auto gone = [&] {
    char state = ProcessState(game);
    return state == 0 || state == 'Z' || state == 'X';
  };
  bool ended = WaitUntil(gone, kEndsWithinSeconds);
  if (!ended) ::kill(game, SIGKILL);
  EXPECT_TRUE(ended) << "the stopped game outlived the process that started it";
}

// Whatever started the tests may end first (the shell of a terminal that
// was closed): the tests' process group is left with no tie outside it, and
// the kernel sends SIGHUP, then SIGCONT, to every process of a group so
// left that holds a stopped one.  A game the test holds stopped is in a
// group of its own, tied to the test, and stays stopped.  A session of the
// test's own stands for the terminal's: its leader for the shell, a process
// in a group of its own below it for the test program, which starts a game
// and stops it; then the leader ends.
TEST_F(NetGame, AGameHeldStoppedOutlivesWhatStartedTheTests) {
  std::vector<Player> players = Players(2, 1000000, {}, "");
  int report[2], hold[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(hold), 0);
  pid_t parent = ::getpid();
  pid_t shell = fork();
  if (shell == 0) {
    EndWithParent(parent);
    if (::setsid() < 0) _exit(1);
    if (fork() == 0) {
      // It outlives the shell, as the test programs do, and ends once the
      // test closes its end of hold: its game with it.
      ::close(report[0]);
      ::close(hold[1]);
      if (::setpgid(0, 0) != 0) _exit(1);
      // The SIGHUP of its group is not its end.  A handler, unlike an
      // ignored signal, is not passed on to the game.
      struct sigaction quiet = {};
      quiet.sa_handler = [](int) {};
      quiet.sa_flags = SA_RESTART;
      ::sigaction(SIGHUP, &quiet, nullptr);
      int started[2];
      if (::pipe2(started, O_CLOEXEC) != 0) _exit(1);
      pid_t game = StartPlayer(dir_, players[0], 0);
      ::close(started[1]);
      char byte;
      while (::read(started[0], &byte, 1) > 0) {
      }
      ::kill(game, SIGSTOP);
      if (::write(report[1], &game, sizeof game) != sizeof game) _exit(1);
      while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    for (;;) ::pause();
  }
  ::close(report[1]);
  ::close(hold[0]);
  pid_t game = 0;
  pollfd ready{report[0], POLLIN, 0};
  bool reported = ::poll(&ready, 1, int(ScaledLimit(120).count() * 1000)) == 1 &&
                  ::read(report[0], &game, sizeof game) == sizeof game;
  ::close(report[0]);
  bool stopped = reported && WaitUntil([&] { return ProcessState(game) == 'T'; }, 60);
  ::kill(shell, SIGKILL);
  ::waitpid(shell, nullptr, 0);
  // The kernel's signals went out as the shell ended: a SIGCONT among them
  // has continued the game by now.
  char state = reported ? ProcessState(game) : 0;
  ::close(hold[1]);
  EXPECT_TRUE(stopped) << "the game was not stopped";
  EXPECT_EQ(state, 'T') << "the stopped game was continued, or ended, as its tie went";
  if (!reported) return;
  auto gone = [&] {
    char now = ProcessState(game);
    return now == 0 || now == 'Z' || now == 'X';
  };
  bool ended = WaitUntil(gone, kEndsWithinSeconds);
  if (!ended) ::kill(game, SIGKILL);
  EXPECT_TRUE(ended) << "the game outlived the process that started it";
}

// Through heavy loss a player's inputs come late and in bursts, and the
// ticks catch up with them on nearly every pass: that is no wait.  A wait is
// timed from the player's last input, so only a real stop is told, with its
// length; and the player that was stopped blames nobody for the time it did
// not run itself.
TEST_F(NetGame, AWaitIsTimedFromThePlayersLastInput) {
  // Not limits but the scenario's own lengths, in the seconds the reports
  // count: both run through the loss past the first report's 5 seconds,
  // and player 2 runs on a while after its stop.
  constexpr int kBothRunSeconds = 10, kRunsOnSeconds = 5;
  // Each tells its sample 30's Caps Lock ("Auto run OFF"): both run past
  // the level start, which a busy machine can take long over.
  std::vector<Player> players = Players(2, 1000000, {"30 CapLck\n", "30 CapLck\n"}, "drop=30,dup=5,delay=10");
  pid_t pids[2] = {StartPlayer(dir_, players[0], 0), StartPlayer(dir_, players[1], 1)};
  for (size_t i : {0u, 1u}) EXPECT_TRUE(OutputShows(dir_, i, "Auto run OFF", 300)) << ReadFile(OutFile(dir_, i));
  // What each printed before both played: a wait at start-up, for a peer a
  // busy machine holds up there, is none of the game's.
  size_t began[2] = {ReadFile(OutFile(dir_, 0)).size(), ReadFile(OutFile(dir_, 1)).size()};
  std::this_thread::sleep_for(std::chrono::seconds(kBothRunSeconds));
  std::string before[2] = {ReadFile(OutFile(dir_, 0)), ReadFile(OutFile(dir_, 1))};
  // Player 2 stands still until player 1 has told its wait twice: a machine
  // held up for over a second times its waits afresh, so on a busy machine
  // no stop of a set length is sure to see two reports.
  auto stopReports = [&] { return WaitReports(ReadFile(OutFile(dir_, 0)).substr(before[0].size()), 2); };
  ::kill(pids[1], SIGSTOP);
  auto stopped = std::chrono::steady_clock::now();
  bool told = WaitUntil([&] { return stopReports().size() >= 2; }, 300);
  auto stoodStill = std::chrono::steady_clock::now() - stopped;
  ::kill(pids[1], SIGCONT);
  std::this_thread::sleep_for(std::chrono::seconds(kRunsOnSeconds));
  for (pid_t pid : pids) ::kill(pid, SIGTERM);
  for (pid_t pid : pids) EXPECT_EQ(Reap(pid, 300), 128 + SIGTERM);
  for (size_t i : {0u, 1u})
    EXPECT_EQ(Reports(WaitReportsIn(before[i].substr(began[i]))), "") << "while both ran\n" << before[i];
  std::string out = ReadFile(OutFile(dir_, 0));
  EXPECT_TRUE(told) << out;
  std::vector<int> reports = stopReports();
  ASSERT_GE(reports.size(), 2u) << out;
  EXPECT_LE(reports[0], 6) << out;
  EXPECT_LE(reports.back(), std::chrono::duration_cast<std::chrono::seconds>(stoodStill).count() + 3)
      << "the wait began before the stop\n" << out;
  EXPECT_EQ(Reports(WaitReportsIn(ReadFile(OutFile(dir_, 1)))), "") << "the stopped player";
}

// In master/slave mode a slave has every input from the master's frames,
// which stop whoever is silent.  The master tells the slaves whom it waits
// for; a slave names the master only when the master itself is silent.
TEST_F(NetGame, AMasterSlaveWaitNamesTheSilentPlayer) {
  const struct {
    int stopped;
    const char* faults;
  } kRows[] = {{3, ""}, {1, ""}, {3, "drop=10,dup=5,delay=10"}};
  for (const auto& row : kRows) {
    std::string what = "player " + std::to_string(row.stopped) + " stopped" + (*row.faults ? " through faults" : "");
    FreshKit();
    // Each tells its sample 30's Caps Lock ("Auto run OFF"), past the level
    // start's barrier, which it passed holding every other's packet for it:
    // a player stopped before its barrier packet reached one peer is what
    // that peer waits for.
    std::vector<Player> players = Players(4, 1000000, std::vector<std::string>(4, "30 CapLck\n"), row.faults,
                                          {"-masterslave"});
    std::vector<pid_t> pids;
    for (size_t i = 0; i < players.size(); i++) pids.push_back(StartPlayer(dir_, players[i], i));
    for (size_t i = 0; i < players.size(); i++)
      EXPECT_TRUE(OutputShows(dir_, i, "Auto run OFF", 300)) << what << "\n" << ReadFile(OutFile(dir_, i));
    // What each printed before the stop: a machine starved on a busy one
    // may have been waited for, and named, in its time.
    std::vector<size_t> printedBefore;
    for (size_t i = 0; i < players.size(); i++) printedBefore.push_back(ReadFile(OutFile(dir_, i)).size());
    pid_t stopped = pids[size_t(row.stopped - 1)];
    ::kill(stopped, SIGSTOP);
    auto everyOtherToldTwice = [&] {
      for (size_t i = 0; i < players.size(); i++)
        if (int(i) + 1 != row.stopped &&
            WaitReports(ReadFile(OutFile(dir_, i)).substr(printedBefore[i]), row.stopped).size() < 2)
          return false;
      return true;
    };
    bool told = WaitUntil(everyOtherToldTwice, 300);
    ::kill(stopped, SIGCONT);
    for (pid_t pid : pids) ::kill(pid, SIGTERM);
    for (pid_t pid : pids) EXPECT_EQ(Reap(pid, 300), 128 + SIGTERM) << what;
    EXPECT_TRUE(told) << what;
    for (size_t i = 0; i < players.size(); i++) {
      std::string out = ReadFile(OutFile(dir_, i)).substr(printedBefore[i]);
      std::vector<WaitReport> reports = WaitReportsIn(out);
      bool others =
          std::any_of(reports.begin(), reports.end(), [&](const WaitReport& r) { return r.player != row.stopped; });
      EXPECT_FALSE(others) << what << ", player " << i + 1 << " named others:\n" << Reports(reports);
    }
  }
}

// Output to a file goes out a line at a time: what a game printed before
// Ctrl+C or SIGTERM stopped it is in the file.
TEST_F(NetGame, WhatAGamePrintedOutlivesASignal) {
  for (int signal : {SIGINT, SIGTERM}) {
    FreshKit();
    std::vector<Player> players = Players(2, 1000000, {"", "60 Escape\n61 Up\n62 Enter\n63 Y\n"}, "");
    pid_t first = StartPlayer(dir_, players[0], 0);
    pid_t second = StartPlayer(dir_, players[1], 1);
    EXPECT_EQ(Reap(second, 300), 0) << "signal " << signal << "\n" << ReadFile(OutFile(dir_, 1));
    OutputShows(dir_, 0, "left the game", 300);
    ::kill(first, signal);
    EXPECT_EQ(Reap(first, 300), 128 + signal);
    std::string out = ReadFile(OutFile(dir_, 0));
    EXPECT_NE(out.find(" left the game with 0 frags."), std::string::npos) << "signal " << signal << "\n" << out;
  }
}

// The long games' length. The sanitizer build plays them shorter: its
// processes run several times slower, and every script has acted by then.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLongGameTicks = 1000;
#else
constexpr int kLongGameTicks = 3000;
#endif

// Scripts that move, turn and fire, for games that must end alike.
std::vector<std::string> MovingScripts(int n) {
  std::vector<std::string> scripts;
  for (int i = 0; i < n; i++) {
    int at = 20 + 37 * i;
    scripts.push_back(std::to_string(at) + " +Up\n" + std::to_string(at + 90) + " -Up +Right\n" +
                      std::to_string(at + 120) + " -Right LCtrl\n" + std::to_string(at + 400) + " +Down\n" +
                      std::to_string(at + 460) + " -Down +Left\n" + std::to_string(at + 470) + " -Left\n");
  }
  return scripts;
}

// The frames a player's driver sent, from its line at shut-down; -1 when
// there is none.
long long FramesSent(const std::string& out) {
  size_t at = out.find("Network: ");
  if (at == std::string::npos) return -1;
  return std::atoll(out.c_str() + at + 9);
}

// A game sends about a frame a tick to each peer, and more through faults.
// The machines that wait at the stop send on their clocks' pace: were their
// clocks to race, they would send millions and bury the slowest player.
// A waiting clock moves with the wall clock, so the sanitizer build's
// slower games send more.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kMostFramesATick = 1000;
#else
constexpr long long kMostFramesATick = 200;
#endif
void ExpectPacedSends(const std::vector<Player>& players, int ticks) {
  for (size_t i = 0; i < players.size(); i++) {
    long long frames = FramesSent(players[i].out);
    EXPECT_GT(frames, 0) << "player " << i + 1;
    EXPECT_LT(frames, kMostFramesATick * ticks) << "player " << i + 1;
  }
}

// The frames a player sent at shut-down, from its line then; -1 when there
// is none.
long long FramesSentAtShutDown(const std::string& out) {
  size_t at = out.find(" frames sent at shut-down");
  if (at == std::string::npos) return -1;
  size_t start = out.rfind(' ', at - 1);
  return std::atoll(out.c_str() + start + 1);
}

// A player ended by a signal (Ctrl+C, SIGTERM) in play while it waits for
// one whose machine stands (stopped): it tells the others, as a failure
// does, and the one who stays and has its last moves passes them on, as
// for a departure.  The stopped one, continued 2 seconds after the leaver
// ended, plays on with the other to the stop, in step; neither ends
// "cannot go on", also where the other is held up then (a busy machine)
// and brings what it sent meanwhile a few packets at a time.
TEST_F(NetGame, APlayerEndedByASignalBesideAStoppedOneLeavesTheOthersPlaying) {
  constexpr int kTicks = 900;
  constexpr size_t kStopped = 1;
  const struct {
    const char* what;
    int signal;
    std::vector<std::string> options;
    size_t leaver;
    bool otherHeldUp = false;  // for a while once the stopped one runs again
  } kRows[] = {
      {"Ctrl+C, 3 players", SIGINT, {"-broadcast"}, 0},
      {"Ctrl+C, 3 players in master/slave mode, the leaver a slave", SIGINT, {"-masterslave"}, 2},
      {"SIGTERM, 3 players", SIGTERM, {"-broadcast"}, 2},
      {"SIGTERM, 3 players in master/slave mode, the leaver a slave", SIGTERM, {"-masterslave"}, 2},
      {"SIGTERM, 3 players, the other held up", SIGTERM, {"-broadcast"}, 2, true},
  };
  for (size_t r : RowsPlayed(std::size(kRows), {0})) {
    const auto& row = kRows[r];
    FreshKit();
    // Each tells a sample's Caps Lock ("Auto run OFF"): the stopped one is
    // stopped at its sample 200, the leaver signalled once it waits for it
    // after its sample 190, well inside the level.
    std::vector<std::string> scripts = MovingScripts(3);
    scripts[kStopped] += "200 CapLck\n";
    scripts[row.leaver] += "190 CapLck\n";
    std::vector<Player> players = Players(3, kTicks, scripts, "drop=30", row.options, int(r) * 10);
    Running run;
    for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
    ASSERT_TRUE(OutputShows(dir_, kStopped, "Auto run OFF", 300)) << row.what << "\n"
                                                                  << ReadFile(OutFile(dir_, kStopped));
    ::kill(run.pids[kStopped], SIGSTOP);
    ASSERT_TRUE(OutputShows(dir_, row.leaver, "Waiting for player 2", 300, "Auto run OFF"))
        << row.what << "\n" << ReadFile(OutFile(dir_, row.leaver));
    ::kill(run.pids[row.leaver], row.signal);
    EXPECT_EQ(Reap(run.pids[row.leaver], kEndsWithinSeconds), 128 + row.signal) << row.what << "\n"
                                                                << ReadFile(OutFile(dir_, row.leaver));
    run.pids[row.leaver] = 0;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::kill(run.pids[kStopped], SIGCONT);
    if (row.otherHeldUp) {
      // Half a minute of it (the scene's length, not a limit).
      Slower slow(run.pids[3 - kStopped - row.leaver], kHeldUp, unsigned(r));
      std::this_thread::sleep_for(std::chrono::seconds(30));
    }
    std::vector<int> stayers;
    for (size_t i = 0; i < players.size(); i++) {
      if (i == row.leaver) continue;
      std::string what = std::string(row.what) + ", player " + std::to_string(i + 1);
      EXPECT_EQ(Reap(run.pids[i], 600), 0) << what << "\n" << ReadFile(OutFile(dir_, i));
      run.pids[i] = 0;
      std::string out = ReadFile(OutFile(dir_, i));
      EXPECT_EQ(out.find("cannot go on"), std::string::npos) << what << "\n" << out;
      EXPECT_EQ(HashesOf(Log(int(i + 1))).size(), size_t(kTicks)) << what;
      stayers.push_back(int(i + 1));
    }
    EXPECT_EQ(FirstDifference(Log(stayers[0]), Log(stayers[1])), "") << row.what;
  }
}

// After the stop every machine ends as soon as the others have its stop
// barrier packet, and waits for none that has already ended: the ones that
// did waited for a last acknowledgement from the first to end, and their
// frames to each other kept the wait going for seconds (thousands of
// frames).  The shut-down sends its keep-alives and a last acknowledgement
// to each peer, and while it waits for a peer's acknowledgement, a frame to
// each every few clock units.
TEST_F(NetGame, AtTheStopNobodyWaitsForAPlayerThatEnded) {
  const struct {
    int players;
    const char* mode;
  } kRows[] = {{3, "-broadcast"}, {4, "-masterslave"}};
  for (const auto& row : kRows) {
    std::string what = std::to_string(row.players) + " players " + row.mode;
    FreshKit();
    std::vector<Player> players = Players(row.players, 150, MovingScripts(row.players), "", {row.mode});
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << what << ": a peer hung\n" << players[0].out;
    for (size_t i = 0; i < players.size(); i++) {
      const Player& p = players[i];
      ASSERT_EQ(p.code, 0) << what << "\n" << p.out;
      long long frames = FramesSentAtShutDown(p.out);
      EXPECT_GT(frames, 0) << what << ", player " << i + 1 << "\n" << p.out;
      EXPECT_LT(frames, 100LL * (row.players - 1) * kTimeLimitScale) << what << ", player " << i + 1;
    }
    std::string log = Log(1);
    EXPECT_EQ(HashesOf(log).size(), 150u) << what;
    for (int i = 2; i <= row.players; i++) EXPECT_EQ(FirstDifference(Log(i), log), "") << what << ", player " << i;
  }
}

// Players given different tick limits (DREKO_TICKS, or none) stop together
// at the earliest: its player's input ends there, and the others, finding
// it stopped, stop where they lack it, in every mode and through faults.
// Every player ends with exit code 0 and the same ticks; with two moves a
// packet the others run to the end of its last packet.
TEST_F(NetGame, PlayersGivenDifferentTickLimitsStopTogether) {
  const struct {
    const char* what;
    std::vector<int> limits;  // -1: none
    std::vector<std::string> options;
    const char* faults;
    std::vector<size_t> ticks;
  } kRows[] = {
      {"2 players, 300 and 600", {300, 600}, {}, "", {300, 300}},
      {"2 players, the first without a limit", {-1, 300}, {}, "", {300, 300}},
      {"3 players, the second's limit first", {450, 300, 600}, {"-broadcast"}, "", {300, 300, 300}},
      {"3 players in master/slave mode, a slave's limit first", {600, 300, 600}, {"-masterslave"}, "",
       {300, 300, 300}},
      {"4 players in master/slave mode, the master's limit first, through faults", {300, 600, 450, 600},
       {"-masterslave"}, "drop=10,dup=5,delay=10,hold=8", {300, 300, 300, 300}},
      {"2 players through faults", {600, 300}, {}, "drop=10,dup=5,corrupt=2,delay=10,reorder=10,hold=8", {300, 300}},
      {"2 players, two moves a packet, the limit inside one", {301, 600}, {"-f2"}, "", {301, 302}},
      {"2 players, the second's limit 0", {300, 0}, {}, "", {0, 0}},
      {"3 players in master/slave mode, a slave's limit 0, the master's none", {-1, 600, 0}, {"-masterslave"}, "",
       {0, 0, 0}},
      {"4 players in master/slave mode, a slave's limit first, through faults", {600, 300, 450, -1},
       {"-masterslave"}, "drop=10,dup=5,delay=10", {300, 300, 300, 300}},
  };
  for (size_t i : RowsPlayed(std::size(kRows), {0, 3, 7})) {
    const auto& row = kRows[i];
    FreshKit();
    int n = int(row.limits.size());
    std::vector<Player> players = Players(n, 0, MovingScripts(n), row.faults, row.options);
    int earliest = -1;
    for (size_t i = 0; i < players.size(); i++) {
      std::vector<std::string>& env = players[i].env;
      auto limit = std::find(env.begin(), env.end(), std::string("DREKO_TICKS=0"));
      if (row.limits[i] < 0)
        env.erase(limit);
      else
        *limit = "DREKO_TICKS=" + std::to_string(row.limits[i]);
      if (row.limits[i] >= 0 && (earliest < 0 || row.limits[i] < row.limits[size_t(earliest)])) earliest = int(i);
    }
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << row.what << ": a player hung\n" << players[0].out << players[1].out;
    EXPECT_EQ(OutOfSyncLines(players), 0) << row.what << "\n" << OutOfSyncReports(players);
    std::vector<std::string> first = HashesOf(Log(earliest + 1));
    for (size_t i = 0; i < players.size(); i++) {
      const Player& p = players[i];
      EXPECT_EQ(p.code, 0) << row.what << ", player " << i + 1 << "\n" << p.out;
      std::vector<std::string> hashes = HashesOf(Log(int(i + 1)));
      EXPECT_EQ(hashes.size(), row.ticks[i]) << row.what << ", player " << i + 1;
      for (size_t t = 0; t < std::min(hashes.size(), first.size()); t++)
        ASSERT_EQ(hashes[t], first[t]) << row.what << ", player " << i + 1 << ", tick " << t;
      // Those who stopped with it name it, and nobody else: the players
      // that stopped with it did not reach their own limits.
      size_t told = p.out.find("Stopped with player ");
      EXPECT_EQ(told != std::string::npos, int(i) != earliest) << row.what << ", player " << i + 1 << "\n" << p.out;
      if (told == std::string::npos) continue;
      std::string line = p.out.substr(told, p.out.find('\n', told) - told);
      EXPECT_EQ(line, "Stopped with player " + std::to_string(earliest + 1) + " (DIRED) at its tick limit")
          << row.what << ", player " << i + 1;
    }
  }
}

// Every player given the same tick limit, one quitting by its menu a few
// ticks before it (its departure falls on the limit's slot, or near), or
// asking so late that the limit comes first, on lossy links: every player
// ends with exit code 0, those who stay after the limit's ticks alike, and
// the leaver's ticks are theirs.  None waits at its stop for a player that
// has ended.
TEST_F(NetGame, ALeaveAtTheTickLimitEndsEveryPlayer) {
  constexpr int kTicks = 300;
  const struct {
    const char* what;
    int players;
    std::vector<std::string> options;
    const char* faults;
    int yes;  // the input of the quit question's Y
  } kRows[] = {
      {"2 players, asked 8 ticks before", 2, {}, "drop=20,dup=5,delay=10", 292},
      {"3 players, asked 2 ticks before", 3, {}, "drop=30,dup=5,delay=10", 298},
      {"3 players, the departure on the limit's slot", 3, {}, "drop=40,dup=5,delay=10", 299},
      {"4 players, the departure on the limit's slot", 4, {}, "drop=20,dup=5,delay=10", 299},
      {"4 players in master/slave mode, asked 3 ticks before", 4, {"-masterslave"}, "drop=20,dup=5,delay=10", 297},
      {"3 players in master/slave mode, the departure on the limit's slot", 3, {"-masterslave"},
       "drop=30,dup=5,delay=10", 299},
      {"3 players, asked after the limit", 3, {}, "drop=30,dup=5,delay=10", 302},
  };
  for (size_t r : RowsPlayed(std::size(kRows), {2, 5})) {
    const auto& row = kRows[r];
    FreshKit();
    std::vector<std::string> scripts = MovingScripts(row.players);
    int y = row.yes;
    scripts.back() += std::to_string(y - 9) + " Escape\n" + std::to_string(y - 6) + " Up\n" + std::to_string(y - 3) +
                      " Enter\n" + std::to_string(y) + " Y\n";
    std::vector<Player> players = Players(row.players, kTicks, scripts, row.faults, row.options, int(r) * 10);
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << row.what << ": a player stood\n"
                                                 << players[0].out << players[1].out << players.back().out;
    EXPECT_EQ(OutOfSyncLines(players), 0) << row.what << "\n" << OutOfSyncReports(players);
    std::vector<std::string> stayer = HashesOf(Log(1));
    EXPECT_EQ(stayer.size(), size_t(kTicks)) << row.what;
    for (size_t i = 0; i < players.size(); i++) {
      EXPECT_EQ(players[i].code, 0) << row.what << ", player " << i + 1 << "\n" << players[i].out;
      std::vector<std::string> hashes = HashesOf(Log(int(i + 1)));
      bool leaver = i + 1 == players.size();
      if (!leaver) {
        EXPECT_EQ(hashes.size(), size_t(kTicks)) << row.what << ", player " << i + 1;
      }
      // The leaver's last tick may be the one that took its quit.
      size_t alike = leaver && !hashes.empty() ? hashes.size() - 1 : hashes.size();
      for (size_t t = 0; t < std::min(alike, stayer.size()); t++)
        ASSERT_EQ(hashes[t], stayer[t]) << row.what << ", player " << i + 1 << ", tick " << t;
    }
  }
}

// A cooperative game through a level's end: player 1 walks E1M1 to its
// exit switch (the kit's walk-through; the level ends on tick 1107), and
// every player presses Space at the statistics screen (the scripts press it
// every 20 samples from there).  Every player goes on to the next level and
// plays to the tick limit in step, the same ticks counted, on lossy links
// in either mode.  A master/slave master runs the level's last ticks on
// inputs that came after its last sample: their frames go before each tick
// it runs, not only as it samples, so the slaves reach the level's end too.
// With a player's limit on the level's last tick or just after it, every
// player stops on that tick.
TEST_F(NetGame, EveryPlayerPlaysThroughALevelsEnd) {
  constexpr int kTicks = 1250;
  const struct {
    const char* what;
    int players;
    std::vector<std::string> options;
    const char* faults;
    int lastLimit;  // of the last player; -1 the others' limit
  } kRows[] = {
      {"2 players in master/slave mode, links losing 3 in 10", 2, {"-masterslave"}, "drop=30,dup=5,delay=10", -1},
      {"3 players in master/slave mode, links losing 4 in 10", 3, {"-masterslave"}, "drop=40,dup=5,delay=10", -1},
      {"2 players, links losing 3 in 10", 2, {"-broadcast"}, "drop=30,dup=5,delay=10", -1},
      {"2 players in master/slave mode, the slave's limit on the level's last tick", 2, {"-masterslave"},
       "drop=20,dup=5,delay=10", kLevelEnd},
      {"2 players in master/slave mode, the slave's limit 2 ticks after the level's end", 2, {"-masterslave"},
       "drop=20,dup=5,delay=10", kLevelEnd + 2},
      {"3 players, the last one's limit 3 ticks after the level's end", 3, {"-broadcast"}, "drop=20,dup=5,delay=10",
       kLevelEnd + 3},
  };
  std::string walk = WalkThrough();
  ASSERT_NE(walk, "") << "no walk-through";
  std::string spaces = SpacesAtTheStatisticsScreen();
  for (size_t r : RowsPlayed(std::size(kRows), {0})) {
    const auto& row = kRows[r];
    FreshKit();
    dir_.Write("NET.INI", kCooperativeE1M1);
    std::vector<std::string> scripts(size_t(row.players), spaces);
    scripts[0] = walk + spaces;
    std::vector<Player> players = Players(row.players, kTicks, scripts, row.faults, row.options, int(r) * 10);
    int ticks = kTicks;
    if (row.lastLimit >= 0) {
      ticks = row.lastLimit;
      players.back().env[2] = "DREKO_TICKS=" + std::to_string(row.lastLimit);
    }
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << row.what << ": a player stood\n"
                                                 << players[0].out << players[1].out;
    EXPECT_EQ(OutOfSyncLines(players), 0) << row.what << "\n" << OutOfSyncReports(players);
    for (size_t i = 0; i < players.size(); i++) {
      const Player& p = players[i];
      EXPECT_EQ(p.code, 0) << row.what << ", player " << i + 1 << "\n" << p.out;
      EXPECT_EQ(p.out.find("Cooperative: Feature Map") != std::string::npos, ticks > kLevelEnd)
          << row.what << ", player " << i + 1 << "\n" << p.out;
      EXPECT_EQ(HashesOf(Log(int(i + 1))).size(), size_t(ticks)) << row.what << ", player " << i + 1;
      EXPECT_EQ(FirstDifference(Log(int(i + 1)), Log(1)), "") << row.what << ", player " << i + 1;
    }
  }
}

// A master/slave game through a level's end whose master stands at the
// statistics screen.  Player 1, the master, walks E1M1 to its exit switch;
// once it has run the level's last tick (its picture of that tick is
// written) it is stopped (SIGSTOP) and sends nothing more, its key at the
// screen to come by its script seconds after it is continued.  The slave's
// link loses 3 datagrams in 10 (the master's none), so the master runs far
// ahead of it and runs the level's last ticks on its inputs that came
// resent, after its own last sample.  Their frames go before each tick the
// master runs (netForwardBeforeTick), not only as it samples or at the
// screen's barrier, which come no more once the level has ended and wait
// for the master's key: the slave runs the level's last tick at once too
// and, after its own key, waits at the screen's barrier, where it would
// otherwise stand in play a few ticks short of the level's end for as long
// as the master's player stayed on the screen.  Continued, the
// master presses Space, and both play on through the next level to the
// stop in step.
TEST_F(NetGame, TheSlaveRunsTheLevelsLastTicksBeforeTheMastersKey) {
  constexpr int kTicks = 1250;
  std::string walk = WalkToTheExit();
  ASSERT_NE(walk, "") << "no walk-through";
  dir_.Write("NET.INI", kCooperativeE1M1);
  std::vector<std::string> scripts = {walk + SpacesAtTheStatisticsScreen(2000), SpacesAtTheStatisticsScreen()};
  std::vector<Player> players = Players(2, kTicks, scripts, "drop=30,dup=5,delay=10", {"-masterslave"});
  std::erase_if(players[0].env, [](const std::string& e) { return e.starts_with("DREKO_NETFAULT="); });
  for (Player& p : players) p.env.push_back("DREKO_SHOTS=" + std::to_string(kLevelEnd - 1));
  auto picture = [&](size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "tick%06d.%zu.png", kLevelEnd - 1, i + 1);
    return dir_.File(name);
  };
  Running run;
  for (size_t i = 0; i < players.size(); i++) run.pids.push_back(StartPlayer(dir_, players[i], i));
  ASSERT_TRUE(Appears(picture(0), 600)) << "the master did not reach the level's end\n" << ReadFile(OutFile(dir_, 0));
  ::kill(run.pids[0], SIGSTOP);
  // Without the master, which stays stopped: short of the level's end it
  // would stand for as long as the master does.
  EXPECT_TRUE(Appears(picture(1), 300)) << "the slave stood short of the level's end\n" << ReadFile(OutFile(dir_, 1));
  // The slave may already stand at its statistics screen, whose wait is told
  // from its key on; a wait within the level would come before that line.
  std::string slave = ReadFile(OutFile(dir_, 1));
  std::string inLevel = slave.substr(0, slave.find("Waiting for player 1 (DIRED)\n"));
  EXPECT_EQ(inLevel.find("Waiting for player 1 ("), std::string::npos) << "the slave waited for the master\n" << slave;
  ::kill(run.pids[0], SIGCONT);
  for (size_t i = 0; i < players.size(); i++) {
    EXPECT_EQ(Reap(run.pids[i], 600), 0) << "player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
    run.pids[i] = 0;
    std::string out = ReadFile(OutFile(dir_, i));
    EXPECT_NE(out.find("Cooperative: Feature Map"), std::string::npos) << "player " << i + 1 << "\n" << out;
    EXPECT_EQ(out.find("OUT OF SYNC"), std::string::npos) << "player " << i + 1 << "\n" << out;
    EXPECT_EQ(HashesOf(Log(int(i + 1))).size(), size_t(kTicks)) << "player " << i + 1;
  }
  EXPECT_EQ(FirstDifference(Log(2), Log(1)), "");
}

// Four players, one of whom quits from input 200, in either mode: what the
// others sent it just before it went is never acknowledged, yet none hangs,
// each ends with exit code 0, and the three who stay play 1200 ticks alike.
TEST_F(NetGame, ALeaversLastPacketsHoldNobodyBack) {
  for (const char* mode : {"-broadcast", "-masterslave"}) {
    FreshKit();
    std::vector<std::string> scripts = MovingScripts(4);
    scripts[1] = kLeaveAt200;
    std::vector<Player> players = Players(4, 1200, scripts, "", {mode});
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << mode << ": a peer hung\n" << players[0].out << players[2].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << mode << "\n" << p.out;
    std::string log = Log(1);
    EXPECT_EQ(HashesOf(log).size(), 1200u) << mode;
    for (int i : {3, 4}) EXPECT_EQ(FirstDifference(Log(i), log), "") << mode << ", player " << i;
  }
}

// Master/slave mode: the master forwards the last frames before it waits at
// the stop, so every slave reaches the same tick, through late packets too.
TEST_F(NetGame, FourPlayersMasterSlaveAllReachTheStop) {
  std::vector<Player> players =
      Players(4, kLongGameTicks, MovingScripts(4), "drop=10,dup=5,delay=10,hold=8", {"-masterslave"});
  // Generous: the sanitizer build runs these too, beside other tests.
  ASSERT_TRUE(RunTogether(dir_, players, 600)) << "a peer hung\n" << players[0].out << players[1].out;
  for (const Player& p : players) ASSERT_EQ(p.code, 0) << p.out;
  EXPECT_EQ(OutOfSyncLines(players), 0) << OutOfSyncReports(players);
  std::string log = Log(1);
  EXPECT_EQ(HashesOf(log).size(), size_t(kLongGameTicks));
  for (int i = 2; i <= 4; i++) EXPECT_EQ(FirstDifference(Log(i), log), "") << "player " << i;
}

// Eight players run master/slave by default.  The machines that reach the
// stop first wait there for the others and send at their clocks' pace.
TEST_F(NetGame, EightPlayersAllReachTheStop) {
  std::vector<Player> players = Players(8, kLongGameTicks, MovingScripts(8), "drop=10,dup=5,delay=10,hold=8");
  ASSERT_TRUE(RunTogether(dir_, players, 900)) << "a peer hung\n" << players[0].out << players[1].out;
  for (const Player& p : players) ASSERT_EQ(p.code, 0) << p.out;
  EXPECT_EQ(OutOfSyncLines(players), 0) << OutOfSyncReports(players);
  std::string log = Log(1);
  EXPECT_EQ(HashesOf(log).size(), size_t(kLongGameTicks));
  for (int i = 2; i <= 8; i++) EXPECT_EQ(FirstDifference(Log(i), log), "") << "player " << i;
  ExpectPacedSends(players, kLongGameTicks);
}

// Broadcast games of many players: a receiver whose link from the slowest
// player lags runs its ticks further back than the senders see, so a
// sender's inputs can reach it before there is room for them.  They wait
// there for room instead of being dropped.
TEST_F(NetGame, BroadcastGamesStayInStepThroughFaults) {
  const struct {
    int players;
    int ticks;
  } kRows[] = {{4, 1000}, {8, 1000}};
  for (const auto& row : kRows) {
    std::string what = std::to_string(row.players) + " players";
    FreshKit();
    std::vector<Player> players = Players(row.players, row.ticks, MovingScripts(row.players),
                                          "drop=10,dup=5,delay=10,hold=8", {"-broadcast"});
    ASSERT_TRUE(RunTogether(dir_, players, 900)) << what << ": a peer hung\n" << players[0].out << players[1].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << what << "\n" << p.out;
    EXPECT_EQ(OutOfSyncLines(players), 0) << what << "\n" << OutOfSyncReports(players);
    std::string log = Log(1);
    EXPECT_EQ(HashesOf(log).size(), size_t(row.ticks)) << what;
    for (int i = 2; i <= row.players; i++) EXPECT_EQ(FirstDifference(Log(i), log), "") << what << ", player " << i;
    ExpectPacedSends(players, row.ticks);
  }
}

// Player 3's datagrams, one in ten held for seconds while the later ones
// pass (a congested or multipath route), then sent unchanged, and some of
// them a late second copy of one that came: by then the others have had a
// hundred or more of its frames since, and a late one must never stand in
// for a newer packet.  Player 3 moves, so that a packet
// in the wrong place would split the game.  The real clock, so that the
// held ones come back while the game goes on (30 ticks a second).
struct LateRow {
  const char* mode;
  int lateMs;
};
const LateRow kLateRows[] = {{"-broadcast", 4000}, {"-broadcast", 8000}, {"-masterslave", 4000}, {"-masterslave", 8000}};

class NetGameWithLateDatagrams : public NetGame, public ::testing::WithParamInterface<size_t> {};

TEST_P(NetGameWithLateDatagrams, PlayersStayInStep) {
  const LateRow& row = kLateRows[GetParam()];
  const int ticks = 900;
  std::string what = std::string(row.mode) + ", held " + std::to_string(row.lateMs) + " ms";
  std::vector<Player> players = Players(3, ticks, {"", "", MovingScripts(3)[2]}, "", {row.mode});
  for (Player& p : players)
    std::replace(p.env.begin(), p.env.end(), std::string("DREKO_CLOCK=virtual"), std::string("DREKO_CLOCK=real"));
  players[2].env.push_back("DREKO_NETFAULT=seed=5,dup=10,late=10,latems=" + std::to_string(row.lateMs));
  ASSERT_TRUE(RunTogether(dir_, players, 900)) << what << ": a peer hung\n" << players[0].out << players[2].out;
  for (const Player& p : players) ASSERT_EQ(p.code, 0) << what << "\n" << p.out;
  EXPECT_EQ(OutOfSyncLines(players), 0) << what << "\n" << OutOfSyncReports(players);
  std::string log = Log(1);
  EXPECT_EQ(HashesOf(log).size(), size_t(ticks)) << what;
  for (int i = 2; i <= 3; i++) EXPECT_EQ(FirstDifference(Log(i), log), "") << what << ", player " << i;
}

INSTANTIATE_TEST_SUITE_P(Rows, NetGameWithLateDatagrams, ::testing::Range<size_t>(0, std::size(kLateRows)));

// The same scripts and fault seeds give the same game, run after run,
// whatever the timing of the packets.
TEST_F(NetGame, TheSameScriptsReplayTheSameGame) {
  const struct {
    const char* what;
    int players;
    const char* faults;
    std::vector<std::string> options;
  } kRows[] = {
      {"broadcast", 2, "", {}},
      {"broadcast through faults", 2, "drop=10,reorder=10,dup=5,delay=10", {}},
      {"master/slave through faults", 3, "drop=10,dup=5,delay=10", {"-masterslave"}},
      {"two moves per packet through faults", 2, "drop=10,delay=10", {"-f2"}},
  };
  // Whether a game replays alike is the default build's to see; the
  // sanitizer build plays the rows through faults of each mode.
  for (size_t i : RowsPlayed(std::size(kRows), {1, 2})) {
    const auto& row = kRows[i];
    std::string first;
    for (int run = 0; run < 2; run++) {
      FreshKit();
      std::vector<Player> players = Players(row.players, 800, MovingScripts(row.players), row.faults, row.options);
      ASSERT_TRUE(RunTogether(dir_, players, 600)) << row.what << ": a peer hung\n" << players[0].out;
      for (const Player& p : players) ASSERT_EQ(p.code, 0) << row.what << "\n" << p.out;
      std::string log = Log(1);
      ASSERT_EQ(HashesOf(log).size(), 800u) << row.what;
      for (int i = 2; i <= row.players; i++)
        EXPECT_EQ(FirstDifference(Log(i), log), "") << row.what << ", player " << i;
      if (run == 0)
        first = log;
      else
        EXPECT_EQ(FirstDifference(log, first), "") << row.what << ": the second run differs";
    }
  }
}

// Every player of a network game records its demo (the third player of the
// three quits mid-game: the others' demos mark its departure, its own ends
// at its quit).  Each demo, played back alone on a machine of one player,
// logs the hashes its recorder logged; the leaver's also as the start-up
// loop's demo of a plain start.
TEST_F(NetGame, EveryPlayersDemoPlaysBackAlone) {
  const std::vector<std::string> kGames[] = {
      MovingScripts(2),
      {MovingScripts(1)[0], "", "100 Escape\n101 Up\n102 Enter\n103 Y\n"},
  };
  for (const std::vector<std::string>& scripts : kGames) {
    const int n = int(scripts.size());
    FreshKit();
    std::vector<Player> players = Players(n, 250, scripts, "drop=5,reorder=5");
    for (int i = 0; i < n; i++) {
      players[size_t(i)].args.push_back("-record");
      players[size_t(i)].args.push_back("P" + std::to_string(i + 1) + ".DEM");
    }
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << n << " players: a peer hung\n" << players[0].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << p.out;

    auto play = [&](const std::string& what, const std::vector<std::string>& args, const std::string& recorded) {
      std::vector<Player> alone(1);
      alone[0].env = {"DREKO_VIDEO=none", "DREKO_CLOCK=virtual",
                      "DREKO_TICKS=" + std::to_string(HashesOf(recorded).size()), "DREKO_HASHLOG=play.log"};
      alone[0].args = args;
      ASSERT_TRUE(RunTogether(dir_, alone, 120)) << what << ": playback hung\n" << alone[0].out;
      ASSERT_EQ(alone[0].code, 0) << what << "\n" << alone[0].out;
      EXPECT_EQ(FirstDifference(ReadFile(dir_.File("play.log")), recorded), "") << what;
    };
    for (int i = 1; i <= n; i++) {
      std::string demo = "P" + std::to_string(i) + ".DEM";
      std::string what = "player " + std::to_string(i) + " of " + std::to_string(n);
      ASSERT_GT(HashesOf(Log(i)).size(), 90u) << what;
      play(what, {"-playback", demo, "-nocd"}, Log(i));
      if (HasFatalFailure()) return;
    }
    if (n == 3) {
      fs::remove(dir_.File("DREKO000.DEM"));
      fs::copy_file(dir_.File("P3.DEM"), dir_.File("DREKO001.DEM"));
      play("the leaver's demo in the loop", {"-nocd"}, Log(3));
      EXPECT_LT(HashesOf(Log(3)).size(), 200u) << "the third player did not leave";
    }
  }
}

// Plays a demo on a machine of one player (args: the rest of its command
// line) for as many ticks as were recorded: it logs the recorder's hashes.
void ExpectDemoPlaysAlike(const TempDir& dir, const std::string& what, const std::vector<std::string>& args,
                          const std::string& recorded) {
  std::vector<Player> alone(1);
  alone[0].env = {"DREKO_VIDEO=none", "DREKO_CLOCK=virtual",
                  "DREKO_TICKS=" + std::to_string(HashesOf(recorded).size()), "DREKO_HASHLOG=play.log"};
  alone[0].args = args;
  ASSERT_TRUE(RunTogether(dir, alone, 120)) << what << ": playback hung\n" << alone[0].out;
  ASSERT_EQ(alone[0].code, 0) << what << "\n" << alone[0].out;
  EXPECT_EQ(FirstDifference(ReadFile(dir.File("play.log")), recorded), "") << what;
}

// A game of two or four moves per packet draws its sync records (a number
// from the game's generator) every 16 or 32 ticks.  Its demos play back
// alike without -f: the first player's named, the second's in the loop of a
// plain start.
TEST_F(NetGame, ADemoOfSeveralMovesPerPacketPlaysBackWithoutTheOption) {
  const struct {
    const char* moves;
    int seedBase;
  } kRows[] = {{"-f2", 0}, {"-f4", 10}};
  for (const auto& row : kRows) {
    FreshKit();
    std::vector<Player> players = Players(2, 300, MovingScripts(2), "drop=5,reorder=5", {row.moves}, row.seedBase);
    for (int i = 0; i < 2; i++) {
      players[size_t(i)].args.push_back("-record");
      players[size_t(i)].args.push_back("P" + std::to_string(i + 1) + ".DEM");
    }
    ASSERT_TRUE(RunTogether(dir_, players, 600)) << row.moves << ": a peer hung\n" << players[0].out;
    for (const Player& p : players) ASSERT_EQ(p.code, 0) << row.moves << "\n" << p.out;
    ASSERT_EQ(HashesOf(Log(1)).size(), 300u) << row.moves;
    ASSERT_EQ(FirstDifference(Log(2), Log(1)), "") << row.moves;
    ExpectDemoPlaysAlike(dir_, std::string(row.moves) + ", named", {"-playback", "P1.DEM", "-nocd"}, Log(1));
    fs::remove(dir_.File("DREKO000.DEM"));
    fs::copy_file(dir_.File("P2.DEM"), dir_.File("DREKO001.DEM"));
    ExpectDemoPlaysAlike(dir_, std::string(row.moves) + ", in the loop", {"-nocd"}, Log(2));
    if (HasFatalFailure()) return;
  }
}

// ---- The launcher ------------------------------------------------------------

struct LauncherRun {
  int code;
  std::string out;
};

// The launcher's exit code (-1 when the test's limit ended it) and output.
LauncherRun RunLauncher(const TempDir& dir, const std::string& env, const std::string& args) {
  ChildResult r = RunLimited("cd '" + dir.path() + "' && env DREKO_GAME='" + kDreko + "' " + env + " '" + kLauncher +
                                 "' " + args + " 2>&1",
                             600);
  return {r.exitCode, r.out};
}

// Called as setup's wrapper calls it: the players and the port from
// COMMIT.DAT, the options file written, a level started without menus.
// The players share the folder: their logs and pictures are each player's.
TEST_F(NetGame, LauncherStartsThePlayersOfCommitDat) {
  int base = FreeUdpPortRun(3);
  ASSERT_NE(base, 0);
  dir_.Write("COMMIT.DAT", "[Commit]\r\nCOMMTYPE = 3\r\nNUMPLAYERS = 3\r\nSOCKETNUMBER = " + std::to_string(base) +
                               "\r\nLAUNCHNAME = \"DREKO.EXE\"\r\n");
  fs::create_directory(dir_.File("shots"));
  LauncherRun r = RunLauncher(dir_,
                              "DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=150 DREKO_HASHLOG=h.log "
                              "DREKO_SHOTS=0,149 DREKO_SHOTDIR=shots",
                              "-nocd -SETUPFILE DREKO.CFG");
  std::vector<std::string> shots;
  for (const auto& e : fs::directory_iterator(dir_.File("shots"))) shots.push_back(e.path().filename().string());
  std::sort(shots.begin(), shots.end());
  EXPECT_EQ(shots, (std::vector<std::string>{"tick000000.1.png", "tick000000.2.png", "tick000000.3.png",
                                             "tick000149.1.png", "tick000149.2.png", "tick000149.3.png"}));
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* line : {"[1] Drekobath: First Room", "[2] Drekobath: First Room", "[3] Drekobath: First Room"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  std::string log = ReadFile(dir_.File("h.log.1"));
  EXPECT_EQ(HashesOf(log).size(), 150u);
  EXPECT_EQ(ReadFile(dir_.File("h.log.2")), log);
  EXPECT_EQ(ReadFile(dir_.File("h.log.3")), log);
  EXPECT_NE(ReadFile(dir_.File("DREKONET.INI")).find("Online=commit"), std::string::npos);
}

// Each player is told its window's place among the players' (and the
// output files' names), as the game sees its environment.
TEST_F(NetGame, LauncherPlacesEachPlayersWindow) {
  dir_.Write("fake-game", "#!/bin/sh\necho \"$2 tile=$DREKO_WINDOW_TILE log=$DREKO_HASHLOG\"\n");
  ::chmod(dir_.File("fake-game").c_str(), 0755);
  std::string env = "DREKO_GAME='" + dir_.File("fake-game") + "' DREKO_HASHLOG=h.log";
  std::string cmd = "cd '" + dir_.path() + "' && env " + env + " '" + kLauncher + "' --players 3 -nocd 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << out;
  for (int n = 1; n <= 3; n++) {
    std::string line = "[" + std::to_string(n) + "] udp:" + std::to_string(n) + ":3:38996 tile=" + std::to_string(n) +
                       "/3 log=h.log." + std::to_string(n) + "\n";
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
  cmd = "cd '" + dir_.path() + "' && env " + env + " '" + kLauncher + "' --players 1 -nocd 2>&1";
  p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  out.clear();
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_NE(out.find("[1] udp:1:1:38996 tile= log=h.log.1\n"), std::string::npos) << "a lone window is centred\n"
                                                                                  << out;
}

// Its own options are the launcher's wherever they stand among the game's;
// the game's keep their order.
TEST_F(NetGame, LauncherTakesItsOptionsWhereverTheyStand) {
  dir_.Write("fake-game", "#!/bin/sh\necho \"$*\"\n");
  ::chmod(dir_.File("fake-game").c_str(), 0755);
  const char* kOrders[] = {
      "--players 3 --port 40000 -nocd -skill 1",
      "-nocd -skill 1 --players 3 --port 40000",
      "-nocd --port 40000 -skill --players 3 1",
      "--timeout 60 -nocd --players 3 -skill 1 --port 40000",
  };
  for (const char* args : kOrders) {
    std::string cmd = "cd '" + dir_.path() + "' && env DREKO_GAME='" + dir_.File("fake-game") + "' '" + kLauncher +
                      "' " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << args << "\n" << out;
    for (int n = 1; n <= 3; n++) {
      std::string line = "[" + std::to_string(n) + "] -net udp:" + std::to_string(n) +
                         ":3:40000 -nocd -skill 1 -getopt DREKONET.INI\n";
      EXPECT_NE(out.find(line), std::string::npos) << args << "\n" << out;
    }
  }
}

// The children of a process that run the program named (from /proc).
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string id = e.path().filename().string();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadProcFile(e.path().string() + "/stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    if (stat.substr(open + 1, close - open - 1) != name) continue;
    if (std::atoi(stat.c_str() + close + 4) == parent) found.push_back(pid_t(std::atoi(stat.c_str())));
  }
  return found;
}

// Ctrl+C in the launcher's terminal, as a user starts it, or SIGTERM to the
// launcher alone: the players (a script's background jobs, which ignore
// Ctrl+C) are ended and gone before a line says so, and the launcher ends
// by the signal, so that a calling shell stops too.
TEST_F(NetGame, LauncherCtrlCOrSigtermEndsThePlayersAndSaysSo) {
  const struct {
    int signal;
    const char* line;
  } kRows[] = {
      {SIGINT, "dreko-net: interrupted (Ctrl+C): the players were ended\r\n"},
      {SIGTERM, "dreko-net: terminated (SIGTERM): the players were ended\r\n"},
  };
  for (const auto& row : kRows) {
    int base = FreeUdpPortRun(2);
    ASSERT_NE(base, 0);
    PtyProgram pty;
    ASSERT_TRUE(pty.Opened());
    std::vector<std::string> env = {"DREKO_GAME=" + kDreko, "DREKO_VIDEO=none", "DREKO_CLOCK=real",
                                    "DREKO_TICKS=100000000", "DREKO_AUDIO=none", "DREKO_KEYS=", "DREKO_KEYS_FILE=",
                                    "DREKO_INPUT=", "DREKO_HASHLOG=", "DREKO_WATCHDOG="};
    ASSERT_TRUE(pty.Start({kLauncher, "-nocd", "--port", std::to_string(base)}, dir_.path(), env)) << row.line;
    ASSERT_TRUE(pty.WaitFor("[1] Drekobath: First Room", 300)) << row.line << pty.Output();
    ASSERT_TRUE(pty.WaitFor("[2] Drekobath: First Room", 300)) << row.line << pty.Output();
    std::vector<pid_t> players = ChildrenNamed(pty.pid(), "dreko");
    EXPECT_EQ(players.size(), 2u) << row.line << pty.Output();
    if (row.signal == SIGINT)
      pty.Type("\x03");
    else
      ::kill(pty.pid(), SIGTERM);
    EXPECT_EQ(pty.Wait(kEndsWithinSeconds), 128 + row.signal) << row.line << pty.Output();
    for (pid_t player : players)
      EXPECT_EQ(ProcessState(player), 0) << row.line << "player process " << player << " outlived it";
    EXPECT_TRUE(pty.WaitFor(row.line, 60)) << row.line << pty.Output();
  }
}

TEST_F(NetGame, LauncherRefusesWhatCannotBe) {
  const struct {
    const char* args;
    const char* message;
  } kRows[] = {
      {"--players 9", "dreko-net: the player count must be 1 to 8, not \"9\""},
      {"--players two", "dreko-net: the player count must be 1 to 8, not \"two\""},
      {"--port 65535 --players 2", "dreko-net: the port must be 1 to 65534, not \"65535\""},
      {"--timeout soon", "dreko-net: the time limit must be a number of seconds, not \"soon\""},
      {"--players", "dreko-net: --players needs a count"},
  };
  for (const auto& row : kRows) {
    LauncherRun r = RunLauncher(dir_, "", row.args);
    EXPECT_EQ(r.code, 1) << row.args;
    EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
  }
}

// A UDP port of the loopback held for as long as it lives.
class HeldPort {
 public:
  explicit HeldPort(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    held_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// A player that fails before the game started (its port is taken) tells
// nobody and leaves the other waiting for it at start-up: 10 seconds later
// the launcher stops that one, in a window too, says why, and ends with the
// failure's code.
TEST_F(NetGame, LauncherStopsThePlayersThatWaitForOneThatFailed) {
  std::unique_ptr<VirtualDisplay> display;
  std::vector<std::pair<std::string, std::string>> rows = {{"headless", "DREKO_VIDEO=none DREKO_CLOCK=virtual"}};
  if (VirtualDisplay::Installed()) {
    display = std::make_unique<VirtualDisplay>();
    EXPECT_NE(display->name(), "") << "no virtual X server";
    rows.push_back(
        {"in a window", "DISPLAY=" + display->name() +
                            " DREKO_VIDEO=window DREKO_CLOCK=real DREKO_AUDIO=none ASAN_OPTIONS=detect_leaks=0"});
  }
  for (const auto& [what, env] : rows) {
    int base = FreeUdpPortRun(2);
    ASSERT_NE(base, 0);
    HeldPort taken(base + 1);
    ASSERT_TRUE(taken.held());
    LauncherRun r = RunLauncher(dir_, env, "--players 2 --port " + std::to_string(base) + " -nocd");
    EXPECT_EQ(r.code, 1) << what << "\n" << r.out;
    for (const char* line :
         {"dreko-net: player 2 ended with code 1\n",
          "dreko-net: player 2 ended before the game started: stopping the players that wait for it\n",
          "dreko-net: player 1 ended with code 143\n"})
      EXPECT_NE(r.out.find(line), std::string::npos) << what << ": " << line << r.out;
  }
}

// Player n of a launcher's, found among its children by its network word;
// 0 when there is none.
pid_t LauncherPlayer(pid_t launcher, int n, int players) {
  std::string word = "udp:" + std::to_string(n) + ":" + std::to_string(players) + ":";
  for (pid_t pid : ChildrenNamed(launcher, "dreko"))
    if (ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline").find(word) != std::string::npos) return pid;
  return 0;
}

// Three players headless on the real clock, 30 ticks a second, and the
// second ends in the level.  Ended by SIGTERM once every one has played 30
// ticks (their pictures of tick 30 are written), or failing by itself (its
// hash log cannot grow past its file size limit), it tells the others, who
// play on without it to their tick limit, well past the launcher's 10
// seconds, and end with code 0: the launcher stops nobody and ends with the
// second's code.  Killed by SIGKILL it tells nobody: the others wait for it
// and are stopped 10 seconds later, with a line that says why.
TEST_F(NetGame, LauncherLetsThePlayersWhoWereToldPlayOn) {
  constexpr int kTicks = 600;
  const struct {
    const char* what;
    int signal;  // sent to the second player; 0: it fails by itself
    int code;
    const char* stop;  // the launcher's stop line; null: it stops nobody
  } kRows[] = {
      {"SIGTERM", SIGTERM, 143, nullptr},
      {"a failure", 0, 1, nullptr},
      {"SIGKILL", SIGKILL, 137,
       "dreko-net: player 2 ended by SIGKILL without telling the others: stopping the players that wait for it\n"},
  };
  for (const auto& row : kRows) {
    FreshKit();
    // The second player's files may hold 512 bytes: its hash log fails
    // some 45 ticks into the level.
    dir_.Write("limited-game", "#!/bin/sh\ncase \"$2\" in udp:2:*) ulimit -f 1; trap '' XFSZ ;; esac\nexec '" + kDreko +
                                   "' \"$@\"\n");
    ::chmod(dir_.File("limited-game").c_str(), 0755);
    int base = FreeUdpPortRun(3);
    ASSERT_NE(base, 0);
    std::string game = row.signal ? kDreko : dir_.File("limited-game");
    std::vector<std::string> env = {"DREKO_GAME=" + game, "DREKO_VIDEO=none", "DREKO_CLOCK=real",
                                    "DREKO_TICKS=" + std::to_string(kTicks), "DREKO_HASHLOG=h.log",
                                    "DREKO_SHOTS=30", "DREKO_SHOTDIR=", "DREKO_AUDIO=none", "DREKO_KEYS=",
                                    "DREKO_KEYS_FILE=", "DREKO_INPUT=", "DREKO_WATCHDOG=", "DREKO_NETFAULT="};
    std::string out = dir_.File("launcher.txt");
    pid_t launcher =
        Spawn({kLauncher, "--players", "3", "--port", std::to_string(base), "-nocd"}, env, out, dir_.path());
    ASSERT_GT(launcher, 0);
    auto everyOnePlayed = [&] {
      for (const char* n : {"1", "2", "3"})
        if (!fs::exists(dir_.File("tick000030." + std::string(n) + ".png"))) return false;
      return true;
    };
    bool started = !row.signal || WaitUntil(everyOnePlayed, 300);
    if (started && row.signal) {
      pid_t second = LauncherPlayer(launcher, 2, 3);
      EXPECT_NE(second, 0) << row.what;
      if (second) ::kill(second, row.signal);
    }
    int code = Reap(launcher, 600);
    // Players left waiting by a launcher that hung go with it.
    if (code == -1) ::kill(-launcher, SIGKILL);
    std::string text = ReadFile(out);
    ASSERT_TRUE(started) << row.what << "\n" << text;
    EXPECT_EQ(code, row.code) << row.what << "\n" << text;
    EXPECT_NE(text.find("dreko-net: player 2 ended with code " + std::to_string(row.code) + "\n"), std::string::npos)
        << row.what << "\n" << text;
    if (!row.signal) {
      EXPECT_NE(text.find("): DREKO_HASHLOG: File too large\n"), std::string::npos) << text;
    }
    if (row.stop) {
      EXPECT_NE(text.find(row.stop), std::string::npos) << row.what << "\n" << text;
      for (const char* line :
           {"dreko-net: player 1 ended with code 143\n", "dreko-net: player 3 ended with code 143\n"})
        EXPECT_NE(text.find(line), std::string::npos) << row.what << ": " << line << text;
      continue;
    }
    EXPECT_EQ(text.find("stopping"), std::string::npos) << row.what << "\n" << text;
    for (int n : {1, 3}) {
      EXPECT_EQ(text.find("dreko-net: player " + std::to_string(n) + " ended"), std::string::npos)
          << row.what << "\n" << text;
      EXPECT_EQ(HashesOf(ReadFile(dir_.File("h.log." + std::to_string(n)))).size(), size_t(kTicks))
          << row.what << ", player " << n;
    }
  }
}

// The launcher's judgement of an end, from its code, whether the player
// had printed its start line (it passed the start-up barrier) and whether
// it said that it told the others, with scripts for players.  The others
// print theirs and wait to be stopped; once the launcher has said that the
// second ended, the third ends with a code that tells nobody.  The
// launcher stops the others once, 10 seconds after the first end they were
// not told of, and its line names that end: the second's when the others
// were not told of it, else the third's.  So what it says judges the
// second's end, however long the machine takes.  The second's lines are
// its last before it ends at once: the launcher reads them all the same,
// also behind 100 KB of output that nobody reads for a while (the last
// row's output is read once the other rows are done).  Its standard error
// holds its own lines only: bash's own of a player ended by SIGKILL or
// SIGSEGV showed the script's insides.
TEST_F(NetGame, LauncherJudgesWhetherTheOthersWereTold) {
  const std::string kStart = "echo 'Starting Game: Auto-Starting Network Game'; ";
  const std::string kTold = "echo '" + std::string(kToldLine) + "'; ";
  const std::string kLines = "yes " + std::string(99, 'x') + " | head -n 1000; ";
  const std::string kThirdsEnd = "player 3 ended with code 255 without telling the others";
  const struct {
    std::string end;  // the second player's script
    int code;
    const char* stop;  // why the launcher stops the others; null: for the third's end
  } kRows[] = {
      {kStart + kTold + "exit 1", 1, nullptr},
      {kStart + kTold + "exit 130", 130, nullptr},
      {kStart + kTold + "exit 143", 143, nullptr},
      {kStart + "exit 1", 1, "player 2 ended with code 1 without telling the others"},
      {kStart + "exit 130", 130, "player 2 ended with code 130 without telling the others"},
      {kStart + "echo 'Player 1 : " + std::string(kToldLine) + "'; exit 1", 1,
       "player 2 ended with code 1 without telling the others"},
      {"echo 'Initializing network users'; " + kTold + "exit 1", 1, "player 2 ended before the game started"},
      {"exit 143", 143, "player 2 ended before the game started"},
      {kStart + kTold + "kill -SEGV $$", 139, "player 2 ended by SIGSEGV without telling the others"},
      {kStart + "kill -KILL $$", 137, "player 2 ended by SIGKILL without telling the others"},
      {kStart + kTold + "exit 255", 255, "player 2 ended with code 255 without telling the others"},
      {kLines + kStart + kTold + "exit 1", 1, nullptr},
  };
  const size_t rowCount = std::size(kRows);
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<FILE*> runs;
  for (const auto& row : kRows) {
    dirs.push_back(std::make_unique<TempDir>());
    const TempDir& dir = *dirs.back();
    // The launcher is each player's parent: a player it leaves behind ends
    // with it.
    const std::string kWhileLauncherRuns = "kill -0 $PPID 2>/dev/null";
    dir.Write("fake-game", "#!/bin/sh\ncase \"$2\" in\n  udp:2:*) " + row.end + " ;;\n" + "  udp:3:*) " + kStart +
                               "while [ ! -e third-ends ] && " + kWhileLauncherRuns +
                               "; do sleep 0.1; done; exit 255 ;;\n" + "  *) " + kStart + "while " +
                               kWhileLauncherRuns + "; do sleep 0.1; done ;;\nesac\n");
    ::chmod(dir.File("fake-game").c_str(), 0755);
    // Its own lines apart, so that they never wait for the players' to be read.
    std::string cmd = "cd '" + dir.path() + "' && env DREKO_GAME='" + dir.File("fake-game") + "' " +
                      TimeoutCommand(300) + "'" + kLauncher + "' --players 3 -nocd 2>launcher.txt";
    runs.push_back(popen(cmd.c_str(), "r"));
  }
  std::vector<std::string> outs(rowCount);
  // Reads the players' output of the rows given, and ends each one's third
  // once the launcher has said that its second ended.
  auto play = [&](const std::vector<size_t>& rows) {
    std::vector<std::thread> readers;
    for (size_t r : rows) {
      if (!runs[r]) continue;
      readers.emplace_back([&, r] {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, runs[r])) > 0;) outs[r].append(buffer, n);
      });
    }
    for (size_t r : rows) {
      if (!runs[r]) continue;
      std::string said = "dreko-net: player 2 ended with code " + std::to_string(kRows[r].code) + "\n";
      EXPECT_TRUE(
          WaitUntil([&] { return ReadFile(dirs[r]->File("launcher.txt")).find(said) != std::string::npos; }, 300))
          << kRows[r].end << ": the launcher did not say that the second ended\n"
          << ReadFile(dirs[r]->File("launcher.txt"));
      dirs[r]->Write("third-ends", "");
    }
    for (std::thread& reader : readers) reader.join();
  };
  std::vector<size_t> first(rowCount - 1);
  for (size_t r = 0; r + 1 < rowCount; r++) first[r] = r;
  play(first);
  play({rowCount - 1});
  for (size_t r = 0; r < rowCount; r++) {
    const auto& row = kRows[r];
    if (!runs[r]) {
      ADD_FAILURE() << row.end << ": the launcher could not be started";
      continue;
    }
    int status = pclose(runs[r]);
    runs[r] = nullptr;
    std::string out = outs[r] + ReadFile(dirs[r]->File("launcher.txt"));
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, row.code) << row.end << "\n" << out;
    std::string why = row.stop ? row.stop : kThirdsEnd;
    for (const std::string& line : {"dreko-net: player 2 ended with code " + std::to_string(row.code) + "\n",
                                    "dreko-net: " + why + ": stopping the players that wait for it\n",
                                    std::string("dreko-net: player 1 ended with code 143\n")})
      EXPECT_NE(out.find(line), std::string::npos) << row.end << ": " << line << out;
    size_t stop = out.find("stopping");
    EXPECT_EQ(out.find("stopping", stop + 1), std::string::npos) << row.end << ": it stopped them twice\n" << out;
    // Its own lines only: none of bash's about a job a signal ended.
    std::istringstream lines(ReadFile(dirs[r]->File("launcher.txt")));
    for (std::string line; std::getline(lines, line);)
      EXPECT_EQ(line.rfind("dreko-net: player ", 0), 0u) << row.end << ": " << line << "\n" << out;
  }
}

// A player whose peer never comes waits at the start-up barrier for ever, by
// design; the launcher's time limit ends it.
TEST_F(NetGame, LauncherTimeLimitEndsAWaitForAPeer) {
  int base = FreeUdpPortRun(2);
  ASSERT_NE(base, 0);
  // Player 2's port is taken: it fails at once; player 1 waits for it.
  auto taken = std::make_unique<HeldPort>(base + 1);
  ASSERT_TRUE(taken->held());
  LauncherRun r = RunLauncher(dir_, "DREKO_VIDEO=none DREKO_CLOCK=virtual",
                              "--players 2 --port " + std::to_string(base) + " --timeout 5 -nocd");
  taken.reset();
  // Ended by its own limit: the test's would have killed it (-1).
  EXPECT_GT(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("dreko-net: time limit of 5 seconds reached"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dreko-net: player 1 ended with code 143"), std::string::npos) << r.out;
  // A busy machine can start player 2 so slowly that the limit ends it
  // before it tries its port: a peer that never comes all the same.
  if (r.out.find("dreko-net: player 2 ended with code 143") == std::string::npos) {
    EXPECT_NE(r.out.find("net udp:2:2:" + std::to_string(base) + ": cannot use 127.0.0.1:" +
                         std::to_string(base + 1) + ": Address already in use"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("dreko-net: player 2 ended with code 1"), std::string::npos) << r.out;
  }
}

// ---- What the window shows -------------------------------------------------

// A picture of a window: 8-bit RGB, row by row; without one, why.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string error;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

bool CanGrabWindows() { return std::system("command -v import >/dev/null 2>&1") == 0; }

// The picture a game's window shows now (ImageMagick's import reads it from
// the X server, which keeps it while the game is stopped); empty when it
// could not be taken, with what the tools said.
Picture GrabWindow(const TempDir& dir, const std::string& display, pid_t pid) {
  std::string file = dir.File("window.ppm"), errors = dir.File("window.err");
  std::string cmd = "(set -e; export DISPLAY=" + display + "; W=" + WindowOf(pid) +
                    "; test -n \"$W\" || { echo no visible window; exit 1; }; " + TimeoutCommand(120) +
                    "import -window $W -depth 8 ppm:" + file + ") 2>" + errors;
  Picture picture;
  int status = std::system(cmd.c_str());
  if (status != 0) {
    picture.error = "the window could not be read (status " + std::to_string(status) + "): " + ReadFile(errors);
    return picture;
  }
  picture.error = "the picture of the window could not be read";
  std::ifstream f(file, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  f >> magic >> width >> height >> maxValue;
  f.get();
  if (!f || magic != "P6" || width <= 0 || height <= 0 || maxValue != 255) return picture;
  picture.rgb.resize(size_t(width) * size_t(height) * 3);
  if (!f.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()))) {
    picture.rgb.clear();
    return picture;
  }
  picture.width = width;
  picture.height = height;
  picture.error.clear();
  return picture;
}

// Whether after shows a line of text added below the messages at the top
// left of before, a picture of the same scene standing still: in the top
// third of the window (below it the weapon need not stand where it stood
// before), the rows of a line's height above the lowest change change from
// the left edge over a third of the width or more.  (The older lines may
// change their shade.)  Empty when it does, else what was seen.
std::string NewMessageLine(const Picture& before, const Picture& after) {
  if (before.width != after.width || before.height != after.height) return "the window changed its size";
  const int w = after.width, top = after.height / 3;
  auto differs = [&](int x, int y) { return !std::equal(before.At(x, y), before.At(x, y) + 3, after.At(x, y)); };
  int lowest = -1;
  for (int y = top - 1; y >= 0 && lowest < 0; y--)
    for (int x = 0; x < w && lowest < 0; x++)
      if (differs(x, y)) lowest = y;
  if (lowest < 0) return "nothing new in the top third of the window";
  int left = w, right = -1;
  for (int y = std::max(0, lowest - after.height / 25); y <= lowest; y++)
    for (int x = 0; x < w; x++)
      if (differs(x, y)) left = std::min(left, x), right = std::max(right, x);
  if (left > w / 50 || right - left < w / 3)
    return "the lowest change, above row " + std::to_string(lowest) + ", runs from x " + std::to_string(left) +
           " to " + std::to_string(right) + " of " + std::to_string(w);
  return "";
}

// A game's output through a pipe that holds one line, copied to a file as
// it comes: a line printed waits in the pipe until the copy takes it, and
// the game's next print waits for that.  The first line that holds the
// text given is copied but not taken until Release: the game stands at its
// next print meanwhile, however busy the machine.  (A pipe of one page in
// packet mode holds one write; tee looks into it without taking it.)
class HeldOutput {
 public:
  HeldOutput(const std::string& file, const std::string& holdAt) : file_(file), holdAt_(holdAt) {
    std::ofstream(file_, std::ios::trunc);
    int fds[2];
    if (::pipe2(fds, O_DIRECT | O_CLOEXEC) != 0) return;
    read_ = fds[0];
    write_ = fds[1];
    long page = ::sysconf(_SC_PAGESIZE);
    if (::fcntl(write_, F_SETPIPE_SZ, int(page)) != page || ::pipe2(peek_, O_CLOEXEC) != 0) return;
    copier_ = std::thread([this] { Copy(); });
  }
  ~HeldOutput() {
    released_ = true;
    over_ = true;
    if (copier_.joinable()) copier_.join();
    for (int fd : {read_, write_, peek_[0], peek_[1]})
      if (fd >= 0) ::close(fd);
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // The game's output and errors; -1 when no pipe could be made.
  int fd() const { return copier_.joinable() ? write_ : -1; }
  // Once the game has started: it holds the only end to write to.
  void Started() {
    ::close(write_);
    write_ = -1;
  }
  // Whether the game was held within limit seconds.
  bool Held(int limitSeconds) { return WaitUntil([this] { return held_.load(); }, limitSeconds); }
  void Release() { released_ = true; }

 private:
  void Copy() {
    std::ofstream out(file_, std::ios::app | std::ios::binary);
    std::vector<char> packet(65536);
    auto take = [&](bool keep) {
      ssize_t n = ::read(read_, packet.data(), packet.size());
      if (n > 0 && keep) out.write(packet.data(), n).flush();
      return n > 0;
    };
    while (!over_) {
      pollfd ready{read_, POLLIN, 0};
      if (::poll(&ready, 1, 50) != 1) continue;
      if (!held_ && !released_ && ::tee(read_, peek_[1], packet.size(), SPLICE_F_NONBLOCK) > 0) {
        ssize_t n = ::read(peek_[0], packet.data(), packet.size());
        std::string line(packet.data(), size_t(std::max<ssize_t>(n, 0)));
        if (line.find(holdAt_) != std::string::npos) {
          out.write(line.data(), std::streamsize(line.size())).flush();
          held_ = true;
          while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (!take(false)) break;
          continue;
        }
      }
      if (!take(true)) break;
    }
  }

  std::string file_, holdAt_;
  int read_ = -1, write_ = -1, peek_[2] = {-1, -1};
  std::atomic<bool> held_{false}, released_{false}, over_{false};
  std::thread copier_;
};

// Two players on the real clock, the second in a window; the second pauses
// the game by its script, so the view stands from then on.  The second is
// stopped while the first plays on, as far ahead as it may (its lag reports
// steer the second's clock, and nothing holds its own back), until it
// reports its wait; then the first is stopped, and the second, given F10
// and Y, continued: it has the first's inputs seconds ahead, so the tick
// after its quit takes it at once, and its leave's barrier waits for the
// stopped first.  Soon it says so, in its output and in its window, which
// the barrier draws itself (the main loop does not run there); the window
// otherwise shows what it did before the quit.  The line is printed just
// before it is drawn, and the leave gives up on the silent first 5 seconds
// after it last heard from it, whatever the machine managed meanwhile: the
// leaver is held at the line after it (its output is held, HeldOutput),
// and looked at then.
TEST_F(NetGame, ALeaveThatWaitsForAStoppedPeerSaysSoInTheWindow) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!CanGrabWindows()) GTEST_SKIP() << "ImageMagick's import is not installed";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "no virtual X server";
  std::vector<Player> players = Players(2, 450, {"", "90 Pause\n"}, "");
  for (Player& p : players) RealClock(p);
  InWindow(players[1], display);
  HeldOutput leaverOut(OutFile(dir_, 1), "Leaving: waiting for player 1 (DIRED)");
  ASSERT_GE(leaverOut.fd(), 0) << "no pipe for the leaver's output";
  Running run;
  run.pids.push_back(StartPlayer(dir_, players[0], 0));
  run.pids.push_back(StartPlayer(dir_, players[1], 1, leaverOut.fd()));
  leaverOut.Started();
  for (size_t i = 0; i < players.size(); i++)
    ASSERT_TRUE(OutputShows(dir_, i, " paused the game", 300)) << ReadFile(OutFile(dir_, i));
  pid_t leaver = run.pids[1];
  ::kill(leaver, SIGSTOP);
  ASSERT_TRUE(OutputShows(dir_, 0, "Waiting for player 2 (", 300, " paused the game")) << ReadFile(OutFile(dir_, 0));
  Picture before = GrabWindow(dir_, display.name(), leaver);
  ASSERT_FALSE(before.rgb.empty()) << before.error;
  ::kill(run.pids[0], SIGSTOP);
  // The keys wait for the stopped game, which takes them as soon as it is
  // continued, however busy the machine: its real clock made up no stop.
  ASSERT_TRUE(PressInWindows(display.name(), {leaver}, kF10)) << "the keys could not be pressed";
  ::kill(leaver, SIGCONT);
  ASSERT_TRUE(leaverOut.Held(300)) << ReadFile(OutFile(dir_, 1));
  // Held, it draws nothing more once it has drawn the line.
  std::string seen = "the window could not be read";
  WaitUntil(
      [&] {
        Picture after = GrabWindow(dir_, display.name(), leaver);
        seen = after.rgb.empty() ? after.error : NewMessageLine(before, after);
        return seen.empty();
      },
      300);
  std::string held = ReadFile(OutFile(dir_, 1));
  leaverOut.Release();
  EXPECT_EQ(seen, "") << "the leaver's window does not show its line\n" << held;
  EXPECT_EQ(held.find("Left "), std::string::npos) << "the leave went on while held\n" << held;
  EXPECT_EQ(Reap(leaver, 300), 0) << "the leaver did not end\n" << ReadFile(OutFile(dir_, 1));
  run.pids[1] = 0;
  std::string left = ReadFile(OutFile(dir_, 1));
  EXPECT_NE(left.find("Left without an answer from player 1"), std::string::npos) << left;
}

// ---- The user's display ------------------------------------------------------

// Adds to seen what a program below pid sees of the user's environment (an
// entry of users, or of a name there given without a value) and every name
// its environment holds twice: "<program>: <entry>".  A child between its
// fork and its exec still shows the environment the test program started
// with, and is passed over.
void LookAtTheEnvironments(pid_t pid, const std::vector<std::string>& users, std::set<std::string>* seen) {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  for (pid_t p : Descendants(pid)) {
    std::string proc = "/proc/" + std::to_string(p);
    if (fs::read_symlink(proc + "/exe", error) == self || error) continue;
    std::string program = ReadProcFile(proc + "/cmdline");
    program = fs::path(program.substr(0, program.find('\0'))).filename().string();
    std::set<std::string> names;
    std::istringstream entries(ReadProcFile(proc + "/environ"));
    for (std::string entry; std::getline(entries, entry, '\0');) {
      std::string name = entry.substr(0, entry.find('=') + 1);
      if (!names.insert(name).second) seen->insert(program + ": " + name + " twice");
      for (const std::string& u : users)
        if (entry == u || (u.back() == '=' && name == u)) seen->insert(program + ": " + entry);
    }
  }
}

// The test program started from a desktop's terminal: DISPLAY names the
// user's display (a virtual one stands for it, watched for windows), with
// WAYLAND_DISPLAY and XAUTHORITY; or one that has gone, with the SDL driver
// some Wayland desktops ask for and a variable of the user's that the tests
// set for their games.  Its tests in windows, one pressing keys,
// pass as they do without a desktop: the games' windows are on the test's
// own display, every variable the test sets takes the place of the user's,
// and nothing the tests start sees the user's display.
TEST_F(NetGame, TestsStartedFromADesktopKeepOffTheUsersDisplay) {
  if (!VirtualDisplay::Drivable()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!CanGrabWindows()) GTEST_SKIP() << "ImageMagick's import is not installed";
  if (std::system("command -v xev >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xev or xprop is not installed";
  VirtualDisplay users;
  ASSERT_NE(users.name(), "") << "no virtual X server";
  std::string gone = VirtualDisplay::Unanswered();
  ASSERT_NE(gone, "") << "no display number is free";
  // xev reports every window made on the user's display; it has begun once
  // it reports a property set there.
  std::string watched = dir_.File("xev.txt");
  Running watcher;
  watcher.pids.push_back(Spawn({"xev", "-root", "-event", "substructure", "-event", "property"},
                               {"DISPLAY=" + users.name()}, watched));
  std::string probe = "xprop -display " + users.name() + " -root -f _DREKO_TEST 8s -set _DREKO_TEST begun";
  auto until = std::chrono::steady_clock::now() + ScaledLimit(120);
  while (ReadFile(watched).find("_DREKO_TEST") == std::string::npos && std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(std::system(probe.c_str()), 0) << "the user's display does not answer";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(ReadFile(watched).find("_DREKO_TEST"), std::string::npos) << "xev did not begin\n" << ReadFile(watched);

  std::error_code error;
  std::string self = fs::read_symlink("/proc/self/exe", error).string();
  ASSERT_FALSE(error) << "the test program is not found";
  dir_.Write("Xauthority", "");
  const struct {
    std::string display;
    std::vector<std::string> more;  // of the user's environment
  } kRows[] = {
      {users.name(), {}},
      {gone, {"SDL_VIDEODRIVER=wayland", "DREKO_VIDEO=none"}},
  };
  for (const auto& row : kRows) {
    std::vector<std::string> desktop = {"DISPLAY=" + row.display, "WAYLAND_DISPLAY=wayland-0",
                                        "XAUTHORITY=" + dir_.File("Xauthority")};
    std::vector<std::string> env = desktop;
    env.insert(env.end(), row.more.begin(), row.more.end());
    std::string what = env[0];
    for (size_t i = 1; i < env.size(); i++) what += " " + env[i];
    std::string out = dir_.File("tests.txt");
    Running run;
    run.pids.push_back(Spawn({self,
                              "--gtest_filter=NetGame.ALeaveThatWaitsForAStoppedPeerSaysSoInTheWindow:"
                              "NetGame.SIGTERMEndsAPlayerInAWindowWithoutATerminal"},
                             env, out));
    std::set<std::string> seen;
    int status = 0;
    OwnTime clock;
    while (::waitpid(run.pids[0], &status, WNOHANG) != run.pids[0]) {
      LookAtTheEnvironments(run.pids[0], {desktop[0], "WAYLAND_DISPLAY=", desktop[2], "SDL_VIDEODRIVER="}, &seen);
      if (clock.Passed(900)) ::kill(run.pids[0], SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    run.pids[0] = 0;
    std::string said = ReadFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << "\n" << said;
    EXPECT_NE(said.find("[  PASSED  ] 2 tests."), std::string::npos) << what << "\n" << said;
    EXPECT_EQ(said.find("[  SKIPPED ]"), std::string::npos) << what << "\n" << said;
    std::string entries;
    for (const std::string& s : seen) entries += s + "\n";
    EXPECT_EQ(entries, "") << what << ": what the tests started saw";
  }
  std::string events = ReadFile(watched);
  EXPECT_EQ(events.find("CreateNotify"), std::string::npos) << "a window was made on the user's display\n" << events;
}

// ---- The master's quit forged to one slave -----------------------------------

// A frame of the transport (src/commit.h) as a middleman reads it: the
// sequence, acknowledgement, request counters and flags, and one packet or
// two (a packet of no bytes is none).
struct Frame {
  uint32_t sequence = 0, acknowledgement = 0, asked = 0, done = 0;
  uint8_t flags = 0;
  std::vector<std::vector<uint8_t>> packets;
};

constexpr uint8_t kFrameTwoPackets = 0x80;

// False when its CRC or its lengths do not hold: the link corrupted it.
bool ReadFrame(const uint8_t* f, int32_t n, Frame* frame) {
  if (n < kCommitFrameOne || commitCrc16(f, n - 2) != GetLE16(f + n - 2)) return false;
  bool two = (f[16] & kFrameTwoPackets) != 0;
  int32_t first = two && n >= kCommitFrameTwo ? GetLE16s(f + kCommitFrameHeader) : n - kCommitFrameOne;
  if (two && (n < kCommitFrameTwo || first < 0 || kCommitFrameTwo + first > n)) return false;
  *frame = Frame{GetLE32(f), GetLE32(f + 4), GetLE32(f + 8), GetLE32(f + 12), f[16], {}};
  const uint8_t* packet = f + kCommitFrameHeader + (two ? 2 : 0);
  frame->packets.emplace_back(packet, packet + first);
  if (two) frame->packets.emplace_back(packet + first, f + n - 2);
  return true;
}

std::vector<uint8_t> FrameBytes(const Frame& frame) {
  bool two = frame.packets.size() == 2;
  std::vector<uint8_t> f(static_cast<size_t>(kCommitFrameHeader));
  PutLE32(f.data(), frame.sequence);
  PutLE32(f.data() + 4, frame.acknowledgement);
  PutLE32(f.data() + 8, frame.asked);
  PutLE32(f.data() + 12, frame.done);
  f[16] = uint8_t(two ? frame.flags | kFrameTwoPackets : frame.flags & ~kFrameTwoPackets);
  if (two) {
    uint8_t length[2];
    PutLE16(length, uint16_t(frame.packets[0].size()));
    f.insert(f.end(), length, length + 2);
  }
  for (const std::vector<uint8_t>& packet : frame.packets) f = f + packet;
  uint16_t crc = commitCrc16(f.data(), int32_t(f.size()));
  return f + std::vector<uint8_t>{uint8_t(crc), uint8_t(crc >> 8)};
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  return a;
}

// The -net word of player me of a game whose players are at these ports
// of the loopback, player 1 first.
std::string UdpWord(int me, const std::vector<int>& ports) {
  std::string word = "udp:" + std::to_string(me) + ":" + std::to_string(ports.size()) + ":";
  for (size_t i = 0; i < ports.size(); i++) word += (i ? ",127.0.0.1:" : "127.0.0.1:") + std::to_string(ports[i]);
  return word;
}

// The test process between the master (player 1) of a master/slave game
// and slave 2, whose other players know the real addresses: slave 2 is
// told that the master is at the middleman's port toSlave, the master that
// slave 2 is at its port toMaster, and every datagram goes on between the
// two as their links faulted it.  Once Forge is called it speaks for the
// master to slave 2 alone: the packets given take the numbers of the
// master's next new packets to slave 2, in every frame that carries those
// numbers (resends too), the frame's counters and acknowledgement kept and
// its CRC made again.  Slave 2 takes them for the master's and
// acknowledges them, which the master takes for its own.  A master that
// waits for slave 2 sends it no new packet, only its resends and prompts:
// while slave 2 asks for a forged number, each frame of the master's is
// followed by the forged packet under that number, headed as that frame
// was.  The forged numbers are ones the middleman has not relayed: while it
// looks for the frame whose number the forgery takes, the packets of a
// master frame past a gap go on as none (slave 2 would keep the master's
// own packet under a number forged later, and take it in place of the
// forgery); slave 2 asks for them again.
class Middleman {
 public:
  Middleman() = default;
  Middleman(const Middleman&) = delete;
  Middleman& operator=(const Middleman&) = delete;
  ~Middleman() {
    over_ = true;
    if (relay_.joinable()) relay_.join();
    for (int fd : {toSlave_, toMaster_})
      if (fd >= 0) ::close(fd);
  }

  // The master's and slave 2's ports, and the two the middleman binds;
  // false when it cannot bind them.
  bool Start(int master, int slave, int toSlave, int toMaster) {
    master_ = Loopback(master);
    slave_ = Loopback(slave);
    toSlave_ = Bound(toSlave);
    toMaster_ = Bound(toMaster);
    if (toSlave_ < 0 || toMaster_ < 0) return false;
    relay_ = std::thread([this] { Relay(); });
    return true;
  }

  // Each packet goes under a number of its own, from the master's next new
  // one, or from that of its first master frame after as many barrier
  // packets more (a level's first frame, after the barriers of the
  // statistics screen and of the next level's start); one a frame as the
  // master's frames bring the numbers, or together, the first two in the
  // frame of the first.
  void Forge(const std::vector<std::vector<uint8_t>>& packets, bool together, int afterBarriers = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    forged_ = packets;
    together_ = together;
    scan_ = head_;
    barriersLeft_ = afterBarriers;
    if (afterBarriers == 0) Place(head_);
  }

  // Whether slave 2 acknowledged every forged packet.
  bool Delivered() const { return delivered_; }

  std::string Told() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return told_ + "frames from the master " + std::to_string(fromMaster_) + " (" + std::to_string(rewritten_) +
           " rewritten, " + std::to_string(held_) + " past a gap relayed without packets), from slave 2 " +
           std::to_string(fromSlave_) + ", of its own " + std::to_string(own_) +
           "; slave 2 asks for the master's " + std::to_string(expected_) + " of " + std::to_string(head_) + "\n";
  }

 private:
  static int Bound(int port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    // Room for a master's burst while this thread waits for a processor.
    int size = 1 << 18;
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }

  void Place(int64_t from) {
    from_ = from;
    auto type = types_.find(from);
    told_ += "forged " + std::to_string(forged_.size()) + " packets as the master's " + std::to_string(from) +
             (type != types_.end() ? " (of type " + std::to_string(type->second) + ")" : std::string()) +
             " on; slave 2 had asked for " + std::to_string(expected_) + "\n";
  }

  // The master's new packets are looked at in the order of their numbers,
  // as slave 2 takes them, however the link lost or delayed them: slave 2
  // has taken none of them before the one looked at.
  void LookForTheFirstFrame(const Frame& frame, int64_t first) {
    for (size_t i = 0; i < frame.packets.size(); i++)
      if (!frame.packets[i].empty() && first + int64_t(i) >= scan_) types_[first + int64_t(i)] = frame.packets[i][0];
    for (auto t = types_.find(scan_); t != types_.end(); t = types_.find(++scan_)) {
      if (t->second == kPacketBarrier) barriersLeft_--;
      if (t->second != kPacketMasterFrame || barriersLeft_ > 0) continue;
      Place(scan_);
      return;
    }
  }

  const std::vector<uint8_t>* Forged(int64_t n) const {
    if (from_ < 0 || n < from_ || n >= from_ + int64_t(forged_.size())) return nullptr;
    return &forged_[size_t(n - from_)];
  }

  // The datagrams that go to slave 2 for one from the master.
  std::vector<std::vector<uint8_t>> FromMaster(const uint8_t* data, int32_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    fromMaster_++;
    Frame frame;
    if (!ReadFrame(data, n, &frame)) return {std::vector<uint8_t>(data, data + n)};
    int64_t first = frame.sequence, end = first;
    while (end - first < int64_t(frame.packets.size()) && !frame.packets[size_t(end - first)].empty()) end++;
    if (!forged_.empty() && from_ < 0) LookForTheFirstFrame(frame, first);
    head_ = std::max(head_, end);
    if (!forged_.empty() && from_ < 0 && end > scan_) {
      // Its packets from there go as none (no bytes): slave 2 still sees
      // the gap and asks for what it lacks.
      frame.packets.resize(1);
      if (first >= scan_) frame.packets[0].clear();
      held_++;
      return {FrameBytes(frame)};
    }
    bool rewritten = false;
    for (size_t i = 0; i < frame.packets.size(); i++) {
      const std::vector<uint8_t>* forged = Forged(first + int64_t(i));
      if (!forged || frame.packets[i].empty()) continue;
      frame.packets[i] = *forged;
      rewritten = true;
    }
    if (together_ && frame.packets.size() == 1 && !frame.packets[0].empty() && Forged(first) && Forged(first + 1)) {
      frame.packets.push_back(*Forged(first + 1));
      rewritten = true;
    }
    rewritten_ += rewritten;
    std::vector<std::vector<uint8_t>> out = {rewritten ? FrameBytes(frame) : std::vector<uint8_t>(data, data + n)};
    if (!delivered_ && Forged(expected_) && !(rewritten && first == expected_)) {
      Frame own{uint32_t(expected_), frame.acknowledgement, frame.asked, frame.done, frame.flags, {*Forged(expected_)}};
      if (together_ && Forged(expected_ + 1)) own.packets.push_back(*Forged(expected_ + 1));
      out.push_back(FrameBytes(own));
      own_++;
    }
    return out;
  }

  void FromSlave(const uint8_t* data, int32_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    fromSlave_++;
    Frame frame;
    if (!ReadFrame(data, n, &frame)) return;
    expected_ = frame.acknowledgement;
    acknowledged_ = std::max(acknowledged_, expected_);
    if (from_ < 0 || delivered_ || acknowledged_ < from_ + int64_t(forged_.size())) return;
    delivered_ = true;
    told_ += "slave 2 acknowledged them\n";
  }

  void Relay() {
    uint8_t buffer[plt::kCommBufferSize + 1];
    // Whatever waits on the socket, one datagram at a time; one from
    // outside the game, or longer than a frame may be, is dropped.
    auto receive = [&](int fd, const sockaddr_in& peer) -> int32_t {
      for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return -1;
        if (n <= plt::kCommBufferSize && from.sin_addr.s_addr == peer.sin_addr.s_addr && from.sin_port == peer.sin_port)
          return int32_t(n);
      }
    };
    auto send = [](int fd, const sockaddr_in& to, const std::vector<uint8_t>& datagram) {
      (void)::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
    };
    while (!over_) {
      pollfd ready[2] = {{toMaster_, POLLIN, 0}, {toSlave_, POLLIN, 0}};
      if (::poll(ready, 2, 20) <= 0) continue;
      for (int32_t n; (n = receive(toMaster_, master_)) >= 0;)
        for (const std::vector<uint8_t>& datagram : FromMaster(buffer, n)) send(toSlave_, slave_, datagram);
      for (int32_t n; (n = receive(toSlave_, slave_)) >= 0;) {
        FromSlave(buffer, n);
        send(toMaster_, master_, std::vector<uint8_t>(buffer, buffer + n));
      }
    }
  }

  sockaddr_in master_{}, slave_{};
  int toSlave_ = -1, toMaster_ = -1;
  std::thread relay_;
  std::atomic<bool> over_{false}, delivered_{false};
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> forged_;
  bool together_ = false;
  int64_t from_ = -1;         // the master's number of the first forged packet
  int64_t scan_ = 0;          // the master's next packet to look at for a first frame
  std::map<int64_t, uint8_t> types_;  // of the master's packets from there on
  int barriersLeft_ = 0;
  int64_t head_ = 0;          // past the last of the master's packets that came
  int64_t expected_ = 0;      // the master's packet slave 2 asks for
  int64_t acknowledged_ = 0;  // the most it asked for
  int64_t fromMaster_ = 0, fromSlave_ = 0, rewritten_ = 0, own_ = 0, held_ = 0;
  std::string told_;
};

// The last lines of each player's output, after its number: where each
// stands.
std::string LastLines(const TempDir& dir, size_t players, size_t count = 6) {
  std::string text;
  for (size_t i = 0; i < players; i++) {
    std::vector<std::string> lines;
    std::istringstream out(ReadFile(OutFile(dir, i)));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    for (size_t k = lines.size() - std::min(lines.size(), count); k < lines.size(); k++)
      text += "[" + std::to_string(i + 1) + "] " + lines[k] + "\n";
  }
  return text;
}

// What comes to slave 2 as its master's quit: the master's line and abort
// as SIGTERM sends them (each in a frame of its own, as the master's
// frames bring their numbers, or both in one), or its departure alone;
// or the master's own SIGTERM, which reaches every slave.
enum class MastersQuit { kLineAndAbort, kLineAndAbortInOneFrame, kDeparture, kReal };

std::vector<std::vector<uint8_t>> ForgedQuit(MastersQuit quit) {
  if (quit == MastersQuit::kDeparture) return {std::vector<uint8_t>{kPacketPlayerLeaves} + Le32(0)};
  std::vector<uint8_t> line = std::vector<uint8_t>{kPacketMessage} + Le32(0);
  line.insert(line.end(), kTerminatedLine, kTerminatedLine + std::strlen(kTerminatedLine) + 1);
  return {line, {kPacketAbort, 0}};
}

// Where slave 2 is when the quit comes.
enum class QuitAt {
  kMidLevel,          // its tick 300 of a DrekoBath game
  kNextLevel,         // the next level's second tick, after E1M1's end
  kStatisticsScreen,  // E1M1's statistics screen, before its key (it has none); slave 3 there too
  kAfterItsKey,       // there, waiting after its key for slave 3, held before its own
  kLevelStart,        // the next level's start, loading it: slave 3, held there, has not come
  kFirstFrame,        // that start over, before the first tick: the quit takes the first frame's place
};

struct ForgedQuitRow {
  const char* what;
  MastersQuit quit;
  QuitAt at;
  const char* faults;
};
const ForgedQuitRow kForgedQuitRows[] = {
    {"its line and abort in one frame, mid-level", MastersQuit::kLineAndAbortInOneFrame, QuitAt::kMidLevel, ""},
    {"its departure, mid-level, links losing 3 in 10", MastersQuit::kDeparture, QuitAt::kMidLevel,
     "drop=30,dup=5,delay=10"},
    {"its line and abort in the next level's first ticks, links losing 3 in 10", MastersQuit::kLineAndAbort,
     QuitAt::kNextLevel, "drop=30,dup=5,delay=10"},
    {"its departure in the next level's first ticks", MastersQuit::kDeparture, QuitAt::kNextLevel, ""},
    {"its departure at the statistics screen, before the slave's key, links losing 3 in 10", MastersQuit::kDeparture,
     QuitAt::kStatisticsScreen, "drop=30,dup=5,delay=10"},
    {"its line and abort in one frame at the statistics screen, after the slave's key",
     MastersQuit::kLineAndAbortInOneFrame, QuitAt::kAfterItsKey, ""},
    {"its line and abort as the next level loads", MastersQuit::kLineAndAbort, QuitAt::kLevelStart, ""},
    {"its line and abort for the next level's first frame", MastersQuit::kLineAndAbort, QuitAt::kFirstFrame, ""},
    {"its departure for the next level's first frame, links losing 3 in 10", MastersQuit::kDeparture,
     QuitAt::kFirstFrame, "drop=30,dup=5,delay=10"},
    {"its own SIGTERM through the middleman, mid-level, links losing 3 in 10", MastersQuit::kReal, QuitAt::kMidLevel,
     "drop=30,dup=5,delay=10"},
};

// The sample from which slave 3 presses its key at the statistics screen
// where it is to be the last to press it: seconds of the screen's samples
// after the others' keys.
constexpr int kLateKeysFrom = kLevelEnd + 4000;

// Three players of a master/slave game, the test a middleman between the
// master (player 1) and slave 2, which alone is sent its master's quit:
// the master's SIGTERM line and abort, or its departure, in place of the
// master's own packets, as a hostile peer forges them.  In a DrekoBath
// game, or in a cooperative one of E1M1 that the master walks (the kit's
// walk-through) and all leave by Space at the statistics screen: in the
// next level's first ticks, at the screen before slave 2's key or after
// it, as the next level loads, or in the place of the master's first
// frame of it, its start over.  Slave 3, the last to press its key, is
// held where a row needs it until slave 2 has the quit: stopped before its
// key, or at the line it prints as the next level loads (its name).  Slave
// 2 takes the quit as its master's and ends within seconds, as after any
// quit of its master; the master and slave 3, who never heard of it, play
// on without slave 2 to the stop, in step.  The master's own SIGTERM
// through the middleman ends every slave.  A row a test, so that the rows
// run side by side.
class NetGameWithAForgedQuit : public NetGame, public ::testing::WithParamInterface<size_t> {};

TEST_P(NetGameWithAForgedQuit, OnlyTheSlaveItReachedEnds) {
  std::vector<size_t> played = RowsPlayed(std::size(kForgedQuitRows), {1, 8, 9});
  if (std::find(played.begin(), played.end(), GetParam()) == played.end())
    GTEST_SKIP() << "played by the default build";
  const ForgedQuitRow& row = kForgedQuitRows[GetParam()];
  const bool cooperative = row.at != QuitAt::kMidLevel;
  const int ticks = cooperative ? 1200 : 500;
  std::vector<std::string> scripts(3);
  if (cooperative) {
    ASSERT_NE(WalkThrough(), "") << "no walk-through";
    dir_.Write("NET.INI", kCooperativeE1M1);
    std::string spaces = SpacesAtTheStatisticsScreen(), late = SpacesAtTheStatisticsScreen(kLateKeysFrom);
    bool lastKey = row.at == QuitAt::kAfterItsKey || row.at == QuitAt::kLevelStart;
    scripts = {WalkToTheExit() + spaces, row.at == QuitAt::kStatisticsScreen ? "" : spaces, lastKey ? late : spaces};
  }
  std::vector<Player> players = Players(3, ticks, scripts, row.faults, {"-masterslave"}, int(GetParam()) * 10);
  // Held at the next level's start, slave 3 sends nothing again: the others
  // must have its barrier packet the first time.
  std::unique_ptr<HeldOutput> held;
  if (row.at == QuitAt::kLevelStart) {
    std::erase_if(players[2].env, [](const std::string& e) { return e.starts_with("DREKO_NETFAULT="); });
    held = std::make_unique<HeldOutput>(OutFile(dir_, 2), "Cooperative: First Room");
    ASSERT_GE(held->fd(), 0) << "no pipe for slave 3's output";
  }
  auto net = [&](size_t i) { return std::find(players[i].args.begin(), players[i].args.end(), "-net") + 1; };
  const int base = std::stoi(net(0)->substr(net(0)->rfind(':') + 1)), middle = FreeUdpPortRun(2);
  ASSERT_NE(middle, 0) << "no free ports";
  *net(0) = UdpWord(1, {base, middle + 1, base + 2});
  *net(1) = UdpWord(2, {middle, base + 1, base + 2});
  *net(2) = UdpWord(3, {base, base + 1, base + 2});
  Middleman middleman;
  ASSERT_TRUE(middleman.Start(base, base + 1, middle, middle + 1)) << "the middleman's ports could not be bound";
  // The pictures of the ticks at which the quit comes say where slave 2 is,
  // and that slave 3 shows the statistics screen.  The place of a level's
  // first frame is looked for from a tick in play, well before the level's
  // end: a test held up on a busy machine must not see the picture only
  // once the next level has begun.
  const int at = row.at == QuitAt::kMidLevel    ? 300
                 : row.at == QuitAt::kNextLevel  ? kLevelEnd + 1
                 : row.at == QuitAt::kFirstFrame ? 300
                                                 : kLevelEnd - 1;
  players[1].env.push_back("DREKO_SHOTS=" + std::to_string(at));
  // Slave 3's picture says that it shows the statistics screen: the
  // forgery comes where both slaves stand at the screen, as the rows say
  // (one still in the level's last ticks is what other tests play).
  bool thirdAtTheScreen = row.at == QuitAt::kAfterItsKey || row.at == QuitAt::kStatisticsScreen;
  if (thirdAtTheScreen) players[2].env.push_back("DREKO_SHOTS=" + std::to_string(kLevelEnd - 1));
  auto picture = [&](size_t i, int tick) {
    char name[32];
    std::snprintf(name, sizeof name, "tick%06d.%zu.png", tick, i + 1);
    return dir_.File(name);
  };
  Running run;
  for (size_t i = 0; i < players.size(); i++)
    run.pids.push_back(StartPlayer(dir_, players[i], i, i == 2 && held ? held->fd() : -1));
  if (held) held->Started();
  if (row.at == QuitAt::kAfterItsKey) {
    ASSERT_TRUE(Appears(picture(2, kLevelEnd - 1), 300)) << row.what << "\n" << LastLines(dir_, 3);
    ::kill(run.pids[2], SIGSTOP);
    // Its key would have named whom it waits for, or started the next level.
    std::string third = ReadFile(OutFile(dir_, 2));
    for (const char* keyed : {"Waiting for player 1 (DIRED)\n", "Waiting for player 2 (DIRED)\n", "Feature Map"})
      ASSERT_EQ(third.find(keyed), std::string::npos) << row.what << ": slave 3 pressed its key before it was held\n"
                                                      << third;
    ASSERT_TRUE(OutputShows(dir_, 1, "Waiting for player 3 (DIRED)\n", 300)) << row.what << "\n" << LastLines(dir_, 3);
  } else if (row.at == QuitAt::kLevelStart) {
    ASSERT_TRUE(OutputShows(dir_, 1, "Cooperative: Feature Map", 300)) << row.what << "\n" << LastLines(dir_, 3);
    // No tick of the next level runs without slave 3's input.
    ASSERT_EQ(TicksLogged(dir_, "h2.log"), size_t(kLevelEnd)) << row.what << ": slave 2 ran the next level";
  } else {
    ASSERT_TRUE(Appears(picture(1, at), 300)) << row.what << "\n" << LastLines(dir_, 3);
    if (thirdAtTheScreen) {
      ASSERT_TRUE(Appears(picture(2, kLevelEnd - 1), 300)) << row.what << "\n" << LastLines(dir_, 3);
    }
  }

  if (row.quit == MastersQuit::kReal) {
    ::kill(run.pids[0], SIGTERM);
    EXPECT_EQ(Reap(run.pids[0], kEndsWithinSeconds), 143) << row.what << "\n" << ReadFile(OutFile(dir_, 0));
    run.pids[0] = 0;
    for (size_t i = 1; i < players.size(); i++) {
      EXPECT_EQ(Reap(run.pids[i], kEndsWithinSeconds), 0) << row.what << ", player " << i + 1 << "\n"
                                                           << ReadFile(OutFile(dir_, i)) << middleman.Told();
      run.pids[i] = 0;
      std::string out = ReadFile(OutFile(dir_, i));
      EXPECT_NE(out.find("because the master computer quit"), std::string::npos) << row.what << ", player " << i + 1
                                                                                   << "\n" << out;
    }
    return;
  }

  // The statistics screen's barrier and the next level's start's two come
  // before its first frame.
  middleman.Forge(ForgedQuit(row.quit), row.quit == MastersQuit::kLineAndAbortInOneFrame,
                  row.at == QuitAt::kFirstFrame ? 3 : 0);
  ASSERT_TRUE(WaitUntil([&] { return middleman.Delivered(); }, 120))
      << row.what << ": slave 2 never acknowledged the forged quit\n" << middleman.Told() << LastLines(dir_, 3);
  if (row.at == QuitAt::kAfterItsKey) ::kill(run.pids[2], SIGCONT);
  if (held) held->Release();
  bool ended = WaitUntil([&] { return Ended(run.pids[1]); }, kEndsWithinSeconds);
  std::string seen = LastLines(dir_, 3);
  EXPECT_TRUE(ended) << row.what << ": slave 2 stood\n" << seen << middleman.Told();
  // The ticks it ran say where the quit reached it (one that stood has its
  // log under a hidden name).
  size_t ran = ended ? HashesOf(Log(2)).size() : TicksLogged(dir_, "h2.log");
  if (row.at == QuitAt::kMidLevel) {
    EXPECT_GT(ran, size_t(at)) << row.what;
    EXPECT_LT(ran, size_t(ticks)) << row.what;
  } else if (row.at == QuitAt::kNextLevel) {
    EXPECT_GT(ran, size_t(kLevelEnd + 1)) << row.what;
    EXPECT_LT(ran, size_t(ticks)) << row.what;
  } else {
    EXPECT_EQ(ran, size_t(kLevelEnd)) << row.what << ": the quit did not reach slave 2 between the levels";
  }
  EXPECT_EQ(Reap(run.pids[1], 1), 0) << row.what << ", slave 2\n" << ReadFile(OutFile(dir_, 1));
  run.pids[1] = 0;
  std::string slave = ReadFile(OutFile(dir_, 1));
  EXPECT_NE(slave.find("Dreko exited the network game because the master computer quit."), std::string::npos)
      << row.what << ", slave 2\n" << slave;
  // The master and slave 3 stop together.
  ended = WaitUntil([&] { return Ended(run.pids[0]) && Ended(run.pids[2]); }, 120);
  seen = LastLines(dir_, 3);
  EXPECT_TRUE(ended) << row.what << ": the master or slave 3 stood\n" << seen << middleman.Told();
  for (size_t i : {0u, 2u}) {
    EXPECT_EQ(Reap(run.pids[i], 1), 0) << row.what << ", player " << i + 1 << "\n" << ReadFile(OutFile(dir_, i));
    run.pids[i] = 0;
    std::string out = ReadFile(OutFile(dir_, i));
    EXPECT_NE(out.find("DIRED left the game with "), std::string::npos) << row.what << ", player " << i + 1 << "\n"
                                                                         << out;
    EXPECT_EQ(out.find("master computer"), std::string::npos) << row.what << ", player " << i + 1 << "\n" << out;
    EXPECT_EQ(out.find("OUT OF SYNC"), std::string::npos) << row.what << ", player " << i + 1 << "\n" << out;
    if (cooperative) {
      EXPECT_NE(out.find("Cooperative: Feature Map"), std::string::npos) << row.what << ", player " << i + 1 << "\n"
                                                                          << out;
    }
  }
  std::string log = Log(1);
  EXPECT_EQ(HashesOf(log).size(), size_t(ticks)) << row.what;
  EXPECT_EQ(FirstDifference(Log(3), log), "") << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, NetGameWithAForgedQuit, ::testing::Range<size_t>(0, std::size(kForgedQuitRows)));

}  // namespace
