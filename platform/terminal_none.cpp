// The terminal where the host has none; see terminal.h.
#include "platform/terminal.h"

#ifndef DREKO_HAVE_TERMINAL
namespace plt {

bool TermInputIsTerminal() { return false; }
bool TermOutputIsTerminal() { return false; }
bool TermEnterRaw() { return false; }
void TermLeaveRaw() {}
int TermReadBytes(uint8_t*, int, int) { return 0; }
bool TermWindowSize(int*, int*) { return false; }
void TermWrite(const char*, size_t) {}
void TermOnResize(void (*)()) {}

}  // namespace plt
#endif
