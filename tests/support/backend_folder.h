// A test's view of a running vaultlift-backend (tools/backend) through its folder: the ports it
// listens on, the scripted answers it will give, the journal of what it received, the bodies it
// stored and the files it serves over plain HTTP. Only files are touched, so the same code works
// for a Windows test under wine (the folder given as Z:\...). See tools/backend/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// One journal line: one request the backend answered.
struct BackendRequest {
  int sequence = 0;
  std::string listener;     // "https" (the collection endpoint) or "http" (the file server)
  std::string method;       // "PUT", "HEAD", "GET"...
  std::string target;       // the request target as sent, e.g. "/norvane_pickwell\\vlift_....zip"
  std::uint64_t size = 0;   // body length
  std::string sha256;       // body digest, lower-case hex
  std::string user;         // Basic user name seen, empty when none
  std::string credentials;  // "none", "good", "bad" or "scheme:NAME"
  int status = 0;           // status answered
  std::string stored;       // file name under received/ of an accepted body, empty when none
  std::string userAgent;    // empty when absent
};

// Parses one journal line; nullopt when it is not one.
std::optional<BackendRequest> ParseJournalLine(const std::string& line);

class BackendFolder {
 public:
  explicit BackendFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& path() const { return folder_; }

  // Ports from the files the backend wrote at start; 0 when a file is missing.
  int HttpsPort() const;   // the collection endpoint on 127.0.0.1 (and ::1 when it has it)
  int HttpPort() const;    // the plain HTTP file server
  int SilentPort() const;  // takes connections, never answers

  // "https://HOST:PORT/norvane_pickwell" for the endpoint ("localhost" is what wine verifies).
  std::string EndpointUrl(const std::string& host = "localhost") const;
  // "http://127.0.0.1:PORT/NAME" for a file given to ServeFile.
  std::string FileUrl(const std::string& name) const;

  // Replaces the scripted answers, one line per coming request ("401 Basic", "500",
  // "301 https://localhost:1/x", "default"...). An empty list restores the normal behaviour.
  void SetScript(const std::vector<std::string>& lines) const;
  // Script lines not taken by a request yet.
  std::vector<std::string> RemainingScript() const;

  // Every journal line so far, in order.
  std::vector<BackendRequest> Journal() const;
  // The lines after the first `mark` (take Journal().size() as the mark before acting).
  std::vector<BackendRequest> JournalSince(std::size_t mark) const;
  // The body the backend stored for `request`; empty when it stored none.
  std::string StoredBody(const BackendRequest& request) const;

  // Makes `bytes` available at FileUrl(name) (written through a rename, never seen half done).
  void ServeFile(const std::string& name, const std::string& bytes) const;

 private:
  int ReadPort(const char* name) const;

  std::filesystem::path folder_;
};

// SHA-256 of `bytes` as lower-case hex, to compare with BackendRequest::sha256.
std::string Sha256HexForTest(const std::string& bytes);

}  // namespace testing_support
