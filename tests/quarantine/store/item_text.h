// Listed items as text, so that two listings compare field for field with a
// readable difference.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "quarantine/store/quar_item.h"

namespace store_testing {

// Set text is shown in quotes and unset text as "none", so an empty string and an absent value
// print differently.
inline std::string OptionalText(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "none";
}

// One indented line per entry. File-info fields are added only when the entry has file info, so
// registry and stream entries show just their kind, root and name.
inline std::string EntryText(const quarantine::QuarItemEntry& entry) {
  std::string text = "  entry kind=" + std::to_string(entry.kind) +
                     " root=" + std::to_string(entry.rootKey) + " name=\"" + entry.name + "\"";
  if (const auto& info = entry.fileInfo) {
    text += " size=" + std::to_string(info->fileSize) +
            " times=" + std::to_string(info->createTime) + "/" + std::to_string(info->modifyTime) +
            "/" + std::to_string(info->accessTime) +
            " actor=" + OptionalText(info->actorProcessName) +
            " created=" + std::to_string(info->isCreated) +
            " attributes=" + std::to_string(info->fileAttribute);
  }
  return text + "\n";
}

// Every field of the item, one line per record.
inline std::string ItemText(const quarantine::QuarItem& item) {
  std::string text = "item " + quarantine::FormatItemId(item.id) + " created " +
                     quarantine::FormatCreationTime(item.creationTime) +
                     " dow=" + std::to_string(item.creationTime.dayOfWeek) +
                     " ms=" + std::to_string(item.creationTime.milliseconds) +
                     " virus=" + std::to_string(item.virusType) +
                     " detect=" + std::to_string(item.detectType) +
                     " name=" + OptionalText(item.detectionName) + " info=";
  // Each byte is written as two lower-case hex digits with no separator. hex[3] has room for the
  // two digits plus the terminator.
  for (const std::uint8_t byte : item.additionalInfo) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    text += hex;
  }
  text += " backup=" + OptionalText(item.backupPath) + "\n";
  for (const auto& entry : item.entries) text += EntryText(*entry);
  // A missing version prints its own line, so it shows up as a difference between two listings.
  if (const auto& version = item.version) {
    text += "  version itemid=" + std::to_string(version->itemId) +
            " major=" + std::to_string(version->major) +
            " minor=" + std::to_string(version->minor) +
            " date=" + std::to_string(version->creationDate) + " additional=\"" +
            version->additional + "\"\n";
  } else {
    text += "  no version\n";
  }
  return text;
}

// One string per item in list order, so comparing two vectors points straight at the first item
// that differs.
inline std::vector<std::string> ListText(const quarantine::QuarItemList& list) {
  std::vector<std::string> items;
  for (const auto& item : list.items) items.push_back(ItemText(*item));
  return items;
}

}  // namespace store_testing
