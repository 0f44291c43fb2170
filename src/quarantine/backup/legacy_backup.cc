/*
 * Opens a legacy compound-file backup, unscrambles its Details stream into a CfgBall, and restores
 * or deletes destination files from its streams. RestoreBackupStreamToFile copies only after
 * OpenLegacyBackup has filled backup.storage, which stays open until ReleaseLegacyBackup. Folder
 * creation, file creation, the read-only toggle and removal all go through a DestinationFiles set,
 * so callers can swap in their own versions.
 */
#include "quarantine/backup/legacy_backup.h"

#include <new>
#include <vector>

#include "base/long_path_form.h"
#include "platform/file.h"
#include "quarantine/backup/create_path_directories.h"

namespace quarantine {

namespace {

constexpr std::uint32_t kRestoreChunk = 4096;

// Reads the whole "Details" stream into the description. A stream whose size
// is unknown, that is too large or that cannot be read leaves the description
// empty: its keys then read as absent.
std::uint32_t LoadDetails(platform::CompoundStream& stream, CfgBall& details) {
  std::uint64_t size = 0;
  if (stream.Size(size) != platform::kErrorSuccess) return 0;
  // An empty stream also leaves the description empty; the cap keeps the 32-bit cast and the
  // allocation bounded.
  if (size == 0 || size > kMaxLegacyDetailsSize) return 0;
  const auto length = static_cast<std::uint32_t>(size);
  std::vector<char> text;
  try {
    // The extra byte holds the zero written after the bytes actually read.
    text.assign(length + 1, '\0');
  } catch (const std::bad_alloc&) {
    return kLegacyBackupOutOfMemory;
  }
  std::uint32_t filled = 0;
  while (filled < length) {
    std::uint32_t done = 0;
    if (stream.Read(text.data() + filled, length - filled, done) != platform::kErrorSuccess) {
      return 0;
    }
    // A stream shorter than its reported size ends the loop; only the filled bytes are unscrambled
    // and terminated.
    if (done == 0) break;
    filled += done;
  }
  XorBackupBytes(text.data(), filled);
  text[filled] = '\0';
  // A failed load clears the description, so its keys read as absent while the open still
  // succeeds.
  if (!details.LoadUtf8(text.data(), CfgBall::kUpToZero)) details.Clear();
  return 0;
}

// Copies the unscrambled stream into the open destination. True when everything up to the
// stream's end was written; an empty stream is an empty file, which is restored like any other.
bool CopyStream(platform::CompoundStream& stream, platform::File& file) {
  char chunk[kRestoreChunk];
  for (;;) {
    std::uint32_t done = 0;
    if (stream.Read(chunk, kRestoreChunk, done) != platform::kErrorSuccess) return false;
    if (done == 0) return true;
    XorBackupBytes(chunk, done);
    if (file.WriteAll(std::string_view(chunk, done)) != platform::kErrorSuccess) return false;
    // A read shorter than the chunk is taken as the end of the stream.
    if (done < kRestoreChunk) return true;
  }
}

}  // namespace

void ReleaseLegacyBackup(LegacyBackup& backup) {
  backup.details.reset();
  backup.storage.reset();
}

std::uint32_t OpenLegacyBackup(LegacyBackup& backup, const std::string& path) {
  return OpenLegacyBackup(backup, path, platform::OpenCompoundFile);
}

std::uint32_t OpenLegacyBackup(LegacyBackup& backup, const std::string& path,
                               const CompoundFileOpener& open) {
  // Anything left from an earlier open is released first, so a failed open leaves the backup
  // empty.
  ReleaseLegacyBackup(backup);
  CfgBallRef details(CreateCfgBallImp(1000));
  if (!details) return kLegacyBackupOutOfMemory;

  std::unique_ptr<platform::CompoundFile> storage;
  std::unique_ptr<platform::CompoundStream> stream;
  platform::Win32Error error = open(base::LongPathForm(path, base::kMaxPathLimit), storage);
  if (error == platform::kErrorSuccess) error = storage->OpenStream(kLegacyDetailsStream, stream);
  if (error != platform::kErrorSuccess) {
    // These two codes map to 5; any other failure, of the file or of its Details stream, maps to
    // 19.
    const bool outOfMemory = error == platform::kErrorNotEnoughMemory || error == 14;
    return outOfMemory ? kLegacyBackupOutOfMemory : kLegacyBackupOpenFailed;
  }

  // Only an allocation failure in LoadDetails stops the open; an unreadable Details stream still
  // gives an opened backup with an empty description.
  if (const std::uint32_t status = LoadDetails(*stream, *details); status != 0) return status;
  // The Details stream is closed here, so the backup keeps only the root storage open.
  stream.reset();
  backup.details = std::move(details);
  backup.storage = std::move(storage);
  return 0;
}

// The plain set follows the path as given; it creates the destination write-only and unshared,
// replacing any file there.
DestinationFiles PlainDestinationFiles() {
  return {platform::MakeDirectory,
          [](const std::string& path, platform::File& file) {
            return platform::OpenFile(path, platform::FileAccess::kWrite,
                                      platform::FileDisposition::kCreateAlways,
                                      platform::kShareNone, file);
          },
          platform::SetReadOnly, platform::RemoveFile};
}

std::uint32_t RestoreBackupStreamToFile(LegacyBackup& backup, const std::string& streamName,
                                        const std::string& destination, bool wasAdded) {
  return RestoreBackupStreamToFile(backup, streamName, destination, wasAdded,
                                   PlainDestinationFiles());
}

std::uint32_t RestoreBackupStreamToFile(LegacyBackup& backup, const std::string& streamName,
                                        const std::string& destination, bool wasAdded,
                                        const DestinationCreator& create) {
  // Only creation is replaced; folders, attributes and removal stay plain.
  DestinationFiles files = PlainDestinationFiles();
  files.create = create;
  return RestoreBackupStreamToFile(backup, streamName, destination, wasAdded, files);
}

std::uint32_t RestoreBackupStreamToFile(LegacyBackup& backup, const std::string& streamName,
                                        const std::string& destination, bool wasAdded,
                                        const DestinationFiles& files) {
  // A file the item added is deleted rather than restored; this path does not touch storage, so it
  // works without an opened backup.
  if (wasAdded) {
    const platform::Win32Error error =
        platform::RemoveFile(base::LongPathForm(destination, base::kMaxPathLimit));
    return error == platform::kErrorSuccess ? 0 : kLegacyBackupDeleteFailed;
  }
  // Copying needs the storage that OpenLegacyBackup stored.
  if (backup.storage == nullptr) return kLegacyBackupStreamFailed;

  // CreatePathDirectories fails only when memory runs out, hence this status.
  if (CreatePathDirectories(destination, files.makeFolder) != 0) return kLegacyBackupOutOfMemory;
  // checked, at the max-path limit, serves the queries and the attribute changes; created, at the
  // create-directory limit, serves creation and removal.
  const std::string checked = base::LongPathForm(destination, base::kMaxPathLimit);
  const std::string created = base::LongPathForm(destination, base::kCreateDirectoryLimit);

  // A read-only destination is made writable for the overwrite and read-only
  // again afterwards.
  platform::PathInfo info;
  bool wasReadOnly = false;
  if (platform::GetPathInfo(checked, info) == platform::kErrorSuccess && !info.isDirectory &&
      info.isReadOnly) {
    // wasReadOnly is set only when clearing succeeded, so the attribute is put back only if it was
    // actually cleared.
    wasReadOnly = files.setReadOnly(checked, false) == platform::kErrorSuccess;
  }

  platform::File file;
  if (files.create(created, file) != platform::kErrorSuccess) {
    // Nothing was written: the file that was there stays as it was.
    if (wasReadOnly) (void)files.setReadOnly(checked, true);
    return kLegacyBackupStreamFailed;
  }

  std::unique_ptr<platform::CompoundStream> stream;
  // A missing stream and a failed copy both fail after the destination exists, which is why it is
  // removed below.
  bool restored = backup.storage->OpenStream(streamName, stream) == platform::kErrorSuccess &&
                  CopyStream(*stream, file);
  // The handle, opened unshared by the plain creator, is closed before any removal.
  file.Close();
  stream.reset();
  if (!restored) {
    (void)files.remove(created);
    return kLegacyBackupStreamFailed;
  }
  if (wasReadOnly) (void)files.setReadOnly(checked, true);
  return 0;
}

void XorBackupBytes(void* buffer, std::size_t length) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  // XOR with one fixed byte is its own inverse, so one call scrambles and unscrambles: 0x41
  // becomes 0x2B and 0x2B becomes 0x41.
  for (std::size_t i = 0; i < length; ++i) bytes[i] ^= kLegacyScrambleByte;
}

}  // namespace quarantine
