/*
 * Lets a test steer and inspect a backend through files in its folder alone. Ports come from small
 * text files, the script is swapped whole through a temporary file and a rename, and the journal
 * is read line by line, each line split on tabs and turned into a BackendRequest by
 * ParseJournalLine. JournalSince lets a test count the lines before acting and read only those
 * added after. Sha256HexForTest gives a digest in the same lower-case hex the journal records, so
 * a test can match a sent body to its entry.
 */
#include "support/backend_folder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "archive/sha256.h"
#include "support/temp_dir.h"

namespace testing_support {
namespace {

// A journal field back to its text: "-" is empty, %XX is the byte XX.
std::string FieldText(const std::string& field) {
  // Only a field that is exactly "-" means empty; a "-" inside a longer field is kept as it is.
  if (field == "-") return "";
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    unsigned value = 0;
    // An escape is decoded only when two characters follow the '%' and sscanf reads a hex value
    // from them; otherwise the '%' is copied as it is. Example: "a%20b" gives 'a', the byte 0x20,
    // 'b'.
    if (field[i] == '%' && i + 2 < field.size() &&
        std::sscanf(field.substr(i + 1, 2).c_str(), "%2x", &value) == 1) {
      text += static_cast<char>(value);
      // Skips the two digits just read; the loop's ++i then moves past them.
      i += 2;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Splits on '\n' and drops one trailing '\r', so LF and CR LF files give the same lines. A last
// line without a newline is still returned, and a missing file gives no lines.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Replaces `path` through a temporary file and a rename, so that the backend never reads half.
void ReplaceFile(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary file sits next to the target, so the rename stays within one folder.
  auto temporary = path;
  temporary += ".new";
  WriteFileBytes(temporary, bytes);
  // The rename replaces any file already at `path`.
  std::filesystem::rename(temporary, path);
}

}  // namespace

std::optional<BackendRequest> ParseJournalLine(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    // On the last field find gives npos, and substr with that length takes the rest of the line.
    const auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  // A line must have exactly 11 fields. A number field that stoi or stoull cannot read also gives
  // nullopt.
  if (fields.size() != 11) return std::nullopt;
  BackendRequest request;
  try {
    request.sequence = std::stoi(fields[0]);
    request.size = std::stoull(fields[4]);
    request.status = std::stoi(fields[8]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // listener and sha256 are taken raw; the other text fields go through FieldText.
  request.listener = fields[1];
  request.method = FieldText(fields[2]);
  request.target = FieldText(fields[3]);
  request.sha256 = fields[5];
  request.user = FieldText(fields[6]);
  request.credentials = FieldText(fields[7]);
  request.stored = FieldText(fields[9]);
  request.userAgent = FieldText(fields[10]);
  return request;
}

int BackendFolder::ReadPort(const char* name) const {
  std::ifstream in(folder_ / name);
  int port = 0;
  // A missing file or text that is not a number fails the read and gives 0.
  if (!(in >> port)) return 0;
  return port;
}

int BackendFolder::HttpsPort() const { return ReadPort("https-port"); }
int BackendFolder::HttpPort() const { return ReadPort("http-port"); }
int BackendFolder::SilentPort() const { return ReadPort("silent-port"); }

std::string BackendFolder::EndpointUrl(const std::string& host) const {
  // With no port file the URL carries port 0.
  return "https://" + host + ":" + std::to_string(HttpsPort()) + "/norvane_pickwell";
}

std::string BackendFolder::FileUrl(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(HttpPort()) + "/" + name;
}

void BackendFolder::SetScript(const std::vector<std::string>& lines) const {
  std::string text;
  // Every line gets its own newline, so an empty list writes an empty file.
  for (const auto& line : lines) text += line + "\n";
  ReplaceFile(folder_ / "script", text);
}

std::vector<std::string> BackendFolder::RemainingScript() const {
  std::vector<std::string> remaining;
  for (const auto& line : ReadLines(folder_ / "script")) {
    // Keeps lines that hold a non-blank character and do not start with '#'. Only the first
    // character is checked, so an indented "#" line is kept.
    if (line.find_first_not_of(" \t") != std::string::npos && line[0] != '#') {
      remaining.push_back(line);
    }
  }
  return remaining;
}

std::vector<BackendRequest> BackendFolder::Journal() const { return JournalSince(0); }

std::vector<BackendRequest> BackendFolder::JournalSince(std::size_t mark) const {
  std::vector<BackendRequest> requests;
  const auto lines = ReadLines(folder_ / "journal.txt");
  // A mark at or past the end gives an empty list.
  for (std::size_t i = mark; i < lines.size(); ++i) {
    auto request = ParseJournalLine(lines[i]);
    // A line that does not parse stays visible as an entry with sequence 0, so that a check on
    // the count or the fields fails instead of skipping it.
    requests.push_back(request ? *request : BackendRequest{});
  }
  return requests;
}

std::string BackendFolder::StoredBody(const BackendRequest& request) const {
  // An empty name means no body was stored, and received/ is not read.
  if (request.stored.empty()) return "";
  return ReadFileBytes(folder_ / "received" / request.stored);
}

void BackendFolder::ServeFile(const std::string& name, const std::string& bytes) const {
  ReplaceFile(folder_ / "www" / name, bytes);
}

std::string Sha256HexForTest(const std::string& bytes) {
  archive::SHA256 sha;
  sha.Update(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  sha.Final();
  std::string hex;
  // Each digest byte becomes two lower-case hex digits, e.g. 0x0a becomes "0a".
  for (std::size_t i = 0; i < archive::SHA256::kDigestSize; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", sha.digest()[i]);
    hex += two;
  }
  return hex;
}

}  // namespace testing_support
