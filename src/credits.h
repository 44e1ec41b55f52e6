// Cut scenes: movies with their sound, palette fades and the clearing of the
// screen around them.  The world calls them through the shell's moviePlay,
// moviePlayWithAudioFile and creditsClearScreen (src/shell.h), which the
// game's services send here.
//
// A movie (platform/movie.h) plays full screen, centred at the largest whole
// scale that fits, each frame shown when its time has come on the game
// clock; its palette changes with every frame that brings one.  Its sound is
// a game sound or a WAV file, at full volume.  Esc ends it early and stops
// every sample channel; so does closing the window.  A movie on the CD drive
// ("D:\..." with the drive's letter, under the virtual disc's folder) is not
// played when the disc has no tracks or more than 20; any other movie stops
// CD audio first.  A movie that cannot be opened (missing, not a movie,
// damaged) is refused with a message on the console and shows nothing.
//
// The movie's memory comes from the resource heap in blocks aligned to 16
// bytes.
//
// Fades reset gGameClock and gLogicClock to 0: they are for cut scenes, never
// for a running level, whose events count on the logic clock.
#pragma once

#include <cstdint>

enum MovieResult : int32_t {
  kMoviePlayed = 0,
  kMovieCannotOpen = 1,
  kMovieNoScreen = 2,  // the screen is not set up, or smaller than the movie
  kMovieNotOnDisc = 3, // on the CD drive, and the disc is not the game's
};

// sound: a game sound id, -1 none.
int32_t creditsMoviePlay(const char* file, int32_t sound);
// wavFile: a WAV file to play from disk, null or empty for none.
int32_t creditsMoviePlayWithAudioFile(const char* file, const char* wavFile);
// Clears the screen to colour 0, shows it, then fades to black and back in
// one clock unit each.
void creditsClear();

// The palette on the VGA DAC from what was sent to it towards (red, green,
// blue), in steps every 2 clock units, until nTicks units have passed (the
// last step always reaches the colour); a typed key ends it early with
// false.  nTicks must be above 0.
bool FadePalette(int32_t red, int32_t green, int32_t blue, int32_t nTicks);
// From the colour of the last fade back to the current palette.
bool UnfadePalette(int32_t nTicks);

// The movie library's memory callbacks: nothing for size 0 or 0xFFFFFFFF;
// otherwise size + 16 bytes of the resource heap, moved up to a multiple of
// 16 by 1 to 16 bytes, the distance kept in the byte before.
void* movieAlloc(uint32_t size);
void movieFree(void* block);

// The movie clock the timer points at the game clock: gGameClock x 1024 /
// 120, the product taken as an unsigned 32-bit number.
uint32_t movieClockRead();
void movieSetTimerHooks();
