// STAND-IN for CD audio (this platform has no drive; issue 31).  See
// standin.h.
#include "src/standin/standin.h"

bool gCDAvailable = false;

bool CDAllocBuffers() { return true; }
bool CDFindDrive() { return false; }
void CDResetDrive() {}
bool CDHasAudio() { return false; }
int32_t CDReadDisc() { return -1; }
void CDPlayTrack(int32_t) {}
void CDSetupVolume() {}
void CDPoll() {}
void CDTick() {}
void CDStop() {}
void CDFreeBuffers() {}
