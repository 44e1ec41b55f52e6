// Cell work shared by the colour and the monochrome text consoles: a screen
// of (character, attribute) cells, and writes that stop at its end.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

struct TextWindow {
  int32_t top, left, height, width;
};

struct TextCells {
  uint8_t* ram;
  int32_t bytesPerRow;
  int32_t limit;  // bytes of the screen; nothing at or past it is touched

  uint8_t* At(int32_t row, int32_t col) const {
    if (row < 0 || col < 0) return nullptr;
    int64_t offset = int64_t(row) * bytesPerRow + int64_t(col) * 2;
    return offset + 1 < limit ? ram + offset : nullptr;
  }
  // A run of text from a cell onwards, continuing on the next rows.
  void PutRun(int32_t row, int32_t col, const char* text, int32_t length, const uint8_t* attr) const {
    if (row < 0 || col < 0) return;
    int64_t offset = int64_t(row) * bytesPerRow + int64_t(col) * 2;
    for (int32_t i = 0; i < length && offset + 1 < limit; i++, offset += 2) {
      ram[offset] = uint8_t(text[i]);
      if (attr) ram[offset + 1] = *attr;
    }
  }
};

// Frame characters: top-left, top, top-right, left, fill, right, bottom-left,
// bottom, bottom-right.
extern const uint8_t gConFrameStyles[3][9];
extern const std::array<uint8_t, 256> gConShadow;

namespace textcells {

enum class Fill { Both, Chars, Attrs, Shadow };

// Boxes are cut to the window's height and width; positions are
// window-relative.
inline void Box(const TextCells& s, const TextWindow& w, int32_t row, int32_t col, int32_t height, int32_t width,
                Fill fill, uint8_t ch, uint8_t attr) {
  if (height > w.height) height = w.height;
  if (width > w.width) width = w.width;
  for (int32_t r = 0; r < height; r++)
    for (int32_t c = 0; c < width; c++) {
      uint8_t* p = s.At(w.top + row + r, w.left + col + c);
      if (!p) continue;
      if (fill == Fill::Both || fill == Fill::Chars) p[0] = ch;
      if (fill == Fill::Both || fill == Fill::Attrs) p[1] = attr;
      if (fill == Fill::Shadow) p[1] = gConShadow[p[1]];
    }
}

inline void Frame(const TextCells& s, const TextWindow& w, int32_t row, int32_t col, int32_t height, int32_t width,
                  int32_t style, uint8_t attr) {
  if (style < 0 || style > 2) return;
  if (height > w.height) height = w.height;
  if (width > w.width) width = w.width;
  if (height <= 0 || width <= 0) return;
  const uint8_t* f = gConFrameStyles[style];
  auto put = [&](int32_t r, int32_t c, uint8_t ch) {
    if (uint8_t* p = s.At(w.top + row + r, w.left + col + c)) p[0] = ch, p[1] = attr;
  };
  for (int32_t c = 0; c < width; c++) {
    put(0, c, c == 0 ? f[0] : c == width - 1 ? f[2] : f[1]);
    put(height - 1, c, c == 0 ? f[6] : c == width - 1 ? f[8] : f[7]);
  }
  for (int32_t r = 1; r < height - 1; r++) {
    put(r, 0, f[3]);
    put(r, width - 1, f[5]);
  }
}

inline void CopyBox(const TextCells& s, const TextWindow& w, int32_t row, int32_t col, int32_t height, int32_t width,
                    uint8_t* buffer, bool save) {
  if (height > w.height) height = w.height;
  if (width > w.width) width = w.width;
  for (int32_t r = 0; r < height; r++)
    for (int32_t c = 0; c < width; c++) {
      uint8_t* p = s.At(w.top + row + r, w.left + col + c);
      uint8_t* b = buffer + (r * width + c) * 2;
      if (!p) continue;
      if (save)
        b[0] = p[0], b[1] = p[1];
      else
        p[0] = b[0], p[1] = b[1];
    }
}

enum class Align { Left, Center, Right };

// A blank-filled field from col0 to col1 (both included) on a window row.
inline void Field(const TextCells& s, const TextWindow& w, int32_t row, int32_t col0, int32_t col1, const char* text,
                  uint8_t attr, Align align) {
  int32_t width = col1 - col0 + 1;
  if (width <= 0 || !text) return;
  int32_t len = int32_t(std::strlen(text));
  const char* from = text;
  int32_t start = 0;
  if (len > width) {
    // A longer text shows its last characters at the right, else its first.
    if (align == Align::Right) from = text + (len - width);
    len = width;
  } else if (align == Align::Center) {
    start = (width - len) / 2;
  } else if (align == Align::Right) {
    start = width - len;
  }
  for (int32_t i = 0; i < width; i++) {
    uint8_t* p = s.At(w.top + row, w.left + col0 + i);
    if (!p) break;
    p[0] = (i >= start && i < start + len) ? uint8_t(from[i - start]) : ' ';
    p[1] = attr;
  }
}

}  // namespace textcells
