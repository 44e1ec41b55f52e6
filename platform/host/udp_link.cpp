// The host's UDP link: one IPv4 datagram socket bound to this player's
// address, sending to the other players' and taking datagrams only from
// them; see netdriver.h.
#include "platform/netdriver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plt {

namespace {

// Room for a burst of frames from seven players while this one draws.
constexpr int kReceiveBuffer = 1 << 18;

std::string AddressText(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

bool Resolve(const NetPeerName& name, sockaddr_in* out, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(name.host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    *error = "cannot find the address of " + name.host + ": " + gai_strerror(rc);
    return false;
  }
  *out = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  out->sin_port = htons(name.port);
  freeaddrinfo(found);
  return true;
}

bool Same(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

class UdpLink : public DatagramLink {
 public:
  UdpLink(int fd, std::vector<sockaddr_in> players, int me) : fd_(fd), players_(std::move(players)), me_(me) {}
  ~UdpLink() override { ::close(fd_); }

  void Send(int player, const uint8_t* data, int length) override {
    if (player < 0 || player >= int(players_.size()) || player == me_ || length < 0) return;
    const sockaddr_in& to = players_[size_t(player)];
    // A full socket buffer or an unreachable peer loses the datagram, as
    // the link may; the transport above resends.
    (void)::sendto(fd_, data, size_t(length), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  int Receive(int* player, uint8_t* buffer, int size) override {
    for (;;) {
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      ssize_t n = ::recvfrom(fd_, buffer, size_t(size), MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                             &fromLength);
      if (n < 0) {
        if (errno == EINTR || errno == ECONNREFUSED) continue;
        return -1;
      }
      if (n > size) continue;  // cut short: over the frame limit
      int sender = -1;
      for (int p = 0; p < int(players_.size()); p++)
        if (p != me_ && Same(players_[size_t(p)], from)) sender = p;
      if (sender < 0) continue;  // not one of the game's players
      *player = sender;
      return int(n);
    }
  }

  void Wait(int milliseconds) override {
    pollfd p{fd_, POLLIN, 0};
    (void)::poll(&p, 1, milliseconds);
  }

 private:
  int fd_;
  std::vector<sockaddr_in> players_;
  int me_;
};

}  // namespace

std::unique_ptr<DatagramLink> OpenUdpLink(const NetDescriptor& descriptor, std::string* error) {
  std::vector<sockaddr_in> players(descriptor.players.size());
  for (size_t i = 0; i < players.size(); i++) {
    if (!Resolve(descriptor.players[i], &players[i], error)) return nullptr;
    for (size_t j = 0; j < i; j++)
      if (Same(players[i], players[j])) {
        *error = AddressText(players[i]) + " is named for two players";
        return nullptr;
      }
  }
  int me = descriptor.me - 1;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::string("cannot open a UDP socket: ") + std::strerror(errno);
    return nullptr;
  }
  int size = kReceiveBuffer;
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  const sockaddr_in& self = players[size_t(me)];
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
    *error = "cannot use " + AddressText(self) + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<UdpLink>(fd, std::move(players), me);
}

}  // namespace plt
