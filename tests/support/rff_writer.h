// Builds RFF archives in memory for tests, benchmarks and fuzz seeds: entry
// data from offset 32, the dictionary after it, enciphered as the archive tool
// does it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "src/lib/resource.h"

struct RffTestEntry {
  std::string name;
  std::string type;
  std::string data;
  uint8_t flags = 0;
  int32_t id = 0;
  uint32_t time = 0;
  // Where the dictionary says the data lies, for a damaged archive; -1 where
  // it does.
  int64_t offset = -1;
};

inline std::string BuildRff(const std::vector<RffTestEntry>& entries, uint16_t version = kRffVersion) {
  std::string out(kRffHeaderSize, '\0');
  std::vector<DictEntry> dict(entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    const RffTestEntry& src = entries[i];
    DictEntry& e = dict[i];
    e.offset = src.offset >= 0 ? uint32_t(src.offset) : uint32_t(out.size());
    e.size = uint32_t(src.data.size());
    e.time = src.time;
    e.flags = src.flags;
    e.id = src.id;
    std::memcpy(e.type, src.type.data(), src.type.size() < 3 ? src.type.size() : 3);
    std::memcpy(e.name, src.name.data(), src.name.size() < 8 ? src.name.size() : 8);
    std::string data = src.data;
    if (src.flags & kDictCrypt) Resource::CipherHead(data.data(), uint32_t(data.size()));
    out += data;
  }
  RffHeader header;
  header.version = version;
  header.dictOffset = uint32_t(out.size());
  header.count = uint32_t(entries.size());
  std::string raw(entries.size() * kDictEntrySize, '\0');
  for (size_t i = 0; i < dict.size(); i++)
    dict[i].Serialise(reinterpret_cast<uint8_t*>(raw.data()) + i * kDictEntrySize);
  if ((version >> 8) == 3)
    Resource::CipherBlock(raw.data(), int32_t(raw.size()), Resource::DictionaryKey(header.dictOffset, uint8_t(version)));
  out += raw;
  header.Serialise(reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// Data that differs from entry to entry and byte to byte.
inline std::string PatternData(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return s;
}
