// The archive a packer adds to, and the writer of one member in it. Members are deflated by the
// caller (on several threads) and encrypted here with the archive password; the encryption
// header's check bytes come from the CRC-32 known before the member is opened.
#pragma once

#include <minizip/zip.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "archive/buffered_zip_file_access.h"
#include "archive/encrypted_member_writer.h"

namespace archive {

// A zip open for adding members: an existing archive keeps its members (and comment); a missing
// file, or one that is not a readable archive, is replaced by a new archive. Closed (central
// directory written) by Close or when the object goes away.
class ZipArchiveForAdding {
 public:
  ZipArchiveForAdding() = default;
  ZipArchiveForAdding(const ZipArchiveForAdding&) = delete;
  ZipArchiveForAdding& operator=(const ZipArchiveForAdding&) = delete;
  ~ZipArchiveForAdding() { Close(); }

  // Opens the archive at `path` (UTF-8) through the zip file functions. False when neither adding
  // nor creating worked.
  bool Open(const std::string& path);
  bool IsOpen() const { return zip_ != nullptr; }
  zipFile get() const { return zip_; }

  // Writes out what the library has handed over so far. True when the archive is open and every
  // write to it succeeded: only then may a member be opened (see buffered_zip_file_access.h).
  bool ReadyForMember() { return zip_ != nullptr && buffer_.WriteOut(); }

  // ZIP_OK or the zip library's error; ZIP_OK when nothing is open. An archive this object created
  // that could not be closed whole is removed: it is no readable archive, and a later run would
  // take the file for a finished one.
  int Close();

 private:
  ZipWriteBuffer buffer_;  // declared first: the library's handle uses it until zipClose
  zipFile zip_ = nullptr;
  std::string path_;
  bool created_ = false;  // a new archive, not one added to
};

// What the member writer raises; the text says which zip library call failed.
class ZipWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ZipMemberWriter {
 public:
  // Opens the member `name` (UTF-8) in `archive`: deflated at level 3, encrypted, time stamp
  // `dosTime` (DOS date in the high 16 bits), attributes 0, no extra field but Zip64 when `size` is
  // 0xFFFFFFFF or more. Raises "zipOpenNewFileInZip3_64 failed.".
  ZipMemberWriter(zipFile archive, const std::string& name, std::uint32_t dosTime,
                  std::uint64_t size, std::uint32_t crc);
  ZipMemberWriter(const ZipMemberWriter&) = delete;
  ZipMemberWriter& operator=(const ZipMemberWriter&) = delete;
  // Closes the member if Finish did not; the result is not examined.
  ~ZipMemberWriter() = default;

  // Appends the next piece of the member's raw deflate stream. Raises
  // "zipWriteInFileInZip failed".
  void Write(const void* data, std::size_t size);

  // Closes the member, recording `uncompressedSize`. Raises "zipCloseFileInZip failed.".
  void Finish(std::uint64_t uncompressedSize);

 private:
  EncryptedMemberWriter writer_;
};

}  // namespace archive
