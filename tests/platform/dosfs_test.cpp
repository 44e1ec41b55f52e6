/*
 * These tests check how DOS-style file names and text map onto the host's files: separators,
 * letter case, wildcards, path parts, line ends and atomic replacement, and finally the limits
 * reported for memory. File tests build a small tree in a TempDir and compare what the plt calls
 * find with what is really on disk. Expected names use the spelling on disk, not the one asked
 * for.
 */
#include "platform/dosfs.h"
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/memory.h"
#include "tests/support/tempdir.h"

namespace {

TEST(DosFs, DosToHost) {
  // The drive letter is dropped and backslashes become slashes; the case of the letters is left
  // for a later lookup.
  EXPECT_EQ(plt::DosToHost("C:\\GAMES\\DREKO.RFF"), "/GAMES/DREKO.RFF");
  EXPECT_EQ(plt::DosToHost("maps\\e1m1.map"), "maps/e1m1.map");
  EXPECT_EQ(plt::DosToHost("a/b"), "a/b");
}

TEST(DosFs, ExistingNamesOpenWithoutRegardToCase) {
  TempDir t;
  ::mkdir(t.File("Maps").c_str(), 0755);
  t.Write("Maps/Dreko.Rff", "xyz");
  // Each spelling differs from the one on disk in case or separators, and the directory part has
  // to be matched as well as the file name.
  for (const char* name : {"/MAPS/DREKO.RFF", "/maps/dreko.rff", "\\Maps\\Dreko.Rff"}) {
    std::string p = t.path() + name;
    EXPECT_TRUE(plt::FileExists(p)) << p;
    EXPECT_EQ(plt::FileLength(p), 3) << p;
    int fd = plt::FileOpen(p, plt::kFileRead);
    EXPECT_GE(fd, 0) << p;
    if (fd >= 0) ::close(fd);
  }
  // A new name is created as given.
  EXPECT_EQ(plt::ResolvePath(t.path() + "/maps/New.Map"), t.path() + "/Maps/New.Map");
  EXPECT_FALSE(plt::FileExists(t.path() + "/nothing.here"));
}

// The extension begins at the last dot, so "*.gz" accepts archive.tar.gz. A lone "*" takes just
// names without an extension, while "*.*" takes README too. A question mark stands for exactly one
// character, which rules out e22m1.
TEST(DosFs, WildMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "E1M1.MAP", true},  {"*.*", "README", true},     {"*.map", "e1m1.MAP", true},
      {"*.map", "e1m1.mapx", false}, {"E?M1.*", "e2m1.map", true}, {"E?M1.*", "e22m1.map", false},
      {"*", "README", true},      {"*", "a.txt", false},       {"DREKO.RFF", "dreko.rff", true},
      {"*.*", "archive.tar.gz", true}, {"*.gz", "archive.tar.gz", true},
  };
  for (const auto& c : cases) EXPECT_EQ(plt::WildMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosFs, FindFilesListsRegularFilesSortedCaseBlind) {
  TempDir t;
  t.Write("b.MAP", "1");
  t.Write("A.map", "22");
  t.Write("c.txt", "3");
  ::mkdir(t.File("d.map").c_str(), 0755);
  auto found = plt::FindFiles(t.path() + "/*.MAP");
  // Two remain: c.txt fails the pattern, and d.map is a directory.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "A.map");
  EXPECT_EQ(found[0].size, 2);
  EXPECT_EQ(found[1].name, "b.MAP");
  // A plain name finds its file without regard to case, and the file of that
  // name exactly alone when there is one.
  found = plt::FindFiles(t.path() + "/a.MAP");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "A.map");
  // On a host that tells case apart this makes a second file beside A.map. The size of 3 instead
  // of 2 confirms that the exact name won.
  t.Write("a.MAP", "333");
  found = plt::FindFiles(t.path() + "/a.MAP");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "a.MAP");
  EXPECT_EQ(found[0].size, 3);
  EXPECT_GT(found[0].time, 0);
}

TEST(DosFs, SplitAndMakePath) {
  // The dot in dir.x must not be taken for an extension: only one in the last part counts. The
  // directory keeps its closing separator and the extension its dot.
  auto p = plt::SplitPath("C:\\dir.x\\sub\\NAME.EXT");
  EXPECT_EQ(p.drive, "C:");
  EXPECT_EQ(p.dir, "\\dir.x\\sub\\");
  EXPECT_EQ(p.name, "NAME");
  EXPECT_EQ(p.ext, ".EXT");
  auto q = plt::SplitPath("dir.x/file");
  EXPECT_EQ(q.dir, "dir.x/");
  EXPECT_EQ(q.name, "file");
  EXPECT_EQ(q.ext, "");
  EXPECT_EQ(plt::MakePath("", "dir\\", "a", ".b"), "dir\\a.b");
  // A missing dot before the extension is added; ".b" above already has one and gets no second.
  EXPECT_EQ(plt::MakePath("", "", "a", "b"), "a.b");
}

TEST(DosFs, TextModeRoundTrip) {
  EXPECT_EQ(plt::HostToText("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(plt::TextToHost("a\r\nb\r\n"), "a\nb\n");
  // A carriage return is removed only as part of a CR LF pair.
  EXPECT_EQ(plt::TextToHost("lone\rcr"), "lone\rcr");
}

TEST(DosFs, AtomicWriteReplacesOnlyOnCommit) {
  TempDir t;
  t.Write("cfg", "old");
  {
    // The inner block matters: the writer goes out of scope without a commit, which must leave the
    // old contents alone and also remove any temporary file. The count of one file below checks
    // the latter.
    plt::AtomicWriter w;
    ASSERT_TRUE(w.Open(t.File("cfg")));
    ASSERT_TRUE(w.Write("new", 3));
    EXPECT_EQ(t.Read("cfg"), "old");
  }  // abandoned
  EXPECT_EQ(t.Read("cfg"), "old");
  EXPECT_EQ(plt::FindFiles(t.path() + "/*.*").size(), 1u);
  ASSERT_TRUE(plt::WriteFileAtomic(t.File("cfg"), "new", 3));
  EXPECT_EQ(t.Read("cfg"), "new");
  std::string err;
  EXPECT_FALSE(plt::WriteFileAtomic(t.File("no/such/dir/x"), "a", 1, &err));
  EXPECT_FALSE(err.empty());
}

TEST(Memory, OverrideAndCaps) {
  plt::DpmiMemInfo forced{};
  forced.totalFreePages = 5;
  forced.maxLockedPages = 3;
  // The override applies to the whole process, so it is cleared below while forced still exists.
  plt::SetMemInfoOverride(&forced);
  plt::DpmiMemInfo m;
  plt::GetDpmiMemInfo(&m);
  EXPECT_EQ(m.maxLockedPages, 3u);
  plt::SetMemInfoOverride(nullptr);
  plt::GetDpmiMemInfo(&m);
  // Real figures depend on the machine, so just the upper limits are checked. Widening to 64 bits
  // first keeps pages * 4096 from overflowing.
  EXPECT_LE(uint64_t(m.maxLockedPages) * 4096, plt::kMemFreeCap);
  EXPECT_LE(uint64_t(m.totalPhysicalPages) * 4096, plt::kMemLinearCap);
  EXPECT_GT(plt::MaxOpenFiles(), 0);
}

}  // namespace
