// Our own 8 x 8 character set, in place of the character table of the BIOS
// ROM: 256 glyphs of 8 bytes, one byte per row, most significant bit
// leftmost.  Codes 32-126 are drawn (5 x 7 cells with a descender row);
// every other code is blank.
#pragma once

#include <cstdint>

namespace plt {

const uint8_t* Font8x8();

}  // namespace plt
