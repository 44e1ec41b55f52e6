/*
 * Tests the file routines on real files in a temporary directory, and the path helpers on plain
 * buffers. Handles from the open routines are passed to SafeRead, SafeWrite and SafeClose, which
 * can name the file in their messages because the name is remembered per handle. The system calls
 * sit in a replaceable table, so a test can watch reads or make a close fail. Fatal cases run in a
 * child process, where the exit code and the exact output are checked.
 */
#include "src/lib/file_lib.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "src/lib/util_lib.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

std::vector<size_t> gReadSizes;
// Records the size asked for, not the size returned, so the list shows how the loader splits its
// requests.
int64_t CountingRead(int fd, void* b, size_t n) {
  gReadSizes.push_back(n);
  return ::read(fd, b, n);
}
// Really closes the descriptor before reporting EIO, so the pretended failure leaves nothing open.
int FailingClose(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}

// Swaps in a set of system calls and keeps the previous one, which the destructor puts back even
// when an ASSERT leaves the test early.
struct SysGuard {
  FileSysCalls old;
  explicit SysGuard(const FileSysCalls& c) : old(fileSetSysCalls(c)) {}
  ~SysGuard() { fileSetSysCalls(old); }
};

TEST(FileLib, ReadsInPiecesBelow32K) {
  TempDir t;
  std::string data(2 * 32767 + 10, 'x');
  // The pattern repeats every 256 bytes and 32767 is not a multiple of 256, so a piece stored at
  // the wrong offset shows up: the first starts with byte 0, the second with 249.
  for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 7);
  t.Write("big.bin", data);
  FileSysCalls calls = fileDefaultSysCalls();
  calls.read = CountingRead;
  SysGuard guard(calls);
  // The list is global and may hold sizes from an earlier run.
  gReadSizes.clear();
  void* buffer = nullptr;
  int32_t length = LoadFile(t.File("big.bin").c_str(), &buffer);
  ASSERT_EQ(length, int32_t(data.size()));
  EXPECT_EQ(std::memcmp(buffer, data.data(), data.size()), 0);
  SafeFree(buffer);
  // The 65544 bytes take two full pieces and a rest of 10, with no further read to find the end.
  EXPECT_EQ(gReadSizes, (std::vector<size_t>{32767, 32767, 10}));
}

TEST(FileLib, MissingFileIsFatalWithSystemText) {
  TempDir t;
  std::string name = t.File("nothere.cfg");
  ChildResult r = RunInChild([&] { SafeOpenRead(name.c_str(), filetype_binary); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Error opening " + name + ": " + std::strerror(ENOENT) + "\n\n");
}

TEST(FileLib, ShortReadNamesTheFile) {
  TempDir t;
  t.Write("short.bin", "abc");
  std::string name = t.File("short.bin");
  ChildResult r = RunInChild([&] {
    int32_t h = SafeOpenRead(name.c_str(), filetype_binary);
    char b[10];
    // Only 3 bytes exist. The message gives the 10 asked for, and the name comes from the open,
    // since SafeRead gets just the handle.
    SafeRead(h, b, 10);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "File read failure End of file reading 10 bytes from file " + name + "\n");
}

TEST(FileLib, TextModeWritesCrLfAndReadsLf) {
  TempDir t;
  std::string name = t.File("t.txt");
  int32_t h = SafeOpenWrite(name.c_str(), filetype_text);
  // The count is that of the caller's text: 4 characters go in and 6 bytes land in the file, as
  // each line feed gains a carriage return.
  SafeWrite(h, "a\nb\n", 4);
  SafeClose(h);
  EXPECT_EQ(t.Read("t.txt"), "a\r\nb\r\n");
  h = SafeOpenRead(name.c_str(), filetype_text);
  char b[4];
  // Here too the count is in translated characters, so 4 are delivered although the file holds 6
  // bytes.
  SafeRead(h, b, 4);
  SafeClose(h);
  EXPECT_EQ(std::string(b, 4), "a\nb\n");
}

TEST(FileLib, WritesGoThroughATemporaryFile) {
  TempDir t;
  t.Write("keep.dat", "old contents");
  std::string name = t.File("keep.dat");
  int32_t h = SafeOpenWrite(name.c_str(), filetype_binary);
  SafeWrite(h, "new", 3);
  // Until the close the old file stands untouched.
  EXPECT_EQ(t.Read("keep.dat"), "old contents");
  // The close is what puts the new contents in place of the old; without it the write would not
  // show under the real name.
  SafeClose(h);
  EXPECT_EQ(t.Read("keep.dat"), "new");
  h = SafeOpenAppend(name.c_str(), filetype_binary);
  SafeWrite(h, "er", 2);
  SafeClose(h);
  EXPECT_EQ(t.Read("keep.dat"), "newer");
}

// Files the routines create are the owner's alone; an existing file keeps
// its permission.
TEST(FileLib, NewFilesAreReadableAndWritableByTheOwnerOnly) {
  TempDir t;
  // Gives the permission bits, or -1 when the file cannot be examined, so a missing file never
  // passes for 0600.
  auto mode = [&](const char* name) {
    struct stat st;
    return ::stat(t.File(name).c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  for (int32_t type : {filetype_binary, filetype_text}) {
    // The type is part of the name, so both rounds create new files instead of meeting those of
    // the round before.
    std::string w = t.File("w" + std::to_string(type)), a = t.File("a" + std::to_string(type));
    SafeClose(SafeOpenWrite(w.c_str(), type));
    SafeClose(SafeOpenAppend(a.c_str(), type));
    EXPECT_EQ(mode(("w" + std::to_string(type)).c_str()), 0600) << type;
    EXPECT_EQ(mode(("a" + std::to_string(type)).c_str()), 0600) << type;
  }
  t.Write("shared", "x");
  ::chmod(t.File("shared").c_str(), 0644);
  // Since the contents arrive through a temporary file, the old file's 0644 has to be carried over
  // to the replacement.
  SafeClose(SafeOpenWrite(t.File("shared").c_str(), filetype_binary));
  EXPECT_EQ(mode("shared"), 0644);
}

TEST(FileLib, RemembersNamesOfLowHandles) {
  TempDir t;
  t.Write("a.txt", "1");
  std::string name = t.File("a.txt");
  int32_t h = SafeOpenRead(name.c_str(), filetype_binary);
  // FileNames is indexed by handle, so the range is checked before the table is read.
  ASSERT_LT(h, kMaxRememberedFiles);
  ASSERT_NE(FileNames[h], nullptr);
  EXPECT_STREQ(FileNames[h], name.c_str());
  SafeClose(h);
  // The entry is emptied on close; otherwise the next file to get this handle number could be
  // reported under the old name.
  EXPECT_EQ(FileNames[h], nullptr);
}

TEST(FileLib, FailedCloseMessages) {
  TempDir t;
  t.Write("a.txt", "1");
  std::string name = t.File("a.txt");
  ChildResult low = RunInChild([&] {
    // No guard is needed here, because the change is made in the child and ends with it.
    fileSetSysCalls({fileDefaultSysCalls().read, fileDefaultSysCalls().write, FailingClose});
    SafeClose(SafeOpenRead(name.c_str(), filetype_binary));
  });
  EXPECT_EQ(low.exitCode, 1);
  EXPECT_EQ(low.out, "Unable to close file " + name + "\n\n");
  ChildResult high = RunInChild([&] {
    fileSetSysCalls({fileDefaultSysCalls().read, fileDefaultSysCalls().write, FailingClose});
    int32_t h = SafeOpenRead(name.c_str(), filetype_binary);
    // Handle 40 did not come from an open routine, so no name is on record and the message goes
    // without one.
    int32_t moved = ::dup2(h, 40);
    SafeClose(moved);
  });
  EXPECT_EQ(high.exitCode, 1);
  EXPECT_EQ(high.out, "Unable to close file\n\n");
}

TEST(FileLib, IllegalFileTypes) {
  ChildResult r = RunInChild([] { SafeOpenWrite("x", 2); });
  EXPECT_EQ(r.out, "SafeOpenWrite: Illegal filetype specified\n");
  // The type must be judged before the open's result, or a missing x would give an opening error
  // instead.
  r = RunInChild([] { SafeOpenRead("x", 7); });
  EXPECT_EQ(r.out, "SafeOpenRead: Illegal filetype specified\n");
}

TEST(FileLib, LoadFileCaseBlindAndExists) {
  TempDir t;
  t.Write("Dreko.Cfg", "hello");
  // Differs from the stored name only in letter case, and must still be found.
  std::string name = t.path() + "/DREKO.CFG";
  EXPECT_TRUE(SafeFileExists(name.c_str()));
  EXPECT_FALSE(SafeFileExists(t.File("other.cfg").c_str()));
  void* buffer = nullptr;
  EXPECT_EQ(LoadFile(name.c_str(), &buffer), 5);
  EXPECT_EQ(std::string(static_cast<char*>(buffer), 5), "hello");
  // LoadFile allocates the buffer and leaves it to the caller to free.
  SafeFree(buffer);
  SaveFile(t.File("copy.bin").c_str(), "xyz", 3);
  EXPECT_EQ(t.Read("copy.bin"), "xyz");
}

TEST(FileLib, PathHelpers) {
  char path[64] = "CFG\\DREKO.CFG";
  SetExtension(path, sizeof path, ".OLD");
  EXPECT_STREQ(path, "CFG\\DREKO.OLD");
  char nodot[64] = "DIR.X\\NAME";
  // The dot belongs to the directory part, so the name counts as having no extension and the new
  // one is appended.
  SetExtension(nodot, sizeof nodot, ".OLD");
  EXPECT_STREQ(nodot, "DIR.X\\NAME.OLD");
  char tiny[8] = "AB.CFG";
  // The size of 8 includes the terminator: "AB" leaves room for five more characters, ".LONG".
  SetExtension(tiny, sizeof tiny, ".LONGER");
  EXPECT_STREQ(tiny, "AB.LONG");

  char ext[16] = "untouched";
  // Without an extension the result is 0 and the buffer is not written.
  EXPECT_EQ(GetExtension("NAME", ext, sizeof ext), 0);
  EXPECT_STREQ(ext, "untouched");
  EXPECT_EQ(GetExtension("A\\NAME.MAP", ext, sizeof ext), 1);
  EXPECT_STREQ(ext, "MAP");

  char p2[64] = "file";
  DefaultExtension(p2, sizeof p2, ".txt");
  EXPECT_STREQ(p2, "file.txt");
  // An extension already present is kept.
  DefaultExtension(p2, sizeof p2, ".dat");
  EXPECT_STREQ(p2, "file.txt");
  DefaultPath(p2, sizeof p2, "base\\");
  EXPECT_STREQ(p2, "base\\file.txt");

  // Eight characters and the terminator; a base of nine, as in LONGNAME9 below, is fatal.
  char base[9] = {};
  ExtractFileBase("C:\\GAMES\\E1M1.MAP", base);
  EXPECT_STREQ(base, "e1m1");
  ChildResult r = RunInChild([] {
    char b[9];
    ExtractFileBase("LONGNAME9.MAP", b);
  });
  EXPECT_EQ(r.out, "Filename base of LONGNAME9.MAP > 8 chars\n");

  char dir[9];
  // The result is the offset of the backslash that ends the directory: one leading backslash plus
  // the five letters of GAMES.
  EXPECT_EQ(GetPath("\\GAMES\\DREKO", dir), 6);
  EXPECT_STREQ(dir, "GAMES");
  r = RunInChild([] {
    char d[9];
    GetPath("\\VERYLONGDIR", d);
  });
  EXPECT_EQ(r.out, "ERROR : Directory name can only be 8 characters long.\n\n");

  setenv("DREKO_TEST_DIR", "C:\\X", 1);
  char full[32];
  // The variable has no trailing backslash, so one is put between; when it is unset, the bare file
  // name results.
  GetPathFromEnvironment(full, sizeof full, "DREKO_TEST_DIR", "A.CFG");
  EXPECT_STREQ(full, "C:\\X\\A.CFG");
  unsetenv("DREKO_TEST_DIR");
  GetPathFromEnvironment(full, sizeof full, "DREKO_TEST_DIR", "A.CFG");
  EXPECT_STREQ(full, "A.CFG");
  EXPECT_EQ(ChangeDrive("c:"), 1);
  EXPECT_EQ(ChangeDrive("D:"), 0);
}

}  // namespace
