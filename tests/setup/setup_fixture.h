// Helpers of the setup tests: the text screen and keyboard started
// in-process with a key script, screens caught at the next key wait, golden
// files, and runs of the setup program itself in a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tempdir.h"

struct Menu;

// Text mode, windows and the keyboard handler up, the manual clock, no
// presenter, an empty key script; all of it put back afterwards.
class SetupScreen : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The key script for what follows (names, "text", +Name / -Name).
  static void Keys(const char* script);
  // The screen (text rows, then attribute rows) as it is when the program
  // next waits for a key.
  static void CatchScreenAtNextKey();
  static std::string CaughtScreen();
  // One screen row as text (code page 437 as UTF-8), and one cell.
  static std::string Row(int row);
  static uint8_t CharAt(int x, int y);
  static uint8_t AttrAt(int x, int y);
};

// Menus made by a test stay reachable for the run.
Menu* KeepMenu(Menu* menu);

// Every menu global of the tree, by name.
std::vector<std::pair<const char*, Menu**>> AllMenus();

// The screen started, the whole menu tree made afresh, the defaults set and
// an empty key list, in a scratch folder that is the working directory.
class SetupTree : public SetupScreen {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedChdir> cd_;
};

// Compares with tests/setup/golden/<name>; DREKO_UPDATE_GOLDENS=1 rewrites it.
void ExpectGolden(const std::string& name, const std::string& actual);
std::string ReadGolden(const std::string& name);

struct SetupRun {
  int exitCode = -1;
  std::string out;  // standard output and standard error
};

// Runs the setup program in dir with the key script, the manual clock, no
// presenter, no sound device and no BLASTER; env entries "NAME=value" are
// added ("NAME=" with nothing after it removes one).
SetupRun RunSetup(const std::string& dir, const std::vector<std::string>& args, const std::string& keys,
                  const std::vector<std::string>& env = {});
std::string SetupProgram();
