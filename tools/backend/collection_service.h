// What the backend answers. The HTTPS endpoint takes PUT and HEAD under "/norvane_pickwell" with
// Basic credentials and stores each accepted body under "received/"; a scripted answer from the
// control file "script" replaces the normal one for one request. The plain HTTP side serves the
// files a test put in "www/" (a proxy auto-config script, say). Every request gets a journal line.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <string>

#include "backend/journal.h"
#include "backend/response_script.h"

namespace backend {

inline constexpr const char* kCollectionPath = "/norvane_pickwell";

struct ServiceSettings {
  std::filesystem::path folder;  // holds journal.txt, script, received/, www/
  std::string user;
  std::string password;
};

// The Basic user name and the verdict on the credentials, as the journal records them.
struct SeenCredentials {
  std::string user;     // empty when none was readable
  std::string verdict;  // "none", "good", "bad" or "scheme:NAME"
};
SeenCredentials ExamineAuthorization(const std::string& authorization, const std::string& user,
                                     const std::string& password);

class CollectionService {
 public:
  explicit CollectionService(ServiceSettings settings);

  void HandleEndpoint(const httplib::Request& request, httplib::Response& response);
  void HandleFile(const httplib::Request& request, httplib::Response& response);

 private:
  // Writes an accepted body under received/; the file's name, or empty when it failed.
  std::string Store(int sequence, const httplib::Request& request);
  void AnswerNormally(const httplib::Request& request, const SeenCredentials& seen,
                      httplib::Response& response, bool* accept);

  ServiceSettings settings_;
  Journal journal_;
  ResponseScript script_;
};

}  // namespace backend
