/*
 * Stands in for the shell's services with an object that does no real work and notes its calls in
 * one shared record, as a count, the latest arguments or both. Callers reach the current services
 * through shellServices, which gives the doubles until shellInstall puts another object in place.
 * The record is read through shellCalls and cleared by shellResetCalls.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "src/lib/error.h"
#include "src/shell.h"

namespace {
ShellDoubles gDoubles;
ShellCalls gCalls;
ShellServices* gServices = &gDoubles;

// Cuts text that does not fit and still ends it: with size 8, eleven characters are stored as
// seven and a NUL. Null text is stored as an empty string.
void CopyText(char* dest, size_t size, const char* text) {
  std::snprintf(dest, size, "%s", text ? text : "");
}
}  // namespace

// Returns the previous services so that the caller can put them back later. Null selects the
// doubles, so gServices is never null. The object is not owned here and must outlive its use.
ShellServices* shellInstall(ShellServices* services) {
  ShellServices* old = gServices;
  gServices = services ? services : &gDoubles;
  return old;
}

ShellServices& shellServices() { return *gServices; }
ShellDoubles& shellDoubles() { return gDoubles; }
ShellCalls& shellCalls() { return gCalls; }

void shellResetCalls() {
  // Rebuilt in place because the record holds atomics, which cannot be copied by assignment.
  // References from shellCalls stay good, but no double may run meanwhile.
  gCalls.~ShellCalls();
  new (&gCalls) ShellCalls();
}

void ShellDoubles::NetPollInput() { gCalls.netPollInput.fetch_add(1, std::memory_order_relaxed); }

int32_t ShellDoubles::CtrlKeyEvent(int32_t code, int32_t pressed) {
  gCalls.lastKeyCode.store(code, std::memory_order_relaxed);
  gCalls.lastKeyPressed.store(pressed, std::memory_order_relaxed);
  // Counted last, with release order: a reader that loads this count with acquire and sees the new
  // event also sees its code and pressed state, or later ones.
  gCalls.keyEvents.fetch_add(1, std::memory_order_release);
  return code;
}

void ShellDoubles::ReadSetup() { gCalls.readSetup++; }
void ShellDoubles::ScrReadPalettes() { gCalls.scrReadPalettes++; }
void ShellDoubles::ScrApplyPalette() { gCalls.scrApplyPalette++; }

void ShellDoubles::ViewPostMessage(const char* text) {
  gCalls.messages++;
  CopyText(gCalls.lastMessage, sizeof gCalls.lastMessage, text);
}

void ShellDoubles::ViewTrackValue(void* address, int32_t kind) {
  gCalls.trackedValues++;
  gCalls.lastTrackedAddress = address;
  gCalls.lastTrackedKind = kind;
}

void ShellDoubles::ViewBackupSpriteLoc(int32_t sprite, SpriteRec*) {
  gCalls.spriteBackups++;
  gCalls.lastBackupSprite = sprite;
}

void ShellDoubles::ViewInterpolateWall(int32_t wall, WallRec*) {
  gCalls.wallInterpolations++;
  gCalls.lastInterpolatedWall = wall;
}

void ShellDoubles::ViewInterpolateSector(int32_t sector, SectorRec*) {
  gCalls.sectorInterpolations++;
  gCalls.lastInterpolatedSector = sector;
}

void ShellDoubles::ViewDecorateSprites(int32_t camX, int32_t camY, int32_t camZ) {
  gCalls.decorateSprites++;
  gCalls.lastCamera[0] = camX;
  gCalls.lastCamera[1] = camY;
  gCalls.lastCamera[2] = camZ;
}

void ShellDoubles::ViewSetWindowSize(int32_t size) { gCalls.windowSize = size; }

void ShellDoubles::MenuCollectLevelTitles() { gCalls.levelTitles++; }

void ShellDoubles::MoviePlay(const char* file, int32_t sound) {
  gCalls.movies++;
  CopyText(gCalls.lastMovie, sizeof gCalls.lastMovie, file);
  gCalls.lastMovieSound = sound;
  // Cleared so that the name from an earlier MoviePlayWithAudioFile does not seem to belong to
  // this movie.
  gCalls.lastMovieAudio[0] = '\0';
}

void ShellDoubles::MoviePlayWithAudioFile(const char* file, const char* soundFile) {
  gCalls.movies++;
  CopyText(gCalls.lastMovie, sizeof gCalls.lastMovie, file);
  gCalls.lastMovieSound = -1;
  CopyText(gCalls.lastMovieAudio, sizeof gCalls.lastMovieAudio, soundFile);
}

void ShellDoubles::CreditsClearScreen() { gCalls.screenClears++; }
