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
// sources (waiting up to waitMs when none is ready) and runs the pump hooks.
void PumpEvents(int waitMs = 10);
using PumpHook = void (*)();
void AddPumpHook(PumpHook hook);

}  // namespace plt
