/*
 * Checks how NextSwitch splits a command line into switches, their parameters and plain words.
 * ParseAll installs the words, resets the parser and calls NextSwitch until it returns -1, copying
 * the parser's globals after every call, so a test can examine the whole sequence of results. An
 * id comes from the matching table row; -2 marks a plain word, -3 a word that starts like a switch
 * but fits no row, and -1 the end.
 */
#include "src/lib/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/args.h"
#include "tests/support/command_line.h"

namespace {

enum { kSkill = 10, kMap = 11, kQ = 12, kMapName = 13, kMany = 14 };

// A row matches when its name begins the switch word, so "mapname" has to stand before "map". The
// last number is how many parameters the switch takes at most, and a null name ends the table.
const SwitchEntry kTable[] = {
    {"skill", kSkill, 1}, {"mapname", kMapName, 1}, {"map", kMap, 1},
    {"q", kQ, 0},         {"many", kMany, 3},       {nullptr, 0, 0},
};

struct Parsed {
  int32_t id;
  std::string word;
  std::vector<std::string> args;
};

std::vector<Parsed> ParseAll(std::vector<std::string> words, const SwitchEntry* table = kTable) {
  words.insert(words.begin(), "dreko");
  SetCommandLine(std::move(words));
  ResetSwitches();
  std::vector<Parsed> out;
  // The bound keeps a parser that never reports the end from hanging the test; the result then
  // stops at 100 entries.
  for (int guard = 0; guard < 100; guard++) {
    int32_t id = NextSwitch(table);
    // A null gSwitchWord becomes an empty string, since std::string must not be built from a null
    // pointer.
    Parsed p{id, gSwitchWord ? gSwitchWord : "", {}};
    for (int i = 0; i < gSwitchArgCount; i++) p.args.push_back(gSwitchArgs[i]);
    out.push_back(p);
    if (id == -1) break;
  }
  plt::SetArgs(0, nullptr);
  return out;
}

TEST(NextSwitch, ParameterInTheWordOrTheNext) {
  for (auto words : {std::vector<std::string>{"-skill3"}, {"-skill", "3"}, {"/SKILL", "3"}, {"-SkIlL3"}}) {
    auto r = ParseAll(words);
    ASSERT_EQ(r.size(), 2u) << words[0];
    EXPECT_EQ(r[0].id, kSkill) << words[0];
    EXPECT_EQ(r[0].args, std::vector<std::string>{"3"}) << words[0];
    EXPECT_EQ(r[1].id, -1);
  }
}

// The rest of the switch word belongs to the switch even when it starts
// like a switch; a separate word of that kind does not.
TEST(NextSwitch, RestOfTheWordIsAParameterWhateverItStartsWith) {
  // "-skill-1" leaves "-1" behind the name, which becomes the parameter. The separate "-1" ends
  // the second switch without parameters and then fits no row itself, hence -3.
  auto r = ParseAll({"-skill-1", "-skill", "-1"});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].id, kSkill);
  EXPECT_EQ(r[0].args, std::vector<std::string>{"-1"});
  EXPECT_EQ(r[1].id, kSkill);
  EXPECT_TRUE(r[1].args.empty());
  EXPECT_EQ(r[2].id, -3);
  EXPECT_EQ(r[3].id, -1);
}

TEST(NextSwitch, ParametersStopAtTheNextSwitch) {
  auto r = ParseAll({"-skill", "-map", "x", "word"});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].id, kSkill);
  EXPECT_TRUE(r[0].args.empty());
  EXPECT_EQ(r[1].id, kMap);
  EXPECT_EQ(r[1].args, std::vector<std::string>{"x"});
  EXPECT_EQ(r[2].id, -2);
  EXPECT_EQ(r[2].word, "word");
  EXPECT_EQ(r[3].id, -1);
}

TEST(NextSwitch, BareAndUnknownSwitchesAndPlainWords) {
  auto r = ParseAll({"-", "/", "-zzz", "plain"});
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].id, -3);
  EXPECT_EQ(r[1].id, -3);
  EXPECT_EQ(r[2].id, -3);
  EXPECT_EQ(r[2].word, "-zzz");
  EXPECT_EQ(r[3].id, -2);
  EXPECT_EQ(r[4].id, -1);
}

TEST(NextSwitch, FirstMatchingRowWins) {
  // "mapname" stands before "map" and is found; "map" placed first shadows it.
  EXPECT_EQ(ParseAll({"-mapname", "a"})[0].id, kMapName);
  const SwitchEntry shadowed[] = {{"map", kMap, 1}, {"mapname", kMapName, 1}, {nullptr, 0, 0}};
  auto r = ParseAll({"-mapname", "a"}, shadowed);
  EXPECT_EQ(r[0].id, kMap);
  // Taking "map" off "-mapname" leaves "name", which fills the row's single parameter before "a"
  // is looked at.
  EXPECT_EQ(r[0].args, std::vector<std::string>{"name"});
}

TEST(NextSwitch, RestOfAWordAfterASwitchWithoutParameters) {
  auto r = ParseAll({"-quiet"});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].id, kQ);
  EXPECT_EQ(r[1].id, -2);
  EXPECT_EQ(r[1].word, "uiet");
  EXPECT_EQ(r[2].id, -1);
}

TEST(NextSwitch, SeveralParametersAndTheEnd) {
  auto r = ParseAll({"-manyA", "B"});
  EXPECT_EQ(r[0].id, kMany);
  EXPECT_EQ(r[0].args, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(r[1].id, -1);
  EXPECT_EQ(ParseAll({})[0].id, -1);
}

TEST(NextSwitch, OverlongWordsAndTooManyParameters) {
  std::string longWord = "-skill" + std::string(100000, '9');
  auto r = ParseAll({longWord});
  EXPECT_EQ(r[0].id, kSkill);
  EXPECT_EQ(r[0].args[0].size(), 100000u);
  const SwitchEntry greedy[] = {{"g", 1, 40}, {nullptr, 0, 0}};
  std::vector<std::string> words = {"-g"};
  for (int i = 0; i < 30; i++) words.push_back("w" + std::to_string(i));
  r = ParseAll(words, greedy);
  // The row asks for 40 parameters and 30 words follow, but kMaxSwitchArgs caps the list. With w0
  // to w15 taken, w16 comes back as a plain word, so these checks hold only for a cap of 16.
  EXPECT_EQ(r[0].args.size(), size_t(kMaxSwitchArgs));
  EXPECT_EQ(r[1].id, -2);
  EXPECT_EQ(r[1].word, "w16");
}

}  // namespace

namespace {
TEST(NextSwitch, AbsolutePathsArePlainWordsAndParameters) {
  // A leading slash alone does not make a switch: the first path gives -2, not the -3 of "-zzz",
  // and the second is accepted as the parameter of "-map". "/Q" still finds its row.
  auto r = ParseAll({"/tmp/game/E1M1.MAP", "-map", "/home/x/a.map", "/Q"});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].id, -2);
  EXPECT_EQ(r[0].word, "/tmp/game/E1M1.MAP");
  EXPECT_EQ(r[1].id, kMap);
  EXPECT_EQ(r[1].args, std::vector<std::string>{"/home/x/a.map"});
  EXPECT_EQ(r[2].id, kQ);
  EXPECT_EQ(r[3].id, -1);
}
}  // namespace
