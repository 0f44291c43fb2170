/*
 * Servers reads the fixture's servers once and hands out that same object on every later call.
 * UnderWine looks in ntdll for wine's own export. ConnectTo opens a session and, only if that
 * worked, a connection to localhost. Exchange drives one request through Send, WriteData in
 * pieces, ReceiveResponse and QueryStatusCode, and stops at the first step that fails, keeping
 * that call's LastError.
 */
#include "winhttp_test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace http_test {
namespace {

constexpr std::size_t kPiece = 262144;

}  // namespace

const std::optional<testing_support::TestServers>& Servers() {
  static const auto servers = testing_support::FixtureTestServers();
  return servers;
}

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

Outcome Exchange(platform::HttpRequest& request, const std::string& body) {
  platform::Http& http = platform::SystemHttp();
  Outcome outcome;
  if (!request.Send(body.size())) {
    outcome.error = http.LastError();
    return outcome;
  }
  for (std::size_t offset = 0; offset < body.size();) {
    const std::size_t piece = std::min(kPiece, body.size() - offset);
    std::size_t written = 0;
    if (!request.WriteData(body.data() + offset, piece, written)) {
      outcome.error = http.LastError();
      return outcome;
    }
    // A short write ends the exchange with sent false and error still kErrorSuccess; an empty body
    // skips the loop and goes straight to the response.
    if (written != piece) return outcome;
    offset += piece;
  }
  if (!request.ReceiveResponse() || !request.QueryStatusCode(outcome.status)) {
    outcome.error = http.LastError();
    return outcome;
  }
  outcome.sent = true;
  return outcome;
}

Connected ConnectTo(int port, const std::string& proxy) {
  platform::Http& http = platform::SystemHttp();
  Connected connected;
  connected.session = http.OpenSession(
      kAgent,
      proxy.empty() ? platform::HttpAccess::kDefaultProxy : platform::HttpAccess::kNamedProxy,
      proxy, false);
  if (connected.session) {
    connected.connection =
        connected.session->Connect("localhost", static_cast<std::uint16_t>(port));
  }
  return connected;
}

std::string PatternBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // The piece index shifts every byte, so equal offsets in different pieces differ: byte 0 is 0,
    // but byte 262144 (the first of the second piece) is 7.
    body[i] = static_cast<char>((i * 131 + i / kPiece * 7) & 0xff);
  }
  return body;
}

}  // namespace http_test
