// Loads damaged copies of a valid saved game of a small world (the input is
// a length to cut the file to, then 3-byte patches: offset u16 scaled over
// the file, value); whatever the file, the load either takes it whole or
// refuses it, and the game saves again after either.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/file.h"
#include "src/actor.h"
#include "src/db.h"
#include "src/engine/tables.h"
#include "src/lib/bytes.h"
#include "src/loadsave.h"
#include "src/player.h"
#include "src/shell.h"

namespace {

void BuildWorld() {
  FuzzRowOfRooms(3);
  for (int n = 0; n < 3; n++) {
    dbAllocXSector(n);
    dbAllocXWall(n * 4 + 1);
    int thing = dbCreateSprite(n, kStatThing);
    dbAllocXSprite(thing);
    gVelocityX[thing] = 100 * n;
  }
  int body = dbCreateSprite(0, kStatDude);
  sprite[body].type = kDudePlayer1;
  dbAllocXSprite(body);
  gPlayerTable[0] = PlayerRecord();
  gPlayerTable[0].spriteIndex = body;
  gPlayerTable[0].playerNumber = 0;
  gGameStarted = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzScratchFile file("fuzz_savegame", "GAME0000.SAV");
  static std::vector<uint8_t> image;
  if (image.empty()) {
    buildsqrttables();
    FuzzIgnoreErrors();
    BuildWorld();
    if (!SaveGame(file.path().c_str()) || !plt::ReadWholeFile(file.path(), &image)) std::abort();
  }
  FuzzIgnoreErrors();
  BuildWorld();
  std::vector<uint8_t> damaged = image;
  if (size >= 2) {
    uint32_t keep = uint32_t(GetLE16(data)) * uint32_t(image.size()) / 65535u;
    if (keep < damaged.size() && data[0] & 1) damaged.resize(keep);
  }
  for (size_t i = 2; i + 3 <= size && !damaged.empty(); i += 3) {
    uint32_t at = uint32_t(GetLE16(data + i)) * uint32_t(damaged.size()) / 65536u;
    damaged[at] = data[i + 2];
  }
  file.Write(damaged.data(), damaged.size());
  LoadGame(file.path().c_str());
  SaveGame(file.path().c_str());
  return 0;
}
