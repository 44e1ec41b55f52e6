// Memory hooks through which the sound library takes its memory from the
// resource heap.
#pragma once

enum { USRHOOKS_Ok = 0, USRHOOKS_Error = -1 };

int USRHOOKS_GetMem(void** ptr, unsigned long size);
int USRHOOKS_FreeMem(void* ptr);
