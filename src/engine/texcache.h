// Texture memory of the accelerator, managed as a ring per range of one
// texture unit, and the disk cache pass for large tiles.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/accel.h"

struct TexCacheEntry {
  plt::AccelTexInfo* texture;  // none for the start entry
  uint32_t start;              // 0xFFFFFFFF when not resident
  uint32_t size;
  int32_t next;
  int32_t width, height;
};

constexpr uint32_t kTexNotResident = 0xFFFFFFFFu;

class TexCache {
 public:
  int32_t tmu = 0;
  uint32_t min_address = 0;
  uint32_t max_address = 0;
  uint32_t boundary = 0;
  int32_t max_entries = 0;
  int32_t num_entries = 0;
  int32_t prev_id = 0;
  TexCacheEntry* entries = nullptr;
  char name[32] = {};

  ~TexCache();

  // 1, or 0 when the entry table cannot be allocated.
  static int32_t Init(TexCache* cache, uint32_t minAddress, uint32_t maxAddress, int32_t count,
                      int32_t tmu, const char* name);
  static void Reset(TexCache* cache);
  // Entry number, or -1 when full.
  static int32_t Add(TexCache* cache, plt::AccelTexInfo* info, int32_t width, int32_t height);
  // Returns every texture's texels and record to the resource heap.
  static void Flush(TexCache* cache);
  static int32_t MakeResident(TexCache* cache, int32_t n);
  static int32_t Bind(TexCache* cache, int32_t n);
  static void PrintState(TexCache* cache);
  // The entry's texture will be downloaded again at its next use.
  static void Evict(TexCache* cache, int32_t n);
};

extern TexCache vexelCache;
extern TexCache vexelCache2;

void glideConvertTextures();

// Debug helpers, called by nothing in the game.
// The log of the texture cache; lines go nowhere until someone opens it.
extern std::FILE* texLogFile;
void texLogPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// True when the value fits a signed 16-bit field.
bool texInRange16(int32_t value);
// Scrolls the monochrome text screen up one line and writes the text into
// its last row with the attribute (80 columns, the rest of the row blank).
void texMonoLine(const char* text, uint8_t attr);
