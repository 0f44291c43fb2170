// Arbitrary bytes as a legacy backup (a compound file): opened with its description, every
// listed key of the description read, every stream restored into a scratch folder and compared
// with the stream's unscrambled bytes, then the first "File_N" streams restored as the restore of
// an item's rows does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/compound_file.h"
#include "quarantine/backup/cfg_ball.h"
#include "quarantine/backup/file_rows.h"
#include "quarantine/backup/legacy_backup.h"
#include "quarantine/backup/restore_legacy_file.h"

namespace {

// At most 16 streams are restored per input, and a stream read for comparison is given up past 16
// MiB (16u << 20 = 16777216 bytes).
constexpr std::size_t kMostStreams = 16;
constexpr std::size_t kMostStreamBytes = 16u << 20;

// The names an iterator lists (at most `longest` units each).
std::vector<std::u16string> Names(quarantine::CfgBallIterator* iterator, std::size_t longest) {
  // The holder takes the iterator; a null iterator gives an empty list.
  quarantine::CfgBallIteratorRef held(iterator);
  std::vector<std::u16string> names;
  if (!held) return names;
  // One unit beyond `longest` leaves room for the terminator; each name is taken up to its first
  // null unit.
  std::vector<char16_t> buffer(longest + 1);
  while (held->Next(buffer.data(), static_cast<std::uint32_t>(buffer.size()))) {
    names.emplace_back(buffer.data());
  }
  return names;
}

// Reads every key the description lists, as the restore reads its flags.
void ReadDescription(quarantine::CfgBall& details) {
  // The description's whole text length bounds how long any section or key name can be.
  const std::uint32_t length = details.GetText(nullptr, 0);
  std::vector<std::u16string> sections = Names(details.EnumSections(), length);
  // The empty section name is added so that keys under it are read too.
  sections.emplace_back();
  for (const std::u16string& section : sections) {
    for (const std::u16string& key : Names(details.EnumKeys(section.c_str()), length)) {
      const std::uint32_t size = details.GetValueLength(section.c_str(), key.c_str());
      // The value buffer is one unit longer than the reported length; the value read is not
      // checked, only that reading it does not fail.
      std::u16string value(size + 1, u'\0');
      details.GetString(section.c_str(), key.c_str(), value.data(), size + 1);
      bool flag = false;
      // The same key is also read as an integer flag with 1 as the default.
      details.GetInteger(section.c_str(), key.c_str(), 1, &flag);
    }
  }
}

// The stream's bytes, unscrambled; false when it cannot be read whole.
bool StreamBytes(platform::CompoundFile& storage, const std::string& name, std::string& bytes) {
  std::unique_ptr<platform::CompoundStream> stream;
  // A stream that cannot be opened gives false, and the caller then skips the comparison.
  if (storage.OpenStream(name, stream) != platform::kErrorSuccess) return false;
  bytes.clear();
  char chunk[4096];
  for (;;) {
    std::uint32_t done = 0;
    // Reads 4096 bytes at a time until a read gives nothing or less than a full chunk; a failing
    // read or a total over the cap gives false.
    if (stream->Read(chunk, sizeof chunk, done) != platform::kErrorSuccess) return false;
    if (done == 0) break;
    fuzz::Check(done <= sizeof chunk, "a read gives at most what was asked");
    bytes.append(chunk, done);
    if (bytes.size() > kMostStreamBytes) return false;
    if (done < sizeof chunk) break;
  }
  // The unscrambling is applied once, over the whole stream.
  quarantine::XorBackupBytes(bytes.data(), bytes.size());
  return true;
}

// One 12-column row per position n, naming item index n, the legacy backup kind and the backup
// file; the other columns keep their default values.
quarantine::FileRows RowsNaming(const std::string& backupPath, std::size_t count) {
  quarantine::FileRows rows;
  for (std::size_t n = 0; n < count; ++n) {
    auto row = std::make_unique<quarantine::SqlRow>(12);
    (*row)[quarantine::kFileItemIndex] = quarantine::SqlValue::FromInteger(static_cast<int>(n));
    (*row)[quarantine::kFileBupOrSql] =
        quarantine::SqlValue::FromInteger(quarantine::kBackupLegacy);
    (*row)[quarantine::kFileBackupFilename] = quarantine::SqlValue::FromText(backupPath);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 1 MiB are skipped.
  if (size > 1 << 20) return 0;
  const std::string path = fuzz::ScratchPath("item.bup");
  const std::string out = fuzz::ScratchPath("restored");
  // The output folder is emptied each run so that a file left by an earlier input cannot pass the
  // existence checks below.
  fuzz::RemoveAll(out);
  fuzz::WriteWholeFile(path, data, size);

  std::size_t fileStreams = 0;
  {
    quarantine::LegacyBackup backup;
    // Any status other than success, kLegacyBackupOpenFailed or kLegacyBackupOutOfMemory is a
    // finding.
    const std::uint32_t opened = quarantine::OpenLegacyBackup(backup, path);
    fuzz::Check(opened == 0 || opened == quarantine::kLegacyBackupOpenFailed ||
                    opened == quarantine::kLegacyBackupOutOfMemory,
                "open status is 0, 5 or 19");
    if (opened != 0) {
      fuzz::Check(!backup.details && !backup.storage, "a failed open holds nothing");
      return 0;
    }
    fuzz::Check(backup.details && backup.storage, "an open backup holds both parts");
    ReadDescription(*backup.details);

    std::vector<std::string> names;
    // A failure to list the streams is treated as a backup with no streams.
    if (backup.storage->StreamNames(names) != platform::kErrorSuccess) names.clear();
    if (names.size() > kMostStreams) names.resize(kMostStreams);
    for (std::size_t n = 0; n < names.size(); ++n) {
      // rfind at position 0 is a prefix test; only "File_" names among the first 16 streams are
      // counted.
      if (names[n].rfind("File_", 0) == 0) ++fileStreams;
      const std::string destination = out + "/stream" + std::to_string(n);
      const std::uint32_t status =
          quarantine::RestoreBackupStreamToFile(backup, names[n], destination, false);
      std::string written;
      const bool exists = fuzz::ReadWholeFile(destination, written);
      // A failed restore must not leave a partial file at its destination.
      if (status != 0) {
        fuzz::Check(!exists, "a failed restore leaves no file");
        continue;
      }
      fuzz::Check(exists, "a restored stream is a file");
      std::string expected;
      // The comparison runs only when the stream can be read whole, so streams over 16 MiB are not
      // compared.
      if (StreamBytes(*backup.storage, names[n], expected)) {
        fuzz::Check(written == expected, "the restored file holds the unscrambled stream");
      }
    }
    // The backup is released inside the block, before the row restores, which are given only the
    // backup's path.
    quarantine::ReleaseLegacyBackup(backup);
  }

  // The restore of an item's rows: "File_" + the row's position, and its "WasAdded" flag.
  const std::size_t rowCount = fileStreams < 4 ? fileStreams + 1 : 4;
  // One row more than the counted "File_" streams, at most 4: 0 streams give 1 row, 2 give 3, 5
  // give 4.
  const quarantine::FileRows rows = RowsNaming(path, rowCount);
  for (std::size_t n = 0; n < rowCount; ++n) {
    // Each row restores into its own subfolder.
    const std::string destination = out + "/row" + std::to_string(n) + "/file.bin";
    const std::uint32_t status = quarantine::RestoreLegacyFile(rows, n, destination);
    std::string written;
    const bool exists = fuzz::ReadWholeFile(destination, written);
    // Together with the next check: a restore succeeds exactly when its file exists.
    fuzz::Check(status == 0 || !exists, "a failed restore leaves no file");
    fuzz::Check(status != 0 || exists, "a restored file exists");
  }
  return 0;
}
