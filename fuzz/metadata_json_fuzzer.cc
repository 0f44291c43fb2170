// Arbitrary names and values through the metadata file's writer: name/value pairs as JSON
// strings, and a FileList whose entries the writer makes from file rows (original path, times,
// actor process) and restored files. The file is parsed back with nlohmann-json and every text
// must come back as it went in (ill-formed UTF-8 only as well-formed text), the digests must be
// those OpenSSL computes, and every line must end with CR LF.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "package/json_text.h"
#include "package/metadata_writer.h"
#include "quarantine/backup/file_rows.h"

namespace {

// At most 8 pairs and 4 files; their count bytes are taken modulo 9 and 5, so 0 is possible.
constexpr std::size_t kMostPairs = 8;
constexpr std::size_t kMostFiles = 4;

// Keeps what went into each file row and restored file, for comparison with the parsed FileList.
struct FileCase {
  std::string originalPath;
  std::string actor;
  // Create, modify and access time, in the order the row columns and the JSON members use.
  std::int64_t times[3] = {};
  std::string content;
};

// Lower-case hex, high nibble first: byte 0x3a gives "3a".
std::string Hex(const unsigned char* bytes, unsigned size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned n = 0; n < size; ++n) {
    text += kDigits[bytes[n] >> 4];
    text += kDigits[bytes[n] & 15];
  }
  return text;
}

std::string Digest(const EVP_MD* kind, const std::string& bytes) {
  // Empty content is expected as "N/A" rather than the digest of zero bytes.
  if (bytes.empty()) return "N/A";
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // EVP_Digest returns 1 on success.
  fuzz::Check(EVP_Digest(bytes.data(), bytes.size(), out, &size, kind, nullptr) == 1, "digest");
  return Hex(out, size);
}

std::string Replaced(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

// A written text against the text that went in.
void CheckText(const nlohmann::json& value, const std::string& expected, const char* what) {
  fuzz::Check(value.is_string(), what);
  // Ill-formed input is only required to come back as a string, not as the same bytes.
  if (fuzz::IsWellFormedUtf8(expected)) fuzz::Check(value.get<std::string>() == expected, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 64 KiB (1 << 16 = 65536 bytes) are skipped.
  if (size > 1 << 16) return 0;
  fuzz::InputPieces input(data, size);
  std::vector<std::pair<std::string, std::string>> pairs(input.Byte() % (kMostPairs + 1));
  for (auto& [name, value] : pairs) {
    name = input.Piece();
    value = input.Piece();
  }
  std::vector<FileCase> files(input.Byte() % (kMostFiles + 1));
  quarantine::FileRows rows;
  for (FileCase& file : files) {
    file.originalPath = input.Piece();
    file.actor = input.Piece();
    for (std::int64_t& time : file.times) {
      // Each time is made of two 32-bit numbers, one shifted into the high half, so any 64-bit
      // value, negative ones included, can occur.
      time = static_cast<std::int64_t>(static_cast<std::uint64_t>(input.Number()) << 32 |
                                       input.Number());
    }
    file.content = input.Piece();
    // Only the path, actor and time columns of the 12 are filled.
    auto row = std::make_unique<quarantine::SqlRow>(12);
    (*row)[quarantine::kFileOriginalPath] = quarantine::SqlValue::FromText(file.originalPath);
    (*row)[quarantine::kFileActorProcessName] = quarantine::SqlValue::FromText(file.actor);
    (*row)[quarantine::kFileCreateTime] = quarantine::SqlValue::FromInteger(file.times[0]);
    (*row)[quarantine::kFileModifyTime] = quarantine::SqlValue::FromInteger(file.times[1]);
    (*row)[quarantine::kFileAccessTime] = quarantine::SqlValue::FromInteger(file.times[2]);
    rows.push_back(std::move(row));
  }

  const std::string path = fuzz::ScratchPath("quarantined_metadata.json");
  package::MetadataWriter out;
  fuzz::Check(out.Open(path) == platform::kErrorSuccess, "metadata file opened");
  // Write takes raw text; JsonString quotes each name and value, and each pair is put on its own
  // line, the first after "\n" and the others after ",\n".
  out.Write("{\n\t\"Pairs\" : [");
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    out.Write(std::string(n == 0 ? "\n" : ",\n") + "\t\t{ " + package::JsonString(pairs[n].first) +
              " : " + package::JsonString(pairs[n].second) + " }");
  }
  out.Write("\n\t],\n");
  // StartFileList, one FileRestored per file row, then EndFileList; each restored file is written
  // before FileRestored so that its content is on disk when the entry is made.
  out.StartFileList();
  for (std::size_t n = 0; n < files.size(); ++n) {
    const std::string restored = fuzz::ScratchPath("restored" + std::to_string(n));
    fuzz::WriteWholeFile(restored, reinterpret_cast<const std::uint8_t*>(files[n].content.data()),
                         files[n].content.size());
    out.FileRestored(rows, n, restored);
  }
  out.EndFileList();
  out.Write("}\n");
  // Close's result is checked because the file is read back right after.
  fuzz::Check(out.Close(), "metadata file written");

  std::string text;
  fuzz::Check(fuzz::ReadWholeFile(path, text), "metadata file read back");
  // Every '\n' must follow a '\r'; a '\n' at position 0 fails as well.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    fuzz::Check(at > 0 && text[at - 1] == '\r', "every line ends with CR LF");
  }
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    // A parse failure ends the run with the parser's own message.
    fuzz::Check(false, error.what());
  }

  const nlohmann::json& written = document.at("Pairs");
  fuzz::Check(written.is_array() && written.size() == pairs.size(), "every pair written");
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    fuzz::Check(written[n].is_object() && written[n].size() == 1, "a pair is one member");
    const auto member = written[n].begin();
    // Names are compared only when well-formed, as values are in CheckText.
    if (fuzz::IsWellFormedUtf8(pairs[n].first)) {
      fuzz::Check(member.key() == pairs[n].first, "a name comes back as written");
    }
    CheckText(member.value(), pairs[n].second, "a value comes back as written");
  }

  const nlohmann::json& list = document.at("FileList");
  fuzz::Check(list.is_array() && list.size() == files.size(), "every file listed");
  for (std::size_t n = 0; n < files.size(); ++n) {
    const nlohmann::json& entry = list[n];
    const FileCase& file = files[n];
    // Exactly seven members: FileName, ActorProcessName, the three times and the two digests.
    fuzz::Check(entry.is_object() && entry.size() == 7, "a file entry has its seven members");
    // Backslashes become slashes and the text after the last '/' is kept; with no '/', npos + 1
    // wraps to 0 and the whole path is kept: "C:\d\a.txt" gives "a.txt".
    const std::string slashed = Replaced(file.originalPath, '\\', '/');
    CheckText(entry.at("FileName"), slashed.substr(slashed.rfind('/') + 1),
              "the file name is the original path's last component");
    CheckText(entry.at("ActorProcessName"), Replaced(file.actor, '\\', '/'),
              "the actor process comes back with forward slashes");
    const char* times[] = {"CreateTime", "ModifyTime", "AccessTime"};
    for (int k = 0; k < 3; ++k) {
      const nlohmann::json& time = entry.at(times[k]);
      fuzz::Check(time.is_number_integer() && time.get<std::int64_t>() == file.times[k],
                  "a file time comes back as written");
    }
    // The member is compared directly with the expected hex text or "N/A".
    fuzz::Check(entry.at("MD5") == Digest(EVP_md5(), file.content), "MD5 as OpenSSL computes it");
    fuzz::Check(entry.at("SHA256") == Digest(EVP_sha256(), file.content),
                "SHA-256 as OpenSSL computes it");
  }
  return 0;
}
