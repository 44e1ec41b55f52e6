#include "setup/rts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "src/lib/file_lib.h"
#include "src/lib/record.h"
#include "src/lib/util_lib.h"

lumpinfo_t* lumpinfo = nullptr;
int32_t numlumps = 0;
void** lumpcache = nullptr;
int32_t RTS_handle = -1;

namespace {

constexpr int32_t kHeaderSize = 12;
constexpr int32_t kEntrySize = 16;

struct RtsHeader {
  char identification[4];
  int32_t numlumps;
  int32_t infotableofs;
};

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
  int32_t handle;
  ~OpenFile() {
    if (handle >= 0) SafeClose(handle);
  }
};

// Everything the directory says, checked against the file's length; the
// first fault found, or null.
const char* DirectoryFault(int64_t length, const std::vector<RtsEntry>& entries, int32_t* badLump) {
  for (int32_t i = 0; i < int32_t(entries.size()); i++) {
    const RtsEntry& e = entries[size_t(i)];
    *badLump = i;
    if (e.filepos < 0 || e.size < 0 || int64_t(e.filepos) + e.size > length) return "lies outside the file";
    // Lump 0 may be an empty marker; a sound holds at least one byte.
    if (i > 0 && e.size == 0) return "is empty";
  }
  return nullptr;
}

}  // namespace

void RTS_AddFile(const char* filename) {
  OpenFile file{SafeOpenRead(filename, filetype_binary)};
  if (file.handle < 0) return;
  int64_t length = SafeFileLength(file.handle);
  if (length < kHeaderSize) {
    Error("RTS file %s is too short to hold its header\n", filename);
    return;
  }
  uint8_t bytes[kHeaderSize];
  SafeRead(file.handle, bytes, kHeaderSize);
  RtsHeader header{};
  HeaderFields(header, FieldReader{bytes});
  if (std::memcmp(header.identification, "IWAD", 4) != 0) {
    Error("RTS file %s doesn't have IWAD id\n", filename);
    return;
  }
  if (header.numlumps < 0 || header.numlumps > (length - kHeaderSize) / kEntrySize) {
    Error("RTS file %s has a lump count of %i, which its length cannot hold\n", filename, int(header.numlumps));
    return;
  }
  if (header.infotableofs < 0 || int64_t(header.infotableofs) + int64_t(header.numlumps) * kEntrySize > length) {
    Error("RTS file %s has its directory outside the file\n", filename);
    return;
  }
  std::vector<uint8_t> table(size_t(header.numlumps) * kEntrySize);
  std::vector<RtsEntry> entries(size_t(header.numlumps));
  if (!table.empty()) {
    SafeSeek(file.handle, header.infotableofs);
    SafeRead(file.handle, table.data(), int32_t(table.size()));
  }
  for (size_t i = 0; i < entries.size(); i++) EntryFields(entries[i], FieldReader{table.data() + i * kEntrySize});
  int32_t bad = 0;
  if (const char* fault = DirectoryFault(length, entries, &bad)) {
    Error("RTS file %s: lump %i %s\n", filename, int(bad), fault);
    return;
  }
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
  if (lumpcache) std::memset(lumpcache, 0, sizeof(void*) * size_t(numlumps));
}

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
  return lumpinfo[lump].size;
}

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
  if (RTS_handle >= 0 && std::find(handles.begin(), handles.end(), RTS_handle) == handles.end())
    handles.push_back(RTS_handle);
  for (int32_t h : handles) SafeClose(h);
  if (lumpinfo) SafeFree(lumpinfo);
  lumpinfo = nullptr;
  numlumps = 0;
  RTS_handle = -1;
}
