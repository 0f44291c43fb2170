// What the WinHTTP network tests share: the fixture's servers, one request carried through the
// client the way the upload carries it, and wine detection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/http.h"
#include "support/test_servers.h"

namespace http_test {

// The fixture's servers, read once.
const std::optional<testing_support::TestServers>& Servers();

// True when the program runs under wine (whose WinHTTP answers some failures differently).
bool UnderWine();

// How far one request got.
struct Outcome {
  bool sent = false;  // request line, headers and the whole body went out; the response came
  platform::Win32Error error = platform::kErrorSuccess;  // LastError of the call that failed
  std::uint32_t status = 0;
};

// Sends `request` with `body` in 262144-byte pieces, waits for the response, reads its status.
Outcome Exchange(platform::HttpRequest& request, const std::string& body);

// A session and a connection to localhost:port (a named proxy when `proxy` is not empty).
struct Connected {
  std::unique_ptr<platform::HttpSession> session;
  std::unique_ptr<platform::HttpConnection> connection;
};
Connected ConnectTo(int port, const std::string& proxy = "");

inline constexpr const char* kAgent = "Pickwell/2.0";
inline constexpr const char* kObjectName =
    "/norvane_pickwell\\vlift_3F2A9C01B7E4_120826_031558.zip";
// WinHTTP escapes the characters RFC 3986 calls unsafe in the object name it is given (its
// default, which the upload keeps): the backslash goes out as %5C.
inline constexpr const char* kObjectNameOnTheWire =
    "/norvane_pickwell%5Cvlift_3F2A9C01B7E4_120826_031558.zip";

// `size` bytes that differ from piece to piece, so a lost or repeated piece shows.
std::string PatternBody(std::size_t size);

}  // namespace http_test
