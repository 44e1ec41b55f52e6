/*
 * Wraps the POSIX file calls and adds a writer that replaces a whole file in one step. Callers'
 * paths are turned into host paths before the system call, and failures come back as false, -1 or
 * an empty result. AtomicWriter writes to a hidden temporary file beside the target, and Commit
 * renames it over the target; Abort, also run by the destructor, throws it away. Open must come
 * before KeepBackup and SetModifiedTime, because opening resets both. Open writers share a table
 * of temporary paths, from which an exit hook can delete what an interrupted run leaves.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/dosfs.h"
#include "platform/exit.h"

namespace plt {

namespace {

// Access values other than write and read-write fall back to read-only. O_CLOEXEC is set on each
// open, so programs started from here do not inherit the handle.
int HostFlags(int flags) {
  int host = O_CLOEXEC;
  switch (flags & kFileAccessMask) {
    case kFileWrite: host |= O_WRONLY; break;
    case kFileReadWrite: host |= O_RDWR; break;
    default: host |= O_RDONLY; break;
  }
  if (flags & kFileCreate) host |= O_CREAT;
  if (flags & kFileTruncate) host |= O_TRUNC;
  if (flags & kFileExclusive) host |= O_EXCL;
  if (flags & kFileAppend) host |= O_APPEND;
  if (flags & kFileNonBlocking) host |= O_NONBLOCK;
  return host;
}

// Loops over short transfers; false at the end of the file or on error.
template <typename Step>
bool Exactly(int64_t count, Step step) {
  // A count of 10 served as 4 and then 6 bytes calls step(0) and step(4). A count of zero succeeds
  // without a call. On false, the bytes already moved stay moved, and at the end of the file errno
  // has not been set.
  int64_t done = 0;
  while (done < count) {
    ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool StatPath(std::string_view path, struct stat* st) {
  std::string p = ResolvePath(path);
  return ::stat(p.c_str(), st) == 0;
}

// Temporary files of the open writers, for removal from a signal handler:
// each slot holds a path of its own (malloc'd), or null.
constexpr int kTempSlots = 64;
// A slot changes only through compare-and-swap, so writers on several threads need no lock and the
// handler can read the table at any moment.
std::atomic<char*> gTempFiles[kTempSlots];

void RegisterTemp(const std::string& path) {
  // The slot needs its own copy, since the writer's string may change or die while the handler
  // could still read it. Without memory for the copy the file simply goes unregistered.
  char* copy = ::strdup(path.c_str());
  if (!copy) return;
  for (auto& slot : gTempFiles) {
    // Reset for each slot, because a failed exchange overwrites it with what the slot held.
    char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, copy)) return;
  }
  std::free(copy);  // every slot taken: that file is left to Abort
}

void UnregisterTemp(const std::string& path) {
  for (auto& slot : gTempFiles) {
    char* p = slot.load();
    // The slot is emptied before the copy is freed, so a later load cannot find a freed pointer.
    // The exchange fails if the slot changed since the load, and the search goes on.
    if (p && path == p && slot.compare_exchange_strong(p, nullptr)) {
      std::free(p);
      return;
    }
  }
}

}  // namespace

// Kept to atomic loads and unlink, which may run in a signal handler; freeing the copies or
// clearing the slots is not done here.
void RemoveTemporaryFiles() {
  for (auto& slot : gTempFiles)
    if (char* p = slot.load()) ::unlink(p);
}

void RemoveTemporaryFilesOnExit() { AddRestoreHook(RemoveTemporaryFiles); }

// The permission matters only when the call creates the file, and the process umask still applies
// to it.
int FileOpen(std::string_view path, int flags, int permission) {
  std::string p = ResolvePath(path);
  int fd;
  do {
    fd = ::open(p.c_str(), HostFlags(flags), permission);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -1 : fd;
}

// Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// hit a handle opened since by another thread.
bool FileClose(int handle) { return handle >= 0 && ::close(handle) == 0; }

// May return fewer bytes than asked, and 0 at the end of the file; FileReadExact is the one that
// insists on the full count.
int64_t FileRead(int handle, void* buffer, int64_t count) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, size_t(count));
  } while (n < 0 && errno == EINTR);
  return n;
}

int64_t FileWrite(int handle, const void* data, int64_t count) {
  ssize_t n;
  do {
    n = ::write(handle, data, size_t(count));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool FileReadExact(int handle, void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  return Exactly(count, [&](int64_t done) { return ::read(handle, p + done, size_t(count - done)); });
}

bool FileWriteExact(int handle, const void* data, int64_t count) {
  auto* p = static_cast<const uint8_t*>(data);
  return Exactly(count, [&](int64_t done) { return ::write(handle, p + done, size_t(count - done)); });
}

// Leaves the handle's file position alone, so it can be mixed with FileRead and FileSeek. Each
// retry moves buffer and offset together: with offset 100 and 30 bytes done, it goes on at 130.
bool FileReadAt(int handle, void* buffer, int64_t count, int64_t offset) {
  auto* p = static_cast<uint8_t*>(buffer);
  return Exactly(count,
                 [&](int64_t done) { return ::pread(handle, p + done, size_t(count - done), off_t(offset + done)); });
}

bool FileWriteAt(int handle, const void* data, int64_t count, int64_t offset) {
  auto* p = static_cast<const uint8_t*>(data);
  return Exactly(count,
                 [&](int64_t done) { return ::pwrite(handle, p + done, size_t(count - done), off_t(offset + done)); });
}

// Returns the new position from the start of the file, so a seek by 0 from Current tells where the
// handle stands.
int64_t FileSeek(int handle, int64_t offset, FileWhence whence) {
  int w = whence == FileWhence::Set ? SEEK_SET : whence == FileWhence::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(handle, off_t(offset), w);
  return r < 0 ? -1 : int64_t(r);
}

int64_t FileSize(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 ? int64_t(st.st_size) : -1;
}

int64_t FileTime(int handle) {
  struct stat st;
  return ::fstat(handle, &st) == 0 ? int64_t(st.st_mtime) : -1;
}

// EINVAL means the handle is of a kind that cannot be synced, such as a pipe, and counts as
// success.
bool FileSync(int handle) { return ::fsync(handle) == 0 || errno == EINVAL; }

// Offset 0 with length 0 covers the whole file. It is only a hint to the kernel, so the result is
// ignored.
void FileAdviseSequential(int handle) { ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>* data) {
  data->clear();
  int fd = FileOpen(path, kFileRead);
  if (fd < 0) return false;
  // The size is taken once: a file that shrinks before the read ends fails, and bytes added later
  // are not read.
  int64_t size = FileSize(fd);
  bool ok = size >= 0;
  if (ok) {
    data->resize(size_t(size));
    ok = FileReadExact(fd, data->data(), size);
  }
  // Closing may change errno, and the caller should see why the read failed.
  int saved = errno;
  FileClose(fd);
  errno = saved;
  if (!ok) data->clear();
  return ok;
}

bool PathExists(std::string_view path) {
  struct stat st;
  return StatPath(path, &st);
}

bool FileExists(std::string_view path) {
  struct stat st;
  return StatPath(path, &st) && S_ISREG(st.st_mode);
}

bool IsDirectory(std::string_view path) {
  struct stat st;
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

// Gives -1 for a missing path and also for a directory or device, whose size would mean nothing
// here.
long long FileLength(std::string_view path) {
  struct stat st;
  if (!StatPath(path, &st) || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

int64_t FileModifiedTime(std::string_view path) {
  struct stat st;
  return StatPath(path, &st) ? int64_t(st.st_mtime) : -1;
}

// Device and inode number, as in "2049:131", so two names of one file, by hard or symbolic link,
// compare equal. The text is empty when the path cannot be examined; test for that before
// comparing.
std::string FileIdentity(std::string_view path) {
  struct stat st;
  if (!StatPath(path, &st)) return std::string();
  return std::to_string(uint64_t(st.st_dev)) + ":" + std::to_string(uint64_t(st.st_ino));
}

bool SetFileTime(std::string_view path, int64_t seconds) {
  std::string p = ResolvePath(path);
  // The first entry is the access time, the second the modification time; both get the same whole
  // second.
  struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
  return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

// An existing file at the new name is replaced in one step. The rename fails across file systems,
// with no copy made instead.
bool FileRename(std::string_view from, std::string_view to) {
  std::string f = ResolvePath(from), t = ResolvePath(to);
  return ::rename(f.c_str(), t.c_str()) == 0;
}

bool FileLink(std::string_view from, std::string_view to) {
  std::string f = ResolvePath(from), t = ResolvePath(to);
  return ::link(f.c_str(), t.c_str()) == 0;
}

bool FileRemove(std::string_view path) {
  std::string p = ResolvePath(path);
  // A file that is already gone counts as removed.
  return ::unlink(p.c_str()) == 0 || errno == ENOENT;
}

// False also when the directory exists already; MakeDirectories is the one that accepts that.
bool MakeDirectory(std::string_view path) {
  std::string p = ResolvePath(path);
  return ::mkdir(p.c_str(), 0755) == 0;
}

bool MakeDirectories(std::string_view path) {
  std::string p = DosToHost(path);
  // Creates parents first: "a/b/c" makes "a", "a/b" and then the whole path. The search starts at
  // 1 to skip a leading slash. Single results are ignored, since existing parents fail too; the
  // final IsDirectory decides.
  for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
    MakeDirectory(p.substr(0, slash));
  MakeDirectory(p);
  return IsDirectory(p);
}

bool RemoveDirectory(std::string_view path) {
  std::string p = ResolvePath(path);
  return ::rmdir(p.c_str()) == 0;
}

// An unreadable directory gives the same empty list as an empty one.
std::vector<DirectoryEntry> ListDirectory(std::string_view dir) {
  std::string d = dir.empty() ? std::string(".") : ResolvePath(dir);
  std::vector<DirectoryEntry> out;
  DIR* listing = ::opendir(d.c_str());
  if (!listing) return out;
  while (dirent* e = ::readdir(listing)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string path = d + "/" + e->d_name;
    struct stat st;
    // A link is listed as what it is, never followed.
    bool isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out.push_back({e->d_name, isDir});
  }
  ::closedir(listing);
  // readdir returns names in no fixed order; sorting by byte value makes the list repeatable.
  std::sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return out;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  // ERANGE means the buffer was too small, so it doubles from 4096 to 8192 and so on; another
  // error gives an empty string.
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool ChangeCurrentDirectory(std::string_view path) {
  // An empty path goes to chdir as it is and is refused, unlike in ListDirectory, where it means
  // the current directory.
  std::string p = path.empty() ? std::string() : ResolvePath(path);
  return ::chdir(p.c_str()) == 0;
}

// ---- the atomic writer ----

AtomicWriter::~AtomicWriter() { Abort(); }

// Reads errno, so it must follow the failed call directly. It returns false so that callers can
// write "call || Fail(...)".
bool AtomicWriter::Fail(const char* what) {
  error_ = what ? std::string(what) + ": " + std::strerror(errno) : std::string(std::strerror(errno));
  return false;
}

// Drops an unfinished earlier file first, so one writer can be used again. Append only sets
// O_APPEND on the new file, which starts empty; the old contents are not copied in.
bool AtomicWriter::Open(std::string_view path, int permission, bool append) {
  Abort();
  target_ = ResolvePath(path);
  return Create(permission, append);
}

bool AtomicWriter::OpenResolved(const std::string& hostPath, int permission) {
  Abort();
  target_ = hostPath;
  return Create(permission, false);
}

bool AtomicWriter::Create(int permission, bool append) {
  backup_.clear();
  error_.clear();
  time_ = -1;
  sync_ = true;
  inPlace_ = false;
  // With no old file to protect, the target itself is created. O_EXCL makes the test and the
  // creation one step; EEXIST leads on to the temporary file, and other errors end the call.
  if (inPlaceWhenNew_) {
    int fd;
    do {
      fd = ::open(target_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | (append ? O_APPEND : 0), permission);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      handle_ = fd;
      // Naming the target as the temporary lets Abort and a failed Commit delete the half-written
      // file.
      temp_ = target_;
      inPlace_ = true;
      RegisterTemp(temp_);
      return true;
    }
    if (errno != EEXIST) return Fail(nullptr);
  }
  // The temporary must share the target's directory, since a rename works only within one file
  // system. For "/a/b.txt" the pattern is "/a/.b.txt.XXXXXX".
  size_t slash = target_.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = dir + "." + name + ".XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  handle_ = ::mkostemp(buf.data(), O_CLOEXEC | (append ? O_APPEND : 0));
  if (handle_ < 0) return Fail(nullptr);
  temp_ = buf.data();
  RegisterTemp(temp_);
  // mkostemp creates the file for its owner alone. It takes over the old file's mode bits, the
  // mask dropping the file type, or else the given permission, which fchmod applies without the
  // umask.
  struct stat st;
  ::fchmod(handle_, ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(permission));
  return true;
}

void AtomicWriter::KeepBackup(std::string_view backupPath) { backup_ = ResolvePath(backupPath); }

void AtomicWriter::SetModifiedTime(int64_t seconds) { time_ = seconds; }

bool AtomicWriter::Write(const void* data, size_t size) {
  return FileWriteExact(handle_, data, int64_t(size)) || Fail(nullptr);
}

bool AtomicWriter::Seek(long long offset) { return FileSeek(handle_, offset) >= 0 || Fail(nullptr); }

namespace {

// A second name for the old file under backup: first a fresh hidden name
// beside the backup, then that name replaces the backup in one rename, so an
// older backup goes only once the new one exists.  Where the file system has
// no hard links the old file is moved to the backup name instead (*moved).
bool KeepOldFile(const std::string& target, const std::string& backup, bool* moved, std::string* error) {
  *moved = false;
  // One file under both names must be refused: renaming a link onto another name of the same file
  // does nothing, so no separate old copy would remain.
  struct stat t, b;
  if (::lstat(backup.c_str(), &b) == 0) {
    if (::stat(target.c_str(), &t) == 0 && t.st_dev == b.st_dev && t.st_ino == b.st_ino) {
      *error = "cannot keep the old file as " + backup + ": that is the file itself";
      return false;
    }
    if (S_ISDIR(b.st_mode)) {
      *error = "cannot keep the old file as " + backup + ": a directory has that name";
      return false;
    }
  }
  size_t slash = backup.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : backup.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? backup : backup.substr(slash + 1);
  std::string staged = dir + "." + name + "." + std::to_string(::getpid()) + ".link";
  ::unlink(staged.c_str());
  // The target keeps its name while the link is made, so readers find the old file until Commit's
  // rename.
  if (::link(target.c_str(), staged.c_str()) == 0) {
    if (::rename(staged.c_str(), backup.c_str()) == 0) return true;
    int err = errno;
    ::unlink(staged.c_str());
    *error = "cannot keep the old file as " + backup + ": " + std::strerror(err);
    return false;
  }
  int err = errno;
  // These errors mean that links are not supported or that the file has too many; others are
  // reported without trying the move.
  if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS) {
    if (::rename(target.c_str(), backup.c_str()) == 0) {
      *moved = true;
      return true;
    }
    err = errno;
  }
  *error = "cannot keep the old file as " + backup + ": " + std::strerror(err);
  return false;
}

}  // namespace

// Flushes the data before the rename, so the target's name does not come to point at unwritten
// contents after a crash. Whatever the outcome, the handle is closed and the temporary forgotten,
// so a second call returns false.
bool AtomicWriter::Commit() {
  if (handle_ < 0) return false;
  bool ok = !sync_ || FileSync(handle_) || Fail(nullptr);
  // Set after the last write, which would itself change the modification time. A negative time
  // leaves it alone.
  if (ok && time_ >= 0) {
    struct timespec times[2] = {{time_t(time_), 0}, {time_t(time_), 0}};
    ok = ::futimens(handle_, times) == 0 || Fail(nullptr);
  }
  // Closed even after an earlier failure, and a close error counts because some file systems
  // report write errors only here. The first error's text is kept.
  if (::close(handle_) != 0 && ok) ok = Fail(nullptr);
  handle_ = -1;
  bool moved = false;
  struct stat st;
  // A file created in place is already the target, so it needs neither backup nor rename.
  bool exists = !inPlace_ && ::lstat(target_.c_str(), &st) == 0;
  if (ok && exists && S_ISDIR(st.st_mode)) {
    error_ = target_ + " is a directory";
    ok = false;
  }
  if (ok && exists && !backup_.empty() && !KeepOldFile(target_, backup_, &moved, &error_)) ok = false;
  if (ok && !inPlace_ && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = Fail(nullptr);
    // The old file had been moved away, so it goes back to its name.
    if (moved) ::rename(backup_.c_str(), target_.c_str());
  }
  if (!ok) ::unlink(temp_.c_str());
  UnregisterTemp(temp_);
  temp_.clear();
  return ok;
}

void AtomicWriter::Abort() {
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    UnregisterTemp(temp_);
    temp_.clear();
  }
}

bool WriteFileAtomic(std::string_view path, const void* data, size_t size, std::string* error) {
  AtomicWriter w;
  if (!w.Open(path) || !w.Write(data, size) || !w.Commit()) {
    // Copied out before the writer is destroyed, which also removes any temporary.
    if (error) *error = w.error();
    return false;
  }
  return true;
}

// The soft limit of the process: 0 when it cannot be read, and 1048576 standing for no limit.
long MaxOpenFiles() {
  struct rlimit rl;
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
  if (rl.rlim_cur == RLIM_INFINITY) return 1L << 20;
  return long(rl.rlim_cur);
}

}  // namespace plt
