#include "sample_store/archived/archived_backup_writer.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>

#include "archive/zip_crypto.h"
#include "archive/zip_entry_name.h"
#include "archive/zip_file_access.h"
#include "platform/file.h"
#include "platform/locations.h"

namespace sample_store {
namespace {

constexpr uLong kEncryptedFlag = 1;
constexpr uLong kUtf8NamesFlag = 0x800;
// "Made by" Unix with a regular file's mode (0644): Info-ZIP's unzip translates the names of
// members made on MS-DOS from code page 437 even when they are flagged as UTF-8.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
constexpr uLong kRegularFileMode = 0100644u << 16;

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

// Raw deflate of `bytes` (window bits -15, memory level 8), or false.
bool Deflate(const std::string& bytes, std::string& out) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return false;
  }
  out.assign(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END;
}

// The member's stored bytes (compressed, then encrypted behind its 12-byte header) go through the
// zip library raw: see archive/zip_crypto.h for why the library does not encrypt them itself.
bool WriteMember(zipFile zip, const ZipMember& member, const ZipOptions& options) {
  const uLong crc = Crc32Of(member.bytes);
  std::string stored;
  if (options.deflate) {
    if (!Deflate(member.bytes, stored)) return false;
  } else {
    stored = member.bytes;
  }
  uLong flags = kUtf8NamesFlag;
  if (!options.password.empty()) {
    archive::ZipCipher cipher(options.password);
    const auto header = archive::MakeZipCryptoHeader(cipher, static_cast<std::uint32_t>(crc));
    cipher.Encrypt(reinterpret_cast<std::uint8_t*>(stored.data()), stored.size());
    stored.insert(0, reinterpret_cast<const char*>(header.data()), header.size());
    flags |= kEncryptedFlag;
  }
  zip_fileinfo info{};
  info.dosDate = options.dosDate;
  info.external_fa = kRegularFileMode;
  const int zip64 = member.bytes.size() >= 0xFFFFFFFFULL ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              options.deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 1,
                              -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, flags,
                              zip64) != ZIP_OK) {
    return false;
  }
  bool written = true;
  for (std::size_t done = 0; done < stored.size() && written;) {
    const auto piece = static_cast<unsigned>(std::min<std::size_t>(stored.size() - done, 1u << 20));
    written = zipWriteInFileInZip(zip, stored.data() + done, piece) == ZIP_OK;
    done += piece;
  }
  return zipCloseFileInZipRaw64(zip, member.bytes.size(), crc) == ZIP_OK && written;
}

}  // namespace

bool WriteEncryptedZip(const std::string& zipPath, const std::vector<ZipMember>& members,
                       const ZipOptions& options) {
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  zipFile zip = zipOpen2_64(zipPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const ZipMember& member : members) {
    if (!WriteMember(zip, member, options)) {
      ok = false;
      break;
    }
  }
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

}  // namespace sample_store
