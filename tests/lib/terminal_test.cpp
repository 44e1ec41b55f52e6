// The terminal presenter and key source under a real terminal: tmux runs the
// demo program in a detached pane, keys go in with send-keys and the screen
// comes back with capture-pane.
#include <gtest/gtest.h>
#include <string>

#include "tests/support/build_paths.h"
#include "tests/support/tmux.h"

namespace {

TEST(Terminal, DemoUnderTmux) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux not installed";
  std::string demo = std::string(DREKO_BINARY_DIR) + "/tests/text_demo";
  Tmux tmux;
  tmux.Start("echo MARKER; env -u DREKO_KEYS -u DREKO_TIMER " + demo +
             "; echo EXIT=\\$?; stty -a | tr -s ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)\\$'; sleep 30");
  ASSERT_TRUE(tmux.WaitFor("Dreko text demo")) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("\u2500\u2500\u2500\u2500"), std::string::npos) << screen;
  std::string coloured = tmux.Capture(true);
  size_t title = coloured.find("Dreko text demo");
  ASSERT_NE(title, std::string::npos);
  EXPECT_NE(coloured.rfind("44m", title), std::string::npos) << coloured;

  struct Step {
    const char* keys;
    const char* shown;
  } steps[] = {{"Up", "Key: Up"}, {"a", "Key: a"}, {"F5", "Key: F5"}, {"'\"'", "Key: \""},
               {"KP8", "Key: KPad8"}, {"DC", "Key: Delete"}, {"Enter", "Key: Enter"}};
  for (const auto& s : steps) {
    tmux.Keys(s.keys);
    EXPECT_TRUE(tmux.WaitFor(s.shown)) << s.keys << "\n" << tmux.Capture();
  }
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Capture();
  std::string after = tmux.Capture();
  EXPECT_NE(after.find("MARKER"), std::string::npos) << after;
  EXPECT_NE(after.find("demo done"), std::string::npos) << after;
  // Back in cooked mode with echo.
  EXPECT_TRUE(tmux.WaitFor("\nicanon"));
  after = tmux.Capture();
  EXPECT_EQ(after.find("-icanon"), std::string::npos) << after;
  EXPECT_EQ(after.find("-echo\n"), std::string::npos) << after;
  EXPECT_NE(after.find("\necho\n"), std::string::npos) << after;
}

}  // namespace
