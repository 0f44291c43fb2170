/*
 * Answers the backend's two listeners and records each request in the journal. HandleEndpoint
 * reserves a sequence number, judges the Authorization header and takes the next response-script
 * line, then either answers as that line says or falls back to AnswerNormally; it then stores an
 * accepted PUT body and appends the journal line. HandleFile serves a file from www/ to GET and
 * HEAD and journals it the same way. A thread-local flag links the handlers to RecordUnhandled:
 * RequestStarts clears it, a handler sets it after journaling, and RecordUnhandled, called later
 * on the same thread, journals only requests that no handler saw.
 */
#include "backend/collection_service.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "backend/digest.h"

namespace backend {
namespace {

// Compares byte by byte after std::tolower, so only ASCII letters fold; the cast to unsigned char
// keeps bytes above 0x7f out of tolower's undefined range.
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

// The path of a request target in either form: origin form ("/x") as it is; absolute form
// ("https://host:port/x", which clients may send to a proxy and so inside a proxy tunnel too)
// without its scheme and authority.
std::string OriginPath(const std::string& target) {
  for (const char* scheme : {"http://", "https://"}) {
    if (!StartsWithNoCase(target, scheme)) continue;
    const std::size_t slash = target.find('/', std::string(scheme).size());
    return slash == std::string::npos ? "/" : target.substr(slash);
  }
  return target;
}

bool UnderCollectionPath(const std::string& target) {
  const std::string path = OriginPath(target);
  const std::string prefix = kCollectionPath;
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  // Example: "/norvane_pickwell", "/norvane_pickwell/x" and "/norvane_pickwell\x" are under the
  // path, but "/norvane_pickwellx" is not; the prefix comparison is case-sensitive.
  return path.size() == prefix.size() || path[prefix.size()] == '\\' || path[prefix.size()] == '/';
}

// The object's own name (after the last '\' or '/'), reduced to characters safe in a file name.
std::string SafeBaseName(const std::string& target) {
  const std::string path = OriginPath(target);
  // Both kinds of slash count as separators, so "/norvane_pickwell\a b.zip" yields "a_b.zip".
  const auto slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    if (!safe) c = '_';
  }
  if (name.size() > 100) name.resize(100);
  // A target that ends in a separator leaves an empty name, so "/norvane_pickwell/" is stored as
  // "object"; "." and ".." are replaced so that the name never refers to a directory.
  if (name.empty() || name == "." || name == "..") name = "object";
  return name;
}

// How the body was delimited, so that a test can tell a Content-Length upload from a chunked one.
std::string Framing(const httplib::Request& request) {
  // Chunked wins when both headers are present; the test is a case-sensitive substring search in
  // the header value.
  if (request.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
    return "chunked";
  }
  return request.has_header("Content-Length") ? "content-length" : "none";
}

// Set by a handler that wrote the journal line itself; the logger that follows on the same thread
// reads and clears it.
thread_local bool handledOnThisThread = false;

}  // namespace

// An absent header gives user "" and "none". Another scheme is reported by its first word, so
// "Bearer abc" gives "scheme:Bearer". The "Basic " match ignores case but needs the space.
SeenCredentials ExamineAuthorization(const std::string& authorization, const std::string& user,
                                     const std::string& password) {
  if (authorization.empty()) return {"", "none"};
  if (!StartsWithNoCase(authorization, "Basic ")) {
    return {"", "scheme:" + authorization.substr(0, authorization.find(' '))};
  }
  // 6 is the length of "Basic "; any further spaces around the encoded part are trimmed before
  // decoding.
  auto encoded = authorization.substr(6);
  while (!encoded.empty() && encoded.front() == ' ') encoded.erase(0, 1);
  while (!encoded.empty() && encoded.back() == ' ') encoded.pop_back();
  const auto decoded = DecodeBase64(encoded);
  if (!decoded) return {"", "bad"};
  const auto colon = decoded->find(':');
  // Decoded text without a colon is kept whole as the user, with the verdict "bad".
  if (colon == std::string::npos) return {*decoded, "bad"};
  // The split is at the first colon, so the password may contain colons: "u:a:b" gives user "u"
  // and password "a:b".
  const auto seenUser = decoded->substr(0, colon);
  const bool good = seenUser == user && decoded->substr(colon + 1) == password;
  return {seenUser, good ? "good" : "bad"};
}

CollectionService::CollectionService(ServiceSettings settings)
    : settings_(std::move(settings)),
      journal_(settings_.folder / "journal.txt"),
      script_(settings_.folder / "script") {
  // These overloads take no error_code and throw std::filesystem::filesystem_error when a
  // directory cannot be made, so such a failure ends construction.
  std::filesystem::create_directories(settings_.folder / "received");
  std::filesystem::create_directories(settings_.folder / "www");
}

std::string CollectionService::Store(int sequence, const httplib::Request& request) {
  char prefix[16];
  // Example: sequence 42 and target ".../a b.zip" give "000042-a_b.zip"; the prefix keeps names
  // distinct within a run and ties each file to its journal line.
  std::snprintf(prefix, sizeof prefix, "%06d-", sequence);
  const std::string name = prefix + SafeBaseName(request.path);
  const auto path = settings_.folder / "received" / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
  out.close();
  // The check comes after close, so a failed final flush also counts; the partial file is removed,
  // and the empty name makes HandleEndpoint answer 500.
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
  // The checks run in this order: an unknown path gets 404 even without credentials, and the
  // method is judged only after good credentials, so a POST with good credentials gets 405 with
  // Allow.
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
    // HEAD gets 200 with no body and never stores anything.
    response.status = 200;
  } else {
    response.status = 405;
    response.set_header("Allow", "PUT, HEAD");
  }
}

void CollectionService::HandleEndpoint(const httplib::Request& request,
                                       httplib::Response& response) {
  // The number is reserved first so that it also names the stored file. Lines from overlapping
  // requests may still reach the journal out of sequence order.
  const int sequence = journal_.Reserve();
  const auto seen = ExamineAuthorization(request.get_header_value("Authorization"), settings_.user,
                                         settings_.password);
  bool accept = false;
  // Each request here uses up one script line, whatever its path or credentials, so scripted
  // answers follow the order in which requests arrive.
  const auto scripted = script_.TakeNext();
  if (!scripted || scripted->useDefault) {
    AnswerNormally(request, seen, response, &accept);
  } else {
    // The stall happens before any part of the answer is set, and it ends early when Stop is
    // called.
    if (scripted->stallSeconds > 0) Stall(scripted->stallSeconds);
    response.status = scripted->status;
    // A 407 carries its schemes in Proxy-Authenticate and any other status in WWW-Authenticate;
    // each scheme adds one header.
    const char* challenge = scripted->status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
    for (const auto& scheme : scripted->schemes) {
      response.set_header(challenge, ChallengeValue(scheme));
    }
    if (!scripted->location.empty()) response.set_header("Location", scripted->location);
    response.set_content("scripted answer\n", "text/plain");
    // A scripted 2xx to a PUT stores the body just as the normal 201 does, even with a wrong path
    // or bad credentials.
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
  entry.framing = Framing(request);
  if (accept) {
    entry.stored = Store(sequence, request);
    // A failed store turns the answer into 500, and the journal line records 500 too, with "-"
    // under stored.
    if (entry.stored.empty()) {
      response.status = 500;
      entry.status = 500;
      response.set_content("cannot store\n", "text/plain");
    }
  }
  journal_.Append(sequence, entry);
  // Set after the journal line is written, so that RecordUnhandled skips this request instead of
  // logging it a second time.
  handledOnThisThread = true;
}

void CollectionService::HandleFile(const httplib::Request& request, httplib::Response& response) {
  const int sequence = journal_.Reserve();
  const std::string requestPath = OriginPath(request.path);
  // Only the part after the last '/' is used, so "/x/y/proxy.pac" reads www/proxy.pac; a backslash
  // is not a separator here and stays in the name.
  const auto name = requestPath.substr(requestPath.find_last_of('/') + 1);
  const auto path = settings_.folder / "www" / name;
  std::ifstream in(path, std::ios::binary);
  // The method is checked first, so a POST for an existing file gets 405, not 200.
  if (request.method != "GET" && request.method != "HEAD") {
    response.status = 405;
  } else if (name.empty() || name == "." || name == ".." || !in) {
    response.status = 404;
  } else {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.status = 200;
    // Every served file gets the proxy auto-config media type, whatever its name.
    response.set_content(bytes, "application/x-ns-proxy-autoconfig");
  }

  JournalEntry entry;
  entry.listener = "http";
  entry.method = request.method;
  entry.target = request.target;
  entry.size = request.body.size();
  entry.sha256 = Sha256Hex(request.body);
  // The file server never reads Authorization; with no user set, the journal shows "-".
  entry.credentials = "none";
  entry.status = response.status;
  entry.userAgent = request.get_header_value("User-Agent");
  entry.framing = Framing(request);
  journal_.Append(sequence, entry);
  handledOnThisThread = true;
}

// Called before a request is handled, to clear a flag that an earlier request on this thread may
// have left set.
void CollectionService::RequestStarts() { handledOnThisThread = false; }

void CollectionService::RecordUnhandled(const char* listener, const httplib::Request& request,
                                        const httplib::Response& response) {
  // A handler already ran and journaled this request; clearing the flag readies the thread for its
  // next request.
  if (handledOnThisThread) {
    handledOnThisThread = false;
    return;
  }
  JournalEntry entry;
  entry.listener = listener;
  entry.method = request.method;
  entry.target = request.target;
  entry.size = request.body.size();  // what was read before the server gave up
  entry.sha256 = Sha256Hex(request.body);
  const auto seen = ExamineAuthorization(request.get_header_value("Authorization"), settings_.user,
                                         settings_.password);
  entry.user = seen.user;
  entry.credentials = seen.verdict;
  entry.status = response.status;
  entry.userAgent = request.get_header_value("User-Agent");
  entry.framing = Framing(request);
  // The sequence number is reserved only now, so such a line is numbered when it is written, not
  // when the request arrived.
  journal_.Append(journal_.Reserve(), entry);
}

void CollectionService::Stop() {
  std::lock_guard<std::mutex> lock(stopMutex_);
  // Set while holding the mutex, so a Stall that has not yet begun waiting still sees it.
  stopping_ = true;
  stopped_.notify_all();
}

void CollectionService::Stall(int seconds) {
  std::unique_lock<std::mutex> lock(stopMutex_);
  // Returns after the given number of seconds or as soon as Stop has been called; the predicate
  // also covers a Stop made before the wait began, and spurious wakeups.
  stopped_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_; });
}

}  // namespace backend
