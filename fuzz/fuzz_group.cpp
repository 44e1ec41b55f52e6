// The group-file reader and the LZW record reader against arbitrary files:
// register the input as a group, open and read every member its directory
// names, then read the same bytes as LZW record blocks.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "src/engine/group.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzUseResourceHeap(8 << 20);
  static const FuzzScratchFile file("fuzz_group", "IN.GRP");
  file.Write(data, size);
  const std::string& path = file.path();
  FuzzIgnoreErrors();

  static uint8_t buffer[1 << 16];
  if (groupregister(path.c_str()) == 0) {
    for (size_t i = 0; i < 64 && 16 + 16 * (i + 1) <= size; i++) {
      char name[13] = {};
      std::memcpy(name, data + 16 + 16 * i, 12);
      int h = groupopen(name, 1);
      if (h < 0) continue;
      int32_t length = grouplength(h);
      while (groupread(h, buffer, 4096) > 0) {
      }
      groupseek(h, length / 2, 0);
      groupread(h, buffer, sizeof buffer);
      groupseek(h, -1, 2);
      groupread(h, buffer, 2);
      groupclose(h);
    }
  }
  groupcloseall();

  if (size >= 1) {
    int32_t recordSize = data[0] + 1;
    int h = groupopen(path.c_str(), 0);
    if (h >= 0) {
      groupseek(h, 1, 0);
      lzwreadrecords(buffer, recordSize, int32_t(sizeof buffer) / recordSize, h);
      groupclose(h);
    }
    lzwunpack(data + 1, int32_t(size - 1), buffer, int32_t(sizeof buffer));
  }
  return 0;
}
