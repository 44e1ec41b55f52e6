// RTS files made by the tests: lump 0 first, the data in order after the
// 12-byte header, the directory at the end.
#pragma once

#include <string>
#include <vector>

struct RtsLump {
  std::string name;  // at most 8 characters
  std::string data;
};

std::string MakeRtsFile(const std::vector<RtsLump>& lumps);
