#include "engine/cache.h"

void cacherelease(void* /*address*/) {}
