// STAND-IN: the shell services that the stand-in modules (and the cut
// scenes) answer; the rest stay the recording doubles until their modules
// exist.  See standin.h.
#include "src/credits.h"
#include "src/shell.h"
#include "src/standin/standin.h"

void StandinReadPalettes();
void StandinApplyPalette();
void StandinSetWindowSize(int32_t size);
void StandinReadSetup();
int32_t StandinKeyEvent(int32_t code, int32_t pressed);

namespace {

class GameServices : public ShellDoubles {
 public:
  void NetPollInput() override { netPollInputStandIn(); }
  int32_t CtrlKeyEvent(int32_t code, int32_t pressed) override { return StandinKeyEvent(code, pressed); }
  void ReadSetup() override { StandinReadSetup(); }
  void ScrReadPalettes() override { StandinReadPalettes(); }
  void ScrApplyPalette() override { StandinApplyPalette(); }
  void ViewSetWindowSize(int32_t size) override { StandinSetWindowSize(size); }
  void MoviePlay(const char* file, int32_t sound) override { creditsMoviePlay(file, sound); }
  void MoviePlayWithAudioFile(const char* file, const char* soundFile) override {
    creditsMoviePlayWithAudioFile(file, soundFile);
  }
  void CreditsClearScreen() override { creditsClear(); }
};

GameServices gServices;

}  // namespace

void standinInstallServices() { shellInstall(&gServices); }
