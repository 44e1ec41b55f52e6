// The shell services the game answers: the input poll and the key routine
// go to the network layer and the controls; the configuration, palettes and
// window size to the stand-ins; the cut scenes to the credits module; the
// rest stay the recording doubles until their modules exist.  The view does
// not show messages yet: they are also written to standard output.  See
// standin.h.
#include <cstdio>

#include "src/controls.h"
#include "src/credits.h"
#include "src/network.h"
#include "src/shell.h"
#include "src/standin/standin.h"

void StandinReadPalettes();
void StandinApplyPalette();
void StandinSetWindowSize(int32_t size);
void StandinReadSetup();

namespace {

class GameServices : public ShellDoubles {
 public:
  void NetPollInput() override { netPollInputDue(); }
  int32_t CtrlKeyEvent(int32_t code, int32_t pressed) override { return ctrlKeyFilter(code, pressed); }
  void ReadSetup() override { StandinReadSetup(); }
  void ScrReadPalettes() override { StandinReadPalettes(); }
  void ScrApplyPalette() override { StandinApplyPalette(); }
  void ViewSetWindowSize(int32_t size) override { StandinSetWindowSize(size); }
  void ViewPostMessage(const char* text) override {
    ShellDoubles::ViewPostMessage(text);
    if (text && *text) std::printf("%s\n", text);
  }
  void MoviePlay(const char* file, int32_t sound) override { creditsMoviePlay(file, sound); }
  void MoviePlayWithAudioFile(const char* file, const char* soundFile) override {
    creditsMoviePlayWithAudioFile(file, soundFile);
  }
  void CreditsClearScreen() override { creditsClear(); }
};

GameServices gServices;

}  // namespace

void standinInstallServices() { shellInstall(&gServices); }
