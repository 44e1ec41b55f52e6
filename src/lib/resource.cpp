#include "src/lib/resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/dosfs.h"
#include "src/lib/bytes.h"
#include "src/lib/crc32.h"
#include "src/lib/error.h"
#include "src/lib/qheap.h"

static constexpr char kSourceName[] = "src\\resource";

constinit PurgeList gPurgeList;
// Whatever was resident in the heap is gone with it.
constinit QHeapRef Resource::heap{[] { gPurgeList.head.next = gPurgeList.head.prev = &gPurgeList.head; }};

namespace {

// Zero-length entries hold this while resident; it never joins the purge list.
alignas(16) uint8_t gEmptyBlock[16];

constexpr int kNameKeySize = 11;
constexpr int kIdKeySize = 7;

void MakeNameKey(uint8_t key[kNameKeySize], const char* name, const char* type) {
  std::memset(key, 0, kNameKeySize);
  for (int i = 0; i < 3 && type[i]; i++) key[i] = uint8_t(type[i]);
  for (int i = 0; i < 8 && name[i]; i++) key[3 + i] = uint8_t(name[i]);
}

void MakeIdKey(uint8_t key[kIdKeySize], int32_t id, const char* type) {
  std::memset(key, 0, kIdKeySize);
  for (int i = 0; i < 3 && type[i]; i++) key[i] = uint8_t(type[i]);
  PutLE32(key + 3, uint32_t(id));
}

// Upper-cases at most n characters (ASCII letters only) into a terminated buffer.
void UpperCopy(char* out, const char* in, int n) {
  int i = 0;
  for (; i < n && in[i]; i++) {
    char c = in[i];
    out[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  out[i] = 0;
}

std::string KeyString(const DictEntry* h) {
  uint8_t key[kNameKeySize];
  std::memcpy(key, h->type, 3);
  std::memcpy(key + 3, h->name, 8);
  return std::string(reinterpret_cast<const char*>(key), kNameKeySize);
}

// Reads up to n bytes, retrying short reads; the number read.
int64_t ReadFull(int fd, void* buffer, int64_t n) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd, p + done, size_t(n - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += r;
  }
  return done;
}

}  // namespace

// --- purge list ------------------------------------------------------------

void PurgeList::Append(CacheNode* node) {
  node->prev = head.prev;
  node->next = &head;
  head.prev->next = node;
  head.prev = node;
}

void PurgeList::Remove(CacheNode* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->prev = node->next = nullptr;
}

// --- on-disk records -------------------------------------------------------

void DictEntry::Parse(const uint8_t r[kDictEntrySize]) {
  ptr = nullptr;
  prev = next = nullptr;
  lockCount = 0;
  offset = GetLE32(r + 16);
  size = GetLE32(r + 20);
  reserved = GetLE32(r + 24);
  time = GetLE32(r + 28);
  flags = r[32];
  std::memcpy(type, r + 33, 3);
  std::memcpy(name, r + 36, 8);
  id = GetLE32s(r + 44);
}

void DictEntry::Serialise(uint8_t r[kDictEntrySize]) const {
  std::memset(r, 0, 16);
  PutLE32(r + 16, offset);
  PutLE32(r + 20, size);
  PutLE32(r + 24, reserved);
  PutLE32(r + 28, time);
  r[32] = flags;
  std::memcpy(r + 33, type, 3);
  std::memcpy(r + 36, name, 8);
  PutLE32(r + 44, uint32_t(id));
}

void DictEntry::SetRecord(const DictEntry& from) {
  offset = from.offset;
  size = from.size;
  reserved = from.reserved;
  time = from.time;
  flags = from.flags;
  std::memcpy(type, from.type, 3);
  std::memcpy(name, from.name, 8);
  id = from.id;
}

void RffHeader::Parse(const uint8_t r[kRffHeaderSize]) {
  std::memcpy(magic, r, 4);
  version = GetLE16(r + 4);
  reserved = GetLE16(r + 6);
  dictOffset = GetLE32(r + 8);
  count = GetLE32(r + 12);
}

void RffHeader::Serialise(uint8_t r[kRffHeaderSize]) const {
  std::memset(r, 0, kRffHeaderSize);
  std::memcpy(r, magic, 4);
  PutLE16(r + 4, version);
  PutLE16(r + 6, reserved);
  PutLE32(r + 8, dictOffset);
  PutLE32(r + 12, count);
}

bool RffHeader::MagicOk() const {
  return magic[0] == 'R' && magic[1] == 'F' && magic[2] == 'F' && magic[3] == 0x1A;
}

// --- cipher ----------------------------------------------------------------

void Resource::CipherBlock(void* buffer, int32_t length, uint32_t key) {
  // A byte stream from a full-period 32-bit linear congruential generator
  // seeded with the key; the top byte of each state is the key byte.
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint32_t s = key ^ 0xA5C3E18Bu;
  for (int32_t i = 0; i < length; i++) {
    s = s * 0x2C9277B5u + 0xAC564B05u;
    p[i] ^= uint8_t(s >> 24);
  }
}

uint32_t Resource::DictionaryKey(uint32_t dictOffset, uint8_t versionLow) {
  return (dictOffset * 0x9E3779B1u) ^ (uint32_t(versionLow) << 24) ^ uint32_t(versionLow);
}

void Resource::CipherHead(void* data, uint32_t size) {
  CipherBlock(data, int32_t(size < uint32_t(kCipherHeadBytes) ? size : kCipherHeadBytes), kHeadKey);
}

bool Resource::IsEmptyBlock(const void* p) { return p == gEmptyBlock; }

// --- object ----------------------------------------------------------------

Resource::Resource() = default;

Resource::~Resource() {
  // Resident data must leave the shared purge list before the dictionary goes.
  // Without a heap (it was destroyed first) the blocks are gone already.
  if (dict && heap) {
    PurgeAll();
    CacheFree(dict);
  }
  if (indexName && heap) CacheFree(indexName);
  if (indexId && heap) CacheFree(indexId);
  dict = nullptr;
  indexName = indexId = nullptr;
  capacity = count = 0;
  if (handle != -1) ::close(handle);
  handle = -1;
}

void Resource::Open(const char* filename, const char* pattern) {
  dassert(heap != NULL);
  if (filename) {
    handle = plt::OpenFile(filename, O_RDONLY);
    if (handle < 0) handle = -1;
  }
  uint32_t dictOffset = 0;
  uint8_t versionLow = 0;
  if (handle != -1) {
    off_t nFileLength = ::lseek(handle, 0, SEEK_END);
    dassert(nFileLength != -1);
    ::lseek(handle, 0, SEEK_SET);
    uint8_t raw[kRffHeaderSize];
    RffHeader header;
    bool ok = ReadFull(handle, raw, kRffHeaderSize) == kRffHeaderSize;
    if (ok) header.Parse(raw);
    if (!ok || !header.MagicOk()) {
      ::close(handle);
      handle = -1;
      ThrowError("RFF header corrupted");
    } else if ((header.version >> 8) != 3 && (header.version >> 8) != 2) {
      ::close(handle);
      handle = -1;
      ThrowError("Unknown RFF version");
    } else {
      enciphered = (header.version >> 8) == 3;
      dictOffset = header.dictOffset;
      versionLow = uint8_t(header.version);
      // The count is checked against the file before anything is allocated.
      int64_t dictBytes = int64_t(header.count) * kDictEntrySize;
      if (header.count > 0 && int64_t(dictOffset) + dictBytes > int64_t(nFileLength)) {
        ::close(handle);
        handle = -1;
        ThrowError("RFF dictionary corrupted");
      } else if (header.count > 0) {
        int64_t cap = 1;
        while (2 * int64_t(header.count) >= cap) cap *= 2;
        dict = static_cast<DictEntry*>(CacheAlloc(cap * int64_t(sizeof(DictEntry))));
        uint8_t* dictRaw = dict ? static_cast<uint8_t*>(CacheAlloc(dictBytes)) : nullptr;
        if (!dictRaw) {
          if (dict) CacheFree(dict);
          dict = nullptr;
        } else {
          std::memset(static_cast<void*>(dict), 0, size_t(cap) * sizeof(DictEntry));
          capacity = int32_t(cap);
          off_t r = ::lseek(handle, off_t(dictOffset), SEEK_SET);
          dassert(r != -1);
          if (ReadFull(handle, dictRaw, dictBytes) != dictBytes) {
            CacheFree(dictRaw);
            CacheFree(dict);
            dict = nullptr;
            capacity = 0;
            ::close(handle);
            handle = -1;
            ThrowError("RFF dictionary corrupted");
          } else {
            if (enciphered) CipherBlock(dictRaw, int32_t(dictBytes), DictionaryKey(dictOffset, versionLow));
            count = int32_t(header.count);
            for (int32_t i = 0; i < count; i++) {
              DictEntry* e = &dict[i];
              e->Parse(dictRaw + int64_t(i) * kDictEntrySize);
              // Only loose files registered at run time are external.
              e->flags &= uint8_t(~kDictExternal);
            }
            CacheFree(dictRaw);
          }
        }
      }
    }
  }

  if (!dict) {
    count = 0;
    capacity = 16;
    dict = static_cast<DictEntry*>(CacheAlloc(16 * int64_t(sizeof(DictEntry))));
    if (!dict) {
      capacity = 0;
      return;
    }
    std::memset(static_cast<void*>(dict), 0, 16 * sizeof(DictEntry));
  }
  IndexAll();
  if (!indexName || !indexId) return;

  if (pattern) {
    plt::PathParts parts = plt::SplitPath(pattern);
    externalPath = parts.drive + parts.dir;
    for (const plt::FoundFile& f : plt::FindFiles(pattern)) {
      std::string base = f.name, ext;
      size_t dot = base.rfind('.');
      if (dot != std::string::npos) {
        ext = base.substr(dot + 1);
        base.resize(dot);
      }
      // A name beyond 8.3 would be known under a truncated key that names
      // another file or none; such files are not resources.
      if (base.empty() || base.size() > 8 || ext.size() > 3) continue;
      if (f.size < 0 || f.size > INT32_MAX) continue;
      AddExternal(base.c_str(), ext.c_str(), uint32_t(f.size), f.path.c_str());
    }
  }

  for (int32_t i = 0; i < count; i++)
    if (dict[i].flags & kDictPrelock) Lock(&dict[i]);
  for (int32_t i = 0; i < count; i++)
    if (dict[i].flags & kDictPreload) Load(&dict[i]);
}

// --- indexes ---------------------------------------------------------------

DictEntry** Resource::ProbeName(const char* name, const char* type) {
  uint8_t key[kNameKeySize];
  MakeNameKey(key, name, type);
  return ProbeNameKey(key);
}

DictEntry** Resource::ProbeNameKey(const uint8_t key[11]) {
  dassert(indexName != NULL);
  dassert(dict != NULL);
  uint32_t mask = uint32_t(capacity) - 1;
  uint32_t home = ComputeCRC32(key, kNameKeySize) & mask;
  uint32_t i = home;
  do {
    DictEntry* e = indexName[i];
    if (!e || (std::memcmp(e->type, key, 3) == 0 && std::memcmp(e->name, key + 3, 8) == 0))
      return &indexName[i];
    i = (i + 1) & mask;
  } while (i != home);
  ThrowError("Linear probe failed to find match or unused node!");
  return nullptr;
}

DictEntry** Resource::ProbeId(int32_t id, const char* type) {
  dassert(indexId != NULL);
  dassert(dict != NULL);
  uint8_t key[kIdKeySize];
  MakeIdKey(key, id, type);
  uint32_t mask = uint32_t(capacity) - 1;
  uint32_t home = ComputeCRC32(key, kIdKeySize) & mask;
  uint32_t i = home;
  do {
    DictEntry* e = indexId[i];
    if (!e || (std::memcmp(e->type, key, 3) == 0 && e->id == id)) return &indexId[i];
    i = (i + 1) & mask;
  } while (i != home);
  ThrowError("Linear probe failed to find match or unused node!");
  return nullptr;
}

void Resource::IndexAll() {
  if (indexName) CacheFree(indexName);
  if (indexId) CacheFree(indexId);
  indexName = indexId = nullptr;
  int64_t bytes = int64_t(capacity) * int64_t(sizeof(DictEntry*));
  indexName = static_cast<DictEntry**>(CacheAlloc(bytes));
  if (!indexName) return;
  std::memset(static_cast<void*>(indexName), 0, size_t(bytes));
  indexId = static_cast<DictEntry**>(CacheAlloc(bytes));
  if (!indexId) return;
  std::memset(static_cast<void*>(indexId), 0, size_t(bytes));

  // Keys come from the stored bytes as they are, so that every entry lands
  // on the slot its own key probes to.
  uint8_t key[kNameKeySize];
  for (int32_t i = 0; i < count; i++) {
    DictEntry* e = &dict[i];
    std::memcpy(key, e->type, 3);
    std::memcpy(key + 3, e->name, 8);
    DictEntry** slot = ProbeNameKey(key);
    if (slot) *slot = e;
  }
  char type[4];
  for (int32_t i = 0; i < count; i++) {
    DictEntry* e = &dict[i];
    if (!(e->flags & kDictId)) continue;
    std::memcpy(type, e->type, 3);
    type[3] = 0;
    DictEntry** slot = ProbeId(e->id, type);
    if (slot) *slot = e;
  }
}

void Resource::GrowDictionary() {
  dassert(dict != NULL);
  int64_t newCapacity = int64_t(capacity) * 2;
  DictEntry* grown = static_cast<DictEntry*>(CacheAlloc(newCapacity * int64_t(sizeof(DictEntry))));
  if (!grown) return;
  std::memset(static_cast<void*>(grown), 0, size_t(newCapacity) * sizeof(DictEntry));
  // Allocating may have purged entries of this very dictionary, so copy after.
  DictEntry* old = dict;
  std::memcpy(static_cast<void*>(grown), static_cast<const void*>(old), size_t(count) * sizeof(DictEntry));

  // Resident unlocked entries sit on the shared purge list: point their
  // neighbours at the new addresses.  Each step reads a node's next link
  // before anything changes it.
  auto moved = [&](CacheNode* n) -> CacheNode* {
    auto* e = static_cast<DictEntry*>(n);
    if (n != &gPurgeList.head && e >= old && e < old + count) return &grown[e - old];
    return n;
  };
  CacheNode* cur = &gPurgeList.head;
  CacheNode* nxt = cur->next;
  for (;;) {
    CacheNode* m = moved(cur);
    CacheNode* mn = moved(nxt);
    m->next = mn;
    mn->prev = m;
    if (nxt == &gPurgeList.head) break;
    cur = nxt;
    nxt = cur->next;
  }

  dict = grown;
  capacity = int32_t(newCapacity);
  CacheFree(old);
  IndexAll();
}

DictEntry* Resource::Lookup(const char* name, const char* type) {
  dassert(name != NULL);
  dassert(type != NULL);
  char n[9], t[4];
  UpperCopy(n, name, 8);
  UpperCopy(t, type, 3);
  DictEntry** slot = ProbeName(n, t);
  return slot ? *slot : nullptr;
}

DictEntry* Resource::Lookup(int32_t id, const char* type) {
  dassert(type != NULL);
  char t[4];
  UpperCopy(t, type, 3);
  DictEntry** slot = ProbeId(id, t);
  return slot ? *slot : nullptr;
}

void Resource::AddExternal(const char* name, const char* type, uint32_t size, const char* diskPath) {
  dassert(dict != NULL);
  dassert(name != NULL);
  dassert(type != NULL);
  char n[9], t[4];
  UpperCopy(n, name, 8);
  UpperCopy(t, type, 3);
  DictEntry** index = ProbeName(n, t);
  dassert(index != NULL);
  DictEntry* e = *index;
  if (!e) {
    if (2 * int64_t(count) >= capacity) {
      GrowDictionary();
      if (2 * int64_t(count) >= capacity) return;  // growth failed and its error returned
    }
    e = &dict[count++];
    index = ProbeName(n, t);
    if (!index) return;
    *index = e;
    std::memcpy(e->type, t, 3);  // NUL padding comes from the zeroed dictionary
    std::memcpy(e->name, n, 8);
    std::memset(e->type + std::strlen(t), 0, 3 - std::strlen(t));
    std::memset(e->name + std::strlen(n), 0, 8 - std::strlen(n));
  }
  e->size = size;
  e->flags |= kDictExternal;
  Evict(e);
  if (diskPath)
    looseFiles[KeyString(e)] = diskPath;
  else
    looseFiles.erase(KeyString(e));
}

// --- data ------------------------------------------------------------------

std::string Resource::LoosePath(const DictEntry* h) const {
  auto it = looseFiles.find(KeyString(h));
  if (it != looseFiles.end()) return it->second;
  std::string name(h->name, strnlen(h->name, 8));
  std::string type(h->type, strnlen(h->type, 3));
  // DOS reads "NAME." as "NAME"; a host file system does not.
  return externalPath + name + (type.empty() ? "" : "." + type);
}

bool Resource::ReadEntry(DictEntry* h) {
  dassert(h != NULL);
  dassert(h->ptr != NULL);
  return ReadEntry(h, h->ptr);
}

bool Resource::ReadEntry(DictEntry* h, void* buffer) {
  dassert(h != NULL);
  if (h->size == 0) return true;
  if (h->flags & kDictExternal) {
    std::string path = LoosePath(h);
    int fd = plt::OpenFile(path, O_RDONLY);
    if (fd < 0) {
      ThrowError("Error reading external resource (%i)", errno);
      return false;
    }
    errno = 0;
    int64_t got = ReadFull(fd, buffer, h->size);
    int err = errno;
    ::close(fd);
    if (got != int64_t(h->size)) {
      ThrowError("Error reading external resource (%i)", err);
      return false;
    }
    return true;
  }
  struct stat st;
  if (handle == -1 || ::fstat(handle, &st) != 0 || ::lseek(handle, off_t(h->offset), SEEK_SET) == -1) {
    ThrowError("Error seeking to resource!");
    return false;
  }
  // An entry reaching past the end of the archive is as bad as a short read.
  if (int64_t(h->offset) + int64_t(h->size) > int64_t(st.st_size) ||
      ReadFull(handle, buffer, h->size) != int64_t(h->size)) {
    ThrowError("Error loading resource!");
    return false;
  }
  if (h->flags & kDictCrypt) CipherHead(buffer, h->size);
  return true;
}

void* Resource::Load(DictEntry* h) {
  dassert(h != NULL);
  if (h->ptr) {
    if (h->lockCount == 0 && !IsEmptyBlock(h->ptr)) {
      gPurgeList.Remove(h);
      gPurgeList.Append(h);
    }
    return h->ptr;
  }
  if (h->size == 0) {
    h->ptr = gEmptyBlock;
    return h->ptr;
  }
  void* p = ReadIntoCache(h);
  if (!p) return nullptr;
  h->ptr = p;
  gPurgeList.Append(h);
  return p;
}

void* Resource::ReadIntoCache(DictEntry* h) {
  void* p = CacheAlloc(h->size);
  if (!p) return nullptr;
  if (!ReadEntry(h, p)) {
    CacheFree(p);
    return nullptr;
  }
  return p;
}

void* Resource::Lock(DictEntry* h) {
  dassert(h != NULL);
  if (h->ptr) {
    if (h->lockCount == 0 && !IsEmptyBlock(h->ptr)) gPurgeList.Remove(h);
  } else if (h->size == 0) {
    h->ptr = gEmptyBlock;
  } else {
    void* p = ReadIntoCache(h);
    if (!p) return nullptr;
    h->ptr = p;
  }
  h->lockCount++;
  return h->ptr;
}

void Resource::Unlock(DictEntry* h) {
  dassert(h != NULL);
  dassert(h->ptr != NULL);
  if (h->lockCount > 0) {
    if (--h->lockCount == 0 && !IsEmptyBlock(h->ptr)) gPurgeList.Append(h);
  }
}

void* Resource::Read(DictEntry* h, void* buffer) {
  dassert(h != NULL);
  if (!buffer) return nullptr;
  ReadEntry(h, buffer);
  return buffer;
}

uint32_t Resource::Size(DictEntry* h) {
  dassert(h != NULL);
  return h->size;
}

void Resource::Evict(DictEntry* h) {
  dassert(h != NULL);
  if (!h->ptr) return;
  if (IsEmptyBlock(h->ptr)) {
    h->ptr = nullptr;
    h->lockCount = 0;
    return;
  }
  CacheFree(h->ptr);
  h->ptr = nullptr;
  if (h->lockCount == 0)
    gPurgeList.Remove(h);
  else
    h->lockCount = 0;
}

void Resource::PurgeAll() {
  for (int32_t i = 0; i < count; i++) Evict(&dict[i]);
}

// --- heap ------------------------------------------------------------------

void* Resource::CacheAlloc(int64_t nSize) {
  dassert(heap != NULL);
  dassert(nSize != 0);
  dassert(nSize > 0);
  // No purge can make room for more than the whole arena.
  if (nSize > heap->heapSize) {
    ThrowError("Out of memory!");
    return nullptr;
  }
  int32_t size = int32_t(nSize);
  void* p = heap->Allocate(size);
  if (p) return p;
  CacheNode* node = gPurgeList.head.next;
  while (node != &gPurgeList.head) {
    CacheNode* next = node->next;
    dassert(node->lockCount == 0);
    dassert(node->ptr != NULL);
    int32_t avail = heap->Free(node->ptr);
    node->ptr = nullptr;
    gPurgeList.Remove(node);
    if (avail >= size) {
      p = heap->Allocate(size);
      dassert(p != NULL);
      return p;
    }
    node = next;
  }
  ThrowError("Out of memory!");
  return nullptr;
}

void Resource::CacheFree(void* p) {
  dassert(heap != NULL);
  dassert(p != NULL);
  heap->Free(p);
}
