// Frame dumps: TGA and a PNG encoder with stored (uncompressed) deflate blocks.
#include <cstring>

#include "platform/accel.h"
#include "platform/file.h"

namespace plt {
namespace {

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
  PutBE32(out, uint32_t(body.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> EncodePng565(const uint16_t* pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * (1 + 3 * size_t(width)));
  for (int32_t y = 0; y < height; y++) {
    raw.push_back(0);  // filter: none
    for (int32_t x = 0; x < width; x++) {
      uint8_t r, g, b;
      Expand565(pixels[size_t(y) * width + x], &r, &g, &b);
      raw.push_back(r);
      raw.push_back(g);
      raw.push_back(b);
    }
  }
  // zlib stream of stored blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  uint32_t s1 = 1, s2 = 0;
  for (uint8_t c : raw) {
    s1 = (s1 + c) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  PutBE32(z, s2 << 16 | s1);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, uint32_t(width));
  PutBE32(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

bool WritePng565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                 std::string* error) {
  if (!pixels || width <= 0 || height <= 0) {
    if (error) *error = "no picture";
    return false;
  }
  std::vector<uint8_t> png = EncodePng565(pixels, width, height);
  return WriteFileAtomic(path, png.data(), png.size(), error);
}

bool WriteTga565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                 std::string* error) {
  if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    if (error) *error = "no picture";
    return false;
  }
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // uncompressed true colour
  out[12] = uint8_t(width);
  out[13] = uint8_t(width >> 8);
  out[14] = uint8_t(height);
  out[15] = uint8_t(height >> 8);
  out[16] = 24;
  out[17] = 0x20;  // top-left origin
  out.reserve(18 + 3 * size_t(width) * height);
  for (size_t i = 0; i < size_t(width) * height; i++) {
    uint8_t r, g, b;
    Expand565(pixels[i], &r, &g, &b);
    out.push_back(b);
    out.push_back(g);
    out.push_back(r);
  }
  return WriteFileAtomic(path, out.data(), out.size(), error);
}

}  // namespace plt
