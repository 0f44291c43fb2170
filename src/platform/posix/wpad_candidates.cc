/*
 * Turns resolv.conf text into WPAD script URLs. SearchDomainsFromResolverConf splits the text into
 * lines, strips comments, splits the words with Words, and keeps the lower-cased names of the last
 * search or domain line that PlainDnsName accepts. WpadScriptUrls then walks each domain through
 * its parents, making one URL per level.
 */
#include "platform/posix/wpad_candidates.h"

#include <algorithm>

namespace platform::posix {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
    std::size_t length = 0;
    while (length < line.size() && !IsSpace(line[length])) ++length;
    if (length > 0) words.push_back(line.substr(0, length));
    line.remove_prefix(length);
  }
  return words;
}

// A lower-case DNS name of letters, digits and inner hyphens ("" when `name` is not one); one
// trailing dot is allowed.
std::string PlainDnsName(std::string_view name) {
  // One trailing dot is removed; a second one, as in "a..", fails the next check.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253 || name.back() == '.') return "";
  std::string lower;
  std::size_t labelLength = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '.') {
      // An empty label (a leading dot or "..") or a label ending in a hyphen is rejected.
      if (labelLength == 0 || lower.back() == '-') return "";
      labelLength = 0;
    } else {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      // A hyphen may not start a label; for example, "Corp-1.Example.com." becomes
      // "corp-1.example.com".
      if (!letterOrDigit && !(c == '-' && labelLength > 0)) return "";
      if (++labelLength > 63) return "";
    }
    lower += c;
  }
  if (lower.back() == '-') return "";
  return lower;
}

}  // namespace

std::vector<std::string> SearchDomainsFromResolverConf(std::string_view text) {
  std::vector<std::string> domains;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Either '#' or ';' anywhere in a line starts a comment.
    const std::size_t comment = line.find_first_of("#;");
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || (words[0] != "search" && words[0] != "domain")) continue;
    // Each matching line replaces what earlier ones gave, even when none of its names is valid;
    // the keyword is matched case-sensitively.
    domains.clear();
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string name = PlainDnsName(words[i]);
      if (!name.empty()) domains.push_back(std::move(name));
    }
  }
  return domains;
}

std::vector<std::string> WpadScriptUrls(const std::vector<std::string>& domains) {
  std::vector<std::string> urls;
  for (const std::string& domain : domains) {
    std::string_view rest = domain;
    // Down to the last two labels: "wpad.com" would ask a whole top-level domain.
    while (std::count(rest.begin(), rest.end(), '.') >= 1) {
      std::string url = "http://wpad." + std::string(rest) + "/wpad.dat";
      if (std::find(urls.begin(), urls.end(), url) == urls.end()) {
        // A repeat is skipped before the cap is checked, so only a new URL ends the list at
        // kWpadMaxCandidates.
        if (urls.size() == kWpadMaxCandidates) return urls;
        urls.push_back(std::move(url));
      }
      rest.remove_prefix(rest.find('.') + 1);
    }
  }
  return urls;
}

}  // namespace platform::posix
