#include "archive/zip_member_reader.h"

namespace archive {
namespace {

constexpr unsigned kInputSize = 32768;
constexpr uLong kEncryptedFlag = 1;
constexpr uLong kDataDescriptorFlag = 8;

}  // namespace

bool ZipMemberReader::Open(std::string_view password) {
  Close();
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return false;
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) return false;
  open_ = true;
  deflated_ = info.compression_method == Z_DEFLATED;
  expectedSize_ = info.uncompressed_size;
  expectedCrc_ = static_cast<std::uint32_t>(info.crc);
  crc_ = crc32(0L, Z_NULL, 0);

  if ((info.flag & kEncryptedFlag) != 0) {
    cipher_.emplace(password);
    std::array<std::uint8_t, kZipCryptoHeaderSize> header{};
    if (unzReadCurrentFile(zip_, header.data(), header.size()) != static_cast<int>(header.size())) {
      Close();
      return false;
    }
    // With a data descriptor the writer did not know the CRC yet and checks the DOS time instead.
    const std::uint32_t check = (info.flag & kDataDescriptorFlag) != 0
                                    ? static_cast<std::uint32_t>((info.dosDate & 0xFFFFu) << 16)
                                    : expectedCrc_;
    if (!OpenZipCryptoHeader(*cipher_, header, check)) {
      Close();
      return false;
    }
  }
  if (deflated_) {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
      Close();
      return false;
    }
    inflating_ = true;
    input_.assign(kInputSize, 0);
  }
  return true;
}

int ZipMemberReader::ReadRaw(std::uint8_t* buffer, unsigned size) {
  const int got = unzReadCurrentFile(zip_, buffer, size);
  if (got > 0 && cipher_) cipher_->Decrypt(buffer, static_cast<std::size_t>(got));
  return got;
}

int ZipMemberReader::Finish() {
  ended_ = true;
  return produced_ == expectedSize_ && static_cast<std::uint32_t>(crc_) == expectedCrc_
             ? 0
             : kCheckError;
}

int ZipMemberReader::Read(void* buffer, unsigned size) {
  if (!open_) return UNZ_PARAMERROR;
  if (size == 0) return UNZ_PARAMERROR;  // 0 would read as the end of the member
  if (ended_) return 0;
  if (size > kInputSize * 1024) size = kInputSize * 1024;
  auto* out = static_cast<std::uint8_t*>(buffer);
  int done = 0;
  if (!deflated_) {
    done = ReadRaw(out, size);
    if (done < 0) return done;
    if (done == 0) return Finish();
  } else if (streamEnded_) {
    return Finish();
  } else {
    stream_.next_out = out;
    stream_.avail_out = size;
    while (stream_.avail_out == size) {
      if (stream_.avail_in == 0) {
        const int got = ReadRaw(input_.data(), kInputSize);
        if (got < 0) return got;
        if (got == 0) return kDataError;  // the stored data ended inside the deflate stream
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(got);
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        streamEnded_ = true;
        if (stream_.avail_out == size) return Finish();
        break;
      }
      if (status != Z_OK) return kDataError;
    }
    done = static_cast<int>(size - stream_.avail_out);
  }
  produced_ += static_cast<std::uint64_t>(done);
  if (produced_ > expectedSize_) return kCheckError;
  crc_ = crc32(crc_, out, static_cast<uInt>(done));
  return done;
}

void ZipMemberReader::Close() {
  if (inflating_) inflateEnd(&stream_);
  inflating_ = false;
  stream_ = z_stream{};
  if (open_) unzCloseCurrentFile(zip_);
  open_ = false;
  ended_ = false;
  streamEnded_ = false;
  cipher_.reset();
  produced_ = 0;
}

}  // namespace archive
