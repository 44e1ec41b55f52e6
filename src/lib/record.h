// Stored records, each layout listed once.  A record's layout is one template
// that names every field with its offset in the stored record:
//
//   template <class Rec, class Field>
//   void HeaderFields(Rec& h, Field f) {
//     f(0, h.version);          // little-endian, width from the member's type
//     f.Text(4, h.title);       // char array: terminated within its width
//     f.Bytes(20, h.magic);     // byte or char array copied as it is
//   }
//
// and the same list serves reading and writing:
//
//   HeaderFields(header, FieldReader{bytes});   // bytes -> record
//   HeaderFields(header, FieldWriter{bytes});   // record -> bytes
//
// Integer fields of 1, 2 and 4 bytes, signed or not; reading a text field
// stores a terminator in its last character whatever the bytes hold.  The
// caller supplies a buffer that holds the whole record: offsets are not
// checked here (a ByteCursor hands out whole records from a file image).
// Bytes the list does not name are left alone by both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "src/lib/bytes.h"

struct FieldReader {
  const uint8_t* p;

  template <class T>
  void operator()(int at, T& v) const {
    static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
    if constexpr (sizeof(T) == 1)
      v = T(p[at]);
    else if constexpr (sizeof(T) == 2)
      v = T(GetLE16(p + at));
    else
      v = T(GetLE32(p + at));
  }
  template <size_t N>
  void Text(int at, char (&s)[N]) const {
    std::memcpy(s, p + at, N);
    s[N - 1] = '\0';
  }
  template <class T, size_t N>
  void Bytes(int at, T (&b)[N]) const {
    static_assert(sizeof(T) == 1);
    std::memcpy(b, p + at, N);
  }
};

struct FieldWriter {
  uint8_t* p;

  template <class T>
  void operator()(int at, const T& v) const {
    static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
    if constexpr (sizeof(T) == 1)
      p[at] = uint8_t(v);
    else if constexpr (sizeof(T) == 2)
      PutLE16(p + at, uint16_t(v));
    else
      PutLE32(p + at, uint32_t(v));
  }
  template <size_t N>
  void Text(int at, const char (&s)[N]) const {
    std::memcpy(p + at, s, N);
  }
  template <class T, size_t N>
  void Bytes(int at, const T (&b)[N]) const {
    static_assert(sizeof(T) == 1);
    std::memcpy(p + at, b, N);
  }
};
