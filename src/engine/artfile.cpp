/*
 * Reads and writes the ART header and tile tables, with one offset list serving both directions
 * for the header.
 */
#include "src/engine/artfile.h"

#include "src/lib/record.h"

namespace {

template <class Rec, class Field>
void ArtHeaderFields(Rec& h, Field f) {
  f(0, h.version);
  f(4, h.countWord);
  f(8, h.first);
  f(12, h.last);
}

}  // namespace

void GetArtHeader(const uint8_t* p, ArtHeader* h) { ArtHeaderFields(*h, FieldReader{p}); }
void PutArtHeader(uint8_t* p, const ArtHeader& h) { ArtHeaderFields(h, FieldWriter{p}); }

// With count 10, tile 3 has its width at byte 6, its height at 26 and its animation word at 52.
ArtTile GetArtTile(const uint8_t* tables, int count, int k) {
  return {GetLE16s(tables + 2 * k), GetLE16s(tables + 2 * count + 2 * k), GetLE32s(tables + 4 * count + 4 * k)};
}

void PutArtTile(uint8_t* tables, int count, int k, const ArtTile& t) {
  PutLE16(tables + 2 * k, uint16_t(t.width));
  PutLE16(tables + 2 * count + 2 * k, uint16_t(t.height));
  PutLE32(tables + 4 * count + 4 * k, uint32_t(t.anim));
}
