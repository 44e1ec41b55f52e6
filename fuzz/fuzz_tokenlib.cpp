// Drives the token reader over arbitrary text with errors reported and returned.
#include <cstddef>
#include <cstdint>

#include "src/lib/tokenlib.h"
#include "src/lib/util_lib.h"

namespace {
void IgnoreError(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  utilSetErrorHook(IgnoreError);
  int32_t h = TOKEN_Parse(reinterpret_cast<const char*>(data), int32_t(size), "fuzz.txt");
  if (h < 0) return 0;
  TOKEN_LinesInFile(h);
  int step = 0;
  while (TOKEN_CommentAvailable(h, true) && step++ < 100000) {
    switch (step % 5) {
      case 0: TOKEN_GetRaw(h); break;
      case 1: TOKEN_Get(h, true); break;
      case 2: if (TOKEN_TokenAvailable(h, false)) TOKEN_Get(h, false); else TOKEN_GetRaw(h); break;
      case 3: { int32_t n; if (TOKEN_TokenAvailable(h, true)) TOKEN_GetInteger(h, &n, true); else TOKEN_GetRaw(h); break; }
      default: if (TOKEN_TokenAvailable(h, true)) TOKEN_GetLine(h, true); else TOKEN_GetRaw(h); break;
    }
  }
  TOKEN_Free(h);
  return 0;
}
