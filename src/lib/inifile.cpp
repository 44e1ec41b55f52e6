/*
 * Keeps an INI text as a ring of lines that can be searched, edited and written back. The ring
 * starts and ends at the sentinel head_, so an empty file is head_ pointing to itself and loops
 * stop on reaching it again. SeekSection and then SeekKey place curNode_ on a line and prevNode_
 * before it, and the reading, writing and deleting methods build on that pair. Edits stay in
 * memory until WriteToDisk.
 */
#include "src/lib/inifile.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <new>
#include <string_view>
#include <vector>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/error.h"
#include "src/lib/misc.h"

static constexpr char kSourceName[] = "src\\inifile";

static bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

static bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    // std::tolower is undefined for negative values, which a plain char above 127 may be.
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// The whole load pass works on at most kMaxLineText characters of a line.
void IniFile::AddLoadedLine(const char* raw, Line*& tail) {
  std::string_view text(raw);
  size_t lf = text.find('\n');
  if (lf != std::string_view::npos) text = text.substr(0, lf);
  size_t cr = text.find('\r');
  if (cr != std::string_view::npos) text = text.substr(0, cr);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);

  bool keep;
  // Blank lines and comments are kept so that they survive being written back. Other lines need a
  // closing bracket or a non-empty key before the equals sign; \"=5\" is dropped, for instance.
  // SeekKey relies on this filter.
  if (text.empty() || text.front() == ';') {
    keep = true;
  } else if (text.front() == '[') {
    keep = text.find(']') != std::string_view::npos;
  } else {
    size_t eq = text.find('=');
    keep = eq != std::string_view::npos && eq > 0;
  }
  if (!keep) return;

  // Pointing the new node at head_ keeps the ring closed after every line. tail is a reference, so
  // the caller's next line is appended here.
  Line* node = new (std::nothrow) Line{&head_, std::string(text)};
  tail->next = node;
  dassert(tail->next != NULL);
  tail = node;
}

IniFile::IniFile(const char* fileName)
    : head_{&head_, {}}, curNode_(&head_), prevNode_(&head_), value_(nullptr), fileName_(fileName) {
  std::vector<uint8_t> bytes;
  // A file that cannot be read leaves an empty ring, and reads then return their defaults.
  if (!plt::ReadWholeFile(fileName, &bytes)) return;
  Line* tail = &head_;
  // Lines are read whole and cut to kMaxLineText characters: the tail of an
  // overlong line is dropped rather than taken for a line of its own.
  char buf[kMaxLineText + 1];
  size_t len = 0;
  bool cut = false;
  for (uint8_t c : bytes) {
    if (c == '\n') {
      buf[len] = '\0';
      AddLoadedLine(buf, tail);
      len = 0;
      cut = false;
      continue;
    }
    if (cut) continue;
    // An embedded NUL ends the line's text, as it would for a C string.
    if (c == '\0') {
      cut = true;
      continue;
    }
    buf[len++] = char(c);
    if (len == kMaxLineText) cut = true;
  }
  // Takes a last line that has no line feed. After a final line feed len is 0 and cut is false, so
  // no extra blank line appears.
  if (len > 0 || cut) {
    buf[len] = '\0';
    AddLoadedLine(buf, tail);
  }
}

IniFile::IniFile(MemoryText, const char* text)
    : head_{&head_, {}}, curNode_(&head_), prevNode_(&head_), value_(nullptr), fileName_("menus.mat") {
  char buf[kMaxLineText + 1];
  const char* cursor = text;
  Line* tail = &head_;
  while (ReadLineFromBuffer(buf, sizeof buf, &cursor)) AddLoadedLine(buf, tail);
}

IniFile::~IniFile() {
  Line* node = head_.next;
  while (node != &head_) {
    Line* next = node->next;
    delete node;
    node = next;
  }
}

// A null section means the lines before the first header, with head_ standing in for the header
// line. Otherwise the whole line must equal the bracketed name, ignoring case. On failure
// prevNode_ is left on the last line, where WriteString appends.
bool IniFile::SeekSection(const char* section) {
  curNode_ = &head_;
  prevNode_ = &head_;
  if (section == nullptr) return true;
  std::string header = "[" + std::string(section) + "]";
  for (Line* node = head_.next; node != &head_; node = node->next) {
    if (EqualNoCase(node->text, header)) {
      curNode_ = node;
      return true;
    }
    prevNode_ = node;
  }
  return false;
}

// Searches from the line after curNode_ to the next header, so SeekSection must come first. For
// \"Name = Bob\" the key is cut to \"Name\" and value_ points at \"Bob\". On failure prevNode_ is
// the section's last line.
bool IniFile::SeekKey(const char* key) {
  std::string_view want(key);
  prevNode_ = curNode_;
  curNode_ = curNode_->next;
  for (; curNode_ != &head_; prevNode_ = curNode_, curNode_ = curNode_->next) {
    const std::string& text = curNode_->text;
    if (text.empty() || text[0] == ';') continue;
    if (text[0] == '[') return false;
    size_t eq = text.find('=');
    dassert(eq != std::string::npos);
    size_t end = eq;
    while (end > 0 && IsBlank(text[end - 1])) end--;
    if (EqualNoCase(std::string_view(text).substr(0, end), want)) {
      const char* v = text.c_str() + eq + 1;
      while (*v && IsBlank(*v)) v++;
      value_ = v;
      return true;
    }
  }
  return false;
}

bool IniFile::HasKey(const char* section, const char* key) {
  return SeekSection(section) && SeekKey(key);
}

// The result points into the stored line or is defaultValue itself. Changing or deleting that line
// ends its validity, so copy it if it must last.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) {
  if (!HasKey(section, key)) return defaultValue;
  return value_;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) {
  if (!HasKey(section, key)) return defaultValue;
  // The run time's 32-bit strtol: out-of-range values saturate.
  long long v = std::strtoll(value_, nullptr, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

IniFile::Line* IniFile::InsertAfter(Line* where, std::string text) {
  Line* node = new (std::nothrow) Line{where->next, std::move(text)};
  dassert(node != NULL);
  where->next = node;
  return node;
}

void IniFile::WriteString(const char* section, const char* key, const char* value) {
  std::string line = std::string(key) + "=" + value;
  if (SeekSection(section)) {
    if (SeekKey(key)) {
      curNode_->text = std::move(line);
      // value_ pointed into the text just replaced.
      value_ = nullptr;
    } else {
      // The key is new: it goes after the section's last line, where the failed SeekKey left
      // prevNode_.
      curNode_ = InsertAfter(prevNode_, std::move(line));
    }
    return;
  }
  // prevNode_ is the last line now.
  Line* at = prevNode_;
  // A blank line separates the new section from what precedes it; an empty file needs none.
  if (head_.next != &head_) at = InsertAfter(at, "");
  if (section) at = InsertAfter(at, "[" + std::string(section) + "]");
  curNode_ = InsertAfter(at, std::move(line));
  prevNode_ = at;
}

void IniFile::WriteInt(const char* section, const char* key, int32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%" PRId32, value);
  WriteString(section, key, buf);
}

void IniFile::WriteHex(const char* section, const char* key, uint32_t value) {
  char buf[16];
  // Writes 255 as 0xff, a form ReadInt understands through its prefix.
  std::snprintf(buf, sizeof buf, "0x%" PRIx32, value);
  WriteString(section, key, buf);
}

void IniFile::DeleteKey(const char* section, const char* key) {
  if (!SeekSection(section) || !SeekKey(key)) return;
  prevNode_->next = curNode_->next;
  delete curNode_;
  // Steps back to a line that still exists, as the old one has been freed.
  curNode_ = prevNode_;
  value_ = nullptr;
}

// Frees the lines up to the next header but leaves the section's own header in place. With a null
// section the lines before the first header go.
void IniFile::DeleteSection(const char* section) {
  if (!SeekSection(section)) return;
  Line* header = curNode_;
  Line* node = header->next;
  while (node != &head_ && !(!node->text.empty() && node->text[0] == '[')) {
    Line* next = node->next;
    delete node;
    node = next;
  }
  header->next = node;
  value_ = nullptr;
}

void IniFile::WriteToDisk() {
  std::string out;
  for (Line* node = head_.next; node != &head_; node = node->next) {
    out += node->text;
    out += '\n';
  }
  out = plt::HostToText(out);
  plt::AtomicWriter writer;
  int hFile = writer.Open(fileName_) ? writer.handle() : -1;
  dassert(hFile != -1);
  // Commit is reached only if the whole text was written.
  bool written = writer.Write(out.data(), out.size()) && writer.Commit();
  dassert(written);
}
