// Frame dumps: TGA, and PNG through libpng (compressed on the way out, any
// PNG on the way in).
#include <png.h>

#include <cstring>

#include "platform/accel.h"
#include "platform/file.h"

namespace plt {
namespace {

// libpng's simplified interface, released on every path out.
struct PngImage {
  png_image image;
  // libpng wants the structure zeroed and its version set before use; the zeroed state also makes
  // the destructor's free harmless when no read or write was begun.
  PngImage() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
};

// libpng leaves its reason in message; the fallback serves when that text is empty.
std::string PngMessage(const png_image& image, const char* fallback) {
  return image.message[0] ? std::string(image.message) : std::string(fallback);
}

}  // namespace

// Packs three bytes per pixel without row padding, so pixel i starts at byte 3 * i. The PNG
// encoder counts on this layout.
std::vector<uint8_t> Expand565Rgb(const uint16_t* pixels, size_t count) {
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; i++) Expand565(pixels[i], &rgb[3 * i], &rgb[3 * i + 1], &rgb[3 * i + 2]);
  return rgb;
}

std::vector<uint8_t> EncodePng565(const uint16_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return {};
  // Both factors are widened first, so a large picture does not overflow a 32-bit product.
  std::vector<uint8_t> rgb = Expand565Rgb(pixels, size_t(width) * size_t(height));
  PngImage png;
  png.image.width = png_uint_32(width);
  png.image.height = png_uint_32(height);
  png.image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  // size now holds what the first call measured. Row stride 0 in both calls means tightly packed
  // rows, as Expand565Rgb makes them.
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

bool WritePng565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                 std::string* error) {
  // EncodePng565 returns an empty vector for bad arguments and for encoder failures alike; testing
  // the arguments here keeps the two messages apart.
  if (!pixels || width <= 0 || height <= 0) {
    if (error) *error = "no picture";
    return false;
  }
  std::vector<uint8_t> png = EncodePng565(pixels, width, height);
  if (png.empty()) {
    if (error) *error = "PNG encoder failed";
    return false;
  }
  return WriteFileAtomic(path, png.data(), png.size(), error);
}

// The three results are assigned after the whole picture has decoded, so a failed call leaves them
// untouched.
bool DecodePngRgb(const uint8_t* data, size_t size, std::vector<uint8_t>* rgb, int32_t* width, int32_t* height,
                  std::string* error) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, data, size)) {
    if (error) *error = PngMessage(png.image, "not a PNG file");
    return false;
  }
  // Asks for 8-bit RGB whatever the file holds. It must be set before PNG_IMAGE_SIZE, which
  // computes the buffer from it.
  png.image.format = PNG_FORMAT_RGB;
  if (png.image.width == 0 || png.image.height == 0 || png.image.width > 65535 || png.image.height > 65535) {
    if (error) *error = "PNG picture of an unsupported size";
    return false;
  }
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, out.data(), 0, nullptr)) {
    if (error) *error = PngMessage(png.image, "damaged PNG file");
    return false;
  }
  *width = int32_t(png.image.width);
  *height = int32_t(png.image.height);
  *rgb = std::move(out);
  return true;
}

bool ReadPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int32_t* width, int32_t* height,
                std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::string why;
  if (!DecodePngRgb(bytes.data(), bytes.size(), rgb, width, height, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

bool WriteTga565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                 std::string* error) {
  // The header stores each dimension in 16 bits, hence the upper limit.
  if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    if (error) *error = "no picture";
    return false;
  }
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // uncompressed true colour
  // Dimensions go low byte first: width 640 (0x280) is stored as 0x80, 0x02.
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
    // TGA stores 24-bit pixels as blue, green, red.
    out.push_back(b);
    out.push_back(g);
    out.push_back(r);
  }
  return WriteFileAtomic(path, out.data(), out.size(), error);
}

}  // namespace plt
