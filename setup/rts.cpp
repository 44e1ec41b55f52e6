/*
 * Loads the directory of an IWAD file into one global table and hands out the data of single lumps
 * on demand. The header and directory checks work on bytes already in memory, so RTS_CheckFile,
 * which returns a message, and RTS_AddFile, which passes it to Error, share them. RTS_Init fills
 * the table through RTS_AddFile and then allocates the cache that RTS_GetSound depends on. The
 * file stays open after loading, because RTS_ReadLump seeks in it whenever a sound is first asked
 * for; RTS_Shutdown closes it and resets the shared state.
 */
#include "setup/rts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"

#include "src/lib/file_lib.h"
#include "src/lib/record.h"
#include "src/lib/util_lib.h"

lumpinfo_t* lumpinfo = nullptr;
int32_t numlumps = 0;
void** lumpcache = nullptr;
int32_t RTS_handle = -1;

namespace {

// Sizes in the file, kept apart from sizeof so that offsets do not depend on how the structs are
// laid out in memory.
constexpr int32_t kHeaderSize = 12;
constexpr int32_t kEntrySize = 16;

struct RtsHeader {
  char identification[4];
  int32_t numlumps;
  int32_t infotableofs;
};

// Hands each field to f together with its byte offset in the file's record. EntryFields does the
// same for a directory entry.
template <class Rec, class Field>
void HeaderFields(Rec& h, Field f) {
  f.Bytes(0, h.identification);
  f(4, h.numlumps);
  f(8, h.infotableofs);
}

struct RtsEntry {
  int32_t filepos;
  int32_t size;
  char name[8];
};

template <class Rec, class Field>
void EntryFields(Rec& e, Field f) {
  f(0, e.filepos);
  f(4, e.size);
  f.Bytes(8, e.name);
}

// Closes the file unless it was handed over to the lump table.
struct OpenFile {
  // Setting this to -1 gives up ownership: the destructor then leaves the file open.
  int32_t handle;
  ~OpenFile() {
    if (handle >= 0) SafeClose(handle);
  }
};

std::string Format(const char* fmt, const char* filename, int32_t number = 0) {
  // snprintf cuts a message longer than 319 characters. The number is passed even when the format
  // has no %i, which printf functions ignore.
  char text[320];
  std::snprintf(text, sizeof text, fmt, filename, int(number));
  return text;
}

// The first fault of the header against the file's length, or "".
std::string HeaderFault(const char* filename, const RtsHeader& h, int64_t length) {
  if (std::memcmp(h.identification, "IWAD", 4) != 0) return Format("RTS file %s doesn't have IWAD id\n", filename);
  // Dividing the length avoids multiplying an unchecked count. A 44-byte file has 32 bytes after
  // its header, so it can hold at most 2 entries.
  if (h.numlumps < 0 || h.numlumps > (length - kHeaderSize) / kEntrySize)
    return Format("RTS file %s has a lump count of %i, which its length cannot hold\n", filename, h.numlumps);
  // Added in 64 bits, since offset and table size together can exceed an int32. With 44 bytes and
  // 2 entries the highest offset that passes is 12, as 12 + 32 = 44.
  if (h.infotableofs < 0 || int64_t(h.infotableofs) + int64_t(h.numlumps) * kEntrySize > length)
    return Format("RTS file %s has its directory outside the file\n", filename);
  return "";
}

// The first lump that does not lie inside the file, or "".
std::string DirectoryFault(const char* filename, const std::vector<RtsEntry>& entries, int64_t length) {
  for (int32_t i = 0; i < int32_t(entries.size()); i++) {
    const RtsEntry& e = entries[size_t(i)];
    // A lump may end exactly at the end of the file; the sum is 64-bit so that two large values
    // cannot wrap to a small one.
    if (e.filepos < 0 || e.size < 0 || int64_t(e.filepos) + e.size > length)
      return Format("RTS file %s: lump %i lies outside the file\n", filename, i);
    // Lump 0 may be an empty marker; a sound holds at least one byte.
    if (i > 0 && e.size == 0) return Format("RTS file %s: lump %i is empty\n", filename, i);
  }
  return "";
}

// The table must hold count * 16 bytes, so callers check the header first. With a count of 0 the
// pointer is not read and may be null.
std::vector<RtsEntry> ParseDirectory(const uint8_t* table, int32_t count) {
  std::vector<RtsEntry> entries(size_t(std::max(count, 0)), RtsEntry{});
  for (size_t i = 0; i < entries.size(); i++) EntryFields(entries[i], FieldReader{table + i * kEntrySize});
  return entries;
}

std::string TooShort(const char* filename) { return Format("RTS file %s is too short to hold its header\n", filename); }

}  // namespace

bool RTS_CheckFile(const char* filename, std::string* fault) {
  std::vector<uint8_t> bytes;
  if (!plt::ReadWholeFile(filename, &bytes)) {
    *fault = Format("%s not found.\n", filename);
    return false;
  }
  int64_t length = int64_t(bytes.size());
  if (length < kHeaderSize) {
    *fault = TooShort(filename);
    return false;
  }
  RtsHeader header{};
  HeaderFields(header, FieldReader{bytes.data()});
  *fault = HeaderFault(filename, header, length);
  // The directory is parsed only after the header has passed, because the pointer into bytes
  // relies on its offset and count.
  if (fault->empty())
    *fault = DirectoryFault(filename, ParseDirectory(bytes.data() + header.infotableofs, header.numlumps), length);
  // What RTS_Init would say of a file without lumps.
  if (fault->empty() && header.numlumps == 0) *fault = "RTS_Init: no files found";
  return fault->empty();
}

// Appends the file's lumps to the table. Nothing global changes until all checks and the
// allocation have succeeded, and until the handover at the end each return closes the file.
void RTS_AddFile(const char* filename) {
  OpenFile file{SafeOpenRead(filename, filetype_binary)};
  if (file.handle < 0) return;
  int64_t length = SafeFileLength(file.handle);
  std::string fault;
  RtsHeader header{};
  std::vector<RtsEntry> entries;
  if (length < kHeaderSize) {
    fault = TooShort(filename);
  } else {
    uint8_t bytes[kHeaderSize];
    SafeRead(file.handle, bytes, kHeaderSize);
    HeaderFields(header, FieldReader{bytes});
    fault = HeaderFault(filename, header, length);
  }
  if (fault.empty()) {
    std::vector<uint8_t> table(size_t(header.numlumps) * kEntrySize);
    if (!table.empty()) {
      SafeSeek(file.handle, header.infotableofs);
      SafeRead(file.handle, table.data(), int32_t(table.size()));
    }
    entries = ParseDirectory(table.data(), header.numlumps);
    fault = DirectoryFault(filename, entries, length);
  }
  if (!fault.empty()) {
    Error("%s", fault.c_str());
    return;
  }
  // The extra entry keeps the request above zero when there are no lumps. A first file with 3
  // lumps asks for 4 entries of 20 bytes, 80 in all. The limit is INT32_MAX because SafeMalloc is
  // given an int32.
  int64_t bytesNeeded = int64_t(sizeof(lumpinfo_t)) * (int64_t(numlumps) + header.numlumps + 1);
  if (bytesNeeded > INT32_MAX) {
    Error("RTS file %s has more lumps than can be held\n", filename);
    return;
  }
  auto* grown = static_cast<lumpinfo_t*>(SafeMalloc(int32_t(bytesNeeded)));
  if (!grown) return;
  if (lumpinfo) {
    std::memcpy(grown, lumpinfo, sizeof(lumpinfo_t) * size_t(numlumps));
    SafeFree(lumpinfo);
  }
  lumpinfo = grown;
  for (const RtsEntry& e : entries) {
    lumpinfo_t& l = lumpinfo[numlumps++];
    std::memcpy(l.name, e.name, sizeof l.name);
    // Each lump carries its own handle, so lumps of several files can share the table.
    l.handle = file.handle;
    l.position = e.filepos;
    l.size = e.size;
  }
  RTS_handle = file.handle;
  file.handle = -1;
}

void RTS_Init(const char* filename) {
  numlumps = 0;
  RTS_AddFile(filename);
  if (!numlumps) {
    Error("RTS_Init: no files found");
    return;
  }
  lumpcache = static_cast<void**>(SafeMalloc(int32_t(sizeof(void*)) * numlumps));
  // A null slot means the lump has not been read yet.
  if (lumpcache) std::memset(lumpcache, 0, sizeof(void*) * size_t(numlumps));
}

// dest must have room for the lump's whole size, as given in lumpinfo.
void RTS_ReadLump(int32_t lump, void* dest) {
  if (lump >= numlumps) {
    Error("RTS_ReadLump: %i >= numlumps", int(lump));
    return;
  }
  if (lump < 0) {
    Error("RTS_ReadLump: %i < 0", int(lump));
    return;
  }
  const lumpinfo_t& l = lumpinfo[lump];
  SafeSeek(l.handle, l.position);
  SafeRead(l.handle, dest, l.size);
}

void* RTS_GetSound(int32_t n) {
  // Widened before adding, so the largest int32 does not overflow. With 3 lumps, sounds 0 and 1
  // are lumps 1 and 2, and sound 2 is refused because 3 >= 3.
  int64_t lump = int64_t(n) + 1;
  if (lump >= numlumps) {
    Error("RTS_GetSound: %i >= numlumps", int(n));
    return nullptr;
  }
  if (lump < 0) {
    Error("RTS_GetSound: %i < 0\n", int(n));
    return nullptr;
  }
  if (!lumpcache) return nullptr;
  if (!lumpcache[lump]) {
    void* data = SafeMalloc(lumpinfo[lump].size);
    if (!data) return nullptr;
    RTS_ReadLump(int32_t(lump), data);
    // The cache owns the block: callers must not free it, and RTS_Shutdown makes the pointer
    // invalid.
    lumpcache[lump] = data;
  }
  return lumpcache[lump];
}

int32_t RTS_SoundLength(int32_t n) {
  int64_t lump = int64_t(n) + 1;
  if (lump >= numlumps) {
    Error("RTS_SoundLength: %i >= numlumps", int(n));
    return 0;
  }
  if (lump < 0) {
    Error("RTS_SoundLength: %i < 0", int(n));
    return 0;
  }
  // Comes from the directory, so the sound need not have been read.
  return lumpinfo[lump].size;
}

// The cache and the handle list are worked through while numlumps and lumpinfo still stand. The
// resets at the end make a second call do nothing.
void RTS_Shutdown() {
  if (lumpcache) {
    for (int32_t i = 0; i < numlumps; i++)
      if (lumpcache[i]) SafeFree(lumpcache[i]);
    SafeFree(lumpcache);
    lumpcache = nullptr;
  }
  // Every file the table reads from, each closed once.
  std::vector<int32_t> handles;
  for (int32_t i = 0; i < numlumps; i++)
    if (std::find(handles.begin(), handles.end(), lumpinfo[i].handle) == handles.end())
      handles.push_back(lumpinfo[i].handle);
  // A file without lumps has no table entry to name its handle, so it is added here.
  if (RTS_handle >= 0 && std::find(handles.begin(), handles.end(), RTS_handle) == handles.end())
    handles.push_back(RTS_handle);
  for (int32_t h : handles) SafeClose(h);
  if (lumpinfo) SafeFree(lumpinfo);
  lumpinfo = nullptr;
  numlumps = 0;
  RTS_handle = -1;
}
