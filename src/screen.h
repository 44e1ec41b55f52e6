// The screen: the game's five palettes, the fifteen shade tables (or the fog
// table), the translucency table, the gamma tables, the 32 standard colours,
// palette fades on the VGA DAC, the video mode and the page flip.
//
// Contract:
// - Palettes are 256 R, G, B triples of 8-bit components in the archive and
//   everywhere here; the DAC gets them through gfxLoadDAC, which narrows
//   them itself.  Nothing converts twice.
// - A palette change is prepared in memory (scrSetPalette, scrSetGamma) and
//   sent once per main-loop pass by scrSendPalette (the shell's
//   scrApplyPalette): to the DAC when it changed, to the accelerator always.
// - The view's colour tint (pain, pick-up, blindness, drowning) reaches the
//   picture where the frame is presented: scrShowPage hands the tint set for
//   the frame to the glue and clears it, so only the frame it was set for
//   shows it.
// - Every resource is checked for presence and size where it is locked; a
//   missing or wrong-sized one is fatal with a message naming it.
#pragma once

#include <cstdint>

constexpr int kBasePalettes = 5;
constexpr int kShadeTables = 15;
constexpr int kStdColors = 32;
constexpr int32_t kPaletteBytes = 768;
constexpr int32_t kShadeTableBytes = 64 * 256;
constexpr int32_t kFogTableBytes = 256 * 256;
constexpr int32_t kTransTableBytes = 65536;

enum BasePalette : int32_t { kPalNormal = 0, kPalWater = 1, kPalBeast = 2, kPalSewer = 3, kPalInvuln = 4 };

extern int32_t gCurrentPalette;
extern int32_t gGamma;
extern int32_t gGammaLevels;
// The standard colours: the 16 of the text screen, then 16 greys from light
// to dark.
extern uint8_t gStdColor[kStdColors];

// Starts the engine (which loads the palettes through scrReadPalettes),
// palette 0, gamma 0, and locks the gamma tables.
void scrLoadGamma();
void scrCreateStdColors();
// Nearest base-palette colour by squared distance; the lowest index among
// equals; an exact match ends the search.
uint8_t scrFindClosestColor(int32_t r, int32_t g, int32_t b);
// The engine's palette hook (scrReadPalettes).
void scrLoadPalettes();
// Level start and after a load: the 15 PLU tables, or the fog table in every
// slot (gFogMode).
void scrLoadShadeTables();
void scrSetPalette(int32_t n);
// Asserts n < gGammaLevels; configured and menu values are clamped by their
// callers (scrClampGamma).
void scrSetGamma(int32_t n);
int32_t scrClampGamma(int32_t n);
// The shell's scrApplyPalette.
void scrSendPalette();
void scrSetupFade(uint8_t red, uint8_t green, uint8_t blue);
void scrSetupUnfade();
void scrFadeAmount(int32_t t);
void scrSetGameMode(int32_t mode, int32_t width, int32_t height);
void scrShowPage();

// The current palette (base through gamma), the one last written to the
// DAC, and whether the current one changed since it was sent.
const uint8_t* scrCurrentPalette();
const uint8_t* scrDacPalette();
bool scrPaletteChanged();
// Writes a palette to the DAC and remembers it as sent.
void scrLoadDac(const uint8_t* palette);
// Component offsets (-255..255) added to the next presented frame.
void scrSetFrameTint(int32_t red, int32_t green, int32_t blue);

// Start state (tests).
void screenResetState();
