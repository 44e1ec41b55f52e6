// same_picture: two PNG files hold the same picture when they decode to the
// same size and pixels, however each was encoded.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "tests/support/build_paths.h"
#include "tests/support/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v most significant byte first, the order PNG and the zlib trailer use: 0x01020304 goes
// out as 01 02 03 04.
void PutBE32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The CRC-32 of PNG chunks, worked out bit by bit with the reflected polynomial; the register
// starts as all ones and is inverted at the end.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int b = 0; b < 8; b++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  // The length counts the data alone, while the CRC below covers the four type letters as well.
  PutBE32(out, uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, Crc32(body.data(), body.size()));
}

// A PNG of 8-bit RGB rows in one stored (uncompressed) deflate block: other
// bytes than the project's encoder writes for the same pixels.
Bytes StoredPng(const Bytes& rgb, int w, int h) {
  Bytes raw;
  for (int y = 0; y < h; y++) {
    // PNG puts a filter byte before each row; 0 leaves the row's bytes as they are.
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
  }
  // Adler-32 of the unpacked bytes, filter bytes included; it closes the zlib stream with b in the
  // high half.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block gives its length in 16 bits, so raw may hold at most 65535 bytes; 7 x 5 pixels
  // need 5 * (1 + 21) = 110.
  uint16_t n = uint16_t(raw.size());
  // Two bytes of zlib header, 0x01 for a final stored block, then the length and its complement,
  // low byte first.
  Bytes z = {0x78, 0x01, 0x01, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  PutBE32(z, b << 16 | a);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBE32(header, uint32_t(w));
  PutBE32(header, uint32_t(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});
  return png;
}

std::vector<uint16_t> Pixels(int w, int h) {
  std::vector<uint16_t> px;
  for (int i = 0; i < w * h; i++) px.push_back(uint16_t(i * 2654435761u >> 7));
  return px;
}

Bytes Encoded(const std::vector<uint16_t>& px, int w, int h) { return plt::EncodePng565(px.data(), w, h); }

TEST(SamePicture, ComparesPixelsNotBytes) {
  const int w = 7, h = 5;
  std::vector<uint16_t> px = Pixels(w, h);
  std::vector<uint16_t> changed = px;
  // Index 2 * 7 + 3 = 17 is column 3 of row 2, which the message must report as (3, 2).
  changed[2 * w + 3] ^= 1;
  const Bytes stored = StoredPng(plt::Expand565Rgb(px.data(), px.size()), w, h);
  // Were the two files equal byte for byte, the first row would pass even for a plain file
  // comparison.
  ASSERT_NE(stored, Encoded(px, w, h));
  const struct {
    const char* what;
    Bytes other;
    int code;
    const char* says;
  } kRows[] = {
      {"the same pixels, stored", stored, 0, ""},
      {"one pixel changed", Encoded(changed, w, h), 1, "differ in 1 pixels, the first at (3, 2)"},
      {"another size", Encoded(Pixels(h, w), h, w), 1, "a.png is 7 x 5, b.png is 5 x 7"},
      {"not a PNG", Bytes{'G', 'I', 'F', '8'}, 2, "b.png"},
  };
  for (const auto& row : kRows) {
    TempDir dir;
    Bytes a = Encoded(px, w, h);
    dir.Write("a.png", std::string(a.begin(), a.end()));
    dir.Write("b.png", std::string(row.other.begin(), row.other.end()));
    std::string cmd = "cd '" + dir.path() + "' && '" + std::string(DREKO_BINARY_DIR) +
                      "/content/same_picture' a.png b.png > said.txt 2>&1";
    int status = std::system(cmd.c_str());
    // A command that did not exit normally counts as -1, which no row expects.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, row.code) << row.what;
    EXPECT_NE(dir.Read("said.txt").find(row.says), std::string::npos) << row.what << ": " << dir.Read("said.txt");
  }
}

}  // namespace
