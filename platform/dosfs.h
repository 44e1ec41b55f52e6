// DOS file names on a Linux file system.
//
// Paths may use '\' or '/', and may carry a drive letter, which is dropped.
// Existing files are found without regard to case, as DOS names are case-blind;
// new files are created under the name as given.  Wildcard searches match DOS
// '*' and '?' case-blind and list regular files sorted by name, so that every
// run sees the same order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace plt {

// Backslashes become slashes and a leading "X:" is dropped.
std::string DosToHost(std::string_view path);

// The host path of an existing file or directory, each component matched
// without regard to case (an exact match is preferred).  Components that do not
// exist are kept as given, so the result can also name a file to be created.
std::string ResolvePath(std::string_view path);

// open(2) and fopen(3) through ResolvePath.
int OpenFile(std::string_view path, int flags, int mode = 0644);
FILE* OpenStream(std::string_view path, const char* mode);
bool FileExists(std::string_view path);
bool IsDirectory(std::string_view path);
// Length of an existing file, -1 when it cannot be read.
long long FileLength(std::string_view path);

// DOS wildcard match of one file name, without regard to case.  The name and
// the pattern are split at their last dot; base and extension are matched
// apart, so "*.*" matches every name and "*" only names without extension.
bool WildMatch(std::string_view pattern, std::string_view name);

struct FoundFile {
  std::string name;  // the name as it is on disk, without directory
  std::string path;  // host path usable with open(2)
  long long size = 0;
};

// Regular files matching the pattern's last component, in the pattern's
// directory (resolved case-blind), sorted by name.
std::vector<FoundFile> FindFiles(std::string_view pattern);

struct PathParts {
  std::string drive;  // "C:" or empty
  std::string dir;    // with its trailing separator, or empty
  std::string name;
  std::string ext;    // with its dot, or empty
};
PathParts SplitPath(std::string_view path);
std::string MakePath(std::string_view drive, std::string_view dir, std::string_view name,
                     std::string_view ext);

// Text mode line ends: CR LF in files, LF in memory.
std::string TextToHost(std::string_view fileText);
std::string HostToText(std::string_view text);

// Writes a whole file through a temporary name beside it and renames it into
// place.  On failure the old file is untouched and *error says why.
bool WriteFileAtomic(std::string_view path, const void* data, size_t size, std::string* error = nullptr);

// Streaming form of the same: write, then Commit(); without Commit() the
// temporary file is removed and the target is left as it was.
class AtomicWriter {
 public:
  AtomicWriter() = default;
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;

  bool Open(std::string_view path);
  int fd() const { return fd_; }
  bool Write(const void* data, size_t size);
  bool Seek(long long offset);
  bool Commit();
  void Abort();
  const std::string& target() const { return target_; }
  const std::string& temp() const { return temp_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string target_;
  std::string temp_;
  std::string error_;
};

// Creates a directory (resolved case-blind); one that exists already is no
// failure.
bool MakeDirectory(std::string_view path);

// How many files the process may hold open.
long MaxOpenFiles();

}  // namespace plt
