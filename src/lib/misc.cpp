/*
 * Wraps platform calls for exact file transfers, path edits and memory figures, and adds a line
 * reader and a random generator. The groups are independent; the seed is the only state kept
 * between calls.
 */
#include "src/lib/misc.h"

#include <cstring>
#include <string>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "src/lib/error.h"

static constexpr char kSourceName[] = "src\\misc";

static uint32_t gShiftSeed = 1;

bool ReadExact(int handle, void* buffer, int32_t n) { return n >= 0 && plt::FileReadExact(handle, buffer, n); }

bool WriteExact(int handle, const void* buffer, int32_t n) { return n >= 0 && plt::FileWriteExact(handle, buffer, n); }

bool ReadFileBytes(const char* name, void* buffer, int32_t n) {
  dassert(buffer != NULL);
  int fd = plt::FileOpen(name, plt::kFileRead);
  if (fd < 0) return false;
  bool ok = ReadExact(fd, buffer, n);
  plt::FileClose(fd);
  return ok;
}

bool WriteFileBytes(const char* name, const void* buffer, int32_t n) {
  dassert(buffer != NULL);
  // A negative count would turn into a huge size_t below.
  if (n < 0) return false;
  return plt::WriteFileAtomic(name, buffer, size_t(n));
}

const char* ReadLineFromBuffer(char* dest, int32_t n, const char** cursor) {
  const char* p = *cursor;
  if (p == nullptr || *p == '\0') return nullptr;
  int32_t i = 0;
  if (n > 0) {
    while (i < n - 1 && *p != '\n' && *p != '\0') dest[i++] = *p++;
    // The line feed is kept only if room for the NUL remains: "abc\n" with n = 5 gives "abc\n",
    // with n = 4 "abc". Either way the cursor passes the line feed. With n of 0 or less, dest is
    // untouched but the line is still skipped.
    if (*p == '\n' && i < n - 1) {
      dest[i++] = '\n';
      p++;
    } else {
      while (*p != '\n' && *p != '\0') p++;
      if (*p == '\n') p++;
    }
    dest[i] = '\0';
  } else {
    while (*p != '\n' && *p != '\0') p++;
    if (*p == '\n') p++;
  }
  *cursor = p;
  return p;
}

static void StorePath(char* path, int32_t capacity, const std::string& result) {
  // The NUL needs a byte too, so a capacity of 13 takes 12 characters. A refused result leaves
  // path unchanged.
  if (capacity <= 0 || result.size() >= size_t(capacity)) {
    ThrowError("Path too long: %s", result.c_str());
    return;
  }
  std::memcpy(path, result.c_str(), result.size() + 1);
}

void EnsureExtension(char* path, int32_t capacity, const char* ext) {
  plt::PathParts parts = plt::SplitPath(path);
  if (!parts.ext.empty()) return;
  StorePath(path, capacity, plt::MakePath(parts.drive, parts.dir, parts.name, ext));
}

void ReplaceExtension(char* path, int32_t capacity, const char* ext) {
  plt::PathParts parts = plt::SplitPath(path);
  StorePath(path, capacity, plt::MakePath(parts.drive, parts.dir, parts.name, ext));
}

int64_t PhysicalMemorySize() {
  plt::DpmiMemInfo info;
  plt::GetDpmiMemInfo(&info);
  return int64_t(info.totalPhysicalPages) * 4096;
}

int64_t FreeLinearSpace() {
  plt::DpmiMemInfo info;
  plt::GetDpmiMemInfo(&info);
  return int64_t(info.freeLinearPages) * 4096;
}

int64_t FreeMemorySize() {
  plt::DpmiMemInfo info;
  plt::GetDpmiMemInfo(&info);
  // The fallback is a byte count already, so it is not multiplied by the page size.
  if (info.totalFreePages > 0) return int64_t(info.maxLockedPages) * 4096;
  return int64_t(info.largestFreeBlock);
}

// From seed 1 the results start 2, 4, 8. The 32nd call shifts the top bit out, the feedback makes
// the seed 0x20000005, and the result is 5.
int32_t ShiftRandom() {
  bool carry = (gShiftSeed & 0x80000000u) != 0;
  gShiftSeed <<= 1;
  if (carry) gShiftSeed = (gShiftSeed ^ 0x20000004u) | 1u;
  return int32_t(gShiftSeed & 0x7FFF);
}

// A seed of 0 never yields a carry, so ShiftRandom would return 0 from then on.
void SetShiftRandomSeed(uint32_t seed) { gShiftSeed = seed; }
