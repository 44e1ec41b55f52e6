// Texture memory of the accelerator, managed as a ring per range of one
// texture unit, and the disk cache pass for large tiles.
#pragma once

#include <cstdint>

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
