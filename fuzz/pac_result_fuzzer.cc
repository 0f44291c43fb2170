// Arbitrary text as a proxy auto-config script's answer: the parsed list must hold only usable
// "host:port;" entries within its bounds, each one must become a proxy URL, and the session
// opening must walk the list in order, stopping at the first proxy that opens and falling back
// to the default access when none does.
//
// Input: a mode byte, a 32-bit mask of the proxy sessions that fail to open, then the answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/http.h"
#include "platform/posix/http_proxy_entry.h"
#include "platform/posix/pac_result.h"
#include "upload/connection_settings.h"
#include "upload/server_connection.h"

namespace {

using platform::posix::PacProxyList;

// "a;b;" as {"a", "b"}; a last entry without ";" counts too.
std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void CheckParsedList(const PacProxyList& list) {
  fuzz::Check(list.hasProxy == !list.proxy.empty(), "hasProxy exactly when a proxy is listed");
  fuzz::Check(list.proxy.empty() || list.proxy.back() == ';', "the list ends with ';'");
  const std::vector<std::string> entries = Entries(list.proxy);
  fuzz::Check(entries.size() <= platform::posix::kPacMaxProxies, "at most 32 proxies");
  for (const std::string& entry : entries) {
    const std::size_t colon = entry.rfind(':');
    fuzz::Check(colon != std::string::npos && colon > 0, "an entry is host:port");
    const std::string port = entry.substr(colon + 1);
    fuzz::Check(
        IsDigits(port) && port.size() <= 5 && std::stoul(port) >= 1 && std::stoul(port) <= 65535,
        "an entry's port is 1 to 65535");
    for (char c : entry) {
      const auto byte = static_cast<unsigned char>(c);
      fuzz::Check(byte > 0x20 && byte < 0x7f && c != ';' && c != '/' && c != '@',
                  "an entry holds printable characters only");
    }
    std::string url;
    fuzz::Check(platform::posix::CurlProxyUrl(entry + ";", url), "a listed proxy is usable");
    fuzz::Check(url.rfind("http://", 0) == 0, "a proxy URL is http://");
  }
  fuzz::Check(list.skippedEntries.size() <= platform::posix::kPacMaxSkippedEntries,
              "at most 16 skipped entries");
  for (const std::string& skipped : list.skippedEntries) {
    fuzz::Check(!skipped.empty() && skipped.size() <= platform::posix::kPacMaxNamedEntryLength,
                "a skipped entry is named in 1 to 100 characters");
    for (char c : skipped) {
      const auto byte = static_cast<unsigned char>(c);
      fuzz::Check(byte >= 0x20 && byte != 0x7f, "a skipped entry has no control characters");
    }
  }
}

// What the session opening asked for.
struct Walk {
  std::vector<std::string> namedTried;  // proxy lists of the named-proxy sessions, in order
  std::size_t defaultOpened = 0;        // default-access sessions that are not for discovery
  std::string connectedThrough;         // "" (default access) or the proxy that connected
  bool connected = false;
};

class FakeConnection final : public platform::HttpConnection {
 public:
  std::unique_ptr<platform::HttpRequest> OpenRequest(const std::string&, const std::string&,
                                                     bool) override {
    return nullptr;
  }
};

class FakeSession final : public platform::HttpSession {
 public:
  FakeSession(Walk& walk, std::string proxy, const PacProxyList* answer, bool answers)
      : walk_(walk), proxy_(std::move(proxy)), answer_(answer), answers_(answers) {}
  std::unique_ptr<platform::HttpConnection> Connect(const std::string&, std::uint16_t) override {
    walk_.connected = true;
    walk_.connectedThrough = proxy_;
    return std::make_unique<FakeConnection>();
  }
  bool GetProxyForUrl(const std::string&, const platform::HttpAutoProxyOptions&, std::string& proxy,
                      bool& hasProxy, std::vector<std::string>& skippedEntries) override {
    if (!answers_ || answer_ == nullptr) return false;
    proxy = answer_->proxy;
    hasProxy = answer_->hasProxy;
    skippedEntries = answer_->skippedEntries;
    return true;
  }

 private:
  Walk& walk_;
  std::string proxy_;
  const PacProxyList* answer_;
  bool answers_;
};

// The script answers (`fromScript`), or auto-detection does; named proxy session number n fails
// when bit n of `failures` is set.
class FakeHttp final : public platform::Http {
 public:
  FakeHttp(Walk& walk, const PacProxyList& answer, bool fromScript, std::uint32_t failures)
      : walk_(walk), answer_(answer), fromScript_(fromScript), failures_(failures) {}
  std::unique_ptr<platform::HttpSession> OpenSession(const std::string&,
                                                     platform::HttpAccess access,
                                                     const std::string& proxy,
                                                     bool forProxyDiscovery) override {
    if (forProxyDiscovery) {
      // The first discovery session is the script's when there is one.
      const bool scriptAsked = discoveries_++ == 0 && fromScript_;
      const bool answers = fromScript_ ? scriptAsked : true;
      return std::make_unique<FakeSession>(walk_, "", &answer_, answers);
    }
    if (access == platform::HttpAccess::kDefaultProxy) {
      ++walk_.defaultOpened;
      return std::make_unique<FakeSession>(walk_, "", nullptr, false);
    }
    const std::size_t n = walk_.namedTried.size();
    walk_.namedTried.push_back(proxy);
    if (n < 32 && (failures_ >> n & 1u) != 0) return nullptr;
    return std::make_unique<FakeSession>(walk_, proxy, nullptr, false);
  }
  bool CrackUrl(const std::string&, platform::HttpUrlParts&) override { return false; }
  platform::Win32Error LastError() const override { return 12029; }

 private:
  Walk& walk_;
  const PacProxyList& answer_;
  bool fromScript_;
  std::uint32_t failures_;
  int discoveries_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  fuzz::ScratchFolder();  // the data folder, for the log
  fuzz::InputPieces input(data, size);
  const std::uint8_t mode = input.Byte();
  const std::uint32_t failures = input.Number();
  const std::string answer = input.Rest();

  const PacProxyList parsed = platform::posix::ParsePacResult(answer);
  CheckParsedList(parsed);

  // The walk, with the list from the script (mode 0), from auto-detection (1) or as the
  // configured server and port (2: the answer up to its first ':' and the rest).
  upload::ConnectionSettings settings;
  std::string list;
  if (mode % 3 == 2) {
    const std::size_t colon = answer.find(':');
    settings.proxyServer = answer.substr(0, colon);
    settings.proxyPort = colon == std::string::npos ? "" : answer.substr(colon + 1);
    if (!settings.proxyServer.empty()) list = settings.proxyServer + ":" + settings.proxyPort + ";";
  }
  if (list.empty()) {
    if (mode % 3 == 0) settings.configScript = "http://127.0.0.1/proxy.pac";
    list = parsed.hasProxy ? parsed.proxy : "DIRECT;";
  }

  Walk walk;
  FakeHttp http(walk, parsed, mode % 3 == 0, failures);
  std::unique_ptr<platform::HttpSession> session;
  auto connection = upload::OpenServerConnection(http, settings, "127.0.0.1", 443, session);
  fuzz::Check(connection != nullptr && walk.connected, "a connection is made");

  const std::vector<std::string> expected =
      list == "DIRECT;" ? std::vector<std::string>{} : Entries(list);
  // The entries tried are the list's, in order, up to the first that opens.
  std::size_t firstOpen = expected.size();
  for (std::size_t n = 0; n < expected.size(); ++n) {
    if (n >= 32 || (failures >> n & 1u) == 0) {
      firstOpen = n;
      break;
    }
  }
  const std::size_t tried = firstOpen < expected.size() ? firstOpen + 1 : expected.size();
  fuzz::Check(walk.namedTried.size() == tried, "the walk tries the entries up to the first open");
  for (std::size_t n = 0; n < tried; ++n) {
    fuzz::Check(walk.namedTried[n] == expected[n], "the walk tries the list's entries in order");
  }
  if (firstOpen < expected.size()) {
    fuzz::Check(walk.defaultOpened == 0 && walk.connectedThrough == expected[firstOpen],
                "the first proxy that opens carries the connection");
  } else {
    fuzz::Check(walk.defaultOpened == 1 && walk.connectedThrough.empty(),
                "without a proxy that opens, the default access carries the connection");
  }
  return 0;
}
