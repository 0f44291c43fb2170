/*
 * Reads one member's data straight from the archive file. Open asks minizip for the current entry,
 * locates its stored bytes, checks the encryption header if the member is encrypted, and seeks to
 * the data. Read pulls raw bytes through ReadRaw, which decrypts them, and either returns them
 * directly for stored members or passes them through a raw inflate stream. The size and CRC-32 of
 * the output are accumulated and compared by Finish. Close resets the member state, so Open can be
 * called again for the next entry.
 */
#include "archive/zip_member_reader.h"

#include <algorithm>
#include <array>

#include "archive/zip_archive_start.h"
#include "archive/zip_member_location.h"
#include "archive/zip_record_bytes.h"

namespace archive {
namespace {

constexpr unsigned kInputSize = 32768;
constexpr std::uint16_t kEncryptedFlag = 1;
constexpr std::uint16_t kDataDescriptorFlag = 8;

}  // namespace

bool ZipMemberReader::OpenArchive() {
  if (!archive_.IsOpen()) {
    if (platform::OpenFile(archivePath_, platform::FileAccess::kRead,
                           platform::FileDisposition::kOpenExisting, platform::kShareRead,
                           archive_) != platform::kErrorSuccess) {
      return false;
    }
    // The zip's start is searched for only once per reader; if none is found, every later Open
    // fails without searching again.
    archiveStart_ = FindZipArchiveStart(archive_);
  }
  return archiveStart_.has_value();
}

bool ZipMemberReader::Open(std::string_view password) {
  Close();
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  ZipMemberLocation location;
  // unzGetOffset64 gives the current entry's position in the central directory, and
  // LocateZipMember reads the entry there.
  if (!OpenArchive() ||
      !LocateZipMember(archive_, *archiveStart_, unzGetOffset64(zip_), info, location)) {
    return false;
  }
  // Only method 0, stored, and deflate can be read.
  if (location.method != 0 && location.method != Z_DEFLATED) return false;
  std::uint64_t dataPosition = location.dataPosition;
  std::uint64_t storedSize = location.compressedSize;
  // The compressed size includes the 12-byte encryption header, so a smaller member is refused and
  // the header is taken off before the data.
  if ((location.flags & kEncryptedFlag) != 0) {
    std::array<std::uint8_t, kZipCryptoHeaderSize> header{};
    if (storedSize < header.size() ||
        !ReadZipBytes(archive_, dataPosition, header.data(), header.size())) {
      return false;
    }
    dataPosition += header.size();
    storedSize -= header.size();
    // A new cipher for each member; its keys advance through the header and then through the data.
    cipher_.emplace(password);
    // With a data descriptor the writer did not know the CRC yet and checks the DOS time instead.
    const std::uint32_t check = (location.flags & kDataDescriptorFlag) != 0
                                    ? (location.dosDate & 0xFFFFu) << 16
                                    : location.crc;
    if (!OpenZipCryptoHeader(*cipher_, header, check)) {
      Close();
      return false;
    }
  }
  std::int64_t reached = 0;
  if (archive_.Seek(static_cast<std::int64_t>(dataPosition), platform::SeekOrigin::kBegin,
                    reached) != platform::kErrorSuccess) {
    Close();
    return false;
  }
  open_ = true;
  deflated_ = location.method == Z_DEFLATED;
  storedLeft_ = storedSize;
  expectedSize_ = location.uncompressedSize;
  expectedCrc_ = location.crc;
  crc_ = crc32(0L, Z_NULL, 0);
  if (deflated_) {
    // Negative window bits select raw deflate with no zlib header or trailer, which is how zip
    // stores its members.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
      Close();
      return false;
    }
    inflating_ = true;
    // Only deflated members need the input buffer.
    input_.assign(kInputSize, 0);
  }
  return true;
}

int ZipMemberReader::ReadRaw(std::uint8_t* buffer, unsigned size) {
  // The read never goes past the member's stored bytes, so bytes of the record that follows are
  // never taken in.
  const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, storedLeft_));
  if (wanted == 0) return 0;
  std::uint32_t got = 0;
  // A file that ends inside the member is damaged, as is one that cannot be read.
  if (archive_.Read(buffer, wanted, got) != platform::kErrorSuccess || got == 0) return UNZ_ERRNO;
  storedLeft_ -= got;
  if (cipher_) cipher_->Decrypt(buffer, got);
  return static_cast<int>(got);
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
  // Caps one call at 32768 * 1024 = 32 MiB, so the count always fits in the int result.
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
    // Loops until inflate produces at least one byte. A chunk of input that yields nothing simply
    // pulls in the next one, so a positive result is never zero bytes.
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
        // If the stream ended without new output, the member is complete now. Otherwise these
        // bytes are returned and the next call runs Finish.
        if (stream_.avail_out == size) return Finish();
        break;
      }
      if (status != Z_OK) return kDataError;
    }
    done = static_cast<int>(size - stream_.avail_out);
  }
  produced_ += static_cast<std::uint64_t>(done);
  // Output beyond the size in the directory fails right away, without waiting for the end of the
  // stream.
  if (produced_ > expectedSize_) return kCheckError;
  crc_ = crc32(crc_, out, static_cast<uInt>(done));
  return done;
}

void ZipMemberReader::Close() {
  if (inflating_) inflateEnd(&stream_);
  inflating_ = false;
  // Zeroing the stream clears its allocator fields before the next inflateInit2.
  stream_ = z_stream{};
  open_ = false;
  ended_ = false;
  streamEnded_ = false;
  cipher_.reset();
  storedLeft_ = 0;
  produced_ = 0;
}

}  // namespace archive
