/*
 * Keeps textures in a range of accelerator memory used as a ring. A texture is first added to a
 * table, then downloaded when it is first bound; each download goes behind the previous one and
 * pushes out the entries it overlaps. Entries are linked in download order, with prev_id marking
 * the newest, so Init must come before any other use. The rest is a one-time pass over large tiles
 * and a few debugging helpers.
 */
#include "src/engine/texcache.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>


#include "platform/bios.h"
#include "platform/file.h"
#include "src/engine/draw2d.h"
#include "src/engine/game_interface.h"
#include "src/engine/glide.h"

using namespace plt;

TexCache vexelCache;
TexCache vexelCache2;

TexCache::~TexCache() { std::free(entries); }

int32_t TexCache::Init(TexCache* c, uint32_t minAddress, uint32_t maxAddress, int32_t count, int32_t tmu,
                       const char* name) {
  std::free(c->entries);
  c->entries = nullptr;
  if (count < 0) return 0;
  c->entries = static_cast<TexCacheEntry*>(std::calloc(size_t(count) + 1, sizeof(TexCacheEntry)));
  if (c->entries == nullptr) return 0;
  c->tmu = tmu;
  c->min_address = (minAddress + 7u) & ~7u;
  c->max_address = maxAddress;
  c->boundary = c->min_address + 2u * 1048576u;
  std::snprintf(c->name, sizeof c->name, "%s", name ? name : "");
  // One slot more than asked for, because entry 0 is the ring's start and holds no texture.
  c->max_entries = count + 1;
  Reset(c);
  return 1;
}

void TexCache::Reset(TexCache* c) {
  c->num_entries = 1;
  c->prev_id = 0;
  // Entry 0 has no size, sits at the lowest address and links to itself, so the first download
  // lands exactly at min_address.
  if (c->entries) c->entries[0] = {nullptr, c->min_address, 0, 0, 0, 0};
}

// Records the texture and its size without downloading it. The number returned stays valid until
// Flush or Reset, and Flush frees the record, so the caller must not free it as well.
int32_t TexCache::Add(TexCache* c, AccelTexInfo* info, int32_t width, int32_t height) {
  if (c->entries == nullptr || c->num_entries >= c->max_entries) return -1;
  int32_t n = c->num_entries++;
  TexCacheEntry& e = c->entries[n];
  e.texture = info;
  e.start = kTexNotResident;
  e.size = Accel().TexCalcMemRequired(info->smallLod, info->largeLod, info->aspect, info->format);
  e.next = -1;
  e.width = width;
  e.height = height;
  return n;
}

void TexCache::Flush(TexCache* c) {
  if (c->entries == nullptr) return;
  for (int32_t i = 1; i < c->num_entries; i++) {
    AccelTexInfo* info = c->entries[i].texture;
    if (info) {
      gGame.CacheHeapFree(info->data);
      gGame.CacheHeapFree(info);
    }
    c->entries[i].texture = nullptr;
  }
  Reset(c);
}

// The entry keeps its number and its link. If it was the newest download, the next one starts
// again at min_address.
void TexCache::Evict(TexCache* c, int32_t n) {
  if (c->entries && n > 0 && n < c->num_entries) c->entries[n].start = kTexNotResident;
}

// Places the texture behind the newest one, evicts what it overlaps, links it in and downloads it.
// Returns 0 for a bad number or a texture larger than the whole range.
int32_t TexCache::MakeResident(TexCache* c, int32_t n) {
  if (c->entries == nullptr || n <= 0 || n >= c->num_entries) return 0;
  TexCacheEntry* E = c->entries;
  TexCacheEntry& e = E[n];
  // A hit does not move the entry to the front: eviction follows the order of download, not of
  // last use.
  if (e.start != kTexNotResident) return 1;
  if (c->max_address - c->min_address < e.size) return 0;
  TexCacheEntry& p = E[c->prev_id];
  // The next free address, rounded up to a multiple of 8: start 1000 with size 13 gives 1016.
  uint32_t a = p.start == kTexNotResident ? c->min_address : ((p.start + p.size + 7u) & ~7u);
  bool wraps = false;
  // A texture that would straddle the boundary is moved up to start on it, leaving a gap behind.
  if (a < c->boundary && uint64_t(a) + e.size > c->boundary) a = c->boundary;
  if (uint64_t(a) + e.size > c->max_address) {
    a = c->min_address;
    wraps = true;
  }
  auto valid = [&](int32_t k) { return k >= 0 && k < c->num_entries; };
  int32_t k = p.next;
  // Each loop visits an entry at most once per pass.
  int32_t guard = c->num_entries;
  // After wrapping, the entries left between the newest one and the end of memory are dropped,
  // until the walk reaches the low addresses again.
  if (wraps) {
    while (valid(k) && E[k].start > a && guard-- > 0) {
      E[k].start = kTexNotResident;
      k = E[k].next;
    }
  }
  guard = c->num_entries;
  // Evicts followers that the new block runs into. A block of 512 bytes at 1000 ends at 1512: an
  // entry starting at 1400 goes, one starting at 1512 stays.
  while (valid(k) && E[k].start != kTexNotResident && uint64_t(a) + e.size > E[k].start &&
         uint64_t(E[k].start) + E[k].size >= a && guard-- > 0) {
    E[k].start = kTexNotResident;
    k = E[k].next;
  }
  p.next = n;
  e.start = a;
  e.next = k;
  Accel().TexDownloadMipMap(c->tmu, a, kMipLevelsBoth, *e.texture);
  c->prev_id = n;
  return 1;
}

// The entry's address is valid only after MakeResident succeeds. On failure the texture source and
// the global size keep their earlier values.
int32_t TexCache::Bind(TexCache* c, int32_t n) {
  if (!MakeResident(c, n)) return 0;
  const TexCacheEntry& e = c->entries[n];
  Accel().TexSource(c->tmu, e.start, kMipLevelsBoth, *e.texture);
  glideTexWidth = e.width;
  glideTexHeight = e.height;
  return 1;
}

void TexCache::PrintState(TexCache* c) {
  std::printf("TexCache State:\n-------\n");
  std::printf("name = %s\n", c->name);
  std::printf("tmu = %d\n", int(c->tmu));
  std::printf("min_address = %u\n", unsigned(c->min_address));
  std::printf("max_address = %u\n", unsigned(c->max_address));
  std::printf("max_entries = %d\n", int(c->max_entries));
  std::printf("num_entries = %d\n", int(c->num_entries));
  std::printf("prev_id = %d\n", int(c->prev_id));
}

void glideConvertTextures() {
  // The directory itself is the sign that the pass has run, so it is checked before anything is
  // drawn or converted.
  if (IsDirectory("tx3dfx")) return;
  if (!MakeDirectory("tx3dfx") && !IsDirectory("tx3dfx")) {
    // Without the directory every large tile is converted from memory.
    return;
  }
  drawtext2d(5, 20, 0, 0, "Converting textures... This could take a while...", 0);
  drawtext2d(5, 36, 0, 0, "This process is caching the 3dfx textures to the game directory", 0);
  drawtext2d(5, 44, 0, 0, "so it will not take so long in the future.", 0);
  drawtext2d(5, 60, 0, 0, "If you want to recreate the textures, then delete the tx3dfx subdirectory", 0);
  drawtext2d(5, 68, 0, 0, "from the game subdirectory.", 0);
  for (int32_t tile = 0; tile < kGlideTiles; tile++) {
    if (tilewidth[tile] <= 256 && tileheight[tile] <= 256) continue;
    // A tile not yet in memory is fetched; one without pixels is skipped.
    const uint8_t* pixels = waloff[tile] ? waloff[tile] : gGame.tileEngineFetch(int16_t(tile));
    if (pixels == nullptr) continue;
    setGlideTexInfo(tilewidth[tile], tileheight[tile], pixels, int16_t(tile), 1);
  }
}

std::FILE* texLogFile;

void texLogPrintf(const char* fmt, ...) {
  if (texLogFile == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(texLogFile, fmt, ap);
  va_end(ap);
  // Flushed after each call, so the lines already logged survive a crash.
  std::fflush(texLogFile);
}

bool texInRange16(int32_t value) { return value >= -32768 && value <= 32767; }

void texMonoLine(const char* text, uint8_t attr) {
  uint8_t* screen = MonoTextRam();
  constexpr int kRowBytes = kTextColumns * 2;
  constexpr int kRows = 25;
  // Source and destination overlap, which memmove allows and memcpy does not.
  std::memmove(screen, screen + kRowBytes, size_t(kRowBytes) * (kRows - 1));
  uint8_t* row = screen + size_t(kRowBytes) * (kRows - 1);
  size_t n = text ? std::strlen(text) : 0;
  for (int i = 0; i < kTextColumns; i++) {
    row[2 * i] = i < int(n) ? uint8_t(text[i]) : uint8_t(' ');
    row[2 * i + 1] = attr;
  }
}
