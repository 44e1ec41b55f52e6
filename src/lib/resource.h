// RFF archives and the resource manager.
//
// A Resource reads one archive's dictionary, indexes its entries by name and
// type and by numeric id and type, lets loose files take the place of archive
// entries, and keeps entry data in the resource heap with lock counts.
// Unlocked data is purged least recently used first when the heap is full.
// docs/archives.md describes the file format and the cipher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "src/lib/qheap.h"

// Cache state at the start of every dictionary entry and tile-cache node.
struct CacheNode {
  void* ptr = nullptr;        // resident data, null when not resident
  CacheNode* prev = nullptr;  // purge-list links
  CacheNode* next = nullptr;
  int32_t lockCount = 0;
};

// The least-recently-used list shared by every archive and the tile cache:
// head.next is the least recently used node, head.prev the most recent.  A
// node is on it exactly when its data is resident and unlocked.
struct PurgeList {
  CacheNode head;
  constexpr PurgeList() : head{nullptr, &head, &head, 0} {}
  void Append(CacheNode* node);   // at the most recently used end
  void Remove(CacheNode* node);
  bool Empty() const { return head.next == &head; }
};
extern PurgeList gPurgeList;

// Entry flags.
enum : uint8_t {
  kDictId = 0x01,        // has a numeric id, in the id index
  kDictExternal = 0x02,  // data comes from a loose file (run time only)
  kDictPreload = 0x04,
  kDictPrelock = 0x08,
  kDictCrypt = 0x10,     // the first min(size, 256) data bytes are enciphered
};

constexpr int kDictEntrySize = 48;  // on disk
constexpr int kRffHeaderSize = 32;
constexpr uint16_t kRffVersion = 0x0301;  // what the archive tool writes
constexpr int kCipherHeadBytes = 256;

// In memory the cache part holds real pointers; on disk it is 16 zero bytes
// and the other fields follow at their offsets (see Parse/Serialise).
struct DictEntry : CacheNode {
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t reserved = 0;
  uint32_t time = 0;
  uint8_t flags = 0;
  char type[3] = {};
  char name[8] = {};
  int32_t id = 0;

  // From a 48-byte on-disk record; the cache part starts empty.
  void Parse(const uint8_t record[kDictEntrySize]);
  // To a 48-byte on-disk record, cache bytes zero.
  void Serialise(uint8_t record[kDictEntrySize]) const;
  // Takes every on-disk field of another entry; the cache part stays.
  void SetRecord(const DictEntry& from);
};

struct RffHeader {
  uint8_t magic[4] = {'R', 'F', 'F', 0x1A};
  uint16_t version = kRffVersion;
  uint16_t reserved = 0;
  uint32_t dictOffset = 0;
  uint32_t count = 0;

  void Parse(const uint8_t record[kRffHeaderSize]);
  void Serialise(uint8_t record[kRffHeaderSize]) const;  // reserved bytes zero
  bool MagicOk() const;
};

class Resource {
 public:
  Resource();
  ~Resource();
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  // Archive name and loose-file pattern may each be null.  A missing archive
  // is no error: the dictionary is empty and only loose files are served
  // (openError says why it did not open, for a caller that needs it).
  void Open(const char* filename, const char* pattern);
  // The same without loading the entries flagged preload or prelock (for
  // the archive tool, which copies data through a buffer of its own).
  void OpenDictionary(const char* filename, const char* pattern);

  // Names and types are compared without regard to case; only the first 8
  // and 3 characters count.
  DictEntry* Lookup(const char* name, const char* type);
  DictEntry* Lookup(int32_t id, const char* type);

  void* Load(DictEntry* h);
  void* Lock(DictEntry* h);
  void Unlock(DictEntry* h);
  // Reads the entry's data into buffer without caching; null does nothing.
  void* Read(DictEntry* h, void* buffer);
  uint32_t Size(DictEntry* h);
  // Registers a loose file in place of (or beside) the archive entries.  The
  // dictionary may grow, which invalidates every handle taken before.
  // diskPath, when given, is the file to read; otherwise the path is formed
  // from the external path, the name and the type.
  void AddExternal(const char* name, const char* type, uint32_t size, const char* diskPath = nullptr);
  void Evict(DictEntry* h);
  void PurgeAll();

  // Heap memory that may force unlocked resource data out.
  static void* CacheAlloc(int64_t nSize);
  static void CacheFree(void* p);

  // Slot of the index for the key: the slot holding the matching entry or the
  // first empty one.  Name and type are used as given (stored entries are
  // upper case).  A caller inserts by storing an entry pointer in an empty slot.
  DictEntry** ProbeName(const char* name, const char* type);
  DictEntry** ProbeId(int32_t id, const char* type);
  // Doubles the capacity and rebuilds both indexes; every entry moves.
  void GrowDictionary();
  // Rebuilds both indexes from the dictionary.
  void IndexAll();
  // Reads the entry's data into the block h->ptr already holds.  False when
  // an error was raised and its handler returned.
  bool ReadEntry(DictEntry* h);
  bool ReadEntry(DictEntry* h, void* buffer);

  // The archive cipher, in place; applying it twice with the same key
  // restores the data.
  static void CipherBlock(void* buffer, int32_t length, uint32_t key);
  // Starting key of the dictionary block.
  static uint32_t DictionaryKey(uint32_t dictOffset, uint8_t versionLow);
  // Starting key of the enciphered data heads (flag kDictCrypt).
  static constexpr uint32_t kHeadKey = 0x7A3C51E9u;
  // Enciphers or deciphers the head of an entry's data: min(size, 256) bytes.
  static void CipherHead(void* data, uint32_t size);

  // True for the shared block that zero-length entries hold while resident.
  static bool IsEmptyBlock(const void* p);

  // Shared by all managers; it must outlive every opened one (destroying the
  // heap clears this pointer and empties the purge list).
  static QHeapRef heap;

  DictEntry* dict = nullptr;        // capacity entries, in the resource heap
  DictEntry** indexName = nullptr;  // capacity slots
  DictEntry** indexId = nullptr;
  int32_t capacity = 0;             // power of two, at least 2 x count
  int32_t count = 0;
  int handle = -1;                  // the open archive, -1 when none
  int openError = 0;                // errno of the archive named that did not open, else 0
  std::string archiveName;          // as named to Open, for messages on its entries; "" when none
  uint8_t enciphered = 1;           // the dictionary is enciphered
  std::string externalPath;         // drive and directory of loose files

 protected:
  DictEntry** ProbeNameKey(const uint8_t key[11]);
  // The entry's data in a new cache block; null, with nothing kept, when the
  // block or the read fails.
  void* ReadIntoCache(DictEntry* h);
  std::string LoosePath(const DictEntry* h) const;

  // Reads the open archive's header and dictionary.  The fault's message, or
  // null; after a fault nothing is kept and the caller closes the archive.
  const char* ReadDictionary();

  // Real file names of loose entries, by name key.
  std::unordered_map<std::string, std::string> looseFiles;
};

extern Resource gSysRes;
extern Resource gSoundRes;
extern Resource gGuiRes;
