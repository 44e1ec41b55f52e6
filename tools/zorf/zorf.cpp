#include "tools/zorf/zorf.h"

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

// Writes an entry's data, its head enciphered when the entry asks for it;
// the buffer is left as it was.
bool WriteEntryData(int fd, void* data, uint32_t size, uint32_t flags) {
  if (flags & kFlagEncrypted) Resource::CipherHead(data, size);
  bool ok = plt::FileWriteExact(fd, data, size);
  if (flags & kFlagEncrypted) Resource::CipherHead(data, size);
  return ok;
}

}  // namespace

void ArchiveAddFiles(const char* pattern, uint8_t flags, int32_t id) { gArchive.AddFiles(pattern, flags, id); }
void ArchiveAddDataBlock(char* name, uint8_t flags, int32_t id) { gArchive.AddDataBlock(name, flags, id); }

ArchiveBuilder::ArchiveBuilder() = default;

ArchiveBuilder::~ArchiveBuilder() { DiscardOutput(); }

void ArchiveBuilder::DiscardOutput() { m_out.Abort(); }

void ArchiveBuilder::OpenArchive(const char* name) {
  if (std::strlen(name) + 5 > sizeof m_archivePath) ThrowError("Archive name too long: %s", name);
  std::snprintf(m_archivePath, sizeof m_archivePath, "%s", name);
  EnsureExtension(m_archivePath, int32_t(sizeof m_archivePath), ".RFF");
  // The path is opened as typed (found without regard to case); only the
  // message shows it in capitals.
  std::snprintf(m_hostPath, sizeof m_hostPath, "%s", plt::ResolvePath(m_archivePath).c_str());
  if (gVerbose) std::printf("Opening resource file: %s\n", UpperCopy(m_archivePath).c_str());
  Open(m_hostPath, nullptr);

  // The new archive is made beside the old one and renamed into place when
  // its dictionary is written.
  if (!m_out.Open(m_hostPath)) {
    ThrowError("Could not create resource file %s: %s", m_archivePath, m_out.error().c_str());
    return;
  }
  ErrorHandler old = errSetHandler(ArchiveErrorHook);
  if (old != ArchiveErrorHook) gPreviousHandler = old;

  m_writeOffset = kRffHeaderSize;
  if (!m_out.Seek(m_writeOffset)) ThrowError("Error seeking to newDictOffset!");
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
    int64_t time = plt::FileModifiedTime(f.path);
    if (time < 0) {
      std::printf("Warning: File %s NOT found.\n", shown.c_str());
      m_missingFiles++;
      continue;
    }
    if (f.size == 0) {
      std::printf("WARNING: File %s with length of %i skipped.\n", shown.c_str(), 0);
      continue;
    }
    if (f.size > 0x7FFFFFFF) {
      std::printf("WARNING: File %s with length of %lld skipped.\n", shown.c_str(), f.size);
      continue;
    }
    DictEntry entry;
    NameEntry(&entry, f.name.c_str());
    entry.time = uint32_t(time);
    entry.size = uint32_t(f.size);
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
  bool ok = WriteEntryData(m_out.handle(), block, size, slot->flags);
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
  bool ok = WriteEntryData(m_out.handle(), gDataBuffer, size, slot->flags);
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
    bool ok = WriteEntryData(m_out.handle(), data, size, h->flags);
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
    std::printf("Could not replace %s: %s\n", m_archivePath, m_out.error().c_str());
    return false;
  }
  return true;
}

bool ArchiveBuilder::ReadEntryData(DictEntry* h, void* buffer) {
  if (h->size == 0) return true;
  if (h->flags & kFlagWritten) {
    if (!plt::FileReadAt(m_out.handle(), buffer, h->size, h->offset)) return false;
    if (h->flags & kFlagEncrypted) CipherHead(buffer, h->size);
    return true;
  }
  return Read(h, buffer) != nullptr;
}
