// Safe file routines: every failure ends the program through Error with a
// message naming the file.  Handles are host file descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

constexpr int kMaxRememberedFiles = 20;
// Names under which handles below 20 were opened (for the messages).
extern char* FileNames[kMaxRememberedFiles];

enum : int32_t { filetype_binary = 0, filetype_text = 1 };

// SafeOpen's modes are the file layer's open flags (plt::kFile*) plus this:
// text mode, line feeds are CR LF in the file.
constexpr int kOpenText = 0x40000000;
constexpr int kOpenBinary = 0;

int32_t SafeOpen(const char* filename, int32_t mode, int32_t permission);
int32_t SafeOpenWrite(const char* filename, int32_t filetype);
int32_t SafeOpenRead(const char* filename, int32_t filetype);
int32_t SafeOpenAppend(const char* filename, int32_t filetype);
void SafeClose(int32_t handle);
bool SafeFileExists(const char* filename);
int32_t SafeFileLength(int32_t handle);
int32_t SafeTell(int32_t handle);
void SafeSeek(int32_t handle, int32_t offset);
void SafeRead(int32_t handle, void* buffer, int32_t count);
void SafeWrite(int32_t handle, const void* buffer, int32_t count);
// Loads a whole file into a SafeMalloc'd buffer of its exact length (no
// terminator); the caller frees it with SafeFree.  Returns the length.
int32_t LoadFile(const char* filename, void** bufferptr);
void SaveFile(const char* filename, const void* buffer, int32_t count);

// Path helpers (backslash is the directory separator).  Each destination
// comes with its size; results that would not fit are cut.
void SetExtension(char* path, size_t pathSize, const char* extension);
void GetPathFromEnvironment(char* fullname, size_t fullnameSize, const char* envname, const char* filename);
void DefaultExtension(char* path, size_t pathSize, const char* extension);
void DefaultPath(char* path, size_t pathSize, const char* basepath);
void ExtractFileBase(const char* path, char dest[8]);
int32_t GetExtension(const char* path, char* extension, size_t extensionSize);
int32_t GetPath(const char* path, char dest[9]);
int32_t ChangeDirectory(const char* path);
int32_t ChangeDrive(const char* drive);

// Seam of the file layer's calls, so tests can watch the pieces and make
// calls fail (read, write and close return as the system's do: -1 on error).
// The close of a file opened for writing is the writer's and bypasses it.
struct FileSysCalls {
  int64_t (*read)(int fd, void* buffer, size_t count);
  int64_t (*write)(int fd, const void* buffer, size_t count);
  int (*close)(int fd);
};
FileSysCalls fileSetSysCalls(const FileSysCalls& calls);
FileSysCalls fileDefaultSysCalls();
