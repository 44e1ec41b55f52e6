/*
 * Exercises how an error is raised, formatted, handled and trapped. A raise that reaches the
 * default handler ends the process, so those cases run in a child and its output is compared. The
 * others install their own handler in this process. Handler, raised flag and message are global,
 * so these tests call errResetState before and after their work.
 */
#include "src/lib/error.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/support/child.h"

namespace {
// The length test below expects this name in its prefix although it never calls errSetSource
// itself.
static constexpr char kSourceName[] = "src\\resource";

int gCalls = 0;
std::string gLastText;
// Copies the text into a string, so the test can compare it after the handler has returned.
void CountingHandler(const ErrorInfo& info) {
  gCalls++;
  gLastText = info.text;
}

TEST(Error, DefaultHandlerPrintsSourceLineAndExitsWithoutExitHandlers) {
  ChildResult r = RunInChild([] {
    std::atexit([] { std::printf("atexit ran\n"); });
    errSetSource("src\\resource", 81);
    errRaise("RFF header corrupted");
  });
  EXPECT_EQ(r.exitCode, 1);
  // The whole output is compared, so a line from the exit handler would fail here. A failed
  // assertion, tested further down, does run it.
  EXPECT_EQ(r.out, "src\\resource(81): RFF header corrupted\n");
}

TEST(Error, PercentInMessageIsPrintedLiterally) {
  ChildResult r = RunInChild([] {
    errSetSource("src\\misc", 7);
    // The formatted text itself holds percent signs; formatting it a second time would look for
    // arguments that are not there.
    errRaise("%s", "100%s done %d");
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "src\\misc(7): 100%s done %d\n");
}

// A name from a file is shown with its control bytes escaped; the message's
// own line feeds stay.
TEST(Error, DefaultHandlerShowsControlBytes) {
  ChildResult r = RunInChild([] {
    errSetSource("src\\resource", 12);
    errRaise("%s does not exist\n           Please reinstall\n", "A\x1b[31mB\bC\r");
  });
  EXPECT_EQ(r.exitCode, 1);
  // Escape, backspace and carriage return come out as \x1b, \x08 and \x0d. The last of the two
  // closing line feeds is added by the handler.
  EXPECT_EQ(r.out, "src\\resource(12): A\\x1b[31mB\\x08C\\x0d does not exist\n           Please reinstall\n\n");
}

TEST(Error, MessageIsBoundedTo255Characters) {
  ChildResult r = RunInChild([] {
    std::string longText(1000, 'x');
    ThrowError("Section [%s] expected", longText.c_str());
  });
  EXPECT_EQ(r.exitCode, 1);
  std::string prefix = "src\\resource(";
  ASSERT_EQ(r.out.compare(0, prefix.size(), prefix), 0);
  size_t colon = r.out.find("): ");
  ASSERT_NE(colon, std::string::npos);
  // The line number's width is not fixed, so counting starts after "): ", three characters past
  // the position found.
  EXPECT_EQ(r.out.size() - (colon + 3), 255u + 1u);  // the text plus its line feed
}

TEST(Error, OnlyTheFirstRaiseReachesTheHandler) {
  errResetState();
  EXPECT_EQ(errSetHandler(CountingHandler), &errDefaultHandler);
  gCalls = 0;
  ThrowError("first %d", 1);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gLastText, "first 1");
  // The flag stays set after the handler returns, which is why the second raise goes unheard until
  // errResetState.
  EXPECT_TRUE(errGetRaised());
  ThrowError("second");
  EXPECT_EQ(gCalls, 1);
  errResetState();
}

// A handler that waits (telling the peers) may be cut short: the line the
// default handler would print is there from the raise on, the first's.
std::string gMessageSeen;
void MessageSeeingHandler(const ErrorInfo&) { gMessageSeen = errGetMessage() ? errGetMessage() : "(none)"; }

TEST(Error, TheMessageIsKnownFromTheRaise) {
  errResetState();
  EXPECT_EQ(errGetMessage(), nullptr);
  errSetHandler(MessageSeeingHandler);
  errSetSource("src\\levels", 42);
  errRaise("%s not found", "E\x1bM1");
  EXPECT_EQ(gMessageSeen, "src\\levels(42): E\\x1bM1 not found\n");
  // A second raise from another source must change neither the stored place nor the text.
  errSetSource("src\\other", 7);
  errRaise("second");
  ASSERT_NE(errGetMessage(), nullptr);
  EXPECT_STREQ(errGetMessage(), "src\\levels(42): E\\x1bM1 not found\n");
  errResetState();
}

TEST(Error, FailedAssertionPrintsLineAndFileAndRunsExitHandlers) {
  ChildResult r = RunInChild([] {
    std::atexit([] { std::printf("atexit ran\n"); });
    assertFailed("h->ptr != NULL", "src\\resource", 228);
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "ERROR (228) src\\resource\natexit ran\n");
}

TEST(Error, DassertPassesQuietly) {
  int x = 3;
  dassert(x == 3);
  SUCCEED();
}
TEST(Error, ATrapKeepsTheFirstRaiseFromTheHandlerAndLeavesNoTrace) {
  errResetState();
  errSetHandler(CountingHandler);
  gCalls = 0;
  {
    // While the trap is in scope it keeps the first raise's text, and the handler is not called.
    // Leaving the scope clears the raised flag, so a later raise counts as a first one again.
    ErrorTrap trap;
    EXPECT_FALSE(errTrapped());
    ThrowError("bad block %d", 7);
    ThrowError("later");
    EXPECT_TRUE(trap.raised());
    EXPECT_TRUE(errTrapped());
    EXPECT_STREQ(trap.message(), "bad block 7");
  }
  EXPECT_EQ(gCalls, 0);
  EXPECT_FALSE(errGetRaised());
  EXPECT_FALSE(errTrapped());
  // Outside a trap the handler hears the next raise.
  ThrowError("after");
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gLastText, "after");
  errResetState();
}

}  // namespace
