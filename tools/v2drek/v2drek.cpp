// v2drek map1 [map2 ...]: converts engine maps into game maps.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tools/v2drek/v2drek.h"
#include "platform/dosfs.h"
#include "src/db.h"
#include "src/engine_hooks.h"
#include "src/lib/misc.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"

namespace {

// The file list: a circular singly linked list with a head node.
struct FileNode {
  FileNode* next;
  char name[1];
};

FileNode gFileHead{&gFileHead, {0}};
FileNode* gFileTail = &gFileHead;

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
    std::printf("%s not found\n", pattern);
    return;
  }
  plt::PathParts parts = plt::SplitPath(pattern);
  for (const plt::FoundFile& f : found) AppendFile(parts.drive + parts.dir + f.name);
}

// Moves the engine map aside without replacing a file already there.
void RenameNoReplace(const char* from, const char* to) {
  std::string src = plt::ResolvePath(from);
  std::string dst = plt::ResolvePath(to);
  if (plt::FileExists(dst)) return;
  if (::link(src.c_str(), dst.c_str()) == 0) ::unlink(src.c_str());
}

void ConvertMap(const char* name) {
  std::printf("%s ", name);
  std::fflush(stdout);
  int fd = plt::OpenFile(name, O_RDONLY);
  if (fd < 0) {
    std::printf("Unable to open file!\n");
    std::fflush(stdout);
    return;
  }
  off_t length = ::lseek(fd, 0, SEEK_END);
  ::lseek(fd, 0, SEEK_SET);
  if (length < 0 || length > INT32_MAX) {
    ::close(fd);
    std::printf("Error reading map file\n");
    std::fflush(stdout);
    return;
  }
  auto* block = static_cast<uint8_t*>(Resource::CacheAlloc(length > 0 ? length : 1));
  if (!block) {
    ::close(fd);
    return;
  }
  if (!ReadExact(fd, block, int32_t(length))) {
    std::printf("Error reading map file\n");
    std::fflush(stdout);
    ::close(fd);
    Resource::CacheFree(block);
    return;
  }
  ::close(fd);

  EngineMapStart start{};
  char why[128] = "";
  EngineMapResult result = v2dLoadEngineMap(block, int32_t(length), &start, why, sizeof why);
  Resource::CacheFree(block);
  if (result == EngineMapResult::kNotEngineMap) {
    std::printf("Not a VEXEL map (maybe it's a DREKO map already?)\n");
    std::fflush(stdout);
    return;
  }
  if (result == EngineMapResult::kBadMap) {
    std::printf("Bad VEXEL map: %s\n", why);
    std::fflush(stdout);
    return;
  }

  char backup[260];
  std::snprintf(backup, sizeof backup, "%s", name);
  ReplaceExtension(backup, sizeof backup, "vxl");
  RenameNoReplace(name, backup);
  dbWriteMapFileConverted(name, start.x, start.y, start.z, start.angle, start.sector);
  std::printf(" Converted.  VEXEL map saved as %s\n", backup);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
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
  std::printf("Initializing DREKO resource file\n");
  std::fflush(stdout);
  gSysRes.Open("DREKO.RFF", "*.map");
  for (int i = 1; i < argc; i++) AddFilePattern(argv[i]);
  std::printf("Processing files:\n");
  std::fflush(stdout);
  for (FileNode* node = gFileHead.next; node != &gFileHead; node = node->next) ConvertMap(node->name);
  return 0;
}
