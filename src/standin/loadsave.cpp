// STAND-IN for saved games and demos (issue 29): no saved game is written,
// read or found, and no demo is recorded or played.
#include <cstdio>

#include "platform/file.h"
#include "src/demo.h"
#include "src/loadsave.h"

// Answers requests for saved games and demos with a refusal. SaveGame and LoadGame print a notice
// and return false, LoadSaveError gives the same text, and the demo calls leave recording and
// playing off. Only the slot file names and captions are really worked out.
CDemo gDemo;
GameSettings gSaveGameSettings[kSaveSlots];
char gSaveSlotCaption[kSaveSlots][kSlotCaptionSize] = {"<Empty>", "<Empty>", "<Empty>", "<Empty>", "<Empty>",
                                                       "<Empty>", "<Empty>", "<Empty>", "<Empty>", "<Empty>"};

namespace {
const char kNotYet[] = "Saved games are not available yet.";
}

// Slot 3 gives "GAME0003.SAV", which with its terminator takes 13 of the 16 bytes.
void SaveSlotFileName(int slot, char out[16]) { std::snprintf(out, 16, "GAME00%02d.SAV", slot); }

bool SaveGame(const char* fileName) {
  std::printf("%s %s not written.\n", kNotYet, fileName ? fileName : "");
  return false;
}

bool LoadGame(const char* fileName) {
  std::printf("%s %s not read.\n", kNotYet, fileName ? fileName : "");
  return false;
}

const char* LoadSaveError() { return kNotYet; }

void ScanSaveSlots() {}

void RefreshSlotCaption(int slot) {
  if (slot < 0 || slot >= kSaveSlots) return;
  // Takes at most 15 characters of the title, and a slot out of range is ignored above.
  std::snprintf(gSaveSlotCaption[slot], kSlotCaptionSize, "%.15s", gSaveGameSettings[slot].saveTitle);
}

CDemo::CDemo() = default;
CDemo::~CDemo() = default;

bool CDemo::Create(const char*) {
  std::printf("Demo recording is not available yet.\n");
  return false;
}
void CDemo::Write(const PlayerInput*) {}
void CDemo::Finish() { recording = false; }
bool CDemo::SetupPlayback(const char* name) {
  // A null name fails without a message. A given name sets playbackNamed even though playback is
  // refused.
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
