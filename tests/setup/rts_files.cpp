/*
 * Builds an RTS file image in memory: data and directory grow side by side, and the running offset
 * ends up as the directory's own position.
 */
#include "tests/setup/rts_files.h"

#include <cstdint>

namespace {

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out += char(v >> (8 * i));
}

}  // namespace

std::string MakeRtsFile(const std::vector<RtsLump>& lumps) {
  std::string data;
  std::string directory;
  uint32_t at = 12;
  for (const RtsLump& l : lumps) {
    Put32(directory, at);
    Put32(directory, uint32_t(l.data.size()));
    std::string name = l.name.substr(0, 8);
    // A name of 8 characters fills its field with no terminator.
    name.resize(8, '\0');
    directory += name;
    data += l.data;
    at += uint32_t(l.data.size());
  }
  std::string file = "IWAD";
  Put32(file, uint32_t(lumps.size()));
  Put32(file, at);
  return file + data + directory;
}
