// Script files: sections of "key = value" entries with comments, the syntax
// of the configuration file.  Loaded whole, edited, and written back with
// every line the program does not know kept in its place.
//
// A line holds at most kMaxScriptLine bytes before its line end (the blanks
// before it and the control bytes after it not counted).  A longer one is
// no fault of the file as a whole: it is loaded and written back as it was
// read, but the value on it is not used (see the readers below), and a long
// comment or section header is named in a message on the error stream.
//
// A line that is no entry (no "=" after its key), a header without its
// "]" or with a NUL in its name is fatal through Error, the message naming
// the file, the line's number and the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kMaxScriptFiles = 20;
constexpr int kMaxScriptString = 80;  // characters between the quotes
// The writer ends its lines with a carriage return and a line feed, and the
// token reader takes at most 126 bytes before the line feed: 125.
constexpr size_t kMaxScriptLine = 125;

enum : int32_t { linetype_comment = 0, linetype_section = 1, linetype_entry = 2 };

struct ScriptEntry {
  std::string name;
  std::string value;
  int32_t line = 0;  // in the file it was read from; 0 when put by the program
  bool refused = false;  // a reader refused the value: it stays as read, puts leave it alone
  // A reader took the value changed: a number clamped to 32 bits, or a text
  // its caller cut (SCRIPT_ValueAltered).  Its line is not the value taken.
  bool altered = false;
  // The program holds the line as read (SCRIPT_KeepAsRead): puts leave it
  // alone and a save writes it as it was read.
  bool held = false;
  // The line as loaded (from its first byte after the blanks to its last
  // before the control bytes at its end) until a put sets the value: a
  // save writes it back as it is while the value is refused or the line is
  // long.  Empty for an entry the program put.
  std::string asread;
  // The line as loaded is longer than kMaxScriptLine: its value is refused.
  bool longline = false;
  ScriptEntry* next;
  ScriptEntry* prev;
};

struct ScriptLine;

struct ScriptSection {
  std::string name;
  ScriptEntry entries;  // list head
  ScriptLine* lastline;
  ScriptSection* next;
  ScriptSection* prev;
};

struct ScriptLine {
  int32_t type;
  std::string comment;      // type 0
  std::string longline;     // types 0 and 1: as ScriptEntry::longline
  ScriptSection* section;   // type 1
  ScriptEntry* entry;       // type 2
  ScriptLine* next;
  ScriptLine* prev;
};

struct ScriptFile {
  ScriptSection sections;  // list head
  ScriptSection* cursection;
  ScriptLine lines;        // list head
  char scriptfilename[128];
};

extern ScriptFile* scriptfiles[kMaxScriptFiles];
extern int32_t scriptlibrarycalled;

int32_t SCRIPT_New();
int32_t SCRIPT_Init(const char* name);
int32_t SCRIPT_Load(const char* filename);
int32_t SCRIPT_Parse(const char* data, int32_t length, const char* name);
void SCRIPT_DecodeToken(int32_t scripthandle, const char* str);
void SCRIPT_Save(int32_t scripthandle, const char* filename);
void SCRIPT_Free(int32_t scripthandle);
void SCRIPT_Delete(int32_t scripthandle);
void SCRIPT_FreeSection(ScriptSection* section);
bool SCRIPT_HandleValid(int32_t scripthandle);

ScriptSection* SCRIPT_SectionExists(int32_t scripthandle, const char* sectionname);
ScriptSection* SCRIPT_PutSection(int32_t scripthandle, const char* sectionname);
ScriptEntry* SCRIPT_EntryExists(ScriptSection* section, const char* entryname);
ScriptLine* SCRIPT_AddLine(ScriptLine* before, int32_t type, void* data);
void SCRIPT_PutRaw(int32_t scripthandle, const char* sectionname, const char* entryname, const char* raw);
const char* SCRIPT_GetRaw(int32_t scripthandle, const char* sectionname, const char* entryname);
// A value of the program's own replaces a refused one (the user changed it
// while the file was loaded): the entry's next put writes over the line.
// Nothing for an entry that is missing or was not refused.
void SCRIPT_ReleaseRefused(int32_t scripthandle, const char* sectionname, const char* entryname);
// For a program that reads a file and saves it loaded afresh, for a value
// it took from the script readhandle and holds as it took it: the entry is
// held in scripthandle when its line there is the same, so that puts leave
// it alone and the save writes the line as it was read, byte for byte
// (without another message).  That is a line the readers refused, or one
// whose value they took whole, in the user's own spelling (0x3F8, -5 for
// a key written in hexadecimal, the blanks around the "=").  Nothing for
// an entry missing from either, one taken changed (clamped or cut), or one
// whose line has changed.
void SCRIPT_KeepAsRead(int32_t scripthandle, int32_t readhandle, const char* sectionname, const char* entryname);
// The caller took the entry's value only in part (a text cut to its
// field): its line is no longer the value held, and SCRIPT_KeepAsRead
// leaves it to the puts.  Nothing for an entry that is missing.
void SCRIPT_ValueAltered(int32_t scripthandle, const char* sectionname, const char* entryname);
// Every message about what a loaded file holds (a value refused or
// clamped, a long comment or header kept) is one line on the error stream;
// a program whose screen covers that stream gets a copy of each here to
// show it itself (null: none).  The line as written, without its line end.
using ScriptNoticeHook = void (*)(const char* line);
void SCRIPT_SetNoticeHook(ScriptNoticeHook hook);
// The length of a raw value less what follows it that no reader takes: the
// blanks at its end, and a comment after a blank (a ';' outside quotes and
// all after it).  A put over a value keeps such a comment after the new
// value where the line has room for it.
size_t SCRIPT_ValueLength(std::string_view raw);
// For a caller that reads a text as SCRIPT_GetRaw gives it: true when the
// string readers would take it, else the entry is refused as they refuse
// one (a control byte, a quote, or more than kMaxScriptString characters).
bool SCRIPT_TextUsable(int32_t scripthandle, const char* sectionname, const char* entryname, std::string_view text);
// For a caller that cannot use a value a reader took (a key name no key
// has): the entry is refused as the readers refuse one, why saying what is
// wrong after the value in the message.  Nothing for an entry that is
// missing.  Returns -1, as a refusing reader does.
int32_t SCRIPT_Refuse(int32_t scripthandle, const char* sectionname, const char* entryname, const std::string& why);

int32_t SCRIPT_NumberSections(int32_t scripthandle);
const char* SCRIPT_Section(int32_t scripthandle, int32_t which);
int32_t SCRIPT_NumberEntries(int32_t scripthandle, const char* sectionname);
const char* SCRIPT_Entry(int32_t scripthandle, const char* sectionname, int32_t which);

// Destinations of the string readers hold kMaxScriptString + 1 bytes.
//
// A value is taken whole or not at all.  A value the program cannot use (a
// control byte in a text or a number, a carriage return or NUL among them,
// one between a binding's keys (a tab there is a blank) or after the
// closing quote of a text or of a binding's second key, a quote inside a
// text or a key name, which shows as a closing quote followed by anything
// but a blank, or a text of more than kMaxScriptString characters), one a
// reader would take only in part (a number followed by
// more than blanks, 320x or 3.5e2; anything but hexadecimal digits after
// 0x or decimal ones after a sign, 0x 5, 0x-5, 0x0x5, - 5; a text where a
// number is wanted; more
// than blanks after the last closing quote of a text or a binding, or
// between a binding's two keys), and any value on a line longer than
// kMaxScriptLine, is refused by every reader alike: a message on the error
// stream names the file, line, section, key and value (its start when it is
// longer than a line), once for each entry; the destination keeps what it
// held, the string readers return -1, SCRIPT_GetRaw gives none (it takes
// a text of any width), and the entry keeps its value through later puts
// until SCRIPT_ReleaseRefused, so that a save writes the line as it was
// read.  After a value, blanks and a comment after a blank (a ';' and all
// after it) are no part of it.  A binding's second key may open anywhere
// on the line after its first.  A value without its quotes is a fatal
// error.
int32_t SCRIPT_GetString(int32_t scripthandle, const char* sectionname, const char* entryname, char* dest);
int32_t SCRIPT_GetDoubleString(int32_t scripthandle, const char* sectionname, const char* entryname,
                               char* dest1, char* dest2);
int32_t SCRIPT_GetNumber(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t* number);
void SCRIPT_GetBoolean(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t* flag);
void SCRIPT_GetDouble(int32_t scripthandle, const char* sectionname, const char* entryname, double* number);

void SCRIPT_PutComment(int32_t scripthandle, const char* sectionname, const char* comment);
void SCRIPT_PutEOL(int32_t scripthandle, const char* sectionname);
void SCRIPT_PutMultiComment(int32_t scripthandle, const char* sectionname, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void SCRIPT_PutString(int32_t scripthandle, const char* sectionname, const char* entryname, const char* string);
void SCRIPT_PutDoubleString(int32_t scripthandle, const char* sectionname, const char* entryname,
                            const char* string1, const char* string2);
void SCRIPT_PutNumber(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t number,
                      int32_t hexadecimal, int32_t defaultvalue);
void SCRIPT_PutBoolean(int32_t scripthandle, const char* sectionname, const char* entryname, int32_t flag);
void SCRIPT_PutDouble(int32_t scripthandle, const char* sectionname, const char* entryname, double number,
                      int32_t defaultvalue);

void SafeWriteString(int32_t handle, const char* string);
