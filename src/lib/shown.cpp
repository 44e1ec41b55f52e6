/*
 * Copies text with every byte a terminal could act on replaced by an escape, and measures text in
 * whole characters. Utf8Length alone decides what counts as a multi-byte character: the internal
 * Shown pair uses it to choose between copying and escaping, and Utf8CharLength and Utf8Fitting
 * use it to count. The printf forms format first and filter the finished string, so the format and
 * its arguments are treated alike.
 */
#include "src/lib/shown.h"

#include <cstring>

namespace {

// The length of the well-formed UTF-8 character at p (2 to 4 bytes), or 0
// when it is malformed, overlong, a surrogate, beyond U+10FFFF or a C1
// control.
size_t Utf8Length(const unsigned char* p, size_t left) {
  // These bounds hold for the second byte only. A lead of 0xE0 raises lo because E0 9F BF would be
  // U+07FF, which fits in two bytes; 0xED lowers hi because ED A0 80 would be U+D800, a surrogate.
  unsigned char lo = 0x80, hi = 0xBF;
  size_t n;
  if (p[0] == 0xC2) {
    n = 2;
    lo = 0xA0;
  } else if (p[0] >= 0xC3 && p[0] <= 0xDF) {
    n = 2;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    n = 3;
    if (p[0] == 0xE0) lo = 0xA0;
    if (p[0] == 0xED) hi = 0x9F;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    n = 4;
    if (p[0] == 0xF0) lo = 0x90;
    if (p[0] == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so p[1] is not read past the text.
  if (left < n || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < n; i++)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

size_t Shown(char* out, size_t size, std::string_view text, bool oneLine) {
  if (size == 0) return 0;
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = p[i];
    char piece[4];
    size_t length = 1, used = 1;
    if ((c >= 0x20 && c < 0x7F) || (!oneLine && (c == '\n' || c == '\t'))) {
      piece[0] = char(c);
    } else if (size_t utf8 = c >= 0x80 ? Utf8Length(p + i, text.size() - i) : 0) {
      std::memcpy(piece, p + i, utf8);
      length = used = utf8;
    } else {
      piece[0] = '\\';
      piece[1] = 'x';
      piece[2] = kHex[c >> 4];
      piece[3] = kHex[c & 15];
      length = 4;
    }
    // Using >= keeps a byte for the terminator: with size 5 one four-byte escape fits, and nothing
    // after it.
    if (n + length >= size) break;
    std::memcpy(out + n, piece, length);
    n += length;
    i += used;
  }
  out[n] = '\0';
  return n;
}

std::string Shown(std::string_view text, bool oneLine) {
  // An escape turns one byte into four, so three bytes need at most 13 with the terminator and
  // nothing is cut.
  std::string out(text.size() * 4 + 1, '\0');
  out.resize(Shown(out.data(), out.size(), text, oneLine));
  return out;
}

}  // namespace

size_t Utf8CharLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = p[0] >= 0x80 ? Utf8Length(p, text.size()) : 0;
  return n ? n : 1;
}

size_t Utf8Fitting(std::string_view text, size_t most) {
  size_t n = 0;
  while (n < text.size()) {
    size_t next = n + Utf8CharLength(text.substr(n));
    if (next > most) break;
    n = next;
  }
  return n;
}

size_t ShownText(char* out, size_t size, std::string_view text) { return Shown(out, size, text, false); }
std::string ShownText(std::string_view text) { return Shown(text, false); }
size_t ShownName(char* out, size_t size, std::string_view name) { return Shown(out, size, name, true); }
std::string ShownName(std::string_view name) { return Shown(name, true); }

void ShownVprintf(FILE* stream, const char* fmt, va_list args) {
  va_list again;
  // Measuring uses up an argument list, so it works on a copy and args stays fresh for the second
  // pass.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, fmt, again);
  va_end(again);
  if (length <= 0) return;
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, args);
  text.resize(size_t(length));
  std::string shown = ShownText(text);
  std::fwrite(shown.data(), 1, shown.size(), stream);
}

void ShownPrintf(FILE* stream, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  ShownVprintf(stream, fmt, args);
  va_end(args);
}
