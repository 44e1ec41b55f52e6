// INI reader under arbitrary bytes: the memory and file loaders, the lookups
// and the writers must stay in bounds.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "src/lib/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  // Names to look up come from the input's first line.
  std::string first = text.substr(0, text.find('\n'));
  std::string section = first.substr(0, first.find('='));
  std::string key = first.find('=') == std::string::npos ? first : first.substr(first.find('=') + 1);

  IniFile mem(IniFile::kFromMemory, text.c_str());
  mem.HasKey(nullptr, key.c_str());
  mem.ReadString(section.c_str(), key.c_str(), "");
  mem.ReadInt(section.c_str(), key.c_str(), 0);
  const char* v = mem.ReadString(section.c_str(), key.c_str(), nullptr);
  if (v) (void)std::strlen(v);
  mem.WriteString(section.c_str(), key.c_str(), "value");
  mem.WriteHex(key.c_str(), section.c_str(), 0xdeadbeef);
  mem.DeleteKey(section.c_str(), key.c_str());
  mem.DeleteSection(key.c_str());
  mem.ReadInt(key.c_str(), section.c_str(), 1);

  // One scratch file per fuzzing process, removed when it ends.
  struct Scratch {
    Scratch() {
      char name[] = "/tmp/fuzz_ini_XXXXXX";
      int fd = mkstemp(name);
      if (fd >= 0) close(fd);
      path = name;
    }
    ~Scratch() { unlink(path.c_str()); }
    std::string path;
  };
  static Scratch scratch;
  const std::string& path = scratch.path;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    IniFile file(path.c_str());
    file.ReadString(section.c_str(), key.c_str(), "");
    file.ReadInt(nullptr, key.c_str(), 0);
  }
  return 0;
}
