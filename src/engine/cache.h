// The engine's own cache allocator is never set up: the game supplies tile
// memory.  Only the release call remains, and with no pieces it finds nothing.
#pragma once

void cacherelease(void* address);
