#include "src/lib/scriplib.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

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

// The longest line a script file holds, its line end left out.  The writer
// ends every line with a carriage return and a line feed, and the token
// reader takes at most 126 bytes before the line feed: 125.
constexpr size_t kMaxScriptLine = kMaxTokenLength - 3;

// A raw line's length without the line end it was read with.
size_t LineLength(const char* raw) {
  size_t n = std::strlen(raw);
  if (n > 0 && raw[n - 1] == '\n') n--;
  if (n > 0 && raw[n - 1] == '\r') n--;
  return n;
}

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

// Reads one quoted string starting at the opening quote; copies at most
// kMaxScriptString characters.  Returns the position after the closing quote,
// or nullptr when none follows within the limit.
const char* ReadQuoted(const char* p, char* dest, int32_t* length) {
  const char* s = p + 1;
  int32_t n = 0;
  while (s[n] && s[n] != '"') {
    if (n == kMaxScriptString) return nullptr;
    n++;
  }
  if (s[n] != '"') return nullptr;
  std::memcpy(dest, s, size_t(n));
  dest[n] = '\0';
  *length = n;
  return s + n + 1;
}

// The end of a value or comment: its line's end, less the blanks and
// control bytes that trail it.  One inside it stays, so that a save keeps
// the line whole and the reader of the value can say what is wrong.
const char* ValueEnd(const char* p) {
  const char* end = p;
  while (*end && *end != '\n' && *end != '\r') end++;
  while (end > p && uint8_t(end[-1]) < 32) end--;
  return end;
}

// Where a value came from, for the messages about it: "FILE line N: [S] K"
// (the line left out for a value the program put).
std::string Where(int32_t scripthandle, const char* sectionname, const char* entryname) {
  std::string where = scriptfiles[scripthandle]->scriptfilename;
  ScriptEntry* entry = SCRIPT_EntryExists(SCRIPT_SectionExists(scripthandle, sectionname), entryname);
  if (entry && entry->line > 0) where += " line " + std::to_string(entry->line);
  return where + ": [" + (sectionname ? sectionname : "") + "] " + (entryname ? entryname : "");
}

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
  int32_t tokenhandle = TOKEN_Parse(data, length, name);
  if (tokenhandle < 0) return -1;
  int32_t scripthandle = SCRIPT_Init(name);
  if (scripthandle < 0) {
    TOKEN_Free(tokenhandle);
    return -1;
  }
  while (TOKEN_CommentAvailable(tokenhandle, true)) {
    TOKEN_GetRaw(tokenhandle);
    // The token reader takes one byte more when the line has no carriage
    // return, but such a line could not be saved again: whatever the file's
    // line ends, a line longer than the writer's is refused.
    if (LineLength(token) > kMaxScriptLine) {
      Error("Token too large on line %i\nin file %s\n", TOKEN_GetLineNumber(tokenhandle),
            scriptfiles[scripthandle]->scriptfilename);
      continue;
    }
    SCRIPT_DecodeToken(scripthandle, token);
    // The entry just read keeps its line for the messages about its value.
    ScriptSection* section = scriptfiles[scripthandle]->cursection;
    ScriptLine* last = section ? section->lastline : nullptr;
    if (last && last->type == linetype_entry && last->entry->line == 0)
      last->entry->line = TOKEN_GetLineNumber(tokenhandle);
  }
  TOKEN_Free(tokenhandle);
  return scripthandle;
}

void SCRIPT_DecodeToken(int32_t scripthandle, const char* str) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_DecodeToken not a valid scripthandle\n");
  if (!s) return;
  const char* p = str;
  while (*p && White(*p)) p++;
  if (!*p) return;
  if (*p == '[') {
    const char* close = std::strchr(p + 1, ']');
    if (!close) {
      std::string rest(p + 1);
      size_t cut = 0;
      while (cut < rest.size() && uint8_t(rest[cut]) >= 32) cut++;
      rest.resize(cut);
      Error("No matching bracket found for section %s in file %s\n", rest.c_str(), s->scriptfilename);
      return;
    }
    SCRIPT_PutSection(scripthandle, std::string(p + 1, close).c_str());
    return;
  }
  if (*p == ';') {
    const char* e = ValueEnd(p + 1);
    // Comments before the first section have nowhere to go.
    if (!s->cursection) return;
    ScriptLine* line = NewLine(linetype_comment);
    line->comment.assign(p + 1, e);
    LinkLineAfter(s->cursection->lastline, line);
    s->cursection->lastline = line;
    return;
  }
  const char* keyEnd = p;
  while (*keyEnd && *keyEnd != '=' && !White(*keyEnd)) keyEnd++;
  std::string key(p, keyEnd);
  const char* q = keyEnd;
  while (*q && White(*q)) q++;
  if (*q != '=') {
    Error("No entry separator found for %s in %s\n", s->cursection ? s->cursection->name.c_str() : "",
          s->scriptfilename);
    return;
  }
  q++;
  // Blanks after the separator, but not past the end of the line.
  while (*q && White(*q) && *q != '\n' && *q != '\r') q++;
  const char* valueEnd = ValueEnd(q);
  // An entry before the first section belongs to no section; it is dropped
  // like the comments there.
  if (!s->cursection) return;
  SCRIPT_PutRaw(scripthandle, s->cursection->name.c_str(), key.c_str(), std::string(q, valueEnd).c_str());
}

void SafeWriteString(int32_t handle, const char* string) { SafeWrite(handle, string, int32_t(std::strlen(string))); }

void SCRIPT_Save(int32_t scripthandle, const char* filename) {
  ScriptFile* s = Check(scripthandle, "SCRIPT_Save not a valid scripthandle\n");
  if (!s) return;
  // Every line written must load again.  Every line loaded fits: an entry
  // whose spaced form is longer is written without the blanks.  Of what the
  // program put, an entry that does not fit even so, and a section whose
  // header does not fit (with its entries), cannot be read back and is left
  // out; a comment is cut.
  std::string text;
  bool skipping = false;
  for (ScriptLine* line = s->lines.next; line != &s->lines; line = line->next) {
    std::string out;
    switch (line->type) {
      case linetype_section:
        out = "[" + line->section->name + "]";
        skipping = out.size() > kMaxScriptLine;
        break;
      case linetype_entry:
        out = line->entry->name + " = " + line->entry->value;
        if (out.size() > kMaxScriptLine) out = line->entry->name + "=" + line->entry->value;
        if (out.size() > kMaxScriptLine) out.clear();
        break;
      default:
        out = ";" + line->comment;
        if (out.size() > kMaxScriptLine) out.resize(kMaxScriptLine);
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
  ScriptFile* s = Check(scripthandle, "SCRIPT_AddEntry not a valid scripthandle\n");
  if (!s) return;
  ScriptSection* section = SCRIPT_SectionExists(scripthandle, sectionname);
  if (!section) section = SCRIPT_PutSection(scripthandle, sectionname);
  ScriptEntry* entry = SCRIPT_EntryExists(section, entryname);
  if (entry) {
    entry->value = raw ? raw : "";
    return;
  }
  entry = new ScriptEntry;
  entry->name = entryname;
  entry->value = raw ? raw : "";
  entry->prev = section->entries.prev;
  entry->next = &section->entries;
  section->entries.prev->next = entry;
  section->entries.prev = entry;
  ScriptLine* line = NewLine(linetype_entry);
  line->entry = entry;
  LinkLineAfter(section->lastline, line);
  section->lastline = line;
}

const char* SCRIPT_GetRaw(int32_t scripthandle, const char* sectionname, const char* entryname) {
  if (!Check(scripthandle, "SCRIPT_GetRaw not a valid scripthandle\n")) return nullptr;
  ScriptEntry* entry = SCRIPT_EntryExists(SCRIPT_SectionExists(scripthandle, sectionname), entryname);
  return entry ? entry->value.c_str() : nullptr;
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
  const char* value = SCRIPT_GetRaw(scripthandle, sectionname, entryname);
  if (!value) return 0;
  if (value[0] != '"') {
    Error("SCRIPT_GetString: no %c found\n%s", '"', Where(scripthandle, sectionname, entryname).c_str());
    return 0;
  }
  int32_t length = 0;
  char text[kMaxScriptString + 1];
  if (!ReadQuoted(value, text, &length)) {
    Error("SCRIPT_GetString: no %c found at end of string %s\n%s", '"', value,
          Where(scripthandle, sectionname, entryname).c_str());
    return 0;
  }
  // No text of the file may hold one (setup's input boxes take none, and a
  // name is shown on one line): the caller keeps what it had, with a word
  // on what is wrong, and the file stays as it is.
  for (int32_t i = 0; i < length; i++) {
    uint8_t c = uint8_t(text[i]);
    if (c >= 32 && c != 0x7F) continue;
    ShownPrintf(stderr, "%s: %s holds the control byte \\x%02x; it is not used\n",
                Where(scripthandle, sectionname, entryname).c_str(), ShownName(value).c_str(), unsigned(c));
    return 0;
  }
  std::memcpy(dest, text, size_t(length) + 1);
  return length;
}

int32_t SCRIPT_GetDoubleString(int32_t scripthandle, const char* sectionname, const char* entryname,
                               char* dest1, char* dest2) {
  if (!Check(scripthandle, "SCRIPT_GetDoubleString not a valid scripthandle\n")) return 0;
  const char* value = SCRIPT_GetRaw(scripthandle, sectionname, entryname);
  if (!value) return 0;
  if (value[0] != '"') {
    Error("SCRIPT_GetDoubleString: no %c found\n%s", '"', Where(scripthandle, sectionname, entryname).c_str());
    return 0;
  }
  int32_t length = 0;
  const char* after = ReadQuoted(value, dest1, &length);
  if (!after) {
    Error("SCRIPT_GetDoubleString: no %c found at end of string %s\n%s", '"', value,
          Where(scripthandle, sectionname, entryname).c_str());
    return 0;
  }
  const char* first = value + 1;
  const char* p = after;
  while (*p && *p != '"') {
    if (p - first >= kMaxScriptString) break;
    p++;
  }
  if (*p != '"') {
    Error("SCRIPT_GetDoubleString: no %c found at start of string2 %s\n%s", '"', value,
          Where(scripthandle, sectionname, entryname).c_str());
    return 0;
  }
  if (!ReadQuoted(p, dest2, &length)) {
    Error("SCRIPT_GetDoubleString: no %c found at end of string2 %s\n%s", '"', value,
          Where(scripthandle, sectionname, entryname).c_str());
    return 0;
  }
  return length;
}

int32_t SCRIPT_GetNumber(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t* number) {
  if (!Check(scripthandle, "SCRIPT_GetNumber not a valid scripthandle\n")) return 0;
  const char* value = SCRIPT_GetRaw(scripthandle, sectionname, entryname);
  if (!value) return 0;
  if (value[0] == '~') return 1;
  // A number beyond 32 bits is clamped with a message, never wrapped into
  // another value (that would be written back).
  errno = 0;
  char* end = nullptr;
  if (value[0] == '0' && value[1] == 'x') {
    unsigned long long v = std::strtoull(value + 2, &end, 16);
    if (end == value + 2) return 0;
    if (errno == ERANGE || v > 0xFFFFFFFFull) {
      v = 0xFFFFFFFFull;
      ShownPrintf(stderr, "%s: %s is beyond 32 bits; 0x%llx used\n", Where(scripthandle, sectionname, entryname).c_str(),
                  value, v);
    }
    *number = int32_t(uint32_t(v));
  } else {
    long long v = std::strtoll(value, &end, 10);
    if (end == value) return 0;
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
      v = v < 0 ? INT32_MIN : INT32_MAX;
      ShownPrintf(stderr, "%s: %s is beyond 32 bits; %lld used\n", Where(scripthandle, sectionname, entryname).c_str(),
                  value, v);
    }
    *number = int32_t(v);
  }
  return 0;
}

void SCRIPT_GetBoolean(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t* flag) {
  if (!Check(scripthandle, "SCRIPT_GetBoolean not a valid scripthandle\n")) return;
  const char* value = SCRIPT_GetRaw(scripthandle, sectionname, entryname);
  if (!value) return;
  long v;
  if (std::sscanf(value, "%ld", &v) == 1) *flag = v != 0;
}

void SCRIPT_GetDouble(int32_t scripthandle, const char* sectionname, const char* entryname, double* number) {
  if (!Check(scripthandle, "SCRIPT_GetDouble not a valid scripthandle\n")) return;
  const char* value = SCRIPT_GetRaw(scripthandle, sectionname, entryname);
  if (!value || value[0] == '~') return;
  double v;
  if (std::sscanf(value, "%lf", &v) == 1) *number = v;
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
