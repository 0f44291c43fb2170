#include "platform/posix/pac_http_server_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace {

// The head is capped at 16 KiB; every loop polls for 50 ms so stop_ is seen quickly, and each read
// waits at most 5 s.
constexpr std::size_t kMaxRequestHead = 16 * 1024;
constexpr int kPollMilliseconds = 50;
constexpr int kReadTimeoutMilliseconds = 5000;

// The zero-initialised port asks the kernel to choose one, and getsockname reads it back into
// `port`; on any failure the descriptor is closed before throwing.
int LocalSocket(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Only the statuses the tests serve get a real reason phrase; any other status gets "Status".
std::string Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// MSG_NOSIGNAL turns a peer that has already closed into an error return rather than a SIGPIPE
// that would end the test process; the first error simply stops the write.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// Starts after the first CRLF, so the request line is never taken for a header, and compares the
// name without case, with ':' right after it. For "host: a:8080" it gives "a:8080"; a missing
// header gives "".
std::string HeaderValue(const std::string& head, const std::string& name) {
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos && line + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", line + 2);
    const std::string text = head.substr(line + 2, end - line - 2);
    if (text.size() > name.size() && strncasecmp(text.c_str(), name.c_str(), name.size()) == 0 &&
        text[name.size()] == ':') {
      std::string value = text.substr(name.size() + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      return value;
    }
    line = end;
  }
  return "";
}

}  // namespace

// The thread starts only after the listener is ready, so a Url handed out at once can already be
// connected to.
PacHttpServer::PacHttpServer() {
  listener_ = LocalSocket(port_);
  if (::listen(listener_, 16) != 0) {
    ::close(listener_);
    throw std::runtime_error("listen");
  }
  thread_ = std::thread([this] { Run(); });
}

PacHttpServer::~PacHttpServer() {
  // Run and the silent loop check stop_ at least every 50 ms, and join waits for that, so the
  // listener is never closed under a running poll.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void PacHttpServer::Serve(const std::string& host, const std::string& path, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[{host, path}] = std::move(answer);
}

std::string PacHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> PacHttpServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// A poll timeout only loops back to check stop_; because each connection is handled fully before
// the next accept, requests_ keeps arrival order.
void PacHttpServer::Run() {
  while (!stop_) {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, kPollMilliseconds) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Handle(connection);
    ::close(connection);
  }
}

// A head that never completes, a 5 s silence or a closed peer ends the connection with no answer
// and nothing recorded.
void PacHttpServer::Handle(int connection) {
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, kReadTimeoutMilliseconds) <= 0) return;
    const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  // The path lies between the first two spaces, so "GET /x HTTP/1.1" gives "/x"; a line without
  // two spaces gets no answer.
  const std::size_t pathStart = head.find(' ');
  const std::size_t pathEnd = head.find(' ', pathStart + 1);
  if (pathStart == std::string::npos || pathEnd == std::string::npos) return;
  const std::string path = head.substr(pathStart + 1, pathEnd - pathStart - 1);
  std::string host = HeaderValue(head, "Host");
  if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);

  Answer answer{404, "not here\n", ""};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(host + " " + path);
    // An entry for this exact host wins; the entry with an empty host serves any host; anything
    // else keeps the 404.
    if (auto found = answers_.find({host, path}); found != answers_.end()) {
      answer = found->second;
    } else if (auto any = answers_.find({"", path}); any != answers_.end()) {
      answer = any->second;
    }
  }
  // A silent answer reads one byte at a time and ends only when the client closes (recv returns 0
  // or less) or the server stops.
  if (answer.silent) {
    // Until the client gives up (or the server stops): its own deadline is what is tested.
    while (!stop_) {
      pollfd ready{connection, POLLIN, 0};
      if (::poll(&ready, 1, kPollMilliseconds) > 0 && ::recv(connection, buffer, 1, 0) <= 0) {
        return;
      }
    }
    return;
  }
  // Content-Length comes from the body; extraHeaders must end each header in CRLF, because the
  // blank line is appended right after them.
  WriteAll(connection, "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                           "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                           "\r\nConnection: close\r\n" + answer.extraHeaders + "\r\n" +
                           answer.body);
}

// Binds a kernel-chosen loopback port and closes it at once, so connecting to it is refused.
std::uint16_t UnusedLocalPort() {
  std::uint16_t port = 0;
  ::close(LocalSocket(port));
  return port;
}

}  // namespace testing_support
