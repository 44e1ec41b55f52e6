#include "tools/zorf/zorf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dosfs.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/qheap.h"
#include "tools/zorf/script.h"

static constexpr char kSourceName[] = "src\\zorf";

uint8_t gVerbose = 1;
uint8_t gNoEncrypt = 1;
uint8_t gMode = kModeUpdate;

ArchiveBuilder gArchive;

namespace {

ErrorHandler gPreviousHandler = nullptr;

// A fatal error ends the program without destructors: drop the half-made
// archive first.
void ArchiveErrorHook(const ErrorInfo& info) {
  gArchive.DiscardOutput();
  (gPreviousHandler ? gPreviousHandler : errDefaultHandler)(info);
}

void UpperCase(char* s) {
  for (; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 'a' + 'A');
}

std::string UpperCopy(std::string s) {
  UpperCase(s.data());
  return s;
}

// Name and type of an entry from a file name: base up to 8, extension up to 3.
void NameEntry(DictEntry* entry, const char* fileName) {
  plt::PathParts parts = plt::SplitPath(fileName);
  std::string name = UpperCopy(parts.name);
  std::string ext = parts.ext.empty() ? std::string() : UpperCopy(parts.ext.substr(1));
  std::memset(entry->name, 0, sizeof entry->name);
  std::memset(entry->type, 0, sizeof entry->type);
  std::memcpy(entry->name, name.data(), std::min(name.size(), sizeof entry->name));
  std::memcpy(entry->type, ext.data(), std::min(ext.size(), sizeof entry->type));
}

std::string Field(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Writes an entry's data, its head enciphered when the entry asks for it;
// the buffer is left as it was.
bool WriteEntryData(int fd, void* data, uint32_t size, uint32_t flags) {
  if (flags & kFlagEncrypted) Resource::CipherHead(data, size);
  bool ok = WriteAll(fd, data, size);
  if (flags & kFlagEncrypted) Resource::CipherHead(data, size);
  return ok;
}

}  // namespace

void ArchiveAddFiles(const char* pattern, uint8_t flags, int32_t id) { gArchive.AddFiles(pattern, flags, id); }
void ArchiveAddDataBlock(char* name, uint8_t flags, int32_t id) { gArchive.AddDataBlock(name, flags, id); }

ArchiveBuilder::ArchiveBuilder() = default;

ArchiveBuilder::~ArchiveBuilder() { DiscardOutput(); }

void ArchiveBuilder::DiscardOutput() {
  if (m_outHandle >= 0) {
    ::close(m_outHandle);
    m_outHandle = -1;
  }
  if (m_tempPath[0]) {
    ::unlink(m_tempPath);
    m_tempPath[0] = '\0';
  }
}

void ArchiveBuilder::OpenArchive(const char* name) {
  if (std::strlen(name) + 5 > sizeof m_archivePath) ThrowError("Archive name too long: %s", name);
  std::snprintf(m_archivePath, sizeof m_archivePath, "%s", name);
  EnsureExtension(m_archivePath, int32_t(sizeof m_archivePath), ".RFF");
  // The path is opened as typed (found without regard to case); only the
  // message shows it in capitals.
  std::snprintf(m_hostPath, sizeof m_hostPath, "%s", plt::ResolvePath(m_archivePath).c_str());
  if (gVerbose) std::printf("Opening resource file: %s\n", UpperCopy(m_archivePath).c_str());
  Open(m_hostPath, nullptr);

  // The new archive is made beside the old one so that the final rename
  // stays on one file system.
  std::string dir = m_hostPath;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  std::string temp = dir + ".zorfXXXXXX";
  if (temp.size() >= sizeof m_tempPath) ThrowError("Could not create resource file %s", temp.c_str());
  std::snprintf(m_tempPath, sizeof m_tempPath, "%s", temp.c_str());
  m_outHandle = ::mkstemp(m_tempPath);
  if (m_outHandle < 0) {
    m_tempPath[0] = '\0';
    ThrowError("Could not create resource file %s", temp.c_str());
    return;
  }
  ::fchmod(m_outHandle, 0644);
  ErrorHandler old = errSetHandler(ArchiveErrorHook);
  if (old != ArchiveErrorHook) gPreviousHandler = old;

  m_writeOffset = kRffHeaderSize;
  if (::lseek(m_outHandle, m_writeOffset, SEEK_SET) < 0) ThrowError("Error seeking to newDictOffset!");
}

void ArchiveBuilder::AddFiles(const char* pattern, uint8_t flags, int32_t id) {
  plt::PathParts parts = plt::SplitPath(pattern);
  std::vector<plt::FoundFile> found = plt::FindFiles(pattern);
  // Hidden files (and the tool's own temporary file) are not candidates.
  std::erase_if(found, [](const plt::FoundFile& f) { return f.name.empty() || f.name[0] == '.'; });
  if (found.empty()) {
    std::printf("Warning: File %s NOT found.\n", pattern);
    m_missingFiles++;
    return;
  }
  for (const plt::FoundFile& f : found) {
    std::string shown = parts.drive + parts.dir + UpperCopy(f.name);
    struct stat st;
    if (::stat(f.path.c_str(), &st) != 0) {
      std::printf("Warning: File %s NOT found.\n", shown.c_str());
      m_missingFiles++;
      continue;
    }
    if (st.st_size == 0) {
      std::printf("WARNING: File %s with length of %i skipped.\n", shown.c_str(), 0);
      continue;
    }
    if (st.st_size > 0x7FFFFFFF) {
      std::printf("WARNING: File %s with length of %lld skipped.\n", shown.c_str(), (long long)st.st_size);
      continue;
    }
    DictEntry entry;
    NameEntry(&entry, f.name.c_str());
    entry.time = uint32_t(st.st_mtime);
    entry.size = uint32_t(st.st_size);
    entry.flags = flags;
    entry.id = id;
    AddFileResource(f.path.c_str(), shown.c_str(), &entry);
  }
}

void ArchiveBuilder::PrintAction(const DictEntry* entry, const DictEntry* found) {
  if (found)
    std::printf("Replacing %-8.8s %-3.3s ", Field(found->name, 8).c_str(), Field(found->type, 3).c_str());
  else
    std::printf("Adding %-8.8s %-3.3s ", Field(entry->name, 8).c_str(), Field(entry->type, 3).c_str());
  if (entry->flags & kFlagHasId) std::printf("(%d)", entry->id);
}

namespace {

DictEntry* FindExisting(Resource& res, const DictEntry* entry) {
  std::string type = Field(entry->type, 3);
  if (entry->flags & kFlagHasId) return *res.ProbeId(entry->id, type.c_str());
  std::string name = Field(entry->name, 8);
  return *res.ProbeName(name.c_str(), type.c_str());
}

}  // namespace

DictEntry* ArchiveBuilder::PlaceEntry(DictEntry* entry, DictEntry* found) {
  std::string name = Field(entry->name, 8);
  std::string type = Field(entry->type, 3);
  DictEntry* slot = found;
  bool rekey = false;
  if (!slot) {
    if (count * 2 >= capacity) GrowDictionary();
    slot = &dict[count++];
    *ProbeName(name.c_str(), type.c_str()) = slot;
    if (entry->flags & kFlagHasId) *ProbeId(entry->id, type.c_str()) = slot;
  } else {
    // A replacement under another name or id must be found by its new key
    // for the rest of the run.
    rekey = std::memcmp(slot->name, entry->name, 8) != 0 || std::memcmp(slot->type, entry->type, 3) != 0 ||
            ((entry->flags & kFlagHasId) && (!(slot->flags & kFlagHasId) || slot->id != entry->id));
  }
  Evict(slot);
  slot->SetRecord(*entry);
  slot->flags |= kFlagWritten;
  if (rekey) IndexAll();
  return slot;
}

void ArchiveBuilder::AddFileResource(const char* path, const char* shownPath, DictEntry* entry) {
  DictEntry* found = FindExisting(*this, entry);
  bool newer = found && entry->time > found->time;
  if (gMode == kModeFreshen && !(found && newer)) return;
  if (gMode == kModeUpdate && found && !newer) return;
  if (gVerbose) {
    PrintAction(entry, found);
    std::printf(" with %s\n", shownPath);
  }
  DictEntry* slot = PlaceEntry(entry, found);
  uint32_t size = slot->size;
  void* block = Resource::CacheAlloc(size ? size : 1);
  if (!block || size == 0 || !ReadFileBytes(path, block, int32_t(size))) {
    if (block) Resource::CacheFree(block);
    ThrowError("Error loading external resource data from %s", shownPath);
    return;
  }
  bool ok = WriteEntryData(m_outHandle, block, size, slot->flags);
  Resource::CacheFree(block);
  if (!ok) {
    ThrowError("Error adding resource to new resource file!");
    return;
  }
  slot->offset = m_writeOffset;
  m_dirty = 1;
  m_writeOffset += size;
}

void ArchiveBuilder::AddDataBlock(char* name, uint8_t flags, int32_t id) {
  UpperCase(name);
  DictEntry entry;
  NameEntry(&entry, name);
  entry.time = uint32_t(std::time(nullptr));
  entry.size = uint32_t(gDataLength);
  entry.flags = flags;
  entry.id = id;
  AddDataResource(&entry);
}

void ArchiveBuilder::AddDataResource(DictEntry* entry) {
  DictEntry* found = FindExisting(*this, entry);
  if (gVerbose) {
    PrintAction(entry, found);
    std::printf("\n");
  }
  DictEntry* slot = PlaceEntry(entry, found);
  uint32_t size = slot->size;
  bool ok = WriteEntryData(m_outHandle, gDataBuffer, size, slot->flags);
  if (!ok) {
    ThrowError("Error adding resource to new resource file!");
    return;
  }
  slot->offset = m_writeOffset;
  m_dirty = 1;
  m_writeOffset += size;
}

void ArchiveBuilder::CopyUnchangedResources() {
  if (handle < 0) return;
  if (gVerbose) std::printf("Copying unchanged resources.\n");
  for (int32_t i = 0; i < count; i++) {
    DictEntry* h = &dict[i];
    if (h->flags & kFlagWritten) continue;
    uint32_t size = h->size;
    void* data = Load(h);
    if (size && !data) {
      ThrowError("Write error propagating resource!");
      return;
    }
    bool ok = WriteEntryData(m_outHandle, data, size, h->flags);
    if (!ok) {
      ThrowError("Write error propagating resource!");
      return;
    }
    h->offset = m_writeOffset;
    m_writeOffset += size;
  }
}

bool ArchiveBuilder::WriteDictionary() {
  if (gVerbose) std::printf("Writing dictionary.\n");
  std::vector<uint8_t> block(size_t(count) * kDictEntrySize);
  for (int32_t i = 0; i < count; i++) {
    dict[i].flags &= uint8_t(~kFlagWritten);
    dict[i].Serialise(&block[size_t(i) * kDictEntrySize]);
  }
  RffHeader header;
  header.version = kRffVersion;
  header.dictOffset = m_writeOffset;
  header.count = uint32_t(count);
  uint8_t head[kRffHeaderSize];
  header.Serialise(head);
  if (::lseek(m_outHandle, 0, SEEK_SET) < 0) ThrowError("Error seeking to header!");
  if (!WriteAll(m_outHandle, head, sizeof head)) ThrowError("Error writing new resource header!");
  if (::lseek(m_outHandle, m_writeOffset, SEEK_SET) < 0) ThrowError("Error seeking to new dictionary offset!");
  if (!block.empty())
    CipherBlock(block.data(), int32_t(block.size()), DictionaryKey(m_writeOffset, uint8_t(kRffVersion & 0xFF)));
  if (!WriteAll(m_outHandle, block.data(), block.size())) ThrowError("Error writing new dictionary!");
  if (::fsync(m_outHandle) != 0 || ::close(m_outHandle) != 0) {
    m_outHandle = -1;
    ThrowError("Error writing new dictionary!");
  }
  m_outHandle = -1;
  if (handle >= 0) {
    ::close(handle);
    handle = -1;
  }

  // The old archive stays under its own name until the new one replaces it
  // in one rename; the backup is a second link to it where the file system
  // allows, else a copy made by renaming back on failure.
  char backup[kMaxArchivePath];
  std::snprintf(backup, sizeof backup, "%s", m_archivePath);
  ReplaceExtension(backup, int32_t(sizeof backup), ".BAK");
  std::string backupHost = plt::ResolvePath(backup);
  bool hadArchive = ::access(m_hostPath, F_OK) == 0;
  bool moved = false;
  if (hadArchive) {
    ::unlink(backupHost.c_str());
    if (::link(m_hostPath, backupHost.c_str()) != 0) moved = ::rename(m_hostPath, backupHost.c_str()) == 0;
  }
  if (::rename(m_tempPath, m_hostPath) != 0) {
    int err = errno;
    if (moved) ::rename(backupHost.c_str(), m_hostPath);
    std::printf("Could not replace %s: %s\n", m_archivePath, std::strerror(err));
    DiscardOutput();
    return false;
  }
  m_tempPath[0] = '\0';
  return true;
}

bool ArchiveBuilder::ReadEntryData(DictEntry* h, void* buffer) {
  if (h->size == 0) return true;
  if (h->flags & kFlagWritten) {
    ssize_t n = ::pread(m_outHandle, buffer, h->size, off_t(h->offset));
    if (n != ssize_t(h->size)) return false;
    if (h->flags & kFlagEncrypted) CipherHead(buffer, h->size);
    return true;
  }
  return Read(h, buffer) != nullptr;
}
