/*
 * Gives the other modules a fatal error exit, command-line and number parsing, byte swapping, an
 * in-place sort and checked memory calls. Failures in the parsing and memory routines end in
 * Error, which normally shuts the program down but returns when a hook is installed. For that case
 * these routines carry on after the call with a defined result. The allocator, hook and shut-down
 * function are module-wide state.
 */
#include "src/lib/util_lib.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <strings.h>

#include "platform/args.h"
#include "platform/exit.h"
#include "src/lib/shown.h"

namespace {
void (*ShutDown)() = nullptr;
int32_t gErrorInProgress = 0;
UtilAllocator gAlloc = {std::malloc, std::realloc, std::free};
ErrorHook gErrorHook = nullptr;
}  // namespace

UtilAllocator utilSetAllocator(const UtilAllocator& allocator) {
  UtilAllocator old = gAlloc;
  gAlloc = allocator;
  return old;
}

ErrorHook utilSetErrorHook(ErrorHook hook) {
  ErrorHook old = gErrorHook;
  gErrorHook = hook;
  return old;
}

void utilResetState() {
  ShutDown = nullptr;
  gErrorInProgress = 0;
  gAlloc = {std::malloc, std::realloc, std::free};
  gErrorHook = nullptr;
}

void RegisterShutdownFunction(void (*shutdown)()) { ShutDown = shutdown; }

void Error(const char* fmt, ...) {
  char message[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  if (gErrorHook) {
    gErrorHook(message);
    return;
  }
  // An Error raised by the shut-down function itself returns here, so the clean-up runs on instead
  // of recursing. The flag is therefore set before ShutDown is called.
  if (gErrorInProgress) return;
  gErrorInProgress = 1;
  if (ShutDown) ShutDown();
  // The user's terminal comes back first, so that the message stays in view.
  plt::RunRestoreHooks();
  ShownPrintf(stdout, "%s\n", message);
  std::fflush(stdout);
  plt::ExitRun(1, message);
}

int CheckParm(const char* name) {
  int count = plt::ArgCount();
  // The original counter was 8 bits wide.
  for (int i = 1; i < count && i < 256; i++) {
    const char* word = plt::ArgValue(i);
    // A copy, because the cut below writes into it; words are compared by their first 127
    // characters at most.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", word);
    char* piece = buffer;
    while (*piece == '\\' || *piece == '-' || *piece == '/') piece++;
    // Ends the word at the next switch character, so "-dev/x" compares as "dev".
    piece[std::strcspn(piece, "\\-/")] = '\0';
    if (strcasecmp(piece, name) == 0) return i;
  }
  return 0;
}

int32_t ParseHex(const char* text) {
  uint32_t value = 0;
  for (const char* p = text; *p; p++) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    else {
      Error("Bad hex number: %s", text);
      return int32_t(value);
    }
    // Digits beyond eight push the first ones out: "123456789" gives 0x23456789.
    value = (value << 4) + uint32_t(digit);
  }
  return int32_t(value);
}

int32_t ParseNum(const char* text) {
  if (text[0] == '$') return ParseHex(text + 1);
  if (text[0] == '0' && text[1] == 'x') return ParseHex(text + 2);
  return int32_t(std::atol(text));
}

int16_t MotoShort(int16_t value) {
  uint16_t v = uint16_t(value);
  return int16_t(uint16_t((v >> 8) | (v << 8)));
}

int32_t MotoLong(int32_t value) { return int32_t(__builtin_bswap32(uint32_t(value))); }

int16_t IntelShort(int16_t value) { return value; }

int32_t IntelLong(int32_t value) { return value; }

// Max-heap sort that moves elements only through the caller's swap; equal elements may change
// their order.
void HeapSort(char* base, int32_t count, int32_t width, int (*compare)(char*, char*),
              void (*swap)(char*, char*)) {
  auto at = [&](int32_t i) { return base + i * width; };
  auto siftDown = [&](int32_t root, int32_t end) {
    while (2 * root + 1 < end) {
      int32_t child = 2 * root + 1;
      // The larger child must move up, or the new parent would be smaller than its other child.
      if (child + 1 < end && compare(at(child + 1), at(child)) > 0) child++;
      if (compare(at(child), at(root)) <= 0) return;
      swap(at(root), at(child));
      root = child;
    }
  };
  // Elements from count / 2 on have no children, so with five elements the first root sifted is 1.
  for (int32_t i = count / 2 - 1; i >= 0; i--) siftDown(i, count);
  for (int32_t end = count - 1; end > 0; end--) {
    swap(at(0), at(end));
    siftDown(0, end);
  }
}

void* SafeMalloc(int32_t size) {
  void* p = gAlloc.alloc(size_t(uint32_t(size)));
  if (!p) Error("SafeMalloc failure for %lu bytes", (unsigned long)uint32_t(size));
  return p;
}

// The usable size can exceed the size requested.
int32_t SafeMallocSize(void* block) { return block ? int32_t(malloc_usable_size(block)) : 0; }

void SafeRealloc(void** block, int32_t size) {
  // Kept apart from *block, so a failure does not lose the caller's old pointer.
  void* p = gAlloc.realloc(*block, size_t(uint32_t(size)));
  if (!p) {
    Error("SafeRealloc failure for %ld bytes", long(size));
    return;
  }
  *block = p;
}

void SafeFree(void* block) {
  if (!block) Error("SafeFree : Tried to free a freed pointer\n");
  gAlloc.free(block);
}
