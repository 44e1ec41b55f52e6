#include "tests/support/udp_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Below the system's own range (32768 on), above the well-known services.
constexpr int kFirstPort = 20000;
constexpr int kLastPort = 32000;

// Whether 127.0.0.1:port can be bound now.
bool Unused(int port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return bound;
}

// The port's lock, held until this process ends (the descriptor is left
// open, and not passed to the games it starts, which may outlive it); -1
// when another process holds it.
int Lock(int port) {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error) / "dreko-test-ports";
  std::filesystem::create_directories(dir, error);
  std::filesystem::permissions(dir, std::filesystem::perms::all | std::filesystem::perms::sticky_bit, error);
  std::string path = (dir / std::to_string(port)).string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int FreeUdpPortRun(int count) {
  if (count < 1 || count > kLastPort - kFirstPort) return 0;
  int span = kLastPort - kFirstPort - count + 1;
  // Processes started together begin their search apart.
  int start = int(unsigned(::getpid()) * 97u % unsigned(span));
  for (int tried = 0; tried < span; tried++) {
    int base = kFirstPort + (start + tried) % span;
    std::vector<int> locks;
    for (int i = 0; i < count; i++) {
      int fd = Lock(base + i);
      if (fd < 0 || !Unused(base + i)) {
        if (fd >= 0) ::close(fd);
        break;
      }
      locks.push_back(fd);
    }
    if (int(locks.size()) == count) return base;
    for (int fd : locks) ::close(fd);
  }
  return 0;
}
