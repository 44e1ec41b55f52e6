// Bottom of the support modules: Error, CheckParm, number parsing, byte
// order and the Safe* memory routines.
#pragma once

#include <cstddef>
#include <cstdint>

void RegisterShutdownFunction(void (*shutdown)());
void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int CheckParm(const char* name);
int32_t ParseHex(const char* text);
int32_t ParseNum(const char* text);
int16_t MotoShort(int16_t value);
int32_t MotoLong(int32_t value);
int16_t IntelShort(int16_t value);
int32_t IntelLong(int32_t value);
void HeapSort(char* base, int32_t count, int32_t width, int (*compare)(char*, char*),
              void (*swap)(char*, char*));
void* SafeMalloc(int32_t size);
int32_t SafeMallocSize(void* block);
void SafeRealloc(void** block, int32_t size);
void SafeFree(void* block);

// Allocator seam so that tests can make allocations fail.
struct UtilAllocator {
  void* (*alloc)(size_t);
  void* (*realloc)(void*, size_t);
  void (*free)(void*);
};
UtilAllocator utilSetAllocator(const UtilAllocator& allocator);
// Report-and-return mode: with a hook installed, Error formats its message,
// hands it to the hook and returns to its caller instead of ending the
// program.  For fuzzing and for hosts that must survive bad input.
using ErrorHook = void (*)(const char* message);
ErrorHook utilSetErrorHook(ErrorHook hook);
// Start state of the module (no shut-down function, no error in progress).
void utilResetState();
