/*
 * Turns the legacy file rows of sample items into scrambled compound backup files.
 * WriteLegacyBackups groups each item's files whose rows have bupOrSql 2 by their backupFilename
 * and orders them by itemIndex. MakeLegacyBackupContents pairs those bytes with the description
 * from LegacyDetailsText, and WriteLegacyBackupFile scrambles every stream before it writes the
 * file. A file's position i ties its "File_i" stream to the [File_i] section of the description,
 * so both must be built from the same ordered list.
 */
#include "sample_store/legacy/legacy_backup_writer.h"

#include <algorithm>
#include <map>

#include "platform/compound_file.h"
#include "platform/text.h"
#include "quarantine/backup/cfg_ball.h"
#include "quarantine/backup/legacy_backup.h"

namespace sample_store {

namespace {

// Takes its bytes by value: XorBackupBytes works in place, so the caller's unscrambled contents
// stay as they were.
std::string Scrambled(std::string bytes) {
  quarantine::XorBackupBytes(bytes.data(), bytes.size());
  return bytes;
}

std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16(text); }

}  // namespace

std::string LegacyDetailsText(const std::vector<LegacyBackupFile>& files) {
  quarantine::CfgBallRef details(quarantine::CreateCfgBallImp());
  // With no settings object, the description is empty.
  if (!details) return {};
  details->SetInteger(u"Details", u"NumberOfFiles", 32, static_cast<std::int64_t>(files.size()));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::u16string section = Wide("File_" + std::to_string(i));
    // Section i describes stream "File_i"; three files give sections File_0, File_1 and File_2.
    details->SetInteger(section.c_str(), u"WasAdded", 1, files[i].wasAdded ? 1 : 0);
  }
  // The first call, with no buffer, gives the length that the text is sized to; the second fills
  // it.
  std::string text(details->SaveUtf8(nullptr, 0), '\0');
  details->SaveUtf8(text.data(), static_cast<std::uint32_t>(text.size()));
  return text;
}

LegacyBackupContents MakeLegacyBackupContents(const std::vector<LegacyBackupFile>& files) {
  LegacyBackupContents contents;
  contents.details = LegacyDetailsText(files);
  for (const LegacyBackupFile& file : files) contents.files.push_back(file.bytes);
  return contents;
}

bool WriteLegacyBackupFile(const std::string& bupPath, const LegacyBackupContents& contents,
                           std::string* error) {
  std::vector<platform::CompoundStreamData> streams;
  // The description goes first, then each file in list order, every stream scrambled separately.
  streams.push_back({quarantine::kLegacyDetailsStream, Scrambled(contents.details)});
  for (std::size_t i = 0; i < contents.files.size(); ++i) {
    streams.push_back({"File_" + std::to_string(i), Scrambled(contents.files[i])});
  }
  const platform::Win32Error failure = platform::WriteCompoundFile(bupPath, streams);
  // The message is only set when the caller passes a place for it; the return value reports the
  // failure either way.
  if (failure != platform::kErrorSuccess && error != nullptr) {
    *error = "cannot write " + bupPath + " (error " + std::to_string(failure) + ")";
  }
  return failure == platform::kErrorSuccess;
}

bool WriteLegacyBackups(const std::vector<SampleItem>& items, std::string* error) {
  for (const SampleItem& item : items) {
    // backupFilename -> files by itemIndex
    std::map<std::string, std::map<std::int64_t, LegacyBackupFile>> backups;
    for (const SampleFile& file : item.files) {
      // Rows with any other bupOrSql value are left out here.
      if (file.row.bupOrSql != 2) continue;
      // The inner map keeps files sorted by itemIndex whatever the row order: rows with indexes 5
      // and 2 put index 2's bytes in "File_0". A second row with the same path and index replaces
      // the first.
      backups[file.row.backupFilename][file.row.itemIndex] = {file.content, file.wasAdded};
    }
    for (const auto& [path, byIndex] : backups) {
      std::vector<LegacyBackupFile> files;
      for (const auto& [index, file] : byIndex) files.push_back(file);
      // Stops at the first backup that cannot be written; backups written before it stay on disk.
      if (!WriteLegacyBackupFile(path, MakeLegacyBackupContents(files), error)) return false;
    }
  }
  return true;
}

}  // namespace sample_store
