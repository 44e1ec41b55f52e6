// The setup program: title, choice of the configuration file, the main loop
// over the main and quit menus, and the launch of the game or of the
// multiplayer driver.
//
// Setup never runs the game itself: it writes the command line into
// launch.tmp (each word followed by one blank, no line end) and ends with
// exit code 0; whatever started setup runs that line.  A word with a blank or
// a control character cannot be carried by that line and is refused (fatal,
// no launch.tmp).  Every failure ends through Error with exit code 1, after
// ShutDown has given the terminal back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr char kDefaultSetupFile[] = "DREKO.CFG";
constexpr int32_t kMaxLaunchWords = 40;

extern char setupfilename[64];
extern int32_t SaveSetup;  // -1 keep running, 1 save and leave, 0 leave
extern char UserLevel[16];

// The whole program; main's arguments.
int32_t SetupMain(int argc, char** argv);
int32_t Title();
void ShutDown();
void DoMainMenu();
void GetSetupFilename();
void DrawBackground();
void LaunchGame(int32_t);
void LaunchMultiPlayer(int32_t commtype);
// direct 0: writes launch.tmp and ends the program; direct 1: runs the
// program (searched on the path, no arguments) and comes back to the menus.
void LaunchProgram(const char* program, const char* const* words, int32_t count, int32_t direct);
// The words of the launch line: the program, the fixed words, setup's own
// arguments, the configuration file and the user map.
std::vector<std::string> LaunchWords(const char* program, const char* const* words, int32_t count);
