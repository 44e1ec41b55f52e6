/*
 * Runs the ZORF archive tool on small files in temporary folders and checks its messages, its exit
 * code and the archive it leaves. Archives are examined in two ways: ReadRaw takes the bytes apart
 * to show offsets and stored fields, and Resource opens them as the game does. Folder listings
 * show that backups appear where expected and temporary files do not stay behind. Damaged or
 * enciphered inputs come from BuildRff, some of them altered by PatchEntry. The tests have
 * separate folders but share Resource::heap, which is made by the first test that needs it and
 * then kept.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "tests/support/rff_writer.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zorf/zorf_helpers.h"

namespace {

// Names in dir without the two dot entries. A folder that cannot be opened gives an empty list,
// the same as an empty folder.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  // readdir promises no order, and the tests compare the list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

constexpr char kUsage[] =
    "Syntax:  ZORF filename[.rff] [commands]\n"
    "-a filenames  Add files\n"
    "-f filenames  Freshen. Only replaces newer files\n"
    "-q            Force quiet archival\n"
    "-u filenames  Update. Add or replace newer files\n"
    "-x            Extract data files\n"
    "-r            Extract Script file\n"
    "-d<name>      Define a name for use by %ifdef in script file.\n"
    "-?            This help\n"
    "\nYou can specify a script file by @filename[.RFS] for any command.\n"
    "\n";

TEST(ZorfCommandLine, UsageAndBadWords) {
  TempDir dir;
  RunResult r = RunZorf(dir.path(), "");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.out, kUsage)) << r.out;

  r = RunZorf(dir.path(), "a.rff -?");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.out, kUsage));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});  // no temporary file left

  r = RunZorf(dir.path(), "a.rff -z");
  EXPECT_EQ(r.code, 1);
  // The text starts at the closing bracket, so whatever the tool prints inside the brackets is not
  // pinned down.
  EXPECT_TRUE(Contains(r.out, "): Invalid argument: -z\n")) << r.out;
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});

  // The archive has to come before -x; a name after the switch does not count as one.
  r = RunZorf(dir.path(), "-x a.rff");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.out, "): Must specify archive\n")) << r.out;
}

TEST(ZorfCommandLine, SwitchWordRules) {
  TempDir dir;
  dir.Write("x.dat", "xx");
  dir.Write("y.dat", "yy");
  // -quiet is -q followed by the plain word "uiet".
  RunResult r = RunZorf(dir.path(), "a.rff -quiet y.dat");
  EXPECT_TRUE(Contains(r.out, "Warning: File uiet NOT found.\n")) << r.out;
  // Quiet mode drops the progress lines but not the warning above.
  EXPECT_FALSE(Contains(r.out, "Adding"));
  EXPECT_EQ(r.code, 1);  // a named file was missing
  RawArchive a = ReadRaw(dir.Read("a.rff"));
  ASSERT_TRUE(a.ok);
  // The missing file does not stop the run: y.dat is stored although the exit code is 1.
  EXPECT_EQ(a.entries.size(), 1u);

  // -f x.dat freshens (x is not in the archive: skipped), -a y.dat adds.
  r = RunZorf(dir.path(), "b.rff -f x.dat -a y.dat");
  // A file passed over by -f is no failure, unlike a file that cannot be found.
  EXPECT_EQ(r.code, 0) << r.out;
  a = ReadRaw(dir.Read("b.rff"));
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.Name(0), "Y");

  // -dNAME defines NAME; -d NAME defines "" and uses up NAME.
  dir.Write("s.rfs", "%ifdef DEMO\nRESOURCE \"x.dat\";\n%endif\n\n");
  // DEMO is defined here, so the RESOURCE line inside the %ifdef counts and x.dat is stored.
  r = RunZorf(dir.path(), "c.rff -dDEMO @s");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadRaw(dir.Read("c.rff")).entries.size(), 1u);
  r = RunZorf(dir.path(), "d.rff -d DEMO @s");
  EXPECT_EQ(r.code, 0) << r.out;
  // Holds both when no archive was written and when one without entries was; the size test comes
  // first so that ReadRaw is not given an empty string.
  EXPECT_FALSE(dir.Read("d.rff").size() > 0 && ReadRaw(dir.Read("d.rff")).entries.size() > 0);
}

TEST(ZorfWriter, NewArchiveLayoutAndReadBack) {
  TempDir dir;
  dir.Write("one.dat", std::string(100, '1'));
  dir.Write("two.raw", "second file");
  dir.Write("Three", "no extension");
  // Fixed times, so that the time stored with each entry can be compared exactly.
  SetMtime(dir.File("one.dat"), 1000000000);
  SetMtime(dir.File("two.raw"), 1000000500);
  SetMtime(dir.File("Three"), 1000000900);
  // Without an extension the file on disk becomes new.RFF: the typed part keeps its case, though
  // the messages show it in upper case.
  RunResult r = RunZorf(dir.path(), "new one.dat two.raw Three");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "Opening resource file: NEW.RFF\n"));
  EXPECT_TRUE(Contains(r.out, "Adding ONE      DAT  with ONE.DAT\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Adding THREE         with THREE\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Writing dictionary.\nNew RFF written.\n"));
  EXPECT_FALSE(Contains(r.out, "Copying unchanged"));  // no old archive
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"Three", "new.RFF", "one.dat", "two.raw"}));

  std::string bytes = dir.Read("new.RFF");
  RawArchive a = ReadRaw(bytes);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(std::string(bytes, 0, 4), std::string("RFF\x1A", 4));
  EXPECT_EQ(GetLE16(a.head + 4), 0x0301);
  EXPECT_EQ(a.header.count, 3u);
  // The data follows the 32-byte header without gaps: 32 + 100 + 11 + 12 = 155. Three dictionary
  // entries of 48 bytes end the file at 299.
  EXPECT_EQ(a.header.dictOffset, 32u + 100 + 11 + 12);
  EXPECT_EQ(bytes.size(), a.header.dictOffset + 3 * 48);
  const char* names[] = {"ONE", "TWO", "THREE"};
  const char* types[] = {"DAT", "RAW", ""};
  // Each offset is the one before it plus that file's length: 32 + 100 = 132, 132 + 11 = 143.
  uint32_t offsets[] = {32, 132, 143};
  uint32_t times[] = {1000000000, 1000000500, 1000000900};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(a.Name(i), names[i]);
    EXPECT_EQ(a.Type(i), types[i]);
    EXPECT_EQ(a.entries[i].offset, offsets[i]);
    EXPECT_EQ(a.entries[i].time, times[i]);
    EXPECT_EQ(a.entries[i].flags, 0);
    EXPECT_EQ(a.entries[i].reserved, 0u);
    // The first 16 bytes of an entry have a use only while the archive is open in memory, so the
    // file must hold zeros there.
    for (int b = 0; b < 16; b++) EXPECT_EQ(a.rawEntries[i][b], 0) << "run-time byte " << b;
  }

  // The game's reader finds every entry with the same data.
  if (!Resource::heap) Resource::heap = new QHeap(16 << 20);
  Resource res;
  res.Open(dir.File("new.RFF").c_str(), nullptr);
  const char* files[] = {"one.dat", "two.raw", "Three"};
  for (int i = 0; i < 3; i++) {
    DictEntry* h = res.Lookup(names[i], types[i]);
    ASSERT_NE(h, nullptr) << names[i];
    // The entry stays locked while its bytes are compared and is released right after.
    void* p = res.Lock(h);
    EXPECT_EQ(std::string(static_cast<char*>(p), h->size), dir.Read(files[i]));
    res.Unlock(h);
  }
}

struct ModeCase {
  const char* mode;  // switch before the file
  int age;           // file time against the archived one: -1 older, 0 equal, 1 newer, 2 not archived
  bool added;        // entry (re)written in this run
};

// Runs -u, -f and -a against the four ages. An expected refusal must leave the archive as it was,
// and an expected write must show in the message, the data and the backup.
TEST(ZorfWriter, ModeRuleTable) {
  const ModeCase cases[] = {
      {"-u", 2, true},  {"-u", -1, false}, {"-u", 0, false}, {"-u", 1, true},
      {"-f", 2, false}, {"-f", -1, false}, {"-f", 0, false}, {"-f", 1, true},
      {"-a", 2, true},  {"-a", -1, true},  {"-a", 0, true},  {"-a", 1, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " age " + std::to_string(c.age));
    TempDir dir;
    dir.Write("keep.dat", "keep");
    dir.Write("file.dat", "old data");
    SetMtime(dir.File("file.dat"), 2000000);
    // For age 2 the first archive is built without file.dat, so the second run meets a file it
    // does not know.
    ASSERT_EQ(RunZorf(dir.path(), c.age == 2 ? "arc keep.dat" : "arc keep.dat file.dat").code, 0);
    dir.Write("file.dat", "new data!");
    // Set after the write, which would otherwise leave the current time on the file. The ages are
    // one second apart: 1999999, 2000000 or 2000001 against the stored 2000000.
    SetMtime(dir.File("file.dat"), 2000000 + (c.age == 2 ? 0 : c.age));
    RunResult r = RunZorf(dir.path(), std::string("arc ") + c.mode + " file.dat");
    EXPECT_EQ(r.code, 0) << r.out;
    bool replacing = Contains(r.out, "Replacing FILE     DAT  with FILE.DAT\n");
    bool adding = Contains(r.out, "Adding FILE     DAT  with FILE.DAT\n");
    // Either message counts as a write; the next check tells them apart. For -a with age -1 the
    // file is replaced, so adding must be false although added is true.
    EXPECT_EQ(replacing || adding, c.added) << r.out;
    EXPECT_EQ(adding, c.added && c.age == 2);
    // When the rule turns the one named file down, no archive is written at all.
    EXPECT_EQ(Contains(r.out, "New RFF written."), c.added);
    RawArchive a = ReadRaw(dir.Read("arc.RFF"));
    int i = a.Find("FILE", "DAT");
    if (c.added) {
      ASSERT_GE(i, 0);
      EXPECT_EQ(a.Data(i), "new data!");
      // The new data comes right behind the 32-byte header, and KEEP is copied after it.
      EXPECT_EQ(a.entries[i].offset, 32u);  // new entries first
      EXPECT_EQ(a.Data(a.Find("KEEP", "DAT")), "keep");
      EXPECT_EQ(dir.Read("arc.BAK").size() > 0, true);
    } else if (c.age == 2) {
      // Find gives -1 for an entry that is not there.
      EXPECT_EQ(i, -1);
    } else {
      EXPECT_EQ(a.Data(i), "old data");
    }
  }
}

TEST(ZorfWriter, RerunKeepsBackupAndCopiesUnchangedEntries) {
  TempDir dir;
  dir.Write("a.dat", "aaaa");
  dir.Write("b.dat", "bbbbbb");
  // -q is accepted before the archive name, where -x is refused in the command line test.
  ASSERT_EQ(RunZorf(dir.path(), "-q arc a.dat b.dat").code, 0);
  std::string first = dir.Read("arc.RFF");

  // An archive name alone writes nothing and leaves nothing behind.
  RunResult r = RunZorf(dir.path(), "arc");
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(Contains(r.out, "New RFF written."));
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"a.dat", "arc.RFF", "b.dat"}));
  EXPECT_EQ(dir.Read("arc.RFF"), first);

  dir.Write("c.dat", "ccc");
  r = RunZorf(dir.path(), "arc c.dat");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "Copying unchanged resources.\n"));
  // The backup is the whole earlier archive, byte for byte.
  EXPECT_EQ(dir.Read("arc.BAK"), first);
  RawArchive a = ReadRaw(dir.Read("arc.RFF"));
  ASSERT_EQ(a.entries.size(), 3u);
  // The new file goes first with its 3 bytes, then the old entries in their order: 32 + 3 = 35 for
  // A, and 35 + 4 = 39 for B.
  EXPECT_EQ(a.entries[a.Find("C", "DAT")].offset, 32u);
  EXPECT_EQ(a.entries[a.Find("A", "DAT")].offset, 35u);
  EXPECT_EQ(a.entries[a.Find("B", "DAT")].offset, 39u);
  EXPECT_EQ(a.Data(a.Find("B", "DAT")), "bbbbbb");
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"a.dat", "arc.BAK", "arc.RFF", "b.dat", "c.dat"}));
}

TEST(ZorfWriter, GrowthAndDuplicateAdds) {
  TempDir dir;
  std::string words = "big";
  // Names forty files in one command, enough to make the tool handle far more entries than the
  // other tests do.
  for (int i = 0; i < 40; i++) {
    std::string name = "f" + std::to_string(i) + ".dat";
    dir.Write(name, "data" + std::to_string(i));
    words += " " + name;
  }
  ASSERT_EQ(RunZorf(dir.path(), "-q " + words).code, 0);
  if (!Resource::heap) Resource::heap = new QHeap(16 << 20);
  {
    Resource res;
    res.Open(dir.File("big.RFF").c_str(), nullptr);
    EXPECT_EQ(res.count, 40);
    for (int i = 0; i < 40; i++) {
      std::string name = "F" + std::to_string(i);
      DictEntry* h = res.Lookup(name.c_str(), "DAT");
      ASSERT_NE(h, nullptr) << name;
      // The data is compared for each entry, so one whose offset or size had slipped would show up
      // under its own name.
      EXPECT_EQ(std::string(static_cast<char*>(res.Load(h)), h->size), "data" + std::to_string(i));
    }
  }
  // The same file twice: the entry points at the second copy.
  dir.Write("x.dat", "xyz");
  ASSERT_EQ(RunZorf(dir.path(), "twice x.dat -a x.dat").code, 0);
  RawArchive a = ReadRaw(dir.Read("twice.RFF"));
  ASSERT_EQ(a.entries.size(), 1u);
  // The first copy's 3 bytes stay in the file at 32 without an entry, so the second copy begins at
  // 35.
  EXPECT_EQ(a.entries[0].offset, 35u);
  EXPECT_EQ(a.Data(0), "xyz");
}

// An entry of the archive replaced by type and id under another name.
TEST(ZorfWriter, ReplacementUnderANewNameIsFoundByIt) {
  TempDir dir;
  dir.Write("a.dat", "aaa");
  dir.Write("b.dat", "bbb");
  dir.Write("old.rfs", "RESOURCE \"a.dat\" AS 5;\n\n");
  ASSERT_EQ(RunZorf(dir.path(), "arc @old").code, 0);
  // The first line matches the archived A.DAT by type and id 5 and turns it into B.DAT. The second
  // has no id and must find that entry under its new name; a lookup by the old name would add a
  // second B.DAT.
  dir.Write("s.rfs", "RESOURCE \"b.dat\" AS 5;\nRESOURCE \"b.dat\";\n\n");
  RunResult r = RunZorf(dir.path(), "arc -a @s");
  EXPECT_EQ(r.code, 0) << r.out;
  // Both lines say Replacing; Adding in the second would mean the renamed entry was not found.
  EXPECT_TRUE(Contains(r.out, "Replacing A        DAT (5) with B.DAT\nReplacing B        DAT  with B.DAT\n")) << r.out;
  RawArchive a = ReadRaw(dir.Read("arc.RFF"));
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.Name(0), "B");
}

// Two inputs of one run with one type and id: a build finds entries with an
// id by type and id, so the second would replace the first.  It is refused
// and the run fails; the same id in another type, or the same name again,
// is no conflict.
TEST(ZorfWriter, TwoEntriesOfOneTypeAndIdAreRefused) {
  const char kSfx[] = "1, 2, 3, 4, 5, \"RAW\"";
  const struct {
    const char* what;
    std::string script;
    std::string refusal;  // empty when the run succeeds
    // Entries expected in the archive, as NAME.TYPE in dictionary order. A leading '?' accepts
    // whichever file was stored, because the wildcard row does not fix which one is met first.
    std::vector<std::string> kept;
  } kCases[] = {
      {"two files", "RESOURCE \"a.dat\" AS 5;\nRESOURCE \"b.dat\" AS 5;\n",
       "ERROR: B.DAT not added: A.DAT has the same type and id (5).\n", {"A.DAT"}},
      {"a wildcard", "RESOURCE \"*.dat\" AS 5;\n", "not added: ", {"?.DAT"}},
      {"two data blocks", std::string("DATA \"X.SFX\" AS 3: ") + kSfx + ";\nDATA \"Y.SFX\" AS 3: " + kSfx + ";\n",
       "ERROR: Y.SFX not added: X.SFX has the same type and id (3).\n", {"X.SFX"}},
      {"a file, then a data block", std::string("RESOURCE \"a.dat\" AS 7;\nDATA \"D.DAT\" AS 7: 1;\n"),
       "ERROR: D.DAT not added: A.DAT has the same type and id (7).\n", {"A.DAT"}},
      {"one id in two types", "RESOURCE \"a.dat\" AS 5;\nRESOURCE \"c.raw\" AS 5;\n", "", {"A.DAT", "C.RAW"}},
      {"one file twice", "RESOURCE \"a.dat\" AS 5;\nRESOURCE \"a.dat\" AS 5;\n", "", {"A.DAT"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("a.dat", "aaa");
    dir.Write("b.dat", "bbb");
    dir.Write("c.raw", "ccc");
    dir.Write("s.rfs", c.script + "\n");
    RunResult r = RunZorf(dir.path(), "arc @s");
    // A refusal makes the run fail, yet the checks below expect a readable archive with the
    // entries that were accepted.
    EXPECT_EQ(r.code, c.refusal.empty() ? 0 : 1) << r.out;
    if (!c.refusal.empty()) {
      EXPECT_TRUE(Contains(r.out, c.refusal)) << r.out;
    }
    RawArchive a = ReadRaw(dir.Read("arc.RFF"));
    ASSERT_TRUE(a.ok) << r.out;
    std::vector<std::string> kept;
    for (size_t i = 0; i < a.entries.size(); i++) kept.push_back(a.Name(i) + "." + a.Type(i));
    // Fatal because the loop below uses one index for both lists.
    ASSERT_EQ(kept.size(), c.kept.size()) << r.out;
    for (size_t i = 0; i < kept.size(); i++) {
      if (c.kept[i][0] != '?') {
        EXPECT_EQ(kept[i], c.kept[i]);
      }
    }
  }
}

TEST(ZorfWriter, WarningsLetTheRunGoOn) {
  TempDir dir;
  dir.Write("empty.dat", "");
  dir.Write("real.dat", "r");
  RunResult r = RunZorf(dir.path(), "arc missing.dat empty.dat real.dat");
  EXPECT_TRUE(Contains(r.out, "Warning: File missing.dat NOT found.\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "WARNING: File EMPTY.DAT with length of 0 skipped.\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "New RFF written.\n"));
  // The missing file causes this code; the second run below, with the same empty file but no
  // missing one, ends with 0.
  EXPECT_EQ(r.code, 1);
  RawArchive a = ReadRaw(dir.Read("arc.RFF"));
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.Name(0), "REAL");

  // A zero-length file alone is a warning, not a failure.
  r = RunZorf(dir.path(), "arc2 empty.dat real.dat");
  EXPECT_EQ(r.code, 0) << r.out;
}

TEST(ZorfWriter, LowerCaseNamesAndArchiveElsewhere) {
  // The whole sequence runs once with messages and once quiet, as the files must come out the same
  // either way.
  for (const char* quiet : {"", "-q "}) {
    SCOPED_TRACE(quiet);
    TempDir dir;
    dir.Write("lower.dat", "lower");
    ::mkdir(dir.File("sub").c_str(), 0755);
    RunResult r = RunZorf(dir.path(), std::string(quiet) + "arc.rff lower.dat");
    EXPECT_EQ(r.code, 0) << r.out;
    // An extension that was typed keeps its case: arc.rff, not arc.RFF.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"arc.rff", "lower.dat", "sub"}));
    // An existing archive is found whatever the case typed.
    dir.Write("more.dat", "m");
    r = RunZorf(dir.path(), std::string(quiet) + "ARC more.dat");
    EXPECT_EQ(r.code, 0) << r.out;
    // Two entries in arc.rff show that ARC led to the existing file and did not start a second
    // archive beside it.
    EXPECT_EQ(ReadRaw(dir.Read("arc.rff")).entries.size(), 2u);

    // Another directory: replaced in place, the temporary file made there and gone.
    r = RunZorf(dir.path(), std::string(quiet) + "sub/inner.rff lower.dat");
    EXPECT_EQ(r.code, 0) << r.out;
    r = RunZorf(dir.path(), std::string(quiet) + "sub/inner.rff more.dat");
    EXPECT_EQ(r.code, 0) << r.out;
    // The backup belongs beside the archive in sub, not in the folder the tool was started from.
    EXPECT_EQ(ListDir(dir.File("sub")), (std::vector<std::string>{"inner.BAK", "inner.rff"}));
    EXPECT_EQ(ReadRaw(dir.Read("sub/inner.rff")).entries.size(), 2u);
  }
}

// Rewrites an archive's dictionary with a change to one entry.
std::string PatchEntry(const std::string& bytes, int index, void (*patch)(DictEntry*)) {
  RawArchive a = ReadRaw(bytes);
  std::string out = bytes;
  std::string dict(a.entries.size() * kDictEntrySize, '\0');
  for (size_t i = 0; i < a.entries.size(); i++) {
    DictEntry e = a.entries[i];
    if (int(i) == index) patch(&e);
    e.Serialise(reinterpret_cast<uint8_t*>(dict.data()) + i * kDictEntrySize);
  }
  // The entries were serialised as plain bytes, so they have to be enciphered again before they go
  // back. The key depends on the dictionary's offset, which stays valid because the number of
  // entries and so the length are unchanged.
  Resource::CipherBlock(dict.data(), int32_t(dict.size()), Resource::DictionaryKey(a.header.dictOffset, 1));
  out.replace(a.header.dictOffset, dict.size(), dict);
  return out;
}

TEST(ZorfWriter, CorruptArchiveFailsAndKeepsTheOldFile) {
  TempDir dir;
  std::string bytes = BuildRff({{"GOOD", "DAT", "good", 0, 0, 1}, {"BAD", "DAT", "bad!", 0, 0, 1}});
  // GOOD takes 4 bytes at 32, so BAD starts at 36; with this size it would end at 1000036, far
  // beyond the file.
  bytes = PatchEntry(bytes, 1, [](DictEntry* e) { e->size = 1000000; });
  dir.Write("arc.rff", bytes);
  dir.Write("new.dat", "n");
  RunResult r = RunZorf(dir.path(), "arc new.dat");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.out, "): arc.RFF is corrupted: entry BAD.DAT of 1000000 bytes at offset 36 reaches past its end ("))
      << r.out;
  EXPECT_EQ(dir.Read("arc.rff"), bytes);
  // A failed run leaves no backup and no temporary file, just the two inputs.
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"arc.rff", "new.dat"}));

  // Here the file is no archive from its first bytes on, so it must fail at the header, before any
  // entry is looked at.
  dir.Write("junk.rff", "not an archive at all, just text");
  r = RunZorf(dir.path(), "junk new.dat");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.out, "RFF header corrupted")) << r.out;
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"arc.rff", "junk.rff", "new.dat"}));
}

// Names from an archive, the command line and the folder reach the terminal
// with their control bytes shown escaped.
TEST(ZorfWriter, NamesAreShownEscaped) {
  TempDir dir;
  std::string bytes = BuildRff({{"GOOD", "DAT", "good", 0, 0, 1}});
  bytes = PatchEntry(bytes, 0, [](DictEntry* e) {
    // These 8 and 3 bytes fill name and type to the end with no terminating zero, so the tool also
    // has to stop at the field's width when it prints them.
    std::memcpy(e->name, "A\x1b[31mB\b", 8);
    std::memcpy(e->type, "X\aY", 3);
    // The wrong size is what makes the tool complain about the entry and so print its name.
    e->size = 2048;
  });
  dir.Write("bad.rff", bytes);
  dir.Write("a\x1b[1m.dat", "x");
  const struct {
    const char* words;
    const char* shown;
  } kRows[] = {
      {"bad a.dat", "bad.RFF is corrupted: entry A\\x1b[31mB\\x08.X\\x07Y of 2048 bytes at offset 32 reaches past"},
      {"new '\x1b]0;x\a.dat'", "Warning: File \\x1b]0;x\\x07.dat NOT found.\n"},
      {"new 'a\x1b[1m.dat'", "WARNING: File A\\x1b[1M.DAT skipped: its name cannot be stored (control character).\n"},
  };
  for (const auto& row : kRows) {
    RunResult r = RunZorf(dir.path(), row.words);
    EXPECT_TRUE(Contains(r.out, row.shown)) << row.words << "\n" << r.out;
    // Looks at the whole output, not just the expected line, so a raw control byte elsewhere in
    // the messages fails too.
    for (char c : r.out) EXPECT_TRUE(uint8_t(c) >= 0x20 || c == '\n') << row.words << ": byte " << int(c);
  }
}

TEST(ZorfWriter, EncipheredHeadsSurviveAnUpdate) {
  TempDir dir;
  // Longer than 256 bytes, so the data has a part beyond the head that is compared below.
  std::string secret = PatternData(400, 7);
  std::string bytes = BuildRff({{"SECRET", "DAT", secret, kDictCrypt | kDictId, 42, 5}});
  dir.Write("arc.rff", bytes);
  // The head on disk is not the plain data.
  EXPECT_NE(bytes.substr(32, 256), secret.substr(0, 256));
  dir.Write("other.dat", "other");
  // Naming another file makes the tool carry SECRET over as an unchanged entry.
  ASSERT_EQ(RunZorf(dir.path(), "arc other.dat").code, 0);

  if (!Resource::heap) Resource::heap = new QHeap(16 << 20);
  Resource res;
  res.Open(dir.File("arc.rff").c_str(), nullptr);
  // Found by id 42 and not by name, so the id has to survive the update as well.
  DictEntry* h = res.Lookup(42, "DAT");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flags, kDictCrypt | kDictId);
  EXPECT_EQ(std::string(static_cast<char*>(res.Load(h)), h->size), secret);
  RawArchive a = ReadRaw(dir.Read("arc.rff"));
  int i = a.Find("SECRET", "DAT");
  // The data has moved behind the new file, but its stored head must be the same bytes as before.
  // A copy that was deciphered, or enciphered a second time, would differ here.
  EXPECT_EQ(a.Data(i).substr(0, 256), bytes.substr(32, 256));  // still enciphered on disk

  // Extraction deciphers it.
  ::mkdir(dir.File("out").c_str(), 0755);
  // Started inside out, so the files land there, in a folder named after the entry's type.
  RunResult r = RunZorf(dir.File("out"), "../arc -x");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(dir.Read("out/DAT/SECRET.DAT"), secret);
}

}  // namespace
