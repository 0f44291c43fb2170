// A small plain-HTTP server on 127.0.0.1 for the proxy-script tests: answers GETs from a table
// keyed by Host and path, and records what it was asked. It serves one connection at a time on
// a thread of its own until it goes away.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

class PacHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string extraHeaders;  // "Location: ...\r\n"
    bool silent = false;       // read the request, then never answer until the client leaves
  };

  PacHttpServer();
  ~PacHttpServer();
  PacHttpServer(const PacHttpServer&) = delete;
  PacHttpServer& operator=(const PacHttpServer&) = delete;

  // What "GET path" with that Host header gets; an empty host matches any Host. Anything not
  // in the table gets 404.
  void Serve(const std::string& host, const std::string& path, Answer answer);
  std::uint16_t port() const { return port_; }
  std::string Url(const std::string& path) const;
  // "host path" of each request so far, in order.
  std::vector<std::string> Requests();

 private:
  void Run();
  void Handle(int connection);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Answer> answers_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A 127.0.0.1 port that nothing listens on (bound, then closed).
std::uint16_t UnusedLocalPort();

}  // namespace testing_support
