/*
 * Opens a TCP socket that listens on a literal address at a port the system chooses and never
 * accepts; port_ stays 0 unless every step succeeds.
 */
#include "backend/silent_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace backend {

SilentListener::SilentListener(const std::string& address) {
  // Zeroed storage leaves the port at 0, which asks bind for any free port.
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    length = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    length = sizeof(sockaddr_in6);
  } else {
    return;
  }
  socket_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return;
  // Any failure closes the socket and resets it to -1 so the destructor does not close it a second
  // time.
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::listen(socket_, 64) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    ::close(socket_);
    socket_ = -1;
    return;
  }
  port_ = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

SilentListener::~SilentListener() {
  if (socket_ >= 0) ::close(socket_);
}

}  // namespace backend
