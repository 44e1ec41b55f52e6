// The file layer: the only code that opens, reads, writes, lists, renames or
// removes files.  Everything above platform/ goes through it.
//
// Paths are DOS-style or host paths; existing files and directories are found
// without regard to case (dosfs.h), new ones are created under the name as
// given.  Handles are small non-negative integers, -1 for none.  Every call
// retries when interrupted by a signal; a failure leaves errno saying why,
// so callers can report it (std::strerror).  Not for use at interrupt time.
//
// Files that a program replaces are written through AtomicWriter (or
// WriteFileAtomic): a temporary file beside the target, renamed into place
// only when complete, so a failure never leaves half a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plt {

// Open flags: one access mode, then any of the extras.
enum : int {
  kFileRead = 0,
  kFileWrite = 1,
  kFileReadWrite = 2,
  kFileAccessMask = 3,
  kFileCreate = 0x10,     // create when missing
  kFileTruncate = 0x20,   // empty an existing file
  kFileExclusive = 0x40,  // with kFileCreate: fail when it exists
  kFileAppend = 0x80,     // every write goes to the end
  kFileNonBlocking = 0x100,
};

// A handle, or -1.  New files get permission (before the umask).
int FileOpen(std::string_view path, int flags, int permission = 0644);
// False when the close reported an error (data may not have reached the disk).
bool FileClose(int handle);

// As many bytes as are there, up to count: the count read (0 at the end), or
// -1 on error.
int64_t FileRead(int handle, void* buffer, int64_t count);
int64_t FileWrite(int handle, const void* data, int64_t count);
// Exactly count bytes or false (the end came first, or an error).
bool FileReadExact(int handle, void* buffer, int64_t count);
bool FileWriteExact(int handle, const void* data, int64_t count);
// The same at an offset, leaving the file position alone.
bool FileReadAt(int handle, void* buffer, int64_t count, int64_t offset);
bool FileWriteAt(int handle, const void* data, int64_t count, int64_t offset);

enum class FileWhence { Set, Current, End };
// The new position, or -1.
int64_t FileSeek(int handle, int64_t offset, FileWhence whence = FileWhence::Set);
// The file's length, or -1.
int64_t FileSize(int handle);
// Modification time in seconds since 1970, or -1.
int64_t FileTime(int handle);
// Writes what the system still holds of the file to the disk.
bool FileSync(int handle);
// Tells the system the file will be read once from start to end.
void FileAdviseSequential(int handle);

// A whole file; false (and *data empty) when it cannot be read.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>* data);

// By name.
bool PathExists(std::string_view path);   // anything under that name
bool FileExists(std::string_view path);   // a regular file
bool IsDirectory(std::string_view path);
// Length of an existing regular file, -1 when it cannot be read.
long long FileLength(std::string_view path);
// Modification time of an existing file, -1 when there is none.
int64_t FileModifiedTime(std::string_view path);
// The file (not the name) an existing path leads to, links followed:
// equal for two names of one file, empty when there is none.
std::string FileIdentity(std::string_view path);
// Sets both times of a file; false when it cannot.
bool SetFileTime(std::string_view path, int64_t seconds);

// Replaces to when it exists.
bool FileRename(std::string_view from, std::string_view to);
// A second name for the file; false when the file system has no hard links
// or to exists.
bool FileLink(std::string_view from, std::string_view to);
// Removing a file that does not exist succeeds.
bool FileRemove(std::string_view path);
bool MakeDirectory(std::string_view path);
// The directory and any missing parents; true when it exists afterwards.
bool MakeDirectories(std::string_view path);
// Only an empty directory.
bool RemoveDirectory(std::string_view path);

struct DirectoryEntry {
  std::string name;  // as on disk, without the directory
  bool directory = false;
};
// Everything in a directory but "." and "..", sorted by name; empty when it
// cannot be read.
std::vector<DirectoryEntry> ListDirectory(std::string_view dir);

// The current directory as a host path, and changing it.
std::string CurrentDirectory();
bool ChangeCurrentDirectory(std::string_view path);

// Writes a whole file through a temporary name beside it and renames it into
// place.  On failure the old file is untouched and *error says why.
bool WriteFileAtomic(std::string_view path, const void* data, size_t size, std::string* error = nullptr);

// Streaming form of the same: Open, write, then Commit; without Commit the
// temporary file is removed and the target is left as it was.  The temporary
// file is hidden (its name starts with a dot), so wildcard listings of the
// target's directory do not see it.
class AtomicWriter {
 public:
  AtomicWriter() = default;
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;

  // Creates the temporary file, with the old file's permission or, for a new
  // file, the one given.  With append every write goes to the end.
  bool Open(std::string_view path, int permission = 0644, bool append = false);
  // The same for a host path taken as it is (no lookup without regard to
  // case), for callers that resolved the folder once for many files.
  bool OpenResolved(const std::string& hostPath, int permission = 0644);
  // Before Open: a file that does not exist yet is written under its own
  // name (created exclusively, so nothing is replaced) instead of a
  // temporary one; until Commit it is removed again on failure, on Abort and
  // by RemoveTemporaryFiles, so no half file stays.  This saves the rename
  // for many new files, as an unpacking tool writes.
  void CreateInPlaceWhenNew() { inPlaceWhenNew_ = true; }
  // Keep the old file, when there is one, under this name (an older file of
  // that name is replaced only once the old file has its new name).  Where
  // the file system allows, it becomes a second name of the old file, which
  // stays in place until the new one replaces it.  When the old file cannot
  // be kept (the name is the file's own, or taken by a directory), Commit
  // fails and leaves everything as it was.
  void KeepBackup(std::string_view backupPath);
  // The file's modification time, set when it is put in place.
  void SetModifiedTime(int64_t seconds);
  // Skips the flush to disk before the rename, for files the caller can
  // make again (the rename stays atomic, the data may not survive a crash).
  void SkipSync() { sync_ = false; }
  // The temporary file's handle, open for reading and writing.
  int handle() const { return handle_; }
  bool Write(const void* data, size_t size);
  bool Seek(long long offset);
  // Puts the file in place.  False, with the old file (and its backup) as
  // they were and the temporary file removed, when any step fails.
  bool Commit();
  void Abort();
  const std::string& target() const { return target_; }
  const std::string& temp() const { return temp_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* what);
  bool Create(int permission, bool append);

  int handle_ = -1;
  std::string target_;
  std::string temp_;
  std::string backup_;
  std::string error_;
  int64_t time_ = -1;
  bool sync_ = true;
  bool inPlaceWhenNew_ = false;
  bool inPlace_ = false;  // temp_ is the target itself
};

// How many files the process may hold open.
long MaxOpenFiles();

// Removes the temporary file of every AtomicWriter still open; safe in a
// signal handler.  A program calls RemoveTemporaryFilesOnExit() once so that
// a stop by a signal (INT, TERM, HUP, QUIT), a fatal error or an exit leaves
// none behind: it joins the restore hooks of exit.h.
void RemoveTemporaryFiles();
void RemoveTemporaryFilesOnExit();

}  // namespace plt
