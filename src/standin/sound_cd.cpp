// STAND-IN for sound (nothing plays; the sound issue, 27, builds the real
// module and the mix capture of DREKO_AUDIO_OUT), CD audio (this platform
// has no drive; issue 31) and the online services (none exist here; issue
// 30).  See standin.h.
#include "src/standin/standin.h"

bool gCDAvailable = false;

void sndStartup(bool) {}
void sndShutdown() {}
void sfxInit() {}
void sndReleaseChannels() {}
void sndPlaySong(const char*, bool) {}
void sndFadeSong(int32_t) {}
void ambientInit() {}
void ambientProcess() {}
void sfxUpdate3D() {}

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

int32_t mpathInit() { return -1; }
int32_t engageInit() { return -1; }
int32_t heatInit() { return -1; }
int32_t tenDrekoInit() { return -1; }
void tenPreGame() {}
