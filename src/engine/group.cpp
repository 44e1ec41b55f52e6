/*
 * Reads loose disk files and members of group files through one kind of handle, and stores arrays
 * of records as LZW blocks. Registering a group loads its directory; opening a name then picks a
 * source, and read, seek, length and close branch on it. All members of a group share one
 * descriptor, so each handle keeps its own position and the descriptor is moved only when a read
 * needs it. The record functions take differences between records, pack them block by block and
 * reverse both steps on reading. Handles, tables and block buffers are static and unlocked, so
 * calls must not overlap.
 */
#include "src/engine/group.h"

#include <cstring>

#include "platform/exit.h"
#include "platform/file.h"
#include "src/engine/game_interface.h"
#include "src/lib/bytes.h"

namespace {

constexpr int kClosed = -1;
// Sources are stored in one byte, so group numbers have to stay below this value.
constexpr uint8_t kDiskSource = 255;

// A slot with fd at kClosed is unused. Lookups and reads test that before touching the two arrays,
// which are null then.
struct GroupFile {
  int fd = kClosed;
  int32_t count = 0;
  uint8_t* directory = nullptr;  // count entries of 16 bytes; byte 12 zeroed
  int32_t* start = nullptr;      // count + 1 data offsets, the last the total
  // Lets consecutive reads skip the seek. Whatever moves fd must update it, or the next read takes
  // bytes from the wrong place.
  int64_t diskPos = 0;           // position of fd, from the file's start
};

GroupFile gGroup[kMaxGroupFiles];
int gGroupCount;

// Per handle: the source (disk or group number), the disk handle or the
// member's directory index (kClosed when free), and the member's position.
uint8_t gFileSource[kMaxOpenFiles];
// Every slot is spelled out because an omitted one would start as 0, which is a valid descriptor
// and member index.
int gFileHandle[kMaxOpenFiles] = {
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed};
int32_t gFilePos[kMaxOpenFiles];

// Folds only a to z, independent of the locale; other bytes compare as they are.
struct UpperTable {
  uint8_t c[256];
  constexpr UpperTable() : c() {
    for (int i = 0; i < 256; i++) c[i] = uint8_t(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
  }
};
constexpr UpperTable kUpper;

bool ValidHandle(int h) { return h >= 0 && h < kMaxOpenFiles && gFileHandle[h] != kClosed; }

// Up to size bytes, fewer only at the end of the file; -1 on error.
int32_t ReadUpTo(int fd, uint8_t* p, int32_t size) {
  // One read may deliver less than asked, so it repeats until the size is met or a read gives 0.
  // An error discards the count of what had already arrived.
  int32_t total = 0;
  while (total < size) {
    int64_t n = plt::FileRead(fd, p + total, size - total);
    if (n < 0) return -1;
    if (n == 0) break;
    total += int32_t(n);
  }
  return total;
}

// Compares up to the wanted name's terminator, at most 13 characters.
bool NameMatches(const char* wanted, const uint8_t* entry) {
  // The entry's byte after the name field is zero, so a full-length name still ends there and a
  // longer wanted name fails on it. The loop leaves at the wanted terminator and never reads past
  // it.
  for (int i = 0; i <= kGroupNameSize; i++) {
    uint8_t a = kUpper.c[uint8_t(wanted[i])], b = kUpper.c[entry[i]];
    if (a != b) return false;
    if (a == 0) return true;
  }
  return true;
}

// Copes with partly filled slots and with repeated calls, as it puts back the defaults at the end.
void FreeGroup(GroupFile& g) {
  if (g.fd != kClosed) plt::FileClose(g.fd);
  if (g.directory) gGame.tileEngineFree(g.directory);
  if (g.start) gGame.tileEngineFree(g.start);
  g = GroupFile{};
}

}  // namespace

// Returns the new group's number, or -1. The slot becomes visible only when gGroupCount rises at
// the very end, so a rejected file leaves no trace and its slot is used by the next call.
int groupregister(const char* name) {
  if (gGroupCount >= kMaxGroupFiles || name == nullptr) return -1;
  int fd = plt::FileOpen(name, plt::kFileRead);
  if (fd < 0) return -1;
  int64_t fileSize = plt::FileSize(fd);
  uint8_t header[kGroupHeaderSize];
  if (fileSize < 0 || !plt::FileReadExact(fd, header, kGroupHeaderSize) ||
      std::memcmp(header, kGroupMagic, kGroupNameSize) != 0) {
    plt::FileClose(fd);
    return -1;
  }
  // The count and sizes come from the file: the directory and the data they
  // describe must lie inside it.
  int32_t count = GetLE32s(header + kGroupNameSize);
  // Computed in 64 bits, since a large count from the file would overflow 32 before it could be
  // compared with the file size.
  int64_t dataStart = kGroupHeaderSize + int64_t(kGroupEntrySize) * (count < 0 ? 0 : count);
  if (count < 0 || dataStart > fileSize) {
    plt::FileClose(fd);
    return -1;
  }
  GroupFile& g = gGroup[gGroupCount];
  g.fd = fd;
  g.count = count;
  // The extra byte keeps the request above zero for a group without members.
  g.directory = static_cast<uint8_t*>(gGame.tileEngineAlloc(count * kGroupEntrySize + 1));
  g.start = static_cast<int32_t*>(gGame.tileEngineAlloc((count + 1) * int32_t(sizeof(int32_t))));
  if (!g.directory || !g.start) {
    std::printf("Not enough memory for file grouping system\n");
    plt::ExitRun(1);
  }
  if (!plt::FileReadExact(fd, g.directory, int64_t(count) * kGroupEntrySize)) {
    FreeGroup(g);
    return -1;
  }
  int64_t total = 0;
  for (int32_t i = 0; i < count; i++) {
    uint8_t* entry = g.directory + i * kGroupEntrySize;
    int32_t size = GetLE32s(entry + kGroupNameSize);
    // Sizes 10, 0 and 5 give starts 0, 10, 10 and 15. A member's length is the difference to the
    // next start, which is why the total is stored as one more element.
    g.start[i] = int32_t(total);
    total += size;
    if (size < 0 || dataStart + total > fileSize) {
      FreeGroup(g);
      return -1;
    }
    // The size now lives in start, so its first byte can serve as the terminator of a name that
    // fills the whole field.
    entry[kGroupNameSize] = 0;
  }
  g.start[count] = int32_t(total);
  // Header and directory were read in sequence, which leaves the descriptor exactly at the first
  // member.
  g.diskPos = dataStart;
  return gGroupCount++;
}

// Handles still open on members stay taken: their reads and lengths give 0, and groupclose is
// still needed to free them.
void groupcloseall() {
  for (int i = 0; i < kMaxGroupFiles; i++) FreeGroup(gGroup[i]);
  gGroupCount = 0;
}

// Returns a handle, or -1 when the name is found nowhere. The free slot is looked for first, so a
// full table ends the program even if the name does not exist.
int groupopen(const char* name, int searchFlag) {
  int handle = kMaxOpenFiles - 1;
  while (handle >= 0 && gFileHandle[handle] != kClosed) handle--;
  if (handle < 0) {
    // Running out is a fault of the program, not a normal end.
    std::printf("TOO MANY FILES OPEN IN FILE GROUPING SYSTEM!");
    plt::ExitRun(1);
  }
  if (name == nullptr) return -1;
  // A disk file overrides a member of the same name, unless the flag restricts the search to group
  // 0.
  if (searchFlag == 0) {
    int fd = plt::FileOpen(name, plt::kFileRead);
    if (fd >= 0) {
      gFileSource[handle] = kDiskSource;
      gFileHandle[handle] = fd;
      gFilePos[handle] = 0;
      return handle;
    }
  }
  // Later groups come before earlier ones: with three registered the order is 2, 1, 0. Within a
  // group the last entry of a repeated name wins.
  for (int k = searchFlag != 0 ? 0 : gGroupCount - 1; k >= 0; k--) {
    const GroupFile& g = gGroup[k];
    // Needed for a flagged search when nothing is registered, since that looks at slot 0
    // regardless.
    if (g.fd == kClosed) continue;
    for (int32_t i = g.count - 1; i >= 0; i--) {
      if (NameMatches(name, g.directory + i * kGroupEntrySize)) {
        gFileSource[handle] = uint8_t(k);
        gFileHandle[handle] = i;
        gFilePos[handle] = 0;
        return handle;
      }
    }
  }
  return -1;
}

// Returns the bytes read, fewer at the end of the member, or -1 for a bad handle, a negative
// length or a failed seek. A read error inside a group counts as 0 bytes.
int32_t groupread(int handle, void* buffer, int32_t length) {
  if (!ValidHandle(handle) || length < 0) return -1;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  if (gFileSource[handle] == kDiskSource) return ReadUpTo(gFileHandle[handle], p, length);
  GroupFile& g = gGroup[gFileSource[handle]];
  if (g.fd == kClosed) return 0;
  int32_t member = gFileHandle[handle];
  int32_t size = g.start[member + 1] - g.start[member];
  int32_t pos = gFilePos[handle];
  if (pos >= size) return 0;
  // At position 90 of a 100-byte member, a request for 20 is cut to 10; without this the read
  // would run into the next member.
  int32_t n = length < size - pos ? length : size - pos;
  int64_t dataStart = kGroupHeaderSize + int64_t(kGroupEntrySize) * g.count;
  int64_t at = dataStart + g.start[member] + pos;
  // Another handle on the same group may have moved the descriptor since this one last read.
  if (at != g.diskPos) {
    if (plt::FileSeek(g.fd, at) < 0) return -1;
    g.diskPos = at;
  }
  int32_t got = ReadUpTo(g.fd, p, n);
  if (got < 0) got = 0;
  gFilePos[handle] += got;
  g.diskPos += got;
  return got;
}

int32_t groupseek(int handle, int32_t offset, int whence) {
  if (!ValidHandle(handle) || whence < 0 || whence > 2) return -1;
  if (gFileSource[handle] == kDiskSource) {
    static const plt::FileWhence kWhence[3] = {plt::FileWhence::Set, plt::FileWhence::Current, plt::FileWhence::End};
    int64_t r = plt::FileSeek(gFileHandle[handle], offset, kWhence[whence]);
    return r < 0 || r > INT32_MAX ? -1 : int32_t(r);
  }
  // Only the handle's own position changes; the descriptor follows at the next read. From the end,
  // offset -10 in 100 bytes gives 90. Positions past the end are accepted and read as empty.
  int64_t base = whence == 0 ? 0 : whence == 1 ? gFilePos[handle] : grouplength(handle);
  int64_t pos = base + offset;
  if (pos < 0 || pos > INT32_MAX) return -1;
  gFilePos[handle] = int32_t(pos);
  return gFilePos[handle];
}

int32_t grouplength(int handle) {
  if (!ValidHandle(handle)) return -1;
  if (gFileSource[handle] == kDiskSource) {
    int64_t size = plt::FileSize(gFileHandle[handle]);
    return size < 0 || size > INT32_MAX ? -1 : int32_t(size);
  }
  const GroupFile& g = gGroup[gFileSource[handle]];
  if (g.fd == kClosed) return 0;
  int32_t member = gFileHandle[handle];
  return g.start[member + 1] - g.start[member];
}

void groupclose(int handle) {
  if (!ValidHandle(handle)) return;
  // A group's descriptor stays open, because other handles may be using it.
  if (gFileSource[handle] == kDiskSource) plt::FileClose(gFileHandle[handle]);
  gFileHandle[handle] = kClosed;
}

// ---- LZW blocks ----

namespace {

constexpr int32_t kLzwMaxCodes = kLzwBlockSize;
// Each code adds at most one entry to the 256 single bytes, and a block has no more codes than
// plain bytes.
constexpr int32_t kLzwMaxEntries = 256 + kLzwMaxCodes;

// Code i of a block can name at most entry 255 + i, the one the decoder is
// about to define; its width follows from that bound.
int CodeWidth(int32_t i) {
  // Both directions derive the width from the code's index alone, so no widths are stored. Code
  // 256 has bound 511 and takes 9 bits; code 257 has bound 512 and takes 10.
  uint32_t bound = uint32_t(255 + i);
  int w = 0;
  while (bound >> w) w++;
  return w < 9 ? 9 : w;
}

// Shared by packing and unpacking, each of which sets up what it needs at its start; nothing
// carries over from block to block.
struct LzwTables {
  int32_t child[kLzwMaxEntries];    // encoder: first longer string
  int32_t sibling[kLzwMaxEntries];  // encoder: next string with the same prefix
  int32_t prefix[kLzwMaxEntries];
  int32_t length[kLzwMaxEntries];
  uint8_t suffix[kLzwMaxEntries];
  uint8_t first[kLzwMaxEntries];
};
LzwTables gLzw;

struct BitWriter {
  uint8_t* out;
  int32_t capacity;
  int64_t bit = 0;
  bool Put(uint32_t value, int width) {
    // Tested for the whole code before any bit is written, so a refused code leaves the output as
    // it was.
    if (((bit + width + 7) >> 3) > capacity) return false;
    for (int b = 0; b < width; b++, bit++) {
      uint8_t& byte = out[bit >> 3];
      // Clears each byte on entering it, as the buffer still holds an earlier block. Bits fill a
      // byte from the lowest up.
      if ((bit & 7) == 0) byte = 0;
      byte |= uint8_t(((value >> b) & 1) << (bit & 7));
    }
    return true;
  }
};

// Does no bounds check; lzwunpack compares the data size with lzwcodebytes before the first call.
uint32_t GetBits(const uint8_t* in, int64_t bit, int width) {
  uint32_t v = 0;
  for (int b = 0; b < width; b++, bit++) v |= uint32_t((in[bit >> 3] >> (bit & 7)) & 1) << b;
  return v;
}

}  // namespace

// The code count alone fixes the packed size: 3 codes of 9 bits are 27 bits, or 4 bytes.
int32_t lzwcodebytes(int32_t codeCount) {
  int64_t bits = 0;
  for (int32_t i = 0; i < codeCount; i++) bits += CodeWidth(i);
  return int32_t((bits + 7) >> 3);
}

// Returns the block's size with its header, or -1 for a length outside 1 to kLzwBlockSize. Six
// bytes of 65 become the codes 65, 256, 257 in 4 bytes. out needs room for the header plus length
// bytes.
int32_t lzwpack(const uint8_t* in, int32_t length, uint8_t* out) {
  if (length <= 0 || length > kLzwBlockSize) return -1;
  for (int i = 0; i < 256; i++) gLzw.child[i] = -1;
  // The capacity equals the plain length, so packing gives up as soon as it stops paying.
  BitWriter bw{out + kLzwBlockHeaderSize, length};
  int32_t codes = 0, next = 256;
  int32_t w = in[0];
  bool fits = true;
  for (int32_t j = 1; j < length && fits; j++) {
    uint8_t c = in[j];
    // The children of a string form a linked list; the search extends w while a longer known
    // string matches.
    int32_t k = gLzw.child[w];
    while (k >= 0 && gLzw.suffix[k] != c) k = gLzw.sibling[k];
    if (k >= 0) {
      w = k;
      continue;
    }
    fits = bw.Put(uint32_t(w), CodeWidth(codes++));
    gLzw.suffix[next] = c;
    gLzw.child[next] = -1;
    // The new string goes to the head of the list, ahead of its siblings.
    gLzw.sibling[next] = gLzw.child[w];
    gLzw.child[w] = next++;
    w = c;
  }
  // The string still being matched when the input ends has not been written yet.
  if (fits) fits = bw.Put(uint32_t(w), CodeWidth(codes++));
  // Data that does not shrink is stored plain.
  if (!fits || ((bw.bit + 7) >> 3) >= length) {
    // A code count of 0 tells the reader the data is plain; a packed block always has at least one
    // code.
    codes = 0;
    std::memcpy(out + kLzwBlockHeaderSize, in, size_t(length));
  }
  PutLE16(out, uint16_t(length));
  PutLE16(out + 2, uint16_t(codes));
  return kLzwBlockHeaderSize + (codes ? int32_t((bw.bit + 7) >> 3) : length);
}

// Returns the plain size, or -1 if the block contradicts itself or does not fit. out may be partly
// written by then.
int32_t lzwunpack(const uint8_t* block, int32_t blockSize, uint8_t* out, int32_t capacity) {
  if (blockSize < kLzwBlockHeaderSize) return -1;
  int32_t plain = GetLE16(block), codes = GetLE16(block + 2);
  if (plain == 0 || plain > kLzwBlockSize || plain > capacity || codes > plain) return -1;
  const uint8_t* data = block + kLzwBlockHeaderSize;
  int32_t dataSize = blockSize - kLzwBlockHeaderSize;
  if (codes == 0) {
    if (dataSize < plain) return -1;
    std::memcpy(out, data, size_t(plain));
    return plain;
  }
  if (dataSize < lzwcodebytes(codes)) return -1;
  for (int i = 0; i < 256; i++) {
    gLzw.length[i] = 1;
    gLzw.first[i] = uint8_t(i);
    gLzw.suffix[i] = uint8_t(i);
  }
  int64_t bit = 0;
  int32_t pos = 0, prev = -1, next = 256;
  for (int32_t i = 0; i < codes; i++) {
    int width = CodeWidth(i);
    int32_t code = int32_t(GetBits(data, bit, width));
    bit += width;
    // The first code has no predecessor and must be a single byte. Later ones may name at most the
    // entry defined just below, as 256 does when it follows 65 directly.
    if (i == 0 ? code > 255 : code > next) return -1;
    if (prev >= 0) {
      // Defined one step late; a code naming it (string + its own first
      // character) is complete once defined.
      gLzw.prefix[next] = prev;
      gLzw.suffix[next] = gLzw.first[code == next ? prev : code];
      gLzw.first[next] = gLzw.first[prev];
      gLzw.length[next] = gLzw.length[prev] + 1;
      next++;
    }
    int32_t len = gLzw.length[code];
    // Checked before writing, so a long string cannot pass the announced size.
    if (len > plain - pos) return -1;
    int32_t k = code;
    // The chain leads from the last character to the first, so the string is written backwards.
    // The prefix fetched after the first character is never used.
    for (int32_t at = pos + len - 1; at >= pos; at--) {
      out[at] = gLzw.suffix[k];
      k = gLzw.prefix[k];
    }
    pos += len;
    prev = code;
  }
  // Codes that fill less than the announced size are an error too.
  return pos == plain ? plain : -1;
}

namespace {

uint8_t gLzwBlock[kLzwBlockHeaderSize + 2 * kLzwBlockSize];

// Shared by both readers; read must return true only when it delivered all the bytes asked for.
// After a failure the buffer may hold differences that were never summed.
template <typename Read>
bool ReadRecords(void* buffer, int32_t recordSize, int32_t count, Read read) {
  if (recordSize <= 0 || count < 0 || int64_t(recordSize) * count > INT32_MAX) return false;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t total = recordSize * count;
  for (int32_t pos = 0; pos < total;) {
    if (!read(gLzwBlock, kLzwBlockHeaderSize)) return false;
    int32_t plain = GetLE16(gLzwBlock), codes = GetLE16(gLzwBlock + 2);
    if (plain == 0 || plain > total - pos || codes > plain) return false;
    int32_t dataBytes = codes ? lzwcodebytes(codes) : plain;
    if (!read(gLzwBlock + kLzwBlockHeaderSize, dataBytes)) return false;
    if (lzwunpack(gLzwBlock, kLzwBlockHeaderSize + dataBytes, out + pos, total - pos) != plain) return false;
    pos += plain;
  }
  // Undoes the differences modulo 256. Bytes 10, 12, 9 one record apart were stored as 10, 2, 253,
  // and 12 + 253 wraps to 9. It must run forwards, since each sum needs the restored byte before
  // it.
  for (int32_t j = recordSize; j < total; j++) out[j] = uint8_t(out[j] + out[j - recordSize]);
  return true;
}

}  // namespace

// Zero records write nothing and succeed, and the readers match that. On a failed write, earlier
// blocks remain in the file.
bool lzwwriterecords(const void* buffer, int32_t recordSize, int32_t count, int file) {
  if (recordSize <= 0 || count < 0 || int64_t(recordSize) * count > INT32_MAX || file < 0) return false;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  int32_t total = recordSize * count;
  static uint8_t plain[kLzwBlockSize];
  for (int32_t pos = 0; pos < total;) {
    int32_t n = total - pos < kLzwBlockSize ? total - pos : kLzwBlockSize;
    for (int32_t k = 0; k < n; k++) {
      int32_t j = pos + k;
      // Differences are taken from the caller's untouched buffer, so they carry across block
      // borders. The first record is stored as it is. Similar records turn into runs of zeros,
      // which pack well.
      plain[k] = j < recordSize ? in[j] : uint8_t(in[j] - in[j - recordSize]);
    }
    int32_t size = lzwpack(plain, n, gLzwBlock);
    if (!plt::FileWriteExact(file, gLzwBlock, size)) return false;
    pos += n;
  }
  return true;
}

bool lzwreadrecords(void* buffer, int32_t recordSize, int32_t count, int handle) {
  // A short read at a member's end counts as failure, as does a bad handle.
  return ReadRecords(buffer, recordSize, count,
                     [handle](uint8_t* p, int32_t n) { return groupread(handle, p, n) == n; });
}

bool lzwreadrecordsfile(void* buffer, int32_t recordSize, int32_t count, int file) {
  if (file < 0) return false;
  return ReadRecords(buffer, recordSize, count,
                     [file](uint8_t* p, int32_t n) { return plt::FileReadExact(file, p, n); });
}
