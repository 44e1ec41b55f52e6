// Setup's sound part: the card set-up routines of the card menus and the
// sound, music and RTS tests, all through the sound library
// (platform/audio.h).
//
// The library is started only for one test and shut down at its end.  While
// a test runs, the waiting loops' event pump also drives the library's clock
// for the null and capture outputs: by real time, or under the manual clock
// by one 120th of a second a pass plus what the key script's wait= tokens
// add.  Every failure of the library is shown in a window and the menus go
// on; a failed card set-up also sets the sound card to none.
#pragma once

#include <cstdint>

// The card menus' routines (card number as in the configuration file).
void SetupSound(int32_t card);
void SetupMusic(int32_t card);
// The menus' tests; the argument is not used.
void TestSound(int32_t);
void TestMusic(int32_t);
void TestRTS(int32_t);
// The configured cards become the current entries of the card menus.
void InitializeSoundAndMusic();
// The voices menu offers as many entries as the card has voices, 1 to 8.
void SetVoicesMenuEntries(int32_t maxVoices);
