// The text form in which an item's GUID travels in the metadata, the sent-GUID cache and the log.
#pragma once

#include <string>

#include "quarantine/store/quar_item.h"

namespace package {

// The registry form: braces and upper-case hexadecimal digits,
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters).
std::string ItemGuidText(const quarantine::QuarItemId& id);

// `ItemGuidText` without its braces (36 characters): the per-item folder name.
std::string ItemGuidFolderName(const quarantine::QuarItemId& id);

// The item's creation time as year-month-dayThour:minute:second, no field zero-padded
// ("2024-9-3T7:5:9").
std::string MetadataCreationTime(const quarantine::QuarTime& time);

}  // namespace package
