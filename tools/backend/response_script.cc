/*
 * Reads the control file "script" and hands out its lines one request at a time. TakeNext reads
 * the whole file under a mutex, skips blank and '#' lines, and rewrites the file without the line
 * it takes. It then parses that line with ParseScriptLine. ChallengeValue turns a scheme word into
 * the header value sent with 401 and 407 answers.
 */
#include "backend/response_script.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace backend {
namespace {

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

bool IsMeaningful(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  // Blank lines (a lone '\r' counts as blank) and lines whose first non-space character is '#' are
  // skipped.
  return first != std::string::npos && line[first] != '#';
}

}  // namespace

std::optional<ScriptedResponse> ParseScriptLine(std::string_view line, std::string* error) {
  const auto words = Words(line);
  if (words.empty()) {
    *error = "empty line";
    return std::nullopt;
  }
  ScriptedResponse response;
  if (words[0] == "default") {
    if (words.size() != 1) {
      *error = "\"default\" takes no argument";
      return std::nullopt;
    }
    response.useDefault = true;
    return response;
  }
  int status = 0;
  for (char c : words[0]) {
    // The status > 99 test stops a fourth digit, so "1000" fails; "099" gets through the loop as
    // 99 and then fails below.
    if (c < '0' || c > '9' || status > 99) {
      *error = "not a three-digit status: " + words[0];
      return std::nullopt;
    }
    status = status * 10 + (c - '0');
  }
  if (status < 100 || status > 599) {
    *error = "not a three-digit status: " + words[0];
    return std::nullopt;
  }
  response.status = status;
  // Example: "401 Basic Digest" gives two schemes, while "401" alone gives none, so no challenge
  // header is sent.
  if (status == 401 || status == 407) {
    response.schemes.assign(words.begin() + 1, words.end());
  } else if (status >= 300 && status < 400) {
    if (words.size() != 2) {
      *error = "a redirect takes exactly one Location";
      return std::nullopt;
    }
    response.location = words[1];
  } else if (words.size() != 1) {
    *error = "this status takes no argument";
    return std::nullopt;
  }
  return response;
}

std::string ChallengeValue(const std::string& scheme) {
  if (scheme == "Basic") return "Basic realm=\"vaultlift-backend\"";
  if (scheme == "Digest") {
    return "Digest realm=\"vaultlift-backend\", qop=\"auth\", algorithm=MD5, "
           "nonce=\"6e6f6e63652d666f722d7465737473\", opaque=\"0123456789abcdef\"";
  }
  if (scheme == "Passport") return "Passport1.4";
  // Any other word, "NTLM" for example, is sent as it stands.
  return scheme;
}

std::optional<ScriptedResponse> ResponseScript::TakeNext() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ifstream in(file_, std::ios::binary);
  // A missing or unreadable script means no scripted answer, so the request gets the normal one.
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();

  std::size_t taken = 0;
  while (taken < lines.size() && !IsMeaningful(lines[taken])) ++taken;
  // When a line is taken, the skipped lines before it are dropped from the file as well.
  if (taken == lines.size()) return std::nullopt;

  // The rest goes back through a temporary file and a rename, so that a reader never sees half.
  const auto rest = file_.string() + ".rest";
  {
    std::ofstream out(rest, std::ios::binary | std::ios::trunc);
    for (std::size_t i = taken + 1; i < lines.size(); ++i) out << lines[i] << '\n';
  }
  std::error_code ignored;
  std::filesystem::rename(rest, file_, ignored);
  // If the rename fails, the file stays as it was and the next request takes the same line again.
  if (ignored) std::fprintf(stderr, "vaultlift-backend: cannot rewrite %s\n", file_.c_str());

  std::string error;
  auto response = ParseScriptLine(lines[taken], &error);
  // A bad line is still used up and answered with a plain 500, which stores nothing.
  if (!response) {
    std::fprintf(stderr, "vaultlift-backend: script line \"%s\": %s; answering 500\n",
                 lines[taken].c_str(), error.c_str());
    response = ScriptedResponse{};
    response->status = 500;
  }
  return response;
}

}  // namespace backend
