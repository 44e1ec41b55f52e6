/*
 * Opens, reads, writes and closes files by integer handle, reporting failures through Error, and
 * edits backslash paths. Each handle has an entry in a state map and, if small enough, a
 * remembered name for messages; SafeOpen creates both and SafeClose removes them. Reads go
 * straight to the file, while files opened for writing belong to an AtomicWriter and reach their
 * target only at SafeClose. Error may return, so the callers still hand back a failure value or
 * stop.
 */
#include "src/lib/file_lib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/shown.h"
#include "src/lib/util_lib.h"

// Indexed by handle and owned here; a null entry means no name is known.
char* FileNames[kMaxRememberedFiles];

namespace {

// Transfers are split into pieces of this size: 100000 bytes go as three of 32767 and one of 1699.
constexpr int32_t kMaxPiece = 0x7FFF;

int64_t SysRead(int fd, void* b, size_t n) { return plt::FileRead(fd, b, int64_t(n)); }
int64_t SysWrite(int fd, const void* b, size_t n) { return plt::FileWrite(fd, b, int64_t(n)); }
int SysClose(int fd) { return plt::FileClose(fd) ? 0 : -1; }

FileSysCalls gSys = {SysRead, SysWrite, SysClose};

// What the host needs beyond the DOS handle: text mode, and for files opened
// for writing the writer that puts them in place when they are closed.
struct OpenFileState {
  bool text = false;
  std::unique_ptr<plt::AtomicWriter> writer;
};

// Allocated once and never destroyed, so handles can still be closed while the program is exiting.
std::map<int, OpenFileState>& States() {
  static auto* states = new std::map<int, OpenFileState>;
  return *states;
}

const char* NameOf(int32_t handle) {
  if (handle >= 0 && handle < kMaxRememberedFiles && FileNames[handle]) return FileNames[handle];
  return "";
}

void RememberName(int32_t handle, const char* filename) {
  if (handle < 0 || handle >= kMaxRememberedFiles) return;
  // A failed close keeps its name, so a reused handle number may still have an old one to free.
  if (FileNames[handle]) SafeFree(FileNames[handle]);
  size_t n = std::strlen(filename) + 1;
  FileNames[handle] = static_cast<char*>(SafeMalloc(int32_t(n)));
  if (FileNames[handle]) std::memcpy(FileNames[handle], filename, n);
}

void ForgetName(int32_t handle) {
  if (handle < 0 || handle >= kMaxRememberedFiles || !FileNames[handle]) return;
  SafeFree(FileNames[handle]);
  FileNames[handle] = nullptr;
}

// Files opened for writing are written under a temporary name beside the
// target and renamed into place when closed, so a crash never leaves half a
// file.  Existing contents are carried over unless the open truncates.
int OpenForWriting(const char* filename, int flags, int permission, OpenFileState& state) {
  std::string target = plt::ResolvePath(filename);
  bool exists = plt::PathExists(target);
  if (!exists && !(flags & plt::kFileCreate)) {
    errno = ENOENT;
    return -1;
  }
  if (exists && (flags & plt::kFileCreate) && (flags & plt::kFileExclusive)) {
    errno = EEXIST;
    return -1;
  }
  // The path exists but is no plain file, so it cannot be replaced.
  if (exists && !plt::FileExists(target)) {
    errno = EISDIR;
    return -1;
  }
  auto writer = std::make_unique<plt::AtomicWriter>();
  if (!writer->Open(target, permission, (flags & plt::kFileAppend) != 0)) return -1;
  if (exists && !(flags & plt::kFileTruncate)) {
    std::vector<uint8_t> old;
    if (!plt::ReadWholeFile(target, &old) || !writer->Write(old.data(), old.size())) return -1;
    // After the copy the position is at the end. Append wants it there; other modes start at the
    // beginning.
    if (!(flags & plt::kFileAppend)) writer->Seek(0);
  }
  int fd = writer->handle();
  state.writer = std::move(writer);
  return fd;
}

// Text-mode read: CR LF pairs come back as LF.  Fills the buffer unless the
// file ends first; returns the bytes stored or -1.
int64_t ReadText(int fd, char* buffer, size_t count) {
  size_t stored = 0;
  std::vector<char> raw(count);
  // Dropped CRs leave room in the buffer, so reading goes on until it is full. For a count of 3,
  // the bytes a CR LF b first store two characters, and a second read adds b.
  while (stored < count) {
    int64_t n = gSys.read(fd, raw.data(), count - stored);
    if (n < 0) return -1;
    if (n == 0) break;
    for (int64_t i = 0; i < n; i++) {
      char c = raw[size_t(i)];
      if (c == '\r') {
        char next;
        bool lf = false;
        if (i + 1 < n) {
          lf = raw[size_t(i + 1)] == '\n';
        } else {
          // The CR was the last byte of this read, so one more byte is needed to judge it. It is
          // put back by the seek, and the next pass stores it if there is room.
          int64_t m = gSys.read(fd, &next, 1);
          if (m == 1) {
            lf = next == '\n';
            plt::FileSeek(fd, -1, plt::FileWhence::Current);
          }
        }
        // Only the CR of a pair is dropped; a CR on its own is kept.
        if (lf) continue;
      }
      buffer[stored++] = c;
    }
  }
  return int64_t(stored);
}

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    int64_t n = gSys.write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes counts as failure, otherwise the loop would never end.
    if (n <= 0) return false;
    data += n;
    count -= size_t(n);
  }
  return true;
}

}  // namespace

FileSysCalls fileDefaultSysCalls() { return {SysRead, SysWrite, SysClose}; }

FileSysCalls fileSetSysCalls(const FileSysCalls& calls) {
  FileSysCalls old = gSys;
  gSys = calls;
  return old;
}

// Strips the text flag, which only this layer uses, before passing the mode on. Any access beyond
// plain reading goes through OpenForWriting, even if the file is never written.
int32_t SafeOpen(const char* filename, int32_t mode, int32_t permission) {
  OpenFileState state;
  state.text = (mode & kOpenText) != 0;
  int flags = mode & ~kOpenText;
  int handle;
  if ((flags & plt::kFileAccessMask) != plt::kFileRead)
    handle = OpenForWriting(filename, flags, (flags & plt::kFileCreate) ? permission : 0644, state);
  else
    handle = plt::FileOpen(filename, flags);
  if (handle < 0) {
    Error("Error opening %s: %s\n", ShownName(filename).c_str(), std::strerror(errno));
    return -1;
  }
  RememberName(handle, filename);
  States()[handle] = std::move(state);
  return handle;
}

// New files are the owner's alone (read and write, octal 600).
constexpr int32_t kOwnerOnly = 0600;

int32_t SafeOpenWrite(const char* filename, int32_t filetype) {
  switch (filetype) {
    case filetype_binary:
      // Truncation means the old contents are not copied, but they stay in the target until the
      // new file is committed.
      return SafeOpen(filename, plt::kFileReadWrite | plt::kFileCreate | plt::kFileTruncate | kOpenBinary, kOwnerOnly);
    case filetype_text:
      return SafeOpen(filename, plt::kFileReadWrite | plt::kFileCreate | plt::kFileTruncate | kOpenText, kOwnerOnly);
    default:
      Error("SafeOpenWrite: Illegal filetype specified");
      return -1;
  }
}

int32_t SafeOpenRead(const char* filename, int32_t filetype) {
  switch (filetype) {
    case filetype_binary:
      return SafeOpen(filename, plt::kFileRead | kOpenBinary, 0);
    case filetype_text:
      return SafeOpen(filename, plt::kFileRead | kOpenText, 0);
    default:
      Error("SafeOpenRead: Illegal filetype specified");
      return -1;
  }
}

int32_t SafeOpenAppend(const char* filename, int32_t filetype) {
  switch (filetype) {
    case filetype_binary:
      // Without the truncate flag, OpenForWriting copies the existing contents first and new data
      // follows them.
      return SafeOpen(filename, plt::kFileReadWrite | plt::kFileCreate | plt::kFileAppend | kOpenBinary, kOwnerOnly);
    case filetype_text:
      return SafeOpen(filename, plt::kFileReadWrite | plt::kFileCreate | plt::kFileAppend | kOpenText, kOwnerOnly);
    default:
      Error("SafeOpenAppend: Illegal filetype specified");
      return -1;
  }
}

void SafeClose(int32_t handle) {
  OpenFileState state;
  auto it = States().find(handle);
  if (it != States().end()) {
    state = std::move(it->second);
    // The entry goes before the close is tried, so a reused handle number never inherits an old
    // mode or writer, even after a failure.
    States().erase(it);
  }
  // Commit puts the finished file in place of the target. Handles without a writer take the plain
  // close.
  bool ok = state.writer ? state.writer->Commit() : gSys.close(handle) == 0;
  if (!ok) {
    if (handle >= 0 && handle < kMaxRememberedFiles)
      Error("Unable to close file %s\n", NameOf(handle));
    else
      Error("Unable to close file\n");
    return;
  }
  // Comes last because the failure message above still needs the name.
  ForgetName(handle);
}

bool SafeFileExists(const char* filename) { return plt::PathExists(filename); }

int32_t SafeFileLength(int32_t handle) { return int32_t(plt::FileSize(handle)); }

int32_t SafeTell(int32_t handle) { return int32_t(plt::FileSeek(handle, 0, plt::FileWhence::Current)); }

void SafeSeek(int32_t handle, int32_t offset) { plt::FileSeek(handle, offset); }

// Reads exactly count bytes or reports an error. For text files count means characters after
// conversion, so more bytes may be taken from the file. A count of 0 or less does nothing.
void SafeRead(int32_t handle, void* buffer, int32_t count) {
  auto it = States().find(handle);
  bool text = it != States().end() && it->second.text;
  char* p = static_cast<char*>(buffer);
  while (count > 0) {
    int32_t piece = count < kMaxPiece ? count : kMaxPiece;
    errno = 0;
    int64_t n = text ? ReadText(handle, p, size_t(piece)) : gSys.read(handle, p, size_t(piece));
    if (n != piece) {
      // A short read past the end leaves errno clear; say so rather than "Success".
      const char* why = (n < 0 || errno != 0) ? std::strerror(errno) : "End of file";
      Error("File read failure %s reading %ld bytes from file %s", why, long(count), NameOf(handle));
      return;
    }
    p += piece;
    count -= piece;
  }
}

void SafeWrite(int32_t handle, const void* buffer, int32_t count) {
  auto it = States().find(handle);
  bool text = it != States().end() && it->second.text;
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    int32_t piece = count < kMaxPiece ? count : kMaxPiece;
    errno = 0;
    bool ok;
    if (text) {
      std::string out = plt::HostToText(std::string_view(p, size_t(piece)));
      // The converted text may differ in length from the piece, so success is judged on the
      // converted size while p and count advance by the original one.
      ok = WriteAll(handle, out.data(), out.size());
    } else {
      int64_t n = gSys.write(handle, p, size_t(piece));
      // A binary piece must be accepted by a single call; a partial write is treated as an error.
      ok = n == piece;
    }
    if (!ok) {
      const char* why = errno != 0 ? std::strerror(errno) : "Disk full";
      Error("File write failure %s writing %ld bytes to file %s", why, long(count), NameOf(handle));
      return;
    }
    p += piece;
    count -= piece;
  }
}

// The caller owns the block returned through bufferptr. A result of 0 can mean an empty file or a
// failed open or allocation; the pointer is null only in the failed cases.
int32_t LoadFile(const char* filename, void** bufferptr) {
  *bufferptr = nullptr;
  int32_t handle = SafeOpenRead(filename, filetype_binary);
  if (handle < 0) return 0;
  int32_t length = SafeFileLength(handle);
  if (length < 0) length = 0;
  // One spare byte keeps an empty file's buffer a real block.
  void* buffer = SafeMalloc(length > 0 ? length : 1);
  if (!buffer) {
    SafeClose(handle);
    return 0;
  }
  SafeRead(handle, buffer, length);
  SafeClose(handle);
  *bufferptr = buffer;
  return length;
}

void SaveFile(const char* filename, const void* buffer, int32_t count) {
  int32_t handle = SafeOpenWrite(filename, filetype_binary);
  if (handle < 0) return;
  SafeWrite(handle, buffer, count);
  SafeClose(handle);
}

namespace {

// Cuts the text to size - 1 characters and always terminates it, except that a size of 0 writes
// nothing.
void CopyBounded(char* dest, size_t size, const std::string& text) {
  if (size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// The dot that starts the last component's extension, or npos.
size_t ExtensionDot(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t sep = path.rfind('\\');
  // A dot before the last backslash belongs to a directory: in MAPS.OLD\E1L1 there is no
  // extension.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string::npos;
  return dot;
}

}  // namespace

// The extension carries its own dot: GAME.MAP with .SAV becomes GAME.SAV, and a path without an
// extension just gets it added. Working on a copy allows path to be both source and destination.
void SetExtension(char* path, size_t pathSize, const char* extension) {
  std::string p(path);
  size_t dot = ExtensionDot(p);
  if (dot != std::string::npos) p.resize(dot);
  CopyBounded(path, pathSize, p + extension);
}

// Joins the variable's value and the name with exactly one added backslash where none is present.
// An unset variable gives the name alone.
void GetPathFromEnvironment(char* fullname, size_t fullnameSize, const char* envname, const char* filename) {
  const char* value = std::getenv(envname);
  std::string out;
  if (value) {
    out = value;
    if (out.empty() || out.back() != '\\') out += '\\';
  }
  out += filename;
  CopyBounded(fullname, fullnameSize, out);
}

void DefaultExtension(char* path, size_t pathSize, const char* extension) {
  std::string p(path);
  if (ExtensionDot(p) != std::string::npos) return;
  CopyBounded(path, pathSize, p + extension);
}

void DefaultPath(char* path, size_t pathSize, const char* basepath) {
  if (path[0] == '\\') return;
  // No separator is inserted, so basepath has to end in its own backslash.
  CopyBounded(path, pathSize, std::string(basepath) + path);
}

void ExtractFileBase(const char* path, char dest[8]) {
  std::memset(dest, 0, 8);
  const char* src = path + std::strlen(path);
  while (src != path && src[-1] != '\\') src--;
  for (int i = 0; *src && *src != '.'; i++, src++) {
    if (i == 8) {
      Error("Filename base of %s > 8 chars", path);
      return;
    }
    char c = *src;
    dest[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  }
}

// Returns the extension without its dot, or 0 with the output left untouched when there is none.
int32_t GetExtension(const char* path, char* extension, size_t extensionSize) {
  std::string p(path);
  size_t dot = ExtensionDot(p);
  if (dot == std::string::npos) return 0;
  CopyBounded(extension, extensionSize, p.substr(dot + 1));
  return 1;
}

// Takes one directory name off the front and returns how many characters it used, a leading
// backslash included. From \GAMES\MAPS it stores GAMES and returns 6, which leaves \MAPS for the
// next call.
int32_t GetPath(const char* path, char dest[9]) {
  const char* src = path;
  if (*src == '\\') src++;
  int i = 0;
  while (*src && *src != '\\') {
    if (i == 8) {
      Error("ERROR : Directory name can only be %d characters long.\n", 8);
      break;
    }
    dest[i++] = *src++;
  }
  dest[i] = '\0';
  while (*src && *src != '\\') src++;
  return int32_t(src - path);
}

int32_t ChangeDrive(const char* drive) {
  // One pseudo-drive, C:, is all there is.
  char letter = drive[0];
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
  return letter == 'C';
}

// Walks the path one directory at a time. If a step fails it returns 0 and stays in the last
// directory reached, so the caller may not be where it started.
int32_t ChangeDirectory(const char* path) {
  const char* p = path;
  if (p[0] && p[1] == ':') {
    if (!ChangeDrive(p)) return 0;
    p += 2;
  }
  if (*p == '\\') {
    // The backslash is not skipped here, since GetPath takes it together with the first name.
    if (!plt::ChangeCurrentDirectory("/")) return 0;
  }
  while (*p) {
    char dir[9];
    int32_t used = GetPath(p, dir);
    // A doubled or final backslash yields an empty name, which is passed over.
    if (dir[0]) {
      if (!plt::ChangeCurrentDirectory(dir)) return 0;
    }
    p += used;
    if (used == 0 && *p) p++;
  }
  return 1;
}
