// Running the built zorf program and reading what it wrote.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/lib/bytes.h"
#include "src/lib/resource.h"
#include "tests/support/build_paths.h"

// code stays -1 when the command could not be started or did not exit normally.
struct RunResult {
  int code = -1;
  std::string out;
};

inline std::string ZorfPath() { return std::string(DREKO_BIN_DIR) + "/zorf"; }

// Runs zorf in dir with the words given (already quoted for the shell).
inline RunResult RunZorf(const std::string& dir, const std::string& words) {
  // The && keeps zorf from running in the wrong directory if cd fails, and 2>&1 puts its error
  // output into the same text. The directory is in single quotes, so it must not contain one.
  std::string cmd = "cd '" + dir + "' && '" + ZorfPath() + "' " + words + " 2>&1";
  RunResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  // pclose returns a wait status, whose exit code is valid only after a normal exit.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Sets access and modification time alike, in whole seconds.
inline void SetMtime(const std::string& path, time_t t) {
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ::utimes(path.c_str(), tv);
}

// Gives -1 when the file cannot be examined, for example because it does not exist.
inline time_t Mtime(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Result of ReadRaw. ok stays false if the bytes are too short for the header or the dictionary,
// and entries is then empty.
struct RawArchive {
  bool ok = false;
  uint8_t head[kRffHeaderSize] = {};
  RffHeader header;
  std::vector<DictEntry> entries;
  std::vector<std::vector<uint8_t>> rawEntries;  // deciphered 48-byte records
  std::string bytes;

  // The length is capped because a name that fills its 8 bytes has no terminating zero.
  std::string Name(size_t i) const { return std::string(entries[i].name, strnlen(entries[i].name, 8)); }
  std::string Type(size_t i) const { return std::string(entries[i].type, strnlen(entries[i].type, 3)); }
  // Returns the bytes as stored, so an enciphered entry comes out still enciphered.
  std::string Data(size_t i) const { return bytes.substr(entries[i].offset, entries[i].size); }
  // Runs through to the end, so with duplicates the last match wins; -1 means none.
  int Find(const std::string& name, const std::string& type) const {
    int found = -1;
    for (size_t i = 0; i < entries.size(); i++)
      if (Name(i) == name && Type(i) == type) found = int(i);
    return found;
  }
};

// Parses an archive byte by byte, independent of the resource manager.
inline RawArchive ReadRaw(const std::string& bytes) {
  RawArchive a;
  a.bytes = bytes;
  if (bytes.size() < kRffHeaderSize) return a;
  std::memcpy(a.head, bytes.data(), kRffHeaderSize);
  a.header.Parse(a.head);
  size_t dictBytes = size_t(a.header.count) * kDictEntrySize;
  // Checked before the dictionary is cut out, as substr would quietly return a shorter piece and
  // the record loop would read past it.
  if (a.header.dictOffset + dictBytes > bytes.size()) return a;
  // Works on a copy: it is deciphered in place, while bytes keeps the archive as written.
  std::string dict = bytes.substr(a.header.dictOffset, dictBytes);
  Resource::CipherBlock(dict.data(), int32_t(dict.size()),
                        Resource::DictionaryKey(a.header.dictOffset, uint8_t(a.header.version)));
  for (uint32_t i = 0; i < a.header.count; i++) {
    const uint8_t* rec = reinterpret_cast<const uint8_t*>(dict.data()) + i * kDictEntrySize;
    DictEntry e;
    e.Parse(rec);
    a.entries.push_back(e);
    a.rawEntries.emplace_back(rec, rec + kDictEntrySize);
  }
  a.ok = true;
  return a;
}
