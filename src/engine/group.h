// The engine's file layer: a file is served from the disk or from one of a
// few registered group files (uncompressed archives of named files).  The
// programs register no group, so every open goes to the disk; a nonzero
// search flag asks for group 0 only.  The layer also carries the LZW record
// blocks of the engine's data files.
#pragma once

#include <cstdint>

constexpr int kMaxGroupFiles = 4;
constexpr int kMaxOpenFiles = 64;
constexpr int kGroupHeaderSize = 16;
constexpr int kGroupEntrySize = 16;
constexpr int kGroupNameSize = 12;
// "VexelArchive", without a terminator.
constexpr char kGroupMagic[kGroupNameSize + 1] = "VexelArchive";
constexpr int32_t kLzwBlockSize = 16384;
constexpr int kLzwBlockHeaderSize = 4;

// Handle 0..63 (free handles are taken from 63 down), or -1.
int groupopen(const char* name, int searchFlag);
// Bytes read (0 for a member of a closed group), or -1 for a bad handle or a
// failed read.
int32_t groupread(int handle, void* buffer, int32_t length);
void groupclose(int handle);

// Group number 0..3, or -1 when the file is missing, is no group file, lies
// about its directory or all four groups are taken.
int groupregister(const char* name);
void groupcloseall();
// whence 0/1/2 as SEEK_SET/CUR/END; the new position, or -1 (a position
// before the start is refused).
int32_t groupseek(int handle, int32_t offset, int whence);
// The file's size, or -1 for a bad handle.
int32_t grouplength(int handle);

// Writes count records of recordSize bytes as LZW blocks: the first record
// plain, each later one as bytewise differences from the one before, to a
// file of the platform's file layer.  False when the file fails.
bool lzwwriterecords(const void* buffer, int32_t recordSize, int32_t count, int file);
// Read them back; false (the buffer's content undefined) when the data ends
// early or a block is corrupt.
bool lzwreadrecords(void* buffer, int32_t recordSize, int32_t count, int handle);
bool lzwreadrecordsfile(void* buffer, int32_t recordSize, int32_t count, int file);

// One block: u16 plain length, u16 code count (0 = stored plain), then the
// codes, least significant bit first, 9 bits wide at the start.  lzwpack
// returns the block's size (at most length + 4 bytes are written) for
// 1..kLzwBlockSize bytes of input, else -1.
int32_t lzwpack(const uint8_t* in, int32_t length, uint8_t* out);
// Bytes of code data that follow a block header with this code count.
int32_t lzwcodebytes(int32_t codeCount);
// Expands a block (header included, blockSize bytes available) into out
// (capacity bytes); the plain length, or -1 when the block is corrupt, is
// cut short or does not fit.
int32_t lzwunpack(const uint8_t* block, int32_t blockSize, uint8_t* out, int32_t capacity);
