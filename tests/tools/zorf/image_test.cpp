/*
 * Checks the PCX and IFF image code by building small pictures in memory, passing them through the
 * readers and the PCX writer, and comparing pixels, palettes and result codes. The PCX tests go
 * through files in a temporary folder and damage single bytes of a good file to reach each error.
 * The IFF tests have no writer to call, so small helpers assemble the chunks by hand and hand the
 * bytes straight to the reader. The last tests compare colours with ImageMagick's convert and are
 * skipped where it is not installed. In both readers width and height go in as limits, with 0 for
 * no limit, and come out as the picture's size.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/lib/bytes.h"
#include "tests/support/tempdir.h"
#include "tools/zorf/image.h"

namespace {

// Gives each of the 256 indexes a different colour. Index n has red 21n + 3 modulo 256, and
// because 21 is odd no two indexes share a red value, so a wrongly decoded index also shows up
// when only colours are compared.
std::vector<uint8_t> Palette() {
  std::vector<uint8_t> pal(768);
  for (int i = 0; i < 768; i++) pal[size_t(i)] = uint8_t(i * 7 + 3);
  return pal;
}

// Rows with runs longer than 63, values of 0xC0 and more, and single pixels.
std::vector<uint8_t> TestPixels(int w, int h) {
  // A picture narrower than 100 holds nothing but runs: at width 70, row 0 is all 0 and row 1 is
  // all 1.
  std::vector<uint8_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t v;
      if (x < 100) v = uint8_t(y);                 // a run of 100
      else if (x < 110) v = uint8_t(0xC0 + x % 3);  // singles that need a run byte
      else v = uint8_t((x * 13 + y) & 0xFF);
      px[size_t(y) * size_t(w) + size_t(x)] = v;
    }
  return px;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Pcx, WriteReadRoundTripAndHeader) {
  TempDir dir;
  const int w = 150, h = 7;
  std::vector<uint8_t> px = TestPixels(w, h), pal = Palette();
  ASSERT_EQ(WritePCX(dir.File("a.pcx").c_str(), pal.data(), w, h, px.data()), kPcxOk);
  std::string file = dir.Read("a.pcx");
  const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 8);
  EXPECT_EQ(GetLE16(b + 4), 0);
  // The header stores the last column and row, not the size: 149 and 6 for a picture of 150 by 7.
  EXPECT_EQ(GetLE16(b + 8), w - 1);
  EXPECT_EQ(GetLE16(b + 10), h - 1);
  EXPECT_EQ(GetLE16(b + 12), 300);
  EXPECT_EQ(GetLE16(b + 14), 300);
  EXPECT_EQ(b[65], 1);
  EXPECT_EQ(GetLE16(b + 66), w);
  EXPECT_EQ(GetLE16(b + 70), 320);
  EXPECT_EQ(GetLE16(b + 72), 200);
  // Row 0 starts with a run of 63 and a run of 37 of value 0.
  EXPECT_EQ(b[128], 0xC0 + 63);
  // A run byte is 0xC0 plus a count of at most 63, so the 100 equal pixels need two: 0xFF 0x00 for
  // 63 and 0xE5 0x00 for the other 37. The first single pixel therefore starts at 128 + 4 = 132.
  EXPECT_EQ(b[129], 0);
  EXPECT_EQ(b[130], 0xC0 + 37);
  EXPECT_EQ(b[132], 0xC1);  // a single value of 0xC0 or more still takes a run byte
  EXPECT_EQ(b[133], 0xC0 + 100 % 3);
  // The file ends with a marker byte of 12 and 256 colours of 3 bytes, which puts the marker 769
  // bytes from the end.
  EXPECT_EQ(uint8_t(file[file.size() - 769]), 12);
  EXPECT_EQ(file.substr(file.size() - 768), Bytes(pal));

  // These are limits on the way in, so they must be set before the call; 0 accepts every size.
  int32_t rw = 0, rh = 0;
  std::vector<uint8_t> rpal(768);
  uint8_t* out = nullptr;
  ASSERT_EQ(ReadPCX(dir.File("a.pcx").c_str(), rpal.data(), &rw, &rh, &out), kPcxOk);
  ASSERT_NE(out, nullptr);  // a null pointer gets a new buffer
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  EXPECT_EQ(rpal, pal);
  EXPECT_EQ(std::vector<uint8_t>(out, out + w * h), px);
  // The buffer made by the reader belongs to the caller and is released with free, not delete.
  std::free(out);

  // Without a pixels address only the header and palette are read.
  rw = rh = 0;
  EXPECT_EQ(ReadPCX(dir.File("a.pcx").c_str(), nullptr, &rw, &rh, nullptr), kPcxOk);
  EXPECT_EQ(rw, w);
}

TEST(Pcx, ResultCodes) {
  TempDir dir;
  const int w = 70, h = 2;
  std::vector<uint8_t> px = TestPixels(w, h), pal = Palette();
  ASSERT_EQ(WritePCX(dir.File("good.pcx").c_str(), pal.data(), w, h, px.data()), kPcxOk);
  const std::string good = dir.Read("good.pcx");
  // Runs the reader on the given bytes and returns its code. Pixels are copied out even when the
  // code is an error, which is how a partly decoded picture can be examined. The copy takes w * h
  // bytes, so pass pixels only with a header that keeps the size of the good file.
  auto read = [&](const std::string& bytes, int32_t maxW = 0, int32_t maxH = 0, std::vector<uint8_t>* pixels = nullptr) {
    dir.Write("t.pcx", bytes);
    int32_t rw = maxW, rh = maxH;
    uint8_t* out = nullptr;
    int code = ReadPCX(dir.File("t.pcx").c_str(), nullptr, &rw, &rh, &out);
    if (pixels && out) pixels->assign(out, out + w * h);
    std::free(out);
    return code;
  };
  EXPECT_EQ(read(good), kPcxOk);
  int32_t rw = 0, rh = 0;
  EXPECT_EQ(ReadPCX(dir.File("none.pcx").c_str(), nullptr, &rw, &rh, nullptr), kPcxOpen);
  std::string s = good;
  s[0] = 11;
  EXPECT_EQ(read(s), kPcxNotPcx);
  s = good;
  s[3] = 4;
  EXPECT_EQ(read(s), kPcxNot8Bit);
  s = good;
  // Overwrites the marker in front of the palette; the palette itself is intact but no longer
  // recognised.
  s[s.size() - 769] = 0;
  EXPECT_EQ(read(s), kPcxNoPalette);
  EXPECT_EQ(read(good.substr(0, 500)), kPcxNoPalette);  // shorter than header and palette
  // Fewer than the 128 bytes of a header, so this fails earlier than the 500-byte file, which has
  // a full header but not the 128 + 769 bytes needed with the palette.
  EXPECT_EQ(read(good.substr(0, 100)), kPcxNotPcx);
  // Each limit is tried alone, with 0 leaving the other side open. A limit equal to the picture's
  // size still passes.
  EXPECT_EQ(read(good, w - 1, 0), kPcxTooLarge);
  EXPECT_EQ(read(good, 0, h - 1), kPcxTooLarge);
  EXPECT_EQ(read(good, w, h), kPcxOk);
  s = good;
  PutLE16(reinterpret_cast<uint8_t*>(&s[8]), 0xFFFF);  // xmax -1: no width
  EXPECT_EQ(read(s), kPcxTooLarge);
  s = good;
  PutLE16(reinterpret_cast<uint8_t*>(&s[10]), 30000);  // far more pixels than the data holds
  EXPECT_EQ(read(s), kPcxBadData);

  // A run past the last pixel: the pixels before it are kept.
  std::string header = good.substr(0, 128), tail = good.substr(good.size() - 769);
  std::string data;
  for (int i = 0; i < 2; i++) data += std::string("\xFF\x05", 2);  // 126 pixels of 5
  data += std::string("\xC0\x07", 2);                              // empty run
  data += std::string("\xFF\x09", 2);                              // 63 more: past 140
  std::vector<uint8_t> got;
  EXPECT_EQ(read(header + data + tail, 0, 0, &got), kPcxBadData);
  ASSERT_EQ(got.size(), size_t(w * h));
  EXPECT_EQ(got[0], 5);
  // Pixel 125 is the last one written by the two full runs of 63. The empty run must add nothing,
  // and the failing run must not disturb what came before.
  EXPECT_EQ(got[125], 5);
  // Bytes left over after the last pixel.
  data = std::string("\xFF\x05\xFF\x05\xCE\x05", 6) + "\x01";
  // The runs add up to 63 + 63 + 14 = 140, the whole picture, so the extra byte alone causes the
  // error; without it the same data is accepted.
  EXPECT_EQ(read(header + data + tail), kPcxBadData);
  data.pop_back();
  EXPECT_EQ(read(header + data + tail), kPcxOk);
  // A run byte with no value after it.
  EXPECT_EQ(read(header + std::string("\xFF\x05\xFF\x05\xCE", 5) + tail), kPcxBadData);
}

// --- IFF ------------------------------------------------------------------

void PutBE16(std::string& s, uint16_t v) {
  // IFF numbers are stored high byte first, unlike those of the PCX header: 150 becomes 00 96.
  s += char(v >> 8);
  s += char(v);
}
void PutBE32(std::string& s, uint32_t v) {
  PutBE16(s, uint16_t(v >> 16));
  PutBE16(s, uint16_t(v));
}
// The size field counts the body without its padding. A body of 9 bytes is stored with size 9 and
// a zero byte after it, so the next chunk starts at an even offset. The id must have at least four
// characters.
std::string Chunk(const char* id, const std::string& body) {
  std::string s(id, 4);
  PutBE32(s, uint32_t(body.size()));
  s += body;
  if (body.size() & 1) s += '\0';
  return s;
}
std::string Bmhd(int w, int h, int planes, int masking, int compression) {
  std::string s;
  PutBE16(s, uint16_t(w));
  PutBE16(s, uint16_t(h));
  PutBE16(s, 0);
  PutBE16(s, 0);
  s += char(planes);
  s += char(masking);
  s += char(compression);
  s += '\0';
  PutBE16(s, 0);
  s += char(10);
  s += char(11);
  PutBE16(s, uint16_t(w));
  PutBE16(s, uint16_t(h));
  return s;
}
// The form's size counts the four-byte type and the chunks, but not the word FORM or the size
// field itself.
std::string Form(const char* type, const std::string& chunks) {
  std::string s = "FORM";
  PutBE32(s, uint32_t(4 + chunks.size()));
  return s + type + chunks;
}
// ByteRun1: a no-op byte, then literal runs of at most 128.
std::string Pack(const std::string& row) {
  std::string out = "\x80";
  for (size_t i = 0; i < row.size(); i += 128) {
    size_t n = std::min<size_t>(128, row.size() - i);
    // A literal run is announced by its length less one, so 128 bytes give 127. A row of 13 bytes
    // packs to 0x80, 0x0C and the 13 bytes.
    out += char(n - 1);
    out += row.substr(i, n);
  }
  return out;
}

// Values stay below 2 to the power of bits. A picture stored in 4 planes must be made with bits of
// 4, or its upper bits would be lost and the comparison would fail.
std::vector<uint8_t> Chunky(int w, int h, int bits) {
  std::vector<uint8_t> px(size_t(w) * size_t(h));
  for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t((i * 37 + i / 5) & ((1 << bits) - 1));
  return px;
}

// Writes each row as one bit row per plane, lowest bit first, followed by an all-ones mask row if
// asked for. Bit rows are padded to 16 pixels, so a width of 37 takes 6 bytes. Each one is packed
// on its own, so no run crosses into the next plane.
std::string IlbmBody(const std::vector<uint8_t>& px, int w, int h, int planes, bool mask, bool packed) {
  int rowBytes = ((w + 15) / 16) * 2;
  std::string body;
  for (int y = 0; y < h; y++)
    for (int p = 0; p < planes + (mask ? 1 : 0); p++) {
      std::string row(size_t(rowBytes), '\0');
      for (int x = 0; x < w; x++) {
        bool bit = p < planes ? (px[size_t(y * w + x)] >> p) & 1 : true;
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        if (bit) row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
      }
      body += packed ? Pack(row) : row;
    }
  return body;
}

// Calls the reader on bytes in memory with optional limits and hands back pixels, size and
// palette. px is changed only on success and when the file had pixels, so after a failure it still
// holds the result of an earlier call.
int ReadIff(const std::string& bytes, std::vector<uint8_t>* px, int32_t* w, int32_t* h, std::vector<uint8_t>* pal = nullptr,
            int32_t maxW = 0, int32_t maxH = 0) {
  int32_t rw = maxW, rh = maxH;
  uint8_t* out = nullptr;
  // A fill value that shows which palette bytes the reader left alone.
  std::vector<uint8_t> palette(768, 0xEE);
  int code = ReadIFFData(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), palette.data(), &rw, &rh,
                         &out);
  if (out && code == kIffOk) px->assign(out, out + size_t(rw) * size_t(rh));
  std::free(out);
  if (w) *w = rw;
  if (h) *h = rh;
  if (pal) *pal = palette;
  return code;
}

TEST(Iff, PbmStoredAndPacked) {
  const int w = 13, h = 4;  // odd width: stored rows are padded to even
  std::vector<uint8_t> px = Chunky(w, h, 8);
  std::string stored, packed;
  for (int y = 0; y < h; y++) {
    std::string row(px.begin() + y * w, px.begin() + (y + 1) * w);
    // Only stored rows get the padding byte, making 14 bytes of 13 pixels; the packed rows unpack
    // to exactly 13.
    stored += row + '\0';
    packed += Pack(row);
  }
  // Three colours in an odd number of bytes. Like the 7-byte ANNO chunk, it forces the reader to
  // step over a padding byte to find the next chunk.
  std::string cmap(9, 'c');
  for (int compression = 0; compression < 2; compression++) {
    SCOPED_TRACE(compression);
    std::string file = Form("PBM ", Chunk("BMHD", Bmhd(w, h, 8, 0, compression)) + Chunk("CMAP", cmap) +
                                        Chunk("ANNO", "skipped") + Chunk("BODY", compression ? packed : stored));
    std::vector<uint8_t> got, pal;
    int32_t rw, rh;
    ASSERT_EQ(ReadIff(file, &got, &rw, &rh, &pal), kIffOk);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(got, px);
    EXPECT_EQ(pal[8], 'c');
    // The palette chunk covers bytes 0 to 8, and the rest must stay as the caller left it.
    EXPECT_EQ(pal[9], 0xEE);
  }
}

// The mask adds a fifth bit row to every row of pixels, so the stored body grows from 5 * 4 * 6 =
// 120 to 150 bytes. If the reader did not step over it, every row after the first would be read
// from the wrong place.
TEST(Iff, IlbmWithMaskEqualsWithout) {
  const int w = 37, h = 5;
  std::vector<uint8_t> px = Chunky(w, h, 4);
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed);
    std::vector<uint8_t> plain, masked;
    int32_t rw, rh;
    ASSERT_EQ(ReadIff(Form("ILBM", Chunk("BMHD", Bmhd(w, h, 4, 0, packed)) +
                                       Chunk("BODY", IlbmBody(px, w, h, 4, false, packed))),
                      &plain, &rw, &rh),
              kIffOk);
    ASSERT_EQ(ReadIff(Form("ILBM", Chunk("BMHD", Bmhd(w, h, 4, 1, packed)) +
                                       Chunk("BODY", IlbmBody(px, w, h, 4, true, packed))),
                      &masked, &rw, &rh),
              kIffOk);
    EXPECT_EQ(plain, px);
    EXPECT_EQ(masked, px);
  }
}

TEST(Iff, ResultCodesAndBounds) {
  const int w = 16, h = 2;
  std::vector<uint8_t> px = Chunky(w, h, 8);
  std::string body(px.begin(), px.end());
  std::string good = Form("PBM ", Chunk("BMHD", Bmhd(w, h, 8, 0, 0)) + Chunk("BODY", body));
  std::vector<uint8_t> got;
  int32_t rw, rh;
  EXPECT_EQ(ReadIff(good, &got, &rw, &rh), kIffOk);
  EXPECT_EQ(ReadIff("FORX" + good.substr(4), &got, &rw, &rh), kIffNotForm);
  EXPECT_EQ(ReadIff(good.substr(0, 8) + "ACBM" + good.substr(12), &got, &rw, &rh), kIffBadType);
  EXPECT_EQ(ReadIff(good, &got, &rw, &rh, nullptr, w - 1, 0), kIffTooLarge);
  EXPECT_EQ(ReadIff(good, &got, &rw, &rh, nullptr, 0, h - 1), kIffTooLarge);
  // Bad ByteRun1: a repeat longer than the row, a literal past the chunk.
  EXPECT_EQ(ReadIff(Form("PBM ", Chunk("BMHD", Bmhd(w, h, 8, 0, 1)) + Chunk("BODY", std::string("\xE0\x01", 2))), &got,
                    &rw, &rh),
            kIffBadData);
  // 0x0F announces 16 literal bytes but only two follow. In the case above, 0xE0 asks for 257 -
  // 224 = 33 copies in a row of 16.
  EXPECT_EQ(ReadIff(Form("PBM ", Chunk("BMHD", Bmhd(w, h, 8, 0, 1)) + Chunk("BODY", std::string("\x0F\x01\x02", 3))),
                    &got, &rw, &rh),
            kIffBadData);
  // BODY before BMHD, and a stored body shorter than the image.
  EXPECT_EQ(ReadIff(Form("PBM ", Chunk("BODY", body) + Chunk("BMHD", Bmhd(w, h, 8, 0, 0))), &got, &rw, &rh),
            kIffBadData);
  // 20 of the 32 bytes: the first row is whole and the second is 12 bytes short.
  EXPECT_EQ(ReadIff(Form("PBM ", Chunk("BMHD", Bmhd(w, h, 8, 0, 0)) + Chunk("BODY", body.substr(0, 20))), &got, &rw, &rh),
            kIffBadData);
  // ILBM beyond the row buffers: wider than 1024, more than 8 planes.
  EXPECT_EQ(ReadIff(Form("ILBM", Chunk("BMHD", Bmhd(1040, 1, 1, 0, 0))), &got, &rw, &rh), kIffTooLarge);
  EXPECT_EQ(ReadIff(Form("ILBM", Chunk("BMHD", Bmhd(8, 1, 9, 0, 0))), &got, &rw, &rh), kIffTooLarge);
  // The mask does not count towards the limit of 8 planes. The body is 9 bit rows of 2 bytes, 18
  // in all.
  EXPECT_EQ(ReadIff(Form("ILBM", Chunk("BMHD", Bmhd(8, 1, 8, 1, 0)) + Chunk("BODY", std::string(18, '\0'))), &got, &rw,
                    &rh),
            kIffOk);
  // A chunk reaching past the form, a truncated BMHD.
  std::string cut = good.substr(0, good.size() - 4);
  // The form's size field still states the full length, which now reaches 4 bytes past the end of
  // the data.
  EXPECT_EQ(ReadIff(cut, &got, &rw, &rh), kIffNotForm);
  EXPECT_EQ(ReadIff(Form("PBM ", Chunk("BMHD", "short")), &got, &rw, &rh), kIffNotForm);
  // A palette chunk longer than the 768-byte palette.
  std::vector<uint8_t> pal;
  // A form with neither header nor body is accepted, and its palette is still delivered.
  EXPECT_EQ(ReadIff(Form("PBM ", Chunk("CMAP", std::string(1000, 'p'))), &got, &rw, &rh, &pal), kIffOk);
  EXPECT_EQ(pal.size(), 768u);
  EXPECT_EQ(pal[767], 'p');
}

TEST(Iff, ByteRun1NoOpAndBounds) {
  uint8_t out[4] = {};
  const uint8_t src[] = {0x80, 0x80, 0xFE, 7, 0x00, 9};
  // After two no-op bytes, 0xFE repeats 7 for 257 - 254 = 3 bytes and 0x00 copies the single byte
  // 9. The result points just past the last source byte used, which is where the next row would
  // begin.
  EXPECT_EQ(UnpackByteRun1(out, src, 4, src + sizeof src), src + sizeof src);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(out[3], 9);
  const uint8_t onlyNoOps[] = {0x80, 0x80};
  // The source ends before the one wanted byte is produced, which gives null. When no bytes are
  // wanted, the source pointer comes back unmoved and even the no-ops are not consumed.
  EXPECT_EQ(UnpackByteRun1(out, onlyNoOps, 1, onlyNoOps + 2), nullptr);
  EXPECT_EQ(UnpackByteRun1(out, src, 0, src), src);
}

// --- ImageMagick ----------------------------------------------------------

bool HaveImageMagick() {
  // Error output is merged in so that a message about a missing program is read too. The text is
  // searched for the name because another program may also be called convert.
  FILE* p = ::popen("convert -version 2>&1", "r");
  if (!p) return false;
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  int status = ::pclose(p);
  return status == 0 && std::string(buf, n).find("ImageMagick") != std::string::npos &&
         std::string(buf, n).find("not installed") == std::string::npos;
}

// Returns the command's standard output byte for byte, zero bytes included, and an empty string if
// it could not be started. The exit status is dropped, so callers check the size or the file
// produced. Commands that return pixels must not merge error output, or a warning would mix with
// them.
std::string Shell(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(ImageMagick, ReadsPcxMadeByConvert) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  // An even width: the reader ignores the bytes-per-line padding.
  Shell("convert -size 64x24 plasma:fractal -seed 7 -colors 180 -type Palette '" + dir.File("im.pcx") + "' 2>&1");
  int32_t w = 0, h = 0;
  std::vector<uint8_t> pal(768);
  uint8_t* px = nullptr;
  ASSERT_EQ(ReadPCX(dir.File("im.pcx").c_str(), pal.data(), &w, &h, &px), kPcxOk);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 24);
  // Colours are compared instead of indexes: convert turns the same file into 3 bytes per pixel,
  // and each must equal the palette entry chosen by our index.
  std::string rgb = Shell("convert '" + dir.File("im.pcx") + "' -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), size_t(w * h * 3));
  for (int i = 0; i < w * h; i++)
    for (int c = 0; c < 3; c++) ASSERT_EQ(uint8_t(rgb[size_t(i * 3 + c)]), pal[size_t(px[i] * 3 + c)]) << i;
  std::free(px);
}

// The opposite direction: convert must decode the writer's file to the source colours. The width
// of 150 brings in split runs and single pixels of 0xC0 and more.
TEST(ImageMagick, ConvertReadsOurPcx) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const int w = 150, h = 9;
  std::vector<uint8_t> px = TestPixels(w, h), pal = Palette();
  ASSERT_EQ(WritePCX(dir.File("ours.pcx").c_str(), pal.data(), w, h, px.data()), kPcxOk);
  std::string rgb = Shell("convert '" + dir.File("ours.pcx") + "' -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), size_t(w * h * 3));
  for (int i = 0; i < w * h; i++)
    for (int c = 0; c < 3; c++) ASSERT_EQ(uint8_t(rgb[size_t(i * 3 + c)]), pal[size_t(px[size_t(i)] * 3 + c)]) << i;
}

}  // namespace
