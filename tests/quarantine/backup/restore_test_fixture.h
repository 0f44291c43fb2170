// A destination folder, backups written by the sample store builder, and the log lines the
// restore writes, for the restore's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_entry_name.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "quarantine/backup/restore_files.h"
#include "quarantine/backup/restore_test_rows.h"
#include "sample_store/archived/archived_backup_writer.h"
#include "sample_store/legacy/legacy_backup_writer.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace restore_testing {

using quarantine::FileRows;
using quarantine::RestoreFiles;
using quarantine::RestoreSeams;

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

// Kind values for rows: 1 is used with Zip archives, 2 with Bup legacy files. FileRowFields
// defaults to 1.
inline const SqlValue kArchived = SqlValue::FromInteger(1);
inline const SqlValue kLegacy = SqlValue::FromInteger(2);

// The expected log lines must match the restore's messages exactly. The two link lines differ only
// in the final digit.
inline constexpr char kEnter[] = "QuarManager::RestoreFiles : ENTER";
inline constexpr char kNoLinks[] =
    "QuarManager::RestoreFiles : Destination path checked for symbolic links. Path has links: 0";
inline constexpr char kHasLinks[] =
    "QuarManager::RestoreFiles : Destination path checked for symbolic links. Path has links: 1";

// The parameter is a copy, converted in place, so the caller's string is untouched. The result is
// the member name Zip stores an original path under by default.
inline std::string MemberNameOf(std::string originalPath) {
  archive::MakeZipEntryName(originalPath);
  return originalPath;
}

inline std::string Exit(std::uint32_t status) {
  return "QuarManager::RestoreFiles : EXIT, retval : " + std::to_string(status);
}
// The two lines come back joined by a newline, the form JoinDestinationLines gives the log's
// separate messages.
inline std::string DestinationLines(const std::string& original, const std::string& destination) {
  return "QuarManager::RestoreFiles : Destination path " + original + "\n" +
         "QuarManager::RestoreFiles : Destination after check for . in path " + destination;
}
// The text, including the trailing ": ", must equal the restore's log line character for
// character.
inline std::string Restored(const std::string& destination) {
  return "Sucessfully restored file to : " + destination + ": ";
}
inline std::string Failed(std::uint32_t status, const std::string& destination) {
  return "Failed to (retVal " + std::to_string(status) + ") restore file to : " + destination +
         ": ";
}

// The log's messages with the two destination lines of each row joined, as DestinationLines
// gives them.
inline std::vector<std::string> JoinDestinationLines(const std::vector<std::string>& messages) {
  // Each "Destination after check" message is appended to the message before it. If it comes
  // first, it stays on its own.
  std::vector<std::string> joined;
  for (const std::string& message : messages) {
    if (message.starts_with("QuarManager::RestoreFiles : Destination after check") &&
        !joined.empty()) {
      joined.back() += "\n" + message;
    } else {
      joined.push_back(message);
    }
  }
  return joined;
}

// Only the names directly in the folder, as UTF-8 bytes, sorted by the set. Subfolders are not
// entered.
inline std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::u8string name = entry.path().filename().u8string();
    names.insert(std::string(name.begin(), name.end()));
  }
  return names;
}

// A failing GetPathInfo is recorded as a test failure, but the default-filled info is still read
// and returned.
inline bool IsReadOnly(const std::string& path) {
  platform::PathInfo info;
  EXPECT_EQ(platform::GetPathInfo(path, info), 0u) << path;
  return info.isReadOnly;
}

// Members are built in declaration order, so root_ must stay declared before dest_, whose
// initializer uses it. The constructor body then creates the folder.
class RestoreFilesTest : public testing_support::LogFixture {
 protected:
  RestoreFilesTest() { fs::create_directory(root_.path() / "dest"); }

  const std::string& dest() const { return dest_; }
  std::string At(const std::string& name) const { return platform::JoinHostPath(dest_, name); }
  std::string Bytes(const std::string& name) const { return ReadFileBytes(Utf8Path(At(name))); }

  // An encrypted zip holding each (original path, bytes) under its member name, or under the
  // name given in `storedAs` (the host product may store another letter case).
  std::string Zip(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::map<std::string, std::string>& storedAs = {},
                  const std::string& name = "item.zip",
                  const sample_store::ZipOptions& options = {}) {
    // Each member takes its storedAs name if one is given, else MemberNameOf of its original path.
    std::vector<sample_store::ZipMember> members;
    for (const auto& [original, bytes] : files) {
      const auto stored = storedAs.find(original);
      members.push_back(
          {stored == storedAs.end() ? MemberNameOf(original) : stored->second, bytes});
    }
    // The zip goes into store_, apart from root_, so Listing(root_) sees only "dest".
    const std::string path = store_.Child(name);
    EXPECT_TRUE(sample_store::WriteEncryptedZip(path, members, options));
    return path;
  }

  std::string Bup(const std::vector<sample_store::LegacyBackupFile>& files,
                  const std::string& name = "item.bup") {
    const std::string path = store_.Child(name);
    std::string error;
    EXPECT_TRUE(sample_store::WriteLegacyBackupFile(
        path, sample_store::MakeLegacyBackupContents(files), &error))
        << error;
    return path;
  }

  // The same listener_ and count_ are handed to every call; neither is reset here between calls.
  std::uint32_t Restore(const FileRows& rows, const RestoreSeams& seams = {}) {
    return RestoreFiles(&listener_, rows, dest_, count_, seams);
  }

  TempDir store_;
  TempDir root_;  // holds "dest" and nothing else
  std::string dest_ = root_.Child("dest");
  RecordingListener listener_;
  std::uint32_t count_ = 0;
};

}  // namespace restore_testing
