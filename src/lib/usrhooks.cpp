/*
 * Wraps the resource cache's allocator in status codes; a failed allocation leaves the caller's
 * pointer untouched.
 */
#include "src/lib/usrhooks.h"

#include "src/lib/resource.h"

int USRHOOKS_GetMem(void** ptr, unsigned long size) {
  void* p = Resource::CacheAlloc(int64_t(size));
  if (!p) return USRHOOKS_Error;
  *ptr = p;
  return USRHOOKS_Ok;
}

int USRHOOKS_FreeMem(void* ptr) {
  if (!ptr) return USRHOOKS_Error;
  Resource::CacheFree(ptr);
  return USRHOOKS_Ok;
}
