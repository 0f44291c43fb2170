// The backend's record of every request, one line each in "journal.txt", appended and flushed
// before the answer leaves, so a test that got its answer can read the line. Fields are separated
// by one tab, in this order:
//   sequence  listener  method  target  size  sha256  user  credentials  status  stored  user-agent
// sequence   1, 2, 3... per backend run
// listener   "https" (the collection endpoint) or "http" (the plain file server)
// target     the request target exactly as it came on the request line (a backslash stays one)
// size       the body's length in bytes; sha256 its SHA-256 in lower-case hex
// user       the Basic user name seen in Authorization, "-" when there was none
// credentials "none", "good", "bad" (Basic with a wrong user or password, or unreadable) or
//            "scheme:NAME" for another authorization scheme
// status     the status answered
// stored     the file under "received/" that holds the accepted body, "-" when nothing was stored
// user-agent the User-Agent header, "-" when absent
// Bytes below 0x20 and 0x7f (and '%') in text fields are written as %XX.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace backend {

struct JournalEntry {
  std::string listener;
  std::string method;
  std::string target;
  std::uint64_t size = 0;
  std::string sha256;
  std::string user;
  std::string credentials;
  int status = 0;
  std::string stored;
  std::string userAgent;
};

class Journal {
 public:
  explicit Journal(std::filesystem::path file) : file_(std::move(file)) {}

  // The next sequence number, reserved for the caller's entry.
  int Reserve();
  // Appends the entry's line under its sequence number.
  void Append(int sequence, const JournalEntry& entry);

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  int last_ = 0;
};

// `text` with control bytes and '%' written as %XX (so that a field never holds a tab or line end).
std::string JournalField(const std::string& text);

}  // namespace backend
