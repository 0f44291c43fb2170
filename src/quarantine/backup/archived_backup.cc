#include "quarantine/backup/archived_backup.h"

#include <minizip/unzip.h>

#include <memory>
#include <vector>

#include "archive/archive_password.h"
#include "archive/zip_file_access.h"
#include "archive/zip_member_reader.h"
#include "quarantine/backup/zip_member_compare.h"

namespace quarantine {
namespace {

constexpr unsigned kPieceSize = 32768;

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipReader = std::unique_ptr<void, ZipCloser>;

// Makes the matching member the current one. Debian's minizip has no comparison callback in
// unzLocateFile, so the central directory is walked here.
bool LocateMember(unzFile zip, const std::string& memberName) {
  std::vector<char> name;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return false;
    }
    name.assign(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr,
                                0, nullptr, 0) != UNZ_OK) {
      return false;
    }
    if (ZipMemberNamesEqual(std::string_view(name.data(), info.size_filename), memberName)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool CopyFromZIPFile(const std::string& archivePath, const std::string& memberName,
                     archive::FileWriter& sink) {
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  ZipReader zip(unzOpen2_64(archivePath.c_str(), &functions));
  if (!zip) return false;
  if (!LocateMember(zip.get(), memberName)) return false;
  // The member is read, decrypted and inflated here rather than by unzOpenCurrentFilePassword,
  // which Debian's minizip does not support (see archive/zip_crypto.h), and past 4 GiB does not
  // read right (see archive/zip_member_location.h).
  archive::ZipMemberReader member(zip.get(), archivePath);
  if (!member.Open(archive::kArchivePassword)) return false;
  if (!sink.Open()) return false;

  std::vector<char> piece(kPieceSize, '\0');
  int got = 0;
  while ((got = member.Read(piece.data(), kPieceSize)) > 0) {
    if (!sink.Write(piece.data(), static_cast<std::uint32_t>(got))) break;
  }
  // A read of exactly 0 is the member's end, reported only after its size and CRC-32 matched: a
  // wrong password that slipped past the check byte, or damaged data, never counts as delivered.
  const bool delivered = got == 0;
  sink.Close();
  member.Close();
  return delivered;
}

bool ZipMemberDeclaredSize(const std::string& archivePath, const std::string& memberName,
                           std::uint64_t& size) {
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  ZipReader zip(unzOpen2_64(archivePath.c_str(), &functions));
  if (!zip || !LocateMember(zip.get(), memberName)) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  size = info.uncompressed_size;
  return true;
}

}  // namespace quarantine
