// The game archive (gSysRes) for tests: the sample content kit's DREKO.RFF
// or an archive of a test's own, in one resource heap that every test of a
// program shares.  Fixtures of one program take turns with gSysRes, so each
// opening says which archive it wants and opens it again when another
// fixture opened something else meanwhile.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "tests/support/build_paths.h"
#include "tests/support/rff_writer.h"

namespace kit_archive_detail {
// What gSysRes holds now: the archive's path and loose-file pattern.
inline std::string gOpened;
}  // namespace kit_archive_detail

// Empties gSysRes (through the heap it was opened with) and installs the
// tests' resource heap, made on first use.
inline void ResetGameArchive() {
  static QHeap* heap = nullptr;
  gSysRes.~Resource();
  new (&gSysRes) Resource();
  if (!heap) heap = new QHeap(64 << 20);
  Resource::heap = heap;
  kit_archive_detail::gOpened.clear();
}

// Opens gSysRes on the archive at path with the loose files that match the
// pattern (none when empty), unless it holds just that already.  True when
// the archive opened.
inline bool OpenGameArchive(const std::string& path, const std::string& loose = std::string()) {
  std::string key = path + '\n' + loose;
  if (kit_archive_detail::gOpened == key) return gSysRes.handle >= 0;
  ResetGameArchive();
  gSysRes.Open(path.c_str(), loose.empty() ? nullptr : loose.c_str());
  kit_archive_detail::gOpened = key;
  return gSysRes.handle >= 0;
}

// The kit's archive, opened again only when another archive was opened since.
inline bool OpenKitArchive() { return OpenGameArchive(std::string(DREKO_CONTENT_DIR) + "/DREKO.RFF"); }

// Opens gSysRes afresh on the kit's archive, with the loose files that match
// the pattern in the kit's folder (none when null).
inline void ReopenKitArchive(const char* loose = nullptr) {
  ResetGameArchive();
  OpenGameArchive(std::string(DREKO_CONTENT_DIR) + "/DREKO.RFF",
                  loose ? std::string(DREKO_CONTENT_DIR) + "/" + loose : std::string());
}

// The names of the kit archive's maps, in dictionary order (none when it
// does not open).  gSysRes is left empty, as it was before any opening: a
// program run later in a child of the test opens its own.
inline std::vector<std::string> KitArchiveMaps() {
  std::vector<std::string> maps;
  if (OpenKitArchive())
    for (int32_t i = 0; i < gSysRes.count; i++)
      if (std::strncmp(gSysRes.dict[i].type, "MAP", 3) == 0)
        maps.emplace_back(gSysRes.dict[i].name, strnlen(gSysRes.dict[i].name, 8));
  ResetGameArchive();
  return maps;
}

// The kit's archive entry by entry, as read, for a test's own copy of it
// (none when it does not open).  gSysRes is left empty, as KitArchiveMaps
// leaves it.
inline std::vector<RffTestEntry> KitArchiveEntries() {
  std::vector<RffTestEntry> entries;
  if (OpenKitArchive())
    for (int32_t i = 0; i < gSysRes.count; i++) {
      DictEntry& e = gSysRes.dict[i];
      std::string data(gSysRes.Size(&e), '\0');
      gSysRes.Read(&e, data.data());
      entries.push_back({std::string(e.name, strnlen(e.name, 8)), std::string(e.type, strnlen(e.type, 3)), data,
                         e.flags, e.id, e.time});
    }
  ResetGameArchive();
  return entries;
}
