/*
 * Connects the shell's service interface to the game's modules. servicesInstall hands the shell
 * one static object, and each override passes its call straight to a function of the module
 * concerned, so no state is kept here. Only message posting does more, since it also prints the
 * text.
 */
#include "src/services.h"

#include <cstdio>

#include "src/config.h"
#include "src/controls.h"
#include "src/credits.h"
#include "src/lib/shown.h"
#include "src/menu.h"
#include "src/network.h"
#include "src/screen.h"
#include "src/shell.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "src/viewsprite.h"

namespace {

// Services not overridden here keep the behaviour inherited from ShellDoubles.
class GameServices : public ShellDoubles {
 public:
  void NetPollInput() override { netPollInputDue(); }
  int32_t CtrlKeyEvent(int32_t code, int32_t pressed) override { return ctrlKeyFilter(code, pressed); }
  void ReadSetup() override { ReadSetupFile(); }
  void ScrReadPalettes() override { scrLoadPalettes(); }
  void ScrApplyPalette() override { scrSendPalette(); }
  void ViewPostMessage(const char* text) override {
    // The message list gets the text as passed in. Only the printed copy goes through ShownName,
    // and null or empty text prints nothing.
    gMessageList.Post(text);
    // A message line is one line on the terminal too, whatever a name in it holds.
    if (text && *text) std::printf("%s\n", ShownName(text).c_str());
  }
  void ViewTrackValue(void* address, int32_t kind) override { interpTrackValue(address, kind); }
  void ViewBackupSpriteLoc(int32_t nSprite, SpriteRec* s) override { interpBackupSpriteLoc(nSprite, s); }
  void ViewInterpolateWall(int32_t nWall, WallRec* w) override { interpWall(nWall, w); }
  void ViewInterpolateSector(int32_t nSector, SectorRec* s) override { interpSector(nSector, s); }
  void ViewDecorateSprites(int32_t camX, int32_t camY, int32_t camZ) override { viewDecorate(camX, camY, camZ); }
  void ViewSetWindowSize(int32_t size) override { viewSetWindow(size); }
  void MoviePlay(const char* file, int32_t sound) override { creditsMoviePlay(file, sound); }
  void MoviePlayWithAudioFile(const char* file, const char* soundFile) override {
    creditsMoviePlayWithAudioFile(file, soundFile);
  }
  void CreditsClearScreen() override { creditsClear(); }
  void MenuCollectLevelTitles() override { menuCollectTitles(); }
};

// Static, because the shell is given its address and the object must outlast the calls made
// through it.
GameServices gServices;

}  // namespace

void servicesInstall() { shellInstall(&gServices); }
