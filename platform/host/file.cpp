#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dosfs.h"

namespace plt {

namespace {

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

}  // namespace

int FileOpen(std::string_view path, int flags, int permission) {
  std::string p = ResolvePath(path);
  int fd;
  do {
    fd = ::open(p.c_str(), HostFlags(flags), permission);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -1 : fd;
}

bool FileClose(int handle) { return handle >= 0 && ::close(handle) == 0; }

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

bool FileSync(int handle) { return ::fsync(handle) == 0 || errno == EINVAL; }

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>* data) {
  data->clear();
  int fd = FileOpen(path, kFileRead);
  if (fd < 0) return false;
  int64_t size = FileSize(fd);
  bool ok = size >= 0;
  if (ok) {
    data->resize(size_t(size));
    ok = FileReadExact(fd, data->data(), size);
  }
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

long long FileLength(std::string_view path) {
  struct stat st;
  if (!StatPath(path, &st) || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

int64_t FileModifiedTime(std::string_view path) {
  struct stat st;
  return StatPath(path, &st) ? int64_t(st.st_mtime) : -1;
}

bool SetFileTime(std::string_view path, int64_t seconds) {
  std::string p = ResolvePath(path);
  struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
  return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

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
  return ::unlink(p.c_str()) == 0 || errno == ENOENT;
}

bool MakeDirectory(std::string_view path) {
  std::string p = ResolvePath(path);
  return ::mkdir(p.c_str(), 0755) == 0;
}

bool MakeDirectories(std::string_view path) {
  std::string p = DosToHost(path);
  for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
    MakeDirectory(p.substr(0, slash));
  MakeDirectory(p);
  return IsDirectory(p);
}

bool RemoveDirectory(std::string_view path) {
  std::string p = ResolvePath(path);
  return ::rmdir(p.c_str()) == 0;
}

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
  std::sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return out;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool ChangeCurrentDirectory(std::string_view path) {
  std::string p = path.empty() ? std::string() : ResolvePath(path);
  return ::chdir(p.c_str()) == 0;
}

// ---- the atomic writer ----

AtomicWriter::~AtomicWriter() { Abort(); }

bool AtomicWriter::Fail(const char* what) {
  error_ = what ? std::string(what) + ": " + std::strerror(errno) : std::string(std::strerror(errno));
  return false;
}

bool AtomicWriter::Open(std::string_view path, int permission, bool append) {
  Abort();
  backup_.clear();
  error_.clear();
  time_ = -1;
  sync_ = true;
  target_ = ResolvePath(path);
  size_t slash = target_.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = dir + "." + name + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  handle_ = ::mkostemp(buf.data(), O_CLOEXEC | (append ? O_APPEND : 0));
  if (handle_ < 0) return Fail(nullptr);
  struct stat st;
  ::fchmod(handle_, ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(permission));
  temp_ = buf.data();
  return true;
}

void AtomicWriter::KeepBackup(std::string_view backupPath) { backup_ = ResolvePath(backupPath); }

void AtomicWriter::SetModifiedTime(int64_t seconds) { time_ = seconds; }

bool AtomicWriter::Write(const void* data, size_t size) {
  return FileWriteExact(handle_, data, int64_t(size)) || Fail(nullptr);
}

bool AtomicWriter::Seek(long long offset) { return FileSeek(handle_, offset) >= 0 || Fail(nullptr); }

bool AtomicWriter::Commit() {
  if (handle_ < 0) return false;
  bool ok = !sync_ || FileSync(handle_) || Fail(nullptr);
  if (ok && time_ >= 0) {
    struct timespec times[2] = {{time_t(time_), 0}, {time_t(time_), 0}};
    ok = ::futimens(handle_, times) == 0 || Fail(nullptr);
  }
  if (::close(handle_) != 0 && ok) ok = Fail(nullptr);
  handle_ = -1;
  // The old file becomes the backup: a second name for it where the file
  // system allows (it stays in place until the rename below), else moved.
  bool moved = false;
  if (ok && !backup_.empty() && ::access(target_.c_str(), F_OK) == 0) {
    ::unlink(backup_.c_str());
    if (::link(target_.c_str(), backup_.c_str()) != 0) {
      moved = ::rename(target_.c_str(), backup_.c_str()) == 0;
      if (!moved) ok = Fail(("cannot keep the old file as " + backup_).c_str());
    }
  }
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = Fail(nullptr);
    if (moved) ::rename(backup_.c_str(), target_.c_str());
  }
  if (!ok) ::unlink(temp_.c_str());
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
    temp_.clear();
  }
}

bool WriteFileAtomic(std::string_view path, const void* data, size_t size, std::string* error) {
  AtomicWriter w;
  if (!w.Open(path) || !w.Write(data, size) || !w.Commit()) {
    if (error) *error = w.error();
    return false;
  }
  return true;
}

long MaxOpenFiles() {
  struct rlimit rl;
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
  if (rl.rlim_cur == RLIM_INFINITY) return 1L << 20;
  return long(rl.rlim_cur);
}

}  // namespace plt
