// The software rasterizer against arbitrary calls: vertices, texture sources,
// modes and region writes taken from the input never reach outside the
// buffers or the texture memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/accel.h"

namespace {

// Hands out the input as typed values for Vertex and the call loop. Get copies up to sizeof(T) of
// the remaining bytes over a zeroed value, so a short tail is zero-padded and an exhausted input
// keeps yielding zeros: a float with 2 bytes left gets those two and two zero bytes.
struct Reader {
  const uint8_t* p;
  size_t n;
  template <typename T>
  T Get() {
    T v{};
    size_t k = n < sizeof(T) ? n : sizeof(T);
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

// Takes 20 bytes as raw float bits, so NaN, infinities and huge coordinates can reach the
// rasterizer. One value fills both oow fields.
plt::AccelVertex Vertex(Reader& r) {
  plt::AccelVertex v;
  v.x = r.Get<float>();
  v.y = r.Get<float>();
  v.oow = v.tmu[0].oow = r.Get<float>();
  v.tmu[0].sow = r.Get<float>();
  v.tmu[0].tow = r.Get<float>();
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plt::SoftAccelConfig config;
  config.tmuBytes = 256 * 1024;
  // Static, so modes, clip window and texture source set by one input carry over to the next; a
  // failure may depend on earlier inputs.
  static plt::SoftAccel acc(config);
  static bool open = false;
  if (!open) {
    acc.Init();
    open = acc.WinOpen(0, plt::kRes512x384, 0, plt::kColorFormatAbgr, 0, 2, 0);
    std::vector<uint16_t> tex(128 * 128);
    for (size_t i = 0; i < tex.size(); i++) tex[i] = uint16_t(i * 40503u);
    plt::AccelTexInfo info;
    info.smallLod = info.largeLod = 1;
    info.data = tex.data();
    acc.TexDownloadMipMap(0, 0, plt::kMipLevelsBoth, info);
  }
  Reader r{data, size};
  while (r.n > 0) {
    // Each pass uses up at least this byte, so the loop ends; the remainder picks one of the nine
    // cases, for example 255 gives 3.
    switch (r.Get<uint8_t>() % 9) {
      case 0: {
        plt::AccelVertex a = Vertex(r), b = Vertex(r), c = Vertex(r);
        acc.DrawTriangle(a, b, c);
        break;
      }
      case 1: {
        plt::AccelVertex a = Vertex(r), b = Vertex(r);
        acc.DrawLine(a, b);
        break;
      }
      case 2: {
        plt::AccelTexInfo info;
        info.smallLod = info.largeLod = r.Get<int8_t>();
        info.aspect = r.Get<int8_t>();
        info.format = r.Get<uint8_t>() & 1 ? plt::kTexFormatAlphaIndex88 : plt::kTexFormatIndex8;
        acc.TexSource(r.Get<uint8_t>() & 1, r.Get<uint32_t>(), plt::kMipLevelsBoth, info);
        break;
      }
      case 3:
        acc.ColorCombine(r.Get<int8_t>(), r.Get<int8_t>(), r.Get<int8_t>(), r.Get<int8_t>(), r.Get<uint8_t>() & 1);
        acc.AlphaCombine(r.Get<int8_t>(), r.Get<int8_t>(), r.Get<int8_t>(), r.Get<int8_t>(), r.Get<uint8_t>() & 1);
        break;
      case 4:
        acc.AlphaBlendFunction(r.Get<int8_t>(), r.Get<int8_t>(), 0, 0);
        acc.ConstantColorValue(r.Get<uint32_t>());
        break;
      case 5:
        acc.ClipWindow(r.Get<int16_t>(), r.Get<int16_t>(), r.Get<int16_t>(), r.Get<int16_t>());
        break;
      case 6: {
        static const uint16_t pixels[64] = {};
        // Width and height are 0 to 8, and 8 rows at a stride of 16 bytes take exactly the 128
        // bytes of pixels.
        acc.LfbWriteRegion(r.Get<uint8_t>() & 1, r.Get<int32_t>(), r.Get<int32_t>(), plt::kLfb565,
                           r.Get<uint8_t>() % 9, r.Get<uint8_t>() % 9, 16, pixels);
        break;
      }
      case 7:
        acc.TexFilterMode(0, r.Get<uint8_t>() & 1, 0);
        acc.TexClampMode(0, r.Get<uint8_t>() & 1, r.Get<uint8_t>() & 1);
        break;
      case 8: {
        plt::AccelVertex a = Vertex(r);
        acc.DrawPoint(a);
        break;
      }
    }
  }
  return 0;
}
