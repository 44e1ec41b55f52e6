/*
 * Drives setup in two ways: inside the test process, on a text screen held in memory with scripted
 * keys and a manual clock, or as a child process whose output and exit code are collected.
 * In-process tests start the screen first; SetupTree then adds a scratch working folder, fresh
 * menus and default settings, and undoes them in the opposite order. A hook shared through gCatch
 * and gCaught copies the screen once for each request. Results can be compared byte for byte with
 * golden files, which the same code rewrites when the environment asks for it.
 */
#include "tests/setup/setup_fixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "platform/timer.h"
#include "setup/config.h"
#include "setup/menu_lib.h"
#include "setup/menus.h"
#include "setup/mnu_util.h"
#include "setup/setup.h"
#include "setup/text_lib.h"
#include "setup/wndo_lib.h"
#include "src/lib/keyboard.h"
#include "src/lib/util_lib.h"
#include "src/lib/vidmsdos.h"
#include "tests/support/build_paths.h"

namespace {

bool gCatch = false;
std::string gCaught;

// Runs at each pump but does nothing unless a test has asked for a screen. Clearing the flag first
// makes it a single shot, so later pumps cannot overwrite the caught screen.
void CatchHook() {
  if (!gCatch) return;
  gCatch = false;
  gCaught = plt::TextScreenDump(true);
}

int Resolve(const char* name) { return KB_StringToScanCode(name); }

// A fatal error inside a test fails that test alone.
void ThrowError(const char* message) { throw std::runtime_error(message); }

}  // namespace

void SetupScreen::SetUp() {
  ::setenv("DREKO_TEXT_PRESENTER", "none", 1);
  plt::SetTimerMode(plt::TimerMode::Manual);
  plt::ResetInterruptVectors();
  plt::ResetBios();
  plt::AddPumpHook(CatchHook);
  utilSetErrorHook(ThrowError);
  plt::KbdSetKeyNameResolver(Resolve);
  plt::KbdLoadScript("");
  StartWindows();
  KEYBOARD_Startup();
  // Keys queued or held down by an earlier test must not reach this one.
  KB_FlushKeyboardQueue();
  KB_ClearKeysDown();
  KB_TurnKeypadOff();
  StartTextMode();
  // Test reports must stay on the real output.
  plt::ConsoleCaptureStop();
}

void SetupScreen::TearDown() {
  ShutdownTextMode();
  ShutdownWindows();
  KEYBOARD_Shutdown();
  plt::ResetInterruptVectors();
  // Taken away after the shutdown calls, so a fatal error in one of them still throws instead of
  // ending the whole test run.
  utilSetErrorHook(nullptr);
  // A catch that was asked for but never happened must not fire in the next test.
  gCatch = false;
}

void SetupScreen::Keys(const char* script) { plt::KbdLoadScript(script); }

void SetupScreen::CatchScreenAtNextKey() {
  // The old screen is dropped, so if no catch follows, CaughtScreen gives "" and not an earlier
  // test's text.
  gCaught.clear();
  gCatch = true;
}

std::string SetupScreen::CaughtScreen() { return gCaught; }

// One column can become several bytes of UTF-8, so an index into the result is not a column
// number. Use CharAt for a position.
std::string SetupScreen::Row(int row) {
  std::string out;
  for (int x = 0; x < maxtextwidth; x++) out += plt::Cp437ToUtf8(CharAt(x, row));
  return out;
}

// A cell is its character byte followed by its attribute byte: column 10 of row 5 is at (5 * 80 +
// 10) * 2 = 820. The position must lie on the screen.
uint8_t SetupScreen::CharAt(int x, int y) { return plt::ColourTextRam()[(y * plt::kTextColumns + x) * 2]; }
uint8_t SetupScreen::AttrAt(int x, int y) { return plt::ColourTextRam()[(y * plt::kTextColumns + x) * 2 + 1]; }

Menu* KeepMenu(Menu* menu) {
  // Never destroyed: the menus stay reachable to the end of the run.
  static auto* kept = new std::vector<Menu*>;
  kept->push_back(menu);
  return menu;
}

// Gives the addresses of the globals, not their values, so a list taken before SetupMenus still
// leads to the menus made afterwards.
std::vector<std::pair<const char*, Menu**>> AllMenus() {
  return {{"RTSMenu", &RTSMenu},
          {"UserLevelMenu", &UserLevelMenu},
          {"QuitMenu", &QuitMenu},
          {"ChangePortSpeedMenu", &ChangePortSpeedMenu},
          {"PortSetupMenu", &PortSetupMenu},
          {"ModemSetupMenu", &ModemSetupMenu},
          {"NetworkSetupMenu", &NetworkSetupMenu},
          {"MacrosSetupMenu", &MacrosSetupMenu},
          {"PhoneNumberMenu", &PhoneNumberMenu},
          {"NetworkGameMenu", &NetworkGameMenu},
          {"ModemGameMenu", &ModemGameMenu},
          {"SerialGameMenu", &SerialGameMenu},
          {"SoundFXMenu", &SoundFXMenu},
          {"MusicMenu", &MusicMenu},
          {"SoundSetupMenu", &SoundSetupMenu},
          {"BlasterAddressMenu", &BlasterAddressMenu},
          {"BlasterTypeMenu", &BlasterTypeMenu},
          {"BlasterInterruptMenu", &BlasterInterruptMenu},
          {"Blaster8DmaMenu", &Blaster8DmaMenu},
          {"Blaster16DmaMenu", &Blaster16DmaMenu},
          {"BlasterSetupMenu", &BlasterSetupMenu},
          {"NumVoicesMenu", &NumVoicesMenu},
          {"NumBitsMenu", &NumBitsMenu},
          {"NumChannelsMenu", &NumChannelsMenu},
          {"MixRateMenu", &MixRateMenu},
          {"BlasterEmuAddressMenu", &BlasterEmuAddressMenu},
          {"MidiPortMenu", &MidiPortMenu},
          {"ControllerChoiceMenu", &ControllerChoiceMenu},
          {"SetupMouseMenu", &SetupMouseMenu},
          {"SetupHatButtonsMenu", &SetupHatButtonsMenu},
          {"SetupJoystickMenu", &SetupJoystickMenu},
          {"SetupGamePadButtonsMenu", &SetupGamePadButtonsMenu},
          {"SetupGamePadMenu", &SetupGamePadMenu},
          {"SetupExternalMenu", &SetupExternalMenu},
          {"AdvancedMouseMenu", &AdvancedMouseMenu},
          {"AdvancedJoystickMenu", &AdvancedJoystickMenu},
          {"AdvancedRudderMenu", &AdvancedRudderMenu},
          {"AdvancedControlMenu", &AdvancedControlMenu},
          {"ControlMenu", &ControlMenu},
          {"VesaSetupMenu", &VesaSetupMenu},
          {"DisplaySetupMenu", &DisplaySetupMenu},
          {"MainMenu", &MainMenu}};
}

void SetupTree::SetUp() {
  SetupScreen::SetUp();
  dir_ = std::make_unique<TempDir>();
  // From here relative file names, such as that of the configuration, fall in the scratch folder.
  cd_ = std::make_unique<ScopedChdir>(dir_->path());
  // Menus of an earlier test stay reachable; each test starts afresh.
  for (auto& [name, menu] : AllMenus())
    if (*menu) KeepMenu(*menu);
  // Assigns the menu globals anew, so the old pointers had to be kept first.
  SetupMenus();
  FreeKeyDefList();
  InitKeyDefList();
  ::unsetenv("BLASTER");
  SetDefaults();
  VesaBufferMode = 0;
  SaveSetup = -1;
}

void SetupTree::TearDown() {
  FreeKeyDefList();
  SetupScreen::TearDown();
  // The working directory is left before the folder is removed, the reverse of the order in SetUp.
  cd_.reset();
  dir_.reset();
}

std::string ReadGolden(const std::string& name) {
  // Binary, so that carriage returns count in the comparison. A file that cannot be opened gives
  // "".
  std::ifstream f(std::string(SETUP_TEST_DIR) + "/golden/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void ExpectGolden(const std::string& name, const std::string& actual) {
  const char* update = std::getenv("DREKO_UPDATE_GOLDENS");
  // Only the value "1" rewrites. The test then passes without comparing anything.
  if (update && std::string(update) == "1") {
    std::ofstream f(std::string(SETUP_TEST_DIR) + "/golden/" + name, std::ios::binary);
    f << actual;
    return;
  }
  std::string golden = ReadGolden(name);
  // ReadGolden gives "" for a missing and for an empty file, so both are refused. The assertion
  // leaves only this function; the calling test goes on.
  ASSERT_FALSE(golden.empty()) << "no golden file " << name;
  EXPECT_EQ(actual, golden) << "differs from golden/" << name;
}

std::string SetupProgram() { return std::string(DREKO_BIN_DIR) + "/setup"; }

SetupRun RunSetup(const std::string& dir, const std::vector<std::string>& args, const std::string& keys,
                  const std::vector<std::string>& env) {
  // The exit code stays -1 if the pipe cannot be made or a signal ends the child.
  SetupRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  std::string program = SetupProgram();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    // Standard input is at its end from the start, so the program cannot wait for someone at the
    // terminal.
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    // 126 means the folder could not be entered, and 127 below that the program could not be run.
    // _exit skips the test process's exit handlers and its copied output buffers.
    if (::chdir(dir.c_str()) != 0) _exit(126);
    ::unsetenv("BLASTER");
    ::unsetenv("DREKO_KEYS_FILE");
    ::unsetenv("DREKO_TEXT_ROWS");
    ::setenv("DREKO_TIMER", "manual", 1);
    ::setenv("DREKO_TEXT_PRESENTER", "none", 1);
    ::setenv("DREKO_WATCHDOG", "30", 1);
    // No sound device: the null output, or a capture a test names.
    ::setenv("DREKO_AUDIO", "none", 1);
    ::unsetenv("DREKO_AUDIO_OUT");
    ::setenv("DREKO_KEYS", keys.c_str(), 1);
    // Applied after the settings above, so a test's entries win over them.
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      // True when '=' is the last character: "A=" has it at 1 and a size of 2, so A is removed,
      // while "A=b" sets it.
      if (eq + 1 == e.size())
        ::unsetenv(e.substr(0, eq).c_str());
      else
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(program.data());
    // execv wants writable strings, so the constant arguments are copied. The copy must not change
    // once argv points into it.
    std::vector<std::string> words = args;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  ::close(fds[1]);
  // The parent's write end is closed by now, or the read would never see the end. All output is
  // read before waiting, since a child facing a full pipe would block for good.
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}
