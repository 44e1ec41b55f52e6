// v2drek map1 [map2 ...]: converts engine maps into game maps.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/v2drek/v2drek.h"

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/db.h"
#include "src/engine_hooks.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/lib/shown.h"

namespace {

// The file list: a circular singly linked list with a head node.
struct FileNode {
  FileNode* next;
  char name[1];
};

FileNode gFileHead{&gFileHead, {0}};
FileNode* gFileTail = &gFileHead;

// Maps that were missing, refused or not converted: the run fails.
int gFailures = 0;
// The engine map's second name made for the map being converted; a fatal
// error while its game map is written removes it again, so that a failure
// leaves the folder as it was.
std::string gPendingBackup;
ErrorHandler gPreviousHandler = nullptr;

void ConverterErrorHook(const ErrorInfo& info) {
  if (!gPendingBackup.empty()) plt::FileRemove(gPendingBackup);
  gPendingBackup.clear();
  (gPreviousHandler ? gPreviousHandler : errDefaultHandler)(info);
}

void AppendFile(const std::string& name) {
  auto* node = static_cast<FileNode*>(Resource::CacheAlloc(int64_t(sizeof(FileNode) + name.size())));
  if (!node) return;
  std::memcpy(node->name, name.c_str(), name.size() + 1);
  node->next = &gFileHead;
  gFileTail->next = node;
  gFileTail = node;
}

void AddFilePattern(const char* pattern) {
  std::vector<plt::FoundFile> found = plt::FindFiles(pattern);
  if (found.empty()) {
    ShownPrintf(stdout, "%s not found\n", pattern);
    gFailures++;
    return;
  }
  plt::PathParts parts = plt::SplitPath(pattern);
  for (const plt::FoundFile& f : found) AppendFile(parts.drive + parts.dir + f.name);
}

// Keeps the engine map under a second name, never over a file already
// there: a hard link where the file system has them, else a copy.
bool KeepEngineMap(const char* from, const char* to, const uint8_t* data, int32_t length) {
  if (plt::PathExists(to)) return false;
  if (plt::FileLink(from, to)) return true;
  return plt::WriteFileAtomic(to, data, size_t(length));
}

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// The whole map file in a block of the resource heap; null, with the failure
// told (running out of memory the heap tells itself), when it cannot be read.
uint8_t* ReadMap(const char* name, int32_t* length) {
  int fd = plt::FileOpen(name, plt::kFileRead);
  if (fd < 0) {
    Say("Unable to open file!");
    return nullptr;
  }
  int64_t size = plt::FileSize(fd);
  bool sized = size >= 0 && size <= INT32_MAX;
  auto* block = sized ? static_cast<uint8_t*>(Resource::CacheAlloc(size > 0 ? size : 1)) : nullptr;
  bool read = block && ReadExact(fd, block, int32_t(size));
  plt::FileClose(fd);
  if (read) {
    *length = int32_t(size);
    return block;
  }
  if (block) Resource::CacheFree(block);
  if (block || !sized) Say("Error reading map file");
  return nullptr;
}

void ConvertMap(const char* name) {
  ShownPrintf(stdout, "%s ", name);
  std::fflush(stdout);
  int32_t length = 0;
  uint8_t* block = ReadMap(name, &length);
  if (!block) {
    gFailures++;
    return;
  }

  EngineMapStart start{};
  char why[128] = "";
  EngineMapResult result = v2dLoadEngineMap(block, int32_t(length), &start, why, sizeof why);
  if (result != EngineMapResult::kConverted) {
    Resource::CacheFree(block);
    if (result == EngineMapResult::kNotEngineMap)
      std::printf("Not a VEXEL map (maybe it's a DREKO map already?)\n");
    else
      ShownPrintf(stdout, "Bad VEXEL map: %s\n", why);
    std::fflush(stdout);
    gFailures++;
    return;
  }

  // The engine map gets its backup name before the game map is written (it
  // may be written over it), and the old name goes only after.
  char backup[260], mapName[260];
  std::snprintf(backup, sizeof backup, "%s", name);
  ReplaceExtension(backup, sizeof backup, "vxl");
  std::snprintf(mapName, sizeof mapName, "%s", name);
  ReplaceExtension(mapName, sizeof mapName, ".MAP");
  if (plt::PathExists(backup)) {
    Resource::CacheFree(block);
    ShownPrintf(stdout, "Not converted: %s exists already\n", backup);
    std::fflush(stdout);
    gFailures++;
    return;
  }
  bool overInput = plt::FileIdentity(mapName) == plt::FileIdentity(name);
  bool kept = KeepEngineMap(name, backup, block, length);
  Resource::CacheFree(block);
  if (!kept) {
    ShownPrintf(stdout, "Not converted: cannot keep the VEXEL map as %s\n", backup);
    std::fflush(stdout);
    gFailures++;
    return;
  }
  gPendingBackup = plt::ResolvePath(backup);
  dbWriteMapFileConverted(name, start.x, start.y, start.z, start.angle, start.sector, !overInput);
  gPendingBackup.clear();
  if (!overInput) plt::FileRemove(name);
  ShownPrintf(stdout, " Converted.  VEXEL map saved as %s\n", backup);
  std::fflush(stdout);
}

int Run(int argc, char** argv) {
  std::printf("v2drek: converts VEXEL maps into DREKO maps\n");
  std::fflush(stdout);
  if (argc < 2) {
    std::printf("Usage:\n");
    std::printf("  v2drek map1 [map2]\n");
    std::printf("\n wild cards for file names are ok\n");
    return 0;
  }
  int64_t heapSize = FreeMemorySize();
  if (heapSize > INT32_MAX) heapSize = INT32_MAX;
  std::printf("Allocating Memory (%ld)\n", long(heapSize));
  Resource::heap = new QHeap(int32_t(heapSize));
  gameConnectEngine();
  gPreviousHandler = errSetHandler(ConverterErrorHook);
  std::printf("Initializing DREKO resource file\n");
  std::fflush(stdout);
  gSysRes.Open("DREKO.RFF", "*.map");
  for (int i = 1; i < argc; i++) AddFilePattern(argv[i]);
  std::printf("Processing files:\n");
  std::fflush(stdout);
  for (FileNode* node = gFileHead.next; node != &gFileHead; node = node->next) ConvertMap(node->name);
  return gFailures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A stop by a signal leaves no half-written map behind.
  plt::RemoveTemporaryFilesOnExit();
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    if (!gPendingBackup.empty()) plt::FileRemove(gPendingBackup);
    std::fflush(stdout);
    ShownPrintf(stderr, "v2drek: %s\n", e.what());
    return 1;
  }
}
