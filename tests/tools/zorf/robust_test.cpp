// What users and damaged files do to zorf: archives it cannot read, sizes
// that lie, folders it may not write, names, backups, limits, scripts that
// include themselves and runs stopped by a signal.  Nothing may be lost and
// the exit code must tell the truth.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "src/lib/bytes.h"
#include "src/lib/qheap.h"
#include "tests/support/child.h"
#include "tests/support/error_catcher.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"
#include "tests/support/time_limits.h"
#include "tests/tools/zorf/zorf_helpers.h"
#include "tools/zorf/zorf.h"

namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Permissions bind everyone but root: a test that needs them runs zorf as
// an ordinary user when it runs as root.
std::string Unprivileged() { return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

RunResult RunZorfAs(const std::string& dir, const std::string& prefix, const std::string& words) {
  std::string cmd = "cd '" + dir + "' && " + prefix + "'" + ZorfPath() + "' " + words + " 2>&1";
  RunResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string SmallArchive() { return BuildRff({{"KEEP", "DAT", "precious data", 0, 0, 5}}); }

// ---- archives that are there but cannot be read ----

TEST(ZorfRobust, AnArchiveThatCannotBeReadIsNeverReplaced) {
  enum Kind { kNoPermission, kDirectory, kPipe };
  for (Kind kind : {kNoPermission, kDirectory, kPipe}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    dir.Write("new.dat", "new");
    ::chmod(dir.File("new.dat").c_str(), 0644);
    std::string prefix;
    if (kind == kNoPermission) {
      dir.Write("arc.rff", SmallArchive());
      ::chmod(dir.File("arc.rff").c_str(), 0);
      prefix = Unprivileged();
    } else if (kind == kDirectory) {
      ::mkdir(dir.File("arc.rff").c_str(), 0755);
    } else {
      ::mkfifo(dir.File("arc.rff").c_str(), 0644);
    }
    // Twice: a second run must not find a backup of the first to lose.
    for (int run = 0; run < 2; run++) {
      RunResult r = RunZorfAs(dir.path(), prefix, "arc -a new.dat");
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_TRUE(Contains(r.out, "): Cannot read arc.RFF: ")) << r.out;
      EXPECT_FALSE(Contains(r.out, "New RFF written")) << r.out;
      EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"arc.rff", "new.dat"}));
    }
    ::chmod(dir.File("arc.rff").c_str(), 0644);
    if (kind == kNoPermission) {
      EXPECT_EQ(dir.Read("arc.rff"), SmallArchive());
    }
  }
}

// ---- sizes from the archive ----

// An 80-byte archive whose one entry claims 4 GB: every use of it ends with
// a message that names the fault, and nothing is written.
TEST(ZorfRobust, SizesFromTheArchiveAreCheckedBeforeUse) {
  std::string bytes = BuildRff({{"HUGE", "RAW", "", 0, 0, 1}});
  ASSERT_EQ(bytes.size(), 80u);
  // The entry's size field, deciphered, patched and enciphered again.
  RawArchive a = ReadRaw(bytes);
  DictEntry e = a.entries[0];
  e.size = 0xFFFFFFF0u;
  std::string dict(kDictEntrySize, '\0');
  e.Serialise(reinterpret_cast<uint8_t*>(dict.data()));
  Resource::CipherBlock(dict.data(), kDictEntrySize, Resource::DictionaryKey(a.header.dictOffset, 1));
  bytes.replace(a.header.dictOffset, kDictEntrySize, dict);

  for (const char* words : {"../arc -x", "../arc -r", "../arc -a ../new.dat"}) {
    SCOPED_TRACE(words);
    TempDir dir;
    dir.Write("arc.rff", bytes);
    dir.Write("new.dat", "n");
    ::mkdir(dir.File("out").c_str(), 0755);
    RunResult r = RunZorf(dir.File("out"), words);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(Contains(r.out, "is corrupted: entry HUGE.RAW of 4294967280 bytes at offset 32 reaches past its end"))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "Out of memory")) << r.out;
    EXPECT_EQ(ListDir(dir.File("out")), std::vector<std::string>{});
    EXPECT_EQ(dir.Read("arc.rff"), bytes);
  }
}

// A 32-byte archive whose header claims the most entries the tool holds:
// the count is checked against the file before the heap is sized by it.
// The tool's own heap is watched in a child process.
TEST(ZorfRobust, ACountTheFileCannotHoldReservesNoHeap) {
  TempDir dir;
  RffHeader header;
  header.dictOffset = 32;
  header.count = uint32_t(kMaxArchiveEntries);
  uint8_t head[kRffHeaderSize];
  header.Serialise(head);
  dir.Write("arc.rff", std::string(reinterpret_cast<const char*>(head), sizeof head));
  ChildResult child = RunInChild([&] {
    ScopedChdir here(dir.path());
    ArchiveMakeHeap(4 << 20);
    ErrorCatcher errors;
    gArchive.OpenArchive("arc");
    std::printf("%s|heap %d\n", errors.message().c_str(), int(Resource::heap->heapSize));
  });
  EXPECT_EQ(child.exitCode, 0) << child.out;
  EXPECT_TRUE(Contains(child.out, "RFF dictionary corrupted|heap 4194304\n")) << child.out;
}

// A header that claims more entries than the tool can hold is refused with a
// message saying so (the file is sparse: the dictionary would fit in it).
TEST(ZorfRobust, MoreEntriesThanTheToolHoldsAreRefusedClearly) {
  TempDir dir;
  RffHeader header;
  header.dictOffset = 32;
  header.count = 9000000;
  uint8_t head[kRffHeaderSize];
  header.Serialise(head);
  int fd = ::open(dir.File("big.rff").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head, sizeof head), ssize_t(sizeof head));
  ASSERT_EQ(::ftruncate(fd, 32 + int64_t(header.count) * kDictEntrySize), 0);
  ::close(fd);
  RunResult r = RunZorf(dir.path(), "big -x");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "): big.RFF has 9000000 entries: this tool holds at most 8388607\n")) << r.out;
}

// A dictionary far larger than the tool's first heap: the heap grows with it.
TEST(ZorfRobust, LargeDictionariesGrowTheHeap) {
  TempDir dir;
  std::vector<RffTestEntry> entries;
  for (int i = 0; i < 70000; i++) {
    char name[9];
    std::snprintf(name, sizeof name, "E%07d", i);
    entries.push_back({name, "DAT", std::string(1, char('a' + i % 26)), 0, 0, 7});
  }
  dir.Write("arc.rff", BuildRff(entries));
  dir.Write("new.dat", "new");
  RunResult r = RunZorf(dir.path(), "-q arc new.dat");
  ASSERT_EQ(r.code, 0) << r.out;
  RawArchive a = ReadRaw(dir.Read("arc.rff"));
  ASSERT_EQ(a.entries.size(), 70001u);
  EXPECT_EQ(a.Data(a.Find("NEW", "DAT")), "new");
  EXPECT_EQ(a.Data(a.Find("E0069999", "DAT")), std::string(1, char('a' + 69999 % 26)));
}

// ---- unpacking ----

TEST(ZorfRobust, UnpackingWorksOnAnArchiveInAReadOnlyFolder) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  ::mkdir(dir.File("ro").c_str(), 0755);
  ::mkdir(dir.File("out").c_str(), 0777);
  ::chmod(dir.File("out").c_str(), 0777);
  std::string bytes = BuildRff({{"E1M1", "MAP", "map", 0, 0, 9}, {"S", "RAW", "raw", 0, 0, 9}});
  dir.Write("ro/arc.rff", bytes);
  ::chmod(dir.File("ro/arc.rff").c_str(), 0644);
  ::chmod(dir.File("ro").c_str(), 0555);
  RunResult r = RunZorfAs(dir.File("out"), Unprivileged(), "../ro/arc -x");
  EXPECT_EQ(r.code, 0) << r.out;
  r = RunZorfAs(dir.File("out"), Unprivileged(), "../ro/arc -r");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(dir.Read("out/E1M1.MAP"), "map");
  EXPECT_EQ(dir.Read("out/RAW/S.RAW"), "raw");
  EXPECT_TRUE(Contains(dir.Read("out/arc.RFS"), "resource \"RAW\\S.RAW\";"));
  ::chmod(dir.File("ro").c_str(), 0755);
  EXPECT_EQ(ListDir(dir.File("ro")), std::vector<std::string>{"arc.rff"});
  EXPECT_EQ(dir.Read("ro/arc.rff"), bytes);
}

TEST(ZorfRobust, UnpackingAnArchiveThatDoesNotExistFails) {
  for (const char* sw : {"-x", "-r"}) {
    TempDir dir;
    RunResult r = RunZorf(dir.path(), std::string("nothere ") + sw);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(Contains(r.out, "ERROR: nothere.RFF does not exist\n")) << r.out;
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
  }
}

// ---- names ----

// Whatever zorf accepts when adding comes back through -x, -r and a rebuild:
// spaces, bytes above 127, names without a type.  Names a script cannot
// state are refused when adding, and the run fails.
TEST(ZorfRobust, AcceptedNamesSurviveUnpackAndRebuild) {
  TempDir dir;
  ::mkdir(dir.File("in").c_str(), 0755);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"my file.raw", "spaces"},          {"caf\xC3\xA9.map", "high bytes"},
      {"NOTYPE", "no type"},              {"a.b.dat", "dots"},
      {"\xE2\x82\xAC uro.mid", "euro"},  {"long name here.seq", "truncated"},
  };
  for (const auto& [name, data] : files) dir.Write("in/" + name, data);
  dir.Write("in/q\"t.dat", "quote");
  dir.Write("in/a*b.dat", "star");
  RunResult r = RunZorf(dir.File("in"), "../orig *.* *");
  EXPECT_EQ(r.code, 1) << r.out;  // the two refused files
  EXPECT_TRUE(Contains(r.out, "WARNING: File Q\"T.DAT skipped: its name cannot be stored (double quote).\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "WARNING: File A*B.DAT skipped: its name cannot be stored (wildcard character).\n"))
      << r.out;
  RawArchive orig = ReadRaw(dir.Read("orig.RFF"));
  ASSERT_EQ(orig.entries.size(), files.size());

  ::mkdir(dir.File("work").c_str(), 0755);
  r = RunZorf(dir.File("work"), "../orig -x");
  ASSERT_EQ(r.code, 0) << r.out;
  r = RunZorf(dir.File("work"), "../orig -r");
  ASSERT_EQ(r.code, 0) << r.out;
  r = RunZorf(dir.File("work"), "rebuilt @orig");
  ASSERT_EQ(r.code, 0) << r.out;
  RawArchive rebuilt = ReadRaw(dir.Read("work/rebuilt.RFF"));
  ASSERT_EQ(rebuilt.entries.size(), orig.entries.size());
  for (size_t i = 0; i < orig.entries.size(); i++) {
    SCOPED_TRACE(orig.Name(i) + "." + orig.Type(i));
    int j = rebuilt.Find(orig.Name(i), orig.Type(i));
    ASSERT_GE(j, 0);
    EXPECT_EQ(rebuilt.Data(j), orig.Data(i));
    EXPECT_EQ(rebuilt.entries[j].time, orig.entries[i].time);
  }
}

// An entry of no data cannot come back (empty files are not added): -x
// writes it, -r says so and fails.
TEST(ZorfRobust, EmptyEntriesCannotBeRebuiltAndSaySo) {
  TempDir dir;
  dir.Write("arc.rff", BuildRff({{"EMPTY", "RAW", "", 0, 0, 3}, {"FULL", "RAW", "x", 0, 0, 3}}));
  ::mkdir(dir.File("out").c_str(), 0755);
  RunResult r = RunZorf(dir.File("out"), "../arc -x");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(dir.Read("out/RAW/EMPTY.RAW"), "");
  r = RunZorf(dir.File("out"), "../arc -r");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "ERROR: entry \"EMPTY.RAW\" cannot be rebuilt from a script: it holds no data")) << r.out;
  EXPECT_TRUE(Contains(dir.Read("out/arc.RFS"), "resource \"RAW\\FULL.RAW\";"));
}

// ---- the backup ----

TEST(ZorfRobust, ABackupThatCannotBeMadeLeavesTheArchive) {
  // The archive's backup name is its own name.
  {
    TempDir dir;
    dir.Write("x.bak", SmallArchive());
    dir.Write("new.dat", "new");
    RunResult r = RunZorf(dir.path(), "x.bak new.dat");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(Contains(r.out, "Could not replace x.bak: cannot keep the old file as ")) << r.out;
    EXPECT_EQ(dir.Read("x.bak"), SmallArchive());
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"new.dat", "x.bak"}));
  }
  // A folder holds the backup's name.
  {
    TempDir dir;
    dir.Write("arc.rff", SmallArchive());
    ::mkdir(dir.File("arc.BAK").c_str(), 0755);
    dir.Write("arc.BAK/inside", "kept");
    dir.Write("new.dat", "new");
    RunResult r = RunZorf(dir.path(), "arc new.dat");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(dir.Read("arc.rff"), SmallArchive());
    EXPECT_EQ(dir.Read("arc.BAK/inside"), "kept");
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"arc.BAK", "arc.rff", "new.dat"}));
  }
}

// ---- limits of the format ----

TEST(ZorfRobust, FilesTooBigForTheFormatAreRefused) {
  TempDir dir;
  int fd = ::open(dir.File("huge.dat").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, (int64_t(1) << 32) + 1), 0);  // sparse: no disk used
  ::close(fd);
  dir.Write("small.dat", "small");
  RunResult r = RunZorf(dir.path(), "arc huge.dat small.dat");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "WARNING: HUGE.DAT (4294967297 bytes) does not fit: an archive holds at most 4 GB.\n"))
      << r.out;
  RawArchive a = ReadRaw(dir.Read("arc.RFF"));
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.Data(0), "small");
}

// ---- scripts ----

// Runs zorf with a time limit: before the bound, these scripts ran for hours.
RunResult RunZorfBounded(const std::string& dir, const std::string& words) {
  return RunZorfAs(dir, TimeoutCommand(120), words);
}

TEST(ZorfRobust, ScriptsThatIncludeThemselvesEndQuickly) {
  TempDir dir;
  dir.Write("a.dat", "a");
  dir.Write("self.rfs", "#include \"self.rfs\"\n#include \"self.rfs\"\n#include \"self.rfs\"\nresource \"a.dat\";\n\n");
  auto start = std::chrono::steady_clock::now();
  RunResult r = RunZorfBounded(dir.path(), "arc @self");
  EXPECT_EQ(r.code, 1) << r.out.substr(0, 2000);
  EXPECT_TRUE(Contains(r.out, "Error in self.RFS line 1: Include cycle: the script is already being read\n"))
      << r.out.substr(0, 2000);
  EXPECT_EQ(ReadRaw(dir.Read("arc.RFF")).entries.size(), 1u);

  // No cycle, but each script includes the next twice: 2^20 reads unbounded.
  for (int i = 0; i < 20; i++) {
    std::string next = "s" + std::to_string(i + 1) + ".rfs";
    std::string text = "resource \"a.dat\";\n\n";
    if (i < 19) text = "#include \"" + next + "\"\n#include \"" + next + "\"\n\n";
    dir.Write("s" + std::to_string(i) + ".rfs", text);
  }
  r = RunZorfBounded(dir.path(), "arc2 @s0");
  EXPECT_EQ(r.code, 1) << r.out.substr(0, 2000);
  EXPECT_TRUE(Contains(r.out, ": Too many included scripts in one run\n")) << r.out.substr(0, 2000);
  // Quickly: seconds at most, the bound loose for a machine loaded to five
  // times its cores.
  EXPECT_LT(std::chrono::steady_clock::now() - start, ScaledLimit(120));
}

// ---- signals ----

// zorf is stopped while it writes: its standard output is a pipe nobody
// reads, so it blocks with the new archive half written.
TEST(ZorfRobust, AStopBySignalLeavesNoTemporaryFile) {
  TempDir dir;
  std::string words;
  for (int i = 0; i < 3000; i++) {
    std::string name = "f" + std::to_string(i) + ".dat";
    dir.Write(name, "data");
  }
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(3);
    std::string zorf = ZorfPath();
    ::execl(zorf.c_str(), zorf.c_str(), "arc", "*.dat", static_cast<char*>(nullptr));
    ::_exit(3);
  }
  ::close(out[1]);
  // Wait for the temporary archive to appear, then for the pipe to fill.
  auto hidden = [&] {
    std::vector<std::string> names;
    for (const std::string& n : ListDir(dir.path()))
      if (n[0] == '.') names.push_back(n);
    return names;
  };
  EXPECT_TRUE(WaitUntil([&] { return !hidden().empty(); }, 60));
  // Full, the pipe holds less than a buffer of stdio's free: zorf waits in
  // its write.
  int capacity = ::fcntl(out[0], F_GETPIPE_SZ);
  EXPECT_TRUE(WaitUntil([&] {
    int held = 0;
    return ::ioctl(out[0], FIONREAD, &held) == 0 && held > capacity - BUFSIZ;
  }, 60)) << "the pipe did not fill";
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(hidden(), std::vector<std::string>{});
  EXPECT_FALSE(::access(dir.File("arc.RFF").c_str(), F_OK) == 0);
}

}  // namespace
