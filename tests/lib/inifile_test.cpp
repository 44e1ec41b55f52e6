/*
 * Loads INI text from memory or from a temporary file and checks both single lookups and the
 * complete list of stored lines. Tests of loading and writing flatten the object through Lines, so
 * order, blank lines and notes count as much as values do. The sample text serves the loading,
 * lookup and integer tests, while the others build their own input. Writers change the lines in
 * memory, and nothing reaches the disk until WriteToDisk is called.
 */
#include "src/lib/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

// Follows the next pointers up to endLine(). The null test is needed as well, because an object
// without lines may have a null firstLine().
std::vector<std::string> Lines(const IniFile& ini) {
  std::vector<std::string> out;
  for (const IniFile::Line* l = ini.firstLine(); l && l != ini.endLine(); l = l->next) out.push_back(l->text);
  return out;
}

const char kSample[] =
    "; episode file\r\n"
    "TopKey=top\n"
    "[Episode1]\n"
    "  Title  =  The Way  \n"
    "KeyOnly\n"
    "=starts with equals\n"
    "[Unclosed\n"
    "Empty=\n"
    "Note=a;b\n"
    "Hex=0x10\n"
    "Oct=010\n"
    "Neg=-5\n"
    "Word=word\n"
    "\n"
    "[Sect] ;c\n"
    "Hidden=1\n"
    "[EPISODE1]\n"
    "Title=second\n"
    "[Other]\n"
    "Title=other\n";

TEST(IniFile, LoadKeepsAndDropsLines) {
  IniFile ini(IniFile::kFromMemory, kSample);
  EXPECT_EQ(ini.fileName(), "menus.mat");
  std::vector<std::string> lines = Lines(ini);
  // Three sample lines are gone: the one without an equals sign, the one that starts with it, and
  // the header without a closing bracket. Leading blanks and the carriage return are stripped, but
  // trailing blanks stay.
  std::vector<std::string> expect = {"; episode file", "TopKey=top", "[Episode1]",  "Title  =  The Way  ",
                                     "Empty=",         "Note=a;b",   "Hex=0x10",    "Oct=010",
                                     "Neg=-5",         "Word=word",  "",            "[Sect] ;c",
                                     "Hidden=1",       "[EPISODE1]", "Title=second", "[Other]",
                                     "Title=other"};
  EXPECT_EQ(lines, expect);
}

TEST(IniFile, Lookups) {
  IniFile ini(IniFile::kFromMemory, kSample);
  EXPECT_TRUE(ini.SeekSection("episode1"));
  // Blanks next to the equals sign are skipped while those at the end belong to the value. The
  // result also shows that the first section wins over the later [EPISODE1], whose Title is
  // "second".
  EXPECT_STREQ(ini.ReadString("episode1", "title", "?"), "The Way  ");
  EXPECT_STREQ(ini.ReadString("Episode1", "Empty", "?"), "");
  EXPECT_STREQ(ini.ReadString("Episode1", "Note", "?"), "a;b");
  EXPECT_FALSE(ini.HasKey("Episode1", "KeyOnly"));
  // "[Sect] ;c" is no header of Sect, and its key is found in no section.
  EXPECT_FALSE(ini.SeekSection("Sect"));
  EXPECT_FALSE(ini.HasKey("Episode1", "Hidden"));
  // The first of two sections of one name is the only one searched.
  EXPECT_FALSE(ini.HasKey("Episode1", "Xyz"));
  EXPECT_STREQ(ini.ReadString("Other", "Title", "?"), "other");
  // Keys before the first header.
  EXPECT_STREQ(ini.ReadString(nullptr, "TopKey", "?"), "top");
  EXPECT_FALSE(ini.HasKey("Episode1", "TopKey"));
  // A null section covers just the lines ahead of the first header, so a Title inside a section is
  // not found.
  EXPECT_FALSE(ini.HasKey(nullptr, "Title"));
}

TEST(IniFile, ReadIntForms) {
  IniFile ini(IniFile::kFromMemory, kSample);
  // The prefix picks the base: 0x10 gives 16 and 010 gives 8. A key that exists but holds no
  // number gives 0; the default of 77 is for a missing key.
  struct {
    const char* key;
    int32_t expect;
  } cases[] = {{"Hex", 16}, {"Oct", 8}, {"Neg", -5}, {"Word", 0}, {"Missing", 77}};
  for (auto& c : cases) EXPECT_EQ(ini.ReadInt("Episode1", c.key, 77), c.expect) << c.key;
  EXPECT_EQ(ini.ReadInt("Nowhere", "Hex", -1), -1);
  // Values outside 32 bits are clamped to the nearest limit and do not wrap around.
  IniFile big(IniFile::kFromMemory, "A=99999999999\nB=-99999999999\n");
  EXPECT_EQ(big.ReadInt(nullptr, "A", 0), INT32_MAX);
  EXPECT_EQ(big.ReadInt(nullptr, "B", 0), INT32_MIN);
}

TEST(IniFile, MissingFileIsEmpty) {
  TempDir dir;
  IniFile ini(dir.File("NONE.INI").c_str());
  // A file that cannot be found leaves a usable empty object, whose lookups fall back to the
  // caller's default.
  EXPECT_EQ(ini.firstLine(), nullptr);
  EXPECT_FALSE(ini.HasKey(nullptr, "a"));
  EXPECT_FALSE(ini.HasKey("Episode1", "Title"));
  EXPECT_STREQ(ini.ReadString("Episode1", "Title", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInt("Episode1", "Level", 3), 3);
}

// Overlong lines: at most 255 characters are kept and the rest of the line
// is dropped, from a file and from memory alike.
TEST(IniFile, OverlongLinesAreCut) {
  // The Long line has 5 + 300 + 6 = 311 characters and is cut; the k line has 252 and fits.
  std::string text = "[S]\nLong=" + std::string(300, 'v') + "Tail=x\n[T]\nk=" + std::string(250, 'w') + "\nafter=1\n";
  TempDir dir;
  dir.Write("LONG.INI", text);
  // The name differs in case from the one written, so loading depends on a case-blind match.
  IniFile fromFile(dir.File("long.ini").c_str());
  IniFile fromMemory(IniFile::kFromMemory, text.c_str());
  for (IniFile* ini : {&fromFile, &fromMemory}) {
    std::string v = ini->ReadString("S", "Long", "");
    // The limit counts the whole line, so "Long=" uses 5 of the 255 characters and 250 remain for
    // the value.
    EXPECT_EQ(v.size(), 255u - 5u);
    EXPECT_FALSE(ini->HasKey("S", "Tail"));
    EXPECT_EQ(std::string(ini->ReadString("T", "k", "")).size(), 250u);
    EXPECT_EQ(ini->ReadInt("T", "after", 0), 1);
  }
  EXPECT_EQ(Lines(fromFile), Lines(fromMemory));
}

TEST(IniFile, FileWithCrLfAndJunk) {
  TempDir dir;
  std::string text = "[A]\r\nk = v\r\n";
  // The explicit length of 10 is needed because the text holds a zero byte, where a plain C string
  // would end.
  text += std::string("\x01\xff\0junk=1\n", 10);
  text += "[B]\r\nx=2";  // no final line feed
  dir.Write("J.INI", text);
  IniFile ini(dir.File("j.ini").c_str());
  EXPECT_STREQ(ini.ReadString("A", "k", "?"), "v");
  EXPECT_FALSE(ini.HasKey("A", "junk"));
  // The last line counts even without a line feed, and the junk line before it does not disturb
  // section B.
  EXPECT_EQ(ini.ReadInt("B", "x", 0), 2);
}

TEST(IniFile, Writers) {
  IniFile ini(IniFile::kFromMemory, "[A]\nk=1\n; note\n\n[B]\nz=0\n");
  ini.WriteString("A", "k", "one");
  ini.WriteInt("A", "n", -7);
  ini.WriteHex("B", "h", 0xFFFFFFFFu);
  ini.WriteString("C", "c", "new");
  // An existing key is changed in place. A new key goes to the end of its section, here after the
  // blank line and just ahead of [B]. A new section is set off by a blank line.
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"[A]", "k=one", "; note", "", "n=-7", "[B]", "z=0",
                                                  "h=0xffffffff", "", "[C]", "c=new"}));
  ini.DeleteKey("A", "k");
  ini.DeleteSection("B");
  // The blank line that was added ahead of [C] lay inside section B, so it disappears together
  // with B.
  EXPECT_EQ(Lines(ini), (std::vector<std::string>{"[A]", "; note", "", "n=-7", "[B]", "[C]", "c=new"}));

  IniFile empty(IniFile::kFromMemory, "");
  empty.WriteString("S", "k", "v");
  // With nothing before it, the first section gets no blank line.
  EXPECT_EQ(Lines(empty), (std::vector<std::string>{"[S]", "k=v"}));
}

TEST(IniFile, WriteToDiskRoundTrip) {
  TempDir dir;
  std::string path = dir.File("OUT.INI");
  {
    // The path does not exist yet, so the object starts empty and WriteToDisk creates the file.
    IniFile ini(path.c_str());
    ini.WriteString("Episode1", "Title", "Round trip");
    ini.WriteInt("Episode1", "Levels", 3);
    ini.WriteToDisk();
  }
  // Lines are held in memory without endings; the writer ends each one with carriage return and
  // line feed.
  EXPECT_EQ(dir.Read("OUT.INI"), "[Episode1]\r\nTitle=Round trip\r\nLevels=3\r\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  IniFile back(path.c_str());
  EXPECT_EQ(back.ReadInt("episode1", "levels", 0), 3);
}

TEST(IniFile, LongSectionNamesAreSafe) {
  // With brackets the header has 5002 characters. Cutting it to 255 removes the closing bracket,
  // so the line no longer opens a section.
  std::string name(5000, 'S');
  std::string text = "[" + name + "]\nk=1\n";
  IniFile ini(IniFile::kFromMemory, text.c_str());
  EXPECT_FALSE(ini.HasKey(name.c_str(), "k"));  // the header itself was cut at load
  EXPECT_FALSE(ini.SeekSection(name.c_str()));
}

}  // namespace
