/*
 * Decodes 8-bit PCX and IFF pictures into one byte per pixel without row padding, and encodes such
 * pixels as PCX. ReadPCX and ReadIFF load a file and pass its bytes to ReadPCXData and
 * ReadIFFData, which do the parsing on memory alone. The IFF path unpacks rows with UnpackByteRun1
 * and, for ILBM, merges bit planes with PlanarToChunky. A decode that fails may already have set
 * the palette, the size and *pixels, so a buffer allocated here is the caller's to free after an
 * error too.
 */
#include "tools/zorf/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "src/lib/bytes.h"

namespace {

constexpr int kPcxHeaderSize = 128;
constexpr int kPcxPaletteTail = 769;  // tag byte and 768 palette bytes

uint16_t GetBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

int ReadPCXData(const uint8_t* data, int64_t size, uint8_t* palette, int32_t* width, int32_t* height,
                uint8_t** pixels) {
  // The size test comes first because the header fields below are read without further checks.
  if (size < kPcxHeaderSize || data[0] != 10) return kPcxNotPcx;
  if (data[3] != 8) return kPcxNot8Bit;
  // The corners are inclusive, hence the + 1: a left edge of 0 and a right edge of 319 give 320
  // pixels.
  int32_t w = int32_t(GetLE16s(data + 8)) - GetLE16s(data + 4) + 1;
  int32_t h = int32_t(GetLE16s(data + 10)) - GetLE16s(data + 6) + 1;
  // Sizes come from the file: an empty or inverted frame is not an image.
  if (w <= 0 || h <= 0) return kPcxTooLarge;
  // The limits must be tested before *width and *height are overwritten; they are what keeps the
  // image within a buffer the caller supplied.
  if ((*width > 0 && w > *width) || (*height > 0 && h > *height)) return kPcxTooLarge;
  *width = w;
  *height = h;
  // At least 128 + 769 = 897 bytes, so the palette block, found by counting back from the end,
  // cannot overlap the header.
  if (size < kPcxHeaderSize + kPcxPaletteTail) return kPcxNoPalette;
  const uint8_t* tail = data + size - kPcxPaletteTail;
  if (tail[0] != 12) return kPcxNoPalette;
  if (palette) std::memcpy(palette, tail + 1, 768);
  if (!pixels) return kPcxOk;

  const uint8_t* src = data + kPcxHeaderSize;
  const uint8_t* end = tail;
  // 64-bit, since the product of two 32-bit sizes can overflow. The bound below comes before the
  // allocation: 320 x 200 = 64000 pixels need at least 1016 packed bytes.
  int64_t total = int64_t(w) * h;
  // One run byte pair yields at most 63 pixels.
  if (total > int64_t(end - src) * 63) return kPcxBadData;
  if (!*pixels) {
    *pixels = static_cast<uint8_t*>(std::malloc(size_t(total)));
    if (!*pixels) return kPcxNoMemory;
  }
  uint8_t* out = *pixels;
  int64_t done = 0;
  while (done < total) {
    if (src >= end) return kPcxBadData;
    uint8_t b = *src++;
    if (b < 0xC0) {
      out[done++] = b;
      continue;
    }
    // The low six bits are the run length: 0xC5 0x07 writes five pixels of 7. A length of 0 still
    // takes its value byte and writes nothing. A run may cross a row end, as the pixels are one
    // stream.
    int count = b & 0x3F;
    if (src >= end || count > total - done) return kPcxBadData;
    std::memset(out + done, *src++, size_t(count));
    done += count;
  }
  // The packed data must end exactly at the palette tag; leftover bytes count as bad data.
  if (src != end) return kPcxBadData;
  return kPcxOk;
}

int ReadPCX(const char* fileName, uint8_t* palette, int32_t* width, int32_t* height, uint8_t** pixels) {
  std::vector<uint8_t> data;
  if (!plt::ReadWholeFile(fileName, &data)) return kPcxOpen;
  return ReadPCXData(data.data(), int64_t(data.size()), palette, width, height, pixels);
}

int WritePCX(const char* fileName, const uint8_t* palette, int32_t width, int32_t height, const uint8_t* pixels) {
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return kPcxOpen;
  uint8_t header[kPcxHeaderSize] = {};
  header[0] = 10;
  header[1] = 5;
  header[2] = 1;
  header[3] = 8;
  // Inclusive corners again: width 320 is stored as 319, while left and top stay 0 from the
  // initializer.
  PutLE16(header + 8, uint16_t(width - 1));
  PutLE16(header + 10, uint16_t(height - 1));
  PutLE16(header + 12, 300);
  PutLE16(header + 14, 300);
  header[65] = 1;
  PutLE16(header + 66, uint16_t(width));
  PutLE16(header + 68, 0);
  PutLE16(header + 70, 320);
  PutLE16(header + 72, 200);
  std::vector<uint8_t> out(header, header + sizeof header);
  for (int32_t y = 0; y < height; y++) {
    const uint8_t* p = pixels + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width;) {
      uint8_t value = p[x];
      int run = 1;
      while (x + run < width && p[x + run] == value && run < 63) run++;
      // A bare byte of 0xC0 or more would read back as a run length, so it gets a prefix even when
      // alone: 0xD0 becomes 0xC1 0xD0, a lone 0x20 stays one byte, three 5s become 0xC3 0x05.
      if (run > 1 || value >= 0xC0) out.push_back(uint8_t(0xC0 + run));
      out.push_back(value);
      x += run;
    }
  }
  out.push_back(12);
  out.insert(out.end(), palette, palette + 768);
  return plt::WriteFileAtomic(fileName, out.data(), out.size()) ? kPcxOk : kPcxOpen;
}

// A control byte n below 128 copies the next n + 1 bytes, one above 128 repeats the next byte 257
// - n times, and 128 does nothing: 2 copies three bytes, 254 repeats one byte three times. The
// pieces must add up to exactly count; one that would pass it gives null.
const uint8_t* UnpackByteRun1(uint8_t* dest, const uint8_t* source, int32_t count, const uint8_t* sourceEnd) {
  while (count > 0) {
    if (source >= sourceEnd) return nullptr;
    int n = *source++;
    if (n < 128) {
      int k = n + 1;
      if (k > count || sourceEnd - source < k) return nullptr;
      std::memcpy(dest, source, size_t(k));
      source += k;
      dest += k;
      count -= k;
    } else if (n > 128) {
      int k = 257 - n;
      if (k > count || source >= sourceEnd) return nullptr;
      std::memset(dest, *source++, size_t(k));
      dest += k;
      count -= k;
    }
  }
  return source;
}

// Plane p supplies bit p of each pixel, leftmost pixel in the top bit. Pixel 10 is bit 0x20 of
// byte 1; if it is set in planes 0 and 2 the result is 5. A pixel holds 8 bits, so planeCount must
// not exceed 8.
void PlanarToChunky(int32_t width, uint8_t* dest, const uint8_t (*planes)[kIlbmMaxRowBytes], int32_t planeCount) {
  for (int32_t x = 0; x < width; x++) {
    uint8_t value = 0;
    for (int32_t p = 0; p < planeCount; p++)
      if (planes[p][x >> 3] & (0x80 >> (x & 7))) value |= uint8_t(1 << p);
    dest[x] = value;
  }
}

int ReadIFFData(const uint8_t* data, int64_t size, uint8_t* palette, int32_t* width, int32_t* height,
                uint8_t** pixels) {
  if (size < 12 || std::memcmp(data, "FORM", 4) != 0) return kIffNotForm;
  bool pbm = std::memcmp(data + 8, "PBM ", 4) == 0;
  if (!pbm && std::memcmp(data + 8, "ILBM", 4) != 0) return kIffBadType;
  // The stored length leaves out the 8 bytes before it and is padded to even: 101 gives 8 + 102 =
  // 110.
  int64_t formEnd = 8 + ((int64_t(GetBE32(data + 4)) + 1) & ~int64_t(1));
  if (formEnd > size) formEnd = size;

  bool haveHeader = false;
  int32_t w = 0, h = 0, planes = 0, masking = 0, compression = 0;
  int64_t pos = 12;
  while (pos < formEnd) {
    if (formEnd - pos < 8) return kIffNotForm;
    const uint8_t* chunk = data + pos;
    int64_t length = GetBE32(chunk + 4);
    const uint8_t* body = chunk + 8;
    // A chunk must lie inside the form.
    if (length > formEnd - pos - 8) return kIffNotForm;
    const uint8_t* bodyEnd = body + length;
    if (std::memcmp(chunk, "BMHD", 4) == 0) {
      if (length < 20) return kIffNotForm;
      w = GetBE16(body);
      h = GetBE16(body + 2);
      planes = body[8];
      masking = body[9];
      compression = body[10];
      // A later BMHD is tested against the size stored by the first, so it cannot outgrow a buffer
      // already allocated.
      if ((*width > 0 && *width < w) || (*height > 0 && *height < h)) return kIffTooLarge;
      // The ILBM row buffers hold 9 planes of 1024 pixels.
      if (w == 0 || h == 0) return kIffTooLarge;
      // Only ILBM goes through the fixed row buffers; PBM rows are written straight to the output.
      // Masking 1 adds a plane to each row.
      if (!pbm && (w > kIlbmMaxRowBytes * 8 || planes == 0 || planes > 8 ||
                   planes + (masking == 1 ? 1 : 0) > kIlbmMaxPlanes))
        return kIffTooLarge;
      *width = w;
      *height = h;
      haveHeader = true;
    } else if (std::memcmp(chunk, "CMAP", 4) == 0) {
      // A short colour map leaves the rest of the caller's palette as it was.
      if (palette) std::memcpy(palette, body, size_t(length < 768 ? length : 768));
    } else if (std::memcmp(chunk, "BODY", 4) == 0 && pixels) {
      if (!haveHeader || compression > 1) return kIffBadData;
      // Packed data yields at most 128 bytes per 2 source bytes.
      int64_t rowBytes = pbm ? w : ((w + 15) / 16) * 2 * (planes + (masking == 1 ? 1 : 0));
      if (rowBytes * h > (length + 1) * 64) return kIffBadData;
      if (!*pixels) {
        *pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h)));
        if (!*pixels) return kIffNoMemory;
      }
      const uint8_t* src = body;
      if (pbm) {
        int64_t stride = (w + 1) & ~1;
        for (int32_t y = 0; y < h; y++) {
          uint8_t* row = *pixels + size_t(y) * size_t(w);
          if (compression == 0) {
            if (bodyEnd - src < w) return kIffBadData;
            std::memcpy(row, src, size_t(w));
            src += bodyEnd - src < stride ? w : stride;
          } else {
            src = UnpackByteRun1(row, src, w, bodyEnd);
            if (!src) return kIffBadData;
          }
        }
      } else {
        // Plane rows are padded to 16-bit words: a width of 321 takes 21 words, or 42 bytes.
        int32_t planeBytes = ((w + 15) / 16) * 2;
        int32_t planeCount = planes + (masking == 1 ? 1 : 0);
        uint8_t planeRows[kIlbmMaxPlanes][kIlbmMaxRowBytes];
        for (int32_t y = 0; y < h; y++) {
          for (int32_t p = 0; p < planeCount; p++) {
            if (compression == 0) {
              if (bodyEnd - src < planeBytes) return kIffBadData;
              std::memcpy(planeRows[p], src, size_t(planeBytes));
              src += planeBytes;
            } else {
              src = UnpackByteRun1(planeRows[p], src, planeBytes, bodyEnd);
              if (!src) return kIffBadData;
            }
          }
          // The mask plane was read to keep src in step, but passing planes instead of planeCount
          // leaves it out of the pixels.
          PlanarToChunky(w, *pixels + size_t(y) * size_t(w), planeRows, planes);
        }
      }
    }
    // Chunks start on even offsets: a length of 5 moves on by 8 + 6 = 14 bytes.
    pos += 8 + ((length + 1) & ~int64_t(1));
  }
  return kIffOk;
}

int ReadIFF(const char* fileName, uint8_t* palette, int32_t* width, int32_t* height, uint8_t** pixels) {
  std::vector<uint8_t> data;
  if (!plt::ReadWholeFile(fileName, &data)) return kIffOpen;
  return ReadIFFData(data.data(), int64_t(data.size()), palette, width, height, pixels);
}
