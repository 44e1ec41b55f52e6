// RTS (remote ridicule) sound files: a lump directory of short sounds.
//
// Layout, little-endian: "IWAD", the lump count (int32) and the directory's
// offset (int32); the directory holds one 16-byte entry per lump: position
// (int32), size (int32), name (8 bytes, zero-padded).  Lump 0 is no sound:
// sound n is lump n + 1, a Creative Voice File when its first byte is 'C',
// else RIFF WAVE data.
//
// The file comes from outside, so RTS_AddFile checks it before anything is
// played from it: the count must be positive and the directory, and every
// lump in it, must lie inside the file, each sound holding at least one
// byte.  A file that fails, a missing one and a lump number out of range are
// fatal through Error with a message naming the file or the number.  A sound
// is read on first use and kept until RTS_Shutdown.  RTS_CheckFile makes the
// same checks without ending anything, for callers that must go on.
#pragma once

#include <cstdint>
#include <string>

struct lumpinfo_t {
  char name[8];
  int32_t handle;
  int32_t position;
  int32_t size;
};

extern lumpinfo_t* lumpinfo;
extern int32_t numlumps;
extern void** lumpcache;
extern int32_t RTS_handle;

// False, with the message RTS_AddFile would end with, for a missing or
// damaged file.
bool RTS_CheckFile(const char* filename, std::string* fault);
void RTS_Init(const char* filename);
void RTS_AddFile(const char* filename);
// The data of sound n (lump n + 1); its size is RTS_SoundLength (n).
void* RTS_GetSound(int32_t n);
int32_t RTS_SoundLength(int32_t n);
void RTS_ReadLump(int32_t lump, void* dest);
void RTS_Shutdown();
