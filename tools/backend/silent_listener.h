// A TCP port on the loopback address that takes connections (the kernel completes the
// handshake) but never reads or answers, so that a client's timeouts can be tested.
#pragma once

#include <string>

namespace backend {

class SilentListener {
 public:
  // Listens on `address` (an IPv4 or IPv6 literal) at a port the system chooses.
  explicit SilentListener(const std::string& address);
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // The port, or 0 when the listener could not be set up.
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace backend
