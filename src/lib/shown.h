// Text from outside (files, the command line, peers) as it is shown on a
// terminal, a standard stream or a log: a byte that could drive the terminal
// is shown as \xNN (lower-case hex) instead.
//
// Kept: printable ASCII, newline and tab, and well-formed UTF-8 other than
// the C1 controls (U+0080-U+009F).  Shown escaped: every other byte below
// 0x20 (carriage return and backspace too: they overwrite what is shown),
// DEL, and each byte of a C1 control or of a malformed sequence (a lone 0x9B
// is a control sequence to an 8-bit terminal).  A backslash stays as it is:
// the shown text is for reading, not for reading back.
//
// The program's own messages may go through the same routines: their
// newlines and tabs survive.  A name (a player's, a file's) and a message
// line are one line: ShownName escapes their newline and tab too, so that a
// peer cannot start a line of its own on another's terminal.  A deliberate control sequence (a colour, a
// carriage return that rewrites a line) must be written outside them.  The
// game's font draws the bytes as they are; only what leaves for the terminal
// is shown this way.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Into out of size bytes, terminated whenever size > 0; a character or an
// escape that would not fit whole is left out, with all that follows.
// Returns the length written.
size_t ShownText(char* out, size_t size, std::string_view text);
std::string ShownText(std::string_view text);
// As ShownText, newline and tab shown as \x0a and \x09 too.
size_t ShownName(char* out, size_t size, std::string_view name);
std::string ShownName(std::string_view name);

// The bytes of the character text begins with: a well-formed UTF-8
// character's (2 to 4, C1 controls not counted as such), else 1; 0 for an
// empty text.
size_t Utf8CharLength(std::string_view text);
// The length of the longest start of text of at most most bytes that ends
// between two characters (as Utf8CharLength counts them): a field a text is
// cut to never keeps part of a character.
size_t Utf8Fitting(std::string_view text, size_t most);

// printf to stream, the whole formatted text shown as above.
void ShownPrintf(FILE* stream, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ShownVprintf(FILE* stream, const char* fmt, va_list args);
