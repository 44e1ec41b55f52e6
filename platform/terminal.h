// The user's terminal: standard input for keys, standard output for the text
// screen.  The real back end (platform/host/terminal.cpp) speaks to a POSIX
// terminal; the do-nothing one (platform/terminal_none.cpp) stands where
// there is none: nothing is a terminal, nothing is read, output is dropped.
//
// TermLeaveRaw and TermWrite are safe in a signal handler; the resize handler
// runs at signal time and must only set a flag.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plt {

bool TermInputIsTerminal();
bool TermOutputIsTerminal();

// Raw input: no echo, no line editing, no signals or flow control from keys,
// reads that never block.  False when standard input is not a terminal.
// True at once while raw mode is on.  The settings found are put back by
// TermLeaveRaw and on every way out (exit.h's restore hooks).
bool TermEnterRaw();
// Puts back the settings TermEnterRaw found and drops unread input; does
// nothing unless raw mode is on.
void TermLeaveRaw();

// Waits up to waitMs for input and reads what is there: the byte count,
// 0 when nothing came.  Where the program catches interrupts (exit.h), a
// Ctrl+C byte is not returned but noted as an interrupt.
int TermReadBytes(uint8_t* buffer, int size, int waitMs);

// The terminal's rows and columns; false when unknown.
bool TermWindowSize(int* rows, int* columns);

// Writes all of the text to standard output, as far as it goes.
void TermWrite(const char* text, size_t size);

// Calls handler whenever the terminal changes size; null stops it.
void TermOnResize(void (*handler)());

}  // namespace plt
