// The archive tool: its settings, the archive builder and the extractors.
//
// One ArchiveBuilder per run.  It reads the old archive's dictionary (never
// its data, which is copied through a fixed buffer), writes the new archive
// beside it only once something is added, and puts it in place at the end,
// the old one kept as .BAK.  An archive that exists but cannot be read, or
// whose dictionary does not fit the file, ends the run before anything is
// written.  Entry data never passes through the resource heap: the heap
// holds only the dictionary and its indexes and grows with them, up to
// kMaxArchiveEntries.
#pragma once

#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/file.h"
#include "src/lib/resource.h"

constexpr int kMaxArchivePath = 144;
// Data and the dictionary's offset are 32-bit file offsets.
constexpr int64_t kMaxArchiveBytes = 0xFFFFFFFFll;
// The dictionary and its indexes of this many entries fill the largest heap
// (a power of two capacity at least twice the count, 2 GB at most).
constexpr int64_t kMaxArchiveEntries = (int64_t(1) << 23) - 1;
// Entry data is copied through a buffer of this size.
constexpr int32_t kCopyBufferSize = 256 << 10;

enum : uint8_t {
  kFlagHasId = 0x01,
  kFlagWritten = 0x02,  // written in this run; cleared on disk
  kFlagPreload = 0x04,
  kFlagPrelock = 0x08,
  kFlagEncrypted = 0x10,
};

enum : uint8_t {
  kModeAdd = 1,
  kModeFreshen = 2,
  kModeUpdate = 3,
  kModeExtractFiles = 5,
  kModeExtractScript = 6,
};

extern uint8_t gVerbose;
extern uint8_t gNoEncrypt;
extern uint8_t gMode;

class ArchiveBuilder : public Resource {
 public:
  ArchiveBuilder();
  ~ArchiveBuilder();

  void OpenArchive(const char* name);
  void AddFiles(const char* pattern, uint8_t flags, int32_t id);
  void AddFileResource(const char* path, const char* shownPath, DictEntry* entry);
  void AddDataBlock(char* name, uint8_t flags, int32_t id);
  void AddDataResource(DictEntry* entry);
  void CopyUnchangedResources();
  // False when the new archive could not be put in place (the reason has
  // been printed and the old archive is still under its own name).
  bool WriteDictionary();

  // Copies an entry's data (deciphered) to sink in pieces of at most
  // kCopyBufferSize bytes; entries written in this run come from the new
  // file.  False when it cannot be read or sink refuses a piece.
  template <class Sink>
  bool CopyEntryData(const DictEntry* h, Sink sink);
  // The whole (small) entry into buffer.
  bool ReadEntryData(const DictEntry* h, void* buffer);
  // Writes everything the new archive's buffer still holds.
  bool FlushOutput();

  // Removes the temporary file of an unfinished run.
  void DiscardOutput();
  // An archive was named.
  bool IsOpen() const { return m_opened; }
  // The archive existed when it was named.
  bool Existed() const { return handle >= 0; }

  plt::AtomicWriter m_out;  // the new archive, once something is written
  uint32_t m_writeOffset = 0;
  char m_archivePath[kMaxArchivePath] = {};
  uint8_t m_dirty = 0;
  // Inputs that were missing or refused; the run goes on but fails.
  int32_t m_missingFiles = 0;

 private:
  // Where the entry for this key lives now, after growing when it is new.
  DictEntry* PlaceEntry(DictEntry* entry, DictEntry* found);
  void PrintAction(const DictEntry* entry, const DictEntry* found);
  // Refuses (printed and counted) an entry whose type and id an entry of
  // another name written in this run already has.
  bool SharesAnId(const DictEntry* entry, const DictEntry* found, const char* shownPath);
  // Creates the new archive file on the first write.
  void EnsureOutput();
  // Whether size more bytes of data still fit the format with the old
  // entries yet to be copied; a refusal is printed and counted.
  bool RoomFor(uint64_t size, const char* shownPath);
  // Makes the heap large enough for a dictionary of this capacity (and the
  // growth to it), moving the dictionary into a larger heap when needed.
  void ReserveCapacity(int64_t newCapacity);
  void MoveToHeap(int64_t heapBytes);
  // Checks every old entry against the file; fatal for the first that lies
  // past its end.
  void CheckEntries();
  // Appends to the new archive through a buffer, so that many small
  // entries cost few writes; false when a write failed.
  bool WriteOutput(const uint8_t* data, int64_t size);
  // The old archive's bytes at [offset, offset + size) when they lie in the
  // piece last read (read again from offset when not), or null; for small
  // entries read one after another.
  const uint8_t* OldArchiveBytes(uint32_t offset, uint32_t size);

  bool m_opened = false;
  int64_t m_archiveSize = 0;     // the old archive's length
  uint64_t m_unchangedBytes = 0;  // old data still to be copied
  std::string m_hostPath;        // the archive as found on disk
  std::vector<uint8_t> m_outBuffer;
  std::vector<uint8_t> m_window;
  int64_t m_windowStart = -1;
};

extern ArchiveBuilder gArchive;

// Gives the resource manager a heap of this size that the archive builder
// owns (and replaces by a larger one as the dictionary grows).
void ArchiveMakeHeap(int32_t size);

// The script statements' default actions.
void ArchiveAddFiles(const char* pattern, uint8_t flags, int32_t id);
void ArchiveAddDataBlock(char* name, uint8_t flags, int32_t id);

// Extraction (-x and -r) into the current folder; false after a failure
// that was reported.
bool ExtractFiles(ArchiveBuilder& archive);
bool ExtractScript(ArchiveBuilder& archive);

// Why a file of this name cannot become an entry that a script made by -r
// rebuilds, or null when it can.
const char* UnstorableName(const std::string& fileName);

void PrintUsage();
void ProcessCommandLine();
// The program without the process around it; returns the exit code.
int zorfMain(int argc, char** argv);

// ---- template ----

template <class Sink>
bool ArchiveBuilder::CopyEntryData(const DictEntry* h, Sink sink) {
  static uint8_t buffer[kCopyBufferSize];
  bool fresh = h->flags & kFlagWritten;
  if (!fresh && h->size <= uint32_t(kCopyBufferSize) / 4) {
    const uint8_t* p = OldArchiveBytes(h->offset, h->size);
    if (!p) return false;
    std::copy(p, p + h->size, buffer);
    if (h->flags & kFlagEncrypted) CipherHead(buffer, h->size);
    return h->size == 0 || sink(buffer, int64_t(h->size));
  }
  if (fresh && !FlushOutput()) return false;
  int fd = fresh ? m_out.handle() : handle;
  if (h->size > 0 && fd < 0) return false;
  uint64_t done = 0;
  while (done < h->size) {
    int64_t n = int64_t(std::min<uint64_t>(h->size - done, uint64_t(kCopyBufferSize)));
    if (!plt::FileReadAt(fd, buffer, n, int64_t(h->offset) + int64_t(done))) return false;
    // The enciphered head lies inside the first piece.
    if (done == 0 && (h->flags & kFlagEncrypted)) CipherHead(buffer, h->size);
    if (!sink(buffer, n)) return false;
    done += uint64_t(n);
  }
  return true;
}
