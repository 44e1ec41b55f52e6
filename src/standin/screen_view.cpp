// STAND-IN for the screen module (palettes, shade tables, gamma, video mode)
// and the view (3-D world from the viewed player's eye, or its start before
// it has a body; no interpolation, prediction, messages or automap drawing).  Replaced by the
// view issue (22); see standin.h.
#include <cstdio>
#include <cstring>

#include "src/dreko.h"
#include "src/engine/display.h"
#include "src/engine/draw2d.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/palette.h"
#include "src/engine/render.h"
#include "src/lib/console.h"
#include "src/lib/error.h"
#include "src/lib/gfx.h"
#include "src/lib/resource.h"
#include "src/network.h"
#include "src/shell.h"
#include "src/standin/standin.h"
#include "src/warp.h"

static constexpr char kSourceName[] = "src\\screen";

// scrSetGamma records the level here even when it cannot build a palette yet, so scrSetGameMode
// can apply it again later.
int32_t gGamma = 0;
int32_t gGammaLevels = 0;
int32_t gViewSize = 0;
// viewToggleMap moves this between 3 and 4, and viewDrawStatus draws the border only in
// kViewModeNormal.
int32_t gViewMode = 3;
int32_t gMapZoom = 1024;
int32_t gScreenTilt = 0;
int32_t gDeliriumTurn = 0;
int32_t gDeliriumPitch = 0;
MessageList gMessageList;
Automap gAutomap;
uint8_t gAutomapTracking = 0;
char gMessageLine[128];

namespace {

constexpr const char* kPalettes[] = {"DREKO", "WATER", "BEAST", "SEWER", "INVULN1"};
constexpr const char* kShadeTables[] = {"NORMAL", "SATURATE", "BEAST",   "TOMMY", "SPIDER3",
                                        "GRAY",   "GRAYISH",  "SPIDER1", "SPIDER2", "FLAME",
                                        "COLD",   "P1",       "P2",      "P3",    "P4"};
constexpr int32_t kEyeHeight = 6144;

const uint8_t* gBasePalette[5];
const uint8_t* gGammaTable = nullptr;
int32_t gCurrentPalette = 0;
uint8_t gPalette[768];
// Set by scrSetGamma and cleared by StandinApplyPalette, so an unchanged palette is not written to
// the DAC again.
bool gPaletteChanged = false;
uint8_t gSentPalette[768];  // last written to the DAC
uint8_t gFadeStart[768];
uint8_t gFadeTarget[3];

// Nothing here unlocks the entry, because the callers keep the pointer in globals or pass it to
// the engine. A missing entry gives null and leaves size as it was, so callers start it at 0.
const uint8_t* LockEntry(const char* name, const char* type, uint32_t* size = nullptr) {
  DictEntry* h = gSysRes.Lookup(name, type);
  if (!h) return nullptr;
  if (size) *size = gSysRes.Size(h);
  return static_cast<const uint8_t*>(gSysRes.Lock(h));
}

}  // namespace

// Stops at the first missing resource. The palettes come first, since scrSetGamma can only build
// gPalette from a filled gBasePalette.
void StandinReadPalettes() {
  conPrintf("Loading palettes");
  for (int i = 0; i < 5; i++) {
    gBasePalette[i] = LockEntry(kPalettes[i], "PAL");
    if (!gBasePalette[i]) {
      ThrowError("%s.PAL not found (RFF files may be wrong version)", kPalettes[i]);
      return;
    }
  }
  // The first palette also becomes the engine's own: 256 colours of 3 bytes make 768.
  std::memcpy(enginepalette, gBasePalette[0], 768);
  shadecount = 64;
  paletteloaded = 1;
  scrLoadShadeTables();
  conPrintf("Loading translucency table");
  const uint8_t* trans = LockEntry("TRANS", "TLU");
  if (!trans) {
    ThrowError("TRANS.TLU not found");
    return;
  }
  settranstable(const_cast<uint8_t*>(trans));
}

void scrLoadShadeTables() {
  for (int i = 0; i < 15; i++) {
    uint32_t size = 0;
    const uint8_t* plu = LockEntry(kShadeTables[i], "PLU", &size);
    if (!plu) {
      ThrowError("%s.PLU not found", kShadeTables[i]);
      return;
    }
    // shadecount is 64 and each shade maps 256 colours, so a table must hold exactly 16384 bytes
    // or lookups would run past its end.
    if (size != 64 * 256) {
      ThrowError("Incorrect PLU size");
      return;
    }
    shadelookup[i] = const_cast<uint8_t*>(plu);
  }
}

// The DAC is written only after a change, while Glide gets the palette on each call.
void StandinApplyPalette() {
  if (gPaletteChanged) {
    gfxLoadDAC(0, 256, gPalette);
    // scrSetupFade starts from this copy. scrFadeAmount does not update it, so a new fade starts
    // from the last full palette and not from a half-faded one.
    std::memcpy(gSentPalette, gPalette, sizeof gSentPalette);
  }
  glideLoadPalette(gPalette);
  gPaletteChanged = false;
}

void scrSetupFade(uint8_t red, uint8_t green, uint8_t blue) {
  std::memcpy(gFadeStart, gSentPalette, sizeof gFadeStart);
  gFadeTarget[0] = red;
  gFadeTarget[1] = green;
  gFadeTarget[2] = blue;
}

// Takes the current gPalette as the start and keeps the colour of the last scrSetupFade, so an
// amount of 0 shows gPalette itself.
void scrSetupUnfade() { std::memcpy(gFadeStart, gPalette, sizeof gFadeStart); }

// The amount is a 16.16 fraction: 0 gives the start palette, 65536 the target colour. A component
// of 200 fading to 0 at 32768 becomes 200 - 100 = 100.
void scrFadeAmount(int32_t t) {
  uint8_t faded[768];
  for (int i = 0; i < 768; i++) {
    int64_t start = gFadeStart[i];
    faded[i] = uint8_t(start + (((gFadeTarget[i % 3] - start) * t) >> 16));
  }
  gfxLoadDAC(0, 256, faded);
  glideLoadPalette(gPalette);
}

void scrLoadGamma() {
  conPrintf("Initializing engine");
  enginestartup();
  conPrintf("Loading gamma correction table");
  uint32_t size = 0;
  gGammaTable = LockEntry("gamma", "DAT", &size);
  if (!gGammaTable || size < 256) {
    ThrowError("Gamma table not found");
    return;
  }
  // The table is one row of 256 bytes for each level, so 4096 bytes would give 16 levels. The
  // count must be set before scrSetGamma, which asserts against it.
  gGammaLevels = int32_t(size / 256);
  gCurrentPalette = 0;
  scrSetGamma(0);
}

void scrCreateStdColors() {}

// Sends each base component through the level's row: at level 2 a component of 10 reads byte 522.
// Only gPalette changes here; the hardware sees it at the next StandinApplyPalette.
void scrSetGamma(int32_t level) {
  dassert(level < gGammaLevels);
  gGamma = level;
  const uint8_t* base = gBasePalette[gCurrentPalette];
  if (!base || !gGammaTable) return;
  for (int i = 0; i < 768; i++) gPalette[i] = gGammaTable[level * 256 + base[i]];
  gPaletteChanged = true;
}

void scrSetGameMode(int32_t mode, int32_t width, int32_t height) {
  // Zero means success. If the requested mode fails, mode 2 is tried at the same size, and only a
  // second failure is an error.
  if (setdisplaymode(uint8_t(mode), width, height) != 0 && setdisplaymode(2, width, height) != 0) {
    ThrowError("Standard video mode failed.");
    return;
  }
  fillview(0);
  scrShowPage();
  // Marks the palette as changed, so the next StandinApplyPalette writes the DAC again after the
  // mode switch.
  scrSetGamma(gGamma);
}

void scrShowPage() { presentframe(); }

void viewInit() {}

void StandinSetWindowSize(int32_t size) {
  gViewSize = size;
  // The window covers the whole screen whatever the size. Before a video mode has set xdim and
  // ydim there is nothing to lay out.
  if (xdim > 0 && ydim > 0) setviewwindow(0, 0, xdim - 1, ydim - 1);
}

void viewDrawScreen() {
  int viewed = gViewIndex >= 0 && gViewIndex < kMaxPlayers ? gViewIndex : 0;
  // The viewed player's eye once it has a body.
  const PlayerRecord& p = gPlayerTable[viewed];
  if (SpriteRec* body = playerSprite(&p)) {
    // The eye sits inside its own body: hidden for the frame.
    uint16_t flags = body->flags;
    // This is the live sprite, so the saved flags must go back, but only after the masked layer
    // has been drawn.
    body->flags = uint16_t(flags | 0x8000);
    // The mask keeps the angle inside the 2048-unit circle, so 2100 becomes 52. A horizon of 0
    // looks level, at 100.
    renderview(body->x, body->y, p.eyeZ, body->angle & 2047, 100 + p.horizon, body->sectnum);
    rendermaskedlayer();
    body->flags = flags;
    return;
  }
  const StartZone& s = gStartZone[viewed];
  // Without a usable start sector there is no place to look from, so the screen is only cleared.
  if (s.sector < 0 || s.sector >= numsectors) {
    fillview(0);
    return;
  }
  // Heights grow downwards, so subtracting raises the eye above the floor.
  renderview(s.x, s.y, floorzatpoint(s.sector, s.x, s.y) - kEyeHeight, s.angle, 100, s.sector);
  rendermaskedlayer();
}

void viewToggleMap(int32_t mode) {
  if (mode == 3) {
    gViewMode = 4;
  } else {
    gViewMode = 3;
    viewSetWindowSize(gViewSize);
  }
}

void viewClearInterpolations() {}
void viewSavePrevious(int32_t) {}
void viewResetPrediction() {}
void viewUpdatePrediction(const PlayerInput*) { gPredictTail++; }
void viewCorrectPrediction() {}
void viewSetMessageLine(const char* text) {
  // Text beyond 127 characters is cut. Null clears the line, and an empty line prints nothing.
  std::snprintf(gMessageLine, sizeof gMessageLine, "%s", text ? text : "");
  // Not drawn yet: the line goes to standard output.
  if (gMessageLine[0]) std::printf("%s\n", gMessageLine);
}

void MessageList::Clear() { count = 0; }
void MessageList::SetPosition(int32_t nx, int32_t ny) {
  x = nx;
  y = ny;
}

void automapSetFollow(int32_t follow) { gAutomap.follow = uint8_t(follow ? 1 : 0); }

void viewLoadingScreen(int32_t, const char* title, const char* line1, const char* line2) {
  conPrintf("%s %s %s", title ? title : "", line1 ? line1 : "", line2 ? line2 : "");
  scrShowPage();
}
