// The engine's own cache allocator: one block of memory divided into
// consecutive pieces.  Each piece is owned through the address of the owner's
// pointer variable, which the cache clears when it evicts the piece, and the
// owner's lock byte says how much the piece is worth keeping: 0 free or
// evictable at no cost, 1..199 evictable at a cost growing with the value,
// 200 and above never evictable.  The programs give the engine tile memory
// from the game instead, so the block list normally stays empty.
#pragma once

#include <cstdint>

constexpr int kMaxCachePieces = 4096;
constexpr uint8_t kCacheLockNever = 200;

// Makes the whole block (its 16-byte aligned part) one free piece.
void cacheinit(void* start, int32_t size);
// Gives *owner a piece of size bytes (rounded up to 16) at the lowest cost,
// evicting what lies there.  Sizes beyond the cache, a lock of 0 and a cache
// that is all locked up are fatal (cachereport).
void cacheallocate(void** owner, int32_t size, uint8_t* lock);
// Frees every piece whose owner's pointer holds address and merges it with
// free neighbours.  Nothing happens with an empty cache.
void cacherelease(void* address);
// Lowers by one the locks 2..199 of a sixteenth of the pieces per call.
void cacheage();
// Prints the piece table and ends the program.
[[noreturn]] void cachereport();
// The piece table as cachereport prints it, without ending the program.
void cacheprint();
int32_t cachepiececount();
