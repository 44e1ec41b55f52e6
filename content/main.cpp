// content_gen make OUT: writes the sample content kit into OUT (loose files)
//   and OUT/rff (the archive's files and DREKO.RFS, for zorf).
// content_gen finish OUT: after v2drek has converted the engine maps in
//   OUT/rff, checks that every staged map is a game map and dates every file
//   alike, so that zorf packs the same bytes on every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "content/kit.h"
#include "content/menu_art.h"
#include "content/view_art.h"
#include "platform/dosfs.h"
#include "platform/file.h"
#include "src/db.h"
#include "src/engine_hooks.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"

namespace {

struct KindDef {
  const char* name;
  void (*make)(content::Kit& kit);
};

// One row per resource kind; the order is the order of the archive entries.
const KindDef kKinds[] = {
    {"tables", content::MakeTables},   {"palettes", content::MakePalettes}, {"tiles", content::MakeTiles},
    {"maps", content::MakeMaps},       {"episodes", content::MakeEpisodes},
    {"setupfile", content::MakeSetupFile}, {"sequences", content::MakeSequences},
    {"rts", content::MakeRtsFile},     {"disc", content::MakeDisc},         {"movie", content::MakeMovie},
    {"qavs", content::MakeQavs},       {"lens", content::MakeLens},         {"menus", content::MakeMenuQavs},
};

int Usage() {
  std::fprintf(stderr, "usage: content_gen make OUTDIR | content_gen finish OUTDIR\n");
  return 2;
}

bool IsGameMap(const std::string& path) {
  int f = plt::FileOpen(path, plt::kFileRead);
  if (f < 0) return false;
  uint8_t head[4] = {};
  bool ok = plt::FileReadExact(f, head, 4) && std::memcmp(head, kMapMagic, 4) == 0;
  plt::FileClose(f);
  return ok;
}

int Finish(const std::string& out) {
  std::string staging = out + "/" + content::kStagingFolder;
  for (const plt::FoundFile& f : plt::FindFiles(staging + "/*.MAP")) {
    if (!IsGameMap(f.path)) content::Fail("%s is not a game map (did v2drek convert it?)", f.path.c_str());
  }
  if (!content::StampTree(out)) content::Fail("cannot date the files under %s", out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::string mode = argv[1], out = argv[2];
  if (mode == "finish") return Finish(out);
  if (mode != "make") return Usage();
  // The map writer takes its buffers from the resource heap and registers
  // what it writes with the game archive.
  Resource::heap = new QHeap(64 << 20);
  gSysRes.Open(nullptr, nullptr);
  gameConnectEngine();
  content::Kit kit(out);
  for (const KindDef& kind : kKinds) kind.make(kit);
  kit.WriteScript();
  content::Kit sounds(out, content::kSoundStagingFolder, content::kSoundScript);
  content::MakeSounds(sounds);
  sounds.WriteScript();
  content::Kit gui(out, content::kGuiStagingFolder, content::kGuiScript);
  content::MakeGuiArchive(gui);
  gui.WriteScript();
  std::printf("content: kit written to %s\n", out.c_str());
  return 0;
}
