// The engine's file layer.  No group file is ever registered in the programs,
// so every open goes to the disk; a nonzero search flag asks for group files
// only and therefore finds nothing.
#pragma once

#include <cstdint>

constexpr int kMaxGroupFiles = 4;
constexpr int kMaxOpenFiles = 64;

// Handle 0..63 (free handles are taken from 63 down), or -1.
int groupopen(const char* name, int searchFlag);
// Bytes read, or -1 for a bad handle or a failed read.
int32_t groupread(int handle, void* buffer, int32_t length);
void groupclose(int handle);
