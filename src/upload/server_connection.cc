#include "upload/server_connection.h"

#include <vector>

#include "upload/communication_log.h"
#include "upload/endpoint_configuration.h"

namespace upload {

namespace {

// A discovery session: default access, used only to ask for a proxy.
std::unique_ptr<platform::HttpSession> OpenDiscoverySession(platform::Http& http) {
  return http.OpenSession(kUserAgent, platform::HttpAccess::kDefaultProxy, "", true);
}

// The script's entries that the list leaves out (SOCKS, HTTPS proxies) are named in the log, so
// that an administrator sees why a proxy he configured is not used.
void LogSkippedEntries(const std::vector<std::string>& skippedEntries) {
  for (const std::string& entry : skippedEntries) {
    LogCommunication("Skipping proxy entry %s, which cannot be used", entry);
  }
}

// Asks a discovery session for the endpoint's proxy; true with a non-empty list in `proxy`.
bool AskForProxy(platform::HttpSession& session, const platform::HttpAutoProxyOptions& options,
                 std::string& proxy) {
  bool hasProxy = false;
  std::vector<std::string> skippedEntries;
  const bool answered =
      session.GetProxyForUrl(kEndpointUrl, options, proxy, hasProxy, skippedEntries);
  LogSkippedEntries(skippedEntries);
  // An empty answer would become the list ";", whose one empty entry names no proxy.
  return answered && hasProxy && !proxy.empty();
}

void EndWithSemicolon(std::string& list) {
  if (list.empty() || list.back() != ';') list += ';';
}

bool IsDirect(const std::string& list) { return list == "DIRECT;" || list == "DIRECT"; }

// Tries the entries of `list` in order; the first session that opens is returned.
std::unique_ptr<platform::HttpSession> OpenProxySession(platform::Http& http,
                                                        const std::string& list) {
  std::size_t position = 0;
  for (;;) {
    const std::size_t end = list.find(';', position);
    if (end == std::string::npos) return nullptr;
    const std::string entry = list.substr(position, end - position);
    position = end + 1;
    LogCommunication("Trying proxy %s", entry);
    auto session = http.OpenSession(kUserAgent, platform::HttpAccess::kNamedProxy, entry, false);
    if (session) return session;
    LogCommunication("Unable to use proxy to open http connection, 0x%x", http.LastError());
  }
}

}  // namespace

bool GetProxyListFromScript(platform::Http& http, const std::string& scriptUrl, std::string& list) {
  list.clear();
  auto session = OpenDiscoverySession(http);
  if (!session) {
    LogCommunication("Unable to get proxy configuration using PAC, 0x%x", http.LastError());
    return false;
  }
  LogCommunication("Using pac file URL %s", scriptUrl);
  platform::HttpAutoProxyOptions options;
  options.configUrl = scriptUrl;
  std::string proxy;
  if (AskForProxy(*session, options, proxy)) {
    list = proxy;
    EndWithSemicolon(list);
    return true;
  }
  LogCommunication("Unable to get proxy configuration using PAC file, 0x%x", http.LastError());
  return false;
}

bool DetectProxyList(platform::Http& http, std::string& list) {
  list = "DIRECT";
  auto session = OpenDiscoverySession(http);
  if (!session) {
    LogCommunication("No auto proxy config info, 0x%x", http.LastError());
    return false;
  }
  platform::HttpAutoProxyOptions options;
  options.autoDetect = true;
  std::string proxy;
  const bool found = AskForProxy(*session, options, proxy);
  if (!found) {
    LogCommunication("No auto proxy configuration info found, 0x%x", http.LastError());
  }
  session.reset();
  if (found) list = proxy;
  EndWithSemicolon(list);
  return found;
}

std::unique_ptr<platform::HttpConnection> OpenServerConnection(
    platform::Http& http, const ConnectionSettings& settings, const std::string& host,
    std::uint16_t port, std::unique_ptr<platform::HttpSession>& session) {
  std::string list;
  if (!settings.proxyServer.empty()) {
    LogCommunication("Proxy is enabled for communication");
    list = settings.proxyServer + ":" + settings.proxyPort + ";";
  } else if (!settings.configScript.empty()) {
    LogCommunication("Using proxy auto config script");
    GetProxyListFromScript(http, settings.configScript, list);  // an empty list says it all
    if (list.empty()) DetectProxyList(http, list);
  } else {
    DetectProxyList(http, list);
  }

  if (!IsDirect(list)) {
    session = OpenProxySession(http, list);
    if (session) LogCommunication("Using proxy for communication");
  }
  if (!session) {
    LogCommunication("Using direct connection for communication");
    session = http.OpenSession(kUserAgent, platform::HttpAccess::kDefaultProxy, "", false);
  }
  if (!session) {
    LogCommunication("Unable to open http, 0x%x", http.LastError());
    return nullptr;
  }
  auto connection = session->Connect(host, port);
  if (!connection) LogCommunication("Unable to open http connection, 0x%x", http.LastError());
  return connection;
}

}  // namespace upload
