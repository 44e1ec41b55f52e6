// The archive tool: its settings, the archive builder and the extractors.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "src/lib/resource.h"

constexpr int kMaxArchivePath = 144;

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

  // An entry's data as the extractors see it: entries written in this run
  // come from the new file.  False when it cannot be read.
  bool ReadEntryData(DictEntry* h, void* buffer);

  // Removes the temporary file of an unfinished run.
  void DiscardOutput();
  // An archive was named (and its new file is being written).
  bool IsOpen() const { return m_out.handle() >= 0; }

  plt::AtomicWriter m_out;  // the new archive
  uint32_t m_writeOffset = 0;
  char m_archivePath[kMaxArchivePath] = {};
  uint8_t m_dirty = 0;
  // Named input files that were not found; the run goes on but fails.
  int32_t m_missingFiles = 0;

 private:
  // Where the entry for this key lives now, after growing when it is new.
  DictEntry* PlaceEntry(DictEntry* entry, DictEntry* found);
  void PrintAction(const DictEntry* entry, const DictEntry* found);

  char m_hostPath[4096] = {};  // the archive as found on disk
};

extern ArchiveBuilder gArchive;

// The script statements' default actions.
void ArchiveAddFiles(const char* pattern, uint8_t flags, int32_t id);
void ArchiveAddDataBlock(char* name, uint8_t flags, int32_t id);

// Extraction (-x and -r); false after a failure that was reported.
bool ExtractFiles(ArchiveBuilder& archive);
bool ExtractScript(ArchiveBuilder& archive);

void PrintUsage();
void ProcessCommandLine();
// The program without the process around it; returns the exit code.
int zorfMain(int argc, char** argv);
