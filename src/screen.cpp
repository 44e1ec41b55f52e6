/*
 * Builds the palette to display by running a base palette through one gamma table, and hands the
 * result to the DAC and the accelerator in a later, separate step. Start-up order matters:
 * scrLoadGamma starts the engine, which loads the palettes on the way, and then locks the gamma
 * tables that scrSetGamma depends on. scrSetPalette and scrSetGamma both end in gPalette and raise
 * gPaletteChanged, which scrSendPalette reads and clears. Fades work on copies and write straight
 * to the DAC, so neither gPalette nor gDacPalette is altered by them.
 */
#include "src/screen.h"

#include <algorithm>
#include <cstring>

#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/glide.h"
#include "src/engine/palette.h"
#include "src/engine/render.h"
#include "src/lib/console.h"
#include "src/lib/error.h"
#include "src/lib/gfx.h"
#include "src/lib/resource.h"
#include "src/lib/vga.h"
#include "src/shell.h"

static constexpr char kSourceName[] = "src\\screen";

int32_t gCurrentPalette = 0;
// May hold a configured level before any table is loaded; scrLoadGamma clamps it once the number
// of levels is known.
int32_t gGamma = 0;
// 0 means that no gamma table is loaded.
int32_t gGammaLevels = 0;
uint8_t gStdColor[kStdColors];

namespace {

// The order is that of BasePalette, so an enum value finds its archive name by index: kPalBeast is
// 2 and gives BEAST.
constexpr const char* kPaletteNames[kBasePalettes] = {"DREKO", "WATER", "BEAST", "SEWER", "INVULN1"};
// The position of a name is its slot in shadelookup, so reordering the list changes which table a
// lookup number selects.
constexpr const char* kShadeNames[kShadeTables] = {"NORMAL", "SATURATE", "BEAST",   "TOMMY", "SPIDER3",
                                                   "GRAY",   "GRAYISH",  "SPIDER1", "SPIDER2", "FLAME",
                                                   "COLD",   "P1",       "P2",      "P3",    "P4"};
constexpr uint8_t kStdRgb[16][3] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};
constexpr uint8_t kStdGreys[16] = {241, 226, 211, 196, 181, 166, 151, 136, 120, 105, 90, 75, 60, 45, 30, 15};
constexpr int32_t kDisplayMode6 = 6;

// Points into locked archive data, not at copies, so an entry is useless once its archive is gone.
const uint8_t* gBasePalette[kBasePalettes];
const uint8_t* gGammaTable = nullptr;
uint8_t gPalette[kPaletteBytes];
bool gPaletteChanged = false;
// What scrLoadDac last wrote. Fade steps bypass it, so during a fade it differs from what the DAC
// really holds.
uint8_t gDacPalette[kPaletteBytes];
uint8_t gFadeStart[kPaletteBytes];
// Outlives the fade that set it: scrSetupUnfade replaces the start palette alone and comes back
// from this same colour.
uint8_t gFadeTarget[3];
int32_t gFrameTint[3];
// Stays 0 until scrSetGameMode has accepted a mode.
int32_t gDisplayMode = 0;

// The locked data of (name, type), or null when the entry is missing; a
// present entry whose size fails the check is fatal with sizeMessage.
const uint8_t* LockChecked(const char* name, const char* type, bool (*sizeOk)(uint32_t), const char* sizeMessage,
                           uint32_t* size = nullptr) {
  DictEntry* h = gSysRes.Lookup(name, type);
  if (!h) return nullptr;
  uint32_t n = gSysRes.Size(h);
  if (!sizeOk(n)) {
    ThrowError("%s", sizeMessage);
    return nullptr;
  }
  if (size) *size = n;
  return static_cast<const uint8_t*>(gSysRes.Lock(h));
}

bool PaletteSize(uint32_t n) { return n == uint32_t(kPaletteBytes); }
bool ShadeSize(uint32_t n) { return n == uint32_t(kShadeTableBytes); }
bool FogSize(uint32_t n) { return n == uint32_t(kFogTableBytes); }
bool TransSize(uint32_t n) { return n == uint32_t(kTransTableBytes); }
// Each gamma level is one 256-byte map from component to component, so the file must hold a whole
// number of them and at least one.
bool GammaSize(uint32_t n) { return n >= 256 && n % 256 == 0; }

}  // namespace

void scrLoadGamma() {
  // The engine's start-up locks the palettes again; any held from an
  // archive opened before are gone with it.
  for (const uint8_t*& base : gBasePalette) base = nullptr;
  gGammaTable = nullptr;
  gGammaLevels = 0;
  conPrintf("Initializing engine");
  // The palettes are loaded during this call. gGammaTable is still null at that point, so
  // scrLoadPalettes skips the gamma step and the displayed palette is built by the scrSetGamma
  // call below.
  enginestartup();
  gCurrentPalette = 0;
  // The level read from the configuration stays; only the tables are new.
  const int32_t configured = gGamma;
  conPrintf("Loading gamma correction table");
  uint32_t size = 0;
  gGammaTable = LockChecked("gamma", "DAT", GammaSize, "Incorrect gamma table size", &size);
  if (!gGammaTable) {
    ThrowError("Gamma table not found");
    return;
  }
  // A table of 4096 bytes gives 16 levels, numbered 0 to 15; a configured level of 20 is then
  // clamped to 15.
  gGammaLevels = int32_t(size / 256);
  scrSetGamma(scrClampGamma(configured));
}

uint8_t scrFindClosestColor(int32_t r, int32_t g, int32_t b) {
  // Before the base palettes are locked, the engine's own palette is searched instead.
  const uint8_t* pal = gBasePalette[0] ? gBasePalette[0] : enginepalette;
  int32_t best = 0, bestDist = INT32_MAX;
  for (int32_t i = 0; i < 256; i++) {
    int32_t dg = pal[3 * i + 1] - g, dr = pal[3 * i] - r, db = pal[3 * i + 2] - b;
    int32_t d = dg * dg;
    // The sum only grows, so a candidate is dropped as soon as one or two components already reach
    // the best distance. Testing with >= rather than > is what keeps the lowest index among
    // equals.
    if (d >= bestDist) continue;
    d += dr * dr;
    if (d >= bestDist) continue;
    d += db * db;
    if (d >= bestDist) continue;
    best = i;
    bestDist = d;
    if (d == 0) break;
  }
  return uint8_t(best);
}

// The results are indexes into base palette 0, so this has to run again if that palette's contents
// change. Slots 0 to 15 take the text colours and 16 to 31 the greys.
void scrCreateStdColors() {
  for (int i = 0; i < 16; i++) gStdColor[i] = scrFindClosestColor(kStdRgb[i][0], kStdRgb[i][1], kStdRgb[i][2]);
  for (int i = 0; i < 16; i++) gStdColor[16 + i] = scrFindClosestColor(kStdGreys[i], kStdGreys[i], kStdGreys[i]);
}

void scrLoadPalettes() {
  conPrintf("Loading palettes");
  for (int i = 0; i < kBasePalettes; i++) {
    gBasePalette[i] = LockChecked(kPaletteNames[i], "PAL", PaletteSize, "Incorrect PAL size");
    if (!gBasePalette[i]) {
      ThrowError("%s.PAL not found (RFF files may be wrong version)", kPaletteNames[i]);
      return;
    }
  }
  std::memcpy(enginepalette, gBasePalette[0], kPaletteBytes);
  // Matches kShadeTableBytes, which is 64 shades of 256 bytes each.
  shadecount = 64;
  paletteloaded = 1;
  scrLoadShadeTables();
  conPrintf("Loading translucency table");
  const uint8_t* trans = LockChecked("TRANS", "TLU", TransSize, "Incorrect TLU size");
  if (!trans) {
    ThrowError("TRANS.TLU not found");
    return;
  }
  settranstable(const_cast<uint8_t*>(trans));
  // Palettes loaded after the gamma tables take the gamma at once.
  if (gGammaTable) scrSetGamma(gGamma);
}

void scrLoadShadeTables() {
  if (gFogMode) {
    const uint8_t* fog = LockChecked("FOG", "FLU", FogSize, "Incorrect FLU size");
    if (!fog) {
      ThrowError("FOG.FLU not found");
      return;
    }
    // All slots share the one fog table, so in this mode the lookup number of a surface makes no
    // difference to its shading.
    for (int i = 0; i < kShadeTables; i++) shadelookup[i] = const_cast<uint8_t*>(fog);
    skyvisibility = 3072;
    return;
  }
  for (int i = 0; i < kShadeTables; i++) {
    const uint8_t* plu = LockChecked(kShadeNames[i], "PLU", ShadeSize, "Incorrect PLU size");
    if (!plu) {
      ThrowError("%s.PLU not found", kShadeNames[i]);
      return;
    }
    shadelookup[i] = const_cast<uint8_t*>(plu);
  }
}

void scrSetPalette(int32_t n) {
  dassert(n >= 0 && n < kBasePalettes);
  // The clamp keeps the index inside gBasePalette even where the assertion does not stop the
  // program.
  gCurrentPalette = std::clamp(n, 0, kBasePalettes - 1);
  scrSetGamma(gGamma);
}

// With no levels loaded the upper bound would be -1, below the lower one, which std::clamp does
// not allow; the max makes it 0.
int32_t scrClampGamma(int32_t n) { return std::clamp(n, 0, std::max(gGammaLevels - 1, 0)); }

void scrSetGamma(int32_t nGamma) {
  // gGammaLevels is 0 until scrLoadGamma has locked the table, so before then not even level 0
  // satisfies this.
  dassert(nGamma < gGammaLevels);
  gGamma = nGamma;
  const uint8_t* base = gBasePalette[gCurrentPalette];
  // The level is already stored here, so it is remembered even when there is nothing yet to build
  // a palette from.
  if (!base || !gGammaTable || nGamma < 0 || nGamma >= gGammaLevels) return;
  const uint8_t* table = gGammaTable + size_t(nGamma) * 256;
  // At level 3, a base component of 100 becomes byte 3 * 256 + 100 = 868 of the gamma data. Red,
  // green and blue go through the same map.
  for (int i = 0; i < kPaletteBytes; i++) gPalette[i] = table[base[i]];
  gPaletteChanged = true;
}

void scrLoadDac(const uint8_t* palette) {
  gfxLoadDAC(0, 256, palette);
  // A caller may pass scrDacPalette() back in; copying a buffer onto itself with memcpy is
  // undefined, hence the test.
  if (palette != gDacPalette) std::memcpy(gDacPalette, palette, kPaletteBytes);
}

void scrSendPalette() {
  // Returning before the flag is cleared leaves a pending change pending.
  if (gDisplayMode == kDisplayMode6) return;
  if (gPaletteChanged) scrLoadDac(gPalette);
  glideLoadPalette(gPalette);
  gPaletteChanged = false;
}

// The fade starts from the last palette sent through scrLoadDac, not from gPalette, which may hold
// a change not yet sent.
void scrSetupFade(uint8_t red, uint8_t green, uint8_t blue) {
  std::memcpy(gFadeStart, gDacPalette, kPaletteBytes);
  gFadeTarget[0] = red;
  gFadeTarget[1] = green;
  gFadeTarget[2] = blue;
}

// Meant to be followed by scrFadeAmount with falling amounts: 65536 shows the fade colour and 0
// shows gPalette.
void scrSetupUnfade() { std::memcpy(gFadeStart, gPalette, kPaletteBytes); }

void scrFadeAmount(int32_t t) {
  uint8_t faded[kPaletteBytes];
  for (int i = 0; i < kPaletteBytes; i++) {
    int64_t start = gFadeStart[i];
    // t is a 16.16 fraction, and i % 3 picks the target's red, green or blue. From 200 towards 0
    // at t = 32768 the step is -100, giving 100. For t from 0 to 65536 the result stays between
    // start and target, so the cast loses nothing.
    faded[i] = uint8_t(start + (((gFadeTarget[i % 3] - start) * t) >> 16));
  }
  gfxLoadDAC(0, 256, faded);
  glideLoadPalette(gPalette);
}

void scrSetGameMode(int32_t mode, int32_t width, int32_t height) {
  // The frame is drawn at the size asked for; the window scales it.
  glideForce512 = 0;
  // A non-zero result is a failure. Mode 2 is then tried at the same size, and mode is overwritten
  // so that the checks below judge the mode really set.
  if (setdisplaymode(uint8_t(mode), width, height) != 0) {
    if (setdisplaymode(2, width, height) != 0) {
      ThrowError("Standard video mode failed.");
      return;
    }
    mode = 2;
  }
  if (mode == kDisplayMode6 && (width != 320 || height != 200)) {
    ThrowError("Specified video mode doesn't support %dx%d resolution!", int(width), int(height));
    return;
  }
  if (mode != 1 && mode != 2 && mode != kDisplayMode6) {
    ThrowError("Unsupported video mode (%d) passed to scrSetGameMode.", int(mode));
    return;
  }
  gDisplayMode = mode;
  if (!vgaFindDriver(320, 200, 256, kVgaChain256)) {
    ThrowError("Spire driver not found");
    return;
  }
  // Gives the 2-D drawing the address, size and row length of the new frame buffer; the old page
  // would no longer match it. The clip is then opened to the whole frame before it is cleared and
  // shown.
  if (framebuffer) vgaSetPage(0, framebuffer, xdim, ydim, bytesperrow);
  gfxClipTo(0, 0, xdim, ydim);
  fillview(0);
  scrShowPage();
  // Rebuilds gPalette and marks it changed, so the next scrSendPalette writes the DAC again after
  // the mode switch.
  scrSetPalette(gCurrentPalette);
}

void scrShowPage() {
  // The tint must be set before the frame is presented and zeroed after it, both in the glue and
  // here, or it would carry over into the next frame.
  glideSetFrameTint(gFrameTint[0], gFrameTint[1], gFrameTint[2]);
  presentframe();
  glideSetFrameTint(0, 0, 0);
  gFrameTint[0] = gFrameTint[1] = gFrameTint[2] = 0;
}

const uint8_t* scrCurrentPalette() { return gPalette; }
const uint8_t* scrDacPalette() { return gDacPalette; }
bool scrPaletteChanged() { return gPaletteChanged; }

void scrSetFrameTint(int32_t red, int32_t green, int32_t blue) {
  gFrameTint[0] = std::clamp(red, -255, 255);
  gFrameTint[1] = std::clamp(green, -255, 255);
  gFrameTint[2] = std::clamp(blue, -255, 255);
}

void screenResetState() {
  for (const uint8_t*& base : gBasePalette) base = nullptr;
  gGammaTable = nullptr;
  gGammaLevels = 0;
  gCurrentPalette = 0;
  gGamma = 0;
  gPaletteChanged = false;
  std::memset(gDacPalette, 0, sizeof gDacPalette);
  gFrameTint[0] = gFrameTint[1] = gFrameTint[2] = 0;
  gDisplayMode = 0;
  // The 2-D drawing's driver and page, which the game mode pointed at a
  // frame buffer that is freed with the engine.
  vgaResetState();
  gfxResetState();
}
