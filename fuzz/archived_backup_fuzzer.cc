// Arbitrary bytes as an archived backup: the zip is written to a file, its members are listed as
// the zip library finds them, and each is copied out by name with the archive password, as the
// restore does. A member reported as delivered must have its directory's CRC-32 (and size).
#include <minizip/unzip.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/file_writer.h"
#include "archive/zip_file_access.h"
#include "fuzz_support.h"
#include "quarantine/backup/archived_backup.h"
#include "quarantine/backup/zip_member_compare.h"

namespace {

constexpr std::size_t kMostMembers = 16;
constexpr std::uint64_t kMostBytes = 64u << 20;  // a bomb is refused here, not run to its end

// Counts what it takes and keeps its CRC-32.
class CountingSink final : public archive::FileWriter {
 public:
  bool Open() override {
    fuzz::Check(!open_, "sink opened once");
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  bool Write(const void* data, std::uint32_t size) override {
    fuzz::Check(open_, "sink written while open");
    fuzz::Check(size > 0 && size <= 32768, "pieces of 1 to 32768 bytes");
    if (size_ + size > kMostBytes) return false;
    crc_ = crc32(crc_, static_cast<const Bytef*>(data), size);
    size_ += size;
    return true;
  }
  std::uint64_t size() const { return size_; }
  std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }
  bool open() const { return open_; }

 private:
  bool open_ = false;
  std::uint64_t size_ = 0;
  uLong crc_ = crc32(0L, Z_NULL, 0);
};

struct Member {
  std::string name;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

// The members as the zip library walks the central directory.
std::vector<Member> ListMembers(const std::string& path) {
  std::vector<Member> members;
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  std::unique_ptr<void, ZipCloser> zip(unzOpen2_64(path.c_str(), &functions));
  if (!zip) return members;
  for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK && members.size() < kMostMembers;
       status = unzGoToNextFile(zip.get())) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    std::vector<char> name(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(zip.get(), &info, name.data(), static_cast<uLong>(name.size()),
                                nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    members.push_back({std::string(name.data(), info.size_filename),
                       static_cast<std::uint32_t>(info.crc), info.uncompressed_size});
  }
  return members;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const std::string path = fuzz::ScratchPath("item.zip");
  fuzz::WriteWholeFile(path, data, size);

  const std::vector<Member> members = ListMembers(path);
  for (std::size_t n = 0; n < members.size(); ++n) {
    const Member& member = members[n];
    // Names compare as the restore compares them: the first equal one is the member found.
    bool earlierEqual = false;
    for (std::size_t k = 0; k < n && !earlierEqual; ++k) {
      earlierEqual = quarantine::ZipMemberNamesEqual(members[k].name, member.name);
    }
    CountingSink sink;
    const bool delivered = quarantine::CopyFromZIPFile(path, member.name, sink);
    fuzz::Check(!sink.open(), "sink closed after the copy");
    if (!delivered || earlierEqual) continue;
    fuzz::Check(sink.crc() == member.crc, "delivered member has its CRC-32");
    // Debian's minizip leaves 0xFFFFFFFF where the zip64 field holds the size.
    if (member.size != 0xFFFFFFFFu) {
      fuzz::Check(sink.size() == member.size, "delivered member has its size");
    }
  }
  // A member name that is not there is never found.
  CountingSink absent;
  if (quarantine::CopyFromZIPFile(path, "\x01no such member", absent)) {
    bool listed = false;
    for (const Member& member : members) {
      listed = listed || quarantine::ZipMemberNamesEqual(member.name, "\x01no such member");
    }
    fuzz::Check(listed || members.size() == kMostMembers, "an absent member is not found");
  }
  return 0;
}
