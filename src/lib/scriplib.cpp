#include "src/lib/scriplib.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <string_view>
#include <utility>

#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/lib/file_lib.h"
#include "src/lib/shown.h"
#include "src/lib/tokenlib.h"
#include "src/lib/util_lib.h"

ScriptFile* scriptfiles[kMaxScriptFiles];
int32_t scriptlibrarycalled = 0;

namespace {

ScriptFile* Check(int32_t handle, const char* message) {
  if (!SCRIPT_HandleValid(handle)) {
    Error("%s", message);
    return nullptr;
  }
  return scriptfiles[handle];
}

bool White(char c) { return uint8_t(c) <= 32; }

static_assert(kMaxScriptLine == kMaxTokenLength - 3, "a line the writer ends with CR LF must fit the token reader");

// A value or line too long for a message is shown by its start.
constexpr size_t kShownStart = 60;

void InitEntryHead(ScriptEntry& head) { head.next = head.prev = &head; }

void LinkLineAfter(ScriptLine* at, ScriptLine* line) {
  // The new record's own links first, then the neighbours'.
  line->prev = at;
  line->next = at->next;
  at->next->prev = line;
  at->next = line;
}

ScriptLine* NewLine(int32_t type) {
  auto* line = new ScriptLine;
  line->type = type;
  line->section = nullptr;
  line->entry = nullptr;
  line->next = line->prev = line;
  return line;
}

// Text of a value in quotes: "%c%s%c".
std::string Quoted(const char* text) {
  std::string out = "\"";
  out += text ? text : "";
  out += '"';
  return out;
}

// A value or comment less the blanks and control bytes that trail it.  One
// inside it stays (a carriage return or NUL too), so that a save keeps the
// line whole and the reader of the value can say what is wrong.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && uint8_t(text.back()) < 32) text.remove_suffix(1);
  return text;
}

// The first control byte of a text, or -1.
int FirstControlByte(std::string_view text) {
  for (char c : text)
    if (uint8_t(c) < 32 || uint8_t(c) == 0x7F) return uint8_t(c);
  return -1;
}

// Where a value came from, for the messages about it: "FILE line N: [S] K"
// (the line left out for a value the program put).
std::string Where(int32_t scripthandle, const char* sectionname, const char* entryname) {
  std::string where = scriptfiles[scripthandle]->scriptfilename;
  ScriptEntry* entry = SCRIPT_EntryExists(SCRIPT_SectionExists(scripthandle, sectionname), entryname);
  if (entry && entry->line > 0) where += " line " + std::to_string(entry->line);
  return where + ": [" + (sectionname ? sectionname : "") + "] " + (entryname ? entryname : "");
}

ScriptEntry* FindEntry(int32_t scripthandle, const char* sectionname, const char* entryname) {
  return SCRIPT_EntryExists(SCRIPT_SectionExists(scripthandle, sectionname), entryname);
}

// A value or a line as a message shows it: its control bytes escaped, and
// one longer than a line cut to its start.
std::string Shown(std::string_view text) {
  if (text.size() <= kMaxScriptLine) return ShownName(text);
  return ShownName(text.substr(0, Utf8Fitting(text, kShownStart))) + "...";
}

ScriptNoticeHook gNoticeHook = nullptr;

// Every word on what a file holds goes this one way: a line on the error
// stream, and a copy to the program's hook.
void Notice(const std::string& text) {
  std::string shown = ShownText(text);
  if (gNoticeHook) gNoticeHook(shown.c_str());
  shown += '\n';
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

// Every value the readers cannot use goes this one way: a word on what is
// wrong (once, however often it is read), the caller keeps what it had, and
// the line stays as it was read.
int32_t Refuse(int32_t scripthandle, const char* sectionname, const char* entryname, ScriptEntry* entry,
               const std::string& why) {
  if (!entry->refused) {
    std::string value = entry->value.empty() ? "" : Shown(entry->value) + " ";
    Notice(Where(scripthandle, sectionname, entryname) + ": " + value + why + "; it is not used");
  }
  entry->refused = true;
  return -1;
}

std::string LongLineFault() { return "is on a line longer than " + std::to_string(kMaxScriptLine) + " bytes"; }

// A value on a line longer than the format's is not read at all, whatever
// it holds; true when it is refused.
bool OnLongLine(int32_t scripthandle, const char* sectionname, const char* entryname, ScriptEntry* entry) {
  if (!entry->longline) return false;
  Refuse(scripthandle, sectionname, entryname, entry, LongLineFault());
  return true;
}

// Why a value holding a control byte cannot be used, or "".
std::string ControlFault(std::string_view text) {
  int c = FirstControlByte(text);
  if (c < 0) return "";
  char why[40];
  std::snprintf(why, sizeof why, "holds the control byte \\x%02x", unsigned(c));
  return why;
}

// Why a text between quotes cannot be used, or "".  A quote in it can only
// come from a raw value read as a text (SCRIPT_TextUsable).
std::string TextFault(std::string_view text) {
  if (std::string why = ControlFault(text); !why.empty()) return why;
  if (text.size() > size_t(kMaxScriptString))
    return "is longer than " + std::to_string(kMaxScriptString) + " characters";
  if (text.find('"') != std::string_view::npos) return "holds a quote inside its text";
  return "";
}

// A word's closing quote is followed by a blank, a control byte or the
// line's end.  Anything else means the quote was inside the word, which
// the reader would cut there ("DI"RED" read as DI, "U"p" "Kpad8" as U and a
// blank); why, or "".
std::string QuoteFault(std::string_view after, const char* word) {
  if (after.empty() || White(after.front()) || FirstControlByte(after.substr(0, 1)) >= 0) return "";
  return std::string("holds a quote inside ") + word;
}

// What follows a value: nothing, blanks, or a comment after a blank (a ';'
// and all after it).  Anything else the reader would drop without a word
// ("Up" "Kpad8" "X", 320x, 3.5e2); why, or "".
std::string TailFault(std::string_view after, const char* what) {
  size_t blanks = 0;
  while (blanks < after.size() && after[blanks] == ' ') blanks++;
  if (blanks == after.size() || (blanks > 0 && after[blanks] == ';')) return "";
  return std::string("holds more than ") + what;
}

// Only blanks part a binding's two keys, a tab taken as one as it always
// was; any other control byte there, a NUL or a carriage return too,
// refuses the binding as it does after the second key.  Why, or "".
std::string GapFault(std::string_view gap) {
  for (char c : gap)
    if (c != '\t' && FirstControlByte({&c, 1}) >= 0) return ControlFault({&c, 1});
  for (char c : gap)
    if (c != ' ' && c != '\t') return "is not two key names";
  return "";
}

constexpr char kNotANumber[] = "is not a number";

// The end of a number in the file's form at the start of a value: a sign
// and decimal digits, or "0x" and hexadecimal digits, and nothing else
// between them (the conversions would step over a blank, a sign or a
// second "0x" there); the value itself when no digit comes where one must.
const char* NumberEnd(const char* value, bool hexadecimal) {
  const char* digits = hexadecimal ? value + 2 : value + (value[0] == '-' || value[0] == '+');
  const char* end = digits;
  while (hexadecimal ? std::isxdigit(uint8_t(*end)) : std::isdigit(uint8_t(*end))) end++;
  return end == digits ? value : end;
}

// A number or raw value with a control byte anywhere in it is refused
// (strtol would take the digits before it, a NUL would cut a raw value);
// true when it may be read.
bool ValueUsable(int32_t scripthandle, const char* sectionname, const char* entryname, ScriptEntry* entry) {
  if (OnLongLine(scripthandle, sectionname, entryname, entry)) return false;
  if (FirstControlByte(entry->value) < 0) return true;
  Refuse(scripthandle, sectionname, entryname, entry, ControlFault(entry->value));
  return false;
}

// What DecodeLine made of a line, for the loader.
struct Decoded {
  ScriptEntry* entry = nullptr;  // the entry whose value it set
  ScriptLine* line = nullptr;    // the comment or the new section's header it added
  bool repeatedHeader = false;   // the header of a section named before
};

// number: the line's in its file, 0 when it has none (SCRIPT_DecodeToken).
Decoded DecodeLine(int32_t scripthandle, std::string_view line, int32_t number);

// Sets an entry's value, adding the entry (and its section) when missing;
// the entry, or null.  A put of the program's keeps the comment the value
// it replaces had; the loader's holds all the line had.
enum class PutBy { Loader, Program };
ScriptEntry* PutValue(int32_t scripthandle, const char* sectionname, const char* entryname, std::string_view raw,
                      PutBy by);

void KeepLongLine(int32_t scripthandle, int32_t number, std::string_view line, const Decoded& decoded);

}  // namespace

bool SCRIPT_HandleValid(int32_t scripthandle) {
  return scripthandle >= 0 && scripthandle < kMaxScriptFiles && scriptfiles[scripthandle];
}

int32_t SCRIPT_New() {
  if (!scriptlibrarycalled) {
    scriptlibrarycalled = 1;
    for (auto& slot : scriptfiles) slot = nullptr;
  }
  for (int32_t i = 0; i < kMaxScriptFiles; i++) {
    if (scriptfiles[i]) continue;
    auto* s = new ScriptFile;
    s->sections.next = s->sections.prev = &s->sections;
    InitEntryHead(s->sections.entries);
    s->sections.lastline = nullptr;
    s->cursection = nullptr;
    s->lines.type = -1;
    s->lines.section = nullptr;
    s->lines.entry = nullptr;
    s->lines.next = s->lines.prev = &s->lines;
    s->scriptfilename[0] = '\0';
    scriptfiles[i] = s;
    return i;
  }
  Error("SCRIPT_New: No free script file slots available\n");
  return -1;
}

int32_t SCRIPT_Init(const char* name) {
  int32_t handle = SCRIPT_New();
  if (handle < 0) return -1;
  std::snprintf(scriptfiles[handle]->scriptfilename, sizeof scriptfiles[handle]->scriptfilename, "%s", name);
  return handle;
}

int32_t SCRIPT_Load(const char* filename) {
  if (!SafeFileExists(filename)) return SCRIPT_Init(filename);
  void* buffer = nullptr;
  int32_t length = LoadFile(filename, &buffer);
  if (!buffer) return SCRIPT_Init(filename);
  int32_t handle = SCRIPT_Parse(static_cast<char*>(buffer), length, filename);
  SafeFree(buffer);
  return handle;
}

int32_t SCRIPT_Parse(const char* data, int32_t length, const char* name) {
  int32_t scripthandle = SCRIPT_Init(name);
  if (scripthandle < 0) return -1;
  // Split here rather than by the token reader, whose lines are bounded: a
  // line of any length is loaded.
  std::string_view text(data ? data : "", data && length > 0 ? size_t(length) : 0);
  for (int32_t number = 1; !text.empty(); number++) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    while (!line.empty() && White(line.front())) line.remove_prefix(1);
    line = Trimmed(line);
    if (line.empty()) continue;
    Decoded decoded = DecodeLine(scripthandle, line, number);
    // An entry keeps the line of its value for the messages about it, and
    // the line itself for a save that must not change it.
    if (decoded.entry) {
      decoded.entry->line = number;
      decoded.entry->asread = line;
    }
    if (line.size() > kMaxScriptLine) KeepLongLine(scripthandle, number, line, decoded);
  }
  return scripthandle;
}

void SCRIPT_DecodeToken(int32_t scripthandle, const char* str) {
  std::string_view line = str ? str : "";
  DecodeLine(scripthandle, line.substr(0, line.find('\n')), 0);
}

namespace {

// A line the file cannot hold, for the fatal message on it: "FILE line N:
// LINE", as the other messages on a file name a line.
std::string LineShown(const ScriptFile* s, int32_t number, std::string_view line) {
  std::string where = s->scriptfilename;
  if (number > 0) where += " line " + std::to_string(number);
  return where + ": " + Shown(line);
}

Decoded DecodeLine(int32_t scripthandle, std::string_view line, int32_t number) {
  Decoded decoded;
  ScriptFile* s = Check(scripthandle, "SCRIPT_DecodeToken not a valid scripthandle\n");
  if (!s) return decoded;
  std::string_view p = line;
  while (!p.empty() && White(p.front())) p.remove_prefix(1);
  if (p.empty()) return decoded;
  if (p.front() == '[') {
    size_t close = p.find(']');
    if (close == std::string_view::npos) {
      std::string rest(p.substr(1));
      size_t cut = 0;
      while (cut < rest.size() && uint8_t(rest[cut]) >= 32) cut++;
      rest.resize(cut);
      Error("No matching bracket found for section %s in file %s\n%s", rest.c_str(), s->scriptfilename,
            LineShown(s, number, p).c_str());
      return decoded;
    }
    std::string name(p.substr(1, close - 1));
    // Every caller names a section by a C string: one cut at its NUL would
    // be read as another section and written back cut.
    if (name.find('\0') != std::string::npos) {
      Error("NUL found in section name in file %s\n%s", s->scriptfilename, LineShown(s, number, p).c_str());
      return decoded;
    }
    decoded.repeatedHeader = SCRIPT_SectionExists(scripthandle, name.c_str()) != nullptr;
    ScriptSection* section = SCRIPT_PutSection(scripthandle, name.c_str());
    if (section && !decoded.repeatedHeader) decoded.line = section->lastline;
    return decoded;
  }
  if (p.front() == ';') {
    // Comments before the first section have nowhere to go.
    if (!s->cursection) return decoded;
    ScriptLine* comment = NewLine(linetype_comment);
    comment->comment = Trimmed(p.substr(1));
    LinkLineAfter(s->cursection->lastline, comment);
    s->cursection->lastline = comment;
    decoded.line = comment;
    return decoded;
  }
  size_t keyEnd = 0;
  while (keyEnd < p.size() && p[keyEnd] != '=' && !White(p[keyEnd])) keyEnd++;
  std::string key(p.substr(0, keyEnd));
  std::string_view q = p.substr(keyEnd);
  while (!q.empty() && White(q.front())) q.remove_prefix(1);
  if (q.empty() || q.front() != '=') {
    Error("No entry separator found for %s in %s\n%s", s->cursection ? s->cursection->name.c_str() : "",
          s->scriptfilename, LineShown(s, number, p).c_str());
    return decoded;
  }
  q.remove_prefix(1);
  while (!q.empty() && White(q.front())) q.remove_prefix(1);
  // An entry before the first section belongs to no section; it is dropped
  // like the comments there.
  if (!s->cursection) return decoded;
  decoded.entry = PutValue(scripthandle, s->cursection->name.c_str(), key.c_str(), Trimmed(q), PutBy::Loader);
  return decoded;
}

// A line longer than the format's is kept as it was read.  The value on an
// entry's line is refused when it is read, with a message naming its key; a
// comment or a header has no reader, so the message is given here.
void KeepLongLine(int32_t scripthandle, int32_t number, std::string_view line, const Decoded& decoded) {
  const char* kept = nullptr;
  if (decoded.entry) {
    decoded.entry->longline = true;
  } else if (decoded.line) {
    decoded.line->longline = line;
    kept = "it is kept as it is";
  } else if (decoded.repeatedHeader) {
    kept = "its section was named before, so it is not kept";
  }
  if (kept)
    Notice(std::string(scriptfiles[scripthandle]->scriptfilename) + " line " + std::to_string(number) + ": " +
           Shown(line) + " " + LongLineFault() + "; " + kept);
}

}  // namespace

void SafeWriteString(int32_t handle, const char* string) { SafeWrite(handle, string, int32_t(std::strlen(string))); }

void SCRIPT_Save(int32_t scripthandle, const char* filename) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_Save not a valid scripthandle\n");
  if (!s) return;
  // Every line written loads again as it was.  A line loaded longer than
  // the format's, the line of a value refused and one the program holds,
  // is written back as it was read.  Every other line loaded
  // fits: an entry whose spaced form is longer is written without the
  // blanks.  Of what the program put, an entry that does not fit even so,
  // and a section whose header does not fit (with its entries), would not
  // be used when read back and are left out; a comment is cut.
  std::string text;
  bool skipping = false;
  for (ScriptLine* line = s->lines.next; line != &s->lines; line = line->next) {
    std::string out;
    switch (line->type) {
      case linetype_section:
        out = line->longline.empty() ? "[" + line->section->name + "]" : line->longline;
        skipping = line->longline.empty() && out.size() > kMaxScriptLine;
        break;
      case linetype_entry:
        if (line->entry->longline ||
            ((line->entry->refused || line->entry->held) && !line->entry->asread.empty())) {
          out = line->entry->asread;
          break;
        }
        out = line->entry->name + " = " + line->entry->value;
        if (out.size() > kMaxScriptLine) out = line->entry->name + "=" + line->entry->value;
        if (out.size() > kMaxScriptLine) out.clear();
        break;
      default:
        out = line->longline.empty() ? ";" + line->comment : line->longline;
        if (line->longline.empty() && out.size() > kMaxScriptLine) out.resize(kMaxScriptLine);
        break;
    }
    if (skipping || out.empty()) continue;
    text += out;
    text += '\n';
  }
  // Through a temporary name: an interrupted save leaves the old file whole.
  std::string bytes = plt::HostToText(text), error;
  if (!plt::WriteFileAtomic(filename, bytes.data(), bytes.size(), &error))
    Error("Error opening %s: %s\n", ShownName(filename).c_str(), error.c_str());
}

void SCRIPT_FreeSection(ScriptSection* section) {
  if (!section) return;
  ScriptEntry* e = section->entries.next;
  while (e != &section->entries) {
    ScriptEntry* next = e->next;
    delete e;
    e = next;
  }
  InitEntryHead(section->entries);
  section->name.clear();
}

void SCRIPT_Free(int32_t scripthandle) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_Free not a valid scripthandle\n");
  if (!s) return;
  ScriptLine* line = s->lines.next;
  while (line != &s->lines) {
    ScriptLine* next = line->next;
    delete line;
    line = next;
  }
  s->lines.next = s->lines.prev = &s->lines;
  ScriptSection* section = s->sections.next;
  while (section != &s->sections) {
    ScriptSection* next = section->next;
    SCRIPT_FreeSection(section);
    delete section;
    section = next;
  }
  s->sections.next = s->sections.prev = &s->sections;
  s->cursection = nullptr;
  SCRIPT_Delete(scripthandle);
}

void SCRIPT_Delete(int32_t scripthandle) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_Delete not a valid scripthandle\n");
  if (!s) return;
  delete s;
  scriptfiles[scripthandle] = nullptr;
}

ScriptSection* SCRIPT_SectionExists(int32_t scripthandle, const char* sectionname) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_SectionExists not a valid scripthandle\n");
  if (!s || !sectionname) return nullptr;
  for (ScriptSection* section = s->sections.next; section != &s->sections; section = section->next)
    if (strcasecmp(section->name.c_str(), sectionname) == 0) return section;
  return nullptr;
}

ScriptSection* SCRIPT_PutSection(int32_t scripthandle, const char* sectionname) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_AddSection not a valid scripthandle\n");
  if (!s) return nullptr;
  ScriptSection* section = SCRIPT_SectionExists(scripthandle, sectionname);
  if (!section) {
    section = new ScriptSection;
    section->name = sectionname;
    InitEntryHead(section->entries);
    section->prev = s->sections.prev;
    section->next = &s->sections;
    s->sections.prev->next = section;
    s->sections.prev = section;
    ScriptLine* header = NewLine(linetype_section);
    header->section = section;
    LinkLineAfter(s->lines.prev, header);
    section->lastline = header;
  }
  s->cursection = section;
  return section;
}

ScriptEntry* SCRIPT_EntryExists(ScriptSection* section, const char* entryname) {
  if (!section || !entryname) return nullptr;
  for (ScriptEntry* e = section->entries.next; e != &section->entries; e = e->next)
    if (strcasecmp(e->name.c_str(), entryname) == 0) return e;
  return nullptr;
}

ScriptLine* SCRIPT_AddLine(ScriptLine* before, int32_t type, void* data) {
  ScriptLine* line = NewLine(type);
  if (type == linetype_section)
    line->section = static_cast<ScriptSection*>(data);
  else if (type == linetype_entry)
    line->entry = static_cast<ScriptEntry*>(data);
  else if (data)
    line->comment = static_cast<const char*>(data);
  LinkLineAfter(before->prev, line);
  return line;
}

void SCRIPT_PutRaw(int32_t scripthandle, const char* sectionname, const char* entryname, const char* raw) {
  PutValue(scripthandle, sectionname, entryname, raw ? raw : "", PutBy::Program);
}

namespace {

ScriptEntry* PutValue(int32_t scripthandle, const char* sectionname, const char* entryname, std::string_view raw,
                      PutBy by) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_AddEntry not a valid scripthandle\n");
  if (!s) return nullptr;
  ScriptSection* section = SCRIPT_SectionExists(scripthandle, sectionname);
  if (!section) section = SCRIPT_PutSection(scripthandle, sectionname);
  ScriptEntry* entry = SCRIPT_EntryExists(section, entryname);
  if (entry) {
    // A refused value stays in the file as the user wrote it, and so does
    // one the program holds as read.
    if (entry->refused || entry->held) return entry;
    // So does the user's comment after a value, where the line holds it.
    std::string value(raw);
    std::string_view tail = std::string_view(entry->value).substr(SCRIPT_ValueLength(entry->value));
    if (by == PutBy::Program && tail.find(';') != std::string_view::npos &&
        entry->name.size() + 3 + value.size() + tail.size() <= kMaxScriptLine)
      value += tail;
    entry->value = std::move(value);
    entry->asread.clear();
    entry->longline = false;
    return entry;
  }
  entry = new ScriptEntry;
  entry->name = entryname;
  entry->value = raw;
  entry->prev = section->entries.prev;
  entry->next = &section->entries;
  section->entries.prev->next = entry;
  section->entries.prev = entry;
  ScriptLine* line = NewLine(linetype_entry);
  line->entry = entry;
  LinkLineAfter(section->lastline, line);
  section->lastline = line;
  return entry;
}

}  // namespace

const char* SCRIPT_GetRaw(int32_t scripthandle, const char* sectionname, const char* entryname) {
  if (!Check(scripthandle, "SCRIPT_GetRaw not a valid scripthandle\n")) return nullptr;
  ScriptEntry* entry = SCRIPT_EntryExists(SCRIPT_SectionExists(scripthandle, sectionname), entryname);
  if (!entry || !ValueUsable(scripthandle, sectionname, entryname, entry)) return nullptr;
  return entry->value.c_str();
}

void SCRIPT_SetNoticeHook(ScriptNoticeHook hook) { gNoticeHook = hook; }

size_t SCRIPT_ValueLength(std::string_view raw) {
  size_t end = raw.size();
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); i++) {
    if (raw[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && raw[i] == ';' && i > 0 && raw[i - 1] == ' ') {
      end = i;
      break;
    }
  }
  while (end > 0 && raw[end - 1] == ' ') end--;
  return end;
}

void SCRIPT_ReleaseRefused(int32_t scripthandle, const char* sectionname, const char* entryname) {
  if (!Check(scripthandle, "SCRIPT_ReleaseRefused not a valid scripthandle\n")) return;
  if (ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname)) entry->refused = false;
}

void SCRIPT_KeepAsRead(int32_t scripthandle, int32_t readhandle, const char* sectionname, const char* entryname) {
  if (!Check(scripthandle, "SCRIPT_KeepAsRead not a valid scripthandle\n") ||
      !Check(readhandle, "SCRIPT_KeepAsRead not a valid scripthandle\n"))
    return;
  ScriptEntry* read = FindEntry(readhandle, sectionname, entryname);
  ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname);
  // Only the line that was read: one changed since was never judged.
  if (read && entry && (read->refused || !read->altered) && entry->value == read->value &&
      entry->longline == read->longline)
    entry->held = true;
}

void SCRIPT_ValueAltered(int32_t scripthandle, const char* sectionname, const char* entryname) {
  if (!Check(scripthandle, "SCRIPT_ValueAltered not a valid scripthandle\n")) return;
  if (ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname)) entry->altered = true;
}

bool SCRIPT_TextUsable(int32_t scripthandle, const char* sectionname, const char* entryname, std::string_view text) {
  if (!Check(scripthandle, "SCRIPT_TextUsable not a valid scripthandle\n")) return false;
  ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname);
  std::string why = TextFault(text);
  if (why.empty()) return true;
  if (entry) Refuse(scripthandle, sectionname, entryname, entry, why);
  return false;
}

int32_t SCRIPT_Refuse(int32_t scripthandle, const char* sectionname, const char* entryname, const std::string& why) {
  if (!Check(scripthandle, "SCRIPT_Refuse not a valid scripthandle\n")) return -1;
  if (ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname))
    Refuse(scripthandle, sectionname, entryname, entry, why);
  return -1;
}

int32_t SCRIPT_NumberSections(int32_t scripthandle) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_NumberSections not a valid scripthandle\n");
  if (!s) return 0;
  int32_t n = 0;
  for (ScriptSection* section = s->sections.next; section != &s->sections; section = section->next) n++;
  return n;
}

const char* SCRIPT_Section(int32_t scripthandle, int32_t which) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_Section not a valid scripthandle\n");
  if (!s) return "";
  int32_t n = 0;
  for (ScriptSection* section = s->sections.next; section != &s->sections; section = section->next, n++)
    if (n == which) return section->name.c_str();
  Error("There are only %ld sections, section %ld could not be found\n", long(n), long(which));
  return "";
}

int32_t SCRIPT_NumberEntries(int32_t scripthandle, const char* sectionname) {
  if (!Check(scripthandle, "SCRIPT_NumberEntries not a valid scripthandle\n")) return 0;
  ScriptSection* section = SCRIPT_SectionExists(scripthandle, sectionname);
  if (!section) return 0;
  int32_t n = 0;
  for (ScriptEntry* e = section->entries.next; e != &section->entries; e = e->next) n++;
  return n;
}

const char* SCRIPT_Entry(int32_t scripthandle, const char* sectionname, int32_t which) {
  if (!Check(scripthandle, "SCRIPT_Entry not a valid scripthandle\n")) return "";
  ScriptSection* section = SCRIPT_SectionExists(scripthandle, sectionname);
  int32_t n = 0;
  if (section) {
    for (ScriptEntry* e = section->entries.next; e != &section->entries; e = e->next, n++)
      if (n == which) return e->name.c_str();
  }
  Error("There are only %ld entries in section %s, entry %ld could not be found\n", long(n), sectionname,
        long(which));
  return "";
}

int32_t SCRIPT_GetString(int32_t scripthandle, const char* sectionname, const char* entryname, char* dest) {
  if (!Check(scripthandle, "SCRIPT_GetString not a valid scripthandle\n")) return 0;
  ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname);
  if (!entry) return 0;
  if (OnLongLine(scripthandle, sectionname, entryname, entry)) return -1;
  const std::string& value = entry->value;
  if (value.empty() || value[0] != '"') {
    Error("SCRIPT_GetString: no %c found\n%s", '"', Where(scripthandle, sectionname, entryname).c_str());
    return 0;
  }
  size_t close = value.find('"', 1);
  if (close == std::string::npos) {
    Error("SCRIPT_GetString: no %c found at end of string %s\n%s", '"', value.c_str(),
          Where(scripthandle, sectionname, entryname).c_str());
    return 0;
  }
  // No text of the file may hold a control byte (setup's input boxes take
  // none, and a name is shown on one line), nor more than the readers take.
  // After the closing quote, as anywhere in a number, a control byte
  // refuses the value, so that the line (a comment after a tab) is kept.
  std::string_view text = std::string_view(value).substr(1, close - 1);
  std::string_view after = std::string_view(value).substr(close + 1);
  std::string why = TextFault(text);
  if (why.empty()) why = ControlFault(after);
  if (why.empty()) why = QuoteFault(after, "its text");
  if (why.empty()) why = TailFault(after, "its text");
  if (!why.empty()) return Refuse(scripthandle, sectionname, entryname, entry, why);
  std::memcpy(dest, text.data(), text.size());
  dest[text.size()] = '\0';
  return int32_t(text.size());
}

int32_t SCRIPT_GetDoubleString(int32_t scripthandle, const char* sectionname, const char* entryname,
                               char* dest1, char* dest2) {
  if (!Check(scripthandle, "SCRIPT_GetDoubleString not a valid scripthandle\n")) return 0;
  ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname);
  if (!entry) return 0;
  if (OnLongLine(scripthandle, sectionname, entryname, entry)) return -1;
  const std::string& value = entry->value;
  std::string where = Where(scripthandle, sectionname, entryname);
  if (value.empty() || value[0] != '"') {
    Error("SCRIPT_GetDoubleString: no %c found\n%s", '"', where.c_str());
    return 0;
  }
  size_t close1 = value.find('"', 1);
  if (close1 == std::string::npos) {
    Error("SCRIPT_GetDoubleString: no %c found at end of string %s\n%s", '"', value.c_str(), where.c_str());
    return 0;
  }
  // The first key is judged before the second is looked for: a quote inside
  // it would be taken for the second's opening one.
  std::string_view first = std::string_view(value).substr(1, close1 - 1);
  std::string why = TextFault(first);
  if (why.empty()) why = QuoteFault(std::string_view(value).substr(close1 + 1), "a key name");
  if (!why.empty()) return Refuse(scripthandle, sectionname, entryname, entry, why);
  // The second key may open anywhere on the line: the gap is judged below,
  // and a first key of 80 characters or a wide gap is still two keys.
  size_t open2 = value.find('"', close1 + 1);
  if (open2 == std::string::npos) {
    Error("SCRIPT_GetDoubleString: no %c found at start of string2 %s\n%s", '"', value.c_str(), where.c_str());
    return 0;
  }
  size_t close2 = value.find('"', open2 + 1);
  if (close2 == std::string::npos) {
    Error("SCRIPT_GetDoubleString: no %c found at end of string2 %s\n%s", '"', value.c_str(), where.c_str());
    return 0;
  }
  std::string_view second = std::string_view(value).substr(open2 + 1, close2 - open2 - 1);
  why = GapFault(std::string_view(value).substr(close1 + 1, open2 - close1 - 1));
  if (!why.empty()) return Refuse(scripthandle, sectionname, entryname, entry, why);
  // After the second key, as after a text, a control byte refuses the
  // binding.
  std::string_view after = std::string_view(value).substr(close2 + 1);
  why = TextFault(second);
  if (why.empty()) why = ControlFault(after);
  if (why.empty()) why = QuoteFault(after, "a key name");
  if (why.empty()) why = TailFault(after, "two key names");
  if (!why.empty()) return Refuse(scripthandle, sectionname, entryname, entry, why);
  std::memcpy(dest1, first.data(), first.size());
  dest1[first.size()] = '\0';
  std::memcpy(dest2, second.data(), second.size());
  dest2[second.size()] = '\0';
  return int32_t(second.size());
}

int32_t SCRIPT_GetNumber(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t* number) {
  if (!Check(scripthandle, "SCRIPT_GetNumber not a valid scripthandle\n")) return 0;
  ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname);
  if (!entry || !ValueUsable(scripthandle, sectionname, entryname, entry)) return 0;
  const char* value = entry->value.c_str();
  auto refuse = [&](const std::string& why) {
    Refuse(scripthandle, sectionname, entryname, entry, why);
    return 0;
  };
  if (value[0] == '~') {
    if (std::string why = TailFault(value + 1, "a number"); !why.empty()) return refuse(why);
    return 1;
  }
  bool hexadecimal = value[0] == '0' && value[1] == 'x';
  const char* end = NumberEnd(value, hexadecimal);
  if (end == value) return refuse(kNotANumber);
  if (std::string why = TailFault(end, "a number"); !why.empty()) return refuse(why);
  // A number beyond 32 bits is clamped with a message, never wrapped into
  // another value (that would be written back).
  errno = 0;
  unsigned long long u = 0;
  long long v = 0;
  if (hexadecimal)
    u = std::strtoull(value + 2, nullptr, 16);
  else
    v = std::strtoll(value, nullptr, 10);
  bool beyond = errno == ERANGE || (hexadecimal ? u > 0xFFFFFFFFull : v < INT32_MIN || v > INT32_MAX);
  std::string used;
  if (hexadecimal) {
    if (beyond) u = 0xFFFFFFFFull;
    *number = int32_t(uint32_t(u));
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", u);
    used = text;
  } else {
    if (beyond) v = v < 0 ? INT32_MIN : INT32_MAX;
    *number = int32_t(v);
    used = std::to_string(v);
  }
  if (beyond) {
    entry->altered = true;
    Notice(Where(scripthandle, sectionname, entryname) + ": " + entry->value + " is beyond 32 bits; " + used + " used");
  }
  return 0;
}

void SCRIPT_GetBoolean(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t* flag) {
  if (!Check(scripthandle, "SCRIPT_GetBoolean not a valid scripthandle\n")) return;
  ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname);
  if (!entry || !ValueUsable(scripthandle, sectionname, entryname, entry)) return;
  const char* value = entry->value.c_str();
  const char* end = NumberEnd(value, false);
  std::string why = end == value ? kNotANumber : TailFault(end, "a number");
  if (!why.empty()) {
    Refuse(scripthandle, sectionname, entryname, entry, why);
    return;
  }
  *flag = std::strtol(value, nullptr, 10) != 0;
}

void SCRIPT_GetDouble(int32_t scripthandle, const char* sectionname, const char* entryname, double* number) {
  if (!Check(scripthandle, "SCRIPT_GetDouble not a valid scripthandle\n")) return;
  ScriptEntry* entry = FindEntry(scripthandle, sectionname, entryname);
  if (!entry || !ValueUsable(scripthandle, sectionname, entryname, entry)) return;
  const char* value = entry->value.c_str();
  bool unset = value[0] == '~';
  char* end = const_cast<char*>(value + 1);
  double v = unset ? 0 : std::strtod(value, &end);
  std::string why = end == value ? kNotANumber : TailFault(end, "a number");
  if (!why.empty()) {
    Refuse(scripthandle, sectionname, entryname, entry, why);
    return;
  }
  if (!unset) *number = v;
}

void SCRIPT_PutComment(int32_t scripthandle, const char* sectionname, const char* comment) {
  if (!Check(scripthandle, "SCRIPT_ not a valid scripthandle\n")) return;
  ScriptSection* section = SCRIPT_SectionExists(scripthandle, sectionname);
  if (!section) section = SCRIPT_PutSection(scripthandle, sectionname);
  ScriptLine* line = NewLine(linetype_comment);
  line->comment = comment ? comment : "";
  LinkLineAfter(section->lastline, line);
  section->lastline = line;
}

void SCRIPT_PutEOL(int32_t scripthandle, const char* sectionname) { SCRIPT_PutComment(scripthandle, sectionname, " "); }

void SCRIPT_PutMultiComment(int32_t scripthandle, const char* sectionname, const char* fmt, ...) {
  char text[200];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  SCRIPT_PutComment(scripthandle, sectionname, text);
}

void SCRIPT_PutString(int32_t scripthandle, const char* sectionname, const char* entryname, const char* string) {
  SCRIPT_PutRaw(scripthandle, sectionname, entryname, Quoted(string).c_str());
}

void SCRIPT_PutDoubleString(int32_t scripthandle, const char* sectionname, const char* entryname,
                            const char* string1, const char* string2) {
  std::string value = Quoted(string1) + " " + Quoted(string2);
  SCRIPT_PutRaw(scripthandle, sectionname, entryname, value.c_str());
}

void SCRIPT_PutNumber(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t number,
                      int32_t hexadecimal, int32_t defaultvalue) {
  char value[32];
  if (defaultvalue)
    std::snprintf(value, sizeof value, "~");
  else if (hexadecimal)
    std::snprintf(value, sizeof value, "0x%lx", (unsigned long)uint32_t(number));
  else
    std::snprintf(value, sizeof value, "%ld", long(number));
  SCRIPT_PutRaw(scripthandle, sectionname, entryname, value);
}

void SCRIPT_PutBoolean(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t flag) {
  SCRIPT_PutRaw(scripthandle, sectionname, entryname, flag ? "1" : "0");
}

void SCRIPT_PutDouble(int32_t scripthandle, const char* sectionname, const char* entryname, double number,
                      int32_t defaultvalue) {
  char value[400];
  if (defaultvalue)
    std::snprintf(value, sizeof value, "~");
  else
    std::snprintf(value, sizeof value, "%f", number);
  SCRIPT_PutRaw(scripthandle, sectionname, entryname, value);
}
