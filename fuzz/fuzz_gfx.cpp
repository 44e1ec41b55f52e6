// Pictures and fonts from resources drawn through the 2-D layer: whatever
// the bytes, drawing stays inside its data and the page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/lib/gfx.h"
#include "src/lib/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] { return vgaFindDriver(320, 200, 256, 3); }();
  if (!ready || size < 4) return 0;
  // A private page, so that the fuzzer sees overruns of the page as well.
  static std::vector<uint8_t> page(320 * 200);
  vgaSetPage(0, page.data(), 320, 200, 320);
  int32_t x = int8_t(data[0]) * 3, y = int8_t(data[1]) * 2;
  gfxClipTo(data[2] % 64, data[3] % 64, 320 - data[2] % 50, 200 - data[3] % 50);
  std::vector<uint8_t> bytes(data + 4, data + size);
  QBM qbm{bytes.data(), int32_t(bytes.size())};
  gfxCheckQBM(qbm);
  gfxBlitQBM(&qbm, x, y);
  GfxFont font{bytes.data(), int32_t(bytes.size())};
  gfxCheckFont(font);
  static const char text[] = "&Load \x01\x80\xff game";
  gfxPrintText(x, y, 15, text, &font);
  gfxPrintHotKeyText(x, y + 20, 15, text, &font);
  gfxMeasureText(text, &font);
  gfxCharsInWidth(text, &font, 100);
  gfxClippedLine(x, y, -x, 300 - y);
  return 0;
}
