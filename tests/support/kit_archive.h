// The game archive (gSysRes) on the sample content kit's DREKO.RFF, with a
// resource heap of the tests' own.
#pragma once

#include <new>
#include <string>

#include "src/lib/qheap.h"
#include "src/lib/resource.h"

// Opens the kit's archive once per test program.
inline bool OpenKitArchive() {
  static bool opened = false;
  if (opened) return gSysRes.handle >= 0;
  opened = true;
  if (!Resource::heap) Resource::heap = new QHeap(64 << 20);
  gSysRes.~Resource();
  new (&gSysRes) Resource();
  std::string rff = std::string(DREKO_CONTENT_DIR) + "/DREKO.RFF";
  gSysRes.Open(rff.c_str(), nullptr);
  return gSysRes.handle >= 0;
}

// Installs the tests' resource heap (made on first use) and leaves gSysRes
// empty.
inline void ResetGameArchive() {
  static QHeap* heap = nullptr;
  if (!heap) {
    heap = new QHeap(64 << 20);
    Resource::heap = heap;
  }
  gSysRes.~Resource();
  new (&gSysRes) Resource();
}

// Opens gSysRes afresh on the kit's archive, with the loose files that match
// the pattern in the kit's folder (none when null).
inline void ReopenKitArchive(const char* loose = nullptr) {
  ResetGameArchive();
  std::string rff = std::string(DREKO_CONTENT_DIR) + "/DREKO.RFF";
  std::string pattern = loose ? std::string(DREKO_CONTENT_DIR) + "/" + loose : std::string();
  gSysRes.Open(rff.c_str(), loose ? pattern.c_str() : nullptr);
}
