// Parses arbitrary text as a script file, reads every value in every form and
// writes the script back to memory, with errors reported and returned.
#include <cstddef>
#include <cstdint>

#include "src/lib/scriplib.h"
#include "src/lib/util_lib.h"

namespace {
void IgnoreError(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  utilSetErrorHook(IgnoreError);
  int32_t h = SCRIPT_Parse(reinterpret_cast<const char*>(data), int32_t(size), "fuzz.cfg");
  if (h < 0) return 0;
  int32_t sections = SCRIPT_NumberSections(h);
  for (int32_t s = 0; s < sections; s++) {
    const char* section = SCRIPT_Section(h, s);
    int32_t entries = SCRIPT_NumberEntries(h, section);
    for (int32_t e = 0; e < entries; e++) {
      const char* key = SCRIPT_Entry(h, section, e);
      char a[kMaxScriptString + 1], b[kMaxScriptString + 1];
      int32_t n = 0;
      double d = 0;
      SCRIPT_GetString(h, section, key, a);
      SCRIPT_GetDoubleString(h, section, key, a, b);
      SCRIPT_GetNumber(h, section, key, &n);
      SCRIPT_GetBoolean(h, section, key, &n);
      SCRIPT_GetDouble(h, section, key, &d);
    }
  }
  SCRIPT_PutString(h, "Fuzz", "Key", "value");
  SCRIPT_Free(h);
  return 0;
}
