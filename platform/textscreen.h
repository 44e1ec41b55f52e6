// Showing the emulated text screen (BIOS text memory, see bios.h).
//
// Presenters: a terminal presenter (alternate screen, changed cells only,
// colours by SGR codes, code page 437 as UTF-8, repaint on SIGWINCH, the
// terminal restored on every way out), a line mirror that writes changed rows
// to standard output for logs, and none (headless; the screen can still be
// dumped).  Auto picks the terminal when standard output is one, else the
// mirror when DREKO_TEXT_MIRROR=1, else none; DREKO_TEXT_PRESENTER
// (terminal, mirror, none) overrides.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plt {

enum class PresenterKind { Auto, Terminal, Mirror, None };

void TextPresenterStart(PresenterKind kind = PresenterKind::Auto);
void TextPresenterStop();
PresenterKind TextPresenterActive();
// Shows what changed since the last call.
void TextPresent();
// The next TextPresent draws the whole screen, over anything another part of
// the program (a library writing to the terminal) may have left on it.
void TextPresenterRepaint();

// The screen as rows of UTF-8 text (code page 437 glyphs), one line per
// row; with attributes, a second block of rows with two hex digits per cell.
std::string TextScreenDump(bool attributes);

// Code page 437 glyph as UTF-8; 0 is a blank and 7 a bullet, never BEL.
const char* Cp437ToUtf8(uint8_t c);
// Outside text (a file's or a player's name, UTF-8) as the bytes of text
// cells that show it: printable ASCII as it is, a well-formed UTF-8
// character whose glyph the cells have (128-255: "ë" is 0x89) as that
// cell, and every other byte (a control, DEL, malformed UTF-8, a character
// the cells cannot show) as \xNN.  The result holds no byte below 32 nor
// DEL, so it may go through the teletype too; at most most cells, a
// character or escape that would not fit whole left out with all after it.
std::string TextToCells(std::string_view text, size_t most = std::string::npos);
// VGA colour index 0-15 to the ANSI colour number 0-7 (plus 8 when bright).
int VgaToAnsi(int vga);
// The SGR sequence for a VGA attribute, e.g. "\x1b[0;97;44m".
std::string AttributeToSgr(uint8_t attr, bool blink);

// The emulated console: while captured, the C standard output stream goes
// to the text screen's teletype (bios.h TextWrite) unbuffered, as DOS output
// went to the screen.  The presenters themselves write to the descriptor and
// are not captured.  Stop puts the real stream back; both nest-free and safe
// to call twice.
void ConsoleCaptureStart();
void ConsoleCaptureStop();
bool ConsoleCaptured();
// The standard output stream the process started with.
FILE* RealStdout();

// The event pump that waiting loops call: shows the screen, polls the key
// sources (waiting up to waitMs when none is ready), runs the pump hooks and
// acts on a noted interrupt (exit.h).
void PumpEvents(int waitMs = 10);
using PumpHook = void (*)();
void AddPumpHook(PumpHook hook);

}  // namespace plt
