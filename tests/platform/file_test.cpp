/*
 * Runs the file layer on real files, each test in a TempDir of its own, or one for each row of a
 * table. The tests act through plt calls and then look at the folder from outside: contents are
 * read back, and Names lists what is there, so a leftover temporary file shows as an extra entry.
 * The writer tests open, write and commit, with a backup or a time named before the commit; a
 * writer that does not commit must leave the target as it was.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

// A folder gets a trailing slash, so one comparison checks name, kind and order at once; the order
// is the one ListDirectory gives, with no sorting here.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const plt::DirectoryEntry& e : plt::ListDirectory(dir)) names.push_back(e.name + (e.directory ? "/" : ""));
  return names;
}

TEST(FileLayer, ExactTransfersAndOffsets) {
  TempDir t;
  int h = plt::FileOpen(t.File("f.bin"), plt::kFileReadWrite | plt::kFileCreate | plt::kFileTruncate);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(plt::FileWriteExact(h, "abcdef", 6));
  // Two bytes go in at offset 2, so abcdef becomes abXYef.
  EXPECT_TRUE(plt::FileWriteAt(h, "XY", 2, 2));
  EXPECT_EQ(plt::FileSeek(h, 0, plt::FileWhence::Current), 6) << "writing at an offset leaves the position";
  char b[8] = {};
  EXPECT_TRUE(plt::FileReadAt(h, b, 4, 1));
  EXPECT_EQ(std::string(b, 4), "bXYe");
  EXPECT_FALSE(plt::FileReadAt(h, b, 4, 4)) << "two bytes are left there";
  EXPECT_EQ(plt::FileSeek(h, 4), 4);
  // From position 4 of 6 a plain read of 8 gives the 2 bytes left, then 0 at the end; neither is
  // an error, while an exact read of even one byte fails there.
  EXPECT_EQ(plt::FileRead(h, b, 8), 2);
  EXPECT_EQ(plt::FileRead(h, b, 8), 0);
  EXPECT_FALSE(plt::FileReadExact(h, b, 1));
  EXPECT_EQ(plt::FileSize(h), 6);
  EXPECT_TRUE(plt::FileClose(h));
  std::vector<uint8_t> all;
  ASSERT_TRUE(plt::ReadWholeFile(t.File("F.BIN"), &all)) << "found without regard to case";
  EXPECT_EQ(std::string(all.begin(), all.end()), "abXYef");
  EXPECT_FALSE(plt::ReadWholeFile(t.File("missing"), &all));
  // The vector still held the six bytes of the earlier read, so a failed read has to clear it.
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(plt::FileOpen(t.File("missing"), plt::kFileRead), -1);
  EXPECT_EQ(plt::FileOpen(t.File("f.bin"), plt::kFileWrite | plt::kFileCreate | plt::kFileExclusive), -1);
}

TEST(FileLayer, DirectoriesListRenameAndRemove) {
  TempDir t;
  ASSERT_TRUE(plt::MakeDirectories(t.File("a/b/c")));
  t.Write("z.txt", "z");
  t.Write("a/m.txt", "m");
  EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"a/", "z.txt"}));
  EXPECT_EQ(Names(t.File("a")), (std::vector<std::string>{"b/", "m.txt"}));
  // The target exists already and is replaced, so m.txt must now read z instead of m.
  EXPECT_TRUE(plt::FileRename(t.File("z.txt"), t.File("a/m.txt")));
  EXPECT_EQ(t.Read("a/m.txt"), "z");
  EXPECT_FALSE(plt::PathExists(t.File("z.txt")));
  EXPECT_TRUE(plt::PathExists(t.File("a")));
  EXPECT_FALSE(plt::FileExists(t.File("a")));
  EXPECT_FALSE(plt::RemoveDirectory(t.File("a"))) << "not empty";
  EXPECT_TRUE(plt::FileRemove(t.File("a/m.txt")));
  // What counts is that the file is absent afterwards, so removing a missing file succeeds.
  EXPECT_TRUE(plt::FileRemove(t.File("a/m.txt"))) << "already gone";
  EXPECT_TRUE(plt::RemoveDirectory(t.File("a/b/c")));
  EXPECT_EQ(Names(t.File("a")), (std::vector<std::string>{"b/"}));
  EXPECT_TRUE(plt::ListDirectory(t.File("nothing")).empty());
}

TEST(FileLayer, AtomicWriterKeepsTheOldFileAsBackup) {
  TempDir t;
  t.Write("arc.RFF", "first");
  // An earlier backup is present so that the commit has to replace it; older must be gone at the
  // end.
  t.Write("arc.BAK", "older");
  plt::AtomicWriter w;
  ASSERT_TRUE(w.Open(t.File("arc.RFF")));
  w.KeepBackup(t.File("arc.BAK"));
  ASSERT_TRUE(w.Write("second", 6));
  // The temporary file is hidden from wildcard listings and the old file
  // stands until the commit.
  EXPECT_EQ(w.temp().substr(t.path().size() + 1, 1), ".");
  EXPECT_EQ(t.Read("arc.RFF"), "first");
  w.SetModifiedTime(1000000);
  ASSERT_TRUE(w.Commit()) << w.error();
  EXPECT_EQ(t.Read("arc.RFF"), "second");
  EXPECT_EQ(t.Read("arc.BAK"), "first");
  EXPECT_EQ(plt::FileModifiedTime(t.File("arc.RFF")), 1000000);
  EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"arc.BAK", "arc.RFF"}));
}

TEST(FileLayer, FailedCommitLeavesEverythingAsItWas) {
  TempDir t;
  ASSERT_TRUE(plt::MakeDirectory(t.File("d")));
  t.Write("d/map", "old");
  plt::AtomicWriter w;
  ASSERT_TRUE(w.Open(t.File("d/map")));
  ASSERT_TRUE(w.Write("new", 3));
  // The backup's folder does not exist: the old file cannot be kept.
  w.KeepBackup(t.File("nofolder/map.bak"));
  EXPECT_FALSE(w.Commit());
  EXPECT_FALSE(w.error().empty());
  EXPECT_EQ(t.Read("d/map"), "old");
  EXPECT_EQ(Names(t.File("d")), (std::vector<std::string>{"map"})) << "no temporary file left";
  // A new file with no old one needs no backup.
  ASSERT_TRUE(w.Open(t.File("d/fresh")));
  // The same writer is used again after its failed commit, and the backup's folder is still
  // missing; with no old d/fresh to keep, that no longer matters.
  w.KeepBackup(t.File("nofolder/fresh.bak"));
  ASSERT_TRUE(w.Write("x", 1));
  EXPECT_TRUE(w.Commit()) << w.error();
  EXPECT_EQ(t.Read("d/fresh"), "x");
}

// The old backup goes only once the new one exists, and a backup that
// cannot be made stops the commit with the file in place.
TEST(FileLayer, BackupThatCannotBeMadeStopsTheCommit) {
  struct Case {
    const char* what;
    const char* backup;  // relative to the folder
    bool folder;         // the backup's name is taken by a folder
  } cases[] = {
      {"the backup would be the file itself", "map", false},
      {"a folder holds the backup's name", "map.bak", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    t.Write("map", "old");
    if (c.folder) {
      ASSERT_TRUE(plt::MakeDirectory(t.File(c.backup)));
      // With a file inside, the folder cannot be replaced by a plain rename, and reading the file
      // back shows that nothing was cleared to make room.
      t.Write(std::string(c.backup) + "/inside", "kept");
    }
    plt::AtomicWriter w;
    ASSERT_TRUE(w.Open(t.File("map")));
    ASSERT_TRUE(w.Write("new", 3));
    w.KeepBackup(t.File(c.backup));
    EXPECT_FALSE(w.Commit());
    EXPECT_NE(w.error().find("cannot keep the old file as "), std::string::npos) << w.error();
    EXPECT_EQ(t.Read("map"), "old");
    if (c.folder) {
      EXPECT_EQ(t.Read(std::string(c.backup) + "/inside"), "kept");
    }
  }
}

// A new file may be written under its own name; it never replaces one, and
// it is gone again when the writer does not commit.
TEST(FileLayer, InPlaceWriterCreatesOnlyNewFiles) {
  TempDir t;
  t.Write("old", "old");
  {
    plt::AtomicWriter w;
    w.CreateInPlaceWhenNew();
    ASSERT_TRUE(w.OpenResolved(t.File("fresh")));
    // temp names the target itself here, so the file is visible under its own name before the
    // commit; for an existing file the two names differ.
    EXPECT_EQ(w.temp(), t.File("fresh"));
    ASSERT_TRUE(w.Write("abc", 3));
    w.SetModifiedTime(2000000);
    ASSERT_TRUE(w.Commit()) << w.error();
    EXPECT_EQ(t.Read("fresh"), "abc");
    EXPECT_EQ(plt::FileModifiedTime(t.File("fresh")), 2000000);
  }
  {
    plt::AtomicWriter w;
    w.CreateInPlaceWhenNew();
    ASSERT_TRUE(w.OpenResolved(t.File("old")));
    EXPECT_NE(w.temp(), t.File("old"));  // an existing file is replaced whole
    ASSERT_TRUE(w.Write("new", 3));
    EXPECT_EQ(t.Read("old"), "old");
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(t.Read("old"), "new");
  }
  {
    // No Commit comes before the closing brace: the writer's destructor has to remove the file it
    // made, and the listing below must not show half.
    plt::AtomicWriter w;
    w.CreateInPlaceWhenNew();
    ASSERT_TRUE(w.OpenResolved(t.File("half")));
    ASSERT_TRUE(w.Write("ha", 2));
  }
  EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"fresh", "old"}));
}

// A program stopped by a signal leaves no temporary file: neither the
// hidden one beside a target nor a new file written in place.
TEST(FileLayer, TemporaryFilesAreRemovedWhenTheProgramIsStopped) {
  TempDir t;
  t.Write("target", "old");
  ChildResult r = RunInChild([&] {
    // Called in the child, so that the parent's own signal handling stays untouched.
    plt::RemoveTemporaryFilesOnExit();
    static plt::AtomicWriter a, b;
    b.CreateInPlaceWhenNew();
    // A failed step returns without raising the signal, and the check on r.signal then reports it.
    if (!a.Open(t.File("target")) || !a.Write("new", 3)) return;
    if (!b.OpenResolved(t.File("fresh")) || !b.Write("half", 4)) return;
    ::raise(SIGTERM);
  });
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"target"}));
  EXPECT_EQ(t.Read("target"), "old");
}

TEST(FileLayer, IdentityFollowsTheFileNotTheName) {
  TempDir t;
  t.Write("a", "x");
  t.Write("b", "x");
  ASSERT_TRUE(plt::FileLink(t.File("a"), t.File("c")));
  EXPECT_FALSE(plt::FileIdentity(t.File("a")).empty());
  EXPECT_EQ(plt::FileIdentity(t.File("a")), plt::FileIdentity(t.File("c")));
  EXPECT_EQ(plt::FileIdentity(t.File("a")), plt::FileIdentity(t.path() + "/./a"));
  EXPECT_NE(plt::FileIdentity(t.File("a")), plt::FileIdentity(t.File("b")));
  // Two missing files would both give the empty string and compare equal, so a caller must test
  // for empty before it compares.
  EXPECT_EQ(plt::FileIdentity(t.File("none")), "");
}

}  // namespace
