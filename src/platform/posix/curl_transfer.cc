/*
 * Sends one HTTP request over a private multi handle holding a single easy handle. Open configures
 * the fixed options. Start sets the per-sending length and credentials, resets the state and
 * attaches the handle. Write hands over a caller buffer, which OnRead copies into libcurl until it
 * is drained, and WaitForResponse runs the transfer to its end. Each of these calls Drive, which
 * pumps libcurl until a condition holds, the transfer ends or it stalls. Meanwhile the static
 * callbacks record activity time, connection readiness, header blocks and body size in the
 * members. Calls must go Open, Start, Writes totalling the given length, then WaitForResponse.
 */
#include "platform/posix/curl_transfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/posix/curl_error_to_win32.h"

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's own buffer for the body: one piece of the upload at a time.
constexpr long kUploadBufferSize = 262144;
// An answer's body is not used; reading stops after this much.
constexpr std::uint64_t kMaxBodyRead = 1024 * 1024;
// The longest wait for socket activity between two looks at the stall limit.
constexpr int kPollMilliseconds = 100;

// Matches the name case-insensitively and only when a colon follows it directly; the value keeps
// its leading spaces, so "www-authenticate: Basic" gives " Basic".
bool HeaderNameIs(std::string_view line, std::string_view name, std::string_view& value) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  value = line.substr(name.size() + 1);
  return true;
}

// "HTTP/1.1 401 Unauthorized" gives 401; 0 when the line has no three-digit status.
std::uint32_t StatusOfLine(std::string_view line) {
  // Only the first space counts, and three digits must follow it: "HTTP/2 20" is too short and
  // gives 0.
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  std::uint32_t status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + static_cast<std::uint32_t>(line[i] - '0');
  }
  return status;
}

}  // namespace

// `transfer` is set only when Configure succeeded; otherwise the half-made object is destroyed and
// `transfer` is left untouched.
Win32Error CurlTransfer::Open(const CurlRequestSettings& settings,
                              std::unique_ptr<CurlTransfer>& transfer) {
  if (!EnsureCurlInitialized()) return Win32ErrorFromCurl(CURLE_FAILED_INIT);
  std::unique_ptr<CurlTransfer> opened(new CurlTransfer(settings));
  const Win32Error error = opened->Configure();
  if (error == kErrorSuccess) transfer = std::move(opened);
  return error;
}

// Either init call may return null, which Configure reports as out of memory.
CurlTransfer::CurlTransfer(const CurlRequestSettings& settings)
    : settings_(settings), easy_(curl_easy_init()), multi_(curl_multi_init()) {}

// Detaching first means the easy handle is no longer in the multi handle when the members clean
// them up.
CurlTransfer::~CurlTransfer() { Detach(); }

Win32Error CurlTransfer::Configure() {
  if (!easy_ || !multi_) return Win32ErrorFromCurl(CURLE_OUT_OF_MEMORY);
  // The list is built locally and freed on a partial failure; headers_ takes it only when
  // complete, and libcurl reads it through CURLOPT_HTTPHEADER for as long as the transfer lives.
  curl_slist* headers = nullptr;
  // No "Expect: 100-continue" and no "Accept", which WinHTTP does not send either.
  for (const char* header : {"Expect:", "Accept:"}) {
    curl_slist* grown = curl_slist_append(headers, header);
    if (grown == nullptr) {
      curl_slist_free_all(headers);
      return Win32ErrorFromCurl(CURLE_OUT_OF_MEMORY);
    }
    headers = grown;
  }
  headers_.reset(headers);

  CURL* easy = easy_.get();
  CURLcode code = CURLE_OK;
  // Once one option fails, the later ones are skipped, and that first failure code is what
  // Configure returns.
  const auto set = [&code, easy](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_URL, settings_.url.c_str());
  set(CURLOPT_REQUEST_TARGET, settings_.requestTarget.c_str());
  set(CURLOPT_USERAGENT, settings_.userAgent.c_str());
  set(CURLOPT_HTTPHEADER, headers_.get());
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // TLS only, verified, 1.2 or later; answers are taken as they come, redirects included.
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // Setting a bundle keeps libcurl's system folder of anchors (CAPATH) in use beside it.
  if (!settings_.caFile.empty()) set(CURLOPT_CAINFO, settings_.caFile.c_str());
  // The proxy options are set only for a named proxy.
  if (!settings_.proxy.empty()) {
    set(CURLOPT_PROXY, settings_.proxy.c_str());
    set(CURLOPT_NOPROXY, "");  // a named proxy has no bypass list
    set(CURLOPT_HTTPPROXYTUNNEL, 1L);
  }
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.timeouts.connectMilliseconds));
  set(CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
  // HEAD and GET send no body; every other verb uploads what OnRead supplies. PUT is libcurl's
  // default upload verb, so "POST", for example, gets CURLOPT_UPLOAD plus a custom request "POST".
  if (settings_.verb == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (settings_.verb == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_UPLOAD, 1L);
    if (settings_.verb != "PUT") set(CURLOPT_CUSTOMREQUEST, settings_.verb.c_str());
  }
  set(CURLOPT_READFUNCTION, &CurlTransfer::OnRead);
  set(CURLOPT_READDATA, this);
  set(CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &CurlTransfer::OnRequestReady);
  set(CURLOPT_PREREQDATA, this);
  // CURLE_OK maps to kErrorSuccess.
  return Win32ErrorFromCurl(code);
}

// Safe to call repeatedly; only an attached handle is removed.
void CurlTransfer::Detach() {
  if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
  attached_ = false;
}

Win32Error CurlTransfer::Start(std::uint64_t totalLength, const CurlCredentials& server,
                               const CurlCredentials& proxy) {
  // Removing the handle ends any earlier sending, and adding it again below starts a new one on
  // the same easy handle.
  Detach();
  started_ = false;
  const bool bodyless = settings_.verb == "HEAD" || settings_.verb == "GET";
  // A GET or HEAD cannot carry a body, and curl_off_t is signed, so lengths above INT64_MAX are
  // refused.
  if (bodyless && totalLength > 0) return Win32ErrorFromSituation(HttpSituation::kBadParameter);
  if (totalLength > static_cast<std::uint64_t>(INT64_MAX)) {
    return Win32ErrorFromSituation(HttpSituation::kBadParameter);
  }

  CURL* easy = easy_.get();
  CURLcode code = CURLE_OK;
  const auto set = [&code, easy](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  // For upload verbs the length is always set, zero included.
  if (!bodyless) set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(totalLength));
  if (server.authMask != 0) {
    set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(server.authMask));
    set(CURLOPT_USERNAME, server.user.c_str());
    set(CURLOPT_PASSWORD, server.password.c_str());
  }
  if (proxy.authMask != 0) {
    set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(proxy.authMask));
    set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
  }
  if (code != CURLE_OK) return Win32ErrorFromCurl(code);

  // The per-sending state is reset only after every option succeeded, and before the handle is
  // attached, so the callbacks never see state left from an earlier sending.
  total_ = totalLength;
  handed_ = 0;
  pending_ = nullptr;
  pendingSize_ = 0;
  bodyWanted_ = false;
  requestReady_ = false;
  connected_ = false;
  ended_ = false;
  endError_ = kErrorSuccess;
  bodyBytesRead_ = 0;
  block_ = HeaderBlock{};
  inBlock_ = false;
  lastBlock_.reset();

  if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
    return Win32ErrorFromSituation(HttpSituation::kMultiFailure);
  }
  attached_ = true;
  started_ = true;
  // With a body, this waits until OnRead finds nothing pending and pauses; without one (such as a
  // POST of length 0), it waits until OnRequestReady marks the connection.
  Drive([this] { return total_ > 0 ? bodyWanted_ : connected_; });
  // An early end is an error only when no answer arrived; a proxy's 407 counts as an answer.
  if (ended_ && !Answered()) return ErrorOfEnd();
  return kErrorSuccess;
}

Win32Error CurlTransfer::Write(const char* data, std::size_t size) {
  if (!started_) return Win32ErrorFromSituation(HttpSituation::kWrongState);
  // Because every accepted piece is counted, handed_ never exceeds total_: with total 10 and 8
  // handed, a piece of 3 is refused.
  if (size > total_ - handed_) return Win32ErrorFromSituation(HttpSituation::kBadParameter);
  if (ended_) {
    if (!Answered()) return ErrorOfEnd();
    handed_ += size;  // the server answered before taking the whole body
    return kErrorSuccess;
  }
  // pending_ points into the caller's buffer, so it is cleared before returning and never read
  // after this call.
  pending_ = data;
  pendingSize_ = size;
  handed_ += size;
  bodyWanted_ = false;
  // Resumes the read callback that paused for lack of data.
  curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
  // Done when OnRead took every byte and libcurl reports all of them as uploaded.
  Drive([this] { return pendingSize_ == 0 && BytesUploaded() >= handed_; });
  pending_ = nullptr;
  pendingSize_ = 0;
  if (ended_ && !Answered()) return ErrorOfEnd();
  return kErrorSuccess;
}

Win32Error CurlTransfer::WaitForResponse(CurlResponse& response) {
  // The whole body must have been handed over unless the transfer already ended.
  if (!started_ || (!ended_ && handed_ < total_)) {
    return Win32ErrorFromSituation(HttpSituation::kWrongState);
  }
  // The condition never holds, so Drive returns only when the transfer ends: done message, multi
  // failure or stall.
  Drive([] { return false; });
  if (!Answered()) return ErrorOfEnd();
  // Answered() guarantees lastBlock_ holds a value here.
  response.status = lastBlock_->status;
  response.fromProxyTunnel = lastBlock_->fromProxyTunnel;
  response.serverSchemes = lastBlock_->serverSchemes;
  response.proxySchemes = lastBlock_->proxySchemes;
  return kErrorSuccess;
}

void CurlTransfer::Drive(const std::function<bool()>& reached) {
  const auto stallLimit = std::chrono::milliseconds(settings_.timeouts.stallMilliseconds);
  // Activity time restarts on each entry, so time spent between calls does not count toward a
  // stall.
  lastActivity_ = Clock::now();
  std::uint64_t uploaded = BytesUploaded();
  while (!ended_) {
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
      EndWith(Win32ErrorFromSituation(HttpSituation::kMultiFailure));
      return;
    }
    CollectEnd();
    if (ended_ || reached()) return;
    const auto now = Clock::now();
    // Upload progress counts as activity, besides the callbacks that stamp lastActivity_.
    if (const std::uint64_t nowUploaded = BytesUploaded(); nowUploaded != uploaded) {
      uploaded = nowUploaded;
      lastActivity_ = now;
    }
    // Before the connection stands, libcurl's connect limit applies.
    if (connected_ && now - lastActivity_ >= stallLimit) {
      EndWith(Win32ErrorFromSituation(HttpSituation::kStalled));
      return;
    }
    // Waits until the stall limit would be reached, clamped to 1..100 ms: with a 30000 ms limit
    // and 29950 ms idle it waits 50 ms, and a negative remainder before connecting waits 1 ms.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(stallLimit - (now - lastActivity_));
    const int wait = static_cast<int>(std::clamp<long long>(left.count(), 1, kPollMilliseconds));
    curl_multi_poll(multi_.get(), nullptr, 0, wait, nullptr);
  }
}

// Drains every queued message but acts only on this easy handle's completion.
void CurlTransfer::CollectEnd() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE || message->easy_handle != easy_.get()) continue;
    ended_ = true;
    // A transfer that completed without error still records kNoResponse; that error is reported
    // only when no answer was seen.
    endError_ = message->data.result == CURLE_OK
                    ? Win32ErrorFromSituation(HttpSituation::kNoResponse)
                    : Win32ErrorFromCurl(message->data.result);
  }
}

void CurlTransfer::EndWith(Win32Error error) {
  Detach();  // stops the transfer and drops its connection
  ended_ = true;
  endError_ = error;
}

// A failed query or a negative value reads as 0.
std::uint64_t CurlTransfer::BytesUploaded() const {
  curl_off_t uploaded = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
  return uploaded < 0 ? 0 : static_cast<std::uint64_t>(uploaded);
}

// An answer to the request, or a proxy's refusal to open the tunnel (407 when it wants
// credentials), which stands for the answer the request could not get.
bool CurlTransfer::Answered() const {
  // A tunnel's 200 is not an answer; its 407, or any block not from the tunnel, is.
  return lastBlock_ && (!lastBlock_->fromProxyTunnel || lastBlock_->status >= 300);
}

// Before any end, a missing answer means no response.
Win32Error CurlTransfer::ErrorOfEnd() const {
  return ended_ ? endError_ : Win32ErrorFromSituation(HttpSituation::kNoResponse);
}

// With nothing pending it pauses libcurl and sets bodyWanted_ for Start's wait; otherwise it
// copies at most the room libcurl offers, so a piece larger than that room is taken over several
// calls.
std::size_t CurlTransfer::OnRead(char* buffer, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  transfer.lastActivity_ = Clock::now();
  if (transfer.pendingSize_ == 0) {
    transfer.bodyWanted_ = true;
    return CURL_READFUNC_PAUSE;
  }
  const std::size_t taken = std::min(size * count, transfer.pendingSize_);
  std::memcpy(buffer, transfer.pending_, taken);
  transfer.pending_ += taken;
  transfer.pendingSize_ -= taken;
  return taken;
}

// Trailing CR and LF are stripped, so the blank line ending a header block arrives as an empty
// line; returning the full count accepts the header.
std::size_t CurlTransfer::OnHeader(char* buffer, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  transfer.lastActivity_ = Clock::now();
  std::string_view line(buffer, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  transfer.OnHeaderLine(line);
  return size * count;
}

// A status line opens a new block, lines outside a block are ignored and an empty line closes the
// block.
void CurlTransfer::OnHeaderLine(std::string_view line) {
  std::string_view value;
  if (line.substr(0, 5) == "HTTP/") {
    block_ = HeaderBlock{};
    block_.status = StatusOfLine(line);
    // Before the connection is ready for the request, header blocks are a proxy's answers
    // to CONNECT.
    block_.fromProxyTunnel = !requestReady_;
    inBlock_ = true;
  } else if (!inBlock_) {
    return;
  } else if (line.empty()) {
    inBlock_ = false;
    if (block_.status < 200) return;  // 100 Continue and the like: the answer follows
    if (block_.fromProxyTunnel && block_.status == 401) {
      // A proxy that asks for credentials for its tunnel asks as a proxy, whatever status it
      // gives (tinyproxy answers wrong credentials with 401): answering it as the server
      // would offer the server's credentials to the proxy.
      block_.status = 407;
      // The server-style challenges of that 401 are added to the proxy's challenges.
      block_.proxySchemes.supported |= block_.serverSchemes.supported;
      if (block_.proxySchemes.first == 0) block_.proxySchemes.first = block_.serverSchemes.first;
    }
    // Only a final block (200 or more) is kept, so 1xx blocks never become the answer.
    lastBlock_ = block_;
    // A complete answer: whatever libcurl sends next (its own follow-up of a challenge)
    // connects again first.
    if (!block_.fromProxyTunnel) requestReady_ = false;
  } else if (HeaderNameIs(line, "WWW-Authenticate", value)) {
    // Challenges collect into the block being read, so each block holds only its own.
    AddOfferedSchemes(value, block_.serverSchemes);
  } else if (HeaderNameIs(line, "Proxy-Authenticate", value)) {
    AddOfferedSchemes(value, block_.proxySchemes);
  }
}

// Returning anything but the full count makes libcurl fail the transfer with a write error. That
// maps to the internal error, yet WaitForResponse still succeeds, because the headers were already
// kept.
std::size_t CurlTransfer::OnBody(char* /*buffer*/, std::size_t size, std::size_t count,
                                 void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  transfer.lastActivity_ = Clock::now();
  transfer.bodyBytesRead_ += size * count;
  if (transfer.bodyBytesRead_ > kMaxBodyRead) return 0;  // enough: the status is known
  return size * count;
}

// libcurl calls this once a connection, with any proxy tunnel, is ready and just before the
// request goes out, which marks later header blocks as answers to the request.
int CurlTransfer::OnRequestReady(void* self, char* /*remoteIp*/, char* /*localIp*/,
                                 int /*remotePort*/, int /*localPort*/) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  transfer.lastActivity_ = Clock::now();
  transfer.requestReady_ = true;
  transfer.connected_ = true;
  return CURL_PREREQFUNC_OK;
}

}  // namespace platform::posix
