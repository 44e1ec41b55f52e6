/*
 * Serves named and numbered entries from an archive or from loose files and caches their data in
 * the shared heap. Opening reads and deciphers the dictionary, builds two hash indexes over it and
 * then adds the loose files that match a pattern. Lookup finds an entry, and Load or Lock brings
 * its data in through ReadIntoCache. Resident unlocked data sits on gPurgeList, oldest use first,
 * and CacheAlloc frees from that end when the heap is full. Dictionaries and indexes live in the
 * same heap but never join the list, so they are not purged.
 */
#include "src/lib/resource.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/bytes.h"
#include "src/lib/crc32.h"
#include "src/lib/error.h"
#include "src/lib/qheap.h"
#include "src/lib/record.h"

static constexpr char kSourceName[] = "src\\resource";

// A ring shared by all archives. A node is on it exactly while it has real data and a lock count
// of 0; Load, Lock, Unlock, Evict and CacheAlloc each keep this rule.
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
  // The key is three type bytes followed by eight name bytes, padded with zeros: type "ART" and
  // name "TILE" give ARTTILE and four zero bytes. Unfilled bytes must be zero because the whole
  // key is hashed and compared.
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
  // The length is given explicitly because a short type or name leaves zero bytes inside the key,
  // and a plain C string would end at the first of them.
  return std::string(reinterpret_cast<const char*>(key), kNameKeySize);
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
  // Null links mark the node as off the list; removing it a second time would follow them.
  node->prev = node->next = nullptr;
}

// --- on-disk records -------------------------------------------------------

namespace {

// The stored layouts; a dictionary entry's first 16 bytes are its cache part,
// zero on disk.
template <class Rec, class Field>
void DictEntryFields(Rec& e, Field f) {
  f(16, e.offset);
  f(20, e.size);
  f(24, e.reserved);
  f(28, e.time);
  f(32, e.flags);
  f.Bytes(33, e.type);
  f.Bytes(36, e.name);
  f(44, e.id);
}

template <class Rec, class Field>
void RffHeaderFields(Rec& h, Field f) {
  f.Bytes(0, h.magic);
  f(4, h.version);
  f(6, h.reserved);
  f(8, h.dictOffset);
  f(12, h.count);
}

}  // namespace

void DictEntry::Parse(const uint8_t r[kDictEntrySize]) {
  ptr = nullptr;
  prev = next = nullptr;
  lockCount = 0;
  DictEntryFields(*this, FieldReader{r});
}

void DictEntry::Serialise(uint8_t r[kDictEntrySize]) const {
  // The field list starts at offset 16, so these bytes would otherwise keep whatever the buffer
  // held.
  std::memset(r, 0, 16);
  DictEntryFields(*this, FieldWriter{r});
}

void DictEntry::SetRecord(const DictEntry& from) {
  uint8_t r[kDictEntrySize];
  // Going through the stored form copies just the record fields, so this entry keeps its own data
  // pointer, list links and lock count.
  from.Serialise(r);
  DictEntryFields(*this, FieldReader{r});
}

void RffHeader::Parse(const uint8_t r[kRffHeaderSize]) { RffHeaderFields(*this, FieldReader{r}); }

void RffHeader::Serialise(uint8_t r[kRffHeaderSize]) const {
  std::memset(r, 0, kRffHeaderSize);
  RffHeaderFields(*this, FieldWriter{r});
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
    // Since the stream is applied by XOR, the same call with the same key both enciphers and
    // deciphers.
    p[i] ^= uint8_t(s >> 24);
  }
}

uint32_t Resource::DictionaryKey(uint32_t dictOffset, uint8_t versionLow) {
  return (dictOffset * 0x9E3779B1u) ^ (uint32_t(versionLow) << 24) ^ uint32_t(versionLow);
}

void Resource::CipherHead(void* data, uint32_t size) {
  // The sizes are compared unsigned before narrowing, so a size above 2^31 is cut to the head
  // length and does not turn negative.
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
  if (handle != -1) plt::FileClose(handle);
  handle = -1;
}

// Returns null on success, otherwise the text of the fault, which OpenDictionary throws once the
// file is closed. Null also covers an archive without entries or without memory for them; dict
// then stays null and the caller builds an empty one.
const char* Resource::ReadDictionary() {
  int64_t fileLength = plt::FileSize(handle);
  dassert(fileLength != -1);
  uint8_t head[kRffHeaderSize];
  if (!plt::FileReadAt(handle, head, kRffHeaderSize, 0)) return "RFF header corrupted";
  RffHeader header;
  header.Parse(head);
  if (!header.MagicOk()) return "RFF header corrupted";
  if ((header.version >> 8) != 3 && (header.version >> 8) != 2) return "Unknown RFF version";
  // The high byte of the version selects the format: 0x0301 is enciphered, and its low byte 1 goes
  // into the dictionary key.
  enciphered = (header.version >> 8) == 3;
  if (header.count == 0) return nullptr;
  // The count is checked against the file before anything is allocated.
  int64_t dictBytes = int64_t(header.count) * kDictEntrySize;
  if (int64_t(header.dictOffset) + dictBytes > fileLength) return "RFF dictionary corrupted";
  // Finds the smallest power of two above twice the count: 5 entries give 16, and 8 give 32.
  // Probing masks with capacity - 1, which needs a power of two, and the spare slots end each
  // search.
  int64_t cap = 1;
  while (2 * int64_t(header.count) >= cap) cap *= 2;
  auto* entries = static_cast<DictEntry*>(CacheAlloc(cap * int64_t(sizeof(DictEntry))));
  uint8_t* raw = entries ? static_cast<uint8_t*>(CacheAlloc(dictBytes)) : nullptr;
  if (!raw) {
    // Out of memory: the heap has said so; the archive stays open with an
    // empty dictionary.
    if (entries) CacheFree(entries);
    return nullptr;
  }
  bool read = plt::FileReadAt(handle, raw, dictBytes, header.dictOffset);
  if (read) {
    std::memset(static_cast<void*>(entries), 0, size_t(cap) * sizeof(DictEntry));
    if (enciphered) CipherBlock(raw, int32_t(dictBytes), DictionaryKey(header.dictOffset, uint8_t(header.version)));
    for (uint32_t i = 0; i < header.count; i++) {
      entries[i].Parse(raw + int64_t(i) * kDictEntrySize);
      // Only loose files registered at run time are external.
      entries[i].flags &= uint8_t(~kDictExternal);
    }
    // The members are set only after a complete read, so a failed one leaves dict null and the
    // entries can be freed without a trace.
    dict = entries;
    capacity = int32_t(cap);
    count = int32_t(header.count);
  }
  CacheFree(raw);
  if (!read) CacheFree(entries);
  return read ? nullptr : "RFF dictionary corrupted";
}

void Resource::Open(const char* filename, const char* pattern) {
  OpenDictionary(filename, pattern);
  if (!indexName || !indexId) return;
  // Locks come first because locked data is off the purge list: the preloads that follow may push
  // out each other's data but not this.
  for (int32_t i = 0; i < count; i++)
    if (dict[i].flags & kDictPrelock) Lock(&dict[i]);
  for (int32_t i = 0; i < count; i++)
    if (dict[i].flags & kDictPreload) Load(&dict[i]);
}

void Resource::OpenDictionary(const char* filename, const char* pattern) {
  dassert(heap != NULL);
  openError = 0;
  archiveName = filename ? filename : "";
  if (filename) {
    handle = plt::FileOpen(filename, plt::kFileRead);
    if (handle == -1) openError = errno;
  }
  if (handle != -1) {
    if (const char* fault = ReadDictionary()) {
      plt::FileClose(handle);
      // The handle is reset before ThrowError, so the object is consistent if that call does not
      // return. If it does return, opening goes on with an empty dictionary.
      handle = -1;
      ThrowError("%s", fault);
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
    // Kept for LoosePath, which builds a file name from it when an external entry has no recorded
    // path.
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
    // A taken slot sends the search to the next, wrapping at the end: with 16 slots and home 14 it
    // tries 14, 15, 0. An empty slot means the key is absent, which holds because slots are never
    // emptied singly, only rebuilt by IndexAll.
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
  // Cleared before allocating, so a failure leaves null pointers that Open and the destructor
  // test, not pointers to freed blocks.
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
    // When two entries share a key, the probe returns the slot of the first and the later one
    // replaces it, so Lookup finds the last.
    if (slot) *slot = e;
  }
  char type[4];
  for (int32_t i = 0; i < count; i++) {
    DictEntry* e = &dict[i];
    if (!(e->flags & kDictId)) continue;
    // The stored type has no terminator when it uses all three bytes, so a terminated copy is made
    // for the probe.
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
  // On failure the old dictionary and its indexes stay in use; AddExternal notices that the
  // capacity has not changed.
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
    // Only addresses inside the old array are translated, so old + 3 becomes grown + 3. The list
    // head and entries of other archives keep their addresses.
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
  // The old array may go only now that no list link leads into it. Entry pointers obtained before
  // this call are no longer valid, and the indexes are rebuilt for the same reason.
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
    // Growing at half full keeps the probes short: with 16 slots the eighth entry still fits, and
    // the ninth doubles the capacity first.
    if (2 * int64_t(count) >= capacity) {
      GrowDictionary();
      if (2 * int64_t(count) >= capacity) return;  // growth failed and its error returned
    }
    e = &dict[count++];
    // Growth may have replaced the index, so the slot found earlier cannot be reused.
    index = ProbeName(n, t);
    if (!index) return;
    *index = e;
    std::memcpy(e->type, t, 3);  // NUL padding comes from the zeroed dictionary
    std::memcpy(e->name, n, 8);
    // UpperCopy writes nothing after the terminator, so the bytes copied from beyond it are
    // cleared here; key comparison covers the full width of both fields.
    std::memset(e->type + std::strlen(t), 0, 3 - std::strlen(t));
    std::memset(e->name + std::strlen(n), 0, 8 - std::strlen(n));
  }
  e->size = size;
  // An entry that came from the archive is redirected to the loose file from now on. Its cached
  // data belongs to the old source, so it is evicted next, even when locked.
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
    int fd = plt::FileOpen(path, plt::kFileRead);
    if (fd < 0) {
      ThrowError("Error reading external resource (%i)", errno);
      return false;
    }
    errno = 0;
    bool got = plt::FileReadExact(fd, buffer, h->size);
    // Saved before the close, which may change errno; it was zeroed before the read so that an
    // older error is not reported.
    int err = errno;
    plt::FileClose(fd);
    if (!got) {
      ThrowError("Error reading external resource (%i)", err);
      return false;
    }
    // Returning here means that loose files are never deciphered, even if the entry they replace
    // carries the cipher flag.
    return true;
  }
  int64_t fileSize = handle == -1 ? -1 : plt::FileSize(handle);
  if (fileSize < 0) {
    ThrowError("Error seeking to resource!");
    return false;
  }
  // An entry reaching past the end of the archive is as bad as a short read.
  if (int64_t(h->offset) + int64_t(h->size) > fileSize || !plt::FileReadAt(handle, buffer, h->size, h->offset)) {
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
      // Moving the node to the tail marks it as most recently used, since purging starts at the
      // head.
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
  // Appended only once ptr is set, because CacheAlloc asserts that each node on the list has data
  // to free.
  gPurgeList.Append(h);
  return p;
}

void* Resource::ReadIntoCache(DictEntry* h) {
  // A size from the archive is checked against the file before it is
  // allocated: a damaged entry is a load error, not a request for gigabytes.
  if (!(h->flags & kDictExternal)) {
    int64_t fileSize = handle == -1 ? -1 : plt::FileSize(handle);
    if (fileSize < 0 || int64_t(h->offset) + int64_t(h->size) > fileSize) {
      ThrowError("Error loading resource!");
      return nullptr;
    }
  }
  // This may purge other entries, but not h: it has no data yet and so is not on the list.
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
    // Only the first lock takes the entry off the purge list; further locks just raise the count.
    // The shared empty block was never on it.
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
    // The last unlock makes the data purgeable again at the recently used end, so the pointer may
    // go stale at the next allocation. An unlock at count 0 changes nothing.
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
  // A locked entry is not on the list, so only its count is cleared; removing it would follow null
  // links.
  if (h->lockCount == 0)
    gPurgeList.Remove(h);
  else
    h->lockCount = 0;
}

void Resource::PurgeAll() {
  // Locked entries are evicted too, so pointers returned by Lock end here.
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
    // Read before Remove, which sets the node's links to null.
    CacheNode* next = node->next;
    dassert(node->lockCount == 0);
    dassert(node->ptr != NULL);
    int32_t avail = heap->Free(node->ptr);
    node->ptr = nullptr;
    gPurgeList.Remove(node);
    // The merged size is a multiple of 16, so reaching the request also covers its rounding: for
    // 100 bytes the first sufficient value is 112, exactly what Allocate rounds to. That is why
    // the allocation below cannot fail.
    if (avail >= size) {
      p = heap->Allocate(size);
      dassert(p != NULL);
      return p;
    }
    node = next;
  }
  // Reached only after the whole list has been purged without opening a large enough gap.
  ThrowError("Out of memory!");
  return nullptr;
}

void Resource::CacheFree(void* p) {
  dassert(heap != NULL);
  dassert(p != NULL);
  heap->Free(p);
}
