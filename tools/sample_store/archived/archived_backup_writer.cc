/*
 * Builds encrypted zip archives with minizip: each member gets a precomputed CRC, the UTF-8 name
 * flag, a Unix "made by" value and a regular-file mode, and is written in pieces through the
 * encrypted member writer. WriteEncryptedZip drives the member writes over one open archive, while
 * the two backup writers turn file lists or index rows into members and archive paths, creating
 * the target folder first.
 */
#include "sample_store/archived/archived_backup_writer.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <map>

#include "archive/encrypted_member_writer.h"
#include "archive/zip_entry_name.h"
#include "archive/zip_file_access.h"
#include "platform/file.h"
#include "platform/locations.h"

namespace sample_store {
namespace {

constexpr uLong kUtf8NamesFlag = 0x800;
// "Made by" Unix with a regular file's mode (0644): Info-ZIP's unzip translates the names of
// members made on MS-DOS from code page 437 even when they are flagged as UTF-8.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
// The Unix mode sits in the upper 16 bits of the external attributes.
constexpr uLong kRegularFileMode = 0100644u << 16;

// The CRC of the whole member is needed up front because Open takes it together with the size;
// crc32 accepts 32-bit lengths, so a 3 GiB string is fed as three pieces of 1 GiB.
uLong Crc32Of(const std::string& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  for (std::size_t done = 0; done < bytes.size();) {  // crc32 takes 32-bit lengths
    const auto piece = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    crc = crc32(crc, data + done, piece);
    done += piece;
  }
  return crc;
}

bool WriteMember(zipFile zip, const ZipMember& member, const ZipOptions& options) {
  zip_fileinfo info{};
  info.dosDate = options.dosDate;
  info.external_fa = kRegularFileMode;
  archive::MemberSettings settings;
  settings.deflate = options.deflate;
  settings.versionMadeBy = kMadeByUnix;
  settings.extraFlags = kUtf8NamesFlag;
  archive::EncryptedMemberWriter writer(zip);
  if (writer.Open(member.name.c_str(), info, options.password,
                  static_cast<std::uint32_t>(Crc32Of(member.bytes)), member.bytes.size(),
                  settings) != ZIP_OK) {
    return false;
  }
  // Data goes to the writer in pieces of at most 1 MiB; after a failed write the loop stops, but
  // Close still runs so the member is closed.
  for (std::size_t done = 0; done < member.bytes.size();) {
    const auto piece =
        static_cast<unsigned>(std::min<std::size_t>(member.bytes.size() - done, 1u << 20));
    if (writer.Write(member.bytes.data() + done, piece) != ZIP_OK) break;
    done += piece;
  }
  return writer.Close() == ZIP_OK;
}

}  // namespace

bool WriteEncryptedZip(const std::string& zipPath, const std::vector<ZipMember>& members,
                       const ZipOptions& options) {
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  // APPEND_STATUS_CREATE starts a new archive in place of any existing file.
  zipFile zip = zipOpen2_64(zipPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const ZipMember& member : members) {
    if (!WriteMember(zip, member, options)) {
      ok = false;
      break;
    }
  }
  // zipClose runs even after a member failed, so the archive is closed whenever it was opened; an
  // empty member list yields an archive with no entries.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::string ArchivedBackupPath(const std::string& quarantineFolder, const std::string& itemIdText) {
  return platform::JoinHostPath(platform::JoinHostPath(quarantineFolder, "quarantine"),
                                itemIdText + ".zip");
}

std::string WriteArchivedBackup(const std::string& quarantineFolder, const std::string& itemIdText,
                                const std::vector<std::pair<std::string, std::string>>& files) {
  const platform::Win32Error made =
      platform::MakeDirectory(platform::JoinHostPath(quarantineFolder, "quarantine"));
  // Only the one "quarantine" level is created; an existing folder is accepted.
  if (made != platform::kErrorSuccess && made != platform::kErrorAlreadyExists) return {};
  std::vector<ZipMember> members;
  members.reserve(files.size());
  for (const auto& [originalPath, bytes] : files) {
    std::string name = originalPath;
    archive::MakeZipEntryName(name);  // a path it cannot shorten is stored as it comes back
    members.push_back({std::move(name), bytes});
  }
  const std::string path = ArchivedBackupPath(quarantineFolder, itemIdText);
  return WriteEncryptedZip(path, members) ? path : std::string();
}

bool WriteArchivedBackups(const std::vector<SampleItem>& items, std::string* error) {
  for (const SampleItem& item : items) {
    // backupFilename -> members by itemIndex
    std::map<std::string, std::map<std::int64_t, ZipMember>> backups;
    for (const SampleFile& file : item.files) {
      // Only archived-backup rows (bupOrSql 1) become members; legacy rows are skipped.
      if (file.row.bupOrSql != 1) continue;
      std::string name = file.memberName;
      if (name.empty()) {
        name = file.row.originalPath;
        archive::MakeZipEntryName(name);  // a path it cannot shorten is stored as it comes back
      }
      // Keyed by archive path and then itemIndex, so members come out in ascending itemIndex order
      // and a repeated itemIndex keeps the last row.
      backups[file.row.backupFilename][file.row.itemIndex] = {name, file.content};
    }
    for (const auto& [path, byIndex] : backups) {
      const std::size_t cut = path.find_last_of(platform::kHostPathSeparator);
      // Only the archive's immediate parent is created and its result is ignored; a missing
      // grandparent then shows up as the zip write failing.
      if (cut != std::string::npos && cut > 0) (void)platform::MakeDirectory(path.substr(0, cut));
      std::vector<ZipMember> members;
      for (const auto& [index, member] : byIndex) members.push_back(member);
      if (!WriteEncryptedZip(path, members)) {
        if (error != nullptr) *error = "cannot write " + path;
        return false;
      }
    }
  }
  return true;
}

}  // namespace sample_store
