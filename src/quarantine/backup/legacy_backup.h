// The legacy backup file ("*.bup"): an OLE compound file holding the item's
// description in the stream "Details" and the bytes of its files in the
// streams "File_0", "File_1", ...; every stored byte is scrambled with
// XorBackupBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/compound_file.h"
#include "platform/file.h"
#include "quarantine/backup/cfg_ball.h"

namespace quarantine {

// Status codes of the legacy backup operations (0 is success).
inline constexpr std::uint32_t kLegacyBackupOutOfMemory = 5;
inline constexpr std::uint32_t kLegacyBackupDeleteFailed = 13;
inline constexpr std::uint32_t kLegacyBackupStreamFailed = 14;
inline constexpr std::uint32_t kLegacyBackupOpenFailed = 19;

inline constexpr char kLegacyDetailsStream[] = "Details";
inline constexpr std::uint8_t kLegacyScrambleByte = 0x6A;
// A "Details" stream longer than this is not loaded: the description reads as
// empty.
inline constexpr std::uint64_t kMaxLegacyDetailsSize = 16u * 1024 * 1024;

// An opened legacy backup: the description and the root storage, kept open
// (share-exclusive) until the backup is released.
struct LegacyBackup {
  CfgBallRef details;
  std::unique_ptr<platform::CompoundFile> storage;
};

// Gives up the description and closes the storage.
void ReleaseLegacyBackup(LegacyBackup& backup);

// How the compound file is opened; tests put a failing one in its place.
using CompoundFileOpener = std::function<platform::Win32Error(
    const std::string& path, std::unique_ptr<platform::CompoundFile>& file)>;

// Opens the backup at `path` and loads its description. Returns 0, 5 when
// memory or resources ran out, or 19 when the file or its "Details" stream
// cannot be opened.
std::uint32_t OpenLegacyBackup(LegacyBackup& backup, const std::string& path);
std::uint32_t OpenLegacyBackup(LegacyBackup& backup, const std::string& path,
                               const CompoundFileOpener& open);

// Writes the unscrambled bytes of stream `streamName` to `destination`
// (replacing it and keeping it read-only when it was), or, when `wasAdded`,
// deletes `destination`. Returns 0, 5 (out of memory), 13 (the delete failed)
// or 14 (stream or file failure; no destination file is left behind).
std::uint32_t RestoreBackupStreamToFile(LegacyBackup& backup, const std::string& streamName,
                                        const std::string& destination, bool wasAdded);

// How the destination is created (write access, no sharing, replacing an
// existing file); tests put one in its place whose writes fail.
using DestinationCreator =
    std::function<platform::Win32Error(const std::string& path, platform::File& file)>;
std::uint32_t RestoreBackupStreamToFile(LegacyBackup& backup, const std::string& streamName,
                                        const std::string& destination, bool wasAdded,
                                        const DestinationCreator& create);

// How the destination's missing folders are made, the destination created, its read-only
// attribute cleared and set again, and a destination that could not be written whole removed.
// The plain ones go wherever the path leads; the restore puts in ones that never pass a
// symbolic link, so that a link that appears in the path meanwhile can neither receive a folder
// or a file nor have one changed or removed.
struct DestinationFiles {
  std::function<platform::Win32Error(const std::string& folder)> makeFolder;
  DestinationCreator create;
  std::function<platform::Win32Error(const std::string& path, bool readOnly)> setReadOnly;
  std::function<platform::Win32Error(const std::string& path)> remove;
};
DestinationFiles PlainDestinationFiles();
std::uint32_t RestoreBackupStreamToFile(LegacyBackup& backup, const std::string& streamName,
                                        const std::string& destination, bool wasAdded,
                                        const DestinationFiles& files);

// Scrambles or unscrambles `length` bytes in place.
void XorBackupBytes(void* buffer, std::size_t length);

}  // namespace quarantine
