/*
 * Runs the setup program from its title screen to its exit or to the launch of the game. SetupMain
 * starts the screen, windows and keyboard, then DoMainMenu settles which configuration file to
 * use, reads it and alternates between the main and quit menus until SaveSetup is decided. The
 * launch functions save the settings first, then build a command line, write it to a file and end
 * the process, so they do not come back to the menus. The file name and user level are globals
 * that the launch code turns into options.
 */
#include "setup/setup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

#include "platform/args.h"
#include "platform/dosfs.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/spawn.h"
#include "platform/terminal.h"
#include "platform/textscreen.h"
#include "platform/timer.h"
#include "setup/config.h"
#include "setup/menu_lib.h"
#include "setup/menus.h"
#include "setup/mnu_util.h"
#include "setup/text_lib.h"
#include "setup/time_dos.h"
#include "setup/wndo_lib.h"
#include "src/lib/file_lib.h"
#include "src/lib/keyboard.h"
#include "src/lib/shown.h"
#include "src/lib/util_lib.h"
#include "src/lib/vidmsdos.h"

char setupfilename[64] = "DREKO.CFG";
// -1 means undecided and keeps the loop in DoMainMenu running; 1 saves the settings before
// leaving, and other values leave without saving.
int32_t SaveSetup = -1;
// When empty, LaunchWords adds no -map option.
char UserLevel[16] = "";

namespace {

constexpr char kProgramName[] = "Dreko Setup";
constexpr char kLaunchFile[] = "launch.tmp";
// Twenty files take the letters a to t, so one key press can pick each of them.
constexpr int32_t kMaxSetupFiles = 20;
constexpr int32_t kCountdownRate = 19;  // counts a second
constexpr int32_t kCountdownSeconds = 10;

int ResolveKeyName(const char* name) { return KB_StringToScanCode(name); }

// Ctrl+C ends setup where it stands, as it ends any program in a terminal:
// the user's screen back first, and nothing saved.
void OnInterrupt() {
  plt::RunRestoreHooks();
  std::printf("\nSetup interrupted (Ctrl+C): the settings were not saved.\n");
}

// A pause the user should see; the manual clock takes no time.
void Delay(int32_t ms) {
  plt::TextPresent();
  if (plt::GetTimerMode() == plt::TimerMode::Manual) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Frame around the lines printed just before, whose last line ended on the
// cursor's row.
void FrameAbove(int32_t rows, int32_t type) {
  int32_t x, y;
  GetCursor(&x, &y);
  // The frame needs a free row above the text. One line printed on row 1 leaves the cursor on row
  // 2, and rows = 2 then frames rows 0 to 2; three lines need rows = 4.
  TextFrame(0, y - rows, maxtextwidth - 1, y, type, 7, 0);
}

// A name that does not fit is refused rather than cut, since a cut name would mean a different
// file. The longest accepted name has 63 characters.
void SetSetupFileName(const char* name) {
  if (std::strlen(name) >= sizeof setupfilename) {
    Error("The setup file name %.40s... is too long: at most %d characters\n", name,
          int(sizeof setupfilename - 1));
    return;
  }
  std::snprintf(setupfilename, sizeof setupfilename, "%s", name);
}

std::vector<std::string> ListSetupFiles(const char* mask) {
  std::vector<std::string> names;
  for (const plt::FoundFile& f : plt::FindFiles(mask))
    if (f.name.size() < sizeof setupfilename) names.push_back(f.name);
  // The same order on every run, whatever the case of the names.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  // Cut after sorting, so the first twenty names in order are the ones kept.
  if (names.size() > size_t(kMaxSetupFiles)) names.resize(kMaxSetupFiles);
  return names;
}

// The list, then the countdown; returns the chosen name or the default.
std::string ChooseSetupFile(const std::vector<std::string>& names) {
  std::printf("\n");
  printfcentered("Multiple Configuration Files Encountered\n");
  FrameAbove(2, 1);
  std::printf("\n");
  std::printf("Please choose a configuration file from the following list by pressing its\n");
  std::printf("corresponding letter:\n\n");
  // The names as the screen's cells show them (the console is the screen).
  for (size_t i = 0; i < names.size(); i++) {
    char letter = char('a' + i);
    std::string shown = plt::TextToCells(names[i]);
    if (strcasecmp(names[i].c_str(), kDefaultSetupFile) == 0)
      std::printf("%c. %s <DEFAULT>\n", letter, shown.c_str());
    else
      std::printf("%c. %s\n", letter, shown.c_str());
  }
  std::printf("\n");
  std::printf("(%s will be used if no selection is made within 10 seconds.)\n\n", kDefaultSetupFile);
  // Keys pressed before the list appeared must not choose a file.
  KB_FlushKeyboardQueue();
  KB_ClearKeysDown();
  std::atomic<int32_t> counter{0};
  int32_t timer = TIME_AddTimer(kCountdownRate, &counter);
  std::string chosen = kDefaultSetupFile;
  // The count at which the next number is due: 9 is shown at 0, 8 at 19 and 0 at 171, and the wait
  // ends at 190. The inner loop catches up if several seconds passed between two looks at the
  // counter.
  int32_t nextSecond = 0;
  int32_t left = kCountdownSeconds - 1;
  // With 3 names this is 'c'. The list must not be empty.
  char last = char('a' + names.size() - 1);
  for (;;) {
    int32_t count = counter.load();
    while (count >= nextSecond && left >= 0) {
      std::printf("%ld seconds left. \r", long(left));
      // The line ends in a carriage return, not a newline, so it has to be flushed to show at
      // once.
      std::fflush(stdout);
      left--;
      nextSecond += kCountdownRate;
    }
    if (count >= kCountdownRate * kCountdownSeconds) break;
    if (KB_KeyWaiting()) {
      // Time up while the key came: the key is left for the menus.
      if (counter.load() >= kCountdownRate * kCountdownSeconds) continue;
      char ch = KB_Getch();
      // An extended key's code is no letter.
      if (ch == 0) {
        // Drops the second half of the extended key, which could otherwise be taken for a letter.
        KB_Getch();
        continue;
      }
      if (ch >= 'a' && ch <= last) {
        chosen = names[size_t(ch - 'a')];
        break;
      }
      continue;
    }
    ServiceEvents();
  }
  // The timer holds the address of the local counter, so it must be removed before this function
  // returns.
  TIME_RemoveTimer(timer);
  std::printf("\n\n");
  return chosen;
}

// The launch file separates words by blanks, so a blank inside a word would split it in two. The
// casts to uint8_t keep bytes above 127 from counting as negative, and so as control characters.
void CheckLaunchWord(const std::string& word) {
  for (char c : word) {
    if (uint8_t(c) > ' ' && uint8_t(c) != 0x7F) continue;
    Error("Cannot launch: the word \"%s\" holds a blank or a control character\n", word.c_str());
    return;
  }
}

// Runs the program in place and comes back. The screen is saved at two bytes a cell, 4000 bytes
// for 80 x 25, before text mode ends, and is put back once text mode and keyboard have been
// restarted.
void RunDirect(const char* program) {
  int32_t width = maxtextwidth, height = maxtextheight;
  std::vector<uint8_t> screen(size_t(width * height * 2));
  SaveTextBackground(0, 0, width, height, screen.data());
  ShutdownTextMode();
  KB_Shutdown();
  std::printf("launching %s\n", program);
  std::fflush(stdout);
  std::string why;
  if (!plt::SpawnAndWait(program, &why)) {
    ShownPrintf(stdout, "Spawn Error: %s\n", why.c_str());
    std::printf("\n< Press a key to continue >\n");
    std::fflush(stdout);
    // Waits so that the message can be read before text mode takes the screen again.
    plt::ConsoleGetch();
  }
  StartTextMode();
  KB_Startup();
  RestoreTextBackground(0, 0, width, height, screen.data());
}

}  // namespace

int32_t SetupMain(int argc, char** argv) {
  // Must come before Title, which already looks for the "?" parameter.
  plt::SetArgs(argc, argv);
  plt::SetInterruptHandler(OnInterrupt);
  plt::StartWatchdogFromEnvironment();
  plt::KbdSetKeyNameResolver(ResolveKeyName);
  if (!Title()) {
    ShutdownTextMode();
    ShutdownWindows();
    KB_Shutdown();
    return 0;
  }
  RegisterShutdownFunction(ShutDown);
  StartWindows();
  KB_Startup();
  // The menus can be left only by keys, so setup stops here if neither a script nor a terminal can
  // supply them.
  if (!plt::KbdScriptActive() && !plt::KbdInputPossible()) {
    Error("No keyboard: standard input is not a terminal and no key script is set\n");
    return 1;
  }
  DoMainMenu();
  ShutdownTextMode();
  ShutdownWindows();
  KB_Shutdown();
  std::printf("\nType %s to play %s\n", "DREKO", "Dreko");
  return 0;
}

constexpr int kScreenColumns = 80, kScreenRows = 25;

// Returns 1 to go on to the menus, and 0 when setup should end, as after the help screen.
int32_t Title() {
  bool help = CheckParm("?") != 0;
  StartTextMode();
  // A smaller terminal would cut the screens off: say how big it must be.
  int rows = 0, columns = 0;
  // The size is asked for only when a terminal shows the screen; if it cannot be read, setup goes
  // on.
  if (plt::TextPresenterActive() == plt::PresenterKind::Terminal && plt::TermWindowSize(&rows, &columns) &&
      (columns < kScreenColumns || rows < kScreenRows)) {
    Error("Setup needs a terminal of at least %d x %d characters;\n"
          "this one is %d x %d.  Make it larger and start setup again.\n",
          kScreenColumns, kScreenRows, columns, rows);
    return 0;
  }
  std::printf("\n");
  printfcentered("%s%s%s\n", kProgramName, " V", kSetupVersion);
  FrameAbove(2, 2);
  std::printf("\n");
  if (!help) return 1;
  std::printf("\n");
  std::printf("   Command Line Paramaters\n");
  std::printf("      SETUPFILE - <filename> specify setup file to use\n");
  std::printf("      ?         - you're looking at it\n");
  FrameAbove(4, 1);
  std::printf("\npress any key to continue\n");
  // SetupMain closes text mode right after this returns, so the help waits for a key first.
  plt::ConsoleGetch();
  return 0;
}

void ShutDown() {
  ShutdownTextMode();
  ShutdownWindows();
  KB_Shutdown();
}

// The order matters: ReadSetup needs the file name settled, and the menus and the key list are set
// up before it runs. Leaving the quit menu with SaveSetup still at -1 leads back to the main menu.
void DoMainMenu() {
  GetSetupFilename();
  DrawBackground();
  SetupMenus();
  InitKeyDefList();
  ReadSetup();
  while (SaveSetup == -1) {
    HandleMenu(MainMenu);
    HandleMenu(QuitMenu);
    if (SaveSetup == 1) WriteSetup();
  }
  FreeKeyDefList();
}

// A name after SETUPFILE wins; otherwise several matching files bring up the list, a single one is
// taken without asking, and with none the default stays.
void GetSetupFilename() {
  SetSetupFileName(kDefaultSetupFile);
  const char* dot = std::strrchr(kDefaultSetupFile, '.');
  // The mask takes the default name's extension, so a default ending in .CFG searches for *.CFG.
  std::string mask = std::string("*") + (dot ? dot : "");
  std::vector<std::string> names = ListSetupFiles(mask.c_str());
  if (int32_t at = CheckParm("SETUPFILE")) {
    const char* name = plt::ArgValue(at + 1);
    if (!name) {
      Error("SETUPFILE needs the name of a setup file after it\n");
      return;
    }
    SetSetupFileName(name);
    // Emptying the list skips both choices below, which would replace the name just set.
    names.clear();
  }
  if (names.size() > 1)
    SetSetupFileName(ChooseSetupFile(names).c_str());
  else if (names.size() == 1)
    SetSetupFileName(names[0].c_str());
  std::printf("Using Setup file: %s\n", plt::TextToCells(setupfilename).c_str());
  Delay(250);
}

void DrawBackground() {
  TextBox(0, 1, maxtextwidth - 1, maxtextheight - 2, 176, 0, 8);
  DrawBorder(0);
  DrawBorder(maxtextheight - 1);
  char line[64];
  std::snprintf(line, sizeof line, "%s%s%s", kProgramName, " Version ", kSetupVersion);
  DrawString(1, 0, line, 0, 7);
}

void LaunchGame(int32_t) {
  static const char* const kExternal[] = {"-launch", "DREKO.EXE"};
  // Saved first, because LaunchProgram ends setup.
  WriteSetup();
  // For type 3 the external control program is launched instead and receives the game's file name
  // after -launch.
  if (ControllerType == 3)
    LaunchProgram(ExternalControlFilename, kExternal, 2, 0);
  else
    LaunchProgram("DREKO.EXE", nullptr, 0, 0);
}

void LaunchMultiPlayer(int32_t commtype) {
  WriteSetup();
  WriteCommitFile(commtype);
  if (ControllerType == 3) {
    const char* const words[] = {"-launch", ConnectType == 4 ? "GCOMMIT.EXE" : "COMMIT.EXE"};
    LaunchProgram(ExternalControlFilename, words, 2, 0);
  } else {
    LaunchProgram("COMMIT.EXE", nullptr, 0, 0);
  }
}

// Builds the line in a fixed order: program, the caller's words, setup's own arguments, then the
// setup file and the user level.
std::vector<std::string> LaunchWords(const char* program, const char* const* words, int32_t count) {
  std::vector<std::string> line;
  line.emplace_back(program);
  for (int32_t i = 0; i < count; i++) line.emplace_back(words[i]);
  for (int i = 1; i < plt::ArgCount(); i++) {
    std::string word = plt::ArgValue(i);
    // The game takes its options after a switch character only.
    if (strcasecmp(word.c_str(), "SETUPFILE") == 0) word = "-" + word;
    line.push_back(word);
  }
  // If the user gave SETUPFILE, the loop above has already copied it with its file name:
  // "SETUPFILE MY.CFG" became "-SETUPFILE MY.CFG". Otherwise the name settled in GetSetupFilename
  // is passed on.
  if (!CheckParm("SETUPFILE")) {
    line.emplace_back("-SETUPFILE");
    line.emplace_back(setupfilename);
  }
  if (UserLevel[0]) {
    char path[128];
    size_t n = std::strlen(UserPath);
    // Avoids a doubled backslash: both "MAPS" and "MAPS\" with level "A" give "MAPS\A". Testing n
    // first avoids reading before the start of an empty path.
    bool slash = n > 0 && UserPath[n - 1] == '\\';
    std::snprintf(path, sizeof path, "%s%s%s", UserPath, slash ? "" : "\\", UserLevel);
    line.emplace_back("-map");
    line.emplace_back(path);
  }
  return line;
}

// With direct set, only the program name is used: words and count are ignored, and control returns
// to the caller. Otherwise the call ends the process.
void LaunchProgram(const char* program, const char* const* words, int32_t count, int32_t direct) {
  if (direct) {
    RunDirect(program);
    return;
  }
  std::vector<std::string> line = LaunchWords(program, words, count);
  if (line.size() > size_t(kMaxLaunchWords)) {
    Error("Cannot launch: the command line has more than %d words\n", int(kMaxLaunchWords));
    return;
  }
  // All words are checked before the screen closes and the file is opened, so a refused word
  // leaves no partly written launch file.
  for (const std::string& word : line) CheckLaunchWord(word);
  ShutDown();
  int32_t handle = SafeOpenWrite(kLaunchFile, filetype_binary);
  for (const std::string& word : line) {
    SafeWrite(handle, word.data(), int32_t(word.size()));
    // A blank follows each word, the last one included.
    SafeWrite(handle, " ", 1);
  }
  // Closed before the exit, so the line is complete in the file when the process ends.
  SafeClose(handle);
  plt::ExitRun(0);
}
