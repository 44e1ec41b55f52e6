// Setup's memory hooks of the sound library (the routines the support
// library declares): setup has no resource heap, so the sound kit's blocks
// come from the program's ordinary heap.  USRHOOKS_GetMem gives -1 when the
// heap has no block of that size, USRHOOKS_FreeMem -1 for a null pointer.
// Linked before the support library, these stand in for its versions.
#pragma once

#include "src/lib/usrhooks.h"
