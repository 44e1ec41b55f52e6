// Arbitrary bytes as a demo file: its header is checked before anything of
// it is used, and a demo taken for playback holds whole ticks only.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "src/controls.h"
#include "src/demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzScratchFile file("fuzz_demo", "DREKO000.DEM");
  FuzzIgnoreErrors();
  file.Write(data, size);
  if (gDemo.SetupPlayback(file.path().c_str())) {
    const DemoFileHeader& h = gDemo.header;
    if (h.players < 1 || h.players > 8 || size < size_t(kDemoHeaderSize + h.players * kPlayerInputSize))
      __builtin_trap();
  }
  gDemo.Finish();
  gDemo.ScanDemos();
  return 0;
}
