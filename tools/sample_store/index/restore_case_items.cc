/*
 * Builds two sample items whose files carry awkward names and contents, each file recording the
 * name its bytes should be restored under, or an empty name when the restore should refuse or skip
 * it. PlanRestoreCaseItems lists the cases as CaseFile entries, and MakeItem turns each list into
 * a SampleItem whose rows point at an archived zip or a legacy .bup file.
 */
#include "sample_store/index/restore_case_items.h"

#include "platform/locations.h"
#include "sample_store/archived/archived_backup_writer.h"

namespace sample_store {
namespace {

// `size` bytes of every value, zero and the legacy scramble byte included.
std::string PatternBytes(std::size_t size, unsigned seed) {
  // Even positions count up from the seed, so any 512 bytes cover all 256 values: with seed 1,
  // bytes[0] is 1, bytes[2] is 2 and bytes[510] is 0; odd positions take the high bits of a
  // multiply-add state.
  std::string bytes(size, '\0');
  unsigned state = seed;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(i % 2 == 0 ? (i / 2 + seed) & 0xFF : state >> 16);
  }
  return bytes;
}

struct CaseFile {
  std::string originalPath;
  std::string content;
  const char* restoredAs;  // "" when the restore refuses or skips it
  // Empty: the archive member is named from the original path instead.
  const char* memberName = "";
  bool wasAdded = false;
};

SampleItem MakeItem(const std::string& folder, int number, bool archived,
                    const std::vector<CaseFile>& files) {
  SampleItem sample;
  const std::string guid = SampleGuid(number);
  sample.item.guid = guid;
  sample.item.detectionName =
      archived ? "Sample.RestoreCases.Archived" : "Sample.RestoreCases.Legacy";
  // An empty blob rather than null, so additionalInfo is present but holds no bytes.
  sample.item.additionalInfo = std::string();
  const std::string backup =
      archived ? ArchivedBackupPath(folder, guid) : platform::JoinHostPath(folder, guid + ".bup");
  // itemIndex follows list order, bupOrSql is 1 for the archived item and 2 for the legacy one,
  // and the attribute alternates 32 and 128 by position.
  for (std::size_t i = 0; i < files.size(); ++i) {
    SampleFile file;
    file.row.guid = guid;
    file.row.itemIndex = static_cast<std::int64_t>(i);
    file.row.bupOrSql = archived ? 1 : 2;
    file.row.originalPath = files[i].originalPath;
    file.row.backupFilename = backup;
    file.row.size = static_cast<std::int64_t>(files[i].content.size());
    file.row.actorProcessName = "C:\\Windows\\explorer.exe";
    file.row.fileAttribute = i % 2 == 0 ? 32 : 128;
    file.content = files[i].content;
    file.memberName = files[i].memberName;
    file.wasAdded = files[i].wasAdded;
    file.restoredAs = files[i].restoredAs;
    sample.files.push_back(std::move(file));
  }
  sample.version.guid = guid;
  sample.version.itemid = number + 1;
  return sample;
}

}  // namespace

std::vector<SampleItem> PlanRestoreCaseItems(const std::string& folder, int firstNumber) {
  // Cases for the archived item; the fourth field, where set, is the zip member name, given in a
  // letter case other than the name the restore should produce.
  const std::vector<CaseFile> archived = {
      // Jürgen\Документ.txt
      {"C:\\Users\\J\xC3\xBCrgen\\\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82."
       "txt",
       PatternBytes(5000, 1),
       "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82.txt"},
      {"C:\\Users\\Public\\Report.doc", "report\r\n", "Report.doc", "USERS/PUBLIC/REPORT.DOC"},
      // ärger.txt, stored as ÄRGER.TXT
      {"C:\\Data\\\xC3\xA4rger.txt", PatternBytes(777, 2), "\xC3\xA4rger.txt",
       "data/\xC3\x84RGER.TXT"},
      {"C:\\Data\\empty.dat", "", "empty.dat"},
      {"C:\\Data\\pages.bin", PatternBytes(2 * 4096, 3), "pages.bin"},
      {"C:\\a/../../../x.txt", "climbs out by its member name", "x.txt"},
      {"C:\\dir\\host.txt:evil", "an alternate data stream", ""},
      {"C:\\dir\\..", "the folder above", ""},
      {"C:\\dir\\", "no name at all", ""},
      {"relative\\name.txt", "a path without a drive", ""},
      {"C:\\one\\same.txt", "the first same.txt", "same.txt"},
      {"C:\\two\\same.txt", "the second same.txt, refused", ""},
      {"C:\\dir\\COM1.txt", "a device name", ""},
      {"C:\\dir\\ctl\x01.txt", "a control character", ""},
      {"C:\\dir\\.. ", "the folder above, once Windows drops the blank", ""},
      {"\\\\?\\C:\\x\\prefixed.txt", "a long path prefix", "prefixed.txt"},
      {"C:\\dir\\" + std::string(300, 'n'), "a name longer than any file system takes", ""},
  };
  // Cases for the legacy item; the added.exe entry sets wasAdded and expects no restored file.
  const std::vector<CaseFile> legacy = {
      // Straße.bin
      {"C:\\Daten\\Stra\xC3\x9F"
       "e.bin",
       PatternBytes(3 * 4096, 4),
       "Stra\xC3\x9F"
       "e.bin"},
      {"C:\\x\\one.txt", "1", "one.txt"},
      {"C:\\x\\added.exe", "added by the detection", "", "", true},
      {"C:\\x\\empty.bin", "", "empty.bin"},
      {"C:\\a/../../../y.txt", "climbs out by its path", "y.txt"},
      {"C:\\dir\\host.txt:evil", "an alternate data stream", ""},
      {"C:\\dir\\..", "the folder above", ""},
      {"C:\\one\\same.txt", "the first same.txt", "same.txt"},
      {"C:\\two\\same.txt", "the second same.txt, refused", ""},
      {"C:\\dir\\CONOUT$", "a device name", ""},
      {"C:\\a\\..\\..\\..\\back.txt", "climbs out with backslashes", "back.txt"},
      {"C:\\dir\\" + std::string(300, 'n'), "a name longer than any file system takes", ""},
  };
  // The archived item takes firstNumber and the legacy one firstNumber + 1, so their guids and
  // version ids differ.
  return {MakeItem(folder, firstNumber, true, archived),
          MakeItem(folder, firstNumber + 1, false, legacy)};
}

}  // namespace sample_store
