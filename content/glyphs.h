// A 5 x 7 dot font drawn for the kit: labels on test tiles, marks and the
// 8 x 8 font of tables.dat.
#pragma once

#include <cstdint>
#include <string_view>

namespace content {

// Seven rows of the glyph, bit 4 the leftmost column; a blank for characters
// the font lacks.
const uint8_t* GlyphRows(char c);

// The first character of the text that has no glyph (a blank is one), or 0
// when the font draws all of it; the kit's texts are checked with it.
char MissingGlyph(std::string_view text);

}  // namespace content
