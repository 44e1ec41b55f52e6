#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 of IEEE 802.3 as zlib computes it; 0 for no bytes.
uint32_t ComputeCRC32(const void* data, size_t length);
