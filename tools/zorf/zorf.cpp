#include "tools/zorf/zorf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/qheap.h"
#include "src/lib/shown.h"
#include "tools/zorf/script.h"

static constexpr char kSourceName[] = "src\\zorf";

uint8_t gVerbose = 1;
uint8_t gNoEncrypt = 1;
uint8_t gMode = kModeUpdate;

ArchiveBuilder gArchive;

namespace {

ErrorHandler gPreviousHandler = nullptr;

// The heap the tool made itself (the first one, or a larger one that took
// over the dictionary).
QHeap* gOwnHeap = nullptr;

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

// NAME.TYP, or NAME alone without a type.
std::string EntryName(const DictEntry* e) {
  std::string type = Field(e->type, 3);
  return Field(e->name, 8) + (type.empty() ? "" : "." + type);
}


// Bytes of heap that a dictionary of this capacity needs while it grows to
// it: the new block beside the old one and the old indexes, with room for
// the blocks' overhead.
int64_t HeapBytesFor(int64_t capacity) {
  int64_t entry = int64_t(sizeof(DictEntry)), slot = int64_t(sizeof(DictEntry*));
  return capacity * entry + (capacity / 2) * (entry + 2 * slot) + (1 << 20);
}

constexpr int64_t kMaxHeapBytes = 0x7FFFFFF0;

}  // namespace

void ArchiveMakeHeap(int32_t size) {
  gOwnHeap = new QHeap(size);
  Resource::heap = gOwnHeap;
}

void ArchiveAddFiles(const char* pattern, uint8_t flags, int32_t id) { gArchive.AddFiles(pattern, flags, id); }
void ArchiveAddDataBlock(char* name, uint8_t flags, int32_t id) { gArchive.AddDataBlock(name, flags, id); }

const char* UnstorableName(const std::string& fileName) {
  if (fileName.empty() || fileName[0] == '.') return "hidden or empty name";
  for (unsigned char c : fileName) {
    if (c < 0x20 || c == 0x7F) return "control character";
    if (c == '"') return "double quote";
    if (c == '\\' || c == '/') return "path separator";
    if (c == '*' || c == '?') return "wildcard character";
  }
  return nullptr;
}

ArchiveBuilder::ArchiveBuilder() = default;

ArchiveBuilder::~ArchiveBuilder() { DiscardOutput(); }

bool ArchiveBuilder::WriteOutput(const uint8_t* data, int64_t size) {
  if (m_outBuffer.capacity() == 0) m_outBuffer.reserve(kCopyBufferSize);
  if (int64_t(m_outBuffer.size()) + size > kCopyBufferSize && !FlushOutput()) return false;
  if (size >= kCopyBufferSize) return plt::FileWriteExact(m_out.handle(), data, size);
  m_outBuffer.insert(m_outBuffer.end(), data, data + size);
  return true;
}

bool ArchiveBuilder::FlushOutput() {
  if (m_outBuffer.empty()) return true;
  bool ok = plt::FileWriteExact(m_out.handle(), m_outBuffer.data(), int64_t(m_outBuffer.size()));
  m_outBuffer.clear();
  return ok;
}

const uint8_t* ArchiveBuilder::OldArchiveBytes(uint32_t offset, uint32_t size) {
  static const uint8_t kNothing = 0;
  if (size == 0) return &kNothing;
  if (handle < 0) return nullptr;
  int64_t start = m_windowStart, end = start + int64_t(m_window.size());
  if (start < 0 || int64_t(offset) < start || int64_t(offset) + size > end) {
    m_window.resize(kCopyBufferSize);
    int64_t n = std::min<int64_t>(kCopyBufferSize, m_archiveSize - int64_t(offset));
    if (n < int64_t(size) || !plt::FileReadAt(handle, m_window.data(), n, offset)) {
      m_windowStart = -1;
      return nullptr;
    }
    m_window.resize(size_t(n));
    m_windowStart = offset;
    start = offset;
  }
  return m_window.data() + (int64_t(offset) - start);
}

void ArchiveBuilder::DiscardOutput() { m_out.Abort(); }

void ArchiveBuilder::MoveToHeap(int64_t heapBytes) {
  // Only the dictionary lives in the heap (no entry is ever resident), so
  // a larger heap takes it over and the old one goes.
  PurgeAll();
  std::vector<DictEntry> keep(dict ? dict : nullptr, dict ? dict + count : nullptr);
  int32_t keepCapacity = capacity;
  QHeap* old = Resource::heap;
  auto* fresh = new QHeap(int32_t(heapBytes));
  Resource::heap = fresh;
  if (old && old == gOwnHeap) delete old;
  gOwnHeap = fresh;
  dict = nullptr;
  indexName = indexId = nullptr;
  if (keepCapacity == 0) return;
  dict = static_cast<DictEntry*>(CacheAlloc(int64_t(keepCapacity) * int64_t(sizeof(DictEntry))));
  if (!dict) return;
  std::memset(static_cast<void*>(dict), 0, size_t(keepCapacity) * sizeof(DictEntry));
  std::memcpy(static_cast<void*>(dict), static_cast<const void*>(keep.data()), keep.size() * sizeof(DictEntry));
  capacity = keepCapacity;
  IndexAll();
}

void ArchiveBuilder::ReserveCapacity(int64_t newCapacity) {
  if (newCapacity > 2 * (kMaxArchiveEntries + 1)) {
    ThrowError("Too many entries for %s: an archive holds at most %lld", m_archivePath,
               static_cast<long long>(kMaxArchiveEntries));
    return;
  }
  int64_t need = HeapBytesFor(newCapacity);
  int64_t have = Resource::heap ? Resource::heap->heapSize : 0;
  if (need <= have) return;
  MoveToHeap(std::min(kMaxHeapBytes, std::max(need, 2 * have)));
}

void ArchiveBuilder::OpenArchive(const char* name) {
  if (std::strlen(name) + 5 > sizeof m_archivePath) ThrowError("Archive name too long: %s", name);
  std::snprintf(m_archivePath, sizeof m_archivePath, "%s", name);
  EnsureExtension(m_archivePath, int32_t(sizeof m_archivePath), ".RFF");
  // The path is opened as typed (found without regard to case); only the
  // message shows it in capitals.
  m_hostPath = plt::ResolvePath(m_archivePath);
  if (gVerbose) ShownPrintf(stdout, "Opening resource file: %s\n", UpperCopy(m_archivePath).c_str());
  m_opened = true;
  ErrorHandler old = errSetHandler(ArchiveErrorHook);
  if (old != ArchiveErrorHook) gPreviousHandler = old;

  // A name that is there but cannot be read is no new archive: writing one
  // would put the old file aside as the backup and lose it on the next run.
  int64_t count = 0;
  if (plt::PathExists(m_hostPath)) {
    if (plt::IsDirectory(m_hostPath)) {
      ThrowError("Cannot read %s: it is a directory", m_archivePath);
      return;
    }
    // A pipe or a device would block or never end.
    if (!plt::FileExists(m_hostPath)) {
      ThrowError("Cannot read %s: it is not a regular file", m_archivePath);
      return;
    }
    int fd = plt::FileOpen(m_hostPath, plt::kFileRead);
    uint8_t head[kRffHeaderSize];
    if (fd < 0) {
      ThrowError("Cannot read %s: %s", m_archivePath, std::strerror(errno));
      return;
    }
    m_archiveSize = plt::FileSize(fd);
    if (m_archiveSize >= kRffHeaderSize && plt::FileReadAt(fd, head, kRffHeaderSize, 0)) {
      RffHeader header;
      header.Parse(head);
      // A count the file cannot hold reserves nothing: the reader refuses it.
      if (header.MagicOk() &&
          int64_t(header.dictOffset) + int64_t(header.count) * kDictEntrySize <= m_archiveSize)
        count = header.count;
    }
    plt::FileClose(fd);
    if (count > kMaxArchiveEntries) {
      ThrowError("%s has %lld entries: this tool holds at most %lld", m_archivePath, static_cast<long long>(count),
                 static_cast<long long>(kMaxArchiveEntries));
      return;
    }
  }
  int64_t cap = 16;
  while (2 * count >= cap) cap *= 2;
  ReserveCapacity(cap);
  OpenDictionary(m_hostPath.c_str(), nullptr);
  if (!plt::PathExists(m_hostPath) || handle >= 0) {
    CheckEntries();
    return;
  }
  ThrowError("Cannot read %s: %s", m_archivePath, std::strerror(errno));
}

void ArchiveBuilder::CheckEntries() {
  m_unchangedBytes = 0;
  for (int32_t i = 0; i < count; i++) {
    const DictEntry& e = dict[i];
    if (int64_t(e.offset) + int64_t(e.size) > m_archiveSize) {
      ThrowError("%s is corrupted: entry %s.%s of %u bytes at offset %u reaches past its end (%lld bytes)",
                 m_archivePath, Field(e.name, 8).c_str(), Field(e.type, 3).c_str(), e.size, e.offset,
                 static_cast<long long>(m_archiveSize));
      return;
    }
    m_unchangedBytes += e.size;
  }
}

void ArchiveBuilder::EnsureOutput() {
  if (m_out.handle() >= 0) return;
  // The new archive is made beside the old one and renamed into place when
  // its dictionary is written.
  if (!m_out.Open(m_hostPath)) {
    ThrowError("Could not create resource file %s: %s", m_archivePath, m_out.error().c_str());
    return;
  }
  m_writeOffset = kRffHeaderSize;
  if (!m_out.Seek(m_writeOffset)) ThrowError("Error seeking to newDictOffset!");
}

bool ArchiveBuilder::RoomFor(uint64_t size, const char* shownPath) {
  uint64_t offset = m_out.handle() >= 0 ? m_writeOffset : uint64_t(kRffHeaderSize);
  if (offset + size + m_unchangedBytes <= uint64_t(kMaxArchiveBytes)) return true;
  ShownPrintf(stdout, "WARNING: %s (%llu bytes) does not fit: an archive holds at most 4 GB.\n", shownPath,
              static_cast<unsigned long long>(size));
  m_missingFiles++;
  return false;
}

void ArchiveBuilder::AddFiles(const char* pattern, uint8_t flags, int32_t id) {
  plt::PathParts parts = plt::SplitPath(pattern);
  std::vector<plt::FoundFile> found = plt::FindFiles(pattern);
  // Hidden files (and the tool's own temporary file) are not candidates.
  std::erase_if(found, [](const plt::FoundFile& f) { return f.name.empty() || f.name[0] == '.'; });
  if (found.empty()) {
    ShownPrintf(stdout, "Warning: File %s NOT found.\n", pattern);
    m_missingFiles++;
    return;
  }
  for (const plt::FoundFile& f : found) {
    std::string shown = parts.drive + parts.dir + UpperCopy(f.name);
    if (f.time < 0) {
      ShownPrintf(stdout, "Warning: File %s NOT found.\n", shown.c_str());
      m_missingFiles++;
      continue;
    }
    if (const char* why = UnstorableName(f.name)) {
      ShownPrintf(stdout, "WARNING: File %s skipped: its name cannot be stored (%s).\n", shown.c_str(), why);
      m_missingFiles++;
      continue;
    }
    if (f.size == 0) {
      ShownPrintf(stdout, "WARNING: File %s with length of %i skipped.\n", shown.c_str(), 0);
      continue;
    }
    if (!RoomFor(uint64_t(f.size), shown.c_str())) continue;
    DictEntry entry;
    NameEntry(&entry, f.name.c_str());
    entry.time = uint32_t(f.time);
    entry.size = uint32_t(f.size);
    entry.flags = flags;
    entry.id = id;
    AddFileResource(f.path.c_str(), shown.c_str(), &entry);
  }
}

void ArchiveBuilder::PrintAction(const DictEntry* entry, const DictEntry* found) {
  if (found)
    ShownPrintf(stdout, "Replacing %-8.8s %-3.3s ", Field(found->name, 8).c_str(), Field(found->type, 3).c_str());
  else
    ShownPrintf(stdout, "Adding %-8.8s %-3.3s ", Field(entry->name, 8).c_str(), Field(entry->type, 3).c_str());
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
    if (count >= kMaxArchiveEntries) {
      ThrowError("Too many entries for %s: an archive holds at most %lld", m_archivePath,
                 static_cast<long long>(kMaxArchiveEntries));
      return nullptr;
    }
    if (count * 2 >= capacity) {
      ReserveCapacity(int64_t(capacity) * 2);
      GrowDictionary();
    }
    slot = &dict[count++];
    *ProbeName(name.c_str(), type.c_str()) = slot;
    if (entry->flags & kFlagHasId) *ProbeId(entry->id, type.c_str()) = slot;
  } else {
    // An old entry replaced is not copied at the end.
    if (!(slot->flags & kFlagWritten)) m_unchangedBytes -= slot->size;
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

bool ArchiveBuilder::SharesAnId(const DictEntry* entry, const DictEntry* found, const char* shownPath) {
  // An entry of the archive as it was may be replaced under a new name; one
  // this run wrote is another input that the replacement would lose.
  if (!found || !(entry->flags & kFlagHasId) || !(found->flags & kFlagWritten) ||
      std::memcmp(found->name, entry->name, sizeof entry->name) == 0)
    return false;
  ShownPrintf(stdout, "ERROR: %s not added: %s has the same type and id (%d).\n", shownPath, EntryName(found).c_str(),
              entry->id);
  m_missingFiles++;
  return true;
}

void ArchiveBuilder::AddFileResource(const char* path, const char* shownPath, DictEntry* entry) {
  DictEntry* found = FindExisting(*this, entry);
  if (SharesAnId(entry, found, shownPath)) return;
  bool newer = found && entry->time > found->time;
  if (gMode == kModeFreshen && !(found && newer)) return;
  if (gMode == kModeUpdate && found && !newer) return;
  if (gVerbose) {
    PrintAction(entry, found);
    ShownPrintf(stdout, " with %s\n", shownPath);
  }
  EnsureOutput();
  DictEntry* slot = PlaceEntry(entry, found);
  if (!slot) return;
  uint32_t size = slot->size;
  static uint8_t buffer[kCopyBufferSize];
  int fd = size ? plt::FileOpen(path, plt::kFileRead) : -1;
  bool read = fd >= 0;
  bool written = true;
  if (fd >= 0 && size > uint32_t(kCopyBufferSize)) plt::FileAdviseSequential(fd);
  for (uint32_t done = 0; read && written && done < size;) {
    int64_t n = std::min<int64_t>(size - done, kCopyBufferSize);
    read = plt::FileReadExact(fd, buffer, n);
    if (read && done == 0 && (slot->flags & kFlagEncrypted)) CipherHead(buffer, size);
    if (read) written = WriteOutput(buffer, n);
    done += uint32_t(n);
  }
  if (fd >= 0) plt::FileClose(fd);
  if (!read) {
    ThrowError("Error loading external resource data from %s", shownPath);
    return;
  }
  if (!written) {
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
  if (!RoomFor(entry->size, Field(entry->name, 8).c_str())) return;
  DictEntry* found = FindExisting(*this, entry);
  if (SharesAnId(entry, found, EntryName(entry).c_str())) return;
  if (gVerbose) {
    PrintAction(entry, found);
    std::printf("\n");
  }
  EnsureOutput();
  DictEntry* slot = PlaceEntry(entry, found);
  if (!slot) return;
  uint32_t size = slot->size;
  uint8_t data[kDataBufferSize];
  std::memcpy(data, gDataBuffer, size);
  if (slot->flags & kFlagEncrypted) CipherHead(data, size);
  if (!WriteOutput(data, size)) {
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
  plt::FileAdviseSequential(handle);
  for (int32_t i = 0; i < count; i++) {
    DictEntry* h = &dict[i];
    if (h->flags & kFlagWritten) continue;
    // The data goes over as it is stored: an enciphered head stays so.
    DictEntry raw = *h;
    raw.flags = uint8_t(raw.flags & ~kFlagEncrypted);
    bool ok = CopyEntryData(&raw, [this](const uint8_t* data, int64_t n) { return WriteOutput(data, n); });
    if (!ok) {
      ThrowError("Write error propagating resource!");
      return;
    }
    h->offset = m_writeOffset;
    m_writeOffset += h->size;
  }
  m_unchangedBytes = 0;
}

bool ArchiveBuilder::WriteDictionary() {
  if (gVerbose) std::printf("Writing dictionary.\n");
  if (!FlushOutput()) ThrowError("Error adding resource to new resource file!");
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
  if (!plt::FileWriteAt(m_out.handle(), head, sizeof head, 0)) ThrowError("Error writing new resource header!");
  if (!block.empty())
    CipherBlock(block.data(), int32_t(block.size()), DictionaryKey(m_writeOffset, uint8_t(kRffVersion & 0xFF)));
  if (!plt::FileWriteAt(m_out.handle(), block.data(), int64_t(block.size()), m_writeOffset))
    ThrowError("Error writing new dictionary!");
  if (handle >= 0) {
    plt::FileClose(handle);
    handle = -1;
  }

  // The old archive stays under its own name until the new one replaces it
  // in one rename, and is kept as .BAK.
  char backup[kMaxArchivePath];
  std::snprintf(backup, sizeof backup, "%s", m_archivePath);
  ReplaceExtension(backup, int32_t(sizeof backup), ".BAK");
  m_out.KeepBackup(backup);
  if (!m_out.Commit()) {
    ShownPrintf(stdout, "Could not replace %s: %s\n", m_archivePath, m_out.error().c_str());
    return false;
  }
  return true;
}

bool ArchiveBuilder::ReadEntryData(const DictEntry* h, void* buffer) {
  auto* p = static_cast<uint8_t*>(buffer);
  return CopyEntryData(h, [&p](const uint8_t* data, int64_t n) {
    std::memcpy(p, data, size_t(n));
    p += n;
    return true;
  });
}
