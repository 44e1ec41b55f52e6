// Small file helpers, memory figures and the shift-register random number.
#pragma once

#include <cstdint>

// Exactly n bytes through an open handle; false on a short transfer.
bool ReadExact(int handle, void* buffer, int32_t n);
bool WriteExact(int handle, const void* buffer, int32_t n);

// The first n bytes of a file (a longer file is fine); false when the file
// cannot be opened or holds fewer bytes.
bool ReadFileBytes(const char* name, void* buffer, int32_t n);
// Creates or replaces the file with n bytes; false when that fails.
bool WriteFileBytes(const char* name, const void* buffer, int32_t n);

// Copies the line at *cursor into dest (at most n - 1 characters, the line
// feed kept when it fits), skips the rest of the line and returns the start of
// the next one, which is also stored in *cursor.  Null at the end of the text.
const char* ReadLineFromBuffer(char* dest, int32_t n, const char** cursor);

// Path edits in place within a buffer of `capacity` bytes.  The extension may
// be given with or without its dot.  A result that would not fit is a fatal
// error naming the path.
void EnsureExtension(char* path, int32_t capacity, const char* ext);
void ReplaceExtension(char* path, int32_t capacity, const char* ext);

// Byte counts from the free-memory record (page counts x 4096).
int64_t PhysicalMemorySize();
int64_t FreeLinearSpace();
int64_t FreeMemorySize();

// 0..32767 from a shift register of its own; for visual variety only.
int32_t ShiftRandom();
// The seed is 1 at start; tests put it back.
void SetShiftRandomSeed(uint32_t seed);
