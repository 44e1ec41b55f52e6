// The renderer at 640 x 480 on one core, on two maps: E1M2 of the sample kit
// and a map at the format's capacity (1024 sectors, 8192 walls, 4096 sprites:
// a 32 x 32 grid of eight-walled rooms joined by doorways, four sprites in
// each, textures taken from E1M2).  Each map is seen from four places.
//
//   BM_Frame        a whole frame: clear, walls, floors, sky, masked layer,
//                   through the software rasterizer.
//   BM_FrameParts   the same frame in three parts, timed one after another:
//                   scan       the sector walk, wall projection and bunch
//                              ordering, over the sectors the frame reaches and
//                              for as many bunches as the frame draws;
//                   glue       everything else above the rasterizer (edges,
//                              texture columns and spans, shade palettes, clip
//                              records, sprites, the glue's calls): the frame
//                              into a back end that does nothing, less scan;
//                   rasterizer the frame's recorded accelerator calls played
//                              into the software rasterizer (with the
//                              replay's own unpacking of each palette).
//                  Its time is the sum of the three; the counters give each.
//   BM_IntoTile     the software path: the frame written into a tile.
//   BM_WholeView    the game's whole view of E1M2 from the same four places:
//                   the 3-D picture with the view sprites, the status bar
//                   and four message lines, the palette and tint (the
//                   frame's 2-D overlays through the rasterizer too); set
//                   beside BM_Frame/capacity:0, the bare 3-D picture.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "src/db.h"
#include "src/engine/geometry.h"
#include "src/engine/glide.h"
#include "src/engine/render.h"
#include "src/engine/render_internal.h"
#include "src/engine/tables.h"
#include "src/gameutil.h"
#include "src/lib/qheap.h"
#include "src/lib/resource.h"
#include "src/lib/trig.h"
#include "src/player.h"
#include "src/screen.h"
#include "src/sectorfx.h"
#include "src/shell.h"
#include "src/tile.h"
#include "src/view.h"
#include "src/viewmsg.h"
#include "tests/support/build_paths.h"

namespace {

using plt::AccelCall;
using plt::AccelOp;

// A back end that draws nothing: the cost above the rasterizer.
class NullAccel : public plt::AccelBackend {
 public:
  void Init() override {}
  void Shutdown() override {}
  bool QueryHardware(plt::AccelHardware* hw) override {
    *hw = {};
    return true;
  }
  void SelectBoard(int32_t) override {}
  void GetVersion(char* text, size_t size) override {
    if (size > 0) text[0] = 0;
  }
  bool WinOpen(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return true; }
  void WinClose() override {}
  void BufferSwap(int32_t) override {}
  void BufferClear(uint32_t, uint8_t, uint16_t) override {}
  void RenderBuffer(int32_t) override {}
  void ClipWindow(int32_t, int32_t, int32_t, int32_t) override {}
  void ColorCombine(int32_t, int32_t, int32_t, int32_t, bool) override {}
  void AlphaCombine(int32_t, int32_t, int32_t, int32_t, bool) override {}
  void AlphaBlendFunction(int32_t, int32_t, int32_t, int32_t) override {}
  void ConstantColorValue(uint32_t) override {}
  void FogColorValue(uint32_t) override {}
  void TexCombine(int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool) override {}
  void TexCombineFunction(int32_t, int32_t) override {}
  void TexFilterMode(int32_t, int32_t, int32_t) override {}
  void TexClampMode(int32_t, int32_t, int32_t) override {}
  void DepthBufferMode(int32_t) override {}
  void DepthMask(bool) override {}
  uint32_t TexMinAddress(int32_t) override { return 0; }
  uint32_t TexMaxAddress(int32_t) override { return 2u << 20; }
  uint32_t TexCalcMemRequired(int32_t, int32_t largeLod, int32_t aspect, int32_t format) override {
    return plt::AccelTexBytes(largeLod, aspect, format);
  }
  void TexDownloadMipMap(int32_t, uint32_t, int32_t, const plt::AccelTexInfo&) override {}
  void TexSource(int32_t, uint32_t, int32_t, const plt::AccelTexInfo&) override {}
  void TexDownloadTable(int32_t, int32_t, const uint32_t*) override {}
  void DrawTriangle(const plt::AccelVertex&, const plt::AccelVertex&, const plt::AccelVertex&) override {}
  void DrawLine(const plt::AccelVertex&, const plt::AccelVertex&) override {}
  void DrawPoint(const plt::AccelVertex&) override {}
  bool LfbLock(int32_t, int32_t, plt::LfbInfo*) override { return false; }
  void LfbUnlock(int32_t) override {}
  bool LfbWriteRegion(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*) override {
    return true;
  }
};

struct Spot {
  int32_t x, y, z;
  int16_t angle, sector;
  // Filled from one frame drawn from here.
  std::vector<uint8_t> reached;   // per sector: scanned by the frame
  int32_t bunches = 0;            // bunches the frame drew
  std::vector<AccelCall> calls;   // the frame's accelerator calls
  int64_t triangles = 0, downloads = 0, palettes = 0;
};

Spot At(int32_t x, int32_t y, int32_t z, int32_t angle, int16_t sector) {
  Spot s;
  s.x = x;
  s.y = y;
  s.z = z;
  s.angle = int16_t(angle & 2047);
  s.sector = sector;
  return s;
}

enum MapKind { kE1M2 = 0, kCapacity = 1 };

// Content, the glue and the window are set up once; the world is loaded
// again whenever a benchmark wants the other map.  Never destroyed: the
// glue's exit handler still talks to the installed back end.
struct Bench {
  plt::SoftAccel soft;
  NullAccel null;
  std::vector<Spot> spots[2];
  int current = -1;
  std::string error;
  // E1M2 as read, for its textures and sprite template.
  std::vector<SectorRec> e1Sectors;
  std::vector<WallRec> e1Walls;
  std::vector<SpriteRec> e1Sprites;
  Spot e1Start;

  Bench() {
    std::string dir = std::string(DREKO_BINARY_DIR) + "/content/out";
    if (chdir(dir.c_str()) != 0) {
      error = "no sample content in " + dir;
      return;
    }
    static QHeap heap(96 << 20);
    Resource::heap = &heap;
    gSysRes.Open("DREKO.RFF", "*.map");
    if (gSysRes.handle < 0 || (readtablesfile(), tileLoadArtSet(1, nullptr) <= 0)) {
      error = "sample content not available";
      return;
    }
    DictEntry* pal = gSysRes.Lookup("DREKO", "PAL");
    DictEntry* plu = gSysRes.Lookup("NORMAL", "PLU");
    DictEntry* tlu = gSysRes.Lookup("TRANS", "TLU");
    if (!pal || !plu) {
      error = "palette or shade table missing";
      return;
    }
    renderreset();
    shadelookup[0] = static_cast<uint8_t*>(gSysRes.Lock(plu));
    if (tlu) transtable = static_cast<uint8_t*>(gSysRes.Lock(tlu));
    plt::AccelInstall(&soft);
    glideForce512 = 0;
    glideStartup();
    if (glideOpenWindow(640, 480) != 1) {
      error = "no 640 x 480 window";
      return;
    }
    glideLoadPalette(static_cast<const uint8_t*>(gSysRes.Lock(pal)));
    xdim = 640;
    ydim = 480;
    framebuffer = nullptr;
    setviewwindow(0, 0, 639, 479);
    if (!LoadE1M2()) return;
    e1Sectors.assign(sector, sector + numsectors);
    e1Walls.assign(wall, wall + numwalls);
    for (int i = 0; i < kMaxSprites; i++)
      if (sprite[i].statnum < kMaxStatus && (sprite[i].flags & 0x30) == 0 && sprite[i].picnum > 0) e1Sprites.push_back(sprite[i]);
    for (int k = 0; k < 2 && error.empty(); k++) Prepare(MapKind(k));
  }

  bool LoadE1M2() {
    int32_t x, y, z;
    int16_t a, s;
    uint32_t crc;
    if (dbReadMapFile("E1M2", &x, &y, &z, &a, &s, &crc) <= 0 || s < 0) {
      error = "E1M2 not readable";
      return false;
    }
    e1Start = At(x, y, z, a, s);
    return true;
  }

  bool Load(MapKind kind) {
    if (current == kind) return true;
    current = kind;
    if (kind == kE1M2) return LoadE1M2();
    BuildCapacityMap();
    return true;
  }

  void BuildCapacityMap();

  void Prepare(MapKind kind) {
    if (!Load(kind)) return;
    std::vector<Spot>& list = spots[kind];
    if (kind == kE1M2) {
      const int kTurns[4] = {0, 512, 1024, 1536};
      for (int k = 0; k < 4; k++) {
        int16_t sect = e1Start.sector;
        int32_t px = e1Start.x + (k & 1) * 256, py = e1Start.y + (k >> 1) * 256;
        findsector(px, py, &sect);
        if (sect < 0) continue;
        list.push_back(At(px, py, floorzatpoint(sect, px, py) - 6144, e1Start.angle + kTurns[k], sect));
      }
    } else {
      // From near each corner of the grid, looking across it.
      const int kCells[4][3] = {{1, 1, 200}, {30, 1, 800}, {30, 30, 1300}, {1, 30, 1700}};
      for (const auto& c : kCells) {
        int32_t px = c[0] * kCell + kCell / 2 + 37, py = c[1] * kCell + kCell * 3 / 4 - 53;
        int16_t sect = int16_t(c[1] * kGrid + c[0]);
        list.push_back(At(px, py, floorzatpoint(sect, px, py) - 6144, c[2], sect));
      }
    }
    if (list.empty()) {
      error = "no place to look from";
      return;
    }
    // Two frames from each place bring the texture cache to its steady
    // state; the third is recorded.
    plt::RecordingAccel rec(&soft);
    plt::AccelInstall(&rec);
    for (int pass = 0; pass < 3; pass++) {
      for (Spot& s : list) {
        rec.calls.clear();
        glideClear(0);
        int32_t sect = beginview(s.x, s.y, s.z, s.angle, 100, s.sector);
        if (sect < 0) continue;
        scansectorwalls(sect);
        s.bunches = 0;
        while (bunchcount > 0 && opencolumns > 0) {
          int32_t b = closestbunch();
          drawbunch(b);
          dropbunch(b);
          s.bunches++;
        }
        s.reached.assign(size_t(numsectors), 0);
        for (int n = 0; n < numsectors; n++) s.reached[size_t(n)] = (drawnsectors[n >> 3] >> (n & 7)) & 1;
        rendermaskedlayer();
        s.calls = rec.calls;
      }
    }
    plt::AccelInstall(&soft);
    for (Spot& s : list) {
      s.triangles = int64_t(CountOp(s.calls, AccelOp::DrawTriangle));
      s.downloads = int64_t(CountOp(s.calls, AccelOp::TexDownloadMipMap));
      s.palettes = int64_t(CountOp(s.calls, AccelOp::TexDownloadTable));
    }
  }

  static size_t CountOp(const std::vector<AccelCall>& calls, AccelOp op) {
    size_t n = 0;
    for (const AccelCall& c : calls) n += c.op == op;
    return n;
  }

  static constexpr int kGrid = 32, kCell = 2048;
};

Bench& Get() {
  static Bench* b = new Bench;
  return *b;
}

void Bench::BuildCapacityMap() {
  dbResetWorld();
  std::memset(sector, 0, sizeof sector);
  std::memset(wall, 0, sizeof wall);
  numsectors = kMaxSectors;
  numwalls = kMaxWalls;
  const SectorRec& room = e1Sectors[size_t(e1Start.sector)];
  const int32_t height = room.floorheight - room.ceilheight;
  // Wall and flat textures as E1M2 uses them.
  std::vector<int16_t> wallPics, flatPics;
  for (const WallRec& w : e1Walls) wallPics.push_back(w.picnum);
  for (const SectorRec& s : e1Sectors) {
    flatPics.push_back(s.floorpicnum);
    flatPics.push_back(s.ceilpicnum);
  }
  for (int j = 0; j < kGrid; j++) {
    for (int i = 0; i < kGrid; i++) {
      int n = j * kGrid + i;
      SectorRec& s = sector[n];
      s = room;
      s.firstwall = int16_t(n * 8);
      s.wallcount = 8;
      s.floorheight = room.floorheight + ((i * 7 + j * 13) % 5) * 256;
      s.ceilheight = s.floorheight - height - ((i * 3 + j * 5) % 4) * 2048;
      s.floorflags = s.ceilflags = 0;
      s.floorpicnum = flatPics[size_t(n) % flatPics.size()];
      s.ceilpicnum = flatPics[size_t(n * 3 + 1) % flatPics.size()];
      s.extra = -1;
      // Corners and side midpoints, clockwise.
      const int32_t x = i * kCell, y = j * kCell, h = kCell / 2, c = kCell;
      const int32_t px[8] = {x, x + h, x + c, x + c, x + c, x + h, x, x};
      const int32_t py[8] = {y, y, y, y + h, y + c, y + c, y + c, y + h};
      for (int k = 0; k < 8; k++) {
        WallRec& w = wall[n * 8 + k];
        w = e1Walls[size_t(n * 8 + k) % e1Walls.size()];
        w.x = px[k];
        w.y = py[k];
        w.nextpoint = int16_t(n * 8 + (k + 1) % 8);
        w.nextwall = w.othersector = -1;
        w.flags = 0;
        w.picnum = wallPics[size_t(n + k) % wallPics.size()];
        w.extra = -1;
      }
    }
  }
  // Doorways in line, so that rows and columns of rooms are seen through
  // one another; every third room is open on a whole side.
  auto join = [](int a, int b) {
    wall[a].nextwall = int16_t(b);
    wall[a].othersector = int16_t(b / 8);
    wall[b].nextwall = int16_t(a);
    wall[b].othersector = int16_t(a / 8);
  };
  for (int j = 0; j < kGrid; j++)
    for (int i = 0; i < kGrid; i++) {
      int n = j * kGrid + i;
      bool wide = (i * 5 + j * 3) % 3 != 0;
      if (i + 1 < kGrid) {
        join(n * 8 + 3, (n + 1) * 8 + 6);
        if (wide) join(n * 8 + 2, (n + 1) * 8 + 7);
      }
      if (j + 1 < kGrid) {
        join(n * 8 + 4, (n + kGrid) * 8 + 1);
        if (wide) join(n * 8 + 5, (n + kGrid) * 8 + 0);
      }
    }
  for (int i = 0; i < kMaxSprites; i++) {
    int n = i / 4;
    int spriteNo = dbCreateSprite(n, 0);
    if (spriteNo < 0) break;
    SpriteRec& sp = sprite[spriteNo];
    int16_t stat = sp.statnum, sect = sp.sectnum;
    sp = e1Sprites.empty() ? SpriteRec{} : e1Sprites[size_t(i) % e1Sprites.size()];
    sp.statnum = stat;
    sp.sectnum = sect;
    sp.owner = -1;
    sp.flags = 0;
    if (sp.scalex == 0) sp.scalex = sp.scaley = 64;
    sp.x = (n % kGrid) * kCell + kCell / 5 + (i % 2) * kCell * 3 / 5;
    sp.y = (n / kGrid) * kCell + kCell / 5 + ((i / 2) % 2) * kCell * 3 / 5;
    sp.z = sector[n].floorheight;
  }
}

void Frame(const Spot& s) {
  glideClear(0);
  renderview(s.x, s.y, s.z, s.angle, 100, s.sector);
  rendermaskedlayer();
}

// The scan of one frame on its own.
void ScanOnly(const Spot& s) {
  int32_t sect = beginview(s.x, s.y, s.z, s.angle, 100, s.sector);
  if (sect < 0) return;
  scansectorwalls(sect);
  for (int32_t picks = 0; bunchcount > 0 && picks < s.bunches; picks++) {
    int32_t b = closestbunch();
    for (int32_t p = bunchhead[b]; p >= 0; p = scannext[p]) {
      const WallRec& w = wall[scanwall[p]];
      int32_t n = w.othersector;
      if (n >= 0 && n < numsectors && !(w.flags & 0x20) && s.reached[size_t(n)] &&
          !((drawnsectors[n >> 3] >> (n & 7)) & 1))
        scansectorwalls(n);
    }
    dropbunch(b);
  }
}

bool Ready(benchmark::State& state, MapKind kind) {
  Bench& b = Get();
  if (!b.error.empty() || !b.Load(kind)) {
    state.SkipWithError(b.error.empty() ? "map not loaded" : b.error.c_str());
    return false;
  }
  plt::AccelInstall(&b.soft);
  return true;
}

void PerFrameCounters(benchmark::State& state, const std::vector<Spot>& spots) {
  double tri = 0, dl = 0, pal = 0, sectors = 0;
  for (const Spot& s : spots) {
    tri += double(s.triangles);
    dl += double(s.downloads);
    pal += double(s.palettes);
    for (uint8_t r : s.reached) sectors += r;
  }
  double n = double(spots.size());
  state.counters["triangles"] = tri / n;
  state.counters["palettes"] = pal / n;
  state.counters["downloads"] = dl / n;
  state.counters["sectors"] = sectors / n;
}

void BM_Frame(benchmark::State& state) {
  MapKind kind = MapKind(state.range(0));
  if (!Ready(state, kind)) return;
  const std::vector<Spot>& spots = Get().spots[kind];
  size_t i = 0;
  for (auto _ : state) Frame(spots[i++ % spots.size()]);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  PerFrameCounters(state, spots);
}
BENCHMARK(BM_Frame)->Arg(kE1M2)->Arg(kCapacity)->ArgName("capacity")->Unit(benchmark::kMillisecond);

void BM_FrameParts(benchmark::State& state) {
  MapKind kind = MapKind(state.range(0));
  if (!Ready(state, kind)) return;
  Bench& b = Get();
  const std::vector<Spot>& spots = b.spots[kind];
  using Clock = std::chrono::steady_clock;
  double scan = 0, above = 0, raster = 0;
  size_t i = 0;
  for (auto _ : state) {
    const Spot& s = spots[i++ % spots.size()];
    auto t0 = Clock::now();
    ScanOnly(s);
    auto t1 = Clock::now();
    plt::AccelInstall(&b.null);
    Frame(s);
    plt::AccelInstall(&b.soft);
    auto t2 = Clock::now();
    plt::AccelReplay(s.calls, b.soft);
    auto t3 = Clock::now();
    double sc = std::chrono::duration<double>(t1 - t0).count();
    double ab = std::chrono::duration<double>(t2 - t1).count();
    double ra = std::chrono::duration<double>(t3 - t2).count();
    scan += sc;
    above += ab;
    raster += ra;
    state.SetIterationTime(ab + ra);
  }
  double n = double(state.iterations());
  double glue = above - scan;
  state.counters["scan_us"] = scan / n * 1e6;
  state.counters["glue_us"] = glue / n * 1e6;
  state.counters["raster_us"] = raster / n * 1e6;
  double total = above + raster;
  state.counters["scan_%"] = 100 * scan / total;
  state.counters["glue_%"] = 100 * glue / total;
  state.counters["raster_%"] = 100 * raster / total;
}
BENCHMARK(BM_FrameParts)->Arg(kE1M2)->Arg(kCapacity)->ArgName("capacity")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IntoTile(benchmark::State& state) {
  MapKind kind = MapKind(state.range(0));
  if (!Ready(state, kind)) return;
  const std::vector<Spot>& spots = Get().spots[kind];
  std::vector<uint8_t> pixels(640 * 480);
  constexpr int kTile = 4090;
  size_t i = 0;
  for (auto _ : state) {
    tilewidth[kTile] = 480;
    tileheight[kTile] = 640;
    waloff[kTile] = pixels.data();
    rendertotile(kTile, 480, 640);
    const Spot& s = spots[i++ % spots.size()];
    renderview(s.x, s.y, s.z, s.angle, 100, s.sector);
    rendermaskedlayer();
    rendertoscreen();
  }
  waloff[kTile] = nullptr;
  tilewidth[kTile] = tileheight[kTile] = 0;
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntoTile)->Arg(kE1M2)->Arg(kCapacity)->ArgName("capacity")->Unit(benchmark::kMillisecond);

// The view's modules on the loaded E1M2, with a player's body to look from;
// false when something is missing.
bool PrepareView(Bench& b) {
  static bool ready = [&b] {
    if (!b.Load(kE1M2)) return false;
    scrLoadPalettes();
    LoadCosineTable(gSysRes);
    CollectSectorEffects();
    viewInit();
    viewSetWindow(2);
    const Spot& s = b.spots[kE1M2].front();
    int n = dbCreateSprite(s.sector, kStatDude);
    if (n < 0) return false;
    dbAllocXSprite(n);
    sprite[n].type = kDudePlayer1;
    sprite[n].picnum = 3240;
    sprite[n].scalex = sprite[n].scaley = 64;
    xsprite[sprite[n].extra].health(100 << 4);
    PlayerRecord& p = gPlayerTable[0];
    p = PlayerRecord();
    p.spriteIndex = n;
    p.weapon = 3;
    p.weaponAmmoType = 2;
    p.ammo[2] = 50;
    p.armour[1] = 1600;
    gViewedPlayer = gLocalPlayer = 0;
    gMessageList.Enable(true);
    gLogicClock = 0;
    for (const char* text : {"Picked up Shotgun shells", "You found a secret.", "Auto run ON",
                             "Gamma correction level 2"})
      gMessageList.Post(text);
    return true;
  }();
  return ready;
}

void BM_WholeView(benchmark::State& state) {
  if (!Ready(state, kE1M2)) return;
  Bench& b = Get();
  if (!PrepareView(b)) {
    state.SkipWithError("the view could not start");
    return;
  }
  const std::vector<Spot>& spots = b.spots[kE1M2];
  PlayerRecord& p = gPlayerTable[0];
  SpriteRec& body = sprite[p.spriteIndex];
  size_t i = 0;
  for (auto _ : state) {
    const Spot& s = spots[i++ % spots.size()];
    body.x = s.x;
    body.y = s.y;
    body.z = s.z + 6144;
    body.angle = s.angle;
    if (body.sectnum != s.sector) dbMoveSpriteSector(p.spriteIndex, s.sector);
    p.eyeZ = p.weaponZ = s.z;
    viewSavePrevious(0);
    glideClear(0);
    viewDrawScreen();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeView)->Unit(benchmark::kMillisecond);

}  // namespace
