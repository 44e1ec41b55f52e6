// The online services where the host has none of them (every host here); see
// online_services.h.
#include "platform/online_services.h"

#include <cstring>

namespace plt {

namespace {
// Plain pointers without ownership: installing another object or null deletes nothing.
MpathDriver* gMpath = nullptr;
CommBlock* gEngage = nullptr;
TenLibrary* gTen = nullptr;
}  // namespace

MpathDriver* MpathDriverFind() { return gMpath; }
void MpathDriverInstall(MpathDriver* driver) { gMpath = driver; }

// The word is ignored, so any word finds the installed block.
CommBlock* EngageBlockFind(const char*) { return gEngage; }
void EngageBlockInstall(CommBlock* block) { gEngage = block; }

TenLibrary* TenLibraryFind() { return gTen; }
void TenLibraryInstall(TenLibrary* library) { gTen = library; }

int32_t TenGetStringParam(const char* options, const char* name, char* buffer, int32_t size) {
  if (!options || !name || !buffer || size <= 0) return -1;
  size_t nameLength = std::strlen(name);
  for (const char* p = options; *p;) {
    while (*p == ' ') p++;
    const char* key = p;
    while (*p && *p != ' ') p++;
    size_t keyLength = size_t(p - key);
    while (*p == ' ') p++;
    // The scan already stands at the next word: in "ranked name 'Bob'", ranked is passed over and
    // name is read next.
    if (*p != '\'') {
      // A word without a value.
      continue;
    }
    // A value may contain spaces, and one without a closing quote runs to the end of the text.
    const char* value = ++p;
    while (*p && *p != '\'') p++;
    size_t valueLength = size_t(p - value);
    if (*p) p++;
    // Comparing lengths first stops "name" from matching "names". The first match wins.
    if (keyLength == nameLength && std::strncmp(key, name, nameLength) == 0) {
      // With size 4, 'Robert' is stored as "Rob".
      size_t n = valueLength < size_t(size - 1) ? valueLength : size_t(size - 1);
      std::memcpy(buffer, value, n);
      buffer[n] = '\0';
      return 0;
    }
  }
  return -1;
}

}  // namespace plt
