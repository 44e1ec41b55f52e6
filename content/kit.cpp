/*
 * Collects one archive's files in a staging folder and writes the script that lists them, along
 * with loose files in the output folder. The Kit constructor empties the staging folder, so it has
 * to run before anything is staged there. Each listed entry passes through DosPath, which fixes
 * its spelling, and is appended to entries_; WriteScript turns that list into statements, so it
 * belongs after the last entry. Write errors end the program through Fail, while StampTree reports
 * failure to its caller.
 */
#include "content/kit.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/glyphs.h"
#include "platform/dosfs.h"
#include "platform/file.h"

namespace content {

void Fail(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::fprintf(stderr, "content: ");
  std::vfprintf(stderr, fmt, args);
  std::fprintf(stderr, "\n");
  va_end(args);
  std::exit(1);
}

void CheckText(const char* text) {
  if (char c = MissingGlyph(text)) Fail("the text \"%s\" has a character the kit's font lacks: '%c'", text, c);
}

namespace {

void MakeDir(const std::string& dir) {
  if (!plt::MakeDirectory(dir) && errno != EEXIST) Fail("cannot create %s: %s", dir.c_str(), std::strerror(errno));
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::string error;
  if (!plt::WriteFileAtomic(path, data, size, &error)) Fail("cannot write %s: %s", path.c_str(), error.c_str());
}

// Changes ASCII letters only, whatever the locale, so entry paths compare equal regardless of the
// case callers use.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

// Removes a folder the kit made, with everything in it.
void RemoveTree(const std::string& dir) {
  for (const plt::DirectoryEntry& e : plt::ListDirectory(dir)) {
    std::string path = dir + "/" + e.name;
    if (e.directory)
      RemoveTree(path);
    else
      plt::FileRemove(path);
  }
  // The folder goes last, since it must be empty to be removed.
  plt::RemoveDirectory(dir);
}

}  // namespace

// staging_ is built from out_, not outDir, which has already been moved from; this relies on out_
// being declared before staging_ in the class.
Kit::Kit(std::string outDir, std::string staging, std::string script)
    : out_(std::move(outDir)), staging_(out_ + "/" + staging), script_(std::move(script)) {
  MakeDir(out_);
  // A fresh staging folder each run: the map writers would otherwise keep
  // backups of the previous maps.
  RemoveTree(staging_);
  MakeDir(staging_);
  for (const plt::FoundFile& f : plt::FindFiles(out_ + "/*.BAK")) plt::FileRemove(f.path);
}

void Kit::WriteLoose(std::string_view name, const Bytes& data) {
  WriteFile(out_ + "/" + std::string(name), data.data(), data.size());
}

void Kit::WriteLooseText(std::string_view name, std::string_view text) {
  std::string dos = plt::HostToText(text);
  WriteFile(out_ + "/" + std::string(name), dos.data(), dos.size());
}

// For example, "e1m1" with "map" gives E1M1.MAP, while "door" with "raw" gives RAW\DOOR.RAW.
std::string Kit::DosPath(std::string_view name, std::string_view type) const {
  std::string n = Upper(name), t = Upper(type);
  if (n.empty() || n.size() > 8 || t.empty() || t.size() > 3) Fail("entry name %s.%s does not fit 8.3", n.c_str(), t.c_str());
  return t == "MAP" ? n + "." + t : t + "\\" + n + "." + t;
}

std::string Kit::StagedPath(std::string_view name, std::string_view type) const {
  return staging_ + "/" + plt::DosToHost(DosPath(name, type));
}

void Kit::WriteEntry(std::string_view name, std::string_view type, const Bytes& data, int32_t id) {
  std::string t = Upper(type);
  if (t != "MAP") MakeDir(staging_ + "/" + t);
  WriteFile(StagedPath(name, type), data.data(), data.size());
  ListEntry(name, type, id);
}

// Ids need to be unique only within a type: the text from the last dot is compared, so a SEQ and
// an SFX entry may both have id 3. A negative id means none and skips that check.
void Kit::ListEntry(std::string_view name, std::string_view type, int32_t id) {
  std::string path = DosPath(name, type);
  for (const Entry& e : entries_) {
    if (e.path == path) Fail("archive entry %s listed twice", path.c_str());
    if (id >= 0 && e.id == id && e.path.substr(e.path.rfind('.')) == path.substr(path.rfind('.')))
      Fail("archive entries %s and %s share the id %d", e.path.c_str(), path.c_str(), id);
  }
  entries_.push_back({path, id});
}

void Kit::WriteScript() const {
  std::string text;
  // DREKO.RFS gives the base DREKO.
  std::string base = script_.substr(0, script_.rfind('.'));
  text += "// " + base + ".RFF: an archive of the sample content kit, written by content_gen.\n";
  text += "// Build with: zorf ../" + base + " @" + base + " (from this folder)\n\n";
  for (const Entry& e : entries_) {
    text += "resource \"" + e.path + "\"";
    if (e.id >= 0) text += " as " + std::to_string(e.id);
    text += ";\n";
  }
  // The last byte of a script is never read: end with a line feed.
  text += "// end\n";
  std::string dos = plt::HostToText(text);
  WriteFile(staging_ + "/" + script_, dos.data(), dos.size());
}

// The recursive call stands before "&& ok" so that one failure doesn't stop the remaining files
// from being dated.
bool StampTree(const std::string& dir) {
  if (!plt::IsDirectory(dir)) return false;
  bool ok = true;
  for (const plt::DirectoryEntry& e : plt::ListDirectory(dir)) {
    std::string path = dir + "/" + e.name;
    if (e.directory)
      ok = StampTree(path) && ok;
    else if (plt::FileExists(path))
      ok = plt::SetFileTime(path, kStampTime) && ok;
  }
  return ok;
}

}  // namespace content
