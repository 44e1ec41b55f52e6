// The archive script reader and parser over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "src/lib/error.h"
#include "tools/zorf/script.h"

namespace {

struct Stop {};

void ThrowingHandler(const ErrorInfo&) { throw Stop{}; }
void ThrowingAssert(const char*) { throw Stop{}; }
void NoFiles(const char*, uint8_t, int32_t) {}
void NoData(char*, uint8_t, int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    std::freopen("/dev/null", "w", stdout);
    scrSetActions({NoFiles, NoData});
    scrSetAssertHook(ThrowingAssert);
    SortKeywords();
    return true;
  }();
  (void)once;
  errResetState();
  errSetHandler(ThrowingHandler);
  scrResetState();
  AddCmdLineDefine("DEBUG", 1);
  try {
    ScriptReader reader;
    reader.OpenText("FUZZ.RFS", data, size);
    ParseScriptReader(reader);
  } catch (const Stop&) {
  }
  return 0;
}
