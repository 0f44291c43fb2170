/*
 * Formats an item's GUID and creation time as the text used in the metadata, its folder name and
 * the log.
 */
#include "package/item_guid_text.h"

#include <cstdio>

namespace package {

std::string ItemGuidText(const quarantine::QuarItemId& id) {
  // 39 bytes hold the 38 characters plus the terminating null that snprintf writes.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(id.data1), static_cast<unsigned>(id.data2),
                static_cast<unsigned>(id.data3), id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
  return std::string(text, 38);
}

std::string ItemGuidFolderName(const quarantine::QuarItemId& id) {
  // Starting at position 1 and taking 36 characters drops exactly the two braces.
  return ItemGuidText(id).substr(1, 36);
}

// Fields are joined unpadded, so month 9 and day 3 give "9-3".
std::string MetadataCreationTime(const quarantine::QuarTime& time) {
  return std::to_string(time.year) + "-" + std::to_string(time.month) + "-" +
         std::to_string(time.day) + "T" + std::to_string(time.hour) + ":" +
         std::to_string(time.minute) + ":" + std::to_string(time.second);
}

}  // namespace package
