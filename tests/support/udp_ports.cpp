#include "tests/support/udp_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A bound socket on 127.0.0.1:port (0: any free port); -1 when it cannot be.
int Bind(int port, int* bound) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  socklen_t size = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    ::close(fd);
    return -1;
  }
  *bound = ntohs(a.sin_port);
  return fd;
}

}  // namespace

std::vector<int> FreeUdpPorts(int count) {
  std::vector<int> ports, fds;
  for (int i = 0; i < count; i++) {
    int port = 0;
    int fd = Bind(0, &port);
    if (fd < 0) break;
    fds.push_back(fd);
    ports.push_back(port);
  }
  for (int fd : fds) ::close(fd);
  return ports;
}

int FreeUdpPortRun(int count) {
  for (int attempt = 0; attempt < 50; attempt++) {
    std::vector<int> first = FreeUdpPorts(1);
    if (first.empty() || first[0] + count > 65535) continue;
    std::vector<int> fds;
    bool all = true;
    for (int i = 0; i < count && all; i++) {
      int port = 0;
      int fd = Bind(first[0] + i, &port);
      if (fd < 0) all = false;
      else fds.push_back(fd);
    }
    for (int fd : fds) ::close(fd);
    if (all) return first[0];
  }
  return 0;
}
