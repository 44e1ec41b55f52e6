#include "setup/usrhooks.h"

#include <cstdlib>

int USRHOOKS_GetMem(void** ptr, unsigned long size) {
  // A block of no bytes is still a block the caller may free.
  void* block = std::malloc(size ? size : 1);
  if (!block) return USRHOOKS_Error;
  *ptr = block;
  return USRHOOKS_Ok;
}

int USRHOOKS_FreeMem(void* ptr) {
  if (!ptr) return USRHOOKS_Error;
  std::free(ptr);
  return USRHOOKS_Ok;
}
