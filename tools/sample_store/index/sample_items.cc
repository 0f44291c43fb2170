/*
 * Generates deterministic sample items and writes their rows into a SampleIndex. PlanSampleItems
 * derives every value from the item number and alternates archived and legacy backups;
 * WriteIndexRows inserts each item's rows in item, files, registry, streams, version order and
 * stops at the first failed insert.
 */
#include "sample_store/index/sample_items.h"

#include <cstdio>

#include "platform/locations.h"

namespace sample_store {

// 36 characters in the 8-4-4-4-12 form; the last four hex digits are n & 0xffff, so SampleGuid(1)
// ends in "0001", and the first group grows with n.
std::string SampleGuid(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0b3d-4e5f-8a7b-c9d0e1f2%04x",
                0x6f1c2a90u + static_cast<unsigned>(n), static_cast<unsigned>(n) & 0xffffu);
  return text;
}

std::vector<SampleItem> PlanSampleItems(const std::string& folder, int count) {
  std::vector<SampleItem> items;
  for (int n = 0; n < count; ++n) {
    SampleItem sample;
    const std::string guid = SampleGuid(n);
    // Even numbers get an archived zip under the quarantine subfolder, odd numbers a legacy .bup
    // beside the index.
    const bool archived = n % 2 == 0;
    sample.item.guid = guid;
    char when[32];
    // The day cycles through 1..28 and the seconds through 0..59: n = 30 gives "2021-03-03
    // 05:06:30".
    std::snprintf(when, sizeof when, "2021-03-%02d 05:06:%02d", 1 + n % 28, n % 60);
    sample.item.creationTime = when;
    sample.item.detectType = 1 + n % 3;
    sample.item.detectionName = "Sample.Detection." + std::to_string(n);
    sample.item.virusType = 2;
    // Opaque bytes, with a zero byte inside to keep them a blob.
    sample.item.additionalInfo = std::string("info", 4) + '\0' + std::to_string(n);

    const std::string backup =
        archived
            ? platform::JoinHostPath(platform::JoinHostPath(folder, "quarantine"), guid + ".zip")
            : platform::JoinHostPath(folder, guid + ".bup");
    // Two files per item, with itemIndex 0 and 1.
    for (int f = 0; f < 2; ++f) {
      SampleFile file;
      file.row.guid = guid;
      file.row.itemIndex = f;
      file.row.bupOrSql = archived ? 1 : 2;
      // restoredAs is also the last part of originalPath, so each file is expected back under its
      // own name.
      file.restoredAs = "sample_" + std::to_string(n) + "_" + std::to_string(f) + ".exe";
      file.row.originalPath = "C:\\Users\\Public\\Downloads\\" + file.restoredAs;
      file.row.backupFilename = backup;
      file.content = "sample file " + std::to_string(n) + "." + std::to_string(f) + "\n";
      file.row.size = static_cast<std::int64_t>(file.content.size());
      file.row.createTime = 132000000000000000LL + n;
      file.row.modifyTime = 132000000000000000LL + n + 1;
      file.row.accessTime = 132000000000000000LL + n + 2;
      file.row.actorProcessName = "C:\\Windows\\explorer.exe";
      // The second file of each item is marked as created.
      file.row.isCreated = f;
      file.row.fileAttribute = 32;
      sample.files.push_back(file);
    }

    RegistryRow value;
    value.guid = guid;
    value.keyRoot = "HKLM";
    value.keyName = "Software\\Sample\\Run" + std::to_string(n);
    value.valueName = "Start";
    value.valueType = 4;  // REG_DWORD
    value.keyIs64Bit = 1;
    value.registryValue = std::int64_t{n};
    sample.registry.push_back(value);
    // The key row leaves valueName empty and holds a REG_SZ text.
    RegistryRow key;
    key.guid = guid;
    key.keyRoot = "HKCU";
    key.keyName = "Software\\Sample\\Key" + std::to_string(n);
    key.valueType = 1;  // REG_SZ
    key.registryValue = std::string("value ") + std::to_string(n);
    sample.registry.push_back(key);

    sample.streams.push_back({guid, "stream bytes " + std::to_string(n), "SampleStream"});

    sample.version.guid = guid;
    sample.version.itemid = n + 1;
    sample.version.major = 1;
    sample.version.minor = n;
    sample.version.creationdate = 1600000000 + n;
    items.push_back(std::move(sample));
  }
  return items;
}

bool WriteIndexRows(SampleIndex& index, const std::vector<SampleItem>& items, std::string* error) {
  // The message names the row kind, the item's guid and SQLite's text; rows inserted before the
  // failure stay in the index.
  auto fail = [&](const char* what, const std::string& guid) {
    if (error != nullptr) {
      *error = std::string(what) + " of " + guid + ": " + index.lastError();
    }
    return false;
  };
  for (const SampleItem& sample : items) {
    const std::string& guid = sample.item.guid;
    if (!index.AddItem(sample.item)) return fail("item row", guid);
    for (const SampleFile& file : sample.files) {
      if (!index.AddFile(file.row)) return fail("file row", guid);
    }
    for (const RegistryRow& row : sample.registry) {
      if (!index.AddRegistry(row)) return fail("registry row", guid);
    }
    for (const CustomStreamRow& row : sample.streams) {
      if (!index.AddCustomStream(row)) return fail("custom stream", guid);
    }
    if (!index.AddVersion(sample.version)) return fail("version row", guid);
  }
  return true;
}

}  // namespace sample_store
