#include "backend/collection_service.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "backend/digest.h"

namespace backend {
namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool UnderCollectionPath(const std::string& path) {
  const std::string prefix = kCollectionPath;
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '\\' || path[prefix.size()] == '/';
}

// The object's own name (after the last '\' or '/'), reduced to characters safe in a file name.
std::string SafeBaseName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    if (!safe) c = '_';
  }
  if (name.size() > 100) name.resize(100);
  if (name.empty() || name == "." || name == "..") name = "object";
  return name;
}

}  // namespace

SeenCredentials ExamineAuthorization(const std::string& authorization, const std::string& user,
                                     const std::string& password) {
  if (authorization.empty()) return {"", "none"};
  if (!StartsWithNoCase(authorization, "Basic ")) {
    return {"", "scheme:" + authorization.substr(0, authorization.find(' '))};
  }
  auto encoded = authorization.substr(6);
  while (!encoded.empty() && encoded.front() == ' ') encoded.erase(0, 1);
  while (!encoded.empty() && encoded.back() == ' ') encoded.pop_back();
  const auto decoded = DecodeBase64(encoded);
  if (!decoded) return {"", "bad"};
  const auto colon = decoded->find(':');
  if (colon == std::string::npos) return {*decoded, "bad"};
  const auto seenUser = decoded->substr(0, colon);
  const bool good = seenUser == user && decoded->substr(colon + 1) == password;
  return {seenUser, good ? "good" : "bad"};
}

CollectionService::CollectionService(ServiceSettings settings)
    : settings_(std::move(settings)),
      journal_(settings_.folder / "journal.txt"),
      script_(settings_.folder / "script") {
  std::filesystem::create_directories(settings_.folder / "received");
  std::filesystem::create_directories(settings_.folder / "www");
}

std::string CollectionService::Store(int sequence, const httplib::Request& request) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%06d-", sequence);
  const std::string name = prefix + SafeBaseName(request.path);
  const auto path = settings_.folder / "received" / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
  out.close();
  if (!out) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return "";
  }
  return name;
}

void CollectionService::AnswerNormally(const httplib::Request& request, const SeenCredentials& seen,
                                       httplib::Response& response, bool* accept) {
  *accept = false;
  if (!UnderCollectionPath(request.path)) {
    response.status = 404;
    response.set_content("no such collection\n", "text/plain");
  } else if (seen.verdict != "good") {
    response.status = 401;
    response.set_header("WWW-Authenticate", ChallengeValue("Basic"));
    response.set_content("credentials required\n", "text/plain");
  } else if (request.method == "PUT") {
    *accept = true;
    response.status = 201;
    response.set_content("stored\n", "text/plain");
  } else if (request.method == "HEAD") {
    response.status = 200;
  } else {
    response.status = 405;
    response.set_header("Allow", "PUT, HEAD");
  }
}

void CollectionService::HandleEndpoint(const httplib::Request& request,
                                       httplib::Response& response) {
  const int sequence = journal_.Reserve();
  const auto seen = ExamineAuthorization(request.get_header_value("Authorization"), settings_.user,
                                         settings_.password);
  bool accept = false;
  const auto scripted = script_.TakeNext();
  if (!scripted || scripted->useDefault) {
    AnswerNormally(request, seen, response, &accept);
  } else {
    response.status = scripted->status;
    const char* challenge = scripted->status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
    for (const auto& scheme : scripted->schemes) {
      response.set_header(challenge, ChallengeValue(scheme));
    }
    if (!scripted->location.empty()) response.set_header("Location", scripted->location);
    response.set_content("scripted answer\n", "text/plain");
    accept = request.method == "PUT" && scripted->status >= 200 && scripted->status < 300;
  }

  JournalEntry entry;
  entry.listener = "https";
  entry.method = request.method;
  entry.target = request.target;
  entry.size = request.body.size();
  entry.sha256 = Sha256Hex(request.body);
  entry.user = seen.user;
  entry.credentials = seen.verdict;
  entry.status = response.status;
  entry.userAgent = request.get_header_value("User-Agent");
  if (accept) {
    entry.stored = Store(sequence, request);
    if (entry.stored.empty()) {
      response.status = 500;
      entry.status = 500;
      response.set_content("cannot store\n", "text/plain");
    }
  }
  journal_.Append(sequence, entry);
}

void CollectionService::HandleFile(const httplib::Request& request, httplib::Response& response) {
  const int sequence = journal_.Reserve();
  const auto name = request.path.substr(request.path.find_last_of('/') + 1);
  const auto path = settings_.folder / "www" / name;
  std::ifstream in(path, std::ios::binary);
  if (request.method != "GET" && request.method != "HEAD") {
    response.status = 405;
  } else if (name.empty() || name == "." || name == ".." || !in) {
    response.status = 404;
  } else {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.status = 200;
    response.set_content(bytes, "application/x-ns-proxy-autoconfig");
  }

  JournalEntry entry;
  entry.listener = "http";
  entry.method = request.method;
  entry.target = request.target;
  entry.size = request.body.size();
  entry.sha256 = Sha256Hex(request.body);
  entry.credentials = "none";
  entry.status = response.status;
  entry.userAgent = request.get_header_value("User-Agent");
  journal_.Append(sequence, entry);
}

}  // namespace backend
