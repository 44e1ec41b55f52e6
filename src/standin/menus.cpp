// STAND-IN for the menus, message entry and end-of-level screen (no menu
// ever opens), saved games and demos (none are found or recorded), and the
// start-up hooks of the player, weapon and choke modules (no weapon
// animations are loaded).  See standin.h.
#include <cstdio>

#include "src/lib/console.h"
#include "src/standin/standin.h"

CDemo gDemo;
Choke gChoke;

void SetupMenus() {}
void menuCloseAll() {}
void menuOpenMain() {}
bool menuIsOpen() { return false; }
void menuProcessKeys() {}
void menuDraw() {}
void menuFreePreviews() {}
void LoadingScreen(const char* title, const char* line) { conPrintf("%s: %s", title, line); }
void msgEntryProcess() {}
void EndGameProcessKeys() {}
void EndGameDraw() {}

void ScanSaveSlots() {}

bool CDemo::Create(const char*) {
  std::printf("Demo recording is not available yet.\n");
  return false;
}
void CDemo::Finish() { recording = false; }
bool CDemo::SetupPlayback(const char* name) {
  if (name) {
    playbackNamed = true;
    std::printf("Demo playback is not available yet: %s\n", name);
  }
  return false;
}
void CDemo::ScanDemos() { demoCount = 0; }
void CDemo::NextDemo() {}
void CDemo::Playback() { playing = false; }
void CDemo::StopPlayback() { playing = false; }

void playerModuleInit() {}
void weaponLoadQavs() {}
void chokeOnHit() {}
void chokeLoad(Choke* choke, int32_t qavId, void (*)()) { choke->qavId = qavId; }
