// The external controller program's side: a 116-byte shared record and the
// routine its software interrupt runs.  The game never takes an address or a
// vector from its command line: the word after its "control" option names a
// controller registered here in the same process (a test, or a device
// bridge); any other word names nothing.
#pragma once

#include <cstdint>

namespace plt {

constexpr int kExternalRecordSize = 116;

// The interrupt routine; it reads and writes the record.
using ExternalHandler = void (*)(uint8_t* record);

// Registers or replaces a controller; the record must outlive it.  Names are
// compared without regard to case.  At most 8 controllers.
bool ExternalRegister(const char* name, uint8_t* record, ExternalHandler handler);
void ExternalUnregister(const char* name);
// The record of the named controller, or nullptr.
uint8_t* ExternalFind(const char* name);
// Issues the record's interrupt: runs the handler it was registered with.
void ExternalIssue(uint8_t* record);

}  // namespace plt
