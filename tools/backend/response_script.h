// The answers a test asks the backend to give, one line per request, taken from a control file
// that the test (on Linux, or a Windows test under wine through its Z: drive) writes beside the
// journal. Line forms:
//   201                      any status, answered with no special header
//   401 Basic NTLM           a challenge: one WWW-Authenticate header per scheme, in that order
//   407 Basic                a proxy challenge: one Proxy-Authenticate header per scheme
//   301 https://h:p/path     a redirect (any 3xx): the Location header
//   default                  the normal behaviour: check the credentials, store a PUT
// Empty lines and lines starting with '#' are skipped. With no line left the backend behaves
// normally.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

struct ScriptedResponse {
  bool useDefault = false;  // "default": the normal credential check and storage
  int status = 0;
  std::vector<std::string> schemes;  // 401/407 challenge schemes
  std::string location;              // 3xx target
};

// Parses one line; nullopt with `error` set when it is not one of the forms above.
std::optional<ScriptedResponse> ParseScriptLine(std::string_view line, std::string* error);

// A header value that announces `scheme` the way servers do (realm and nonce where the scheme
// needs them); unknown schemes are sent as given.
std::string ChallengeValue(const std::string& scheme);

class ResponseScript {
 public:
  explicit ResponseScript(std::filesystem::path file) : file_(std::move(file)) {}

  // Takes the first meaningful line out of the control file (rewriting the rest atomically).
  // nullopt when the file is missing or holds no line. A line that does not parse comes back as
  // a 500 answer and is reported on stderr.
  std::optional<ScriptedResponse> TakeNext();

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
};

}  // namespace backend
