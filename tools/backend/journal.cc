/*
 * Formats journal lines and appends them to the journal file. Reserve and Append share one mutex,
 * so sequence numbers are never handed out twice and whole lines never interleave.
 */
#include "backend/journal.h"

#include <cstdio>
#include <fstream>

namespace backend {

std::string JournalField(const std::string& text) {
  if (text.empty()) return "-";
  std::string field;
  for (unsigned char c : text) {
    // Example: a tab (0x09) becomes "%09" and '%' becomes "%25", so a field cannot split the line
    // and a literal "%XX" is never read as an escape.
    if (c < 0x20 || c == 0x7f || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      field += escaped;
    } else {
      field += static_cast<char>(c);
    }
  }
  return field;
}

int Journal::Reserve() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ++last_;
}

void Journal::Append(int sequence, const JournalEntry& entry) {
  // The line is built before the lock is taken; listener and sha256 go in without escaping.
  const std::string line = std::to_string(sequence) + '\t' + entry.listener + '\t' +
                           JournalField(entry.method) + '\t' + JournalField(entry.target) + '\t' +
                           std::to_string(entry.size) + '\t' + entry.sha256 + '\t' +
                           JournalField(entry.user) + '\t' + JournalField(entry.credentials) +
                           '\t' + std::to_string(entry.status) + '\t' + JournalField(entry.stored) +
                           '\t' + JournalField(entry.userAgent) + '\n';
  std::lock_guard<std::mutex> lock(mutex_);
  // The file is reopened in append mode for each line and flushed under the lock, so the line is
  // in the file before the handler's answer goes out.
  std::ofstream out(file_, std::ios::binary | std::ios::app);
  out << line;
  out.flush();
  if (!out) std::fprintf(stderr, "vaultlift-backend: cannot append to %s\n", file_.c_str());
}

}  // namespace backend
