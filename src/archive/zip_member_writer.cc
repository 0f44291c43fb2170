/*
 * Opens a zip through the buffered file functions so that members can be added, and creates a new
 * archive when adding fails. It then writes members whose deflate stream the caller produces.
 * ZipMemberWriter passes the name, time, CRC-32, size and pack settings to an
 * EncryptedMemberWriter, then forwards raw pieces and the final size. Each failed call becomes a
 * ZipWriteError.
 */
#include "archive/zip_member_writer.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "archive/archive_password.h"
#include "archive/block_deflater.h"
#include "archive/buffered_zip_file_access.h"
#include "platform/file.h"

namespace archive {

bool ZipArchiveForAdding::Open(const std::string& path) {
  Close();
  zlib_filefunc64_def functions = buffer_.Functions();
  zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_ADDINZIP, nullptr, &functions);
  // A failed add means the file is missing or unreadable, and the second open replaces it with a
  // new archive.
  created_ = zip_ == nullptr;
  if (created_) zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  path_ = path;
  return zip_ != nullptr;
}

int ZipArchiveForAdding::Close() {
  if (zip_ == nullptr) return ZIP_OK;
  const int result = zipClose(zip_, nullptr);
  zip_ = nullptr;
  // Only a file created here is removed; an archive that was added to stays in place.
  if (result != ZIP_OK && created_) platform::RemoveFile(path_);
  return result;
}

ZipMemberWriter::ZipMemberWriter(zipFile archive, const std::string& name, std::uint32_t dosTime,
                                 std::uint64_t size, std::uint32_t crc)
    : writer_(archive) {
  zip_fileinfo info{};
  info.dosDate = dosTime;
  MemberSettings settings;
  settings.deflate = true;
  settings.callerDeflates = true;
  settings.level = kPackDeflateLevel;
  settings.memLevel = kPackMemLevel;
  settings.strategy = kPackStrategy;
  if (archive == nullptr ||
      writer_.Open(name.c_str(), info, kArchivePassword, crc, size, settings) != ZIP_OK) {
    throw ZipWriteError("zipOpenNewFileInZip3_64 failed.");
  }
}

void ZipMemberWriter::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Pieces are limited to what the unsigned count can hold. With a 32-bit unsigned, 5 GiB goes out
  // as 4 GiB - 1 and then 1 GiB + 1.
  constexpr std::size_t kMaxPiece = std::numeric_limits<unsigned>::max();
  // Because this is a do-while, a Write of zero bytes still makes one call with a count of 0.
  do {
    const std::size_t piece = std::min(size, kMaxPiece);
    if (writer_.Write(bytes, static_cast<unsigned>(piece)) != ZIP_OK) {
      throw ZipWriteError("zipWriteInFileInZip failed");
    }
    bytes += piece;
    size -= piece;
  } while (size != 0);
}

void ZipMemberWriter::Finish(std::uint64_t uncompressedSize) {
  if (writer_.CloseDeflated(uncompressedSize) != ZIP_OK) {
    throw ZipWriteError("zipCloseFileInZip failed.");
  }
}

}  // namespace archive
