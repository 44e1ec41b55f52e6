#include "engine/group.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dosfs.h"
#include "platform/exit.h"

namespace {
constexpr int kClosed = -1;
int gFileHandle[kMaxOpenFiles] = {
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed,
    kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed, kClosed};
}  // namespace

int groupopen(const char* name, int searchFlag) {
  int handle = kMaxOpenFiles - 1;
  while (handle >= 0 && gFileHandle[handle] != kClosed) handle--;
  if (handle < 0) {
    // Running out is a fault of the program, not a normal end.
    std::printf("TOO MANY FILES OPEN IN FILE GROUPING SYSTEM!");
    plt::ExitRun(1);
  }
  if (searchFlag != 0 || name == nullptr) return -1;
  int fd = plt::OpenFile(name, O_RDONLY);
  if (fd < 0) return -1;
  gFileHandle[handle] = fd;
  return handle;
}

int32_t groupread(int handle, void* buffer, int32_t length) {
  if (handle < 0 || handle >= kMaxOpenFiles || gFileHandle[handle] == kClosed || length < 0) return -1;
  char* p = static_cast<char*>(buffer);
  int32_t total = 0;
  while (total < length) {
    ssize_t n = ::read(gFileHandle[handle], p + total, size_t(length - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += int32_t(n);
  }
  return total;
}

void groupclose(int handle) {
  if (handle < 0 || handle >= kMaxOpenFiles || gFileHandle[handle] == kClosed) return;
  ::close(gFileHandle[handle]);
  gFileHandle[handle] = kClosed;
}
