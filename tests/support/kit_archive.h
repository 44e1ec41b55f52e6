// Opens the game archive (gSysRes) on the sample content kit's DREKO.RFF, once
// per test program, with a resource heap of its own.
#pragma once

#include <new>
#include <string>

#include "lib/qheap.h"
#include "lib/resource.h"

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
