/*
 * Turns the text a proxy auto-config script returns into a list of host:port proxies, each ended
 * by a semicolon. ParsePacResult walks the answer one semicolon-separated entry at a time, reads
 * the first word as the keyword and hands the rest to ProxyAddress. ProxyAddress splits off a
 * port, fills in 80 when there is none, and checks host and port with IsValidHost and IsValidPort.
 * Entries that cannot be used pass through NamedEntry, which cuts and masks them for logging.
 */
#include "platform/posix/pac_result.h"

#include <cstdint>

namespace platform::posix {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Only `text` is folded to upper case, so `upper` must already be written in capitals.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Dots are accepted too, so IPv6 forms that end in a dotted IPv4 part pass.
bool IsHexOrColon(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

// A host name, an IPv4 address or a bracketed IPv6 address.
bool IsValidHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
      if (!IsHexOrColon(c)) return false;
    }
    return true;
  }
  for (char c : host) {
    if (!IsHostNameChar(c)) return false;
  }
  return true;
}

// At most five digits keep the sum far from overflow; 0 and anything above 65535 fail.
bool IsValidPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  std::uint32_t value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

// "host:port" for a proxy address as the script wrote it, or "" when it is not one.
std::string ProxyAddress(std::string_view address) {
  std::string_view host = address;
  std::string_view port = "80";  // an HTTP proxy named without a port
  // Using the last ']' and the last ':' keeps the colons inside an IPv6 address out of the split.
  // "[::1]:8080" splits at its final colon, while "[::1]" has its last colon inside the brackets
  // and gets port 80.
  const std::size_t bracketEnd = address.rfind(']');
  const std::size_t colon = address.rfind(':');
  if (colon != std::string_view::npos &&
      (bracketEnd == std::string_view::npos || colon > bracketEnd)) {
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  if (!IsValidHost(host) || !IsValidPort(port)) return "";
  std::string entry(host);
  entry += ':';
  entry += port;
  return entry;
}

std::string NamedEntry(std::string_view entry) {
  // The entry is cut before masking, and bytes from 0x80 up are kept as they are.
  std::string named(entry.substr(0, kPacMaxNamedEntryLength));
  for (char& c : named) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return named;
}

}  // namespace

PacProxyList ParsePacResult(std::string_view answer) {
  PacProxyList list;
  std::size_t proxies = 0;
  auto skip = [&list](std::string_view entry) {
    if (list.skippedEntries.size() < kPacMaxSkippedEntries) {
      list.skippedEntries.push_back(NamedEntry(entry));
    }
  };
  while (!answer.empty()) {
    const std::size_t end = answer.find(';');
    const std::string_view entry = Trim(answer.substr(0, end));
    // Without a semicolon, the entry runs to the end and the answer is used up, which ends the
    // loop.
    answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);
    if (entry.empty()) continue;

    std::size_t keywordEnd = 0;
    while (keywordEnd < entry.size() && !IsSpace(entry[keywordEnd])) ++keywordEnd;
    const std::string_view keyword = entry.substr(0, keywordEnd);
    const std::string_view argument = Trim(entry.substr(keywordEnd));
    // "DIRECT" with anything after it is not a plain direct entry, so it falls through and is
    // skipped.
    if (EqualsIgnoringCase(keyword, "DIRECT") && argument.empty()) continue;
    if (!EqualsIgnoringCase(keyword, "PROXY") && !EqualsIgnoringCase(keyword, "HTTP")) {
      skip(entry);
      continue;
    }
    const std::string address = ProxyAddress(argument);
    // Valid proxies beyond kPacMaxProxies are skipped too. For example, "PROXY a:1; DIRECT; SOCKS
    // b:2" gives proxy "a:1;", hasProxy true and one skipped entry "SOCKS b:2".
    if (address.empty() || proxies == kPacMaxProxies) {
      skip(entry);
      continue;
    }
    list.proxy += address;
    list.proxy += ';';
    ++proxies;
  }
  list.hasProxy = proxies > 0;
  return list;
}

}  // namespace platform::posix
