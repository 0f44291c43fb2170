/*
 * Writes one member through the zip library in raw mode. Open starts the entry and, when a
 * password is given, writes an encryption header built from a CRC-32 supplied up front. Write
 * either deflates the data itself or passes it on as given, and Put encrypts every byte in place
 * before the library gets it. Close finishes the deflate stream and closes the entry, and the
 * first error is kept in error_ and returned from then on.
 */
#include "archive/encrypted_member_writer.h"

#include <algorithm>

namespace archive {
namespace {

constexpr unsigned kOutputSize = 32768;
constexpr uLong kEncryptedFlag = 1;

}  // namespace

int EncryptedMemberWriter::Open(const char* name, const zip_fileinfo& info,
                                std::string_view password, std::uint32_t crc, std::uint64_t size,
                                const MemberSettings& settings) {
  // Any entry still open is closed first, so one writer can be reused member after member.
  Close();
  error_ = ZIP_OK;
  written_ = 0;
  crc_ = crc;
  const uLong flags = settings.extraFlags | (password.empty() ? 0 : kEncryptedFlag);
  // Sizes from 0xFFFFFFFF up do not fit the 32-bit size fields, so such an entry is opened with
  // Zip64 extras.
  const int zip64 = size >= 0xFFFFFFFFULL ? 1 : 0;
  int result = zipOpenNewFileInZip4_64(zip_, name, &info, nullptr, 0, nullptr, 0, nullptr,
                                       settings.deflate ? Z_DEFLATED : 0, settings.level, 1,
                                       -MAX_WBITS, settings.memLevel, settings.strategy, nullptr, 0,
                                       settings.versionMadeBy, flags, zip64);
  if (result != ZIP_OK) return result;
  open_ = true;
  // With callerDeflates the data arrives already compressed and takes the stored path of Write.
  if (settings.deflate && !settings.callerDeflates) {
    if (deflateInit2(&stream_, settings.level, Z_DEFLATED, -MAX_WBITS, settings.memLevel,
                     settings.strategy) != Z_OK) {
      error_ = ZIP_INTERNALERROR;
      Close();
      return ZIP_INTERNALERROR;
    }
    deflating_ = true;
    output_.assign(kOutputSize, 0);
  }
  if (!password.empty()) {
    cipher_.emplace(password);
    auto header = MakeZipCryptoHeader(*cipher_, crc);
    result = zipWriteInFileInZip(zip_, header.data(), static_cast<unsigned>(header.size()));
    if (result != ZIP_OK) {
      error_ = result;
      // open_ is already set, so Close ends the library's entry too.
      Close();
      return result;
    }
  }
  return ZIP_OK;
}

int EncryptedMemberWriter::Put(std::uint8_t* bytes, unsigned size) {
  if (size == 0) return ZIP_OK;
  if (cipher_) cipher_->Encrypt(bytes, size);
  return zipWriteInFileInZip(zip_, bytes, size);
}

int EncryptedMemberWriter::Deflate(int flush) {
  for (;;) {
    stream_.next_out = output_.data();
    stream_.avail_out = kOutputSize;
    const int status = deflate(&stream_, flush);
    if (status == Z_STREAM_ERROR) return ZIP_INTERNALERROR;
    const int result = Put(output_.data(), kOutputSize - stream_.avail_out);
    if (result != ZIP_OK) return result;
    // Z_FINISH loops until the stream ends; any other flush stops once a call leaves room in
    // output_, which means deflate had nothing more to give.
    if (flush == Z_FINISH) {
      if (status == Z_STREAM_END) return ZIP_OK;
      if (status == Z_BUF_ERROR && stream_.avail_out != 0) return ZIP_INTERNALERROR;  // stuck
    } else if (stream_.avail_out != 0) {
      return ZIP_OK;  // all input taken, no output pending
    }
  }
}

int EncryptedMemberWriter::Write(const void* data, unsigned size) {
  if (!open_) return ZIP_PARAMERROR;
  if (error_ != ZIP_OK) return error_;
  if (size == 0) return ZIP_OK;
  if (deflating_) {
    stream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream_.avail_in = size;
    error_ = Deflate(Z_NO_FLUSH);
  } else {
    // Encryption works in place, so stored (or caller-deflated) data goes through a copy.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (unsigned done = 0; done < size && error_ == ZIP_OK;) {
      const unsigned piece = std::min(size - done, kOutputSize);
      scratch_.assign(bytes + done, bytes + done + piece);
      error_ = Put(scratch_.data(), piece);
      done += piece;
    }
  }
  // written_ counts the bytes passed in, not the bytes produced, and Close hands it to the library
  // as the uncompressed size.
  if (error_ == ZIP_OK) written_ += size;
  return error_;
}

int EncryptedMemberWriter::Close() {
  if (!open_) return error_;
  if (deflating_) {
    // The stream is finished only when no earlier error occurred, but its zlib state is freed
    // either way.
    if (error_ == ZIP_OK) error_ = Deflate(Z_FINISH);
    deflateEnd(&stream_);
    stream_ = z_stream{};
    deflating_ = false;
  }
  const int closed = zipCloseFileInZipRaw64(zip_, written_, crc_);
  if (error_ == ZIP_OK) error_ = closed;
  open_ = false;
  cipher_.reset();
  return error_;
}

}  // namespace archive
